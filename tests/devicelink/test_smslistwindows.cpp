// The received-SMS list, the sent-SMS log and the chat phrase window, driven by
// their controls with scripted boxes and fakes of the windows they open.
#include "SmsOpenings.h"
#include "Changes.h"
#include "ChatRules.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DeviceLinkOpeners.h"
#include "GridKit.h"
#include "LogQry.h"
#include "ParentSms.h"
#include "QuickChat.h"
#include "SmsOutbox.h"
#include "TestKit.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"
#include "ZnHideForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Fixture for the received list and the sent log. SetUp puts recording fakes in place of the
// windows the lists open, so a test presses a control and then reads sendOne, opened and
// openedArgs. The records grow through a test and are not cleared between steps, which is why
// later checks use a rising index.
class SmsListWindowTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        qvtest::DatabaseTest::SetUp();
        // the single-SMS window as a fake that records what it was opened with
        qvtest::fakeOpening<qv::OpenSendOneSms>([this](QWidget*, const QVariantMap& a) {
            sendOne << a;
        });
        // opened and openedArgs are filled side by side: the name at index n belongs to the
        // arguments at index n, and the tests read them in pairs.
        qvtest::recordCustomerOpenings(opened, openedArgs);
    }
    void TearDown() override
    {
        // the fakes hold this fixture: later tests must not reach them
        qv::clearOpeners();
        qvtest::DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Reads a value straight from the database, so that a check covers what was stored and not
    // just what the window displays.
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    void received(const QString& number, const QString& time, const QString& text)
    {
        // isRead is left out, so a new message takes the column's default, and the bold checks
        // count on that meaning unread. The fixed type and customer name come back as prefilled
        // values in the customer look-up test.
        qv::db::run(db(), u"insert into receive_Sms (MobileNo, sms_time, sms_content, MobileType, CustomName) "
                          u"values (?, ?, ?, '移动', '客户')"_s,
                    {number, time, text});
    }
    void logged(const QString& ok, const QString& number, const QString& text)
    {
        // ok takes 是 for a sent message and 否 for a failed one. CurTime is not set here; tests
        // that depend on the time or the order insert their rows themselves.
        qv::db::run(db(), u"insert into s_smslog (isOk, MobileNo, SmsInfo) values (?, ?, ?)"_s, {ok, number, text});
    }
    // The named control is the inner table; the GridView wrapping it is its parent widget. The
    // result is null when the table is missing or sits in another kind of parent, and the callers
    // use it without a check.
    static qv::grid::GridView* grid(QWidget* w)
    {
        auto* view = qvtest::child<QTableView>(w, "DBGE_list");
        return view ? qobject_cast<qv::grid::GridView*>(view->parentWidget()) : nullptr;
    }
    // Changes the selection alone. The selection model's select() and clearSelection() leave the
    // current row where it was, so a test that needs a certain current row has to set it as well.
    static void select(QWidget* w, const QList<int>& rows)
    {
        qv::grid::GridView* g = grid(w);
        g->view()->clearSelection();
        for (int r : rows)
            g->view()->selectionModel()->select(g->model()->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Runs f on the modal window of that class once it shows.
    template <class W>
    static void whenShown(std::function<void(W*)> f)
    {
        // A modal window blocks its caller, so this has to be called before the window is opened:
        // the zero timer fires once the window's own event loop runs. f must close the window, or
        // the opening call does not return. If the active modal window is of another class, f is
        // not run.
        QTimer::singleShot(0, [f] {
            if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget()))
                f(w);
        });
    }
    QList<QVariantMap> sendOne;
    QStringList opened;
    QList<QVariantMap> openedArgs;
};

} // namespace

