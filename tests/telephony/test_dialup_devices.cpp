// The dialing window against the device window TFSmsState and the simulators: the
// modem on a pseudo-terminal and the phone app on loopback.
#include "PairedPhone.h"
#include "CallerIdLibrary.h"
#include "DeviceTestKit.h"
#include "DatabaseTest.h"
#include "DialSetup.h"
#include "DialUp.h"
#include "WindowOpeners.h"
#include "Openings.h"
#include "TelephonyOpeners.h"
#include "FilingRules.h"
#include "AutoDial.h"
#include "FakeCapture.h"
#include "CallRecording.h"
#include "OnlyDial.h"
#include "ModemSim.h"
#include "OnlineMobiles.h"
#include "PhoneAppSim.h"
#include "PhoneUdpLink.h"
#include "PhoneUdpMsg.h"
#include "Recorder.h"
#include "SmsState.h"

#include "Clock.h"
#include "Db.h"
#include "WinMessages.h"
#include "DialServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace qv::phonelink;

namespace {

// The clock stands still at this moment until a test advances it, so a filed duration is exactly
// the sum of the advances between two events, however long the test takes in real time.
const QDateTime kDialStart(QDate(2024, 3, 5), QTime(9, 7, 2));

using NoLibrary = qvtest::NoCallerIdLibrary;
using qvtest::pumpUntil;

// Tests call settings() first, then openDevices(), then open a dialing window, because the device
// window is brought up from the port and rate columns that settings() has stored and reloaded. The
// simulators stand at the far end of the ports, and the tests check both what these received and
// what the database row says.
class DialUpDevices : public qvtest::DatabaseTest {
protected:
    // The base class comes first because the customer row below needs its database. The modem
    // starts before ComPorts.ini is written, since the file maps COM7 to the device path the
    // running simulator reports.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        ASSERT_TRUE(modem.start());
        writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() + "\r\n");
        // From here to the pause these are static settings that outlive the fixture, so TearDown
        // puts each of them back. They are in place before a test creates its first window.
        qv::setCallerIdLibraryMaker([] { return std::make_unique<NoLibrary>(1); });
        TFSmsState::setLocalAddressLister([] { return QStringList{u"127.0.0.1"_s, u"192.168.1.20"_s}; });
        TFSmsState::setDefaultTimeScale(0.02, 2.0);
        script = std::make_shared<qvtest::FakeCaptureScript>();
        qv::tel::setDefaultCaptureDevice(qvtest::fakeCaptureDevice(script));
        // Where the dialing window would pause, it runs pending events instead. The simulators'
        // replies can then arrive during the wait, and no real time is spent on it.
        TFDialUp::setPause([](int) { QCoreApplication::processEvents(); });
        qv::Clock::setFixed(kDialStart);
        // The new row is put in the class with the lowest ClassId. Its id is kept because
        // setTelNo() takes it as text and myInt2() looks the talk time up by it.
        customer = qv::db::run(dm->ADOConn(),
                               u"insert into S_CustomInfo (nodeId, CustomName, mobileNo) "
                               u"values ((select min(ClassId) from S_ClassType), ?, ?)"_s,
                               {u"张三"_s, u"13800138000"_s})
                       .lastInsertId()
                       .toLongLong();
    }
    // Windows go before the things they talk to: first the dialing window, then the device window,
    // then the phone and modem simulators. The database is closed last.
    void TearDown() override
    {
        // A failed ASSERT leaves the test early with its window still open, perhaps in the middle
        // of a call. When the test got as far as deleting the window itself, the QPointer is null
        // and nothing is deleted twice.
        if (dial) {
            qvtest::child<QPushButton>(dial, "BB_hangUp")->setEnabled(false);
            delete dial.data();
        }
        sms.reset();
        sim.reset();
        qv::clearOpeners();
        TFDialUp::setPause(nullptr);
        qv::tel::setDefaultCaptureDevice(qv::tel::systemCaptureDevice());
        qv::setCallerIdLibraryMaker(nullptr);
        TFSmsState::setLocalAddressLister(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        modem.stop();
        DatabaseTest::TearDown();
    }

    // Column names are pasted into the statement because SQL cannot bind an identifier; the values
    // are bound. There is no where clause, so each update touches all rows of S_ComSetup. A failed
    // ASSERT here returns from this helper only, and the calling test goes on.
    void settings(const QVariantMap& columns)
    {
        for (auto it = columns.begin(); it != columns.end(); ++it)
            qv::db::run(dm->ADOConn(), u"update S_ComSetup set "_s + it.key() + u" = ?"_s, {it.value()});
        // The columns were changed behind the data module's back, so the setup is selected again
        // before a window reads it.
        ASSERT_TRUE(dm->SelectComSetup());
    }
    // The device window, its bring-up done; its phone service on loopback.
    void openDevices()
    {
        sms = std::make_unique<TFSmsState>();
        // The phone link is configured before the event loop turns for the first time, so bring-up
        // work that runs from the loop already finds these values.
        sms->PhoneLink->setBindAddress(kLoop);
        // Port 0 lets the system choose a free port, which keeps parallel runs from colliding.
        // Tests that need the real number ask boundPort() afterwards.
        sms->PhoneLink->setServicePort(0);
        sms->PhoneLink->setLocalAddressSource([] { return QList<QHostAddress>{}; });
        // The link's pauses run events and then sleep 200 microseconds, whatever length was asked
        // for. The phone simulator lives in the same thread, so without the events its answers
        // could not arrive while the link waits.
        sms->PhoneLink->setPause([](int) {
            QCoreApplication::processEvents();
            QThread::usleep(200);
        });
        // Each turn handles events for at most 5 ms and then looks at the bring-up again. The
        // tests rely on the ports being settled when this helper returns and check the links
        // straight away.
        while (sms->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The window is owned by the test, which ends it with delete dial.data(). A test that opens
    // one per case has to delete the old one first, because assigning to the QPointer forgets it
    // without deleting it.
    TFDialUp* openDial()
    {
        dial = new TFDialUp;
        dial->recorder()->setPollInterval(2);
        dial->setTelNo(u"张三"_s, {}, {}, {}, QString::number(customer), {}, u"13800138000"_s, {}, {});
        return dial;
    }
    // Splitting yields at least one part even for an empty memo, so constLast() has something to
    // return. After a trailing line break the result would be an empty string.
    QString lastMemo() const { return qvtest::child<QPlainTextEdit>(dial, "M_state")->toPlainText().split(u'\n').constLast(); }
    // Reads a single row in no stated order, which is why tests with several calls empty
    // s_telRecord between them. With no row the list is empty, and record().value(2) then gives an
    // empty string instead of failing.
    QStringList record()
    {
        QSqlQuery q = qv::db::run(dm->ADOConn(), u"select userDefField1, userDefField2, RecordTime from s_telRecord"_s);
        if (!q.next())
            return {};
        return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    }
    // The talk time in seconds as stored with the customer, next to the formatted RecordTime of
    // the call row: a call of 42 s leaves 0:00:42 there and 42 here.
    QString myInt2()
    {
        return qv::db::scalar(dm->ADOConn(), u"select MyInt2 from S_CustomInfo where CustomId = ?"_s, {customer})
            .toString();
    }
    // Runs events until the command turns up among those recorded, so other commands such as the
    // question about the call may stand around it. A match can also come from an earlier call
    // unless clearRecords() was used in between.
    bool modemGot(const QByteArray& command)
    {
        return pumpUntil([&] { return modem.commands().contains(command); });
    }

    qvsim::ModemSimulator modem;
    std::unique_ptr<TFSmsState> sms;
    std::unique_ptr<PhoneAppSim> sim;
    std::shared_ptr<qvtest::FakeCaptureScript> script;
    // Becomes null when the window is deleted, by the test or otherwise, so TearDown can tell
    // whether one is left.
    QPointer<TFDialUp> dial;
    qint64 customer = 0;
};

} // namespace

// Follows the device link through the window's lifetime: not linked before it opens, linked while
// it holds COM7, and not linked again once it is destroyed.
TEST_F(DialUpDevices, DeviceWindowInstallsItsServicesWhileItLives)
{
    EXPECT_FALSE(qv::devicelink::current().getMobileLinked());
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}});
    openDevices();
    EXPECT_TRUE(qv::devicelink::current().getMobileLinked());
    sms.reset();
    EXPECT_FALSE(qv::devicelink::current().getMobileLinked());
    // With the window gone a wireless dial must still be answerable: it returns false and gives a
    // reason, instead of reaching into the destroyed window.
    QString error;
    EXPECT_FALSE(qv::devicelink::current().DialWifi(u"Mi 9"_s, u"13800138000"_s, error));
    EXPECT_FALSE(error.isEmpty());
}

