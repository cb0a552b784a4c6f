// The dialing window on a scripted device link: the customer's numbers and dial
// strings, dialing through each kind of device, the call-state messages, the call
// record and the customer's last contact, refusals, recording and closing.
#include "Browser.h"
#include "DatabaseTest.h"
#include "DialSetup.h"
#include "DialUp.h"
#include "FilingDialogs.h"
#include "FakeCapture.h"
#include "FakeDialServices.h"
#include "CallRecording.h"
#include "Recorder.h"

#include "Clock.h"
#include "CodePage.h"
#include "Db.h"
#include "ListFile.h"
#include "WinMessages.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"
#include "Openings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QApplication>

using namespace Qt::StringLiterals;
using qv::tel::MobileDialKind;
using qvtest::child;

namespace {

// Month, day, hour, minute and second are all single digits, so the expected texts show which
// formats pad with zeros: the database stores "2024-03-05 09:07:02", while a recording's file name
// carries the unpadded 202435972.
const QDateTime kDialUpStart(QDate(2024, 3, 5), QTime(9, 7, 2));

// "通话时长：" and the seconds in the regional long time format
QString lengthLine(qint64 seconds)
{
    // The expected line is built with the same formatting calls as the program's own and not as a
    // fixed text, so the comparison holds under whatever regional time format the test machine
    // has.
    return u"通话时长："_s + qv::tel::elapsedText(seconds, qv::tel::regionalLongTimeFormat());
}

// The fixture swaps everything outside the window for something scripted: the sound device, the
// clock, the pauses and the dial services. A test usually sets the link kind with comSetup(),
// opens the window, then clicks buttons or posts device messages, and reads the outcome from the
// memo, the two database tables and the list of sent commands. The fixture object is built anew
// for each test, so nothing sent in one test is seen by the next.
class DialUpWindow : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base class goes first because addCustomer() below already runs its insert on dm's
        // connection.
        DatabaseTest::SetUp();
        script = std::make_shared<qvtest::FakeCaptureScript>();
        // The default capture device is a setting outside the window, so it is put in place before
        // open(); a test that wants another device replaces it before opening too.
        qv::tel::setDefaultCaptureDevice(qvtest::fakeCaptureDevice(script));
        // With the clock fixed, time moves only by Clock::advance(), so call lengths and stored
        // dates can be compared exactly.
        qv::Clock::setFixed(kDialUpStart);
        // The replacement takes the requested length and returns at once, so a pause in the
        // dialing code costs the tests no time.
        TFDialUp::setPause([](int) {});
        customer = addCustomer(u"张三"_s, u"13800138000"_s, u"88886666"_s);
        // local area code 021, outside line 9, long distance 17909
        writeSetup({u"021"_s, {}, u"9"_s, u"17909"_s, {}, {}});
    }
    void TearDown() override
    {
        // Tests that delete the window themselves leave the QPointer null, and this block is then
        // skipped.
        if (w) {
            // A test cut short by a failed ASSERT can leave a call open with this button still
            // enabled. While a call waits for its hang-up the window refuses to close, so the
            // button is turned off before the window is destroyed.
            qvtest::child<QPushButton>(w, "BB_hangUp")->setEnabled(false);
            delete w.data();
        }
        // The hooks and openers are put back after the window is gone, and the database goes last,
        // so the window is destroyed while everything it was opened with is still there.
        TFDialUp::setPause(nullptr);
        qv::clearOpeners();
        qv::tel::setDefaultCaptureDevice(qv::tel::systemCaptureDevice());
        DatabaseTest::TearDown();
    }

    // Adds a customer to the directory with the smallest ClassId and returns the new row's id.
    // MyInt2 starts at 9, a value no test expects afterwards, so a later 0 proves that the dial
    // wrote it and that it was not there from the start.
    qint64 addCustomer(const QString& name, const QString& mobile, const QString& tel)
    {
        return qv::db::run(dm->ADOConn(),
                           u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, ContactTel, MyInt2) "
                           u"values ((select min(ClassId) from S_ClassType), ?, ?, ?, 9)"_s,
                           {name, mobile, tel})
            .lastInsertId()
            .toLongLong();
    }
    // Replaces the stored dial settings, which the tests do before open(). The fields are
    // positional: first the local area code, second the default phone of the WLAN link, third the
    // outside line, fourth the long-distance prefix. ASSERT needs a function returning void; a
    // failure leaves this helper but does not by itself stop the calling test.
    void writeSetup(qv::tel::DialSetup s)
    {
        ASSERT_TRUE(qv::tel::writeDialSetup(qv::tel::dialSetupFile(), s, qv::tel::DialWindow::DialUp));
    }
    // The phone link kind and the caller-ID device of the communication settings.
    void comSetup(const QString& phoneKind, const QString& equip = {})
    {
        // There is no where clause, so every row of S_ComSetup gets the same link kind and device.
        // Leaving out equip clears the caller-ID device set by an earlier call.
        qv::db::run(dm->ADOConn(), u"update S_ComSetup set userDefField2 = ?, PortType3 = ?"_s, {phoneKind, equip});
        // The table was changed behind dm's back, so dm has to select the settings again before a
        // window is opened on them.
        ASSERT_TRUE(dm->SelectComSetup());
    }
    // The defaults are the customer from SetUp(), with an area code equal to the local one, so the
    // plain call gives a call within the town. The window has no parent, and w is simply
    // overwritten: a test that opens a second window must delete the first, or TearDown() will not
    // find it.
    TFDialUp* open(const QString& tel = u"88886666"_s, const QString& mobile = u"13800138000"_s,
                   const QString& code = u"021"_s)
    {
        w = new TFDialUp;
        // A short poll interval keeps the tests that record from waiting on the recorder.
        w->recorder()->setPollInterval(2);
        // The labels and numbers come from these arguments and not from the customer's row, which
        // lets a test show other numbers while the id still points at the row that dialing
        // updates.
        w->setTelNo(u"张三"_s, u"经理"_s, u"大华公司"_s, u"男"_s, QString::number(customer), tel, mobile, code,
                    nodeOf(customer));
        return w;
    }
    QString nodeOf(qint64 id)
    {
        return qv::db::scalar(dm->ADOConn(), u"select nodeId from S_CustomInfo where CustomId = ?"_s, {id}).toString();
    }
    // Posts a message as a device would and runs the event loop once, so the window has handled it
    // when the call returns and the next line can check the result.
    void post(int msg, qintptr wParam = 0, qintptr lParam = 0)
    {
        qv::postMessage(w, msg, wParam, lParam);
        QCoreApplication::processEvents();
    }
    // Splitting an empty text still gives one empty line, so lastMemo() can take the last element
    // without checking for an empty list.
    QStringList memo() const { return qvtest::child<QPlainTextEdit>(w, "M_state")->toPlainText().split(u'\n'); }
    QString lastMemo() const { return memo().constLast(); }
    // the window's call records: userDefField1, userDefField2, RecordTime, FileName
    QList<QStringList> records()
    {
        // Each row has a fifth value besides the four named above, the customId. A database null
        // reads as an empty string, so an expected {} or QString() stands for a column not filled
        // in. Rows come in order of creation, so value(0) is the oldest, and on an empty table it
        // is an empty list that fails the comparison without crashing.
        QList<QStringList> out;
        QSqlQuery q = qv::db::run(dm->ADOConn(),
                                  u"select userDefField1, userDefField2, RecordTime, FileName, customId "
                                  u"from s_telRecord order by TelRecordID"_s);
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString(), q.value(4).toString()};
        return out;
    }
    // LastTraceDate, AlarmDate, MyInt2 of the customer
    QStringList lastContact()
    {
        QSqlQuery q = qv::db::run(dm->ADOConn(),
                                  u"select LastTraceDate, AlarmDate, MyInt2 from S_CustomInfo where CustomId = ?"_s,
                                  {customer});
        // With no such customer the list is empty, and value(n) on it gives an empty string that
        // matches none of the expected values.
        if (!q.next())
            return {};
        return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    }

    // Shared with the fake capture device made from it, so it stays alive as long as either side
    // holds it.
    std::shared_ptr<qvtest::FakeCaptureScript> script;
    // Stands in for the devices. sent collects each command with a prefix for its route, such as
    // "mobile:", "box:", "callid:" or "wifi:". handle is the window that call-state messages go
    // to: set by a dial, null again once the call has ended. The other members script the answers.
    qvtest::FakeDialServices dev;
    qint64 customer = 0;
    // A QPointer turns null when the window is deleted, so deleting it in a test and again in
    // TearDown() cannot hit the same object twice.
    QPointer<TFDialUp> w;
};

} // namespace

