// The group-send window offscreen: candidates, the moves, the confirmation's
// checks and steps, the staging emptied on close.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GridKit.h"
#include "GroupSend.h"
#include "Openings.h"
#include "SmsStaging.h"
#include "WindowOpeners.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the window's real child widgets, found by name, against a test database and a fixed
// clock. A test opens the window, moves customers from the candidate grid through the staging
// table Temp_Ready_sms to the send list, presses BB_ok and checks Ready_sms. Message boxes are
// scripted beforehand through the boxes object, in the order they will come up. Changes made
// straight in the database appear in the window only where it reads again, so many tests turn on
// when that happens.
class GroupSendTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The time filter counts back from this moment, so log rows with fixed dates keep the same
        // age on every run.
        qv::Clock::setFixed(QDateTime(QDate(2026, 5, 10), QTime(10, 30)));
        customer(u"张三丰"_s, u"13900000001"_s, u"女"_s, u"移动"_s, 12.5);
        customer(u"李四"_s, u"13300000002"_s, u"男"_s, u"联通"_s, 3);
        customer(u"王五"_s, u"13900000003"_s, u"男"_s, u"移动"_s, 0);
        // Has no mobile number and so is never a candidate: four customers are stored, but the
        // tests start from three.
        customer(u"赵六"_s, QString(), u"男"_s, u"移动"_s, 0);
    }
    void TearDown() override
    {
        // The window goes first, while the database it works on is still there. A test may have
        // deleted it already; the QPointer is null then, and deleting null does nothing.
        delete w.data();
        qv::Clock::reset();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    void customer(const QString& name, const QString& mobile, const QString& sex, const QString& carrier, double points)
    {
        qv::db::run(dm->ADOConn(),
                    u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, CustomSex, MobileType, NowPoint) "
                    u"values (1, ?, ?, ?, ?, ?)"_s,
                    {name, mobile, sex, carrier, points});
    }
    QVariant value(const QString& sql) { return qv::db::scalar(dm->ADOConn(), sql); }
    TFGroupSend* open()
    {
        // Replaces the pointer without deleting an earlier window, so a test that opens twice
        // deletes the first one itself.
        w = new TFGroupSend;
        w->show();
        return w;
    }
    int candidates() const { return qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid")->model()->rowCount(); }
    int sendList() const { return qvtest::child<qv::grid::GridView>(w, "DBGE_wait_grid")->model()->rowCount(); }
    // Makes the named customer the current row, looking the row up by CustomId so that no test
    // depends on the grid's order. A failed assertion here leaves only this helper; the calling
    // test goes on.
    void pick(const QString& name)
    {
        const int row =
            qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid")
                ->model()
                ->findRow(value(u"select CustomId from S_CustomInfo where CustomName = '"_s + name + u"'"_s));
        ASSERT_GE(row, 0) << name.toStdString();
        qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid")->setCurrentRow(row);
    }
    QPointer<TFGroupSend> w;
};

} // namespace

TEST_F(GroupSendTest, CandidatesMoveToTheSendListAndBack)
{
    open();
    EXPECT_EQ(candidates(), 3);
    EXPECT_EQ(qvtest::child<QLabel>(w, "L_listCount")->text(), u"记录数：3"_s);
    pick(u"张三丰"_s);
    qvtest::child<QPushButton>(w, "BB_add")->click();
    EXPECT_EQ(candidates(), 2);
    EXPECT_EQ(sendList(), 1);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_recCount")->text(), u"1"_s);
    qvtest::shot(w, "group_send");
    // The staged row is ready for merging: the 12.5 points are already the text 12.50, and the
    // directory's name stands beside the customer.
    EXPECT_EQ(value(u"select StrDef2 || '|' || CustomSex || '|' || NodeName from Temp_Ready_sms"_s).toString(),
              u"12.50|女|我的朋友"_s);
    // The filter leaves one of the two remaining candidates. RB_all has to be set again before
    // BB_addAll, which is expected to bring both over: 1 + 2 = 3 in the send list.
    qvtest::child<QRadioButton>(w, "RB_lt")->setChecked(true);
    EXPECT_EQ(candidates(), 1);
    qvtest::child<QRadioButton>(w, "RB_all")->setChecked(true);
    qvtest::child<QPushButton>(w, "BB_addAll")->click();
    EXPECT_EQ(candidates(), 0);
    EXPECT_EQ(sendList(), 3);
    // BB_del takes back the current row alone, so a row is made current first; the lists go from 3
    // and 0 to 2 and 1.
    qvtest::child<qv::grid::GridView>(w, "DBGE_wait_grid")->setCurrentRow(0);
    qvtest::child<QPushButton>(w, "BB_del")->click();
    EXPECT_EQ(sendList(), 2);
    EXPECT_EQ(candidates(), 1);
    qvtest::child<QPushButton>(w, "BB_delAll")->click();
    EXPECT_EQ(sendList(), 0);
    EXPECT_EQ(candidates(), 3);
}

