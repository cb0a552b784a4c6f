/*
 * Lists incoming and outgoing calls in a filterable grid, acts on the selected ones, and downloads
 * an Android phone's call log over Wi-Fi. A query copies the controls into m_filter, from which
 * both the grid's SQL and the totals under it are built; change notices reload that same list and
 * recompute its totals. Deleting calls, editing a summary and adding a customer do not touch the
 * grid themselves but flush the pending notices. The download first shakes hands with the phone on
 * the window's thread, then exchanges and stores the calls on a worker thread with its own
 * database connection, and finally queries again.
 */
#include "SearchTel.h"
#include "ComboKit.h"

#include "BoxColumns.h"
#include "CallDownload.h"
#include "DialUpRules.h"
#include "StatTel.h"

#include "AppPaths.h"
#include "CallerNumber.h"
#include "Changes.h"
#include "CityTable.h"
#include "Clock.h"
#include "DateBox.h"
#include "DateRange.h"
#include "Db.h"
#include "DialServices.h"
#include "GridKit.h"
#include "GridWidths.h"
#include "GridPrint.h"
#include "IniFile.h"
#include "KeptRow.h"
#include "InputBox.h"
#include "MsgBox.h"
#include "Openings.h"
#include "PhoneTcpExchange.h"
#include "ProgramDb.h"
#include "Report.h"
#include "ShowProgress.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;
using qv::dates::Range;

namespace {

const QString kLayoutFile = u"GLTelList.ini"_s;
const QString kLayoutSection = u"Sec_tel"_s;
const QString kNoCustomer = u"-1"_s;

// Milliseconds per wait round, shared by all windows of this class. The handshake counts its time
// limits in rounds, so changing this value scales them together.
int g_roundMs = 100;

QString layoutPath() { return qv::programFolder() + kLayoutFile; }

// One wait of the download: the window stays responsive meanwhile.
void waitRound()
{
    // The nested event loop keeps handling clicks and network events during the wait, so state
    // read before a round may have changed after it and has to be read again.
    QEventLoop wait;
    QTimer::singleShot(g_roundMs, &wait, &QEventLoop::quit);
    wait.exec();
}

void warn(QWidget* owner, const QString& text)
{
    qv::messageBox(owner, text, qv::applicationTitle(), qv::MbIcon::Warning);
}

} // namespace

// ---- TFSelectDownDate ----

struct TFSelectDownDate::Controls {
    qv::ui::DateBox* DE_Begin = nullptr;
    qv::ui::DateBox* DE_End = nullptr;
    QPushButton *SB_Year = nullptr, *SB_Week = nullptr, *SB_Month = nullptr, *SB_Today = nullptr;
    QPushButton *BB_OK = nullptr, *BB_Cancel = nullptr;
};