TEST_F(DialUpWindow, ShowsTheCustomerAndShapesTheChosenNumber)
{
    comSetup(u"常规"_s);
    open();
    EXPECT_STREQ(w->metaObject()->className(), "TFDialUp");
    EXPECT_EQ(w->windowTitle(), u"自动拨号"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblName")->text(), u"张三"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblPosition")->text(), u"经理"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblCompany")->text(), u"大华公司"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblSex")->text(), u"男"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblAreaCode")->text(), u"021"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblMobile")->text(), u"13800138000"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblTel")->text(), u"88886666"_s);
    EXPECT_EQ(memo().first(), u"BrelvoCRM拨号提示："_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtLocalCode")->text(), u"021"_s);

    // One row for the mobile and one for the desk number, the mobile first and selected. The area
    // code gets no row here because it came in its own argument.
    ASSERT_EQ(qvtest::child<QListWidget>(w, "LB_numbers")->count(), 2);
    EXPECT_EQ(qvtest::child<QListWidget>(w, "LB_numbers")->currentRow(), 0);
    // a local mobile number: outside line on the desk, alone on the mobile side
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_deskDial")->text(), u"913800138000"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_mobileDial")->text(), u"13800138000"_s);
    qvtest::child<QListWidget>(w, "LB_numbers")->setCurrentRow(1);
    // setCurrentRow() emits no click, so the handler that rebuilds both dial strings is called by
    // hand.
    w->LB_numbersClick();
    // Customer and local area code are both 021, so neither the prefix 17909 nor the code is
    // added: 9 + 88886666 for the desk, the bare number for the mobile side.
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_deskDial")->text(), u"988886666"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_mobileDial")->text(), u"88886666"_s);

    // The state of a window in which nothing has been dialed or recorded: the hang-up and
    // recording buttons are off, the dial buttons are on.
    const struct {
        const char* name;
        QString caption;
        bool enabled;
    } buttons[] = {
        {"BB_deskDial", u"座机拨打"_s, true},   {"BB_mobileDial", u"手机拨打(&D)"_s, true},
        {"BB_hangUp", u"挂机(&Z)"_s, false},    {"BB_changeNode", u"更改"_s, false},
        {"BB_addHis", u"添加交流记录F1"_s, true}, {"BB_viewCustom", u"查看客户"_s, true},
        {"BB_sms", u"发短信"_s, true},         {"BB_help", u"帮助"_s, true},
        {"btnRecord", u"开始录音"_s, false},    {"btnStop", u"停止"_s, false},
        {"btnPlay", u"播放"_s, false},          {"btnDelete", u"删除"_s, false},
        {"btnVoicePlay", u"播放(&P)"_s, true},  {"btnVoiceFile", u"选择语音文件"_s, true},
        {"btnSubject", u"通话摘要："_s, false},
    };
    for (const auto& b : buttons) {
        // A name without a button is passed over, so the table checks captions and states but does
        // not prove that each button exists.
        if (auto* c = child<QPushButton>(w, b.name)) {
            EXPECT_EQ(c->text(), b.caption) << b.name;
            EXPECT_EQ(c->isEnabled(), b.enabled) << b.name;
        }
    }
    EXPECT_TRUE(qvtest::child<QPushButton>(w, "BB_sms")->isEnabled());
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblTime")->text(), u"0:00:00"_s);
    EXPECT_EQ(child<QCheckBox>(w, "chkAutoRec")->text(), u"手机或无线固话自动录音"_s);
    EXPECT_FALSE(qvtest::child<QCheckBox>(w, "chkAutoPlay")->isVisibleTo(w)); // a plain serial phone plays nothing
    EXPECT_TRUE(qvtest::child<QLineEdit>(w, "E_nodeName")->text().size() > 0);
}