TEST_F(GroupSendTest, RecentlyLoggedNumbersFollowTheHoursBox)
{
    // Logged 23 hours before the fixed 10:30. The box's initial value still covers that, so 张三丰 is
    // left out; 20 hours reach back only to 14:30 the day before, and he is listed again.
    qv::db::run(dm->ADOConn(), u"insert into s_smslog (isOk, MobileNo, CurTime) values ('是', '13900000001', "
                               u"'2026-05-09 11:30:00')"_s);
    open();
    EXPECT_EQ(candidates(), 2);
    qvtest::child<QSpinBox>(w, "SE_Hour")->setValue(20);
    EXPECT_EQ(candidates(), 3);
}

// A directory renamed elsewhere shows renamed in the directory box, which keeps it
// chosen, and the candidates stay those under it.
TEST_F(GroupSendTest, ADirectoryRenamedElsewhereStaysChosen)
{
    // A second directory with a single customer, so a count of 1 tells its candidates from the
    // three of the fixture.
    qv::db::run(dm->ADOConn(), u"insert into S_ClassType (ClassId, prentId, nodeName) values (2, null, '同事')"_s);
    qv::db::run(dm->ADOConn(), u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, MobileType) "
                               u"values (2, '孙八', '13900000008', '移动')"_s);
    open();
    auto* box = qvtest::child<QComboBox>(w, "DBLTV_cat");
    box->setFocus();
    // Real key presses go the way a user's choice does. The assertions below confirm that two
    // steps reach 同事 before the rename is tried.
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText().trimmed(), u"同事"_s);
    ASSERT_EQ(candidates(), 1);
    ASSERT_EQ(qvtest::writeElsewhere(dm->ADOConn(), {u"update S_ClassType set nodeName = '老同事' where ClassId = 2"_s}),
              1);
    // The test calls no reload itself. The choice must hang on something other than the old name,
    // or the rename would lose it and the count would change.
    EXPECT_EQ(box->currentText().trimmed(), u"老同事"_s);
    EXPECT_EQ(candidates(), 1);
    EXPECT_EQ(qvtest::child<QLabel>(w, "L_listCount")->text(), u"记录数：1"_s);
    qvtest::shot(w, "group_send_renamed_directory");
}

