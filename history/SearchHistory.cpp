/*
 * Runs the search window for contact records: the criteria boxes and the date range go into one
 * HistoryFilter, contactHistoryQuery turns that into a query, and the rows show in one of two
 * grids, by record date or by reminder date. The radio buttons decide which grid is current;
 * editing, deleting, texting and the phone upload act on that grid, while export and print use the
 * record-date grid, refilled first when it is hidden. Saves and deletions are not patched into the
 * rows: a change watch reloads the list, and the edit and delete handlers flush it at their end.
 * Column layouts are restored at construction and offered for saving on closing when
 * m_layoutChanged is set.
 */
#include "SearchHistory.h"
#include "SmsOpenings.h"

#include "AppPaths.h"
#include "Changes.h"
#include "Clock.h"
#include "ContactRecordDelete.h"
#include "DateBox.h"
#include "Db.h"
#include "DialServices.h"
#include "GridExport.h"
#include "GridPrint.h"
#include "IniFile.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SearchRemark.h"
#include "UnitDM.h"
#include "UpWifiCalendar.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace qv::history;

namespace {

const QString kRecordLayout = u"GLCustomHis.ini"_s;
const QString kNoticeLayout = u"GLCustomHis1.ini"_s;
// Both layout files use this one section name; the two grids stay apart only because each has its
// own file.
const QString kHisSection = u"Sec_his"_s;
// Compared as a whole with getMobileType() before an upload, so this text must match what that
// call returns character for character.
const QString kWifiKind = u"安卓(Wifi)"_s;

// Each entry gives the query's column name, the heading and the width. The handlers also read
// CHistoryID and CustomId from the model, which neither grid lists, so the query must go on
// selecting them.
QList<qv::grid::Column> recordColumns()
{
    return {{u"recTime"_s, u"记录日期"_s, 90},       {u"CustomName"_s, u"客户姓名"_s, 80},
            {u"CustomCompany"_s, u"公司名称"_s, 140}, {u"mobileNo"_s, u"手机号码"_s, 100},
            {u"ContactTel"_s, u"联系电话"_s, 100},    {u"recSubject"_s, u"记录摘要"_s, 140},
            {u"whoDo"_s, u"经手人"_s, 60},            {u"howDo"_s, u"处理意见"_s, 100},
            {u"isDone"_s, u"已处理"_s, 50},           {u"recContent"_s, u"记录内容"_s, 160},
            {u"nextTime"_s, u"下次联系时间"_s, 130},  {u"NextContent"_s, u"下次联系内容"_s, 140},
            {u"CustomNo"_s, u"客户编号"_s, 80},       {u"CompanyAddress"_s, u"单位地址"_s, 140},
            {u"CustomProvince"_s, u"省份"_s, 60},     {u"CustomCity"_s, u"城市"_s, 60}};
}

QList<qv::grid::Column> noticeColumns()
{
    // Built apart from the list so that it can start hidden; this view shows the reminder's date
    // and time in THEDT and THETM instead.
    qv::grid::Column hiddenNext{u"nextTime"_s, u"下次联系时间"_s, 130};
    hiddenNext.visible = false;
    return {{u"THEDT"_s, u"提醒日期"_s, 90},          {u"THETM"_s, u"提醒时间"_s, 70},
            hiddenNext,                              {u"NextContent"_s, u"提醒内容"_s, 140},
            {u"CustomName"_s, u"客户姓名"_s, 80},     {u"CustomCompany"_s, u"公司名称"_s, 140},
            {u"mobileNo"_s, u"手机号码"_s, 100},      {u"ContactTel"_s, u"联系电话"_s, 100},
            {u"recSubject"_s, u"上次记录摘要"_s, 140}, {u"howDo"_s, u"上次处理意见"_s, 100},
            {u"whoDo"_s, u"经手人"_s, 60},            {u"isDone"_s, u"已处理"_s, 50},
            {u"recTime"_s, u"记录日期"_s, 90},        {u"CustomNo"_s, u"客户编号"_s, 80},
            {u"CompanyAddress"_s, u"单位地址"_s, 140}, {u"CustomProvince"_s, u"省份"_s, 60},
            {u"CustomCity"_s, u"城市"_s, 60}};
}

// Null, empty and unparsable cells all come back as an invalid QDateTime, so callers need a single
// isValid() test and no error handling.
QDateTime rowDateTime(const QVariant& v)
{
    if (v.isNull() || v.toString().isEmpty())
        return {};
    bool ok = false;
    const QDateTime dt = qv::db::parseDateTime(v, &ok);
    return ok ? dt : QDateTime();
}

void uploadWarning(QWidget* owner, const QString& text)
{
    qv::messageBox(owner, text, u"提示"_s, qv::MbIcon::Warning);
}

} // namespace

