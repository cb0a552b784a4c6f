// The single SMS, the number list, the queued-SMS editor and the phone chooser,
// offscreen with scripted boxes.
#include "CodePage.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditSms.h"
#include "ModemSim.h"
#include "NoCallerIdLibrary.h"
#include "Openings.h"
#include "PhoneUdpLink.h"
#include "SelectMobile.h"
#include "SendOneSms.h"
#include "SmsState.h"
#include "FileChooser.h"
#include "TxtSms.h"
#include "WindowOpeners.h"
#include "DeviceLinkOpeners.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

// Drives the SMS windows offscreen against the test database; `boxes` is told the expected message
// boxes beforehand and records their texts. The windows are held in QPointers, which turn null
// when a window is deleted, so a test may delete its window early without leaving TearDown a
// dangling pointer.
class ComposeWindowTest : public qvtest::DatabaseTest {
protected:
    void TearDown() override
    {
        // Windows go before the base fixture is torn down. Deleting a null QPointer's data does
        // nothing, so tests that opened neither window need no check.
        delete one.data();
        delete list.data();
        // The chooser is global and the import test's one captures the fixture, so it must not
        // outlive the test.
        qv::setFileChooser({});
        DatabaseTest::TearDown();
    }
    QVariant value(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(dm->ADOConn(), sql, p); }
    int queued() { return value(u"select count(*) from Ready_sms"_s).toInt(); }
    // The row gets nodeId 1 and type 移动; the first test expects the category 我的朋友 for it.
    void customer(const QString& name, const QString& mobile)
    {
        qv::db::run(dm->ADOConn(),
                    u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, MobileType) values (1, ?, ?, '移动')"_s,
                    {name, mobile});
    }
    // Runs dealInput() by hand after filling the number field, so the fields derived from it are
    // set before the window shows. It overwrites `one` without deleting the old window: a test
    // that opens several must delete each one first.
    TFSendOneSms* openOne(const QString& numbers, const QString& text)
    {
        one = new TFSendOneSms;
        qvtest::child<QLineEdit>(one, "E_num")->setText(numbers);
        one->dealInput();
        qvtest::child<QPlainTextEdit>(one, "M_sms")->setPlainText(text);
        one->show();
        return one;
    }
    QPointer<TFSendOneSms> one;
    QPointer<TFTxtSms> list;
};

} // namespace

TEST_F(ComposeWindowTest, TwoNumbersOneKnownQueueTwoRows)
{
    customer(u"O'Neil"_s, u"13900000001"_s);
    // The second number has no customer row, so name and category become 未知, yet its type is still
    // found despite the +86. The apostrophes and the percent sign must come through to the queue
    // unchanged.
    openOne(u"13900000001;+8613300000002"_s, u"O'Neil您好，100% 'ok'"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(one, "E_name")->text(), u"O'Neil;未知"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(one, "E_cat")->text(), u"我的朋友;未知"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(one, "E_numType")->text(), u"移动;联通"_s);
    // Characters are counted, not bytes: O'Neil 6, 您好， 3, 100% 4, the space 1 and 'ok' 4 make 18.
    // Chinese in the text makes the limit 70.
    EXPECT_EQ(qvtest::child<QLabel>(one, "ST_showNum")->text(), u"(中文：18/70)"_s);
    qvtest::shot(one, "send_one_sms");
    boxes->expect();
    qvtest::child<QPushButton>(one, "BB_later")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"短信添加到待发送列表完成。"_s});
    EXPECT_EQ(one->result(), QDialog::Accepted);
    // The inner select fixes the row order before group_concat joins the rows. The number is
    // queued as typed, with its +86.
    EXPECT_EQ(value(u"select group_concat(CustomName || '/' || MobileNo || '/' || SmsInfo, '|') from "
                    u"(select * from Ready_sms order by readySmsId)"_s)
                  .toString(),
              u"O'Neil/13900000001/O'Neil您好，100% 'ok'|未知/+8613300000002/O'Neil您好，100% 'ok'"_s);
}

