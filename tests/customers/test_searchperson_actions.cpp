// The customer list's actions on chosen customers, driven by object name with
// scripted boxes: delete, move, group SMS, the batch-dial list, the split, the
// exports, the envelope queue and the phone-book upload; and the menu's rules.
#include "Browser.h"
#include "Changes.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "ExpExcelType.h"
#include "FileChooser.h"
#include "GridKit.h"
#include "ListActions.h"
#include "ModalScript.h"
#include "ScheduleRules.h"
#include "SearchPerson.h"
#include "Spreadsheet.h"
#include "UserSettings.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"
#include "../fixtures/CustomerGenerator.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the customer list's commands from the outside: a test inserts customers, opens the list,
// selects rows, triggers an action by object name and then checks the boxes shown, the database
// rows, the files written or the arguments an opener received. Boxes, openers, the file chooser
// and the browser are replaced by scripts, and these must be in place before the trigger, since
// the command runs through them before it returns. TFSearchPerson keeps its mode and selected
// directory in statics that outlive a window, so they are reset for each test, and a test that
// changes a mode flag also sets it back.
class ListActionsWindowTest : public qvtest::DatabaseTest {
protected:
    // The base set-up comes first because it provides dm and its connection, from which the two
    // directories are then inserted.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The fixed time decides what counts as today, yesterday or due: a trace at 2026-05-10
        // 08:00 is today's, one on 2026-05-09 is yesterday's, and a reminder starting at 08:00 is
        // already due at 10:00.
        qv::Clock::setFixed(QDateTime(QDate(2026, 5, 10), QTime(10, 0)));
        // A format without leading zeros, which the slow Excel export shows again as 2026-5-2 in
        // the contact record's time.
        qv::setRegionalShortDateFormat(u"yyyy-M-d"_s);
        db = dm->ADOConn();
        dir = qvfixture::insertDirectory(db, u"批发"_s);
        other = qvfixture::insertDirectory(db, u"零售"_s);
        TFSearchPerson::resetSelectedNode();
        TFSearchPerson::setRecValue({}, {}, {});
        TFSearchPerson::setPrintCover(false);
        TFSearchPerson::setBookFlag(false);
    }
    void TearDown() override
    {
        // The window goes before the database under it. The guarded pointer is null if no list was
        // opened or it was already deleted, and deleting null does nothing.
        delete list.data();
        // Openers, file chooser and browser are process-wide and often hold lambdas that refer to
        // a test's local variables. They are dropped here so that no later test can call into
        // variables that are gone.
        qv::clearOpeners();
        qv::setFileChooser({});
        qv::setBrowser({});
        DatabaseTest::TearDown();
    }
    // Returns the id of the new customer. A customer goes into the first directory unless the
    // values name a nodeId of their own.
    int customer(const QVariantMap& values)
    {
        QVariantMap v = values;
        if (!v.contains(u"nodeId"_s))
            v.insert(u"nodeId"_s, dir);
        return qvfixture::insertCustomer(db, v);
    }
    // Customers are normally inserted before this call. A test that adds one afterwards has to
    // query again or cause a reload before it counts rows.
    void open()
    {
        list = new TFSearchPerson(nullptr);
        list->show();
    }
    // Selects the rows of these customers as a Ctrl+click would.
    void choose(const QList<int>& ids)
    {
        list->grid()->view()->clearSelection();
        for (int id : ids) {
            // The row is looked up by id at this moment, because a reload may have put the
            // customer in another place since the last selection. The id must be in the list.
            const int row = list->model()->findRow(id);
            list->grid()->view()->selectionModel()->select(
                list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // NoUpdate moves the current row without touching the selection built so far. The last
            // id given ends up as the current customer.
            list->grid()->view()->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                                                    QItemSelectionModel::NoUpdate);
        }
    }
    // Brings the menu's states up to date before handing out the action, so that a test sees what
    // a user would see on opening the menu now, with the present rows, flags and rights.
    QAction* action(const char* name)
    {
        list->updateMenu();
        return qvtest::child<QAction>(list, name);
    }
    int count(const QString& sql) { return qv::db::scalar(db, sql).toInt(); }
    // Lets the change notices of the last commit reach the list.
    void settle() { QCoreApplication::processEvents(); }

    QSqlDatabase db;
    int dir = 0, other = 0;
    // Guarded, because tests delete the window themselves to reopen it under other rights.
    QPointer<TFSearchPerson> list;
};