TFSearchHistory::TFSearchHistory(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FSearchHistory"_s);
    setWindowTitle(u"客户交流记录查询"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The window frees itself on closing, so it must be created with new, and a pointer to it must
    // not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    m_db = qv::programDb();
    buildControls();
    // FormCreate
    dates.reset(qv::Clock::today());
    // Needs the columns that buildControls() has set up; the stored layout is laid over those
    // defaults.
    DBGEh_his->restoreLayout(qv::IniFile(layoutPath(kRecordLayout)), kHisSection);
    DBGE_NoticeList->restoreLayout(qv::IniFile(layoutPath(kNoticeLayout)), kHisSection);
    // Without the right L4 searching and editing stay possible; only the two buttons that take the
    // list out of the window are switched off, and the context menu offers neither action.
    if (qv::rightRefused(u"L4"_s)) {
        BB_report->setEnabled(false);
        BB_print->setEnabled(false);
    }
    // setChecked() does not emit clicked, so rbLoginListClick() does not run here. That is why
    // showView() follows explicitly, and why the window opens without running a search.
    rbLoginList->setChecked(true);
    showView();
    m_layoutChanged = false;
    // records and their customers saved anywhere show in the list shown, its row kept
    m_changes = new qv::ChangeWatch(this, {qv::Entity::ContactRecord, qv::Entity::Customer},
                                    [this](const qv::ChangeBatch&) {
                                        // shownGrid() is asked anew at each notice, so the reload
                                        // goes to the view chosen at that moment rather than the
                                        // one shown at construction.
                                        reloadHistoryList(this, shownGrid(), lblCount, u"无法查询客户交流记录。"_s);
                                    });
}

QString TFSearchHistory::layoutPath(const QString& name) const { return qv::programFolder() + name; }

void TFSearchHistory::buildControls()
{
    resize(1000, 640);
    auto edit = [this](const char* name, const QString& hint = {}) { return makeCriterionBox(this, name, hint); };
    auto label = [this](const char* name, const QString& text) { return qv::ui::make<QLabel>(this, name, text); };
    dates = makeDateRangeBox(this, u"记录日期自"_s);
    edtCustomName = edit("edtCustomName");
    edtPhone = edit("edtPhone");
    edtCompany = edit("edtCompany");
    edtSubject = edit("edtSubject");
    edtWhoDo = edit("edtWhoDo");
    edtHowDo = edit("edtHowDo");
    edtNextContent = edit("edtNextContent");
    edtAddress = edit("edtAddress", u"模糊查找"_s);
    edtCity = edit("edtCity", u"模糊查找"_s);
    edtProvince = edit("edtProvince", u"模糊查找"_s);

    shortcuts = makeShortcutButtons(this, true);
    const CriteriaPanel panel = makeCriteriaPanel(
        this, dates, shortcuts,
        {{"Label_name", u"客户姓名", edtCustomName}, {"Label_phone", u"手机或电话", edtPhone},
         {"Label_company", u"公司名称", edtCompany}, {"Label_subject", u"记录摘要", edtSubject},
         {"Label_whoDo", u"经手人", edtWhoDo},       {"Label_howDo", u"处理意见", edtHowDo},
         {"Label_next", u"提醒内容", edtNextContent}, {"Label_address", u"单位地址", edtAddress},
         {"Label_city", u"城市", edtCity},           {"Label_province", u"省份", edtProvince}},
        [this](DateShortcut k) { shortcutClick(k); });
    QGridLayout* top = panel.layout;
    BB_find = panel.find;
    BB_clearQuery = panel.clear;
    rbLoginList = qv::ui::make<QRadioButton>(this, "rbLoginList", u"按记录日期显示"_s);
    rbNoticeList = qv::ui::make<QRadioButton>(this, "rbNoticeList", u"按提醒日期显示"_s);
    // Both buttons are inserted at position 0, so the one inserted last stands first: record date,
    // then reminder date.
    panel.findRow->insertWidget(0, rbNoticeList);
    panel.findRow->insertWidget(0, rbLoginList);

    DBGEh_his = new qv::grid::GridView(this, "DBGEh_his");
    setUpHistoryGrid(DBGEh_his, recordColumns(), true);
    DBGE_NoticeList = new qv::grid::GridView(this, "DBGE_NoticeList");
    setUpHistoryGrid(DBGE_NoticeList, noticeColumns(), true);

    lblLegend = label("lblLegend", u"红色标示为未处理的记录"_s);
    lblLegend->setStyleSheet(u"QLabel { color: red; }"_s);
    lblCount = label("lblCount", u"总共记录数：0"_s);
    BB_edit = qv::ui::make<QPushButton>(this, "BB_edit", u"修改(&E)"_s);
    BB_delete = qv::ui::make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    BB_report = qv::ui::make<QPushButton>(this, "BB_report", u"导出(&E)"_s);
    BB_print = qv::ui::make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    SB_QuerySRemark = qv::ui::make<QPushButton>(this, "SB_QuerySRemark", u"查询备忘记事"_s);
    BitBtn1 = qv::ui::make<QPushButton>(this, "BitBtn1", u"关闭(&X)"_s);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblLegend);
    bottom->addSpacing(16);
    bottom->addWidget(lblCount);
    bottom->addStretch(1);
    for (QPushButton* b : {BB_edit, BB_delete, BB_report, BB_print, SB_QuerySRemark, BitBtn1}) {
        // A push button in a QDialog is auto-default unless told otherwise, and Enter in a
        // criterion box could then press one of these, such as the delete button.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    // Both grids sit in the layout with the same stretch. A hidden widget takes no room, so the
    // visible one fills the whole area and showView() needs no change to the layout.
    v->addWidget(DBGEh_his, 1);
    v->addWidget(DBGE_NoticeList, 1);
    v->addLayout(bottom);

    PM_list = new QMenu(this);
    PM_list->setObjectName(u"PM_list"_s);
    N_edit = qv::ui::action(PM_list, "N_edit", u"修改(&E)"_s, this, &TFSearchHistory::BB_editClick);
    N_delete = qv::ui::action(PM_list, "N_delete", u"删除(&D)"_s, this, &TFSearchHistory::BB_deleteClick);
    N_clear = qv::ui::action(PM_list, "N_clear", u"清空(&C)"_s, this, &TFSearchHistory::N_clearClick);
    PM_list->addSeparator();
    N_sms = qv::ui::action(PM_list, "N_sms", u"发短信(&S)"_s, this, &TFSearchHistory::N_smsClick);
    N_UpWifi = qv::ui::action(PM_list, "N_UpWifi", u"上传到手机(Wifi)"_s, this, &TFSearchHistory::N_UpWifiClick);

    for (qv::grid::GridView* g : {DBGEh_his, DBGE_NoticeList}) {
        g->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports this position in the coordinates of its viewport, so it is mapped
        // from there; mapping from the view itself would shift the menu by the headers.
        connect(g->view(), &QWidget::customContextMenuRequested, this, [this, g](const QPoint& p) {
            PM_listPopup(g->view()->viewport()->mapToGlobal(p));
        });
        connect(g, &qv::grid::GridView::rowDoubleClicked, this, [this] { BB_editClick(); });
        connect(g, &qv::grid::GridView::layoutEdited, this, [this, g] {
            // Column changes made while the window is hidden or the grid is loading are not the
            // user's, and must not lead to the question about saving on closing.
            if (isVisible() && !g->isLoading())
                m_layoutChanged = true;
        });
    }
    connect(BB_find, &QPushButton::clicked, this, &TFSearchHistory::BB_findClick);
    connect(BB_clearQuery, &QPushButton::clicked, this, &TFSearchHistory::BB_clearQueryClick);
    // clicked is used rather than toggled: toggled would fire for both buttons at each switch and
    // run the search twice, and would also react to setChecked() in the constructor.
    connect(rbLoginList, &QRadioButton::clicked, this, &TFSearchHistory::rbLoginListClick);
    connect(rbNoticeList, &QRadioButton::clicked, this, &TFSearchHistory::rbLoginListClick);
    connect(BB_edit, &QPushButton::clicked, this, &TFSearchHistory::BB_editClick);
    connect(BB_delete, &QPushButton::clicked, this, &TFSearchHistory::BB_deleteClick);
    connect(BB_report, &QPushButton::clicked, this, &TFSearchHistory::BB_reportClick);
    connect(BB_print, &QPushButton::clicked, this, &TFSearchHistory::BB_printClick);
    connect(SB_QuerySRemark, &QPushButton::clicked, this, &TFSearchHistory::SB_QuerySRemarkClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFSearchHistory::reject);
}

// The radio buttons are the sole record of the chosen view; the filter, the grid and the labels
// derive from here, so they cannot disagree.
HistoryView TFSearchHistory::view() const
{
    return rbNoticeList->isChecked() ? HistoryView::ReminderDate : HistoryView::RecordDate;
}

qv::grid::GridView* TFSearchHistory::shownGrid() const
{
    return view() == HistoryView::ReminderDate ? DBGE_NoticeList : DBGEh_his;
}

HistoryFilter TFSearchHistory::filter() const
{
    HistoryFilter f;
    f.view = view();
    f.nextContent = edtNextContent->text();
    f.company = edtCompany->text();
    f.customName = edtCustomName->text();
    f.subject = edtSubject->text();
    f.province = edtProvince->text();
    f.address = edtAddress->text();
    f.city = edtCity->text();
    f.whoDo = edtWhoDo->text();
    f.howDo = edtHowDo->text();
    f.phone = edtPhone->text();
    f.from = dates.from();
    f.to = dates.to();
    return f;
}

// Adapts the controls to the chosen view but runs no query; the grid that appears keeps its former
// rows until a search follows.
void TFSearchHistory::showView()
{
    const bool notice = view() == HistoryView::ReminderDate;
    dates.label->setText(notice ? u"提醒日期自"_s : u"记录日期自"_s);
    DBGEh_his->setVisible(!notice);
    DBGE_NoticeList->setVisible(notice);
    // Relies on the declaration order of DateShortcut: Tomorrow and every value after it work in
    // the reminder view only. A new value must be placed on the proper side of Tomorrow.
    for (const ShortcutButton& s : shortcuts)
        if (s.shortcut >= DateShortcut::Tomorrow)
            s.button->setEnabled(notice);
}

void TFSearchHistory::BB_findClick()
{
    // typed dates are taken (or refused) first
    if (!qv::ui::DateBox::checkAll(this))
        return;
    // The filter and the target grid both follow view(), so the query's form fits the columns of
    // the grid it fills.
    runHistoryList(this, shownGrid(), m_db, contactHistoryQuery(filter()), lblCount, u"无法查询客户交流记录。"_s);
}

// Resets the criteria without searching, so the rows on show stay until the next search.
void TFSearchHistory::BB_clearQueryClick()
{
    dates.reset(qv::Clock::today());
    for (QLineEdit* e : {edtCompany, edtCustomName, edtHowDo, edtSubject, edtWhoDo, edtPhone, edtAddress, edtCity,
                         edtProvince})
        e->clear();
}

// Today is read at the click, not when the window opened, so a window left open past midnight
// still gives the right range. The search follows at once.
void TFSearchHistory::shortcutClick(DateShortcut s)
{
    dates.set(shortcutRange(s, qv::Clock::today()));
    BB_findClick();
}

void TFSearchHistory::rbLoginListClick()
{
    if (!isVisible())
        return;
    // Swapping the grids and refilling one can report layout edits while the window is visible.
    // The flag is put back afterwards, so a mere change of view does not count as one.
    const bool changed = m_layoutChanged;
    showView();
    BB_findClick();
    m_layoutChanged = changed;
}

void TFSearchHistory::BB_editClick()
{
    qv::grid::GridView* g = shownGrid();
    const int row = g->currentRow();
    // There may be no current row (-1), or the list may have become shorter than the remembered
    // row.
    if (row < 0 || row >= g->model()->rowCount())
        return;
    const qint64 id = g->model()->value(row, u"CHistoryID"_s).toLongLong();
    qv::openWindow(qv::OpenContactRecord{.historyId = id, .caption = u"客户交流记录编辑"_s}, nullptr);
    m_changes->flush(); // a save shows through its change notice, before the user sees the list again
}

// Shared by the delete button and the clear entry of the menu. It asks once, however many rows
// there are, and hands all ids over in one call; a database failure is reported and ends the
// method before the list is refreshed.
void TFSearchHistory::deleteRows(const QList<int>& rows)
{
    qv::grid::GridView* g = shownGrid();
    if (rows.isEmpty())
        return;
    if (qv::messageBox(this, u"确定要删除所选记录吗？"_s, u"提示"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) !=
        qv::MbResult::Yes)
        return;
    QList<qint64> ids;
    for (int r : rows)
        ids << g->model()->value(r, u"CHistoryID"_s).toLongLong();
    try {
        qv::calendar::deleteContactRecords(m_db, ids, qv::Clock::now());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法删除客户交流记录。"_s, e);
        return;
    }
    m_changes->flush(); // the list without them at once
}

void TFSearchHistory::BB_deleteClick()
{
    // Without a current row nothing happens, even if rows are still marked as selected.
    if (shownGrid()->currentRow() >= 0)
        deleteRows(shownGrid()->selectedRows());
}

// Deletes every listed record from the database; it does not merely empty the list. The rows are
// selected first so that the user sees what the question in deleteRows() covers. With 12 rows
// listed, rows 0 to 11 are passed on.
void TFSearchHistory::N_clearClick()
{
    qv::grid::GridView* g = shownGrid();
    g->selectAllRows();
    QList<int> all;
    for (int r = 0; r < g->model()->rowCount(); ++r)
        all << r;
    deleteRows(all);
}

void TFSearchHistory::N_smsClick()
{
    qv::grid::GridView* g = shownGrid();
    const int row = g->currentRow();
    const QString mobile = row >= 0 ? g->model()->value(row, u"mobileNo"_s).toString() : QString();
    // the record's customer, whoever else has the number (the first CustomId of the row
    // is the customer's)
    const int customId = row >= 0 ? g->model()->value(row, u"CustomId"_s).toInt() : 0;
    // With no current row the window is still opened, with an empty number and customer id 0.
    qv::openWindow(qv::OpenSendOneSms{.mobileNo = mobile, .customIds = {customId}}, nullptr);
}

// Checks in turn the connection type, the handshake, the chosen phone, the reminder time and its
// text. Each failure shows its own message and returns, so nothing is sent until all of them hold.
void TFSearchHistory::N_UpWifiClick()
{
    qv::grid::GridView* g = shownGrid();
    const int row = g->currentRow();
    if (row < 0 || row >= g->model()->rowCount())
        return;
    g->view()->setFocus();
    if (!DM_ADOConn || DM_ADOConn->getMobileType() != kWifiKind) {
        uploadWarning(this, u"安卓Wifi连接才可以直接拨号。"_s);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool handOk = waitForPhoneHandshake();
    // Override cursors form a stack, so each set needs one restore. Doing it before the result is
    // tested covers both outcomes, and the warning box does not appear under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!handOk) {
        uploadWarning(this, u"没有手机通过wifi连接到PC。"_s);
        return;
    }
    const QString phone = choosePhone(this);
    if (phone.isEmpty()) {
        uploadWarning(this, u"请选择上传的手机。"_s);
        return;
    }
    const qv::grid::SqlPageModel* m = g->model();
    // Read by column name from the model, so this works in the reminder view too, where the column
    // starts hidden.
    const QDateTime next = rowDateTime(m->value(row, u"nextTime"_s));
    if (!next.isValid()) {
        uploadWarning(this, u"您没有填写下次联系日期，无法上传。"_s);
        return;
    }
    const QString nextContent = m->value(row, u"NextContent"_s).toString();
    if (nextContent.isEmpty()) {
        uploadWarning(this, u"您没有填写下次联系内容，无法上传。"_s);
        return;
    }
    RecordForUpload rec;
    // the customer's own number: the first CustomId of the row is the customer's
    rec.customId = m->value(row, u"CustomId"_s).toInt();
    rec.recTime = rowDateTime(m->value(row, u"recTime"_s));
    rec.recSubject = m->value(row, u"recSubject"_s).toString();
    rec.recContent = m->value(row, u"recContent"_s).toString();
    QString description;
    try {
        bool found = false;
        description = uploadDescription(m_db, rec, &found);
        // A missing customer is only announced; the upload goes on with the description that was
        // returned. A database failure, by contrast, ends it.
        if (!found)
            qv::showMessage(QString::fromUtf16(kCustomerGoneText), this);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法读取客户资料。"_s, e);
        return;
    }
    const UploadResult r = UpWifiCalendar(this, phone, calendarEntry(nextContent, next, description));
    if (r.ok)
        qv::messageBox(this, u"上传到手机完成。"_s, u"提示"_s, qv::MbIcon::Information);
    else
        uploadWarning(this, u"上传到手机出错："_s + r.reason);
}

bool TFSearchHistory::recordGridReady()
{
    // export and print always take the record-date list, with the rows of the view shown
    if (DBGEh_his->isVisible())
        return true;
    // filter() still carries the view on show, so when the reminder list is visible the hidden
    // record grid is filled by reminder date.
    const ListQuery q = contactHistoryQuery(filter());
    try {
        // The sort order, newest record first, is set before the query so that it already applies
        // when the rows are fetched.
        DBGEh_his->model()->presetSortKeys(qv::grid::parseSortText(u"recTime DESC"_s));
        DBGEh_his->model()->setQuery(m_db, q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法查询客户交流记录。"_s, e);
        return false;
    }
    return true;
}

void TFSearchHistory::BB_reportClick()
{
    if (recordGridReady())
        exportHistoryGrid(this, *DBGEh_his);
}

void TFSearchHistory::BB_printClick()
{
    if (!recordGridReady())
        return;
    try {
        qv::grid::previewGrid(this, *DBGEh_his, windowTitle());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"打印失败。"_s, e);
    }
}

void TFSearchHistory::SB_QuerySRemarkClick()
{
    qv::ui::Modal<TFSearchRemark> w(this);
    w.exec();
}

void TFSearchHistory::PM_listPopup(const QPoint& at)
{
    // Only the entries that edit or delete are tied to there being rows; the upload entry stays
    // enabled and checks its row itself.
    const bool rows = shownGrid()->model()->rowCount() > 0;
    for (QAction* a : {N_edit, N_delete, N_clear})
        a->setEnabled(rows);
    // popup() returns at once and the chosen entry runs later, so the enabling has to be finished
    // before this call.
    PM_list->popup(at);
}

void TFSearchHistory::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Resetting the flag then would lose layout changes the user has already made.
    if (!e->spontaneous())
        m_layoutChanged = false;
}

// The close button, Esc and the window frame's close all arrive here, since QDialog turns a close
// into reject().
void TFSearchHistory::reject()
{
    // The question about the layout lets events through, so a second request to close could come
    // in while it is open; the flag keeps it from asking twice.
    if (m_closing)
        return;
    m_closing = true;
    // The question is asked only after a real change. A failed save is reported, but the window
    // closes all the same.
    if (m_layoutChanged && askSaveLayout(this)) {
        qv::IniFile record(layoutPath(kRecordLayout));
        qv::IniFile notice(layoutPath(kNoticeLayout));
        if (!DBGEh_his->saveLayout(record, kHisSection) || !DBGE_NoticeList->saveLayout(notice, kHisSection))
            qv::reportError(lcHistory, this, u"无法保存列表布局。"_s, u"无法写入 "_s + layoutPath(kRecordLayout));
    }
    // Must come last: closing hides the window and schedules its deletion, and the grids are
    // needed until the layouts are written.
    QDialog::reject();
}