TEST_F(SmsListWindowTest, ReceivedListNewestFirstUnreadBoldAndReadOnClick)
{
    received(u"13900000001"_s, u"2026-03-01 08:00:00"_s, u"旧"_s);
    // Inserted last but also dated later; the time is what should put it in row 0.
    received(u"13900000002"_s, u"2026-03-02 08:00:00"_s, u"新"_s);
    TFRecieveSms w;
    w.show();
    qvtest::shot(&w, "received_sms");
    qv::grid::GridView* g = grid(&w);
    ASSERT_EQ(w.rowCount(), 2);
    EXPECT_EQ(qvtest::child<QLabel>(&w, "L_count")->text(), u"2"_s);
    const QModelIndex first = g->model()->index(0, g->model()->columnOf(u"sms_content"_s));
    EXPECT_EQ(first.data().toString(), u"新"_s);
    EXPECT_TRUE(first.data(Qt::FontRole).value<QFont>().bold());
    // Both rows are selected before the click so that the end of the test can tell whether marking
    // one message as read disturbed the selection.
    select(&w, {0, 1});
    // The spy is created after the list has loaded, so it counts only resets caused by the click.
    QSignalSpy resets(g->model(), &QAbstractItemModel::modelReset);
    // The signal is emitted directly instead of sending a mouse press, which would itself replace
    // the two-row selection.
    emit g->view()->clicked(first);
    EXPECT_FALSE(g->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    // The older message must stay bold although it is selected too: a click reads the clicked row,
    // not the selection.
    EXPECT_TRUE(g->model()->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(one(u"select isRead from receive_Sms where sms_content = '新'"_s).toInt(), 1);
    EXPECT_EQ(one(u"select isRead from receive_Sms where sms_content = '旧'"_s).toInt(), 0);
    // only that row was read again: the list and its selection stay
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(g->selectedRows(), (QList<int>{0, 1}));
}

TEST_F(SmsListWindowTest, ALongReceivedListShowsItsFirstPageAndCountsBehindIt)
{
    // Builds 250 unread messages, each one minute after the one before. Message i has the text m
    // followed by i, so newest first puts m250 in row 0 and m1 in row 249.
    qv::db::run(db(), u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 250) "
                      u"insert into receive_Sms (MobileNo, sms_time, sms_content, CustomName, isRead) "
                      u"select '139' || printf('%08d', i), datetime('2026-03-01', '+' || i || ' minutes'), "
                      u"'m' || i, '客户', 0 from n"_s);
    TFRecieveSms w;
    w.show();
    qv::grid::GridView* g = grid(&w);
    auto* count = qvtest::child<QLabel>(&w, "L_count");
    // The total may be there at once or arrive later, depending on how fast the count finishes.
    // Both cases are accepted, but while it is unknown the label has to be empty.
    if (!g->model()->isCountKnown()) {
        EXPECT_EQ(count->text(), QString()); // never a count of only the rows read
        qvtest::shot(&w, "received_sms_counting");
        QSignalSpy known(g->model(), &qv::grid::SqlPageModel::rowCountKnown);
        // Waits in the event loop for at most 60000 ms and fails the test if the signal does not
        // come. The checks below need the full total.
        ASSERT_TRUE(known.wait(60000));
    }
    EXPECT_EQ(count->text(), u"250"_s);
    qvtest::shot(&w, "received_sms_counted");
    ASSERT_EQ(w.rowCount(), 250);
    // a row of the second page read on a click, shown in the normal font
    const int col = g->model()->columnOf(u"sms_content"_s);
    // Row 249 is the last of 250. Asking for its text must give the real value even though the
    // first page does not reach that far.
    const QModelIndex last = g->model()->index(249, col);
    EXPECT_EQ(last.data().toString(), u"m1"_s);
    EXPECT_TRUE(last.data(Qt::FontRole).value<QFont>().bold());
    emit g->view()->clicked(last);
    EXPECT_FALSE(g->model()->index(249, col).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(one(u"select isRead from receive_Sms where sms_content = 'm1'"_s).toInt(), 1);
    // Together with the check above, a total of one shows that m1 was marked and none of the other
    // 249 messages was.
    EXPECT_EQ(one(u"select count(*) from receive_Sms where isRead = 1"_s).toInt(), 1);
    EXPECT_EQ(count->text(), u"250"_s);
}

TEST_F(SmsListWindowTest, ReceivedDeleteTheCurrentRowAfterTheQuestion)
{
    // Message i gets day i of March, so the three rows read m3, m2, m1 from the top and row 1 is
    // m2.
    for (int i = 1; i <= 3; ++i)
        received(u"1390000000%1"_s.arg(i), u"2026-03-0%1 08:00:00"_s.arg(i), u"m%1"_s.arg(i));
    TFRecieveSms w;
    qv::grid::GridView* g = grid(&w);
    g->setCurrentRow(1, false);
    // With the selection emptied but the current row kept, the delete button has only the current
    // row to go by. The same is done again before the second attempt.
    g->view()->clearSelection();

    // The first pass answers No: the question must have been asked and all three rows must remain.
    boxes->answer(qv::MbResult::No);
    qvtest::child<QPushButton>(&w, "BB_delete")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要删除所选记录吗？"_s});
    EXPECT_EQ(w.rowCount(), 3);

    boxes->clear();
    g->view()->clearSelection();
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(&w, "BB_delete")->click();
    EXPECT_EQ(w.rowCount(), 2);
    EXPECT_EQ(qvtest::child<QLabel>(&w, "L_count")->text(), u"2"_s);
    // The count of two alone would not show which row went; this confirms that it was m2, the
    // current one.
    EXPECT_EQ(one(u"select count(*) from receive_Sms where sms_content = 'm2'"_s).toInt(), 0);
}

TEST_F(SmsListWindowTest, ReceivedReplyForwardAndView)
{
    for (int i = 1; i <= 4; ++i)
        received(u"1390000000%1"_s.arg(i), u"2026-03-0%1 08:00:00"_s.arg(i), u"m%1"_s.arg(i));
    TFRecieveSms w;
    // Newest first, rows 0, 1 and 3 hold the numbers ending in 4, 3 and 1. The reply joins them
    // with semicolons in list order and leaves out row 2, the number ending in 2.
    select(&w, {0, 1, 3});
    qvtest::child<QPushButton>(&w, "BB_reply")->click();
    ASSERT_EQ(sendOne.size(), 1);
    EXPECT_EQ(sendOne[0].value(u"mobileNo"_s).toString(), u"13900000004;13900000003;13900000001"_s);

    // Row 2 of four is m2. Forwarding passes on the text of the current row.
    grid(&w)->setCurrentRow(2);
    qvtest::child<QPushButton>(&w, "BB_forward")->click();
    ASSERT_EQ(sendOne.size(), 2);
    EXPECT_EQ(sendOne[1].value(u"caption"_s).toString(), u"转发短信"_s);
    EXPECT_EQ(sendOne[1].value(u"message"_s).toString(), u"m2"_s);

    // Emitting the grid's signal stands for a double click on the top row. It opens the same
    // window as reply and forward, but with viewOnly set.
    emit grid(&w)->rowDoubleClicked(0);
    ASSERT_EQ(sendOne.size(), 3);
    EXPECT_EQ(sendOne[2].value(u"caption"_s).toString(), u"查看短信"_s);
    EXPECT_EQ(sendOne[2].value(u"mobileNo"_s).toString(), u"13900000004"_s);
    EXPECT_TRUE(sendOne[2].value(u"viewOnly"_s).toBool());
}

TEST_F(SmsListWindowTest, ReceivedCustomerLookUpByTheWholeNumber)
{
    received(u"13900000001"_s, u"2026-03-01 08:00:00"_s, u"无客户"_s);
    received(u"13900000002"_s, u"2026-03-02 08:00:00"_s, u"两个客户"_s);
    received(u"13900000003"_s, u"2026-03-03 08:00:00"_s, u"一个客户"_s);
    // One number has no customer, one has two and one has a single customer. D's number is one
    // digit short, 1390000000, and so is the beginning of all three received numbers; a look-up by
    // part of the number would wrongly find D for the first.
    qv::db::run(db(), u"insert into S_CustomInfo (nodeId, CustomName, mobileNo) values "
                      u"(1, 'A', '13900000002'), (1, 'B', '13900000002'), (1, 'C', '13900000003'), "
                      u"(1, 'D', '1390000000')"_s);
    TFRecieveSms w;
    auto* view = qvtest::child<QAction>(&w, "N_viewCustom");

    grid(&w)->setCurrentRow(2); // 13900000001
    // The look-up that finds nobody ends in a message box and must not open a window.
    boxes->expect();
    view->trigger();
    EXPECT_EQ(boxes->texts(), QStringList{u"不存在该客户资料。"_s});
    EXPECT_TRUE(opened.isEmpty());

    grid(&w)->setCurrentRow(1); // 13900000002
    // Two customers share this number, so the choice is left to the search window, which gets the
    // whole number as an exact condition.
    view->trigger();
    ASSERT_EQ(opened, QStringList{u"TFSearchPerson"_s});
    EXPECT_EQ(openedArgs[0].value(u"mobileExact"_s).toString(), u"13900000002"_s);

    grid(&w)->setCurrentRow(0); // 13900000003
    // With exactly one match the search is skipped and the customer's own window opens, given the
    // id of C.
    view->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], u"TFEditPerson"_s);
    EXPECT_EQ(openedArgs[1].value(u"caption"_s).toString(), u"客户资料"_s);
    EXPECT_EQ(openedArgs[1].value(u"customId"_s).toInt(),
              one(u"select CustomId from S_CustomInfo where CustomName = 'C'"_s).toInt());

    // This action opens the same person window, but without looking for an existing customer:
    // number, type and name are taken from the current message as values for a new record.
    qvtest::child<QAction>(&w, "N_copy")->trigger();
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(openedArgs[2].value(u"caption"_s).toString(), u"编辑人员信息"_s);
    EXPECT_EQ(openedArgs[2].value(u"newMobileNo"_s).toString(), u"13900000003"_s);
    EXPECT_EQ(openedArgs[2].value(u"newMobileType"_s).toString(), u"移动"_s);
    EXPECT_EQ(openedArgs[2].value(u"newCustomName"_s).toString(), u"客户"_s);
}