TEST_F(ComposeWindowTest, NumberFieldEdgeCases)
{
    // One trailing semicolon is accepted and gives one row, but a second one leaves an empty
    // entry, which is refused as not being 11 digits. An empty field gets a message of its own.
    const struct {
        const char16_t* numbers;
        int rows;
        const char16_t* box;
    } cases[] = {
        {u"13900000001;", 1, u"短信添加到待发送列表完成。"},
        {u"13900000001;;", 0, u"手机号码必须为11位数字:"},
        {u";;", 0, u"手机号码必须为11位数字:"},
        {u"", 0, u"请填写手机号码。"},
    };
    for (const auto& c : cases) {
        // Rows queued by the case before would otherwise be counted in this one.
        qv::db::run(dm->ADOConn(), u"delete from Ready_sms"_s);
        boxes->clear();
        openOne(QString(), u"hello"_s);
        // The numbers are set after openOne() has run dealInput() on an empty field, so the click
        // has to work from the field's current text.
        qvtest::child<QLineEdit>(one, "E_num")->setText(QString::fromUtf16(c.numbers));
        boxes->expect();
        qvtest::child<QPushButton>(one, "BB_later")->click();
        EXPECT_EQ(boxes->texts(), QStringList{QString::fromUtf16(c.box)}) << QString::fromUtf16(c.numbers).toStdString();
        EXPECT_EQ(queued(), c.rows);
        delete one.data();
    }
}

TEST_F(ComposeWindowTest, EmptyTextAndLongTextQuestions)
{
    openOne(u"13900000001"_s, QString());
    boxes->expect();
    qvtest::child<QPushButton>(one, "BB_later")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"不能发送消息。\n\r\n\r必须填写短信内容。"_s});
    boxes->clear();
    // 71 characters is one past the limit of 70 for Chinese text, which brings up the question
    // about sending in parts.
    qvtest::child<QPlainTextEdit>(one, "M_sms")->setPlainText(QString(71, u'中'));
    // The answer must be in place before the click, because the question comes up while the click
    // is being handled. No leaves the queue empty and the window open.
    boxes->answer(qv::MbResult::No);
    qvtest::child<QPushButton>(one, "BB_later")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"中文短信内容超过70字将分批发送，继续吗？"_s});
    EXPECT_EQ(queued(), 0);
    EXPECT_TRUE(one->isVisible());
}

TEST_F(ComposeWindowTest, SendNowWithRowsWaitingAndNoQueuesNothing)
{
    // These five rows give the 5 in the question. The count must still be 5 after No, which shows
    // that the new message was not added either.
    qv::db::run(dm->ADOConn(), u"insert into Ready_sms (SmsInfo, MobileNo) values ('a', '1'), ('a', '2'), ('a', '3'), "
                               u"('a', '4'), ('a', '5')"_s);
    openOne(u"13900000001"_s, u"hello"_s);
    boxes->answer(qv::MbResult::No);
    qvtest::child<QPushButton>(one, "BB_now")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"已存在5条待发短信，现在要立即发送吗？"_s});
    EXPECT_EQ(queued(), 5);
    EXPECT_TRUE(one->isVisible());
    EXPECT_NE(one->result(), QDialog::Accepted);
}

TEST_F(ComposeWindowTest, ViewOnlyAndTheKeysOfTheNumberField)
{
    qv::devicelink::registerDeviceLinkOpeners();
    openOne(QString(), QString());
    one->setViewOnly(true);
    EXPECT_FALSE(qvtest::child<QPushButton>(one, "BB_later")->isEnabled());
    EXPECT_FALSE(qvtest::child<QPushButton>(one, "BB_now")->isEnabled());
    qvtest::child<QLineEdit>(one, "E_num")->setFocus();
    // The letters a and b are dropped; digits, the apostrophe, the semicolon and the bracket stay,
    // so nine keys leave seven characters.
    QTest::keyClicks(qvtest::child<QLineEdit>(one, "E_num"), u"139a0'b;("_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(one, "E_num")->text(), u"1390';("_s);
    qv::clearOpeners();
}

