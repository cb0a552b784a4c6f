/*
 * Keeps the customers in memory and narrows them to the text typed, so a keystroke costs no query.
 * A customer change leads to refresh, which reads the database on a worker thread; loadFinished
 * then takes the result over on the object's own thread and replaces the table. Typing runs
 * edtPYChange, which filters, shows the panel and starts the timer that later closes it. The
 * members m_loader, m_loadAgain and m_stale are touched on the object's thread alone; the worker
 * hands over its table and error text through a queued call.
 */
#include "QuickSearch.h"

#include "Changes.h"
#include "Db.h"
#include "MainUnit.h"
#include "Report.h"
#include "Statement.h"
#include "TextOps.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSqlQuery>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>


using namespace Qt::StringLiterals;



// ---- TQuickSearch ----

TQuickSearch::TQuickSearch(TFMainFrm* main, QWidget* band) : QObject(main), m_main(main)
{
    // a customer saved anywhere: the table is read again in the background
    connect(&qv::changes(), &qv::ChangeNotifier::changed, this, [this](qv::Entity e) {
        if (e == qv::Entity::Customer) {
            // Set before refresh, which may return without starting a read; the flag then makes a
            // later keystroke try again.
            m_stale = true;
            refresh();
        }
    });
    auto* label = qv::ui::make<QLabel>(band, "lblQuick", u"快速搜索"_s);
    label->setStyleSheet(u"color: white;"_s);
    edtPY = qv::ui::make<QLineEdit>(band, "edtPY");
    edtPY->setToolTip(u"输入姓名或者单位名称或者拼音简称、客户编号、电话手机、QQ这几项的任意一部分，都可以模糊搜索。"_s);
    edtPY->setFixedWidth(200);
    edtPY->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(edtPY);
    qv::ui::action(menu, "N_Reload", u"Reload"_s, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ReloadQuickList();
        QApplication::restoreOverrideCursor();
    });
    connect(edtPY, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(edtPY->mapToGlobal(p)); });
    imclear = qv::ui::make<QLabel>(band, "imclear");
    imclear->setPixmap(band->style()->standardIcon(QStyle::SP_LineEditClearButton).pixmap(16, 16));
    imclear->setCursor(Qt::PointingHandCursor);
    imclear->setVisible(false);
    imclear->installEventFilter(this);
    // The positions count from the band's existing first item, which stays at 0; the spacing goes
    // in last, so it lands behind the clear button.
    if (auto* h = qobject_cast<QHBoxLayout*>(band->layout())) {
        h->insertWidget(1, label);
        h->insertWidget(2, edtPY);
        h->insertWidget(3, imclear);
        h->insertSpacing(4, 24);
    }

    // the drop-down: the grid and the count, over the main window's body
    PQuickAll = qv::ui::make<QFrame>(main, "PQuickAll");
    PQuickAll->setFrameShape(QFrame::Box);
    PQuickAll->setAutoFillBackground(true);
    PQuickAll->setFixedWidth(400);
    auto* v = new QVBoxLayout(PQuickAll);
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);
    DBGridEh1 = qv::ui::make<QTableView>(PQuickAll, "DBGridEh1");
    m_list = new qv::quick::ListModel(this);
    m_list->setObjectName(u"kmt_List"_s);
    m_list->setRows(&m_all, {});
    DBGridEh1->setModel(m_list);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->verticalHeader()->setDefaultSectionSize(20);
    using M = qv::quick::ListModel;
    // the numbers' columns hold an 11-digit mobile, a desk number of up to 13
    // characters ("0571-88123456") and a 10-digit QQ number in the font in use; the
    // other widths are the form's
    const QFontMetrics fm = DBGridEh1->fontMetrics();
    // Room beside the digits: a focus margin of 2, for example, gives 2 * (2 + 1) + 4 = 10 pixels.
    // With digits 7 pixels wide, an 11-digit mobile then needs 77 + 10 = 87 and replaces the
    // minimum of 70.
    const int margins = 2 * (DBGridEh1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DBGridEh1) + 1) + 4;
    const auto fits = [&](int width, int digits) {
        return std::max(width, fm.horizontalAdvance(QString(digits, u'8')) + margins);
    };
    const std::pair<int, int> widths[] = {{M::CUSTOMNAME, 51}, {M::CUSTOMCOMPANY, 68},       {M::CUSTOMCITY, 34},
                                          {M::CUSTOMNO, 51},   {M::MOBILENO, fits(70, 11)}, {M::CONTACTTEL, fits(57, 13)},
                                          {M::CUSTOMQQ, fits(65, 10)}};
    int columnsWidth = 0;
    for (const auto& [c, w] : widths) {
        DBGridEh1->setColumnWidth(c, w);
        columnsWidth += w;
    }
    // Hidden columns stay in the model but are left out of columnsWidth, so the panel's width is
    // the sum of the visible ones. Their least sum is 396, to which the scroll bar, the frame and
    // the layout's two 1-pixel margins are added.
    for (int c : {M::NAMEPY, M::COMPANYPY, M::CUSTOMID})
        DBGridEh1->setColumnHidden(c, true);
    // wide enough for every column beside the scroll bar (at least the form's 400)
    PQuickAll->setFixedWidth(std::max(400, columnsWidth + DBGridEh1->verticalScrollBar()->sizeHint().width() +
                                               2 * DBGridEh1->frameWidth() + 2));
    DBGridEh1->installEventFilter(this);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { openCurrent(); });
    v->addWidget(DBGridEh1, 1);
    lblCount = qv::ui::make<QLabel>(PQuickAll, "lblCount", u"记录数：0"_s);
    v->addWidget(lblCount);
    PQuickAll->setVisible(false);

    TmrHide = new QTimer(this);
    TmrHide->setObjectName(u"TmrHide"_s);
    TmrHide->setInterval(6000);
    connect(TmrHide, &QTimer::timeout, this, &TQuickSearch::TmrHideTimer);

    // Connected last, when the panel, the grid, the count and the timer that edtPYChange uses all
    // exist.
    connect(edtPY, &QLineEdit::textChanged, this, &TQuickSearch::edtPYChange);
    edtPY->installEventFilter(this);
}