TEST_F(DialUpWindow, AreaCodeFoundInTheDeskNumber)
{
    comSetup(u"常规"_s);
    // No area code and no mobile number are given, so the window has to take the code from the
    // part before the hyphen.
    open(u"010-88886666"_s, {}, {});
    EXPECT_EQ(w->customerAreaCode(), u"010"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblAreaCode")->text(), u"010"_s);
    // Splitting "010-88886666" gives two rows. The second is selected, since the first is just the
    // area code and not a number to dial.
    ASSERT_EQ(qvtest::child<QListWidget>(w, "LB_numbers")->count(), 2);
    EXPECT_EQ(qvtest::child<QListWidget>(w, "LB_numbers")->item(0)->text(), u"010"_s);
    EXPECT_EQ(qvtest::child<QListWidget>(w, "LB_numbers")->currentRow(), 1);
    // another town: the long-distance prefix and the area code
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_deskDial")->text(), u"91790901088886666"_s);
    // The desk string above is 9 + 17909 + 010 + 88886666. The mobile side takes neither the
    // outside line nor the long-distance prefix, just the area code and the number.
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_mobileDial")->text(), u"01088886666"_s);
}

namespace {
// One kind of serial device: the two check boxes that select it, the command expected for dialing,
// the message by which it reports the connect, and the command that ends its call.
struct SerialCase {
    const char* name;
    bool cdma, gsm;
    QString command;
    MobileDialKind kind;
    int connectMessage;
    QString hangUpCommand;
};
// Only the plain modem command has a semicolon before the carriage return; in the AT command set
// it makes the modem dial and return to command state, so that a later ATH0 is still understood.
// The GSM desk phone shares that hang-up command but reports its connect with a message of its
// own.
const SerialCase kSerialCases[] = {
    {"modem or phone", false, false, u"ATDT13800138000;\r"_s, MobileDialKind::SerialPhone, qv::WM_DIAL_CONNECTED,
     u"ATH0\r"_s},
    {"CDMA desk phone", true, false, u"AT+CALLOUT=13800138000\r"_s, MobileDialKind::CdmaDesk, qv::WM_DIAL_CONNECTED,
     u"AT+CALLEND\r"_s},
    {"GSM desk phone", false, true, u"AT^CRMD13800138000\r"_s, MobileDialKind::GsmDesk, qv::WM_FWT_CONNECTED,
     u"ATH0\r"_s},
};
} // namespace

TEST_F(DialUpWindow, SerialDialFollowedToItsEnd)
{
    comSetup(u"常规"_s);
    for (const auto& c : kSerialCases) {
        SCOPED_TRACE(c.name);
        // Database, clock and dev are shared by all rounds of the loop, so each round clears the
        // records, turns the clock back and empties the sent commands before it opens a window.
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        qv::Clock::setFixed(kDialUpStart);
        dev.sent.clear();
        open();
        // Both boxes are set in every round, also to false, so the kind of device does not depend
        // on what the window loaded.
        qvtest::child<QCheckBox>(w, "chkCdma")->setChecked(c.cdma);
        qvtest::child<QCheckBox>(w, "chkGsm")->setChecked(c.gsm);
        qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
        EXPECT_EQ(dev.sent, QStringList{u"mobile:"_s + c.command});
        EXPECT_EQ(dev.handle, w.data());
        EXPECT_EQ(w->mobileKind(), c.kind);
        EXPECT_EQ(lastMemo(), u"手机拨号指令完成。"_s);
        EXPECT_TRUE(qvtest::child<QPushButton>(w, "BB_hangUp")->isEnabled());
        // The timer that starts the automatic recording runs after a dial through the first two
        // kinds, but not for the GSM desk phone.
        EXPECT_EQ(qvtest::child<QTimer>(w, "tmrAutoRec")->isActive(), c.kind != MobileDialKind::GsmDesk);
        // The modal result is 1 as soon as a dial has written to the database; without a change it
        // would be 2.
        EXPECT_EQ(w->modalCode(), 1);
        EXPECT_EQ(records(), (QList<QStringList>{{u"13800138000"_s, u"手机去电"_s, {}, {}, QString::number(customer)}}));
        // The dial alone already writes the last contact: both dates take the clock's time and
        // MyInt2 goes to 0, in the first round from the 9 it was created with.
        EXPECT_EQ(lastContact(), (QStringList{u"2024-03-05 09:07:02"_s, u"2024-03-05 09:07:02"_s, u"0"_s}));

        // connected after 5 s, ended by the device after 75 s more
        qv::Clock::advance(5000);
        post(c.connectMessage);
        EXPECT_EQ(lastMemo(), u"接通。"_s);
        qv::Clock::advance(75000);
        post(qv::WM_DIAL_CALLEND);
        // The end line is searched for in the whole memo because a line about the call's length
        // may follow it.
        EXPECT_TRUE(memo().contains(u"通话结束。"_s)) << memo().join(u'|').toStdString();
        EXPECT_FALSE(qvtest::child<QPushButton>(w, "BB_hangUp")->isEnabled());
        EXPECT_EQ(dev.handle, nullptr);
        // The length counts from the connect, not from the dial: 75 of the 80 seconds, stored as
        // 0:01:15 in the record and as 75 with the customer. The contact date moves to the end of
        // the call, 09:07:02 plus 80 s, which is 09:08:22.
        EXPECT_EQ(records().value(0).value(2), u"0:01:15"_s);
        EXPECT_EQ(lastContact().value(2), u"75"_s);
        EXPECT_EQ(lastContact().value(0), u"2024-03-05 09:08:22"_s);

        // the button hangs up by the kind's command
        qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
        // The dial just made is dropped from the list, so what remains is the hang-up command by
        // itself.
        dev.sent.clear();
        qvtest::child<QPushButton>(w, "BB_hangUp")->click();
        EXPECT_EQ(dev.sent, QStringList{u"only:"_s + c.hangUpCommand});
        EXPECT_TRUE(memo().contains(u"通话结束。"_s));
        delete w.data();
    }
}

TEST_F(DialUpWindow, GsmDeskPhoneHungUpBeforeItsConnectReport)
{
    comSetup(u"常规"_s);
    open();
    qvtest::child<QCheckBox>(w, "chkGsm")->setChecked(true);
    qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
    qv::Clock::advance(30000);
    post(qv::WM_DIAL_CONNECTED); // not the desk phone's report: it counts only for the others
    qvtest::child<QPushButton>(w, "BB_hangUp")->click();
    // Thirty seconds have passed since the dial, yet without the matching connect report the call
    // counts as not answered: the record keeps an empty RecordTime and the customer gets 0
    // seconds.
    EXPECT_EQ(memo().mid(memo().size() - 2), (QStringList{u"通话结束。"_s, u"未接通。"_s}));
    EXPECT_EQ(records().value(0).value(2), QString());
    EXPECT_EQ(lastContact().value(2), u"0"_s);
    // a connect report the window no longer waits for changes nothing
    post(qv::WM_FWT_CONNECTED);
    EXPECT_NE(lastMemo(), u"接通。"_s);
}

TEST_F(DialUpWindow, DialStringsThatAreNotNumbersReachNoDevice)
{
    const QString bad = u"拨打的号码只能为数字，逗号，*，#"_s;
    // Digits, comma, * and # are accepted. A semicolon or carriage return in the string would end
    // the dial command early and turn the rest into a command of its own, and hyphens typed into
    // the dial field are refused as well. A lone blank counts as no number chosen and gets the
    // other message.
    const struct {
        QString dial;
        QString refusal;
    } cases[] = {
        {u"13800138000;ATH"_s, bad},
        {u"13800138000\rATZ"_s, bad},
        {u"ATDT13800138000"_s, bad},
        {u"138-0013-8000"_s, bad},
        {u" "_s, u"请选择要拨打的号码。"_s},
    };
    comSetup(u"常规"_s);
    dev.boxType = 2;
    open();
    post(qv::WM_TEL_OFFHOOK); // the desk number goes out on lifting the handset
    // Lifting the handset has just dialed, so its command and its call record are removed; the
    // checks at the end then see only what the refused strings caused.
    dev.sent.clear();
    qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
    // Lifting the handset also disables the desk button, and a click on a disabled button does
    // nothing, so it is enabled again to reach the check.
    qvtest::child<QPushButton>(w, "BB_deskDial")->setEnabled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dial.toStdString());
        qvtest::child<QLineEdit>(w, "E_mobileDial")->setText(c.dial);
        qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
        EXPECT_EQ(lastMemo(), c.refusal);
        qvtest::child<QLineEdit>(w, "E_deskDial")->setText(c.dial);
        qvtest::child<QPushButton>(w, "BB_deskDial")->click();
        EXPECT_EQ(lastMemo(), c.refusal);
    }
    // Over all ten clicks nothing was sent, no record was written and no call was left to hang up:
    // the string is checked before any of these steps.
    EXPECT_TRUE(dev.sent.isEmpty()) << dev.sent.join(u'|').toStdString();
    EXPECT_TRUE(records().isEmpty());
    EXPECT_FALSE(qvtest::child<QPushButton>(w, "BB_hangUp")->isEnabled());
}