TEST_F(ComposeWindowTest, PickerHandOverGoesIntoTheNumberField)
{
    customer(u"张三"_s, u"13900000001"_s);
    bool asked = false;
    qv::registerOpener<qv::OpenCustomerList>([&](QWidget*, const qv::OpenCustomerList& o) {
        // A request without bookFlag counts as no, so `asked` turns true only when the flag is set
        // to true and the customer picker is wanted.
        asked = o.bookFlag.value_or(false) && o.picker == qv::OpenCustomerList::Picker::Customer;
        // the list hands the chosen customer back
        return qv::OpenCustomerList::Result{.picked = qv::PickedCustomer{.mobile = u"13900000001"_s}};
    });
    one = new TFSendOneSms;
    qvtest::child<QLineEdit>(one, "E_num")->setText(u"13300000002"_s);
    // click() does nothing on a disabled button, so the test stops here rather than fail later for
    // a less obvious reason.
    ASSERT_TRUE(qvtest::child<QPushButton>(one, "BB_book")->isEnabled());
    qvtest::child<QPushButton>(one, "BB_book")->click();
    EXPECT_TRUE(asked);
    // The picked number is appended after a semicolon and the names follow in the same order,
    // without the test calling dealInput().
    EXPECT_EQ(qvtest::child<QLineEdit>(one, "E_num")->text(), u"13300000002;13900000001"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(one, "E_name")->text(), u"未知;张三"_s);
    // The opener holds a reference to the local `asked`, so it has to go before the test returns.
    qv::clearOpeners();
}

TEST_F(ComposeWindowTest, NumberListAsksOnlyTheNonDigitQuestion)
{
    list = new TFTxtSms;
    list->show();
    qvtest::child<QPlainTextEdit>(list, "M_sms")->setPlainText(u"list 'text' 50%"_s);
    // Four lines: a good number, a blank one, one ending in a letter and one with spaces around
    // it. The label counts all four, but only three are queued later: the blank is skipped and the
    // spaces are trimmed.
    qvtest::child<QPlainTextEdit>(list, "M_mobileNoList")->setPlainText(u"13900000001\n\n1390000000a\n 13900000003 "_s);
    EXPECT_EQ(qvtest::child<QLabel>(list, "L_count")->text(), u"记录数：4"_s);
    qvtest::shot(list, "txt_sms");
    // Yes means going back to check: nothing is queued and the offending line is left selected for
    // the user.
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(list, "BB_ok")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"手机号码1390000000a包含非数字a，返回检查吗？"_s});
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(list, "M_mobileNoList")->textCursor().selectedText(), u"1390000000a"_s);
    EXPECT_EQ(queued(), 0);
    boxes->clear();
    // No carries on with the number as it stands, so 1390000000a is queued along with the others.
    boxes->answer(qv::MbResult::No);
    boxes->expect();
    qvtest::child<QPushButton>(list, "BB_ok")->click();
    EXPECT_EQ(boxes->texts().last(), u"短信添加到待发送列表完成。"_s);
    EXPECT_EQ(value(u"select group_concat(MobileNo, ',') from (select MobileNo from Ready_sms order by readySmsId)"_s)
                  .toString(),
              u"13900000001,1390000000a,13900000003"_s);
    EXPECT_EQ(value(u"select count(*) from Ready_sms where SmsInfo = ?"_s, {u"list 'text' 50%"_s}).toInt(), 3);
}

