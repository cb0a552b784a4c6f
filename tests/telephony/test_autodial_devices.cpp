// The batch dialer against the device window TFSmsState and the simulators: the
// modem and the wireless desk phones on a pseudo-terminal, two phone apps on
// loopback taking turns.
#include "PairedPhone.h"
#include "AutoDial.h"
#include "CallerIdLibrary.h"
#include "DatabaseTest.h"
#include "DeviceTestKit.h"
#include "FakeCapture.h"
#include "FilingRules.h"
#include "ModemSim.h"
#include "OnlineMobiles.h"
#include "PhoneAppSim.h"
#include "PhoneUdpLink.h"
#include "PhoneUdpMsg.h"
#include "Recorder.h"
#include "SmsState.h"
#include "TelephonyOpeners.h"

#include "Clock.h"
#include "Db.h"
#include "DialServices.h"
#include "Openings.h"
#include "WinMessages.h"
#include "WindowOpeners.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace qv::phonelink;
using qvtest::child;
using qvtest::pumpUntil;

namespace {

// The program's clock is fixed here in SetUp. Tests that loop over cases set it back to this
// point, so the times a case measures come only from its own Clock::advance calls.
const QDateTime kDeviceStart(QDate(2024, 3, 5), QTime(9, 0, 0));

class AutoDialDevices : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        ASSERT_TRUE(modem.start());
        // The port file maps COM7 to the simulator's pseudo-terminal, so it is written after the
        // modem has started. The tests choose the modem by putting COM7 in the Comport setting.
        writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() + "\r\n");
        qv::setCallerIdLibraryMaker([] { return std::make_unique<qvtest::NoCallerIdLibrary>(1); });
        TFSmsState::setLocalAddressLister([] { return QStringList{u"127.0.0.1"_s}; });
        // Tests in which the dial's answer must fail to arrive in time lower the second factor to
        // 0.25 on their own window.
        TFSmsState::setDefaultTimeScale(0.02, 2.0);
        script = std::make_shared<qvtest::FakeCaptureScript>();
        qv::tel::setDefaultCaptureDevice(qvtest::fakeCaptureDevice(script));
        qv::Clock::setFixed(kDeviceStart);
        qv::tel::registerTelephonyOpeners();
        qv::db::run(dm->ADOConn(), u"insert into S_ClassType (prentId, nodeName) values (0, '已拨打')"_s);
        // The row just inserted has the highest ClassId. The id is used twice: in the filing setup
        // written next and as the nodeId of the customers that open() creates.
        node = qv::db::scalar(dm->ADOConn(), u"select max(ClassId) from S_ClassType"_s).toInt();
        ASSERT_TRUE(qv::tel::writeFilingSetup(qv::tel::filingSetupFile(), {{node, {}}}, 6));
    }
    void TearDown() override
    {
        // The QPointer is null when the test has deleted its dialer already, as the looping tests
        // do at the end of each pass.
        if (w) {
            child<QPushButton>(w, "BB_hangUp")->setEnabled(false);
            delete w.data();
        }
        // The order matters: the dialer registers itself in sms->FDialupHandle, so it is gone
        // before sms is. The device window in turn goes before the modem it talks to is stopped,
        // and the database is closed last.
        sims.clear();
        sms.reset();
        qv::clearOpeners();
        qv::tel::setDefaultCaptureDevice(qv::tel::systemCaptureDevice());
        qv::setCallerIdLibraryMaker(nullptr);
        TFSmsState::setLocalAddressLister(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        modem.stop();
        DatabaseTest::TearDown();
    }

    void settings(const QVariantMap& columns)
    {
        // A placeholder can bind a value but not a column name, so the key is joined into the
        // statement and must be a real column of S_ComSetup. There is no where clause: the value
        // goes into all rows of the table.
        for (auto it = columns.begin(); it != columns.end(); ++it)
            qv::db::run(dm->ADOConn(), u"update S_ComSetup set "_s + it.key() + u" = ?"_s, {it.value()});
        // The setup is read again so that dm works with the new values; this is why settings()
        // comes before openDevices().
        ASSERT_TRUE(dm->SelectComSetup());
    }
    void openDevices()
    {
        sms = std::make_unique<TFSmsState>();
        sms->PhoneLink->setBindAddress(kLoop);
        // Port 0 lets the system choose a free port, so parallel runs do not collide. addPhone()
        // asks boundPort() for the number that was chosen.
        sms->PhoneLink->setServicePort(0);
        sms->PhoneLink->setLocalAddressSource([] { return QList<QHostAddress>{}; });
        // The link's pauses ignore the length asked for. Each one handles pending events and
        // sleeps 200 microseconds, so objects on this thread's event loop keep working while the
        // link waits.
        sms->PhoneLink->setPause([](int) {
            QCoreApplication::processEvents();
            QThread::usleep(200);
        });
        // Bring-up needs the event loop to make progress, so it is pumped here until done. Tests
        // can check getMobileLinked() or serviceBound() straight after this call.
        while (sms->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    }
    // The window through its opener, with n customers numbered 1380000000k.
    void open(int n)
    {
        qv::OpenAutoDial o;
        for (int k = 1; k <= n; ++k) {
            // The row handed to the dialer carries the id of the stored customer, which ties the
            // dialed number to the S_CustomInfo row whose MyInt2 some tests read back.
            const qint64 id = qv::db::run(dm->ADOConn(),
                                          u"insert into S_CustomInfo (nodeId, CustomName, mobileNo) values (?, ?, ?)"_s,
                                          {node, u"客户%1"_s.arg(k), number(k)})
                                  .lastInsertId()
                                  .toLongLong();
            o.rows.append({.mobileNo = number(k), .customName = u"客户%1"_s.arg(k), .customId = int(id)});
        }
        // The cast gives null if the opener returned no window or one of another type. The ASSERT
        // below leaves only this helper, not the calling test.
        w = qobject_cast<TFAutoDial*>(qv::openWindow(o).data());
        ASSERT_TRUE(w);
    }
    // k has to stay between 1 and 9: number(3) is the eleven-digit 13800000003, while 10 would
    // give twelve digits.
    static QString number(int k) { return u"1380000000"_s + QString::number(k); }
    void tick()
    {
        // An active timer means the run has a dial due, so a call to tick() also checks that the
        // run has not stopped or been left waiting.
        ASSERT_TRUE(w->dialTimer()->isActive()) << memoText().toStdString();
        // The clock moves by exactly the timer's interval and the handler is called directly, so
        // no real time passes between two dials.
        qv::Clock::advance(w->dialTimer()->interval());
        w->tmrDialTimer();
    }
    QString memoText() const { return child<QPlainTextEdit>(w, "M_state")->toPlainText(); }
    // Splitting an empty memo still gives one empty string, so constLast() has an element to
    // return.
    QString lastMemo() const { return memoText().split(u'\n').constLast(); }
    QStringList lastRecord()
    {
        // The newest record is the one with the highest TelRecordID. With no records the result is
        // an empty list, which fails a comparison with an expected pair instead of reading past
        // the query.
        QSqlQuery q = qv::db::run(dm->ADOConn(), u"select userDefField1, RecordTime from s_telRecord "
                                                 u"order by TelRecordID desc limit 1"_s);
        if (!q.next())
            return {};
        return {q.value(0).toString(), q.value(1).toString()};
    }
    int records() { return qv::db::scalar(dm->ADOConn(), u"select count(*) from s_telRecord"_s).toInt(); }
    // The command may still be on its way, so the event loop is pumped until it turns up. A
    // command that was recorded earlier counts too, which is why looping tests call clearRecords()
    // before each case.
    bool modemGot(const QByteArray& command)
    {
        return pumpUntil([&] { return modem.commands().contains(command); });
    }
    // A phone app on its own loopback address, all on one port, shaken hands.
    PhoneAppSim* addPhone(const QString& name, const QHostAddress& address)
    {
        TPhoneUdpLink* link = sms->PhoneLink;
        auto sim = std::make_unique<PhoneAppSim>(name, kCode, kKey);
        const quint16 port = sims.empty() ? 0 : sims.front()->port();
        if (!sim->bind(address, port))
            return nullptr;
        link->setPhonePort(sim->port());
        sim->setProgram(kLoop, link->boundPort());
        sim->setAppVersion(u"2.6"_s);
        // GetMobileHandOk() can already be true because of an earlier phone, so the wait also
        // needs the online list to grow by one: from 0 to 1 for the first app, from 1 to 2 for the
        // second.
        const int before = int(link->kMT_OnlineMobile.count());
        sim->sendHello();
        if (!pumpUntil([&] { return sms->GetMobileHandOk() && link->kMT_OnlineMobile.count() == before + 1; }))
            return nullptr;
        // The fixture owns the app and the caller gets a plain pointer, valid until TearDown
        // clears the list. A growing vector moves the unique_ptr, not the app itself, so earlier
        // pointers stay good.
        sims.push_back(std::move(sim));
        return sims.back().get();
    }

    qvsim::ModemSimulator modem;
    std::unique_ptr<TFSmsState> sms;
    std::vector<std::unique_ptr<PhoneAppSim>> sims;
    std::shared_ptr<qvtest::FakeCaptureScript> script;
    // A QPointer, so that it turns null when a test deletes the window and TearDown does not
    // delete it again.
    QPointer<TFAutoDial> w;
    int node = 0;
};

} // namespace