TQuickSearch::~TQuickSearch()
{
    // a read under way ends before the table it fills goes; its result is dropped
    if (m_loader) {
        // The worker's lambda holds this, so the object must outlive it. A loadFinished call still
        // queued is discarded by Qt when the receiver is destroyed.
        m_loader->wait();
        delete m_loader;
    }
}

void TQuickSearch::refresh()
{
    if (!DM_ADOConn)
        return;
    if (m_loader) {
        // Requests during a read collapse into one flag: three saves in that time cause one
        // further read, not three.
        m_loadAgain = true;
        return;
    }
    // The path is taken here and copied into the lambda, so the worker does not touch the data
    // module.
    const QString path = DM_ADOConn->databaseFile();
    if (path.isEmpty())
        return;
    m_loader = QThread::create([this, path] {
        static std::atomic<int> serial{0};
        // Qt connections are named and bound to the thread that made them; the serial number gives
        // each read a name of its own.
        const QString name = u"quick-search-%1"_s.arg(++serial);
        auto table = std::make_shared<qv::quick::Table>();
        QString error;
        if (!qv::db::openExisting(name, path, &error)) {
            error = error.isEmpty() ? u"数据库没有打开。"_s : error;
        } else {
            // The error is caught inside the thread, since an exception leaving the thread's
            // function would end the program. The temporary QSqlDatabase is gone after the
            // statement, so no copy is held when the connection is removed below.
            try {
                *table = qv::quick::loadTable(QSqlDatabase::database(name, false));
            } catch (const qv::db::DbError& e) {
                error = e.text();
            }
        }
        QSqlDatabase::removeDatabase(name);
        // Queued to this object's thread, where the widgets may be touched. The shared pointer
        // keeps the table alive until the call has run.
        QMetaObject::invokeMethod(this, [this, table, error] { loadFinished(table, error); }, Qt::QueuedConnection);
    });
    m_loader->setObjectName(u"quickSearchLoader"_s);
    m_loader->start(QThread::LowPriority);
}

void TQuickSearch::loadFinished(const std::shared_ptr<qv::quick::Table>& table, const QString& error)
{
    // The call was posted from inside the thread's function, so the thread may still be finishing;
    // deleting a QThread that is still running aborts the program.
    m_loader->wait();
    delete m_loader;
    m_loader = nullptr;
    if (!error.isEmpty()) {
        // the table stays as it was
        qCWarning(lcApp).noquote() << "the quick search could not read the customers:" << error;
    } else {
        // Moved into the same m_all object whose address the model was given, then filtered again
        // at once so that the matches belong to the new rows.
        m_all = std::move(*table);
        showMatches();
        // With another read asked for, a change may have come too late for this one, so the table
        // stays marked stale until the next read succeeds.
        if (!m_loadAgain)
            m_stale = false;
    }
    if (m_loadAgain) {
        m_loadAgain = false;
        refresh();
    }
    emit tableLoaded();
}