// The two check boxes choose the command set. With neither ticked the number goes out as ATDT with
// a closing semicolon; the CDMA box changes both the dial and the hang-up command, the GSM box
// just the dial command.
TEST_F(DialUpDevices, ModemAndWirelessDeskPhonesGetTheirDialCommand)
{
    const struct {
        const char* name;
        bool cdma, gsm;
        QByteArray command;
        QByteArray hangUp;
    } cases[] = {
        {"modem or phone", false, false, "ATDT13800138000;", "ATH0"},
        {"CDMA desk phone", true, false, "AT+CALLOUT=13800138000", "AT+CALLEND"},
        {"GSM desk phone", false, true, "AT^CRMD13800138000", "ATH0"},
    };
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The device window stays open across the cases, so the old row, the advanced clock and
        // the recorded commands are cleared before each new call.
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        qv::Clock::setFixed(kDialStart);
        modem.clearRecords();
        openDial();
        qvtest::child<QCheckBox>(dial, "chkCdma")->setChecked(c.cdma);
        qvtest::child<QCheckBox>(dial, "chkGsm")->setChecked(c.gsm);
        qvtest::child<QPushButton>(dial, "BB_mobileDial")->click();
        // Compares the whole list, not just membership: one click must put exactly one command on
        // the line.
        EXPECT_EQ(modem.commands(), QList<QByteArray>{c.command});
        EXPECT_EQ(lastMemo(), u"手机拨号指令完成。"_s) << qvtest::child<QPlainTextEdit>(dial, "M_state")->toPlainText().toStdString();
        EXPECT_EQ(sms->FDialupHandle, dial.data());
        EXPECT_EQ(record().mid(0, 2), (QStringList{u"13800138000"_s, u"手机去电"_s}));

        // the desk phones report their state through the mobile port's reader
        qv::Clock::advance(4000);
        qv::postMessage(dial, c.gsm ? qv::WM_FWT_CONNECTED : qv::WM_DIAL_CONNECTED);
        QCoreApplication::processEvents();
        EXPECT_EQ(lastMemo(), u"接通。"_s);
        // The 4 s before the connect message must not count. The clock stands at 46 s when the
        // hang-up is clicked, and the row gets 46 - 4 = 42 s.
        qv::Clock::advance(42000);
        qvtest::child<QPushButton>(dial, "BB_hangUp")->click();
        EXPECT_TRUE(modemGot(c.hangUp));
        EXPECT_EQ(record().value(2), u"0:00:42"_s);
        EXPECT_EQ(myInt2(), u"42"_s);
        // A closing window has to take itself out of the device window's handle, or later reports
        // from the port would be sent to a deleted object.
        delete dial.data();
        EXPECT_EQ(sms->FDialupHandle, nullptr);
    }
}

// A semicolon ends the dialed number and a line break ends the command, so what follows either
// would be run by the modem as a command of its own. The third number consists of letters alone.
// Each of them must be turned down before anything is written or filed.
TEST_F(DialUpDevices, NumberWithCommandsNeverReachesTheModem)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    modem.clearRecords();
    openDial();
    for (const QString& bad : {u"13800138000;+CMGD=1,4"_s, u"13800138000\r\nAT+CMGD=1,4"_s, u"ATZ"_s}) {
        qvtest::child<QLineEdit>(dial, "E_mobileDial")->setText(bad);
        qvtest::child<QPushButton>(dial, "BB_mobileDial")->click();
        EXPECT_EQ(lastMemo(), u"拨打的号码只能为数字，逗号，*，#"_s);
    }
    // Gives a write that was merely queued the chance to go out before the line is checked.
    QCoreApplication::processEvents();
    // Looks at the raw bytes rather than at the parsed commands, so even an unfinished line would
    // show up.
    EXPECT_TRUE(modem.received().isEmpty()) << modem.received().toStdString();
    EXPECT_TRUE(record().isEmpty());
}