TEST_F(AutoDialDevices, SerialPortDialsByTheDeskPhoneBoxes)
{
    // The two check boxes of the dialer decide which commands go out on the same port and how the
    // talk time is counted. Each case lets 40 seconds pass before the hang-up. A reported
    // connection gives 0:00:40 and a missing one 0:00:00 or a plain 0, but the CDMA phone gives no
    // report, so its whole time since the dial counts.
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    const struct {
        const char* name;
        bool cdma, gsm;
        QByteArray command;
        bool connectReport; // the GSM desk phone's "^CONN"; the modem lists the call as active
        QByteArray hangUp;
        QString recordTime;
    } cases[] = {
        {"modem or phone, answered", false, false, "ATDT13800000001;", true, "ATH0", u"0:00:40"_s},
        {"modem or phone, never answered", false, false, "ATDT13800000001;", false, "ATH0", u"0:00:00"_s},
        {"CDMA desk phone", true, false, "AT+CALLOUT=13800000001", false, "AT+CALLEND", u"0:00:40"_s},
        {"GSM desk phone, connected", false, true, "AT^CRMD13800000001", true, "ATH0", u"0:00:40"_s},
        {"GSM desk phone, never connected", false, true, "AT^CRMD13800000001", false, "ATH0", u"0"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // open(1) adds the same number again in each case, so the customer of the previous case is
        // removed first.
        qv::db::run(dm->ADOConn(), u"delete from S_CustomInfo"_s);
        qv::Clock::setFixed(kDeviceStart);
        modem.clearRecords();
        open(1);
        child<QCheckBox>(w, "chkCdma")->setChecked(c.cdma);
        child<QCheckBox>(w, "chkGsm")->setChecked(c.gsm);
        // Three seconds is below the limit of four that the warning speaks of. Only the CDMA case
        // announces a message box beforehand and looks for the warning in the box and in the memo.
        child<QSpinBox>(w, "SE_interval")->setValue(3);
        if (c.cdma)
            boxes->expect();
        child<QPushButton>(w, "BB_start")->click();
        if (c.cdma) {
            EXPECT_TRUE(boxes->saw(u"自动拨号的间隔时间低于4秒可能会出现连续拨号不能正常进行！"_s));
            EXPECT_TRUE(w->running()) << "the run starts anyway";
        }
        tick();
        EXPECT_TRUE(modemGot(c.command)) << modem.received().toStdString();
        EXPECT_EQ(sms->FDialupHandle, w.data());
        EXPECT_TRUE(child<QPushButton>(w, "BB_hangUp")->isEnabled());
        if (c.cdma) {
            EXPECT_TRUE(memoText().contains(u"间隔时间低于4秒可能无法连续拨号！"_s));
        }
        if (c.connectReport) {
            if (c.gsm)
                modem.deskPhoneConnected();
            else
                modem.answerDialedCall();
            // The connection has to be noted before the clock jumps, since the talk time is
            // counted from that moment. Advancing first would lose the 40 seconds.
            ASSERT_TRUE(pumpUntil([&] { return lastMemo() == u"接通。"_s; })) << memoText().toStdString();
        }
        qv::Clock::advance(40000);
        child<QPushButton>(w, "BB_hangUp")->click();
        EXPECT_TRUE(modemGot(c.hangUp));
        EXPECT_EQ(lastRecord(), (QStringList{u"13800000001"_s, c.recordTime}));
        // The CDMA case is left out because its call is filed with talk time although no
        // connection was reported.
        if (!c.cdma && !c.connectReport) {
            EXPECT_TRUE(memoText().contains(u"未接通。"_s));
        }
        delete w.data();
        // Deleting the dialer must also take it out of the device window, which would otherwise
        // keep a pointer to a dead object.
        EXPECT_EQ(sms->FDialupHandle, nullptr);
        boxes->clear();
    }
}

TEST_F(AutoDialDevices, WithoutOkTheRunWaitsForTheHangUp)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    // the dial's OK does not come within its wait (on the program's clock, driven on while
    // the dial waits), only after the hang-up
    sms->setTimeScale(0.02, 0.25);
    // The modem receives the dial but keeps back its answer until releaseHeldAnswer(), so the
    // dialer sees neither OK nor an error.
    modem.holdNextAnswerTo("ATD");
    modem.clearRecords();
    open(2);
    child<QPushButton>(w, "BB_start")->click();
    {
        // tick() does not return while the dial waits, and the program's clock is fixed, so the
        // wait could not run out by itself. This timer fires from the event loop inside that wait
        // and moves the clock on, but only once the answer is being held. It dies with the block,
        // so the clock stands still again for the checks below.
        QTimer drive;
        QObject::connect(&drive, &QTimer::timeout, [&] {
            if (modem.answerHeld())
                qv::Clock::advance(500);
        });
        drive.start(1);
        tick();
    }
    EXPECT_TRUE(modemGot("ATDT13800000001;"));
    EXPECT_TRUE(modem.answerHeld());
    EXPECT_TRUE(child<QPushButton>(w, "BB_hangUp")->isEnabled());
    // An unanswered dial is neither a failure nor the end of the call: the run stays on, but its
    // timer is stopped until the user hangs up.
    EXPECT_FALSE(w->dialTimer()->isActive()) << "the run waits";
    EXPECT_NE(lastMemo(), u"异常停止。"_s);
    EXPECT_TRUE(w->running());
    child<QPushButton>(w, "BB_hangUp")->click();
    EXPECT_TRUE(modemGot("ATH0"));
    EXPECT_EQ(records(), 1);
    // the dial's late OK, then the hang-up's: the next dial waits for them
    modem.releaseHeldAnswer();
    // tick() asserts that the timer is active, so this also shows that the hang-up set the run
    // going again.
    tick();
    EXPECT_TRUE(modemGot("ATDT13800000002;"));
}

