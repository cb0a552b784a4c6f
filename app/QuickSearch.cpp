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

namespace qv::quick {

namespace {

const qv::db::Statement kQuickCount{"quick.count", u"SELECT count(*) from S_CUSTOMINFO"};
const qv::db::Statement kQuickAll{
    "quick.all", u"SELECT CUSTOMID, CUSTOMNO, CUSTOMNAME, CUSTOMCOMPANY, CUSTOMCITY, MOBILENO, CONTACTTEL, "
                 u"userDefField1 as CUSTOMQQ from S_CUSTOMINFO"};

// Joins the searched columns; the key never holds the separator (keyOf drops it).
constexpr QChar kSeparator = QChar(0x1F);
constexpr QChar kRowEnd = QChar(0x1E);

QString asciiUpper(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 0x20);
    return out;
}

} // namespace

Table loadTable(const QSqlDatabase& db)
{
    Table t;
    // room for every row first: a growing table would move every row read so far
    t.reserve(size_t(std::max(0LL, qv::db::scalar(db, kQuickCount).toLongLong())));
    // every customer, its texts decoded into one scratch buffer kept from row to
    // row and copied from there into the table's buffers: no string per value
    QString scratch;
    scratch.reserve(1024);
    qv::db::readRows(db, kQuickAll, {}, [&t, &scratch](const qv::db::RowView& v) {
        scratch.resize(0);
        qsizetype ends[8] = {};
        for (int c = 1; c <= 7; ++c) {
            v.appendText(c, scratch);
            ends[c] = scratch.size();
        }
        // the views are taken once the buffer has stopped growing
        const auto text = [&](int c) { return QStringView(scratch).sliced(ends[c - 1], ends[c] - ends[c - 1]); };
        Source s;
        s.customId = v.toInt(0);
        s.customNo = text(1);
        s.customName = text(2);
        s.customCompany = text(3);
        s.customCity = text(4);
        s.mobileNo = text(5);
        s.contactTel = text(6);
        s.customQq = text(7);
        t.add(s);
    });
    return t;
}

QString keyOf(const QString& typed)
{
    QString k = asciiUpper(typed);
    k.remove(kSeparator);
    k.remove(kRowEnd);
    return k;
}

void Table::reserve(size_t rows)
{
    m_places.reserve(rows);
    m_starts.reserve(rows);
    // a row's searched texts are about 64 characters, its shown ones about 16
    m_text.reserve(qsizetype(rows) * 64);
    m_shown.reserve(qsizetype(rows) * 16);
}

namespace {
// Room for `more` characters at the end of a buffer of the table, doubling it when
// full. Left to the appends, a buffer past its reserved guess was copied whole again
// and again, and the read of 100,000 customers took five times as long.
void roomFor(QString& buffer, qsizetype more)
{
    const qsizetype need = buffer.size() + more;
    if (need > buffer.capacity())
        buffer.reserve(std::max(need, buffer.capacity() * 2));
}
} // namespace

void Table::add(const Source& s)
{
    const QStringView name = s.customName.trimmed(), company = s.customCompany.trimmed();
    roomFor(m_text, 2 * (name.size() + company.size()) + s.customNo.size() + s.contactTel.size() +
                        s.mobileNo.size() + s.customQq.size() + Searched);
    roomFor(m_shown, s.customName.size() + s.customCompany.size() + s.customCity.size());
    Place p;
    p.customId = s.customId;
    p.text = m_text.size();
    p.shown = m_shown.size();
    int i = 0;
    const auto searched = [&](qsizetype from, QChar end) {
        p.searchedLength[i++] = qint32(m_text.size() - from);
        m_text.append(end);
    };
    qsizetype from = m_text.size();
    AppendUpperPinyinInitials(m_text, s.customName.trimmed());
    searched(from, kSeparator);
    from = m_text.size();
    AppendUpperPinyinInitials(m_text, s.customCompany.trimmed());
    searched(from, kSeparator);
    from = m_text.size();
    m_text.append(s.customNo);
    for (QChar* c = m_text.data() + from, *e = m_text.data() + m_text.size(); c != e; ++c)
        if (*c >= u'a' && *c <= u'z')
            *c = QChar(c->unicode() - 0x20);
    searched(from, kSeparator);
    for (QStringView part : {s.contactTel, s.mobileNo, s.customQq, s.customName.trimmed()}) {
        from = m_text.size();
        m_text.append(part);
        searched(from, kSeparator);
    }
    from = m_text.size();
    m_text.append(s.customCompany.trimmed());
    searched(from, kRowEnd);
    int k = 0;
    for (QStringView part : {s.customName, s.customCompany, s.customCity}) {
        p.shownLength[k++] = qint32(part.size());
        m_shown.append(part);
    }
    m_starts.push_back(p.text);
    m_places.push_back(p);
}

Row Table::operator[](size_t i) const
{
    const Place& p = m_places[i];
    QStringView searched[Searched];
    qsizetype at = p.text;
    for (int k = 0; k < Searched; ++k) {
        searched[k] = QStringView(m_text).mid(at, p.searchedLength[k]);
        at += p.searchedLength[k] + 1; // and its separator
    }
    QStringView shown[Shown];
    at = p.shown;
    for (int k = 0; k < Shown; ++k) {
        shown[k] = QStringView(m_shown).mid(at, p.shownLength[k]);
        at += p.shownLength[k];
    }
    Row r;
    r.namePy = searched[0];
    r.companyPy = searched[1];
    r.customNo = searched[2];
    r.contactTel = searched[3];
    r.mobileNo = searched[4];
    r.customQq = searched[5];
    r.customName = shown[0];
    r.customCompany = shown[1];
    r.customCity = shown[2];
    r.customId = p.customId;
    return r;
}