// While a send runs, the outbox changes at every message and the candidates are read
// again: the customers the user picked with Ctrl and a click, or with Ctrl+A, stay
// picked, and 移到待发列表 moves every one of them.
TEST_F(GroupSendTest, CustomersPickedStayPickedWhileAnotherCounterQueuesAndSends)
{
    const struct {
        const char* name;
        bool all; // Ctrl+A, else a click and a Ctrl+click
        // Rows expected to be selected and then moved; 3 minus this stay behind as candidates, 1
        // in the first case and 0 in the second.
        int moved;
    } cases[] = {{"a click and a Ctrl+click", false, 2}, {"Ctrl+A", true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // Looked up anew in each round, because the grid dies with its window at the end of the
        // round.
        auto* g = qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid");
        ASSERT_EQ(candidates(), 3);
        QTableView* v = g->view();
        const auto click = [&](const QString& name, Qt::KeyboardModifiers mods) {
            const int row = g->model()->findRow(value(u"select CustomId from S_CustomInfo where CustomName = '"_s + name + u"'"_s));
            ASSERT_GE(row, 0);
            // visualRect gives viewport coordinates, so the click goes to the viewport and not to
            // the view itself.
            QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, v->visualRect(g->model()->index(row, 1)).center());
        };
        if (c.all) {
            // Leaves a single row selected, so the three counted below can only come from Ctrl+A.
            click(u"李四"_s, Qt::NoModifier);
            QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier);
        } else {
            click(u"张三丰"_s, Qt::NoModifier);
            click(u"王五"_s, Qt::ControlModifier);
        }
        ASSERT_EQ(g->selectedRows().size(), c.moved);
        // another counter queues a message to a number not listed, then it is sent
        ASSERT_EQ(qvtest::writeElsewhere(dm->ADOConn(), {u"insert into Ready_sms (MobileNo, SmsInfo) values ('13800000009', '你好')"_s}), 1);
        // The log row is one minute old and so within the recent hours, but its number belongs to
        // no customer here: the three candidates must stay as they are.
        ASSERT_EQ(qvtest::writeElsewhere(dm->ADOConn(), {u"delete from Ready_sms where MobileNo = '13800000009'"_s,
                                                         u"insert into s_smslog (isOk, MobileNo, SmsInfo, CurTime) values ('是', '13800000009', '你好', '2026-05-10 10:29:00')"_s}), 2);
        EXPECT_EQ(g->selectedRows().size(), c.moved);
        QTest::mouseClick(qvtest::child<QPushButton>(w, "BB_add"), Qt::LeftButton);
        EXPECT_EQ(sendList(), c.moved);
        EXPECT_EQ(candidates(), 3 - c.moved);
        // A count alone would not notice two wrong customers. The inner order by fixes the order
        // in which group_concat joins the names.
        if (!c.all) {
            EXPECT_EQ(value(u"select group_concat(CustomName, '|') from (select CustomName from Temp_Ready_sms order by CustomName)"_s).toString(),
                      u"张三丰|王五"_s);
        }
        // Puts the staged customers back before the window goes, so the next round starts with
        // three candidates again.
        qvtest::child<QPushButton>(w, "BB_delAll")->click();
        delete w.data();
    }
}

TEST_F(GroupSendTest, FindSortsByNameAndSelectsTheFirstMatch)
{
    open();
    // The blank in front is not part of any stored name; the search has to find 王五 in spite of it.
    qvtest::child<QLineEdit>(w, "E_name")->setText(u" 王"_s);
    qvtest::child<QPushButton>(w, "BB_find")->click();
    const int row = qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid")->currentRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid")->model()->value(row, u"CustomName"_s).toString(),
              u"王五"_s);
}

TEST_F(GroupSendTest, PlaceholderChecksBeforeAnythingIsQueued)
{
    const struct {
        int type;
        const char16_t* text;
        const char16_t* box;
    } cases[] = {
        {5, u"您好", u"您选择了称呼，但短信正文没有字符串?%?，请核对！"},
        {0, u"?%?您好", u"您没有选择称呼类型，但短信正文包含有字符串?%?，请核对！"},
        {0, u"？％？您好", u"您没有选择称呼类型，但短信正文包含有字符串?%?，请核对！"},
        {0, u"您好", u"您没有使用称呼。插入称呼，短信效果将更好。\r\n返回修改短信内容吗？"},
        {0, u"", u"不能发送消息。\n\r\n\r必须填写短信内容。"},
    };
    open();
    boxes->expect();
    // No text has been entered either, yet only the missing customer is reported: the recipients
    // are checked before the text.
    qvtest::child<QPushButton>(w, "BB_ok")->click(); // nobody in the send list
    EXPECT_EQ(boxes->texts(), QStringList{u"不能发送消息。\n\r\n\r必须选择客户。"_s});
    qvtest::child<QPushButton>(w, "BB_addAll")->click();
    for (const auto& c : cases) {
        // The texts of earlier boxes pile up, so they are dropped before the next case compares
        // its single one.
        boxes->clear();
        qvtest::child<QComboBox>(w, "cxCB_head")->setCurrentIndex(c.type);
        qvtest::child<QPlainTextEdit>(w, "M_sms")->setPlainText(QString::fromUtf16(c.text));
        boxes->expect(); // yes to "返回修改" stops too
        qvtest::child<QPushButton>(w, "BB_ok")->click();
        EXPECT_EQ(boxes->texts(), QStringList{QString::fromUtf16(c.box)}) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(value(u"select count(*) from Ready_sms"_s).toInt(), 0);
        // A stopped send leaves the send list whole, which also lets the next case start without
        // staging the customers again.
        EXPECT_EQ(sendList(), 3);
    }
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(w, "M_sms")->toPlainText(), QString());
}