TEST_F(AutoDialDevices, TwoPhoneAppsTakeTurns)
{
    settings({{u"userDefField2"_s, u"安卓(Wifi)"_s}});
    openDevices();
    TPhoneUdpLink* link = sms->PhoneLink;
    ASSERT_TRUE(link->serviceBound());
    // The same code and key are given to each simulated app in addPhone(), so they must be set
    // before the first hello is sent.
    link->setCurrentCode(kCode);
    link->setDatagramKey(kKey);
    PhoneAppSim* first = addPhone(u"Mi 9"_s, kLoop);
    ASSERT_TRUE(first);
    PhoneAppSim* second = addPhone(u"P30"_s, QHostAddress(u"127.0.0.2"_s));
    if (!second)
        GTEST_SKIP() << "no second loopback address here";
    // Rotation is switched on with two calls per phone, before the dialer opens. Calls 1 and 2 go
    // to the first phone, 3 and 4 to the second, and call 5 returns to the first.
    ASSERT_TRUE(qv::tel::writePhoneRotation(true, 2));
    open(5);
    ASSERT_EQ(child<QComboBox>(w, "cbWifiMobile")->count(), 2);
    child<QPushButton>(w, "BB_start")->click();
    EXPECT_TRUE(memoText().contains(u"使用2部手机交替拨号。"_s));
    QStringList order;
    for (int k = 1; k <= 5; ++k) {
        // Both apps forget what they received, so a dial command found below belongs to this
        // round.
        first->clearReceived();
        second->clearReceived();
        tick();
        PhoneAppSim* used = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            for (PhoneAppSim* s : {first, second})
                if (s->receivedCodes().contains(SCMD_DIAL))
                    used = s;
            return used != nullptr;
        })) << memoText().toStdString();
        order << (used == first ? u"Mi 9"_s : u"P30"_s);
        used->send(CCMD_CALL_ANSWERED);
        // The answer must reach the dialer before the clock moves, or the 15 seconds would not
        // count as talk time.
        ASSERT_TRUE(pumpUntil([&] { return lastMemo() == u"接通。"_s; }));
        qv::Clock::advance(15000);
        used->send(CCMD_CALL_ENDED, u"15"_s);
        // The record is written when the end of the call has been handled. Waiting for the k-th
        // one keeps the next tick() from coming while this call is still open.
        ASSERT_TRUE(pumpUntil([&] { return records() == k; })) << memoText().toStdString();
    }
    EXPECT_EQ(order, (QStringList{u"Mi 9"_s, u"Mi 9"_s, u"P30"_s, u"P30"_s, u"Mi 9"_s}));
    EXPECT_TRUE(memoText().contains(u"已拨打2通电话，连接下一部手机：P30"_s));
    EXPECT_EQ(lastRecord().value(1), u"0:00:15"_s);
}