std::vector<int> Table::find(QStringView key) const
{
    std::vector<int> rows;
    const qsizetype end = m_text.size();
    qsizetype pos = 0;
    while (pos < end) {
        const qsizetype at = QStringView(m_text).indexOf(key, pos, Qt::CaseSensitive);
        if (at < 0)
            break;
        // the row holding the match; the search goes on at the next row
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), at);
        const size_t row = size_t(it - m_starts.begin()) - 1;
        rows.push_back(int(row));
        pos = row + 1 < m_starts.size() ? m_starts[row + 1] : end;
    }
    return rows;
}

std::vector<int> filter(const Table& all, const QString& key)
{
    QString k = key;
    k.remove(kSeparator);
    k.remove(kRowEnd);
    if (k.isEmpty()) {
        std::vector<int> rows(all.size());
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = int(i);
        return rows;
    }
    return all.find(k);
}

void ListModel::setRows(const Table* all, std::vector<int> rows)
{
    beginResetModel();
    m_all = all;
    m_rows = std::move(rows);
    endResetModel();
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !m_all || !index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row r = (*m_all)[size_t(m_rows[size_t(index.row())])];
    switch (index.column()) {
    case CUSTOMNAME: return r.customName.trimmed().toString();
    case CUSTOMCOMPANY: return r.customCompany.trimmed().toString();
    case CUSTOMCITY: return r.customCity.toString();
    case CUSTOMNO: return r.customNo.toString();
    case CUSTOMID: return r.customId;
    case MOBILENO: return r.mobileNo.toString();
    case CONTACTTEL: return r.contactTel.toString();
    case CUSTOMQQ: return r.customQq.toString();
    default: return QString(); // the initials stay empty in the list
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case CUSTOMNAME: return u"客户姓名"_s;
    case CUSTOMCOMPANY: return u"单位名称"_s;
    case NAMEPY: return u"NAMEPY"_s;
    case CUSTOMCITY: return u"城市"_s;
    case CUSTOMNO: return u"客户编号"_s;
    case COMPANYPY: return u"COMPANYPY"_s;
    case CUSTOMID: return u"CUSTOMID"_s;
    case MOBILENO: return u"手机号码"_s;
    case CONTACTTEL: return u"联系电话"_s;
    case CUSTOMQQ: return u"QQ"_s;
    default: return {};
    }
}

int ListModel::customIdAt(int row) const
{
    if (!m_all || row < 0 || row >= int(m_rows.size()))
        return -1;
    return (*m_all)[size_t(m_rows[size_t(row)])].customId;
}

} // namespace qv::quick

// ---- TQuickSearch ----

TQuickSearch::TQuickSearch(TFMainFrm* main, QWidget* band) : QObject(main), m_main(main)
{
    // a customer saved anywhere: the table is read again in the background
    connect(&qv::changes(), &qv::ChangeNotifier::changed, this, [this](qv::Entity e) {
        if (e == qv::Entity::Customer) {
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

    connect(edtPY, &QLineEdit::textChanged, this, &TQuickSearch::edtPYChange);
    edtPY->installEventFilter(this);
}

TQuickSearch::~TQuickSearch()
{
    // a read under way ends before the table it fills goes; its result is dropped
    if (m_loader) {
        m_loader->wait();
        delete m_loader;
    }
}

void TQuickSearch::refresh()
{
    if (!DM_ADOConn)
        return;
    if (m_loader) {
        m_loadAgain = true;
        return;
    }
    const QString path = DM_ADOConn->databaseFile();
    if (path.isEmpty())
        return;
    m_loader = QThread::create([this, path] {
        static std::atomic<int> serial{0};
        const QString name = u"quick-search-%1"_s.arg(++serial);
        auto table = std::make_shared<qv::quick::Table>();
        QString error;
        if (!qv::db::openExisting(name, path, &error)) {
            error = error.isEmpty() ? u"数据库没有打开。"_s : error;
        } else {
            try {
                *table = qv::quick::loadTable(QSqlDatabase::database(name, false));
            } catch (const qv::db::DbError& e) {
                error = e.text();
            }
        }
        QSqlDatabase::removeDatabase(name);
        QMetaObject::invokeMethod(this, [this, table, error] { loadFinished(table, error); }, Qt::QueuedConnection);
    });
    m_loader->setObjectName(u"quickSearchLoader"_s);
    m_loader->start(QThread::LowPriority);
}

void TQuickSearch::loadFinished(const std::shared_ptr<qv::quick::Table>& table, const QString& error)
{
    m_loader->wait();
    delete m_loader;
    m_loader = nullptr;
    if (!error.isEmpty()) {
        // the table stays as it was
        qCWarning(lcApp).noquote() << "the quick search could not read the customers:" << error;
    } else {
        m_all = std::move(*table);
        showMatches();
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
    const int x = qMax(0, qMin(below.x(), m_main->width() - PQuickAll->width()));
    PQuickAll->setGeometry(x, below.y() + 1, PQuickAll->width(), 180);
}

void TQuickSearch::hidePanel()
{
    PQuickAll->setVisible(false);
    TmrHide->stop();
}

void TQuickSearch::TmrHideTimer()
{
    PQuickAll->setVisible(false);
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
        if ((k == Qt::Key_Down || k == Qt::Key_Return || k == Qt::Key_Enter) && PQuickAll->isVisible()) {
            DBGridEh1->setFocus();
            return true;
        }
    }
    if (watched == DBGridEh1) {
        if (e->type() == QEvent::FocusIn) {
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