TEST_F(SmsListWindowTest, ReceivedFilterTypedTextIsBound)
{
    received(u"13900000001"_s, u"2026-03-01 08:00:00"_s, u"it's 100%"_s);
    received(u"13900000002"_s, u"2026-03-02 08:00:00"_s, u"100 分"_s);
    TFRecieveSms w;
    // The typed text holds a quote, which would end the string early if it were pasted into the
    // SQL. Bound as a value it is ordinary text, and only the first message contains it.
    qvtest::child<QLineEdit>(&w, "E_SmsInfo")->setText(u"'s 100%"_s);
    qvtest::child<QPushButton>(&w, "BB_query")->click();
    EXPECT_EQ(w.rowCount(), 1);
    EXPECT_EQ(qvtest::child<QLabel>(&w, "L_count")->text(), u"1"_s);
}

TEST_F(SmsListWindowTest, LogFailedAloneAndClearingOneNumber)
{
    logged(u"是"_s, u"13900000001"_s, u"a"_s);
    logged(u"否"_s, u"13900000001"_s, u"b"_s);
    logged(u"否"_s, u"13900000002"_s, u"c"_s);
    TFLogQry w;
    EXPECT_EQ(w.rowCount(), 3);
    // Index 1 keeps the failed messages alone: b and c of the three.
    qvtest::child<QComboBox>(&w, "CB_isOK")->setCurrentIndex(1);
    qvtest::child<QPushButton>(&w, "BB_query")->click();
    EXPECT_EQ(w.rowCount(), 2);
    w.show();
    qvtest::shot(&w, "sent_log_failed");
    // A failed row is drawn in red; the first cell is enough to check it.
    const QModelIndex cell = grid(&w)->model()->index(0, 0);
    EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

    // Index 2 does not filter by result: with the number given, both the sent a and the failed b
    // are listed.
    qvtest::child<QComboBox>(&w, "CB_isOK")->setCurrentIndex(2);
    qvtest::child<QLineEdit>(&w, "E_num")->setText(u"13900000001"_s);
    qvtest::child<QPushButton>(&w, "BB_query")->click();
    ASSERT_EQ(w.rowCount(), 2);
    // a later change of the boxes does not widen what "清除全部" removes
    qvtest::child<QLineEdit>(&w, "E_num")->clear();
    // The number box is empty by now, but the clearing works on the conditions of the last query.
    // It therefore removes a and b, while c, of the other number, has to survive.
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(&w, "BB_clear")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要清空所有的日志吗？"_s});
    EXPECT_EQ(w.rowCount(), 0);
    EXPECT_EQ(one(u"select count(*) from s_smslog"_s).toInt(), 1);
    EXPECT_EQ(one(u"select MobileNo from s_smslog"_s).toString(), u"13900000002"_s);
}