// Checks the menu in four situations: an empty list, a list with a row, the picker mode, and
// restricted rights. The same names are asked for with and without rows, so a state that never
// changes would fail one of the two loops.
TEST_F(ListActionsWindowTest, MenuFollowsRowsModeAndRights)
{
    open();
    for (const char* name : {"N_delete", "N_edit", "N_move", "N_groupSms", "N_printExpress"})
        EXPECT_FALSE(action(name)->isEnabled()) << name; // no rows
    for (const char* name : {"N_add", "N_split", "N_uploadWifi", "N_dial", "N_autoDial"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    customer({{u"CustomName"_s, u"甲"_s}});
    // The customer was inserted behind the open list's back, so the query is run again to bring
    // the row in.
    list->BQueryClick();
    emit qvtest::child<QMenu>(list, "PM_grid")->aboutToShow();
    for (const char* name : {"N_delete", "N_edit", "N_move", "N_groupSms", "N_printExpress"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    EXPECT_TRUE(qvtest::child<QPushButton>(list, "BB_sms")->isEnabled());
    // the single-SMS picker has no group send
    TFSearchPerson::setBookFlag(true);
    // The flag is static and read when the menu is updated, so the window that is already open
    // follows it without being rebuilt.
    EXPECT_FALSE(action("N_groupSms")->isEnabled());
    TFSearchPerson::setBookFlag(false);
    // L1 hides delete, L3 takes the mobile export
    delete list.data();
    // The rights are set while no list exists, so the new window has them from its construction
    // on.
    dm->L[1] = true;
    dm->L[3] = true;
    open();
    EXPECT_FALSE(action("N_delete")->isVisible());
    EXPECT_FALSE(action("N_exportMobile")->isEnabled());
}

// Adding a customer without a directory chosen gives a message and opens no editor. Once a
// directory is clicked, the editor is asked for with that directory's id.
TEST_F(ListActionsWindowTest, NewCustomerNeedsADirectoryAndOpensTheEditorInIt)
{
    QList<qv::OpenCustomerEditor> opened;
    // The fake editor keeps a copy of the request and returns an empty result, so no real window
    // is opened.
    qv::registerOpener<qv::OpenCustomerEditor>([&](QWidget*, const qv::OpenCustomerEditor& o) {
        opened.append(o);
        return qv::OpenCustomerEditor::Result{};
    });
    open();
    boxes->expect();
    action("N_add")->trigger();
    EXPECT_TRUE(boxes->saw(u"请选择目录。"_s));
    EXPECT_TRUE(opened.isEmpty());
    // The iterator also reaches nested directories. An item is matched by the id held in its user
    // role and not by its caption.
    for (QTreeWidgetItemIterator it(qvtest::child<QTreeWidget>(list, "DBTreeView1")); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == dir)
            list->treeClicked(*it);
    action("N_add")->trigger();
    ASSERT_EQ(opened.size(), 1);
    // The id -1 stands for a customer not yet stored; the directory is passed along separately.
    EXPECT_EQ(opened.at(0).customId, -1);
    EXPECT_EQ(opened.at(0).nodeId, dir);
    EXPECT_EQ(opened.at(0).caption, u"新增客户资料"_s);
}

// Four customers, three chosen, one of them with a sale: the two others are deleted and the sale
// keeps the third. Old contact records and reminders remain as rows, and the reminder query has to
// leave out those whose customer is gone.
TEST_F(ListActionsWindowTest, DeleteKeepsCustomersWithSalesAndTheirRemindersNoLongerPopUp)
{
    const int a = customer({{u"CustomName"_s, u"甲"_s}});
    const int b = customer({{u"CustomName"_s, u"有销售"_s}});
    const int c = customer({{u"CustomName"_s, u"丙"_s}, {u"CustomBirth"_s, u"1990-05-10 00:00:00"_s}});
    const int keep = customer({{u"CustomName"_s, u"不选"_s}});
    qv::db::run(db, u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID) values ('S1', '2026-05-01 00:00:00', ?)"_s, {b});
    // a birthday of c and a contact record of a with its reminder, both due now
    qv::db::run(db, u"insert into S_CustomHistory (CustomId, recNo, recTime) values (?, '0000001', '2026-05-01 00:00:00')"_s,
                {a});
    // The table holds just the record inserted above, so the highest id is that record's.
    const int record = qv::db::scalar(db, u"select max(CHistoryID) from S_CustomHistory"_s).toInt();
    // UserField0 tells what UserField1 refers to: with '2' it is a customer id, with '1' the id of
    // a contact record. The alarm is set with an advance of 0, so these events are due from their
    // start at 08:00.
    const QString events = u"insert into Events (RecordID, StartTime, EndTime, ResourceID, AlarmSet, AlarmAdvance, "
                           u"AlarmAdvanceType, UserField0, UserField1) values (?, '2026-05-10 08:00:00', "
                           u"'2026-05-10 08:30:00', 1, 1, 0, 0, ?, ?)"_s;
    qv::db::run(db, events, {101, u"2"_s, QString::number(c)});
    qv::db::run(db, events, {102, u"1"_s, QString::number(record)});
    qv::db::run(db, events, {103, u"2"_s, QString::number(keep)});
    // Runs the query anew at each call, so the same check serves before and after the delete.
    const auto dueIds = [&] {
        QList<qint64> ids;
        for (const auto& e : qv::sched::dueEvents(db, 1, qv::Clock::now()))
            ids.append(e.RecordID);
        return ids;
    };
    // All three are due beforehand, which shows that a reminder missing later is missing because
    // of the delete.
    EXPECT_EQ(dueIds(), (QList<qint64>{101, 102, 103}));

    open();
    choose({a, b, c});
    // The answers are scripted in the order the boxes appear: first the warning is confirmed, then
    // the message about the kept customer is acknowledged.
    boxes->answer(qv::MbResult::Yes); // 严重警告
    boxes->expect();                  // the kept customer
    action("N_delete")->trigger();
    settle();
    // Stops the test if a box is missing, as at(0) and at(1) below would otherwise read past the
    // end. The exact count further down catches a box too many.
    ASSERT_GE(boxes->calls().size(), 2u);
    EXPECT_EQ(boxes->calls().at(0).caption, u"严重警告"_s);
    EXPECT_EQ(boxes->calls().at(0).icon, qv::MbIcon::Question);
    EXPECT_EQ(boxes->calls().at(1).text, u"客户：有销售 有销售记录，不能删除！"_s);
    EXPECT_EQ(boxes->calls().size(), 2u);
    // Four were inserted and two deleted, which leaves the customer with the sale and the one not
    // chosen.
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo"_s), 2);
    EXPECT_EQ(list->model()->rowCount(), 2);
    // the records stay; the pop-up passes over the deleted customers' reminders
    EXPECT_EQ(count(u"select count(*) from S_CustomHistory"_s), 1);
    EXPECT_EQ(count(u"select count(*) from Events"_s), 3);
    // Event 101 names the deleted customer c directly. Event 102 names a contact record that still
    // exists, so it drops out only if the query goes on from the record to its customer a. Event
    // 103 belongs to the customer not chosen.
    EXPECT_EQ(dueIds(), (QList<qint64>{103}));
}

// Moves five of six customers, then repeats the move with a row that refuses the update. The first
// half checks the count reported, the second that a partial move leaves no trace.
TEST_F(ListActionsWindowTest, MoveIsOneTransactionAndCountsTheRowsMoved)
{
    QList<int> ids;
    for (int i = 0; i < 6; ++i)
        ids.append(customer({{u"CustomName"_s, u"客户"_s + QString::number(i)}}));
    // Stands in for the directory dialog and returns the second directory as the user's choice.
    qv::registerOpener<qv::OpenMoveToDirectory>([&](QWidget*, const qv::OpenMoveToDirectory&) {
        return std::optional<int>(other);
    });
    open();
    // The sixth customer stays unselected, so a move that took the whole list would give 6 and not
    // 5.
    choose(ids.mid(0, 5));
    boxes->expect();
    action("N_move")->trigger();
    EXPECT_TRUE(boxes->saw(u"操作完成。\n\r\n\r共移动了5条记录。"_s));
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where nodeId = %1"_s.arg(other)), 5);

    // a failure on the third row moves none and is reported
    qv::db::run(db, u"update S_CustomInfo set nodeId = ?"_s, {dir});
    // SQLite's raise(abort) undoes just the statement that failed. Rows moved by earlier
    // statements would keep the new directory unless the whole move is rolled back.
    qv::db::run(db, u"create trigger stop_third before update of nodeId on S_CustomInfo when old.CustomId = %1 "
                    u"begin select raise(abort, 'stopped'); end"_s.arg(ids.at(2)));
    // Delivers pending change notices before rows are chosen again, so that a reload they cause
    // cannot come between the selection and the move.
    settle();
    choose(ids.mid(0, 5));
    boxes->clear();
    boxes->expect();
    action("N_move")->trigger();
    ASSERT_EQ(boxes->calls().size(), 1u);
    // Just the beginning is compared, since the rest of the text carries the error's details.
    EXPECT_TRUE(boxes->calls().at(0).text.startsWith(u"无法保存。"_s));
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where nodeId = %1"_s.arg(other)), 0);
}

// Three customers are chosen and one has no mobile number: it is counted in a message and left
// out, and the other two are staged in Temp_Ready_sms before the group send opens.
TEST_F(ListActionsWindowTest, GroupSmsStagesTheChosenAndOpensTheGroupSend)
{
    const int a = customer({{u"CustomName"_s, u"张三"_s}, {u"mobileNo"_s, u"13800000001"_s},
                            {u"MyField10"_s, u"小张"_s}, {u"NowPoint"_s, 12.5}});
    const int b = customer({{u"CustomName"_s, u"空"_s}});
    const int c = customer({{u"CustomName"_s, u"李四"_s}, {u"mobileNo"_s, u"13900000002"_s}});
    int opened = 0;
    QStringList staged;
    // The staging table is read inside the fake opener, which proves that the rows are already
    // there at the moment the window is asked for.
    qvtest::fakeOpening<qv::OpenGroupSend>([&](QWidget*, const QVariantMap& args) {
        ++opened;
        EXPECT_EQ(args, (QVariantMap{{u"fromCustomerList"_s, true}})); // the candidates are read again on going on
        QSqlQuery q = qv::db::run(db, u"select CustomName, StrDef1, StrDef2, NodeName from Temp_Ready_sms "
                                      u"order by TempReadySmsID"_s);
        while (q.next())
            staged.append(q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString() +
                          u'|' + q.value(3).toString());
    });
    open();
    choose({a, b, c});
    boxes->expect();
    qvtest::child<QPushButton>(list, "BB_sms")->click();
    EXPECT_TRUE(boxes->saw(u"所选记录中有1条手机号码为空的记录没有添加。"_s));
    EXPECT_EQ(opened, 1);
    // MyField10 arrives in StrDef1 and NowPoint in StrDef2 with two decimals: 12.5 becomes 12.50,
    // and a customer without points gets 0.00. A missing MyField10 gives an empty text between the
    // bars.
    EXPECT_EQ(staged, (QStringList{u"张三|小张|12.50|批发"_s, u"李四||0.00|批发"_s}));
}

// Three customers give three dial rows, but not one each: a has two numbers and gives two rows, b
// has none and is dropped, c gives one. The four messages come in a fixed order: empty numbers,
// called today, called yesterday, several numbers.
TEST_F(ListActionsWindowTest, BatchDialListCountsAndHandsTheRowsToTheDialer)
{
    const int a = customer({{u"CustomName"_s, u"甲"_s}, {u"mobileNo"_s, u"0571-88886666 13900000001"_s},
                            {u"LastTraceDate"_s, u"2026-05-10 08:00:00"_s}});
    const int b = customer({{u"CustomName"_s, u"乙"_s}});
    const int c = customer({{u"CustomName"_s, u"丙"_s}, {u"mobileNo"_s, u"13800000002"_s},
                            {u"LastTraceDate"_s, u"2026-05-09 08:00:00"_s}});
    QList<qv::OpenAutoDial::Row> rows;
    std::function<void()> logged;
    // The callback is kept beyond the opener, as the real dialer would keep it while its window is
    // open. The null pointer returned means that no window was made.
    qv::registerOpener<qv::OpenAutoDial>([&](QWidget*, const qv::OpenAutoDial& o) {
        rows = o.rows;
        logged = o.callsLogged;
        return QPointer<QWidget>();
    });
    open();
    choose({a, b, c});
    boxes->expectAny();
    action("N_autoDial")->trigger();
    ASSERT_EQ(boxes->calls().size(), 4u);
    EXPECT_EQ(boxes->calls().at(0).text, u"有1条手机为空的记录，已被忽略。"_s);
    EXPECT_EQ(boxes->calls().at(1).caption, u"今天已拨打提示"_s);
    EXPECT_EQ(boxes->calls().at(1).text,
              u"注意！有1条记录是今天已经拨打过的号码！\r\n\r\n可点“最后跟踪日期”标题排序后筛选！"_s);
    EXPECT_EQ(boxes->calls().at(2).caption, u"昨天已拨打提示"_s);
    EXPECT_EQ(boxes->calls().at(3).text, u"其中手机号码字段存在多个号码的记录有1条，\n\r\n\r这些记录已添加到待拨打窗口。"_s);
    ASSERT_EQ(rows.size(), 3);
    // The first row holds the 11-digit number although the landline stands before it in the field.
    // The further row of the same customer is marked by (*1) after the name.
    EXPECT_EQ(rows.at(0).mobileNo, u"13900000001"_s);
    EXPECT_EQ(rows.at(1).customName, u"甲(*1)"_s);
    // a call logged by the dialer reloads the list
    customer({{u"CustomName"_s, u"新"_s}});
    // Calling an empty std::function throws, so the test stops here if the list passed no
    // callback.
    ASSERT_TRUE(logged);
    logged();
    // Three customers at opening and one inserted since, seen only because the callback reloaded
    // the list.
    EXPECT_EQ(list->model()->rowCount(), 4);
}

// A selection without multiple numbers ends with a message and no question. With one such customer
// the user is asked first, then told the counts.
TEST_F(ListActionsWindowTest, SplitAsksThenSplitsAndCounts)
{
    const int a = customer({{u"CustomName"_s, u"甲"_s}, {u"mobileNo"_s, u"13800000001,13900000002,13700000003"_s}});
    const int b = customer({{u"CustomName"_s, u"乙"_s}, {u"mobileNo"_s, u"13600000000"_s}});
    open();
    choose({b});
    boxes->expect();
    action("N_split")->trigger();
    EXPECT_TRUE(boxes->saw(u"您选中的1条记录中没有多手机号码的客户。"_s));
    choose({a, b});
    // Forgets the boxes of the first run, so that the count of two below covers the second run
    // alone.
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    action("N_split")->trigger();
    settle();
    ASSERT_EQ(boxes->calls().size(), 2u);
    EXPECT_TRUE(boxes->calls().at(0).text.startsWith(u"1个客户存在多个手机号码"_s));
    EXPECT_EQ(boxes->calls().at(1).text, u"拆分的多号码客户数量：1\r\n\r\n新增加客户记录2条。"_s);
    // Customer a has three numbers, so it keeps its record and gains two more: 2 customers + 2 new
    // ones = 4 rows.
    EXPECT_EQ(list->model()->rowCount(), 4);
}

// The chosen name has no extension and gets .csv from the chosen filter. An existing file is
// replaced only after a question, and "否" makes exportTo return false.
TEST_F(ListActionsWindowTest, ExportAddsTheFiltersExtensionAndAsksBeforeReplacing)
{
    customer({{u"CustomName"_s, u"甲"_s}, {u"mobileNo"_s, u"13800000001"_s}});
    open();
    QString filters, caption;
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion& q) {
        filters = q.filters;
        caption = q.caption;
        return qv::FileChoice{path(u"list"_s), u"CSV文件(*.csv)"_s};
    });
    boxes->expect(); // 导出完成
    qvtest::child<QPushButton>(list, "BB_export")->click();
    EXPECT_EQ(caption, u"导出文件"_s);
    // Four separators mean five file types on offer.
    EXPECT_EQ(filters.count(u";;"_s), 4);
    EXPECT_TRUE(QFile::exists(path(u"list.csv"_s)));
    EXPECT_TRUE(boxes->saw(u"导出完成"_s));
    // an existing file: "否" leaves it as it was
    writeFile(u"old.csv"_s, "keep");
    boxes->clear();
    boxes->answer(qv::MbResult::No);
    // Called directly with a format number, past the file chooser, so the question seen here is
    // the export's own.
    EXPECT_FALSE(list->exportTo(path(u"old.csv"_s), 3));
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls().at(0).caption, u"警告"_s);
    EXPECT_EQ(boxes->calls().at(0).text, u"该文件已经存在，覆盖吗？"_s);
    QFile f(path(u"old.csv"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The content is compared and not just the file's existence, since a file opened for writing
    // too early would still exist but be empty.
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
}

TEST_F(ListActionsWindowTest, QuickExcelExportOpensTheFileOrSaysExcelIsMissing)
{
    customer({{u"CustomName"_s, u"甲"_s}});
    open();
    QList<QUrl> opened;
    bool taken = false;
    qv::setBrowser([&](const QUrl& u) {
        opened.append(u);
        return taken;
    });
    // Registered before exportTo, because that call does not return until the dialog is answered.
    // Pressing OK at once takes the dialog's preset choice.
    qvtest::whenModal<TFExpExcelType>([](TFExpExcelType* how) {
        EXPECT_TRUE(qvtest::child<QWidget>(how, "chkMemo")->isEnabled());
        qvtest::child<QPushButton>(how, "BB_OK")->click();
    });
    boxes->expect();
    EXPECT_TRUE(list->exportTo(path(u"q"_s), 4));
    EXPECT_TRUE(QFile::exists(path(u"q.xlsx"_s)));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), QUrl::fromLocalFile(path(u"q.xlsx"_s)));
    EXPECT_TRUE(boxes->saw(u"Excel可能没有安装。"_s));
}

// One customer is exported by the slow way with memos, and the cells are read back from the
// workbook by column title. It covers columns withheld by a right, a column hidden by the user,
// ids turned into names, and long digit strings.
TEST_F(ListActionsWindowTest, SlowExcelExportWritesEveryColumnMemosAndNumbersAsText)
{
    dm->L[14] = true;
    // The id card number has 18 digits and userDefField1 has 17. Excel keeps 15 significant digits
    // in a number cell, so these come back unchanged only when written as text.
    const int a = customer({{u"CustomName"_s, u"甲"_s}, {u"mobileNo"_s, u"13800000001"_s},
                            {u"ContactTel"_s, u"0571-88886666"_s}, {u"PersonId"_s, u"330102199001011234"_s},
                            {u"userDefField1"_s, u"12345678901234567"_s}, {u"CustomMemo"_s, u"老客户"_s},
                            {u"MyDbField3"_s, u"\"%1\","_s.arg(other)}, {u"CustomPart"_s, u"销售部"_s}});
    qv::db::run(db, u"insert into S_CustomHistory (CustomId, recNo, recTime, recSubject) values "
                    u"(?, '0000001', '2026-05-02 09:30:00', '回访')"_s,
                {a});
    open();
    // a column the user hid is written too
    const int hidden = list->model()->columnOf(u"CustomPart"_s);
    list->grid()->setColumnVisible(hidden, false);
    qv::setBrowser([](const QUrl&) { return true; });
    // Runs while the export waits in its dialog: it switches to the slow way, asks for the memos,
    // takes the picture with the dialog still up, and then confirms.
    qvtest::whenModal<TFExpExcelType>([this](TFExpExcelType* how) {
        qvtest::child<QRadioButton>(how, "rbSlow")->setChecked(true);
        qvtest::child<QCheckBox>(how, "chkMemo")->setChecked(true);
        qvtest::shot(list, "searchperson_exptype", {how});
        qvtest::child<QPushButton>(how, "BB_OK")->click();
    });
    ASSERT_TRUE(list->exportTo(path(u"slow.xlsx"_s), 4));
    const auto sheet = qv::sheet::readSheet(qv::sheet::openWorkbook(path(u"slow.xlsx"_s)), 0);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->name, u"客户资料"_s);
    // Row 0 holds the titles and row 1 the single customer. Keyed by title, the checks do not
    // depend on the order of the columns.
    QHash<QString, QString> byTitle;
    for (int c = 0; c <= sheet->lastColumn; ++c)
        byTitle.insert(sheet->cell(0, c), sheet->cell(1, c));
    EXPECT_FALSE(byTitle.contains(u"手机号码"_s)); // L14
    EXPECT_FALSE(byTitle.contains(u"联系电话"_s));
    EXPECT_FALSE(byTitle.contains(u"序号"_s));
    EXPECT_EQ(byTitle.value(u"所在部门"_s), u"销售部"_s); // hidden by the user, written all the same
    // The field holds the directory's id in quotes followed by a comma, and the export puts the
    // directory's name in its place.
    EXPECT_EQ(byTitle.value(u"其它目录"_s), u"零售"_s);
    EXPECT_EQ(byTitle.value(u"身份证号码"_s), u"330102199001011234"_s);
    EXPECT_EQ(byTitle.value(u"OICQ"_s), u"12345678901234567"_s);
    const QString memo = byTitle.value(u"备注"_s);
    // The contact records come first, under a divider, and the customer's own memo is the last
    // part. Both ends are checked, so the order is fixed too.
    EXPECT_TRUE(memo.startsWith(u"\r\n==================\r\n记录时间：2026-5-2 9:30:00"_s)) << memo.toStdString();
    EXPECT_TRUE(memo.endsWith(u"==================\r\n\r\n老客户"_s)) << memo.toStdString();
}