TEST_F(DialUpWindow, DeskLineThroughTheLibraryBoxDialsWhenTheHandsetIsLifted)
{
    comSetup(u"常规"_s, u"USB免驱版专用猫"_s);
    // What the window says for each box type that cannot dial. Of the types tried in this test, 2
    // is the one that can.
    const struct {
        unsigned type;
        QString memo;
    } refusals[] = {
        {0, u"没有检测到来电盒。"_s},
        {1, u"该来电盒没有拨号功能。"_s},
        {3, u"该双路来电盒没有拨号功能。"_s},
        {7, u"拨号指令错误。"_s},
    };
    open();
    // One window serves all four types, which shows that the type is asked for at each click and
    // not just when the window opens.
    for (const auto& r : refusals) {
        dev.boxType = r.type;
        qvtest::child<QPushButton>(w, "BB_deskDial")->click();
        EXPECT_EQ(lastMemo(), r.memo) << r.type;
    }
    dev.boxType = 2;
    qvtest::child<QPushButton>(w, "BB_deskDial")->click();
    // With the handset down, a box that can dial still sends nothing; the window asks for the
    // handset to be lifted, and that lifting starts the dial.
    EXPECT_EQ(lastMemo(), u"请拿起话机或按免提！"_s);
    EXPECT_TRUE(dev.sent.isEmpty());

    // the box refuses the command
    dev.boxResult = 7;
    post(qv::WM_TEL_OFFHOOK);
    EXPECT_EQ(lastMemo(), u"拨号指令出错，错误码：7"_s);
    // A command the box answers with an error is no call, so it leaves no record. Putting the
    // handset down makes the button usable for another try.
    EXPECT_TRUE(records().isEmpty());
    post(qv::WM_TEL_ONHOOK);
    EXPECT_TRUE(qvtest::child<QPushButton>(w, "BB_deskDial")->isEnabled());

    // lifting the handset dials the desk string at once, and records the call
    dev.boxResult = 0;
    dev.sent.clear();
    post(qv::WM_TEL_OFFHOOK);
    EXPECT_EQ(dev.sent, QStringList{u"box:ATDT913800138000\r"_s});
    EXPECT_EQ(memo().mid(memo().size() - 2), (QStringList{u"座机拨号指令完成。"_s, u"正在录音......"_s}));
    EXPECT_TRUE(w->offHook());
    EXPECT_FALSE(qvtest::child<QPushButton>(w, "BB_deskDial")->isEnabled());
    EXPECT_TRUE(w->isRecording());
    // The record keeps the string as it was dialed, outside line included, whereas a call from the
    // mobile side is stored with the plain number.
    EXPECT_EQ(records().value(0).mid(0, 2), (QStringList{u"913800138000"_s, u"座机去电"_s}));
    EXPECT_EQ(lastContact().value(2), u"0"_s);
    EXPECT_EQ(w->modalCode(), 1);
    // putting it down ends the recording
    post(qv::WM_TEL_ONHOOK);
    EXPECT_FALSE(w->isRecording());
    EXPECT_TRUE(qvtest::child<QPushButton>(w, "BB_deskDial")->isEnabled());
    // The file name enters the call record when the recording stops, so the record is read again
    // here.
    EXPECT_TRUE(records().value(0).value(3).endsWith(u".ogg"_s)) << records().value(0).value(3).toStdString();
    EXPECT_TRUE(QFile::exists(records().value(0).value(3)));
    // named after the customer and the start, 5 March 2024 09:07:02, in the Record folder
    const QFileInfo file(records().value(0).value(3));
    // The name is the customer's id, an underscore and the unpadded parts of the time: 2024, 3, 5,
    // 9, 7, 2 run together as 202435972.
    EXPECT_EQ(file.fileName(), records().value(0).value(4) + u"_202435972.ogg"_s);
    EXPECT_EQ(file.dir().dirName(), u"Record"_s);
}

TEST_F(DialUpWindow, DeskLineThroughTheCallerIdPort)
{
    // The first four fields script the device and the handset, sent lists the exact traffic on the
    // port. A dedicated box is first asked with CANDT and dialed only after a good answer with the
    // handset up. The FSK modem is not asked: it dials and then gets ATH. With neither linked,
    // nothing is sent.
    const struct {
        const char* name;
        bool fsk, box, candt, offHook;
        QStringList sent;
        QString memo;
    } cases[] = {
        {"FSK modem", true, false, true, false,
         {u"callid:15000:ATDT988886666;\r"_s, u"callid:6000:ATH\r"_s}, u"座机拨号指令完成。"_s},
        {"dedicated box", false, true, true, true,
         {u"callid:6000:CANDT\r"_s, u"callid:6000:ATDT988886666\r"_s}, u"座机拨号指令完成。"_s},
        {"box that cannot dial", false, true, false, true, {u"callid:6000:CANDT\r"_s}, u"该专用猫无拨号功能。"_s},
        {"box, handset down", false, true, true, false, {u"callid:6000:CANDT\r"_s}, u"请拿起话机或按免提！"_s},
        {"nothing linked", false, false, true, true, {}, u"请将专用猫和座机并联后连接至电脑。"_s},
    };
    comSetup(u"常规"_s, u"来电猫"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dev.fskLinked = c.fsk;
        dev.callIdLinked = c.box;
        dev.candtOk = c.candt;
        // Without a mobile number the desk number is the one selected, so the string is 9 +
        // 88886666.
        open(u"88886666"_s, {});
        // Cleared after opening, so the comparison covers the traffic of the dial and nothing the
        // window may have sent before it.
        dev.sent.clear();
        if (c.offHook)
            post(qv::WM_TEL_OFFHOOK); // lifting the handset dials
        else
            qvtest::child<QPushButton>(w, "BB_deskDial")->click();
        EXPECT_EQ(dev.sent, c.sent);
        // a dial with the handset up starts the recording, which the memo says last
        const QStringList lines = memo();
        const bool recording = w->isRecording();
        // With a recording running the dial's own message is the line before the last, otherwise
        // it is the last one.
        EXPECT_EQ(lines.value(lines.size() - (recording ? 2 : 1)), c.memo);
        if (recording) {
            EXPECT_EQ(lines.constLast(), u"正在录音......"_s);
        }
        delete w.data();
    }
}