TEST_F(SmsListWindowTest, LogResendMovesFailedRowsAndSaysHowMany)
{
    logged(u"是"_s, u"13900000001"_s, u"ok"_s);
    logged(u"否"_s, u"13900000002"_s, u"failed"_s);
    TFLogQry w;
    auto* resend = qvtest::child<QAction>(&w, "N_resend");
    // only a sent row selected: nothing moves, and the box says 0
    const int sentRow = grid(&w)->model()->findRow(one(u"select SmsLogID from s_smslog where isOk = '是'"_s));
    select(&w, {sentRow});
    // NoUpdate moves the current row to the sent message without touching the selection made just
    // before.
    grid(&w)->view()->selectionModel()->setCurrentIndex(grid(&w)->model()->index(sentRow, 0),
                                                         QItemSelectionModel::NoUpdate);
    // Two boxes follow: the question, which needs an answer, and then the report with the number
    // of moved messages. The report appears even when that number is 0.
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    resend->trigger();
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要删除所选发送失败的短信后重新发送吗？"_s,
                                           u"操作完成。\r\n共0条发送失败的短信移动到待发短信列表中。"_s}));
    EXPECT_EQ(one(u"select count(*) from Ready_sms"_s).toInt(), 0);

    boxes->clear();
    grid(&w)->setCurrentRow(0);
    // Now both rows are selected, yet only the failed one may move. The report says 1, the outbox
    // holds that text and the sent message stays in the log.
    grid(&w)->selectAllRows();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    resend->trigger();
    // value(1) is the second box, the report. If it had not appeared, value() gives an empty
    // string and the check fails instead of reading past the end.
    EXPECT_EQ(boxes->texts().value(1), u"操作完成。\r\n共1条发送失败的短信移动到待发短信列表中。"_s);
    EXPECT_EQ(one(u"select SmsInfo from Ready_sms"_s).toString(), u"failed"_s);
    EXPECT_EQ(w.rowCount(), 1);
}