// Here the call goes over the UDP phone link instead of the modem. The same window is driven
// through three endings, and what differs is where the length comes from: the phone's own figure,
// or the clock since the answer.
TEST_F(DialUpDevices, PhoneAppDialsAndEndsTheCall)
{
    settings({{u"userDefField2"_s, u"安卓(Wifi)"_s}});
    openDevices();
    TPhoneUdpLink* link = sms->PhoneLink;
    ASSERT_TRUE(link->serviceBound());
    // Both ends get the same code and key. The ports are then exchanged in both directions,
    // because each side was bound to a port the system picked.
    link->setCurrentCode(kCode);
    link->setDatagramKey(kKey);
    sim = std::make_unique<PhoneAppSim>(u"Mi 9"_s, kCode, kKey);
    ASSERT_TRUE(sim->bind(kLoop, 0));
    link->setPhonePort(sim->port());
    sim->setProgram(kLoop, link->boundPort());
    sim->setAppVersion(u"2.6"_s);
    sim->sendHello();
    // The hello has to be worked through before a window opens, since the dialing window must find
    // the phone in its list of wireless mobiles.
    ASSERT_TRUE(pumpUntil([&] { return sms->GetMobileHandOk() && link->kMT_OnlineMobile.count() == 1; }));
    sim->clearReceived();

    const struct {
        const char* name;
        // The -1 is a filler for the case that sends no ending from the phone; hangUpButton
        // selects the branch that clicks the button instead.
        int ccmd;
        QString argument;
        bool hangUpButton;
        QString recordTime;
    } cases[] = {
        // the phone reports the length
        {"ended by the phone after 37 s", CCMD_CALL_ENDED, u"37"_s, false, u"0:00:37"_s},
        // the other side hangs up: the clock counts from the connect
        {"hung up by the other side", CCMD_PEER_HUNG_UP, {}, false, u"0:00:20"_s},
        {"hung up here", -1, {}, true, u"0:00:20"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        qv::Clock::setFixed(kDialStart);
        sim->clearReceived();
        openDial();
        ASSERT_EQ(qvtest::child<QComboBox>(dial, "cbWifiMobile")->currentText(), u"Mi 9"_s);
        qvtest::child<QPushButton>(dial, "BB_mobileDial")->click();
        QStringList dialed;
        // The phone may receive other commands besides the dial, so these are filtered out before
        // the number is compared.
        for (const auto& command : sim->received())
            if (command.scmd == SCMD_DIAL)
                dialed << command.msg;
        EXPECT_EQ(dialed, QStringList{u"13800138000"_s});
        EXPECT_EQ(lastMemo(), u"手机拨号指令完成。"_s) << qvtest::child<QPlainTextEdit>(dial, "M_state")->toPlainText().toStdString();
        EXPECT_TRUE(qvtest::child<QPushButton>(dial, "BB_hangUp")->isEnabled());

        sim->send(CCMD_DIALING);
        ASSERT_TRUE(pumpUntil([&] { return lastMemo() == u"拨号中......"_s; }));
        // The 5 s of ringing lie before the answer and the 20 s after it. By the clock the call
        // lasted 20 s, so the first case, which expects 37, shows that the length reported by the
        // phone wins over the clock.
        qv::Clock::advance(5000);
        sim->send(CCMD_CALL_ANSWERED);
        ASSERT_TRUE(pumpUntil([&] { return lastMemo() == u"接通。"_s; }));
        qv::Clock::advance(20000);
        if (c.hangUpButton) {
            qvtest::child<QPushButton>(dial, "BB_hangUp")->click();
            ASSERT_TRUE(pumpUntil([&] { return sim->receivedCodes().contains(SCMD_HANGUP); }));
        } else {
            sim->send(c.ccmd, c.argument);
            ASSERT_TRUE(pumpUntil([&] { return !qvtest::child<QPushButton>(dial, "BB_hangUp")->isEnabled(); }));
        }
        // Searches the whole memo because the line about the end need not be the last one.
        EXPECT_TRUE(qvtest::child<QPlainTextEdit>(dial, "M_state")->toPlainText().contains(u"通话结束。"_s));
        EXPECT_EQ(record().value(2), c.recordTime);
        EXPECT_EQ(myInt2(), c.recordTime == u"0:00:37"_s ? u"37"_s : u"20"_s);
        // For the button case the handle is checked only after the window is deleted; the two
        // endings that come from the phone must already have cleared it.
        if (!c.hangUpButton) {
            EXPECT_EQ(sms->FDialupHandle, nullptr) << "no window stays registered after the call end";
        }
        delete dial.data();
        EXPECT_EQ(sms->FDialupHandle, nullptr);
    }
}

// The wireless desk phone's connect and end come through the mobile port, the desk
// handset through the caller-ID modem: both drive the dialing window.
TEST_F(DialUpDevices, DeskPhoneAndHandsetReportThroughThePorts)
{
    qvsim::ModemSimulator fsk;
    ASSERT_TRUE(fsk.start());
    // Replaces the file from SetUp, which knew COM7 alone. It must be written before
    // openDevices(), which brings up both ports.
    writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() +
                                     "\r\nCOM9=" + fsk.devicePath().toLocal8Bit() + "\r\n");
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"TelPort"_s, u"COM9"_s}, {u"TelRate"_s, u"9600"_s},
              {u"PortType3"_s, u"普通FSK猫"_s}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    ASSERT_TRUE(sms->GetFskLinked());

    // a GSM desk-phone call, answered and then hung up by the other side
    openDial();
    qvtest::child<QCheckBox>(dial, "chkGsm")->setChecked(true);
    qvtest::child<QPushButton>(dial, "BB_mobileDial")->click();
    EXPECT_TRUE(modemGot("AT^CRMD13800138000"));
    // The report travels as text through the simulated port and the device window's reader, unlike
    // the desk phone cases above, where the message is posted straight to the dialing window.
    modem.deskPhoneConnected();
    ASSERT_TRUE(pumpUntil([&] { return lastMemo() == u"接通。"_s; })) << qvtest::child<QPlainTextEdit>(dial, "M_state")->toPlainText().toStdString();
    // The clock did not move between the dial and the connect, so the 30 s are all talk time.
    qv::Clock::advance(30000);
    modem.deskPhoneCallEnd();
    ASSERT_TRUE(pumpUntil([&] { return !qvtest::child<QPushButton>(dial, "BB_hangUp")->isEnabled(); }));
    EXPECT_TRUE(qvtest::child<QPlainTextEdit>(dial, "M_state")->toPlainText().contains(u"通话结束。"_s));
    EXPECT_EQ(record().value(2), u"0:00:30"_s);
    EXPECT_EQ(myInt2(), u"30"_s);
    EXPECT_EQ(sms->FDialupHandle, nullptr);

    // lifting the handset dials the desk string through the caller-ID modem
    qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
    fsk.clearRecords();
    fsk.handset(true);
    ASSERT_TRUE(pumpUntil([&] { return lastMemo() == u"座机拨号指令完成。"_s; }))
        << qvtest::child<QPlainTextEdit>(dial, "M_state")->toPlainText().toStdString();
    // Membership is enough here, since the caller-ID modem is also sent ATH around the dial.
    EXPECT_TRUE(fsk.commands().contains("ATDT13800138000;")) << fsk.received().toStdString();
    EXPECT_TRUE(fsk.commands().contains("ATH"));
    EXPECT_TRUE(dial->offHook());
    EXPECT_EQ(record().mid(0, 2), (QStringList{u"13800138000"_s, u"座机去电"_s}));
    fsk.handset(false);
    ASSERT_TRUE(pumpUntil([&] { return !dial->offHook(); }));
    EXPECT_TRUE(qvtest::child<QPushButton>(dial, "BB_deskDial")->isEnabled());
    delete dial.data();
    // The second modem is local to this test and is gone before TearDown runs, so the device
    // window that uses its port has to be closed here first.
    sms.reset();
    fsk.stop();
}