TEST_F(DialUpWindow, PhoneAppOverTheWlan)
{
    comSetup(u"安卓(Wifi)"_s);
    // The second field names the phone to preselect. The outside line and the prefix are empty, as
    // this test dials from the mobile side only.
    writeSetup({u"021"_s, u"Mi 9"_s, {}, {}, {}, {}});
    // without the handshake there is no mobile dialing
    open();
    EXPECT_FALSE(qvtest::child<QPushButton>(w, "BB_mobileDial")->isEnabled());
    EXPECT_EQ(lastMemo(), u"安卓手机请注意设置拨打电话权限为允许。"_s);
    // The disabled button would swallow a click, so the handler is called directly to show that it
    // checks the link itself.
    w->BB_mobileDialClick();
    EXPECT_EQ(lastMemo(), u"没有手机通过wifi连接到PC。"_s);
    delete w.data();

    // The handshake result and the list of phones are set before open(), because the button and
    // the phone list are already settled when the window comes up.
    dev.handOk = true;
    dev.phones = {u"iPhone"_s, u"Mi 9"_s, u"Mate"_s};
    open();
    EXPECT_TRUE(qvtest::child<QPushButton>(w, "BB_mobileDial")->isEnabled());
    EXPECT_TRUE(qvtest::child<QComboBox>(w, "cbWifiMobile")->isEnabled());
    EXPECT_EQ(qvtest::child<QComboBox>(w, "cbWifiMobile")->currentText(), u"Mi 9"_s); // the stored default
    w->show();
    qvtest::child<QComboBox>(w, "cbWifiMobile")->setCurrentIndex(2);
    qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
    // The command goes to the phone chosen in the list, index 2, and not to the preselected one.
    EXPECT_EQ(dev.sent, QStringList{u"wifi:Mate:13800138000"_s});
    EXPECT_EQ(w->mobileKind(), MobileDialKind::Wifi);
    EXPECT_EQ(lastMemo(), u"手机拨号指令完成。"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtDefaultMobile")->text(), u"Mate"_s);

    // an old phone app cannot hang up from here: the memo says so
    dev.appVersion = u"2.5"_s;
    dev.sent.clear();
    qvtest::child<QPushButton>(w, "BB_hangUp")->click();
    // The end command is sent to the old app all the same. The window treats the call as over, but
    // tells the user that this needs version 2.6 or later on the phone.
    EXPECT_EQ(dev.sent, QStringList{u"endwifi:Mate"_s});
    EXPECT_TRUE(memo().contains(u"手机端工具2.6及以上版本可以点按钮挂断手机，您安装的版本是：2.5"_s));
    EXPECT_EQ(lastMemo(), u"通话结束。"_s);

    // a refused dial
    dev.wifiOk = false;
    dev.wifiError = u"正在通话中"_s;
    qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
    // The phone's own reason comes first, then the general failure line, and no call is left to
    // hang up.
    EXPECT_EQ(memo().mid(memo().size() - 2), (QStringList{u"拨号错误：正在通话中"_s, u"手机拨号指令错误。"_s}));
    EXPECT_FALSE(qvtest::child<QPushButton>(w, "BB_hangUp")->isEnabled());

    // the phone used last becomes the stored default when the window closes
    w->done(0);
    // done(0) still gives the result 1: the dial before it changed the database, and that
    // overrides the code passed in.
    EXPECT_EQ(w->result(), 1);
    EXPECT_EQ(qv::tel::readDialSetup(qv::tel::dialSetupFile()).defaultMobile, u"Mate"_s);
}

TEST_F(DialUpWindow, CallLengthsReportedByThePhoneApp)
{
    // How the end message is read: with wParam 10, lParam is the length in seconds; with both 0 no
    // length is known and the window's clock decides. Lengths do not wrap at a day: 90003 s is 25
    // × 3600 + 3, hence 25:00:03. An unanswered call is stored as 0:00:00 if the phone reported a
    // length of 0, and stays empty if it reported none.
    const struct {
        const char* name;
        QString kind;
        bool connected;
        qintptr wParam, lParam;
        QStringList memoTail;
        QString recordTime;
        QString seconds;
    } cases[] = {
        {"37 s", u"安卓(Wifi)"_s, true, 10, 37, {u"通话结束。"_s, lengthLine(37)}, u"0:00:37"_s, u"37"_s},
        {"not answered", u"安卓(Wifi)"_s, false, 10, 0, {u"通话结束。"_s, u"未接通。"_s}, u"0:00:00"_s, u"0"_s},
        {"a day and more", u"安卓(Wifi)"_s, true, 10, 90003, {u"通话结束。"_s, lengthLine(90003)},
         u"25:00:03"_s, u"90003"_s},
        // without a length the clock counts from the connect (12 s)
        {"no length", u"安卓(Wifi)"_s, true, 0, 0, {u"接通。"_s, u"通话结束。"_s}, u"0:00:12"_s, u"12"_s},
        {"iPhone, answered", u"苹果(Wifi)"_s, true, 10, 37,
         {u"通话结束。"_s, lengthLine(37), lengthLine(12)}, u"0:00:37"_s, u"37"_s},
        {"iPhone, never answered", u"苹果(Wifi)"_s, false, 0, 0, {u"通话结束。"_s, u"未接通。"_s}, QString(), u"0"_s},
    };
    // Set once for all rounds, since the cases differ in the reported messages and not in the
    // link.
    dev.handOk = true;
    dev.phones = {u"Mi 9"_s};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comSetup(c.kind);
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        qv::Clock::setFixed(kDialUpStart);
        open();
        qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
        ASSERT_EQ(dev.handle, w.data());
        if (c.kind == u"苹果(Wifi)"_s) {
            EXPECT_EQ(lastMemo(), u"iPhone拨号指令发送。"_s);
            EXPECT_FALSE(qvtest::child<QPushButton>(w, "BB_hangUp")->isEnabled()); // the phone app tells the end itself
        }
        qv::Clock::advance(3000);
        if (c.connected)
            post(qv::WM_DIAL_CONNECTED);
        // The 3 s before the connect are not counted, so the clock gives 12 s. In the answered
        // iPhone case the memo shows both lengths, 37 from the phone and 12 from the clock, and
        // the database keeps the 37.
        qv::Clock::advance(12000);
        post(qv::WM_DIAL_CALLEND, c.wParam, c.lParam);
        // Only as many lines as the case expects are taken from the end of the memo, because what
        // stands before them depends on the link kind.
        EXPECT_EQ(memo().mid(memo().size() - c.memoTail.size()), c.memoTail) << memo().join(u'|').toStdString();
        EXPECT_EQ(records().value(0).value(2), c.recordTime);
        EXPECT_EQ(lastContact().value(2), c.seconds);
        EXPECT_EQ(dev.handle, nullptr);
        delete w.data();
    }
}