TEST_F(SmsListWindowTest, LogOpenersPresetThePeriodAndTheNumber)
{
    // These tests need the real list windows behind openWindow, so their openers are registered
    // here.
    qv::devicelink::registerDeviceLinkOpeners();
    // The two times lie one second apart across midnight. A period ending on 2 March must take in
    // 23:59:59 of that day and leave out 00:00:00 of the next.
    qv::db::run(db(), u"insert into s_smslog (isOk, MobileNo, SmsInfo, CurTime) values "
                      u"('是', '13900000001', 'in', '2026-03-02 23:59:59'), "
                      u"('是', '13900000002', 'out', '2026-03-03 00:00:00')"_s);
    // Starts at -1, which no list can report, so a window that never showed is not mistaken for an
    // empty one.
    int rows = -1;
    whenShown<TFLogQry>([&rows](TFLogQry* w) {
        rows = w->rowCount();
        w->reject();
    });
    qv::openWindow(qv::OpenSentSms{.first = QDate(2026, 3, 1), .last = QDate(2026, 3, 2)});
    EXPECT_EQ(rows, 1);
    whenShown<TFRecieveSms>([&rows](TFRecieveSms* w) {
        rows = w->rowCount();
        w->reject();
    });
    received(u"13900000001"_s, u"2026-03-01 08:00:00"_s, u"x"_s);
    received(u"13900000002"_s, u"2026-03-01 08:00:00"_s, u"y"_s);
    // Of the two messages only y came from this number, so the list opens with one row.
    qv::openWindow(qv::OpenReceivedSms{.mobileNo = u"13900000002"_s, .caption = u"张三已收短信列表"_s});
    EXPECT_EQ(rows, 1);
}

// ---- the chat phrase window ----