TEST_F(GroupSendTest, ConfirmQueuesReportsBlankNumbersAndGoesOnWithYes)
{
    open();
    qvtest::child<QPushButton>(w, "BB_addAll")->click();
    // The candidates leave out customers without a number, so the blank one is written straight
    // into the staging; the window shows it only after loadSendList, as the fourth row.
    qv::staging::addRecipients(dm->ADOConn(), {{.mobileNo = u" "_s, .customName = u"空号"_s}});
    w->loadSendList();
    EXPECT_EQ(sendList(), 4);
    qvtest::child<QComboBox>(w, "cxCB_head")->setCurrentIndex(5);
    // The hint follows the salutation type: type 5 shows L_tip1, while type 4 in a later test
    // shows L_tip3.
    EXPECT_TRUE(qvtest::child<QLabel>(w, "L_tip1")->isVisibleTo(w));
    EXPECT_FALSE(qvtest::child<QLabel>(w, "L_tip3")->isVisibleTo(w));
    qvtest::child<QPlainTextEdit>(w, "M_sms")->setPlainText(u"？％？：您的积分[积分]"_s);
    // The answers are used in the order they are queued, so the report of blank numbers has to
    // come before the question whether to go on.
    boxes->expect();                 // the blank number
    boxes->answer(qv::MbResult::Yes); // 继续添加吗？
    qvtest::child<QPushButton>(w, "BB_ok")->click();
    EXPECT_EQ(boxes->texts(), (QStringList{u"有1条待发手机号码为空记录，已删除。"_s,
                                           u"短信添加到待发送列表完成，共3条记录。\r\n\r\n继续添加吗？"_s}));
    // Type 5 joins the surname with a title chosen by sex, and [积分] becomes the staged points:
    // 张三丰, 女, 12.5 gives 张小姐 and 12.50. The blank number has no message, 4 - 1 = 3.
    EXPECT_EQ(value(u"select group_concat(SmsInfo, '|') from (select SmsInfo from Ready_sms order by readySmsId)"_s)
                  .toString(),
              u"张小姐：您的积分12.50|李先生：您的积分3.00|王先生：您的积分0.00"_s);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(sendList(), 0);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_recCount")->text(), u"0"_s);
    // the queued customers are no candidates any more
    w->loadCandidates();
    // Their numbers now wait in Ready_sms, which rules them out, and the fourth stored customer
    // has no number.
    EXPECT_EQ(candidates(), 0);
}

// A send that goes on adding reads the candidates again only where the customer list
// opened the window: a customer stored meanwhile shows up then, and only then.
TEST_F(GroupSendTest, OpenedFromTheCustomerListASendThatGoesOnReadsTheCandidatesAgain)
{
    for (const bool fromList : {false, true}) {
        SCOPED_TRACE(fromList ? "from the customer list" : "from elsewhere");
        // The message queued in the first round would keep 张三丰 out of the candidates in the
        // second.
        qv::db::run(dm->ADOConn(), u"delete from Ready_sms"_s);
        open();
        w->setFromCustomerList(fromList);
        pick(u"张三丰"_s);
        qvtest::child<QPushButton>(w, "BB_add")->click();
        ASSERT_EQ(candidates(), 2);
        // Written past the window, which still shows 2 until it reads again.
        customer(u"钱七"_s, u"13900000007"_s, u"男"_s, u"移动"_s, 0); // stored by another counter
        qvtest::child<QPlainTextEdit>(w, "M_sms")->setPlainText(u"hello"_s);
        // The text has no salutation, so this question comes first; No means the send goes on.
        boxes->answer(qv::MbResult::No);  // 返回修改短信内容吗？
        boxes->answer(qv::MbResult::Yes); // 继续添加吗？
        qvtest::child<QPushButton>(w, "BB_ok")->click();
        EXPECT_TRUE(w->isVisible());
        // After a new read these are 李四, 王五 and 钱七, with 张三丰 left out as queued; without one the
        // old two remain.
        EXPECT_EQ(candidates(), fromList ? 3 : 2);
        // Takes the extra customer out again, so the next round also opens with three candidates.
        qv::db::run(dm->ADOConn(), u"delete from S_CustomInfo where CustomName = '钱七'"_s);
        delete w.data();
    }
}