TEST_F(ComposeWindowTest, NumberListImportReadsTheSystemCodePage)
{
    writeFile(u"numbers.txt"_s, "13900000001\r\n" + qv::toCodePage(u"备注"_s) + "\r\n");
    qv::setFileChooser([this](QWidget*, const qv::FileQuestion&) { return qv::FileChoice{path(u"numbers.txt"_s), {}}; });
    list = new TFTxtSms;
    boxes->expect();
    qvtest::child<QPushButton>(list, "BB_import")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"导入完成。"_s});
    // The CRLF line ends arrive as plain line breaks and the last one adds no empty line, hence
    // two records.
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(list, "M_mobileNoList")->toPlainText(), u"13900000001\n备注"_s);
    EXPECT_EQ(qvtest::child<QLabel>(list, "L_count")->text(), u"记录数：2"_s);
    boxes->clear();
    boxes->expect();
    qvtest::child<QPushButton>(list, "BB_ok")->click();
    boxes->answer(qv::MbResult::No); // the length of "备注"
    boxes->answer(qv::MbResult::No); // its first character
    boxes->answer(qv::MbResult::No); // its second
    boxes->expect();
    qvtest::child<QPushButton>(list, "BB_ok")->click();
    // The message field was never filled, so even with each number question answered No the click
    // ends at the missing text and queues nothing.
    EXPECT_EQ(boxes->texts().last(), u"不能发送消息。\n\r\n\r必须填写短信内容。"_s);
    EXPECT_EQ(queued(), 0);
}

TEST_F(ComposeWindowTest, QueuedSmsEditorOnWaitingClaimedAndSentRows)
{
    // Only a waiting row may be changed. A claimed row has sendMark 'run' and a sent one is gone
    // from the queue; for both the editor reports an error and is not accepted.
    const struct {
        const char* state;
        const char16_t* box;
        bool saved;
    } cases[] = {{"waiting", u"修改完成！", true}, {"claimed", u"更新出错。", false}, {"sent", u"更新出错。", false}};
    for (const auto& c : cases) {
        qv::db::run(dm->ADOConn(), u"insert into Ready_sms (SmsInfo, MobileNo) values ('old', '13900000001')"_s);
        const int id = value(u"select max(readySmsId) from Ready_sms"_s).toInt();
        if (qstrcmp(c.state, "claimed") == 0)
            qv::db::run(dm->ADOConn(), u"update Ready_sms set sendMark = 'run' where readySmsId = ?"_s, {id});
        boxes->clear();
        QPointer<TFEditSms> w = new TFEditSms;
        w->setSMS(QString::number(id), u"张三"_s, u"old"_s, u"13900000001"_s);
        // The row is deleted after setSMS(), so the editor already holds an id whose row vanishes
        // before saving.
        if (qstrcmp(c.state, "sent") == 0)
            qv::db::run(dm->ADOConn(), u"delete from Ready_sms where readySmsId = ?"_s, {id});
        w->show();
        qvtest::child<QPlainTextEdit>(w, "M_sms")->setPlainText(u"new 'text'"_s);
        EXPECT_EQ(qvtest::child<QLabel>(w, "ST_showNum")->text(), u"(英文：10/160)"_s);
        boxes->expect();
        qvtest::child<QPushButton>(w, "BB_save")->click();
        EXPECT_EQ(boxes->texts(), QStringList{QString::fromUtf16(c.box)}) << c.state;
        EXPECT_EQ(w->result() == QDialog::Accepted, c.saved) << c.state;
        // Looks the row up by id because rows of earlier cases stay in the table. The doubled
        // apostrophes are SQL's way of writing one.
        EXPECT_EQ(value(u"select count(*) from Ready_sms where readySmsId = ? and SmsInfo = 'new ''text'''"_s, {id}).toInt(),
                  c.saved ? 1 : 0)
            << c.state;
        delete w.data();
    }
}

TEST_F(ComposeWindowTest, PhoneChooserHandsBackTheTickedOnes)
{
    qv::devicelink::registerDeviceLinkOpeners();
    TFSelectMobile w;
    // The flag is the initial tick: 手机B starts ticked and 手机C is ticked through the table below,
    // so both names come back in list order.
    w.setPhones({{u"手机A"_s, false}, {u"手机B"_s, true}, {u"手机C"_s, false}});
    qvtest::child<QTableWidget>(&w, "DBG_mobile")->item(2, 1)->setCheckState(Qt::Checked);
    EXPECT_EQ(w.selectedNames(), (QStringList{u"手机B"_s, u"手机C"_s}));
    // A new list replaces the old one along with its ticks, so nothing is selected and OK is
    // refused.
    w.setPhones({{u"手机A"_s, false}});
    boxes->expect();
    w.BB_okClick();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择手机。"_s});
    EXPECT_NE(w.result(), QDialog::Accepted);
    qv::clearOpeners();
}