void TQuickSearch::showMatches()
{
    // Filters by the text now in the box, but leaves the panel's visibility and the timer alone,
    // so a background read does not open the panel or prolong its display.
    m_list->setRows(&m_all, qv::quick::filter(m_all, qv::quick::keyOf(edtPY->text())));
    if (m_list->rowCount() > 0)
        DBGridEh1->setCurrentIndex(m_list->index(0, 0));
    lblCount->setText(u"记录数：%1"_s.arg(m_list->rowCount()));
}

void TQuickSearch::edtPYChange()
{
    const QString key = qv::quick::keyOf(edtPY->text());
    // customers changed and no read is on its way (the last one failed): read again,
    // meanwhile the table held is searched
    if (m_stale && !m_loader)
        refresh();
    m_list->setRows(&m_all, qv::quick::filter(m_all, key));
    if (m_list->rowCount() > 0)
        DBGridEh1->setCurrentIndex(m_list->index(0, 0));
    lblCount->setText(u"记录数：%1"_s.arg(m_list->rowCount()));
    if (!key.isEmpty()) {
        placePanel();
        PQuickAll->setVisible(true);
        PQuickAll->raise();
        imclear->setVisible(true);
        imclear->setToolTip(u"清空"_s);
        // Each change of the text begins the 6 seconds anew, so the panel stays open while the
        // user types.
        TmrHide->stop();
        TmrHide->start();
    } else {
        PQuickAll->setVisible(false);
        imclear->setVisible(false);
    }
}

void TQuickSearch::placePanel()
{
    const QPoint below = edtPY->mapTo(m_main, QPoint(0, edtPY->height()));
    // Keeps the panel inside the window: with a window 1000 wide, a panel of 450 and a box at 700,
    // x is 550. In a window narrower than the panel the difference is negative and x becomes 0.
    const int x = qMax(0, qMin(below.x(), m_main->width() - PQuickAll->width()));
    PQuickAll->setGeometry(x, below.y() + 1, PQuickAll->width(), 180);
}

void TQuickSearch::hidePanel()
{
    PQuickAll->setVisible(false);
    // Stopping the timer leaves the search text in the box after a customer is opened; the timer's
    // own path empties it.
    TmrHide->stop();
}

void TQuickSearch::TmrHideTimer()
{
    PQuickAll->setVisible(false);
    // The timer repeats by default, so it is stopped by hand. Clearing the text runs edtPYChange
    // with an empty key, which also hides the clear button.
    TmrHide->stop();
    edtPY->clear();
}

void TQuickSearch::openCurrent()
{
    hidePanel();
    OpenQuickCustomer();
}

void TQuickSearch::OpenQuickCustomer()
{
    const QModelIndex cur = DBGridEh1->currentIndex();
    // Without a match there is no current row, and a negative id means no customer for the row;
    // both open nothing.
    if (!cur.isValid())
        return;
    const int id = m_list->customIdAt(cur.row());
    if (id < 0)
        return;
    qv::openWindow(qv::OpenCustomerEditor{.customId = id});
}

bool TQuickSearch::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == imclear && e->type() == QEvent::MouseButtonRelease) {
        PQuickAll->setVisible(false);
        imclear->setVisible(false);
        edtPY->clear();
        return true;
    }
    if (watched == edtPY && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        // Moves into the grid, where the first match is already the current row, so Enter pressed
        // twice in the box opens it. With the panel closed the keys go on to the box.
        if ((k == Qt::Key_Down || k == Qt::Key_Return || k == Qt::Key_Enter) && PQuickAll->isVisible()) {
            DBGridEh1->setFocus();
            return true;
        }
    }
    if (watched == DBGridEh1) {
        if (e->type() == QEvent::FocusIn) {
            // Entering the grid or pressing a key in it restarts the 6 seconds. Keys other than
            // Enter fall through to the grid, which moves the selection itself.
            TmrHide->start();
        } else if (e->type() == QEvent::KeyPress) {
            TmrHide->start();
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                openCurrent();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, e);
}