// The modem's final result codes after the dial end the call as CEND does: the row
// is finished, the call filed as not reached, and the run goes on to the next number.
TEST_F(AutoDialDevices, AFinalResultCodeEndsTheCallAndTheRunGoesOn)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    // Each code is tried on the middle one of three calls. The first and third are hung up by
    // hand, so the test covers both the step into the coded ending and the step out of it.
    for (const QByteArray& code : {QByteArray("BUSY"), QByteArray("NO CARRIER"), QByteArray("NO ANSWER")}) {
        SCOPED_TRACE(code.toStdString());
        qv::db::run(dm->ADOConn(), u"delete from S_CustomInfo"_s);
        // The records are emptied so that the count of three at the end belongs to this code
        // alone.
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        qv::Clock::setFixed(kDeviceStart);
        modem.clearRecords();
        open(3);
        child<QPushButton>(w, "BB_start")->click();

        tick();
        ASSERT_TRUE(modemGot("ATDT13800000001;"));
        qv::Clock::advance(30000);
        child<QPushButton>(w, "BB_hangUp")->click();
        ASSERT_TRUE(modemGot("ATH0"));

        tick();
        ASSERT_TRUE(modemGot("ATDT13800000002;"));
        qv::Clock::advance(5000);
        // The code arrives as a line of its own, five seconds after the dial and not as the answer
        // to a command.
        modem.inject("\r\n" + code + "\r\n");
        ASSERT_TRUE(pumpUntil([&] { return !child<QPushButton>(w, "BB_hangUp")->isEnabled(); }))
            << "the call is still going: " << memoText().toStdString();
        EXPECT_TRUE(memoText().contains(u"未接通。"_s));
        EXPECT_EQ(lastRecord(), (QStringList{u"13800000002"_s, u"0:00:00"_s}));
        EXPECT_EQ(sms->FDialupHandle, nullptr);

        // No hang-up was clicked for the second call, so the active timer that tick() insists on
        // must come from the result code.
        tick();
        ASSERT_TRUE(modemGot("ATDT13800000003;")) << memoText().toStdString();
        qv::Clock::advance(20000);
        child<QPushButton>(w, "BB_hangUp")->click();
        ASSERT_TRUE(modemGot("ATH0"));
        EXPECT_EQ(records(), 3);
        QStringList states;
        for (const auto& r : w->lists().dialed())
            states << r.mobileNo + u'=' + r.dialState;
        // The list of dialed numbers has the latest call first, and a call ended by the code gets
        // the same state as one hung up by hand.
        EXPECT_EQ(states, (QStringList{u"13800000003=结束"_s, u"13800000002=结束"_s, u"13800000001=结束"_s}));
        EXPECT_EQ(w->lists().waitingCount(), 0);
        delete w.data();
    }
}