// ---- "立即发送" against the simulated modem ----

namespace {

using NoLibrary = qvtest::NoCallerIdLibrary;

// Adds a running TFSmsState wired to a simulated modem. SetUp first maps COM7 to the simulator's
// device and selects that port in the database, then installs the static hooks, and only then
// creates the state window.
class SendNowTest : public ComposeWindowTest {
protected:
    void SetUp() override
    {
        ComposeWindowTest::SetUp();
        ASSERT_TRUE(modem.start());
        writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() + "\r\n");
        qv::setCallerIdLibraryMaker([] { return std::make_unique<NoLibrary>(); });
        TFSmsState::setLocalAddressLister([] { return QStringList{u"192.168.1.20"_s}; });
        // Set before the state window is built, as are the two hooks above, so that its
        // construction already sees them.
        TFSmsState::setDefaultTimeScale(0.02, 2.0);
        qv::db::run(dm->ADOConn(), u"update S_ComSetup set Comport = 'COM7', ComRate = 115200"_s);
        ASSERT_TRUE(dm->SelectComSetup());
        state = std::make_unique<TFSmsState>();
        state->PhoneLink->setBindAddress(QHostAddress::LocalHost);
        state->PhoneLink->setServicePort(0);
        state->setLoopSleeper([](int) {});
        // Bring-up advances through the event loop, so events are pumped until it has finished.
        while (state->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        qvtest::child<QLineEdit>(state.get(), "edtInterval")->setText(u"0"_s);
        qvtest::child<QLineEdit>(state.get(), "edtInterval2")->setText(u"0"_s);
    }
    void TearDown() override
    {
        // The state window goes first, while the modem and the database it works with still exist.
        state.reset();
        // These hooks are static and would otherwise carry over into later tests.
        qv::setCallerIdLibraryMaker(nullptr);
        TFSmsState::setLocalAddressLister(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        modem.stop();
        ComposeWindowTest::TearDown();
    }
    qvsim::ModemSimulator modem;
    // Declared after the modem, so it is also destroyed before it.
    std::unique_ptr<TFSmsState> state;
};

} // namespace

TEST_F(SendNowTest, SendNowStartsARunAndTheMessageArrives)
{
    // a number the modem must never get: queued, but the run leaves it out
    openOne(u"13900000001;139'00"_s, u"hello now"_s);
    boxes->expectAny();
    qvtest::child<QPushButton>(one, "BB_now")->click();
    EXPECT_TRUE(boxes->saw(u"操作完成，请到待发短信列表或者已发短信窗口中查看发送情况。"_s));
    EXPECT_EQ(one->result(), QDialog::Accepted);
    QElapsedTimer t;
    t.start();
    // Waits for both the run and its loop to end, for at most 60 seconds; the loop pointer may be
    // null. Events must keep being processed here, or the run's queued signals would not be
    // delivered.
    while ((state->sendRunActive() || (state->sendLoop() && state->sendLoop()->isRunning())) && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // One more pass delivers what was posted just as the run ended.
    QCoreApplication::processEvents();
    ASSERT_FALSE(state->sendRunActive());
    // Two numbers were entered but only the valid one may reach the modem, so exactly one message
    // is expected.
    ASSERT_EQ(modem.messages().size(), 1);
    EXPECT_FALSE(modem.received().contains("139'00"));
    EXPECT_EQ(value(u"select count(*) from s_smslog where isOk = '是' and MobileNo = '13900000001'"_s).toInt(), 1);
}