// ---- the single-number dialing window on the same devices ----

namespace {

// A caller-ID library whose box dials: the commands it was given, and its data
// callback for the handset's reports.
struct DialingBox {
    QStringList sent;
    qv::CallerIdLibrary::TextCallback data;
};
// Keeps just a pointer to the box, so the test can read what was sent and play the handset while
// the device window owns the library. The box has to outlive the library, which writes to it again
// in free().
class DialingLibrary : public qv::CallerIdLibrary {
public:
    explicit DialingLibrary(DialingBox* box) : m_box(box) {}
    int init(TextCallback data, TextCallback) override
    {
        m_box->data = std::move(data);
        return 1;
    }
    // Drops the callback, so a report can no longer be passed to a window that released the
    // library.
    void free(int) override { m_box->data = nullptr; }
    int getType() override { return 2; }
    int sendCmd(const QString& cmd) override
    {
        m_box->sent << cmd;
        return 0;
    }

private:
    DialingBox* m_box;
};

// Finds the memo by its object name in whatever window it is given, so it serves the
// single-number, the customer and the batch dialer alike.
QString onlyMemo(QWidget* w) { return qvtest::child<QPlainTextEdit>(w, "M_state")->toPlainText(); }

// CustomId, the dial string, the direction, RecordTime of every call record
QList<QStringList> callRecords(const QSqlDatabase& db)
{
    QList<QStringList> out;
    // Reads all rows in the order they were filed. Comparing the full list therefore also catches
    // a call that was filed twice.
    QSqlQuery q = qv::db::run(db, u"select CustomId, userDefField1, userDefField2, RecordTime from s_telRecord "
                                  u"order by TelRecordID"_s);
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    return out;
}

} // namespace