// A modem that answers the dial with a final code in place of OK (the line is busy,
// there is no dial tone ...): the call is over at once, the row finished and filed as
// not reached, and the run goes on to the next number without a hang-up.
TEST_F(AutoDialDevices, AFinalCodeInPlaceOfOkEndsTheCall)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    // the dial's OK never comes, and its wait runs out: a short one (1.5 s)
    sms->setTimeScale(0.02, 0.25);
    for (const QByteArray& code :
         {QByteArray("BUSY"), QByteArray("NO DIALTONE"), QByteArray("NO CARRIER"), QByteArray("ERROR")}) {
        SCOPED_TRACE(code.toStdString());
        qv::db::run(dm->ADOConn(), u"delete from S_CustomInfo"_s);
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        qv::Clock::setFixed(kDeviceStart);
        // A fresh behaviour in each pass changes nothing but the answer to the dial.
        qvsim::ModemBehaviour b;
        b.dialAnswer = code;
        modem.setBehaviour(b);
        modem.clearRecords();
        open(2);
        child<QPushButton>(w, "BB_start")->click();

        tick();
        ASSERT_TRUE(modemGot("ATDT13800000001;"));
        // The record appears without a click on the hang-up button; the code alone closes the
        // call.
        ASSERT_TRUE(pumpUntil([&] { return records() == 1; })) << memoText().toStdString();
        EXPECT_FALSE(child<QPushButton>(w, "BB_hangUp")->isEnabled());
        EXPECT_TRUE(memoText().contains(u"未接通。"_s)) << memoText().toStdString();
        EXPECT_EQ(lastRecord(), (QStringList{u"13800000001"_s, u"0:00:00"_s}));
        EXPECT_EQ(sms->FDialupHandle, nullptr);
        // One number is still waiting, so the run goes on here. After the second and last number,
        // the checks at the end expect it to have stopped by itself.
        EXPECT_TRUE(w->running());

        // the next number goes out; 停止 is not refused with "请先挂断！"
        tick();
        ASSERT_TRUE(modemGot("ATDT13800000002;")) << memoText().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return records() == 2; })) << memoText().toStdString();
        QStringList states;
        for (const auto& r : w->lists().dialed())
            states << r.mobileNo + u'=' + r.dialState;
        EXPECT_EQ(states, (QStringList{u"13800000002=结束"_s, u"13800000001=结束"_s}));
        EXPECT_TRUE(memoText().contains(u"自动连续拨打全部结束。"_s)) << memoText().toStdString();
        EXPECT_FALSE(w->running());
        delete w.data();
    }
}