TFSelectDownDate::TFSelectDownDate(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FSelectDownDate"_s);
    setWindowTitle(u"请选择日期"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DE_Begin = qv::ui::named(new qv::ui::DateBox(this), "DE_Begin");
    d->DE_End = qv::ui::named(new qv::ui::DateBox(this), "DE_End");
    d->SB_Year = qv::ui::make<QPushButton>(this, "SB_Year", u"今年"_s);
    d->SB_Week = qv::ui::make<QPushButton>(this, "SB_Week", u"本周"_s);
    d->SB_Month = qv::ui::make<QPushButton>(this, "SB_Month", u"本月"_s);
    d->SB_Today = qv::ui::make<QPushButton>(this, "SB_Today", u"今天"_s);
    d->BB_OK = qv::ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    d->BB_Cancel = qv::ui::make<QPushButton>(this, "BB_Cancel", u"取消(&C)"_s);

    auto* g = new QGridLayout;
    g->addWidget(new QLabel(u"销售日期"_s, this), 0, 0);
    g->addWidget(d->DE_Begin, 0, 1);
    g->addWidget(new QLabel(u"至"_s, this), 0, 2);
    g->addWidget(d->DE_End, 0, 3);
    auto* quick = new QHBoxLayout;
    const std::pair<QPushButton*, Range> picks[] = {
        {d->SB_Year, Range::ThisYear}, {d->SB_Week, Range::ThisWeek}, {d->SB_Month, Range::ThisMonth}, {d->SB_Today, Range::Today}};
    for (const auto& pick : picks) {
        QPushButton* const button = pick.first;
        const Range range = pick.second;
        // Without this a focused pick button would become the default, and Enter would choose its
        // period instead of pressing OK.
        button->setAutoDefault(false);
        quick->addWidget(button);
        // A pick fills both boxes and closes the dialog at once. It skips the checkAll() that OK
        // needs, because both dates have just been set from the computed period and not typed.
        connect(button, &QPushButton::clicked, this, [this, range] {
            const qv::dates::Period p = qv::dates::periodOf(range, qv::Clock::today());
            d->DE_Begin->setDate(p.first);
            d->DE_End->setDate(p.last);
            accept();
        });
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_OK);
    buttons->addWidget(d->BB_Cancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addLayout(quick);
    v->addLayout(buttons);
    d->BB_OK->setDefault(true);
    connect(d->BB_OK, &QPushButton::clicked, this, [this] {
        if (qv::ui::DateBox::checkAll(this))
            accept();
    });
    connect(d->BB_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where Controls is a complete type; the unique_ptr could not delete it from the
// header.
TFSelectDownDate::~TFSelectDownDate() = default;

// An empty box gives a null QDate, so the caller can tell "no start given" from a real day. end()
// follows the same rule.
QDate TFSelectDownDate::begin() const { return d->DE_Begin->isEmpty() ? QDate() : d->DE_Begin->date(); }

QDate TFSelectDownDate::end() const { return d->DE_End->isEmpty() ? QDate() : d->DE_End->date(); }

// ---- TFSearchTel ----

void TFSearchTel::setWaitRoundMs(int ms) { g_roundMs = ms; }

TFSearchTel::TFSearchTel(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FSearchTel"_s);
    setWindowTitle(u"来去电查询"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 620);
    m_db = qv::programDb();

    P_filter = qv::ui::make<QWidget>(this, "P_filter");
    DE_Begin = qv::ui::named(new qv::ui::DateBox(P_filter), "DE_Begin");
    DE_End = qv::ui::named(new qv::ui::DateBox(P_filter), "DE_End");
    P_dates = new qv::ui::DateRangeButtons(P_filter, "P_dates", DE_Begin, DE_End,
                                           {{Range::Today, u"今天"_s},
                                            {Range::Yesterday, u"昨天"_s},
                                            {Range::ThisWeek, u"本周"_s},
                                            {Range::LastWeek, u"上周"_s},
                                            {Range::ThisMonth, u"本月"_s},
                                            {Range::LastMonth, u"上月"_s}});
    cbbFromTo = qv::ui::make<QComboBox>(P_filter, "cbbFromTo");
    cbbFromTo->addItems({u"所有"_s, u"来电"_s, u"去电"_s, u"座机来电"_s, u"手机来电"_s, u"未接手机来电"_s,
                         u"座机去电"_s, u"手机去电"_s});
    cbbRecord = qv::ui::make<QComboBox>(P_filter, "cbbRecord");
    cbbRecord->addItems({QString(), u"是"_s, u"否"_s});
    edtTel = qv::ui::make<QLineEdit>(P_filter, "edtTel");
    edtName = qv::ui::make<QLineEdit>(P_filter, "edtName");
    edtCompany = qv::ui::make<QLineEdit>(P_filter, "edtCompany");
    edtSummary = qv::ui::make<QLineEdit>(P_filter, "edtSummary");
    edtCity = qv::ui::make<QLineEdit>(P_filter, "edtCity");
    edtProvince = qv::ui::make<QLineEdit>(P_filter, "edtProvince");
    BB_query = qv::ui::make<QPushButton>(P_filter, "BB_query", u"查询(&F)"_s);
    BB_clear = qv::ui::make<QPushButton>(P_filter, "BB_clear", u"清除(&C)"_s);

    auto* g = new QGridLayout(P_filter);
    g->setContentsMargins(0, 0, 0, 0);
    const auto label = [this](const QString& text) { return new QLabel(text, P_filter); };
    g->addWidget(label(u"通话时间"_s), 0, 0);
    g->addWidget(DE_Begin, 0, 1);
    g->addWidget(label(u"至"_s), 0, 2);
    g->addWidget(DE_End, 0, 3);
    g->addWidget(P_dates, 0, 4, 1, 4);
    g->addWidget(label(u"通话方向"_s), 1, 0);
    g->addWidget(cbbFromTo, 1, 1);
    g->addWidget(label(u"是否录音"_s), 1, 2);
    g->addWidget(cbbRecord, 1, 3);
    g->addWidget(label(u"电话号码"_s), 1, 4);
    g->addWidget(edtTel, 1, 5);
    g->addWidget(label(u"客户姓名"_s), 1, 6);
    g->addWidget(edtName, 1, 7);
    g->addWidget(label(u"公司名称"_s), 2, 0);
    g->addWidget(edtCompany, 2, 1);
    g->addWidget(label(u"通话摘要"_s), 2, 2);
    g->addWidget(edtSummary, 2, 3);
    g->addWidget(label(u"城市"_s), 2, 4);
    g->addWidget(edtCity, 2, 5);
    g->addWidget(label(u"省份"_s), 2, 6);
    g->addWidget(edtProvince, 2, 7);
    auto* find = new QHBoxLayout;
    find->addStretch(1);
    find->addWidget(BB_query);
    find->addWidget(BB_clear);
    g->addLayout(find, 3, 0, 1, 8);

    DBGE_tel = new qv::grid::GridView(this, "DBGE_tel");
    qv::grid::SqlPageModel* m = DBGE_tel->model();
    m->setColumns({{u"userDefField2"_s, u"通话方向"_s, 90},
                   {u"userDefField1"_s, u"电话号码"_s, 110},
                   // missed calls are bold
                   {u"UserDefField10"_s, u"通话开始时间"_s, qv::grid::boldDateTimeWidth(DBGE_tel->view(), 140)},
                   {u"nodeName"_s, u"所属目录"_s, 80},
                   {u"CustomName"_s, u"客户姓名"_s, 80},
                   {u"CustomPosition"_s, u"职务"_s, 60},
                   {u"CustomCompany"_s, u"公司名称"_s, 140},
                   {u"CompanyAddress"_s, u"单位地址"_s, 140},
                   {u"CustomProvince"_s, u"省份"_s, 60},
                   {u"CustomCity"_s, u"城市"_s, 60},
                   {u"userDefField6"_s, u"通话摘要"_s, 140},
                   {u"RecordTime"_s, u"录音时长"_s, 70},
                   {u"FileName"_s, u"录音文件"_s, 200}});
    // The key identifies a call for currentId(), deleting and summary edits. Like customId and
    // userDefField3 to 5 and 7, it is read from the query's rows although no column shows it, so
    // the list query has to keep delivering these fields.
    m->setKeyField(u"TelRecordID"_s);
    // A recording takes precedence: a row with a FileName gets dark red text and is not made bold,
    // whatever its other fields say. Without one, userDefField7 "1" makes the row bold, and the
    // direction 未接手机来电 also turns it red.
    m->setRowStyler([](const qv::grid::Row& row) {
        qv::grid::RowStyle s;
        if (!row.value(u"FileName"_s).toString().isEmpty()) {
            s.text = QColor(0x80, 0, 0);
        } else if (row.value(u"userDefField7"_s).toString() == u"1"_s) {
            s.bold = true;
            if (row.value(u"userDefField2"_s).toString() == u"未接手机来电"_s)
                s.text = QColor(Qt::red);
        }
        return s;
    });
    DBGE_tel->applyColumns();
    DBGE_tel->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGE_tel->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGE_tel->view()->setContextMenuPolicy(Qt::CustomContextMenu);

    PM_list = qv::ui::make<QMenu>(this, "PM_list");
    // Gives each menu entry its object name and connects it to a member slot. The entries share
    // this one menu, so their enabled state is set in one place, PM_listPopup().
    const auto action = [this](const char* name, const QString& text, void (TFSearchTel::*slot)()) {
        QAction* a = PM_list->addAction(text);
        a->setObjectName(QLatin1StringView(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    N_view = action("N_view", u"查看客户资料(&V)"_s, &TFSearchTel::N_viewClick);
    N_add = action("N_add", u"新增客户资料(&A)"_s, &TFSearchTel::N_addClick);
    N_play = action("N_play", u"播放录音(&P)"_s, &TFSearchTel::N_playClick);
    N_summary = action("N_summary", u"修改通话摘要"_s, &TFSearchTel::N_summaryClick);
    PM_list->addSeparator();
    N_delete = action("N_delete", u"删除选中(&D)"_s, &TFSearchTel::N_deleteClick);
    PM_list->addSeparator();
    N_download = action("N_download", u"下载手机通话记录(WIFI)"_s, &TFSearchTel::N_downloadClick);

    lblKeepTime = qv::ui::make<QLabel>(this, "lblKeepTime", u"通话时长：0"_s);
    lblCount = qv::ui::make<QLabel>(this, "lblCount", qv::calls::countLabel({}));
    BB_print = qv::ui::make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    BB_stat = qv::ui::make<QPushButton>(this, "BB_stat", u"汇总"_s);
    BB_close = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblKeepTime);
    bottom->addSpacing(20);
    bottom->addWidget(lblCount);
    bottom->addStretch(1);
    for (QPushButton* b : {BB_print, BB_stat, BB_close}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    auto* v = new QVBoxLayout(this);
    v->addWidget(P_filter);
    v->addWidget(DBGE_tel, 1);
    v->addLayout(bottom);
    // Enter in a filter field runs the query. The buttons at the bottom have autoDefault switched
    // off, so none of them takes over that role when it gets the focus.
    BB_query->setDefault(true);

    connect(BB_query, &QPushButton::clicked, this, &TFSearchTel::BB_queryClick);
    connect(BB_clear, &QPushButton::clicked, this, &TFSearchTel::BB_clearClick);
    connect(P_dates, &qv::ui::DateRangeButtons::picked, this, &TFSearchTel::BB_queryClick);
    // The direction list queries as soon as its value changes, as the date buttons do when picked;
    // the other filter fields wait for the query button.
    qv::ui::onValueChanged(cbbFromTo, this, [this] { BB_queryClick(); });
    connect(BB_print, &QPushButton::clicked, this, &TFSearchTel::BB_printClick);
    connect(BB_stat, &QPushButton::clicked, this, &TFSearchTel::BB_statClick);
    connect(BB_close, &QPushButton::clicked, this, &TFSearchTel::reject);
    // The entries are enabled for the current row before the menu opens. The position arrives in
    // the coordinates of the view's viewport, hence the mapping through the viewport and not the
    // view.
    connect(DBGE_tel->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PM_listPopup();
        PM_list->popup(DBGE_tel->view()->viewport()->mapToGlobal(at));
    });
    // Layout signals raised while runQuery() is loading do not count as the user's edits;
    // otherwise reject() would ask about saving a layout nobody touched.
    connect(DBGE_tel, &qv::grid::GridView::layoutEdited, this, [this] {
        if (!DBGE_tel->isLoading())
            m_layoutChanged = true;
    });

    // the delete entries need the right to delete
    if (qv::rightRefused(u"L1"_s))
        N_delete->setVisible(false);
    if (QFile::exists(layoutPath()))
        DBGE_tel->restoreLayout(qv::IniFile(layoutPath()), kLayoutSection);
    // Cleared after the stored layout has been restored, since applying it may itself raise
    // layoutEdited. From here on the flag stands for changes made in this window.
    m_layoutChanged = false;
    // calls, the customers they name and those customers' directories, saved anywhere, show here
    m_changes = new qv::ChangeWatch(this, {qv::Entity::Call, qv::Entity::Customer, qv::Entity::Directory},
                                    [this](const qv::ChangeBatch&) { callsChanged(); });
}

// Reads the controls into a filter without running it. Empty date boxes become null dates, the
// direction is passed on as the list's own text, and a blank recording choice, or none at all,
// means Any. The texts of cbbFromTo are therefore part of the filter's contract and cannot be
// reworded here alone.
qv::calls::CallFilter TFSearchTel::filter() const
{
    qv::calls::CallFilter f;
    f.first = DE_Begin->isEmpty() ? QDate() : DE_Begin->date();
    f.last = DE_End->isEmpty() ? QDate() : DE_End->date();
    f.direction = cbbFromTo->currentText();
    f.recorded = cbbRecord->currentText() == u"是"_s   ? qv::calls::Recorded::Yes
                 : cbbRecord->currentText() == u"否"_s ? qv::calls::Recorded::No
                                                       : qv::calls::Recorded::Any;
    f.number = edtTel->text();
    f.customName = edtName->text();
    f.company = edtCompany->text();
    f.summary = edtSummary->text();
    f.city = edtCity->text();
    f.province = edtProvince->text();
    return f;
}

void TFSearchTel::BB_queryClick()
{
    // When a date is refused, m_filter and the list stay as they were, so the totals keep matching
    // the rows shown.
    if (!qv::ui::DateBox::checkAll(this))
        return;
    m_filter = filter();
    runQuery();
}

// Opens the list on a preset. Directions 1 and 2 are also the positions of 来电 and 去电 in cbbFromTo,
// so reordering that list would break this; other values leave the direction alone. With today
// set, first and last are ignored and the query is left to P_dates, whose picked signal runs it.
// An invalid first or last leaves its box unchanged.
void TFSearchTel::showCalls(int direction, bool today, const QDate& first, const QDate& last)
{
    if (direction == 1 || direction == 2)
        cbbFromTo->setCurrentIndex(direction);
    if (today) {
        P_dates->pick(qv::dates::Range::Today);
        return;
    }
    if (first.isValid())
        DE_Begin->setDate(first);
    if (last.isValid())
        DE_End->setDate(last);
    BB_queryClick();
}

// Shows one customer's calls with the filter row hidden. An id that is not a number changes
// nothing. The filter is built from scratch, so nothing entered in the controls narrows the list,
// and later reloads keep to this customer because they work from m_filter.
void TFSearchTel::showSomeone(const QString& customId)
{
    bool ok = false;
    const qint64 id = customId.toLongLong(&ok);
    if (!ok)
        return;
    P_filter->setVisible(false);
    m_filter = {};
    m_filter.customId = id;
    runQuery();
}

// Builds the list from m_filter and not from the controls, so text typed but not yet queried has
// no effect. Callers set m_filter first. A database error is reported here, and loading mode is
// ended in that case too.
void TFSearchTel::runQuery()
{
    const qv::calls::CallQuery q = qv::calls::callListQuery(m_filter);
    DBGE_tel->setLoading(true);
    try {
        // The sort keys are set before the query is. TelRecordID as the second key gives calls
        // with the same start time a definite order.
        DBGE_tel->model()->presetSortKeys({{u"UserDefField10"_s, true}, {u"TelRecordID"_s, true}});
        DBGE_tel->model()->setQuery(m_db, q.sql, q.params, {q.tallySql, q.tallyParams});
        showTotals();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, u"无法查询通话记录。"_s, e);
    }
    DBGE_tel->setLoading(false);
}

// Database errors are left to the callers: runQuery() and callsChanged() both call this inside
// their try block.
void TFSearchTel::showTotals()
{
    const qv::calls::CallTotals t = qv::calls::callTotals(m_db, m_filter);
    lblKeepTime->setText(qv::calls::talkTimeLabel(t.talkSeconds));
    lblCount->setText(qv::calls::countLabel(t));
}

// Runs for each batch of change notices, including those that the handlers below flush. It repeats
// the model's present query and keeps the current row in view, then recomputes the totals, since a
// deleted or added call changes them as well.
void TFSearchTel::callsChanged()
{
    if (DBGE_tel->model()->sql().isEmpty())
        return; // nothing listed yet
    try {
        qv::reloadKeepingRow(*DBGE_tel);
        showTotals();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, u"无法查询通话记录。"_s, e);
    }
}

void TFSearchTel::BB_clearClick()
{
    DE_Begin->setDateTime({});
    DE_End->setDateTime({});
    // Index -1 leaves the list without any text, which filter() reads as an empty direction and,
    // for cbbRecord, as Any.
    cbbFromTo->setCurrentIndex(-1);
    cbbRecord->setCurrentIndex(-1);
    for (QLineEdit* e : {edtTel, edtName, edtCompany, edtCity, edtProvince})
        e->clear();
}

// Returns -1 when there is no current row or the row lies beyond the model's present count, as it
// can after a reload has shortened the list. Callers treat a negative id as "nothing selected".
qint64 TFSearchTel::currentId() const
{
    const int row = DBGE_tel->currentRow();
    if (row < 0 || row >= DBGE_tel->model()->rowCount())
        return -1;
    return DBGE_tel->model()->value(row, u"TelRecordID"_s).toLongLong();
}

QString TFSearchTel::currentValue(const QString& field) const
{
    const int row = DBGE_tel->currentRow();
    if (row < 0 || row >= DBGE_tel->model()->rowCount())
        return {};
    return DBGE_tel->model()->value(row, field).toString();
}

void TFSearchTel::PM_listPopup()
{
    const bool any = currentId() >= 0;
    // A call without a customer carries customId "-1". Such a row offers N_add and not N_view, and
    // a row with a customer the reverse; with no current row both are disabled.
    const bool known = any && currentValue(u"customId"_s) != kNoCustomer;
    N_delete->setEnabled(any);
    N_view->setEnabled(known);
    N_add->setEnabled(any && !known);
    N_play->setEnabled(any && !currentValue(u"FileName"_s).isEmpty());
    N_summary->setEnabled(any);
}

void TFSearchTel::N_viewClick()
{
    bool ok = false;
    const int id = currentValue(u"customId"_s).toInt(&ok);
    // Covers both cases without a customer: with no current row the value is empty and does not
    // convert, and an unassigned call gives -1.
    if (!ok || id < 0)
        return;
    qv::openWindow(qv::OpenCustomerEditor{.customId = id}, this);
}

// Opens the customer editor for a new customer, filled in from the call's number fields. The
// changed flags are set only for numbers the call really has, and the carrier is looked up only
// when there is a mobile number.
void TFSearchTel::N_addClick()
{
    if (currentId() < 0)
        return;
    qv::OpenCustomerEditor o;
    o.caption = u"编辑人员信息"_s;
    qv::OpenCustomerEditor::DialedNumber n;
    n.contactTel = currentValue(u"userDefField4"_s);
    n.telChanged = !n.contactTel.isEmpty();
    n.areaCode = currentValue(u"userDefField3"_s);
    n.mobileNo = currentValue(u"userDefField5"_s);
    n.mobileChanged = !n.mobileNo.isEmpty();
    if (n.mobileChanged)
        n.mobileType = qv::numbers::mobileCarrier(n.mobileNo);
    o.dialed = n;
    qv::openWindow(o, this);
    m_changes->flush(); // a save refiles the calls: their change notice reloads the list
}

void TFSearchTel::N_playClick()
{
    const QString file = currentValue(u"FileName"_s);
    if (!file.isEmpty())
        qv::openWindow(qv::OpenPlayer{.fileName = file}, this);
}

void TFSearchTel::N_deleteClick()
{
    if (qv::messageBox(this, u"确定要删除所选记录吗？"_s, u"警告"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) !=
        qv::MbResult::Yes)
        return;
    // The rows are read after the question is answered, so they fit the list as it stands then.
    // The current row serves when nothing is selected. Row numbers are turned into record ids
    // before deleting, because they lose their meaning once the list reloads.
    QList<int> rows = DBGE_tel->selectedRows();
    if (rows.isEmpty() && DBGE_tel->currentRow() >= 0)
        rows << DBGE_tel->currentRow();
    QList<qint64> ids;
    for (int r : rows)
        ids << DBGE_tel->model()->value(r, u"TelRecordID"_s).toLongLong();
    if (ids.isEmpty())
        return;
    try {
        qv::calls::deleteCalls(m_db, ids);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, u"无法删除通话记录。"_s, e);
        return;
    }
    m_changes->flush(); // the list without them at once
}

void TFSearchTel::N_summaryClick()
{
    // The id is taken before the input box opens, so the text is saved to the call it was asked
    // for even if the current row moves meanwhile. The box is limited to the declared length of
    // the database field, and an unchanged text writes nothing.
    const qint64 id = currentId();
    if (id < 0)
        return;
    const QString old = currentValue(u"userDefField6"_s);
    const QString text = qv::inputBox(u"修改通话摘要"_s, u"请输入通话摘要：      "_s, old, this,
                                      qv::ui::declaredLength(u"s_telRecord"_s, u"userDefField6"_s));
    if (text == old)
        return;
    try {
        qv::calls::setCallSummary(m_db, id, text);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, u"无法保存通话摘要。"_s, e);
        return;
    }
    m_changes->flush(); // the summary shown before the box
    qv::showMessage(u"保存完成。"_s, this);
}

void TFSearchTel::BB_printClick()
{
    const QString title = DE_Begin->text() + u"至"_s + DE_End->text() + u"来去电列表"_s;
    qv::grid::previewGrid(this, *DBGE_tel, title);
}

void TFSearchTel::BB_statClick()
{
    // a window of this modal one: in front of it, and not blocked by it
    auto* w = new TFStatTel(this);
    w->show();
    w->raise();
    w->activateWindow();
}

void TFSearchTel::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; checkNotice() runs only when the program itself shows the window.
    if (!e->spontaneous() && DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// The close button, Escape and the title bar all end up here. The layout question runs an event
// loop in which a second close request can arrive; m_closing makes that one return at once, so the
// question is asked only once. A layout that cannot be saved is reported, and the window closes
// all the same.
void TFSearchTel::reject()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_layoutChanged &&
        qv::messageBox(this, u"列表布局已经改变，保存当前布局吗？"_s, qv::applicationTitle(), qv::MbIcon::Question,
                       qv::MbButtons::YesNo) == qv::MbResult::Yes) {
        qv::IniFile ini(layoutPath());
        if (!DBGE_tel->saveLayout(ini, kLayoutSection))
            qv::reportError(lcTelephony, this, u"无法保存列表布局。"_s, u"无法写入 "_s + layoutPath());
    }
    QDialog::reject();
}

// ---- the call-log download ----

void TFSearchTel::N_downloadClick()
{
    if (!DM_ADOConn || DM_ADOConn->getMobileType() != u"安卓(Wifi)"_s) {
        warn(this, u"安卓Wifi连接才可以直接拨号。"_s);
        return;
    }
    qv::devicelink::DialServices& dev = qv::devicelink::current();
    // An early handshake, so the phone may already have answered by the time the dates are chosen.
    // Eight rounds are 0.8 seconds at the default 100 ms, and their outcome is not checked here.
    if (!dev.GetMobileHandOk()) {
        dev.HandToMobile();
        for (int i = 0; i < 8; ++i)
            waitRound();
    }
    QString filterText;
    {
        qv::ui::Modal<TFSelectDownDate> dates(this);
        if (dates.exec())
            filterText = qv::calls::callFilterText(dates->begin(), dates->end());
    }

    // the handshake and the request, under the progress box
    bool ready = false;
    {
        // The box is owned by this block, so each return on cancel closes it, and it is gone
        // before downloadFrom() opens its own.
        std::unique_ptr<TfrmShowProgress> box(new TfrmShowProgress(this));
        box->setWindowTitle(u"下载手机通话记录"_s);
        box->setTitle(u"正在与手机握手，请稍候......"_s);
        box->setProgressRange(0, 0);
        box->setCancelEnabled(true);
        box->show();
        dev.HandToMobile();
        // The ten rounds after the handshake are waited out in full, with only the cancel button
        // checked. Up to thirty more follow while the phone has not answered, which makes 1 to 4
        // seconds at 100 ms a round.
        for (int i = 0; i < 10; ++i) {
            waitRound();
            if (box->getIsCancel())
                return;
        }
        for (int i = 0; i < 30 && !dev.GetMobileHandOk(); ++i) {
            waitRound();
            if (box->getIsCancel())
                return;
        }
        if (!dev.GetMobileHandOk()) {
            // The progress box is removed before the warning, so the message does not appear over
            // a box still announcing the handshake.
            box.reset();
            warn(this, u"没有查找到手机。"_s);
            return;
        }
        box->setTitle(u"查找到手机，正在请求下载通话记录，请稍候......"_s);
        // Reset before the request is sent, so an answer left from an earlier download is not
        // taken for this one. The other order could wipe out a quick reply.
        dev.setReadCallsFalse();
        dev.BroadToMobile(qv::phonelink::TSCMD_GETCALLS, QString());
        // The user has 200 rounds to answer on the phone, 20 seconds at the default. A refusal is
        // checked before a consent and ends the attempt at once.
        for (int i = 0; i < 200; ++i) {
            waitRound();
            if (box->getIsCancel())
                return;
            if (dev.getDisreadCalls()) {
                box.reset();
                warn(this, u"手机端拒绝了下载通话记录。"_s);
                return;
            }
            if (dev.getEnreadCalls()) {
                ready = true;
                break;
            }
        }
        if (!ready) {
            box.reset();
            warn(this, u"手机端应答超时。"_s);
            return;
        }
    }
    if (downloadFrom(dev.GetLastIp(), dev.phoneTcpPort(), filterText)) {
        BB_clearClick();
        BB_queryClick();
    }
}

// Fetches and stores the calls on a worker thread while a progress box is shown, and returns only
// after that thread has ended. True means the caller should query again; that includes a cancelled
// exchange, as long as storing reported no error. The worker never touches widgets: it leaves its
// progress, messages and results in Shared, and this thread picks them up from there.
bool TFSearchTel::downloadFrom(const QString& ip, quint16 port, const QString& filterText)
{
    // shared with the worker: the cancel flag, the progress and the bad records' messages
    struct Shared {
        std::atomic_bool cancel{false};
        std::atomic_int done{0};
        std::atomic_int count{0};
        QMutex lock;
        QStringList messages;
        qv::calls::ExchangeResult result;
        qv::calls::StoreResult stored;
        QString storeError;
    };
    auto shared = std::make_shared<Shared>();
    // Database path and city table are fetched here and copied into the worker, which therefore
    // does not reach into DM_ADOConn from another thread.
    const QString dbFile = DM_ADOConn ? DM_ADOConn->databaseFile() : QString();
    const qv::CityTable cities = qv::programCities();
    std::unique_ptr<QThread> worker(QThread::create([shared, ip, port, filterText, dbFile, cities] {
        qv::phonelink::PhoneTcpExchange x(qv::phonelink::kJobReadTimeout);
        // The exchange and the hooks hold plain pointers to the flag; the worker's own copy of the
        // shared_ptr keeps it alive for as long as they run.
        x.setCancelFlag(&shared->cancel);
        qv::calls::ExchangeHooks hooks;
        hooks.cancel = &shared->cancel;
        hooks.progress = [&](int done, int count) {
            shared->count = count;
            shared->done = done;
        };
        hooks.recordError = [&](const QString& m) {
            QMutexLocker g(&shared->lock);
            shared->messages << m;
        };
        shared->result = qv::calls::runCallExchange(x, ip, port, filterText, hooks);
        // With nothing to store, no database connection is opened at all.
        if (!shared->result.storesCalls() || shared->result.calls.isEmpty())
            return;
        // A QSqlDatabase connection may be used only on the thread that opened it, so each
        // download opens its own. The serial number keeps the names apart, as reusing a name would
        // replace the connection registered under it.
        static std::atomic_int serial{0};
        const QString name = u"call-download-%1"_s.arg(++serial);
        QString error;
        if (qv::db::openExisting(name, dbFile, &error)) {
            try {
                shared->stored = qv::calls::storeDownloadedCalls(QSqlDatabase::database(name, false),
                                                                 shared->result.calls, cities);
            } catch (const qv::db::DbError& e) {
                shared->storeError = e.text();
            }
        } else {
            shared->storeError = error.isEmpty() ? u"数据库没有打开。"_s : error;
        }
        // Reached after success and failure alike. The QSqlDatabase passed to
        // storeDownloadedCalls() was a temporary and no longer exists, as Qt requires before a
        // connection is removed.
        QSqlDatabase::removeDatabase(name);
    }));

    auto* box = new TfrmShowProgress(this);
    box->setWindowTitle(u"0/0"_s);
    box->setTitle(u"正在检查手机通话记录，请稍候......"_s);
    box->setCancelEnabled(true);
    // Cancelling only raises the flag. The wait below goes on until the worker has noticed it and
    // finished.
    connect(box, &TfrmShowProgress::cancelPressed, box, [shared] { shared->cancel = true; });
    box->show();
    // Becomes null if the box is destroyed during the event loop, which showState and the final
    // delete rely on.
    QPointer<TfrmShowProgress> guard(box);

    QEventLoop loop;
    QTimer tick;
    // Runs on this thread every 100 ms and once more at the end. The title stays "0/0" until the
    // count is known; then 3 of 120 records gives "3/120" and a bar range of 0 to 120.
    const auto showState = [&] {
        if (!guard)
            return;
        const int count = shared->count;
        const int done = shared->done;
        if (count > 0) {
            box->setProgressRange(0, count);
            box->setProgressValue(done);
            box->setWindowTitle(u"%1/%2"_s.arg(done).arg(count));
        }
        QStringList messages;
        {
            // The messages are swapped out under the lock and shown after it is released. The
            // worker is thus not held up while a warning is open, and a tick that fires meanwhile
            // does not find the same messages again.
            QMutexLocker g(&shared->lock);
            messages.swap(shared->messages);
        }
        for (const QString& m : messages)
            warn(box, m);
    };
    connect(&tick, &QTimer::timeout, &loop, showState);
    // Connected before the worker starts, so even a thread that ends at once cannot slip past; its
    // signal is queued to this thread and delivered when the loop runs.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    tick.start(100);
    worker->start();
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and a QThread must not be
    // destroyed while running. After this wait the results can be read without the lock.
    worker->wait();
    tick.stop();
    // Shows messages that came in after the last tick, which would otherwise be lost.
    showState();
    delete guard.data();

    const qv::calls::ExchangeResult& r = shared->result;
    // Completed and Cancelled both go on to the storage check; the other outcomes show the
    // exchange's own message and return false, so the caller leaves its list alone.
    switch (r.status) {
    case qv::calls::ExchangeResult::ConnectFailed:
        qv::messageBox(this, r.message, qv::applicationTitle());
        return false;
    case qv::calls::ExchangeResult::TransportError:
    case qv::calls::ExchangeResult::BadCount:
        warn(this, r.message);
        return false;
    case qv::calls::ExchangeResult::Completed:
    case qv::calls::ExchangeResult::Cancelled:
        break;
    }
    if (!shared->storeError.isEmpty()) {
        qv::reportError(lcTelephony, this, u"无法保存下载的通话记录。"_s, shared->storeError);
        return false;
    }
    return true;
}