TEST_F(DialUpWindow, OtherPhoneLinks)
{
    const struct {
        QString kind;
        QString memo;
    } cases[] = {
        {u"安卓蓝牙"_s, u"您选择了安卓蓝牙连接，但是PC和手机没有连接，请确认蓝牙配对成功，并且手机APP已打开。"_s},
        {u"短信猫"_s,
         u"手机拨号支持安卓wifi连接，苹果wifi连接，安卓蓝牙连接，无线固话这四种类型，请在通讯设置里正确设置"_s},
    };
    for (const auto& c : cases) {
        comSetup(c.kind);
        open();
        qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
        EXPECT_EQ(lastMemo(), c.memo);
        // No case in this test may send anything, so the list is checked without being cleared
        // between rounds: a single command would fail all later checks too.
        EXPECT_TRUE(dev.sent.isEmpty());
        EXPECT_TRUE(records().isEmpty());
        delete w.data();
    }
    // a serial phone that is not there
    comSetup(u"常规"_s);
    dev.mobileLinked = false;
    open();
    qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
    EXPECT_EQ(lastMemo(), u"您没有连接手机或者无线话机。"_s);
    EXPECT_TRUE(dev.sent.isEmpty());
}

TEST_F(DialUpWindow, AutomaticRecordingOfAMobileCall)
{
    comSetup(u"常规"_s);
    open();
    qvtest::child<QCheckBox>(w, "chkAutoRec")->setChecked(true);
    qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
    ASSERT_TRUE(qvtest::child<QTimer>(w, "tmrAutoRec")->isActive());
    // The timer's handler is called directly, so the test does not have to wait for it to fire.
    w->tmrAutoRecTimer(); // 6 s later
    EXPECT_TRUE(w->isRecording());
    EXPECT_TRUE(qvtest::child<QPushButton>(w, "btnStop")->isEnabled());
    post(qv::WM_DIAL_CONNECTED); // the recording starts anew at the connect
    EXPECT_TRUE(w->isRecording());
    qv::Clock::advance(20000);
    post(qv::WM_DIAL_CALLEND, 10, 20);
    EXPECT_FALSE(w->isRecording());
    // A copy taken now, because the file name is needed after the delete button has emptied it in
    // the record.
    const QStringList rec = records().value(0);
    EXPECT_TRUE(QFile::exists(rec.value(3))) << rec.value(3).toStdString();
    EXPECT_TRUE(qvtest::child<QPushButton>(w, "btnDelete")->isEnabled());
    // "删除" forgets the recording in the call record; the file stays
    qvtest::child<QPushButton>(w, "btnDelete")->click();
    // Both the file name and the length go from the call record.
    EXPECT_EQ(records().value(0).value(3), QString());
    EXPECT_EQ(records().value(0).value(2), QString());
    EXPECT_TRUE(QFile::exists(rec.value(3)));
    EXPECT_FALSE(qvtest::child<QPushButton>(w, "btnDelete")->isEnabled());
    EXPECT_FALSE(qvtest::child<QPushButton>(w, "btnPlay")->isEnabled());
}

TEST_F(DialUpWindow, NoSoundCardLeavesDialingWorking)
{
    // Overrides the working device from SetUp(). It has to come before open(), since the window's
    // first memo line already reports the failure.
    qv::tel::setDefaultCaptureDevice(qvtest::fakeCaptureDevice(script, u"no capture device"_s));
    comSetup(u"常规"_s);
    open();
    EXPECT_TRUE(qvtest::child<QPlainTextEdit>(w, "M_state")->toPlainText().startsWith(u"声卡驱动没有正确安装，座机将无法录音：\nno capture device"_s))
        << qvtest::child<QPlainTextEdit>(w, "M_state")->toPlainText().toStdString();
    qvtest::child<QCheckBox>(w, "chkAutoRec")->setChecked(true);
    qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
    post(qv::WM_DIAL_CONNECTED);
    EXPECT_FALSE(w->isRecording());
    EXPECT_TRUE(qvtest::child<QPushButton>(w, "BB_hangUp")->isEnabled());
    // the automatic start says that nothing is recorded, and why
    const QStringList lines = memo();
    // The opening message ends in a colon and this one in a full stop, so the search cannot hit
    // the line from the start of the memo.
    const qsizetype at = lines.lastIndexOf(u"声卡驱动没有正确安装，座机将无法录音。"_s);
    ASSERT_GE(at, 0) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.value(at + 1), u"no capture device"_s);
    EXPECT_GT(at, lines.indexOf(u"手机拨号指令完成。"_s));
    EXPECT_EQ(records().value(0).value(3), QString()) << "no file named that was never written";
    // and so does the stop at the call's end
    post(qv::WM_DIAL_CALLEND, 10, 20);
    const QStringList after = memo();
    const qsizetype end = after.lastIndexOf(u"通话结束。"_s);
    ASSERT_GE(end, 0) << after.join(u'|').toStdString();
    // The last occurrence is taken because the message from the automatic start is still in the
    // memo; it has to stand after the end line to be the one from the stop.
    const qsizetype stop = after.lastIndexOf(u"声卡驱动没有正确安装，座机将无法录音。"_s);
    EXPECT_GT(stop, end) << after.join(u'|').toStdString();
    EXPECT_EQ(after.value(stop + 1), u"no capture device"_s);
}

// The window is never taller than the screen's working area, so the contact
// records at its bottom stay in view (on a 1366x768 screen as on this one).
TEST_F(DialUpWindow, FitsTheScreenWithTheContactRecordsInView)
{
    open();
    w->show();
    // The layout is settled once the pending events have run; sizes read earlier could be those
    // from before the window was shown.
    QCoreApplication::processEvents();
    // Saves a picture of the screen only if the variable names a folder. The wait gives the window
    // time to be painted; the checks below do not depend on it.
    if (qEnvironmentVariableIsSet("QUORVIA_GRAB_DIR")) {
        QTest::qWait(300);
        w->screen()->grabWindow(0).save(qEnvironmentVariable("QUORVIA_GRAB_DIR") + u"/dialup.png"_s);
    }
    const QRect room = w->screen()->availableGeometry();
    // height() leaves out the window frame, so 40 pixels are kept free for the title bar.
    EXPECT_LE(w->height() + 40, room.height()) << w->height() << " of " << room.height();
    EXPECT_LE(w->width(), room.width());
    auto* records = qvtest::child<QTableWidget>(w, "DBG_his");
    EXPECT_GE(records->height(), 110);
    // The table may sit inside other widgets, so its lower edge is converted to the window's
    // coordinates before it is compared with the window's height.
    EXPECT_LE(records->mapTo(w, QPoint(0, records->height())).y(), w->height());
}