// A modem without a connect line of its own, followed through its list of calls
// (AT+CLCC): an answered call keeps its talk time from the answer; a dial the modem
// refused after its OK ("ERROR" by itself) ends at once as not reached and the run goes
// on; a call it never confirmed is filed as not reached at the hang-up.
TEST_F(AutoDialDevices, ModemCallStateComesFromItsListOfCalls)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    enum End { NoCarrier, RefusedAfterOk, HungUpHere };
    // The first case rings for 5 seconds and talks for 25, giving 0:00:25 and not 0:00:30. The
    // unanswered cases last 5 + 18 = 23 seconds and still file 0:00:00, because time without an
    // answer is not talk time.
    const struct {
        const char* name;
        bool listsCalls;
        bool answered;
        End end;
        QString recordTime;
    } cases[] = {
        {"answered, then NO CARRIER", true, true, NoCarrier, u"0:00:25"_s},
        {"refused after OK", true, false, RefusedAfterOk, u"0:00:00"_s},
        {"a modem that lists nothing, hung up here", false, false, HungUpHere, u"0:00:00"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::db::run(dm->ADOConn(), u"delete from S_CustomInfo"_s);
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        qv::Clock::setFixed(kDeviceStart);
        qvsim::ModemBehaviour b;
        // With AT+CLCC refused, the dialer has no source from which to learn that the call was
        // answered.
        if (!c.listsCalls)
            b.errorOn = {"AT+CLCC"};
        modem.setBehaviour(b);
        modem.clearRecords();
        open(2);
        child<QPushButton>(w, "BB_start")->click();
        tick();
        ASSERT_TRUE(modemGot("ATDT13800000001;"));
        // With a list, the test waits until the dialed call has been seen in it, so that the later
        // answer or end is a change to a known call. Without one, it can only wait until the modem
        // has been asked.
        if (c.listsCalls)
            ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallListed(); }));
        else
            ASSERT_TRUE(modemGot("AT+CLCC"));
        qv::Clock::advance(5000);
        if (c.answered) {
            modem.answerDialedCall();
            ASSERT_TRUE(pumpUntil([&] { return lastMemo() == u"接通。"_s; })) << memoText().toStdString();
        }
        // This part of the call runs from the answer, if there was one, to its end.
        qv::Clock::advance(c.answered ? 25000 : 18000);
        if (c.end == HungUpHere) {
            child<QPushButton>(w, "BB_hangUp")->click();
            EXPECT_TRUE(modemGot("ATH0"));
        } else {
            modem.endDialedCall(c.end == NoCarrier ? "NO CARRIER" : "ERROR");
        }
        ASSERT_TRUE(pumpUntil([&] { return records() == 1; })) << "the call still looks alive: "
                                                               << memoText().toStdString();
        EXPECT_FALSE(child<QPushButton>(w, "BB_hangUp")->isEnabled());
        EXPECT_EQ(lastRecord(), (QStringList{u"13800000001"_s, c.recordTime}));
        // The line for a call not reached must be there for unanswered calls and must be missing
        // for the answered one.
        EXPECT_EQ(memoText().contains(u"未接通。"_s), !c.answered) << memoText().toStdString();
        // The customer row keeps the talk time in seconds, so it has to agree with the record: 25
        // for 0:00:25, otherwise 0.
        EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select MyInt2 from S_CustomInfo where mobileNo = ?"_s,
                                 {number(1)})
                      .toInt(),
                  c.answered ? 25 : 0);
        EXPECT_EQ(sms->FDialupHandle, nullptr);
        // the run goes on with the next number
        tick();
        ASSERT_TRUE(modemGot("ATDT13800000002;")) << memoText().toStdString();
        delete w.data();
    }
}