namespace {

// Fixture for the phrase window, which is reached through the global FQuickChat and not owned by
// the test. It is deleted before the base class cleans up; where a test's window has already gone,
// deleting a null pointer does nothing.
class QuickChatTest : public qvtest::DatabaseTest {
protected:
    void TearDown() override
    {
        delete FQuickChat.data(); // one window a test, on that test's database
        qvtest::DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
};

} // namespace

TEST_F(QuickChatTest, FirstStartLeavingTheBoxTwiceAndClosingRightAfterTyping)
{
    const int a = qv::chat::addSibling(db(), -1).id;
    const int b = qv::chat::addSibling(db(), -1).id;
    QPointer<TFQuickChat> w = TFQuickChat::showOne();
    // Before any position has been stored posTop is -1. The last check of this test expects 0 or
    // more, since closing the window writes its real position.
    EXPECT_EQ(one(u"select posTop from s_ChatSetup"_s).toInt(), -1);
    w->selectFolder(a);
    ASSERT_EQ(w->currentFolder(), a);
    auto* box = qvtest::child<QPlainTextEdit>(w, "M_chat");
    box->setPlainText(u"您好，在吗？"_s);
    // The event is sent to the box directly, so the result does not depend on which window has the
    // focus. The second one must update the phrase stored by the first and not add another row.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(box, &out);
    QApplication::sendEvent(box, &out);
    EXPECT_EQ(one(u"select count(*) from s_ChatInfo where nodeId = ?"_s, {a}).toInt(), 1);

    // another folder made current keeps what was typed
    box->setPlainText(u"改过的"_s);
    // The typed text belongs to the folder being left, so it has to be stored under a before b
    // becomes current.
    w->selectFolder(b);
    EXPECT_EQ(one(u"select chatText from s_ChatInfo where nodeId = ?"_s, {a}).toString(), u"改过的"_s);
    // closing right after typing keeps it too
    box->setPlainText(u"马上关闭"_s);
    w->close();
    // The window is not deleted inside close() but when events are handled, so the pointer is
    // checked only after this.
    QApplication::processEvents();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(one(u"select chatText from s_ChatInfo where nodeId = ?"_s, {b}).toString(), u"马上关闭"_s);
    EXPECT_GE(one(u"select posTop from s_ChatSetup"_s).toInt(), 0);
}

TEST_F(QuickChatTest, ABlankPhraseIsNotCopied)
{
    qv::chat::addSibling(db(), -1);
    // Puts a known text on the clipboard first; only then can the test see that a refused copy
    // left it alone.
    QApplication::clipboard()->setText(u"之前的"_s);
    QPointer<TFQuickChat> w = TFQuickChat::showOne();
    w->selectFolder(qv::chat::loadFolders(db()).first().id);
    // Three spaces, not an empty text: a phrase of blanks counts as having no content.
    qvtest::child<QPlainTextEdit>(w, "M_chat")->setPlainText(u"   "_s);
    qvtest::child<QToolButton>(w, "BB_copy")->click();
    EXPECT_EQ(w->lastHint(), u"没有内容"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"之前的"_s);
    qvtest::child<QPlainTextEdit>(w, "M_chat")->setPlainText(u"复制这句"_s);
    qvtest::child<QToolButton>(w, "BB_copy")->click();
    EXPECT_EQ(w->lastHint(), u"复制完成"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"复制这句"_s);
    w->close();
}

TEST_F(QuickChatTest, AStoredColourTextIsShownAndKept)
{
    // The colour is stored as text with red in the last pair of digits: FF there has to appear as
    // QColor(255, 0, 0). The size and the bold flag are checked from the same row.
    qv::db::run(db(), u"insert into s_ChatSetup (posTop, posLeft, posWidth, posHeight, cFontColor, isBold) "
                      u"values (40, 50, 460, 420, '$000000FF', 1)"_s);
    const int top = qv::chat::addSibling(db(), -1).id;
    qv::chat::renameFolder(db(), top, u"问候"_s);
    qv::chat::renameFolder(db(), qv::chat::addChild(db(), top).id, u"早上好"_s);
    qv::chat::savePhrase(db(), top, u"您好，欢迎光临本店，有什么可以帮您？"_s);
    QPointer<TFQuickChat> w = TFQuickChat::showOne();
    w->selectFolder(top);
    qvtest::shot(w, "chat_phrases");
    auto* box = qvtest::child<QPlainTextEdit>(w, "M_chat");
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_TRUE(box->font().bold());
    EXPECT_EQ(w->geometry().size(), QSize(460, 420));
    w->close();
    // Closing stores the settings again, so the colour has to be turned back into exactly the text
    // it was read from.
    EXPECT_EQ(one(u"select cFontColor from s_ChatSetup"_s).toString(), u"$000000FF"_s);
}

TEST_F(QuickChatTest, AFolderWithAChildIsRefused)
{
    const int top = qv::chat::addSibling(db(), -1).id;
    qv::chat::addChild(db(), top);
    QPointer<TFQuickChat> w = TFQuickChat::showOne();
    w->selectFolder(top);
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    // The question comes first and the refusal only after Yes. Both folders, parent and child,
    // must still be in the table.
    qvtest::child<QToolButton>(w, "TB_delete")->click();
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要删除目录:新目录？"_s, u"请先删除该目录下的子目录。"_s}));
    EXPECT_EQ(one(u"select count(*) from S_ChatType"_s).toInt(), 2);
    w->close();
}

TEST_F(QuickChatTest, DockedLeftSlidesOffAndComesBack)
{
    QPointer<TFQuickChat> w = TFQuickChat::showOne();
    TZnHideForm* dock = w->docking();
    const QRect screen = w->screen()->geometry();
    w->move(200, 200);
    // Lets the move take effect before the frame is read, since the next step is calculated from
    // it.
    QApplication::processEvents();
    const QRect at = w->frameGeometry();
    // Reports a move to the docking code directly instead of dragging. From a left edge at 200,
    // 192 less gives 8: close to the edge of a screen starting at 0 but not on it, and the window
    // must then be pulled flush to the edge.
    dock->moved(at.translated(-192, 0));
    EXPECT_EQ(dock->dockPos(), qv::chat::DockPos::Left);
    EXPECT_EQ(w->frameGeometry().left(), screen.left());
    qvtest::shot(w, "chat_docked_left");
    // The pointer is reported away from the docked window, which makes it slide off to the left.
    dock->mouseLeft(QPoint(600, 300));
    EXPECT_TRUE(dock->isHidden());
    // QRect::right() is the last column inside the rectangle, so one is added to get the width
    // still visible: 3 pixels remain for the mouse to find.
    EXPECT_EQ(w->frameGeometry().right() + 1 - screen.left(), 3);
    dock->mouseEntered();
    EXPECT_FALSE(dock->isHidden());
    EXPECT_EQ(w->frameGeometry().left(), screen.left());
    // 60 is outside the allowed 1 to 50, and the refusal comes back as the text to show.
    EXPECT_EQ(dock->setEdgeSpace(60), u"请填写1-50以内的数字"_s);
    w->close();
}

// Both lists follow what any window or rule stores: a message logged by the send run
// and one deleted in another window show in every open log, the user's record kept
// current (a deleted one leaves the row at its place).
TEST_F(SmsListWindowTest, OpenLogsFollowEveryLoggedAndDeletedMessage)
{
    // The dates lie years back so that the message logged later in the test sorts above all three.
    qv::db::run(db(), u"insert into s_smslog (isOk, MobileNo, SmsInfo, CurTime) values "
                      u"('是', '13900000001', '一', '2020-01-01 08:00:00'), "
                      u"('是', '13900000002', '二', '2020-01-02 08:00:00'), "
                      u"('否', '13900000003', '三', '2020-01-03 08:00:00')"_s);
    // Both logs are opened before anything changes, so whatever they show later must have reached
    // them while open.
    TFLogQry mine(nullptr, {});
    TFLogQry other(nullptr, {});
    const auto texts = [](QWidget* w) {
        QStringList t;
        for (int r = 0; r < grid(w)->model()->rowCount(); ++r)
            t << grid(w)->model()->value(r, u"SmsInfo"_s).toString();
        return t;
    };
    const auto current = [](QWidget* w) {
        const int r = grid(w)->currentRow();
        return r < 0 ? QString() : grid(w)->model()->value(r, u"SmsInfo"_s).toString();
    };
    ASSERT_EQ(texts(&mine), (QStringList{u"三"_s, u"二"_s, u"一"_s}));
    grid(&mine)->setCurrentRow(1);

    qv::sms::OutboxRow sent;
    sent.text = u"四"_s;
    sent.number = u"13900000004"_s;
    // Logs the message as the send run does, without going through either window.
    qv::sms::recordHandled(db(), sent, true, 3, u"默认"_s, QDate(2026, 3, 1));
    // Open lists learn of a change through the event loop, so they are compared only after the
    // events have run.
    qvtest::pumpEvents();
    EXPECT_EQ(texts(&mine), (QStringList{u"四"_s, u"三"_s, u"二"_s, u"一"_s}));
    EXPECT_EQ(texts(&other), texts(&mine));
    // The new message came in on top, so 二 moved from row 1 to row 2. The current row has to
    // follow the record, not keep its number.
    EXPECT_EQ(grid(&mine)->currentRow(), 2);
    EXPECT_EQ(current(&mine), u"二"_s);
    EXPECT_EQ(qvtest::child<QLabel>(&mine, "L_count")->text(), u"4"_s);

    grid(&other)->setCurrentRow(2); // "二", deleted there
    qvtest::child<QPushButton>(&other, "BB_delete")->click();
    EXPECT_EQ(texts(&other), (QStringList{u"四"_s, u"三"_s, u"一"_s})); // at once where it was deleted
    qvtest::pumpEvents();
    EXPECT_EQ(texts(&mine), (QStringList{u"四"_s, u"三"_s, u"一"_s}));
    EXPECT_EQ(current(&mine), u"一"_s); // the row at its place
    EXPECT_EQ(qvtest::child<QLabel>(&mine, "L_count")->text(), u"3"_s);
}

// A message read in one received list is shown read in the other, which keeps its
// record current; the list where it was clicked reads that row alone, never the list.
// A delete and the refiling of a customer's messages show in both.
TEST_F(SmsListWindowTest, OpenReceivedListsFollowReadDeletedAndRefiledMessages)
{
    received(u"13900000001"_s, u"2026-03-01 08:00:00"_s, u"一"_s);
    received(u"13900000002"_s, u"2026-03-02 08:00:00"_s, u"二"_s);
    received(u"13900000003"_s, u"2026-03-03 08:00:00"_s, u"三"_s);
    TFRecieveSms mine;
    TFRecieveSms other;
    const auto texts = [](QWidget* w) {
        QStringList t;
        for (int r = 0; r < grid(w)->model()->rowCount(); ++r)
            t << grid(w)->model()->value(r, u"sms_content"_s).toString();
        return t;
    };
    const auto bold = [](QWidget* w, int row) {
        return grid(w)->model()->index(row, 0).data(Qt::FontRole).value<QFont>().bold();
    };
    ASSERT_EQ(texts(&mine), (QStringList{u"三"_s, u"二"_s, u"一"_s}));
    grid(&mine)->setCurrentRow(2);
    // Both spies start after the lists have loaded. They tell the two ways of updating apart: the
    // list that was clicked must not reset, while the other is read again exactly once.
    QSignalSpy otherResets(grid(&other)->model(), &QAbstractItemModel::modelReset);
    QSignalSpy mineResets(grid(&mine)->model(), &QAbstractItemModel::modelReset);

    grid(&other)->setCurrentRow(1);
    emit grid(&other)->view()->clicked(grid(&other)->model()->index(1, 0)); // "二" read there
    qvtest::pumpEvents();
    EXPECT_EQ(otherResets.size(), 0);
    EXPECT_EQ(mineResets.size(), 1);
    EXPECT_FALSE(bold(&mine, 1));
    // 三 was not clicked and must still be bold in the other list after it was read again.
    EXPECT_TRUE(bold(&mine, 0));
    EXPECT_EQ(grid(&mine)->currentRow(), 2);

    // the refiling of a new customer's number names him in both lists
    qv::db::run(db(), u"update receive_Sms set CustomName = '李四' where MobileNo = '13900000001'"_s);
    // The update above went straight to the table, so the open lists are told of it here. The
    // empty id names no single message, because a refiling may touch many.
    qv::recordChange(db(), qv::Entity::ReceivedSms, {}, qv::ChangeKind::Changed);
    qvtest::pumpEvents();
    // Row 2 is 一 in both lists, the message from the number that was refiled.
    for (TFRecieveSms* w : {&mine, &other})
        EXPECT_EQ(grid(w)->model()->value(2, u"CustomName"_s).toString(), u"李四"_s);
    EXPECT_EQ(grid(&mine)->currentRow(), 2);

    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(&other, "BB_delete")->click(); // "二"
    EXPECT_EQ(texts(&other), (QStringList{u"三"_s, u"一"_s}));
    qvtest::pumpEvents();
    EXPECT_EQ(texts(&mine), (QStringList{u"三"_s, u"一"_s}));
    // 一 was in row 2 and is in row 1 after the delete; it is looked up through the current row to
    // show that the user's record was kept.
    EXPECT_EQ(grid(&mine)->model()->value(grid(&mine)->currentRow(), u"sms_content"_s).toString(), u"一"_s);
    EXPECT_EQ(qvtest::child<QLabel>(&mine, "L_count")->text(), u"2"_s);
}