TEST_F(DialUpWindow, ClosingWaitsForTheHangUpAndAnswersTheModalResult)
{
    comSetup(u"常规"_s);
    open();
    w->show();
    qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
    // Announces the message box that the refused close brings up; the fixture answers it, so the
    // test does not hang on it.
    boxes->expect();
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(boxes->saw(u"关闭窗口前请先挂机。"_s));
    qvtest::child<QPushButton>(w, "BB_hangUp")->click();
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), 1);
    EXPECT_EQ(dev.handle, nullptr);

    // nothing dialed: Cancel
    delete w.data();
    open();
    w->show();
    // exec() does not return until the window closes, so the close is queued beforehand and runs
    // inside its event loop.
    QTimer::singleShot(0, w.data(), [this] { w->close(); });
    EXPECT_EQ(w->exec(), 2);
}

TEST_F(DialUpWindow, SettingsAreSavedOnlyWhenChanged)
{
    comSetup(u"常规"_s);
    open();
    w->show();
    // The file from SetUp() is removed, so if it exists afterwards the closing window must have
    // written it.
    QFile::remove(qv::tel::dialSetupFile());
    w->done(0);
    EXPECT_FALSE(QFile::exists(qv::tel::dialSetupFile()));
    delete w.data();

    writeSetup({u"021"_s, {}, u"9"_s, {}, {}, {}});
    open();
    w->show();
    qvtest::child<QLineEdit>(w, "edtOutLine")->setText(u"0"_s);
    // setText() does not emit textEdited, the signal Qt sends for typing, so it is emitted by hand
    // to make the change look like the user's.
    emit qvtest::child<QLineEdit>(w, "edtOutLine")->textEdited(u"0"_s);
    // click() is used and not setChecked(), so the clicked signal is sent as if a user had done
    // it.
    qvtest::child<QCheckBox>(w, "chkGsm")->click();
    qvtest::child<QCheckBox>(w, "chkCdma")->click(); // the two desk phones exclude each other
    EXPECT_FALSE(qvtest::child<QCheckBox>(w, "chkGsm")->isChecked());
    qvtest::child<QCheckBox>(w, "chkAutoRec")->click();
    w->done(0);
    const qv::tel::DialSetup s = qv::tel::readDialSetup(qv::tel::dialSetupFile());
    EXPECT_EQ(s.deskOutside, u"0"_s);
    EXPECT_TRUE(s.cdmaDeskPhone);
    EXPECT_FALSE(s.gsmDeskPhone);
    EXPECT_TRUE(s.dialAutoRecord);
}

TEST_F(DialUpWindow, ContactRecordsAndTheirEditor)
{
    // Adds a contact record for the customer and returns its id; the fake editor below uses it
    // too, to act as if the user had saved a new one.
    const auto add = [this](const QString& recNo, const QString& when, const QString& subject) {
        return qv::db::run(dm->ADOConn(),
                           u"insert into S_CustomHistory (CustomId, recNo, recTime, recSubject) values (?, ?, ?, ?)"_s,
                           {customer, recNo, when, subject})
            .lastInsertId()
            .toLongLong();
    };
    add(u"0000001"_s, u"2024-03-01 10:00:00"_s, u"报价"_s);
    const qint64 second = add(u"0000002"_s, u"2024-03-04 10:00:00"_s, u"回访"_s);
    add(u"notice"_s, u"2024-03-05 10:00:00"_s, u"提醒"_s);
    QList<qv::OpenContactRecord> opened;
    // Takes the place of the editor. A request without a historyId is one for a new record, so a
    // row is inserted then. The lambda refers to variables of this test, which is why the openers
    // are cleared before it ends.
    qv::registerOpener<qv::OpenContactRecord>([&](QWidget*, const qv::OpenContactRecord& o) {
        opened << o;
        if (!o.historyId)
            add(u"0000003"_s, u"2024-03-05 09:00:00"_s, u"新记录"_s);
        return true; // saved
    });
    comSetup(u"常规"_s);
    open();
    // Three rows were added but two are shown: the one with "notice" as its number is left out.
    // The newest comes first, so row 0 is the record of 4 March.
    ASSERT_EQ(qvtest::child<QTableWidget>(w, "DBG_his")->rowCount(), 2);
    EXPECT_EQ(qvtest::child<QTableWidget>(w, "DBG_his")->item(0, 2)->text(), u"回访"_s);
    EXPECT_EQ(qvtest::child<QTableWidget>(w, "DBG_his")->horizontalHeaderItem(7)->text(), u"记录编号"_s);

    qvtest::child<QTableWidget>(w, "DBG_his")->setCurrentCell(0, 0);
    w->DBG_hisDblClick();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].historyId, second);
    EXPECT_EQ(opened[0].caption, u"修改客户跟踪记录"_s);
    // The selection is on the same row after the editor has saved.
    EXPECT_EQ(qvtest::child<QTableWidget>(w, "DBG_his")->currentRow(), 0);

    qvtest::child<QPushButton>(w, "BB_addHis")->setEnabled(true);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // sendEvent() delivers the key before it returns, so the request has arrived by the next line.
    QCoreApplication::sendEvent(w, &f1);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].customId, customer);
    EXPECT_EQ(opened[1].caption, u"添加客户跟踪记录"_s);
    EXPECT_EQ(qvtest::child<QTableWidget>(w, "DBG_his")->rowCount(), 3);
    qv::clearOpeners();
}

TEST_F(DialUpWindow, AFailedWriteIsShownAndCountsAsNoChange)
{
    comSetup(u"常规"_s);
    open();
    // The trigger makes each update of a customer fail while inserts and other tables still work,
    // so the dial succeeds and the write after it does not.
    qv::db::run(dm->ADOConn(), u"create trigger refuse before update on S_CustomInfo "
                               u"begin select raise(abort, 'locked by test'); end"_s);
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
    // An ASSERT, because the next line reads the first call and would be out of range without one.
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"Error code 004:"_s)) << boxes->calls()[0].text.toStdString();
    // The trigger guards only the customer's row, but the call record is absent as well: when the
    // last contact cannot be written, no record is left behind. The modal result then stays 2, as
    // if nothing had been dialed.
    EXPECT_TRUE(records().isEmpty());
    EXPECT_EQ(w->modalCode(), 2);
    // the dial itself went out: the call goes on and can be hung up
    EXPECT_TRUE(qvtest::child<QPushButton>(w, "BB_hangUp")->isEnabled());
    qvtest::child<QPushButton>(w, "BB_hangUp")->click();
    EXPECT_EQ(lastMemo(), u"通话结束。"_s);
}

