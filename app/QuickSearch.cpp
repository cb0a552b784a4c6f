#include "QuickSearch.h"

#include "Changes.h"
#include "Db.h"
#include "MainUnit.h"
#include "Report.h"
#include "Statement.h"
#include "TextOps.h"
#include "UnitDM.h"
#include "WindowKit.h"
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
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>


using namespace Qt::StringLiterals;

namespace qv::quick {

namespace {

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

// Fills the derived columns of a row read.
void finish(Row& r)
{
    r.customNo = asciiUpper(r.customNo);
    r.namePy = TDM_ADOConn::transGB2PY(r.customName).trimmed();
    r.companyPy = TDM_ADOConn::transGB2PY(r.customCompany).trimmed();
}

} // namespace

Table loadTable(const QSqlDatabase& db)
{
    Table t;
    // every customer, read in place without a QVariant per value
    qv::db::readRows(db, kQuickAll, {}, [&t](const qv::db::RowView& v) {
        Row r;
        r.customId = v.toInt(0);
        r.customNo = v.toString(1);
        r.customName = v.toString(2);
        r.customCompany = v.toString(3);
        r.customCity = v.toString(4);
        r.mobileNo = v.toString(5);
        r.contactTel = v.toString(6);
        r.customQq = v.toString(7);
        finish(r);
        t.add(std::move(r));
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

void Table::add(Row r)
{
    m_starts.push_back(m_text.size());
    for (const QString* part : {&r.namePy, &r.companyPy, &r.customNo, &r.contactTel, &r.mobileNo, &r.customQq})
        m_text.append(*part).append(kSeparator);
    m_text.append(QStringView(r.customName).trimmed()).append(kSeparator);
    m_text.append(QStringView(r.customCompany).trimmed()).append(kRowEnd);
    m_rows.push_back(std::move(r));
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
    const Row& r = (*m_all)[size_t(m_rows[size_t(index.row())])];
    switch (index.column()) {
    case CUSTOMNAME: return r.customName.trimmed();
    case CUSTOMCOMPANY: return r.customCompany.trimmed();
    case CUSTOMCITY: return r.customCity;
    case CUSTOMNO: return r.customNo;
    case CUSTOMID: return r.customId;
    case MOBILENO: return r.mobileNo;
    case CONTACTTEL: return r.contactTel;
    case CUSTOMQQ: return r.customQq;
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
    // a customer saved anywhere: the table is reloaded at the next keystroke
    connect(&qv::changes(), &qv::ChangeNotifier::changed, this, [this](qv::Entity e) {
        if (e == qv::Entity::Customer)
            m_stale = true;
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
    const std::pair<int, int> widths[] = {{M::CUSTOMNAME, 51}, {M::CUSTOMCOMPANY, 68}, {M::CUSTOMCITY, 34},
                                          {M::CUSTOMNO, 51},   {M::MOBILENO, 70},      {M::CONTACTTEL, 57},
                                          {M::CUSTOMQQ, 65}};
    for (const auto& [c, w] : widths)
        DBGridEh1->setColumnWidth(c, w);
    for (int c : {M::NAMEPY, M::COMPANYPY, M::CUSTOMID})
        DBGridEh1->setColumnHidden(c, true);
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

void TQuickSearch::ReloadQuickList()
{
    if (!DM_ADOConn)
        return;
    qv::quick::Table fresh;
    try {
        fresh = qv::quick::loadTable(DM_ADOConn->ADOConn());
    } catch (const qv::db::DbError& e) {
        // the tables stay as they were
        qv::reportError(lcApp, nullptr, QString(), e);
        return;
    }
    m_all = std::move(fresh);
    m_list->setRows(&m_all, qv::quick::filter(m_all, {}));
    lblCount->setText(u"记录数：%1"_s.arg(m_all.size()));
    m_stale = false;
}

void TQuickSearch::edtPYChange()
{
    const QString key = qv::quick::keyOf(edtPY->text());
    if (m_stale) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ReloadQuickList();
        QApplication::restoreOverrideCursor();
    }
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
    const int x = qMax(0, qMin(below.x(), m_main->width() - 400));
    PQuickAll->setGeometry(x, below.y() + 1, 400, 180);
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
    qv::openWindow(u"TFEditPerson"_s, nullptr, {{u"customId"_s, id}});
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