TEST_F(GroupSendTest, NoToGoOnClosesAndEveryCloseEmptiesTheStaging)
{
    open();
    qvtest::child<QPushButton>(w, "BB_addAll")->click();
    qvtest::child<QPlainTextEdit>(w, "M_sms")->setPlainText(u"hello"_s);
    boxes->answer(qv::MbResult::No);  // 返回修改短信内容吗？
    boxes->answer(qv::MbResult::No);  // 继续添加吗？
    qvtest::child<QPushButton>(w, "BB_ok")->click();
    EXPECT_FALSE(w->isVisible());
    // Closing empties only the staging; the messages already queued stay.
    EXPECT_EQ(value(u"select count(*) from Ready_sms"_s).toInt(), 3);

    delete w.data();
    open();
    qvtest::child<QPushButton>(w, "BB_addAll")->click();
    EXPECT_EQ(qv::staging::stagingCount(dm->ADOConn()), 0); // all queued already
    qv::db::run(dm->ADOConn(), u"delete from Ready_sms"_s);
    // The queue was emptied behind the window's back, so the candidates must be read again before
    // BB_addAll finds any.
    w->loadCandidates();
    qvtest::child<QPushButton>(w, "BB_addAll")->click();
    EXPECT_EQ(qv::staging::stagingCount(dm->ADOConn()), 3);
    // Closed without a send this time: the three staged rows must go all the same.
    w->close();
    EXPECT_EQ(qv::staging::stagingCount(dm->ADOConn()), 0);
}

TEST_F(GroupSendTest, SalutationTypeBoxPutsThePlaceholderInFront)
{
    open();
    qvtest::child<QPlainTextEdit>(w, "M_sms")->setPlainText(u"您好"_s);
    qvtest::child<QComboBox>(w, "cxCB_head")->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to get the placeholder inserted.
    emit qvtest::child<QComboBox>(w, "cxCB_head")->activated(4);
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(w, "M_sms")->toPlainText(), u"?%?您好"_s);
    EXPECT_TRUE(qvtest::child<QLabel>(w, "L_tip3")->isVisibleTo(w));
    // Back to no salutation without activated: the text stays, and insertSalutation has no type to
    // work with and reports it.
    qvtest::child<QComboBox>(w, "cxCB_head")->setCurrentIndex(0);
    boxes->expect();
    w->insertSalutation();
    EXPECT_EQ(boxes->texts(), QStringList{u"您没有选择称呼类型！"_s});
    w->insertPoints();
    EXPECT_TRUE(qvtest::child<QPlainTextEdit>(w, "M_sms")->toPlainText().contains(u"[积分]"_s));
}

TEST_F(GroupSendTest, ViewCustomerOpensTheEditorAndKeepsTheCustomerCurrent)
{
    int opened = -1;
    QString caption;
    // Stands in for the customer editor: it notes what it was asked to open and renames the
    // customer as a saved edit would. It holds references to this test's locals, so it must not
    // outlive the test; TearDown clears it.
    qv::registerOpener<qv::OpenCustomerEditor>([&](QWidget*, const qv::OpenCustomerEditor& o) {
        opened = o.customId;
        caption = o.caption;
        qv::db::run(dm->ADOConn(), u"update S_CustomInfo set CustomName = '王五五' where CustomId = ?"_s, {o.customId});
        return qv::OpenCustomerEditor::Result{.saved = true, .customId = o.customId};
    });
    open();
    // Enabled before anything is picked, as the window opens with candidates in its list.
    ASSERT_TRUE(qvtest::child<QPushButton>(w, "BB_view")->isEnabled());
    pick(u"王五"_s);
    qvtest::child<QPushButton>(w, "BB_view")->click();
    EXPECT_EQ(caption, u"编辑客户资料"_s);
    // Looked up under the new name, so the match shows that the opener got the id of the picked
    // customer; -1 would mean it was never called.
    EXPECT_EQ(opened, value(u"select CustomId from S_CustomInfo where CustomName = '王五五'"_s).toInt());
    // Asks for the current row afresh, since reading the list again may move the customer; the new
    // name shows that the list was read and the same customer is still current.
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid")
                  ->model()
                  ->value(qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid")->currentRow(), u"CustomName"_s)
                  .toString(),
              u"王五五"_s);
}