// The click merely arms the dial: the window asks for the handset, and the number goes out when
// the box reports OFFHOOK. ONHOOK then ends the recording.
TEST_F(DialUpDevices, SingleNumberDeskDialWaitsForTheHandsetThroughTheLibraryBox)
{
    DialingBox box;
    qv::setCallerIdLibraryMaker([&box] { return std::make_unique<DialingLibrary>(&box); });
    settings({{u"PortType3"_s, QString()}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    // The callback is set in init(), so this proves that the device window really took the library
    // into use.
    ASSERT_TRUE(box.data);
    QPointer<TFOnlyDial> only = new TFOnlyDial;
    only->recorder()->setPollInterval(2);
    only->setNoInfo(u"座机"_s, {}, u"62345678"_s);
    ASSERT_EQ(qvtest::child<QLineEdit>(only, "E_deskDial")->text(), u"62345678"_s);
    qvtest::child<QPushButton>(only, "BB_deskDial")->click();
    EXPECT_TRUE(onlyMemo(only).endsWith(u"请拿起话机或按免提！"_s));
    // A number sent before the handset is up would be dialed without anyone on the line.
    EXPECT_TRUE(box.sent.isEmpty());

    // the device link tells the open single-number window that the handset is up
    box.data(u"OFFHOOK\r\n\r\nOK\r\n"_s);
    ASSERT_TRUE(pumpUntil([&] { return only->offHook(); })) << onlyMemo(only).toStdString();
    EXPECT_EQ(box.sent, QStringList{u"ATDT62345678\r"_s});
    EXPECT_TRUE(onlyMemo(only).endsWith(u"座机拨号指令完成。\n正在录音......\n62345678"_s)) << onlyMemo(only).toStdString();
    EXPECT_TRUE(only->isRecording());
    // The row exists as soon as the number is dialed, still without a RecordTime. No customer
    // belongs to this window, so it is filed under -1.
    EXPECT_EQ(callRecords(dm->ADOConn()), (QList<QStringList>{{u"-1"_s, u"62345678"_s, u"座机去电"_s, {}}}));
    box.data(u"ONHOOK\r\n\r\nOK\r\n"_s);
    ASSERT_TRUE(pumpUntil([&] { return !only->offHook(); }));
    EXPECT_FALSE(only->isRecording());
    delete only.data();
    // The library inside the device window points at the local box, so the window must go before
    // the box leaves scope.
    sms.reset();
}

// No connect is ever reported here, and the single-number window still files a time: it counts
// from the dial, so the 15 s on the clock are what the row gets.
TEST_F(DialUpDevices, SingleNumberModemDial)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    modem.clearRecords();
    QPointer<TFOnlyDial> only = new TFOnlyDial;
    only->setNoInfo(u"手机"_s, {}, u"13912345678"_s);
    qvtest::child<QPushButton>(only, "BB_mobileDial")->click();
    EXPECT_EQ(modem.commands(), QList<QByteArray>{"ATDT13912345678;"});
    EXPECT_EQ(sms->FDialupHandle, only.data());
    qv::Clock::advance(15000);
    qvtest::child<QPushButton>(only, "BB_hangUp")->click();
    EXPECT_TRUE(modemGot("ATH0"));
    EXPECT_EQ(callRecords(dm->ADOConn()),
              (QList<QStringList>{{u"-1"_s, u"13912345678"_s, u"手机去电"_s,
                                   qv::tel::elapsedText(15, qv::tel::regionalLongTimeFormat())}}));
    delete only.data();
    EXPECT_EQ(sms->FDialupHandle, nullptr);
}

// A GSM module ends a call with NO CARRIER when the line drops: after the connection
// the other side hung up a talked call, whose row keeps its length; before it the call
// never got through.
TEST_F(DialUpDevices, NoCarrierEndsTheModemCall)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    const struct {
        const char* name;
        bool answered;
        qint64 seconds;
    } cases[] = {{"hung up after talking", true, 25},
                 {"dropped before the answer, right after a talked call", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        modem.clearRecords();
        QPointer<TFOnlyDial> only = new TFOnlyDial;
        only->setNoInfo(u"手机"_s, {}, u"13912345678"_s);
        qvtest::child<QPushButton>(only, "BB_mobileDial")->click();
        ASSERT_EQ(sms->FDialupHandle, only.data());
        qv::Clock::advance(5000);
        if (c.answered) {
            modem.deskPhoneConnected(); // ^CONN: the module's report of the answer
            // The single-number window writes nothing about the answer, so the wait is on the
            // device window's state. Injecting NO CARRIER earlier could make the first case look
            // like a call that never got through.
            ASSERT_TRUE(pumpUntil([&] { return sms->FArrHWState[2] == 2; }));
        }
        // The answered call is filed with 5 + 20 = 25 s, because this window counts from the dial.
        // The unanswered one sees the same 25 s pass and is filed with 0.
        qv::Clock::advance(20000);
        modem.inject("\r\nNO CARRIER\r\n");
        ASSERT_TRUE(pumpUntil([&] { return sms->FDialupHandle == nullptr; }));
        ASSERT_TRUE(pumpUntil([&] { return !qvtest::child<QPushButton>(only, "BB_hangUp")->isEnabled(); }));
        const QString memo = qvtest::child<QPlainTextEdit>(only, "M_state")->toPlainText();
        // One comparison covers both directions: the line must appear in the unanswered case and
        // must be absent in the answered one. The second case also shows that nothing of the first
        // call's connected state is left over.
        EXPECT_EQ(memo.contains(u"未接通。"_s), !c.answered) << memo.toStdString();
        EXPECT_EQ(callRecords(dm->ADOConn()),
                  (QList<QStringList>{{u"-1"_s, u"13912345678"_s, u"手机去电"_s,
                                       qv::tel::elapsedText(c.seconds, qv::tel::regionalLongTimeFormat())}}));
        delete only.data();
    }
}

// The clock is not advanced at all, so the 37 s in the row can come only from the figure the phone
// sends with the end of the call. That figure is taken even though no dialing or answer report
// came first.
TEST_F(DialUpDevices, SingleNumberPhoneAppDialAndReportedLength)
{
    settings({{u"userDefField2"_s, u"安卓(Wifi)"_s}});
    openDevices();
    TPhoneUdpLink* link = sms->PhoneLink;
    ASSERT_TRUE(link->serviceBound());
    link->setCurrentCode(kCode);
    link->setDatagramKey(kKey);
    sim = std::make_unique<PhoneAppSim>(u"Mi 9"_s, kCode, kKey);
    ASSERT_TRUE(sim->bind(kLoop, 0));
    link->setPhonePort(sim->port());
    sim->setProgram(kLoop, link->boundPort());
    sim->sendHello();
    ASSERT_TRUE(pumpUntil([&] { return sms->GetMobileHandOk() && link->kMT_OnlineMobile.count() == 1; }));
    sim->clearReceived();

    QPointer<TFOnlyDial> only = new TFOnlyDial;
    only->setNoInfo(u"手机"_s, {}, u"13912345678"_s);
    EXPECT_EQ(qvtest::child<QComboBox>(only, "cbWifiMobile")->currentText(), u"Mi 9"_s);
    qvtest::child<QPushButton>(only, "BB_mobileDial")->click();
    QStringList dialed;
    for (const auto& command : sim->received())
        if (command.scmd == SCMD_DIAL)
            dialed << command.msg;
    EXPECT_EQ(dialed, QStringList{u"13912345678"_s});
    sim->send(CCMD_CALL_ENDED, u"37"_s);
    ASSERT_TRUE(pumpUntil([&] { return !qvtest::child<QPushButton>(only, "BB_hangUp")->isEnabled(); }));
    EXPECT_EQ(callRecords(dm->ADOConn()),
              (QList<QStringList>{{u"-1"_s, u"13912345678"_s, u"手机去电"_s,
                                   qv::tel::elapsedText(37, qv::tel::regionalLongTimeFormat())}}));
    delete only.data();
}

// A modem without a connect line of its own: the call's state comes from its list of
// calls (AT+CLCC). An answered call keeps its talk time from the answer; a call the
// modem refused after its OK ("ERROR" by itself), and one the modem never confirmed,
// are filed as not reached.
TEST_F(DialUpDevices, ModemCallStateComesFromItsListOfCalls)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    enum End { NoCarrier, Silently, RefusedAfterOk, RefusedDuringTheList, HungUpHere };
    const struct {
        const char* name;
        bool listsCalls; // the modem answers AT+CLCC
        bool answered;
        End end;
        qint64 seconds;
    } cases[] = {
        {"answered, then NO CARRIER", true, true, NoCarrier, 25},
        {"answered, then gone from the list without a word", true, true, Silently, 25},
        {"refused after OK", true, false, RefusedAfterOk, 0},
        {"refused after OK while the list was asked for", true, false, RefusedDuringTheList, 0},
        {"never confirmed, hung up here", false, false, HungUpHere, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        // Cleared so that a talk time left by the case before cannot pass for this one's. An
        // unanswered call has to write its own 0.
        qv::db::run(dm->ADOConn(), u"update S_CustomInfo set MyInt2 = null"_s);
        qv::Clock::setFixed(kDialStart);
        qvsim::ModemBehaviour b;
        if (!c.listsCalls)
            b.errorOn = {"AT+CLCC"};
        modem.setBehaviour(b);
        modem.clearRecords();
        openDial();
        // the refusal that answers the first question, before the call was ever listed
        if (c.end == RefusedDuringTheList)
            modem.refuseDialDuringNextList();
        qvtest::child<QPushButton>(dial, "BB_mobileDial")->click();
        ASSERT_TRUE(modemGot("ATDT13800138000;"));
        ASSERT_EQ(sms->FDialupHandle, dial.data());
        // A call refused during the first question is never listed, and neither is one whose modem
        // rejects AT+CLCC. Waiting for the listing would time out there, so the question itself is
        // awaited.
        if (c.listsCalls && c.end != RefusedDuringTheList)
            ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallListed(); }));
        else
            ASSERT_TRUE(modemGot("AT+CLCC"));
        qv::Clock::advance(6000);
        if (c.answered) {
            modem.answerDialedCall();
            ASSERT_TRUE(pumpUntil([&] { return lastMemo() == u"接通。"_s; })) << onlyMemo(dial).toStdString();
        }
        // Answered: 6 s of ringing, then 25 s of talk, and 25 is filed rather than 31. Unanswered:
        // 6 + 17 = 23 s pass, and 0 is filed.
        qv::Clock::advance(c.answered ? 25000 : 17000);
        switch (c.end) {
        case NoCarrier:
            modem.endDialedCall("NO CARRIER");
            break;
        case Silently:
            // The empty text means that the modem says nothing; the end can be seen only from the
            // call missing in the next list.
            modem.endDialedCall({});
            break;
        case RefusedAfterOk:
            modem.endDialedCall("ERROR");
            break;
        case RefusedDuringTheList:
            break;
        case HungUpHere:
            qvtest::child<QPushButton>(dial, "BB_hangUp")->click();
            EXPECT_TRUE(modemGot("ATH0"));
            break;
        }
        ASSERT_TRUE(pumpUntil([&] { return !qvtest::child<QPushButton>(dial, "BB_hangUp")->isEnabled(); }))
            << "the call still looks alive: " << onlyMemo(dial).toStdString();
        EXPECT_EQ(sms->FDialupHandle, nullptr);
        const QString memo = onlyMemo(dial);
        EXPECT_EQ(memo.contains(u"未接通。"_s), !c.answered) << memo.toStdString();
        EXPECT_EQ(record().value(2), qv::tel::elapsedText(c.seconds));
        EXPECT_EQ(myInt2(), QString::number(c.seconds));
        delete dial.data();
    }
}