TEST_F(DialUpWindow, DirectoryChangedFromTheCustomerList)
{
    // A second directory at the top level, different from the one the customer was put in.
    const qint64 node =
        qv::db::run(dm->ADOConn(), u"insert into S_ClassType (prentId, nodeName) values (0, ?)"_s, {u"意向客户"_s})
            .lastInsertId()
            .toLongLong();
    comSetup(u"常规"_s);
    open();
    const QString before = w->nodeId();
    EXPECT_FALSE(qvtest::child<QPushButton>(w, "BB_changeNode")->isEnabled());
    w->setNodeChangeable(true);
    // the picker comes up on the customer's directory; another one is chosen
    QString preselected;
    // The click on BB_changeNode below stays in the modal picker until that closes. This zero
    // timer fires inside the picker's event loop and plays the user, so it must be set up before
    // the click.
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<TFDialChangeNode*>(QApplication::activeModalWidget());
        // Inside a lambda a failed ASSERT leaves the lambda only, not the test.
        ASSERT_TRUE(picker);
        preselected = picker->nodeId();
        auto* tree = child<QTreeWidget>(picker, "DBTreeView1");
        // The rows carry their directory's id under Qt::UserRole, so the search goes by id and not
        // by the shown name.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toLongLong() == node)
                tree->setCurrentItem(*it);
        child<QPushButton>(picker, "BB_ok")->click();
    });
    qvtest::child<QPushButton>(w, "BB_changeNode")->click();
    EXPECT_EQ(preselected, before);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_nodeName")->text(), u"意向客户"_s);
    EXPECT_EQ(nodeOf(customer), QString::number(node));
    EXPECT_EQ(w->modalCode(), 1);
}

TEST_F(DialUpWindow, SmsAndTheVoiceFile)
{
    QVariantMap smsArgs;
    // Keeps the arguments the SMS window would have been opened with, so they can be checked
    // without that window.
    qvtest::fakeOpening<qv::OpenSendOneSms>([&](QWidget*, const QVariantMap& args) {
        smsArgs = args;
    });
    comSetup(u"常规"_s);
    open();
    qvtest::child<QCheckBox>(w, "chkCdma")->setChecked(true);
    qvtest::child<QPushButton>(w, "BB_sms")->click();
    EXPECT_TRUE(dev.fwtSms); // the outbox sends through the CDMA desk phone
    EXPECT_EQ(smsArgs.value(u"mobileNo"_s).toString(), u"13800138000"_s);
    EXPECT_EQ(smsArgs.value(u"message"_s).toString(), u"张三您好，"_s);
    EXPECT_EQ(smsArgs.value(u"customId"_s).toLongLong(), customer); // the dialed customer, whoever shares the number
    EXPECT_EQ(smsArgs.value(u"caption"_s).toString(), u"发送短信"_s);

    // Two boxes are expected, one for each click: first no file is chosen, then the chosen one
    // does not exist.
    boxes->expect(2);
    qvtest::child<QPushButton>(w, "btnVoicePlay")->click();
    qvtest::child<QLineEdit>(w, "E_voiceFile")->setText(path(u"missing.wav"_s));
    qvtest::child<QPushButton>(w, "btnVoicePlay")->click();
    EXPECT_EQ(boxes->texts(), (QStringList{u"请选择语音文件。"_s, u"语音文件不存在。"_s}));
    EXPECT_FALSE(w->voicePlaying());
    EXPECT_EQ(qvtest::child<QPushButton>(w, "btnVoicePlay")->text(), u"播放(&P)"_s);
}

TEST_F(DialUpWindow, VoiceFileAndSubjectsComeFromTheProgramFolder)
{
    // both in the system code page
    writeFile(u"playfile.ini"_s, qv::toCodePage(u"  /srv/语音/welcome.wav \r\n"_s));
    // Both files are written before open(), as the window fills the voice file and the subject
    // list when it opens.
    ASSERT_TRUE(qv::saveListFile(path(u"TelSubject.ini"_s), {u"报价"_s, u"回访"_s}));
    comSetup(u"常规"_s);
    open();
    // The blanks around the path and the line end are gone, while the Chinese folder name came
    // through the code page intact.
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_voiceFile")->text(), u"/srv/语音/welcome.wav"_s);
    EXPECT_EQ(qvtest::child<QComboBox>(w, "cbSubject")->count(), 2);
    // a new subject joins the list when the window closes
    qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
    qvtest::child<QComboBox>(w, "cbSubject")->setEditText(u"约见面"_s);
    qvtest::child<QPushButton>(w, "BB_hangUp")->click();
    w->done(0);
    // The new subject goes to the end, and the two existing ones keep their order.
    EXPECT_EQ(qv::loadListFile(path(u"TelSubject.ini"_s)), (QStringList{u"报价"_s, u"回访"_s, u"约见面"_s}));
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select userDefField6 from s_telRecord"_s).toString(), u"约见面"_s);
}

TEST_F(DialUpWindow, HelpOpensTheDialingPage)
{
    QStringList urls;
    // Catches the address so that no real browser starts. The function refers to the local list
    // and is therefore taken out again before the test ends.
    qv::setBrowser([&](const QUrl& u) {
        urls << u.toString();
        return true;
    });
    comSetup(u"常规"_s);
    open();
    qvtest::child<QPushButton>(w, "BB_help")->click();
    qv::setBrowser(nullptr);
    EXPECT_EQ(urls, QStringList{TFDialUp::helpPage()});
}

// The customer's fields as people write them: the number list holds whole numbers, the
// mobile dial string is their digits (the first of several, the country code off), and
// a number with a letter in it reaches no device.
TEST_F(DialUpWindow, NumbersAsWrittenDialTheirDigits)
{
    comSetup(u"常规"_s);
    // Each case passes an empty area code, so the code in brackets has to be found in the number
    // itself. The local code is 021, but the mobile string for 010 still has neither 9 nor 17909
    // in front: 010 + 62345678.
    const struct {
        const char* name;
        QString tel, mobile;
        QString dial; // the mobile dial string; empty: refused
    } cases[] = {
        {"grouped mobile", {}, u"138-0013-8000"_s, u"13800138000"_s},
        {"+86", {}, u"+86 138 0013 8000"_s, u"13800138000"_s},
        {"0086", {}, u"0086-13800138000"_s, u"13800138000"_s},
        {"86", {}, u"86 13800138000"_s, u"13800138000"_s},
        {"two numbers in the field", {}, u"13800138000 13900139000"_s, u"13800138000"_s},
        {"bracketed area code, grouped desk number", u"(010) 6234 5678"_s, {}, u"01062345678"_s},
        {"letters", {}, u"138abc0013"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dev.sent.clear();
        open(c.tel, c.mobile, {});
        qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
        if (c.dial.isEmpty()) {
            EXPECT_EQ(lastMemo(), u"拨打的号码只能为数字，逗号，*，#"_s);
            EXPECT_TRUE(dev.sent.isEmpty()) << dev.sent.join(u'|').toStdString();
        } else {
            // Comparing with a list of one proves that a field with two numbers dials just the
            // first, with no second command.
            EXPECT_EQ(dev.sent, QStringList{u"mobile:ATDT"_s + c.dial + u";\r"_s});
            // Ends the call so that the window is not deleted in the middle of one.
            qvtest::child<QPushButton>(w, "BB_hangUp")->click();
        }
        delete w.data();
    }
}