// The modem pulled out three seconds into an answered call of the run: the call ends
// then, filed with those three seconds and a memo line that the link is gone; the
// run's next dial stops it as no phone is linked; plugged in again under its device
// name, the device is brought up again.
TEST_F(AutoDialDevices, ModemPulledDuringACallEndsItAtTheLoss)
{
    // SetUp has already started the modem, so it is stopped and started again with a link path.
    // The port file then names that fixed path, under which the device can be found again after
    // plugIn().
    modem.stop();
    const QString link = path(u"ttyUSB-sim"_s);
    modem.setLinkPath(link);
    ASSERT_TRUE(modem.start());
    writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + link.toLocal8Bit() + "\r\n");
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}, {u"userDefField2"_s, u"常规"_s}});
    openDevices();
    ASSERT_TRUE(sms->getMobileLinked());
    open(2);
    child<QPushButton>(w, "BB_start")->click();
    tick();
    ASSERT_TRUE(modemGot("ATDT13800000001;"));
    ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallListed(); }));
    qv::Clock::advance(5000);
    modem.answerDialedCall();
    ASSERT_TRUE(pumpUntil([&] { return lastMemo() == u"接通。"_s; })) << memoText().toStdString();
    // Only these three seconds come after the answer. The five before it are ringing, so the
    // record must show 0:00:03 and not 0:00:08.
    qv::Clock::advance(3000);

    modem.pull();
    // Neither a result code nor a hang-up comes here; losing the port is what has to close the
    // call and write its record.
    ASSERT_TRUE(pumpUntil([&] { return records() == 1; })) << "the call still looks alive: "
                                                           << memoText().toStdString();
    EXPECT_FALSE(child<QPushButton>(w, "BB_hangUp")->isEnabled());
    EXPECT_TRUE(memoText().contains(u"USB链接已经断开！！"_s)) << memoText().toStdString();
    EXPECT_EQ(lastRecord(), (QStringList{u"13800000001"_s, u"0:00:03"_s}));
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select MyInt2 from S_CustomInfo where mobileNo = ?"_s, {number(1)})
                  .toInt(),
              3);
    EXPECT_EQ(sms->FDialupHandle, nullptr);
    EXPECT_FALSE(sms->getMobileLinked());

    // the run's next dial: no phone linked
    tick();
    EXPECT_TRUE(memoText().contains(u"您没有连接手机或者无线话机。"_s)) << memoText().toStdString();
    EXPECT_EQ(records(), 1);

    ASSERT_TRUE(modem.plugIn());
    // The link alone is not enough: waiting for bring-up to finish as well keeps TearDown from
    // destroying the device window in the middle of it.
    EXPECT_TRUE(pumpUntil([&] { return sms->getMobileLinked() && !sms->bringUpRunning(); }));
}