// The modem pulled out during a call of each dialer: the call ends then, filed with
// its time until the loss (from the answer; the single-number dialer, which hears no
// answer, from the dial) and a memo line that the link is gone, 挂机 goes off; a dial
// while the modem is away says that no phone is linked; once the modem is plugged in
// again under its device name the device is brought up again and the dialer dials.
TEST_F(DialUpDevices, ModemPulledDuringACallEndsItAtTheLossAndComesBackWithItsPort)
{
    qv::tel::registerTelephonyOpeners();
    qv::db::run(dm->ADOConn(), u"insert into S_ClassType (prentId, nodeName) values (0, '已拨打')"_s);
    // The row just inserted has the highest ClassId, which gives the filing setup a class that
    // exists.
    const int node = qv::db::scalar(dm->ADOConn(), u"select max(ClassId) from S_ClassType"_s).toInt();
    ASSERT_TRUE(qv::tel::writeFilingSetup(qv::tel::filingSetupFile(), {{node, {}}}, 6));
    QPointer<QWidget> window;
    QPointer<TFAutoDial> autoDial;
    // The window is captured by reference and looked up at each use, so the same steps work on
    // whichever dialer the current case has opened.
    const auto memoOf = [&] { return onlyMemo(window); };
    const auto button = [&](const char* name) { return qvtest::child<QPushButton>(window, name); };
    // Moves the clock by one interval and calls the timer's handler directly, so a batch step
    // happens at once and at a known time.
    const auto tickRun = [&] {
        qv::Clock::advance(autoDial->dialTimer()->interval());
        autoDial->tmrDialTimer();
    };
    const struct {
        const char* name;
        std::function<void()> openAndDial;
        std::function<void()> dialAgain;
        QByteArray command;
        bool hearsTheAnswer;
        qint64 seconds; // filed: the answer came 6 s after the dial, the loss 3 s after that
        QString awayLine;
    } cases[] = {
        {"the dialing window",
         [&] {
             window = openDial();
             button("BB_mobileDial")->click();
         },
         [&] { button("BB_mobileDial")->click(); }, "ATDT13800138000;", true, 3, u"您没有连接手机或者无线话机。"_s},
        {"the single-number dialer",
         [&] {
             auto* only = new TFOnlyDial;
             only->setNoInfo(u"手机"_s, {}, u"13800138000"_s);
             window = only;
             button("BB_mobileDial")->click();
         },
         [&] {
             qobject_cast<TFOnlyDial*>(window.data())->setNoInfo(u"手机"_s, {}, u"13800138000"_s);
             button("BB_mobileDial")->click();
         },
         "ATDT13800138000;", false, 9, u"您没有连接手机。"_s},
        {"the batch dialer",
         [&] {
             qv::OpenAutoDial o;
             for (int k = 1; k <= 3; ++k)
                 o.rows.append({.mobileNo = u"1380000000"_s + QString::number(k),
                                .customName = u"客户%1"_s.arg(k),
                                .customId = int(customer)});
             autoDial = qobject_cast<TFAutoDial*>(qv::openWindow(o).data());
             window = autoDial;
             // Inside a lambda a failed ASSERT leaves just the lambda. The check on window after
             // openAndDial() is what then stops the test.
             ASSERT_TRUE(autoDial);
             button("BB_start")->click();
             tickRun();
         },
         [&] { tickRun(); }, "ATDT13800000001;", true, 3, u"您没有连接手机或者无线话机。"_s},
    };
    // COM7 is mapped to a fixed link name instead of the simulator's device path, so the entry
    // still fits when the modem is pulled and plugged in again.
    const QString link = path(u"ttyUSB-sim"_s);
    writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + link.toLocal8Bit() + "\r\n");
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        qv::Clock::setFixed(kDialStart);
        // The modem may be running without the link, from SetUp, or plugged in from the case
        // before. It is restarted so that the link path applies from the start.
        modem.stop();
        modem.setLinkPath(link);
        ASSERT_TRUE(modem.start());
        openDevices();
        ASSERT_TRUE(sms->getMobileLinked());
        c.openAndDial();
        ASSERT_TRUE(window);
        ASSERT_TRUE(modemGot(c.command)) << memoOf().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallListed(); })) << memoOf().toStdString();
        qv::Clock::advance(6000);
        modem.answerDialedCall();
        // The single-number dialer shows no line for the answer, so there is nothing to wait for
        // in its memo.
        if (c.hearsTheAnswer) {
            ASSERT_TRUE(pumpUntil([&] { return memoOf().split(u'\n').contains(u"接通。"_s); }))
                << memoOf().toStdString();
        }
        qv::Clock::advance(3000);

        modem.pull();
        ASSERT_TRUE(pumpUntil([&] { return !button("BB_hangUp")->isEnabled(); }))
            << "the call still looks alive: " << memoOf().toStdString();
        EXPECT_TRUE(memoOf().contains(u"USB链接已经断开！！"_s)) << memoOf().toStdString();
        EXPECT_EQ(sms->FDialupHandle, nullptr);
        EXPECT_FALSE(sms->getMobileLinked());
        EXPECT_TRUE(qvtest::child<QPlainTextEdit>(sms.get(), "M_result")->toPlainText().contains(u"USB链接已经断开！！"_s));
        // These 19 s come after the loss and must not be counted. From the answer the call lasted
        // 3 s, from the dial 6 + 3 = 9 s.
        qv::Clock::advance(19000);
        QSqlQuery q = qv::db::run(dm->ADOConn(), u"select userDefField1, RecordTime from s_telRecord"_s);
        ASSERT_TRUE(q.next());
        // Takes the number back out of the command: ATDT13800138000; loses its first four
        // characters and the semicolon and leaves 13800138000.
        EXPECT_EQ(q.value(0).toString(), QString::fromLatin1(c.command.mid(4).chopped(1)));
        EXPECT_EQ(q.value(1).toString(), qv::tel::elapsedText(c.seconds, qv::tel::regionalLongTimeFormat()));
        EXPECT_FALSE(q.next());

        // a dial while the modem is away is refused for what it is
        c.dialAgain();
        EXPECT_TRUE(memoOf().contains(c.awayLine)) << memoOf().toStdString();

        // plugged in again: found, brought up, and it dials
        modem.clearRecords();
        ASSERT_TRUE(modem.plugIn());
        // The link alone is not enough: a dial during the bring-up would mix with the commands
        // that set up the modem.
        ASSERT_TRUE(pumpUntil([&] { return sms->getMobileLinked() && !sms->bringUpRunning(); }))
            << qvtest::child<QPlainTextEdit>(sms.get(), "M_result")->toPlainText().toStdString();
        // The batch dialer is the last case and the only one that sets autoDial. For it the check
        // ends with the device being brought up again.
        if (!autoDial) {
            c.dialAgain();
            EXPECT_TRUE(modemGot(c.command));
            // One line from the first dial and one from this dial; the attempt while the modem was
            // away must not have added a third.
            EXPECT_EQ(memoOf().split(u'\n').count(u"手机拨号指令完成。"_s), 2) << memoOf().toStdString();
            EXPECT_TRUE(button("BB_hangUp")->isEnabled());
            button("BB_hangUp")->setEnabled(false);
        }
        delete window.data();
        sms.reset();
    }
}