// One of two customers is selected, yet both numbers are in the file. The field is written as it
// is stored, one line per customer, with any text behind the number.
TEST_F(ListActionsWindowTest, MobileExportWritesEveryRowOfTheListNotOnlyTheChosen)
{
    const int a = customer({{u"CustomName"_s, u"甲"_s}, {u"mobileNo"_s, u"13800000001"_s}});
    customer({{u"CustomName"_s, u"乙"_s}, {u"mobileNo"_s, u"13900000002 喆"_s}});
    open();
    choose({a});
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion& q) {
        // The name has no extension; the .txt comes from the filter, which is handed back as
        // offered.
        return qv::FileChoice{path(u"mobiles"_s), q.filters};
    });
    boxes->expect();
    action("N_exportMobile")->trigger();
    EXPECT_TRUE(boxes->saw(u"保存完成"_s));
    QFile f(path(u"mobiles.txt"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The second number is followed by 喆, a character that GB2312 lacks and GB18030 has, so it
    // shows that the wider encoding was used.
    QStringDecoder gb("GB18030");
    const QString text = gb.decode(f.readAll());
    EXPECT_TRUE(text.contains(u"13800000001\r\n"_s));
    EXPECT_TRUE(text.contains(u"13900000002 喆\r\n"_s));
}

// The same customer is queued in two rounds and gives two rows, so queueing does not drop repeats.
// In the picker mode the dialog still finishes, but envelopesQueued() stays false.
TEST_F(ListActionsWindowTest, EnvelopesQueueEachTimeAndTellTheMainWindowOnlyOutsideThePicker)
{
    const int a = customer({{u"CustomName"_s, u"甲"_s}});
    bool printNow = false;
    for (int round = 0; round < 2; ++round) {
        open();
        choose({a});
        int result = -1;
        // The capture takes its own copy of the pointer, so the handler asks the window of this
        // round even after the member points to another. It asks while the dialog is finishing,
        // when the window surely still exists.
        QObject::connect(list, &QDialog::finished, [&, l = list](int r) {
            result = r;
            printNow = l->envelopesQueued();
        });
        qvtest::child<QPushButton>(list, "BB_cover")->click();
        EXPECT_EQ(result, QDialog::Accepted);
    }
    // One row from each of the two rounds.
    EXPECT_EQ(count(u"select count(*) from s_PrintCoverTemp where CustomId = %1"_s.arg(a)), 2);
    EXPECT_TRUE(printNow);
    // the envelope printing's picker: the result only
    printNow = false;
    TFSearchPerson::setPrintCover(true);
    open();
    choose({a});
    QObject::connect(list, &QDialog::finished, [&, l = list] { printNow = l->envelopesQueued(); });
    qvtest::child<QPushButton>(list, "BB_cover")->click();
    EXPECT_FALSE(printNow);
    TFSearchPerson::setPrintCover(false);
}

// The second customer has no phone number at all, so it is counted as ignored and the packet holds
// one row.
TEST_F(ListActionsWindowTest, UploadWritesThePacketCountsTheSkippedAndOpensTheUpload)
{
    const int a = customer({{u"CustomName"_s, u"甲"_s}, {u"mobileNo"_s, u"13800000001"_s}});
    const int b = customer({{u"CustomName"_s, u"乙"_s}});
    QVariantMap args;
    QString packet;
    // The packet file is read inside the fake opener, so it must be complete before the upload
    // window is asked for.
    qvtest::fakeOpening<qv::OpenPhoneBookUpload>([&](QWidget*, const QVariantMap& m) {
        args = m;
        QFile f(path(u"upnookpbxml.xml"_s));
        if (f.open(QIODevice::ReadOnly)) {
            QStringDecoder gb("GB18030");
            packet = gb.decode(f.readAll());
        }
    });
    open();
    choose({a, b});
    boxes->expect();
    action("N_uploadWifi")->trigger();
    EXPECT_TRUE(boxes->saw(u"有1条姓名为空或者电话、手机为空的记录，已被忽略。"_s));
    EXPECT_EQ(args.value(u"caption"_s).toString(), u"将客户资料上传到手机---安卓手机(Wifi连接)"_s);
    EXPECT_EQ(args.value(u"winPB"_s).toInt(), 3);
    // The blank after the name keeps a longer tag that starts with the same letters from being
    // counted.
    EXPECT_EQ(packet.count(u"<ROW "_s), 1);
    EXPECT_TRUE(packet.contains(u"customname=\"甲\""_s));
}

// Uses 1200 customers so that the export runs long enough to show its progress window.
TEST_F(ListActionsWindowTest, SlowExportShowsItsProgress)
{
    qvfixture::generateCustomers(db, 1200, {dir});
    open();
    qv::setBrowser([](const QUrl&) { return true; });
    bool seen = false;
    // The zero timer fires once events are processed, which here happens inside slowExport, so the
    // lambda looks at the windows in the middle of the export. An export that never processed
    // events would leave seen false.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && QLatin1StringView(w->metaObject()->className()) == "TfrmShowProgress"_L1) {
                seen = true;
                qvtest::shot(w, "searchperson_slow_progress");
            }
    });
    ASSERT_TRUE(list->slowExport(path(u"big.xls"_s), true));
    EXPECT_TRUE(seen);
}