// 挂机 while the question about the call (AT+CLCC) is out: the hang-up goes out at once,
// behind the question, not after its answer, whether the modem answers it late, holds
// it or never answers it; the late answer is the question's own and no incoming call,
// and the old call's answer is never the next call's: a modem that holds the answer
// (and, answering in order, the hang-up's OK behind it) until after the hang-up or
// until the next dial was clicked has the next dial wait for both and leaves the next
// call ringing as it is. A modem that never answers is taken as gone once the next
// command waited past the silent limit on the program's clock.
TEST_F(DialUpDevices, HangUpGoesBeforeTheQuestionAboutTheCall)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    enum Late { Unanswered, AnsweredLate, HeldTillAfterTheHangUp, HeldTillTheNextDial };
    const struct {
        const char* name;
        Late late;
        QString next; // the number dialed next
    } cases[] = {
        {"unanswered", Unanswered, {}},
        {"answered late, before the hang-up's OK", AnsweredLate, {}},
        {"held: the old answer and the hang-up's OK, then the next dial", HeldTillAfterTheHangUp, u"13912345678"_s},
        {"held: the next dial waits for the old answer and the hang-up's OK", HeldTillTheNextDial,
         u"13912345678"_s},
        {"held: the same number dialed again waits for them", HeldTillTheNextDial, u"13800138000"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        qv::Clock::setFixed(kDialStart);
        // Takes back the reply delay that the late case sets, since modem and device window are
        // shared by all cases.
        modem.setBehaviour({});
        modem.clearRecords();
        openDial();
        qvtest::child<QPushButton>(dial, "BB_mobileDial")->click();
        ASSERT_TRUE(modemGot("ATDT13800138000;"));
        ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallListed(); }));
        modem.answerDialedCall();
        ASSERT_TRUE(pumpUntil([&] { return lastMemo() == u"接通。"_s; })) << onlyMemo(dial).toStdString();
        qvsim::ModemBehaviour b;
        if (c.late == Unanswered)
            modem.neverAnswerNextList();
        else if (c.late == AnsweredLate)
            b.replyDelayMs = 400;
        else
            modem.holdNextListAnswer(); // it lists the call as answered, and holds that
        modem.setBehaviour(b);
        // Forgets the first dial and the questions asked so far. Without this the waits below
        // could be met by old entries, and redialing the same number could not be told from the
        // first call.
        modem.clearRecords();
        if (c.late == Unanswered)
            ASSERT_TRUE(pumpUntil([&] { return modem.answerDropped(); }));
        else if (c.late == AnsweredLate)
            ASSERT_TRUE(modemGot("AT+CLCC")); // a question is out
        else
            ASSERT_TRUE(pumpUntil([&] { return modem.answerHeld(); }));
        // At this point a question is out in each case, and what became of its answer differs:
        // dropped, delayed by 400 ms or held back.
        qvtest::child<QPushButton>(dial, "BB_hangUp")->click();
        EXPECT_TRUE(modemGot("ATH0"));
        EXPECT_TRUE(onlyMemo(dial).endsWith(u"通话结束。"_s)) << onlyMemo(dial).toStdString();
        if (c.late == AnsweredLate) {
            // the question's answer is its own; the hang-up's OK is dropped as it comes
            ASSERT_TRUE(pumpUntil([&] { return modem.answered().contains("ATH0"); }));
            // While this flag is set, arriving text is still owed to earlier commands. The old
            // list must not remain in the buffer afterwards, where it could be read as news about
            // a call.
            ASSERT_TRUE(pumpUntil([&] { return !sms->mobile()->skippingLateAnswer(); }));
            EXPECT_FALSE(sms->mobile()->buffer().contains("+CLCC")) << sms->mobile()->buffer().constData();
        }
        delete dial.data();
        if (c.late == AnsweredLate)
            continue;
        if (c.late == Unanswered) {
            // the hang-up's own answer never comes in its place: the next command waits for
            // it until the silent limit, and then takes the modem as gone and brings it up again
            ASSERT_TRUE(pumpUntil([&] { return modem.answered().contains("ATH0"); }));
            EXPECT_TRUE(sms->mobile()->skippingLateAnswer());
            // One millisecond past the limit on the program's clock, so the next command gives up
            // without the test really waiting that long.
            qv::Clock::advance(sms->mobile()->silentLimit() + 1);
            EXPECT_FALSE(sms->isOKMobile(u"AT\r"_s));
            ASSERT_TRUE(pumpUntil([&] {
                return qvtest::child<QPlainTextEdit>(sms.get(), "M_result")->toPlainText().contains(u"USB链接已经断开！！"_s);
            }));
            // The modem was never unplugged, so it is found again at once. The cases that follow
            // need the link back, as they use the same device window.
            ASSERT_TRUE(pumpUntil([&] { return !sms->bringUpRunning() && sms->getMobileLinked(); }))
                << qvtest::child<QPlainTextEdit>(sms.get(), "M_result")->toPlainText().toStdString();
            continue;
        }

        // a modem answers in order: the hang-up's OK waits behind the held answer
        EXPECT_FALSE(modem.answered().contains("ATH0"));
        bool dialedBeforeTheAnswer = false;
        if (c.late == HeldTillAfterTheHangUp) {
            modem.releaseHeldAnswer();
            ASSERT_TRUE(pumpUntil([&] { return modem.answered().contains("ATH0"); }));
            ASSERT_TRUE(pumpUntil([&] { return !sms->mobile()->skippingLateAnswer(); }));
            EXPECT_FALSE(sms->mobile()->buffer().contains("+CLCC")) << sms->mobile()->buffer().constData();
        } else {
            // let out once the next dial was clicked: that dial waits for it
            QTimer::singleShot(0, sms.get(), [&] {
                dialedBeforeTheAnswer = modem.commands().contains("ATDT" + c.next.toLatin1() + ';');
                modem.releaseHeldAnswer();
            });
        }
        // the next call rings and nobody answers it
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        // Built by hand instead of through openDial(), which has a fixed number, while these cases
        // need the one in c.next.
        dial = new TFDialUp;
        dial->recorder()->setPollInterval(2);
        dial->setTelNo(u"张三"_s, {}, {}, {}, QString::number(customer), {}, c.next, {}, {});
        qvtest::child<QPushButton>(dial, "BB_mobileDial")->click();
        ASSERT_TRUE(modemGot("ATDT" + c.next.toLatin1() + ';'));
        EXPECT_FALSE(dialedBeforeTheAnswer);
        ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallListed(); })) << onlyMemo(dial).toStdString();
        EXPECT_FALSE(modem.answerHeld());
        // asked about twice more: still ringing
        const auto asked = [&] { return modem.answered().count("AT+CLCC"); };
        // Counts answers, not questions sent. Two further complete lists have to arrive and be
        // read, which gives a mistaken connected state the time to show itself.
        const qsizetype before = asked();
        ASSERT_TRUE(pumpUntil([&] { return asked() >= before + 2; }));
        qvtest::pumpEvents();
        qv::Clock::advance(17000);
        qvtest::child<QPushButton>(dial, "BB_hangUp")->click();
        EXPECT_TRUE(modemGot("ATH0"));
        const QString memo = onlyMemo(dial);
        // The first call had been answered, and its held list said so. Taken for the new call it
        // would write 接通 here and file the 17 s of ringing as talk time; instead the call counts
        // as not reached with a length of 0.
        EXPECT_FALSE(memo.split(u'\n').contains(u"接通。"_s)) << memo.toStdString();
        EXPECT_TRUE(memo.split(u'\n').contains(u"未接通。"_s)) << memo.toStdString();
        EXPECT_EQ(record(), (QStringList{c.next, u"手机去电"_s, qv::tel::elapsedText(0)}));
        delete dial.data();
    }
}