// Takes a picture of the open menu. The openers do nothing; they are registered so that the
// commands depending on them appear as available.
TEST_F(ListActionsWindowTest, ShotOfTheGridMenu)
{
    for (int i = 0; i < 12; ++i)
        customer({{u"CustomName"_s, u"客户"_s + QString::number(i)}, {u"mobileNo"_s, u"1380000000"_s + QString::number(i)}});
    // as in the program, where every window is there
    qvtest::fakeOpening<qv::OpenGroupSend>([](QWidget*, const QVariantMap&) {});
    qvtest::fakeOpening<qv::OpenPhoneBookUpload>([](QWidget*, const QVariantMap&) {});
    qvtest::fakeOpening<qv::OpenPrintExpress>([](QWidget*, const QVariantMap&) {});
    qv::registerOpener<qv::OpenAutoDial>([](QWidget*, const qv::OpenAutoDial&) { return QPointer<QWidget>(); });
    qv::registerOpener<qv::OpenDialer>([](QWidget*, const qv::OpenDialer&) { return qv::OpenDialer::Result{}; });
    qv::registerOpener<qv::OpenMoveToDirectory>([](QWidget*, const qv::OpenMoveToDirectory&) { return std::optional<int>(); });
    qv::registerOpener<qv::OpenCustomerEditor>(
        [](QWidget*, const qv::OpenCustomerEditor&) { return qv::OpenCustomerEditor::Result{}; });
    open();
    list->resize(1180, 720);
    // The database is fresh for this test, so the first two customers inserted have the ids 1 and
    // 2.
    choose({1, 2});
    auto* menu = qvtest::child<QMenu>(list, "PM_grid");
    emit menu->aboutToShow();
    // popup() returns at once, unlike exec(), so the test can go on to draw the menu and take the
    // picture while it is open.
    menu->popup(list->mapToGlobal(QPoint(400, 300)));
    QCoreApplication::processEvents();
    qvtest::shot(list, "searchperson_menu", {menu});
    menu->hide();
}

} // namespace
