// The datagram link against the phone-app simulator on loopback: discovery, the
// online list, dialing, call states to the dialing window, hand-overs, and the
// datagrams that must change nothing.
#include "PhoneAppSim.h"
#include "PhoneUdpLink.h"
#include "SmsState.h"
#include "TestKit.h"
#include "WinMessages.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <memory>

using namespace qv::phonelink;

namespace {

// The link and the simulator are both set up with this code and key. Tests that need a rejected
// datagram send one with a different code or key.
const QString kCode = QStringLiteral("4711");
const QByteArray kKey("k7Qm2xWp9");
const QString kPhone = QStringLiteral("Mi 9");
const QHostAddress kLoop(QHostAddress::LocalHost);

using qvtest::pumpUntil;

using qvtest::pumpEvents;

// Stands for a dialing window: records the messages posted to it.
class DialWindowProbe : public QObject {
public:
    // The defaulted comparison covers type, wParam and lParam, so a whole sequence of messages can
    // be checked against a list with one EXPECT_EQ.
    struct Msg {
        int type;
        qintptr w, l;
        bool operator==(const Msg&) const = default;
    };
    // Kept in order of arrival and not emptied by the probe, so a test that reuses the probe
    // clears it first.
    std::vector<Msg> got;

protected:
    // Posted messages get here when the event loop runs, which is why tests pump events before
    // they look at got. Returning true marks the message as handled; other events go on to
    // QObject.
    bool event(QEvent* e) override
    {
        if (auto* m = dynamic_cast<qv::WinMessageEvent*>(e)) {
            got.push_back({static_cast<int>(e->type()), m->wParam, m->lParam});
            return true;
        }
        return QObject::event(e);
    }
};

// Each test gets a fresh link, simulator and probe. The service is not started by SetUp, so a test
// can still change addresses, code, phone port or the datagram writer before it calls start() or
// online().
class PhoneLinkTest : public qvtest::ProgramFolderTest {
protected:
    // The simulator has to be bound before makeLink() runs, because the link is given the port the
    // simulator received.
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        sim = std::make_unique<PhoneAppSim>(kPhone, kCode, kKey);
        // Port 0 lets the system choose a free port, so test runs do not collide. A failed
        // assertion here also keeps the test body from running.
        ASSERT_TRUE(sim->bind(kLoop, 0));
        link = makeLink();
        probe = std::make_unique<DialWindowProbe>();
    }
    // The link goes first because its callbacks write to log, calls, status, pauses and beeps.
    // Those members are declared after link, so the fixture's destructor would destroy them while
    // the link was still alive. The probe, which may be registered as the dialing window, outlives
    // the link as well.
    void TearDown() override
    {
        link.reset();
        sim.reset();
        ProgramFolderTest::TearDown();
    }

    // Builds a configured link that is not yet started. Every link made here reports into the same
    // fixture members, so a test with two links sees their output mixed in log and status.
    std::unique_ptr<TPhoneUdpLink> makeLink()
    {
        auto l = std::make_unique<TPhoneUdpLink>();
        l->setBindAddress(kLoop);
        // With port 0 the real port is known after StartService, through boundPort().
        l->setServicePort(0);
        l->setPhonePort(sim->port());
        l->setCurrentCode(kCode);
        l->setDatagramKey(kKey);
        l->setPhoneKind(QStringLiteral("安卓(Wifi)"));
        l->setProgramFolder(folder());
        l->setLocalAddressSource([] { return QList<QHostAddress>{}; }); // tests never broadcast
        // Stands in for the link's waiting. It notes the requested milliseconds and sleeps 0.2 ms
        // instead, so 60 pauses cost about 12 ms of sleep. Processing events here is what lets an
        // answer come in while a blocking call such as DialWifi is still waiting on this same
        // thread.
        l->setPause([this](int ms) {
            pauses.push_back(ms);
            QCoreApplication::processEvents();
            QThread::usleep(200);
        });
        l->setBeeper([this] { ++beeps; });
        // These connections have no receiver object, so they last as long as the link does and
        // hold a bare pointer to the fixture.
        QObject::connect(l.get(), &TPhoneUdpLink::logLine, [this](const QString& s) { log << s; });
        QObject::connect(l.get(), &TPhoneUdpLink::phoneStatusChanged, [this](const QString& s) { status = s; });
        QObject::connect(l.get(), &TPhoneUdpLink::incomingCall, [this](const QString& n) { calls << n; });
        return l;
    }

    // Starts the service and points the simulator at it.
    void start(bool network = true)
    {
        // The port has to be read after a successful start. A failed ASSERT leaves this helper but
        // not the calling test, which then runs on with the simulator not pointed at the link.
        const auto r = link->StartService(network);
        ASSERT_TRUE(r.bound) << r.error.toStdString();
        sim->setProgram(kLoop, link->boundPort());
    }

    // The simulator's phone says hello and is online.
    void online()
    {
        start();
        sim->sendHello();
        // Waits for both ends: the row in the list and the answer back at the simulator. Were the
        // answer still on its way, it would turn up after clearReceived() and spoil the counts of
        // the test that follows.
        ASSERT_TRUE(pumpUntil([&] { return link->kMT_OnlineMobile.count() == 1 && sim->received().size() == 1; }));
        sim->clearReceived();
        // Received datagrams and log lines start from zero after this. The status text, the
        // running beep timer and the simulator's list of sent datagrams are left as they are.
        log.clear();
    }

    // A second phone at another loopback address, on the phone port.
    std::unique_ptr<PhoneAppSim> otherPhone(const QString& address, const QString& name = kPhone)
    {
        auto p = std::make_unique<PhoneAppSim>(name, kCode, kKey);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(p->bind(QHostAddress(address), sim->port()));
        p->setProgram(kLoop, link->boundPort());
        return p;
    }

    std::unique_ptr<PhoneAppSim> sim;
    std::unique_ptr<TPhoneUdpLink> link;
    std::unique_ptr<DialWindowProbe> probe;
    QStringList log;
    QStringList calls;
    // Holds just the latest text; earlier ones are overwritten.
    QString status;
    // The lengths the link asked for, in milliseconds and in order, not the time really spent.
    std::vector<int> pauses;
    int beeps = 0;
};

using Msg = DialWindowProbe::Msg;

// ---- service and discovery ----

TEST_F(PhoneLinkTest, DiscoveryThroughAKnownAddressFillsTheOnlineList)
{
    // The local address source returns nothing, so this one stored address is the sole target of
    // discovery and exactly one hello is expected. The file has to be loaded before the tick.
    writeFile(QStringLiteral("MobileHis.ini"), "127.0.0.1\r\n");
    link->LoadMobileHis();
    start();
    EXPECT_TRUE(link->wlanReady());
    EXPECT_TRUE(link->tmr_Hand->isActive());
    link->SetDialupHandle(probe.get());

    // Timer handlers are called directly, so the test does not wait for real intervals.
    link->tmr_HandTimer(); // the first tick, 2 s after the bring-up
    ASSERT_TRUE(pumpUntil([&] { return link->kMT_OnlineMobile.count() == 1; }));
    ASSERT_EQ(sim->receivedCodes(), QList<int>{SCMD_HELLO});
    // The hello carries the pairing code in its RAND field.
    EXPECT_EQ(sim->received().at(0).rand, kCode);

    const auto rows = link->kMT_OnlineMobile.snapshot();
    EXPECT_EQ(rows.at(0).MOBILEIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(rows.at(0).MOBILEEQUIP, kPhone);
    EXPECT_TRUE(link->GetMobileHandOk());
    // The count rises here because the phone answered a hello from the link. A hello started by
    // the phone leaves it at 0, as a later test shows.
    EXPECT_EQ(link->testCount(), 1);
    EXPECT_EQ(link->GetWifiApp(), QStringLiteral("2.1"));
    EXPECT_EQ(link->lastHelloIp(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(log.contains(QStringLiteral("Mi 9已连接。")));
    EXPECT_EQ(status, QStringLiteral("Mi 9已连接；"));
    // The list is filled before the window hears of it: the message is posted and needs another
    // turn of the event loop.
    pumpEvents();
    EXPECT_EQ(probe->got, (std::vector<Msg>{{qv::WM_DIAL_HANDOK, 0, 0}}));

    // the next tick finds the answer and stops discovery without another hello
    link->tmr_HandTimer();
    EXPECT_FALSE(link->tmr_Hand->isActive());
    pumpEvents();
    EXPECT_EQ(sim->received().size(), 1);

    // one beep a second after the phone came
    EXPECT_TRUE(link->TmtBeep->isActive());
    link->TmtBeepTimer();
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(link->TmtBeep->isActive());

    // the address was known: MobileHis.ini is left alone
    EXPECT_FALSE(link->mobileHisChanged());
    // Removing the file first makes a write visible: if SaveMobileHis wrote despite the unchanged
    // list, the file would be back.
    QFile::remove(path(QStringLiteral("MobileHis.ini")));
    link->SaveMobileHis();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MobileHis.ini"))));
}

TEST_F(PhoneLinkTest, WithoutAnswerThreePassesThenTheTimerStops)
{
    writeFile(QStringLiteral("MobileHis.ini"), "127.0.0.1\n");
    link->LoadMobileHis();
    // The simulator still records each hello but stays silent, so no row ever stops the discovery
    // early.
    sim->setAnswerHello(false);
    start();
    // The timer must be running before each of the ticks 1, 2 and 3. The received list is not
    // cleared between them, so its size equals the tick number: one hello per pass to the one
    // known address.
    for (int tick = 1; tick <= 3; ++tick) {
        EXPECT_TRUE(link->tmr_Hand->isActive()) << tick;
        link->tmr_HandTimer();
        ASSERT_TRUE(pumpUntil([&] { return sim->received().size() == tick; }));
    }
    // The third tick itself stops the timer; no fourth one is needed to notice that the passes are
    // used up.
    EXPECT_FALSE(link->tmr_Hand->isActive());
    EXPECT_EQ(link->discoveryCount(), 3);
    EXPECT_EQ(link->kMT_OnlineMobile.count(), 0);
    EXPECT_FALSE(link->GetMobileHandOk());
}

TEST_F(PhoneLinkTest, HelloGoesToEachNetworkThenToEachKnownAddress)
{
    struct Sent {
        QString to;
        quint16 port;
        QByteArray plain;
    };
    std::vector<Sent> sent;
    // Replaces the empty source from makeLink() with two networks. Nothing is broadcast even so,
    // because the writer below takes the place of the socket.
    link->setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.1.20")), QHostAddress(QStringLiteral("10.0.0.7"))}; });
    // Deciphering with the shared key lets the test compare the plain text. The result is also
    // returned as the outcome of the write, so a payload that cannot be deciphered is reported to
    // the link as a failed send.
    link->setDatagramWriter([&](const QByteArray& payload, const QHostAddress& to, quint16 port, QString*) {
        bool ok = false;
        sent.push_back({to.toString(), port, PhoneAppSim::decipher(payload, kKey, &ok)});
        return ok; // recorded only: nothing leaves the machine
    });
    writeFile(QStringLiteral("MobileHis.ini"), "127.0.0.1\n192.168.1.33\n");
    link->LoadMobileHis();
    const auto r = link->StartService(true);
    EXPECT_EQ(r.memo, QStringLiteral("手机服务启动。\n本地IP：\n192.168.1.20\n10.0.0.7\n"));

    link->HandToMobile();
    // Must stop the test on a mismatch, because the loop below runs over sent and indexes order,
    // which has four entries.
    ASSERT_EQ(sent.size(), 4u);
    const char* order[] = {"192.168.1.255", "10.0.0.255", "127.0.0.1", "192.168.1.33"};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].to, QString::fromLatin1(order[i]));
        EXPECT_EQ(sent[i].port, sim->port());
        EXPECT_EQ(sent[i].plain, QByteArray("<SCMD=0/><RAND=4711/><MSG=/>"));
    }
    // The hint appears because two local addresses were found; the number in the text is that
    // count.
    EXPECT_TRUE(log.contains(QStringLiteral("本地连接存在2个，可能会无法与手机握手。")));
}

TEST_F(PhoneLinkTest, StartReports)
{
    // no network: the service runs, discovery does not
    auto r = link->StartService(false);
    // Binding does not depend on the network flag. The flag decides about discovery: no timer, and
    // HandToMobile ends with a log line.
    EXPECT_TRUE(r.bound);
    EXPECT_EQ(r.memo, QStringLiteral("手机服务没有启动，因为电脑没有连接路由器。"));
    EXPECT_FALSE(link->wlanReady());
    EXPECT_FALSE(link->tmr_Hand->isActive());
    link->HandToMobile();
    // The whole log is compared, so starting the service must not have written a line of its own.
    EXPECT_EQ(log, QStringList{QStringLiteral("手机类型没有选择Wifi或者PC没有连接路由器，无法通过Wifi方式握手。")});
    // but a phone's own hello is still heard
    sim->setProgram(kLoop, link->boundPort());
    sim->sendHello();
    EXPECT_TRUE(pumpUntil([&] { return link->kMT_OnlineMobile.count() == 1; }));

    // the port taken by another program
    QUdpSocket holder;
    // The system picks a free port and the holder keeps it, so the bind of the second link to the
    // same address and port has to fail.
    ASSERT_TRUE(holder.bind(kLoop, 0));
    auto second = makeLink();
    second->setServicePort(holder.localPort());
    r = second->StartService(true);
    EXPECT_FALSE(r.bound);
    EXPECT_FALSE(r.error.isEmpty());
    // The port in this text is fixed wording; the link was given the holder's port. The system's
    // own reason is in r.error.
    EXPECT_EQ(r.memo, QStringLiteral("服务启动失败，原因：端口30888可能被占用。"));
    EXPECT_FALSE(second->wlanReady());
}

TEST_F(PhoneLinkTest, PhoneHelloIsAnsweredAndItsAddressRemembered)
{
    start();
    sim->sendHello();
    ASSERT_TRUE(pumpUntil([&] { return sim->received().size() == 1; }));
    // A hello from the phone is answered with a different command than the one used for the link's
    // own hello, and with an empty message.
    EXPECT_EQ(sim->received().at(0).scmd, SCMD_HELLO_ANSWER);
    EXPECT_EQ(sim->received().at(0).msg, QString());
    EXPECT_EQ(link->kMT_OnlineMobile.names(), QStringList{kPhone});
    EXPECT_EQ(link->testCount(), 0); // only the answer to our hello counts as a test
    // The address was not in the list before, so there is something to save. With an address that
    // was already loaded this stays false and SaveMobileHis writes nothing.
    EXPECT_TRUE(link->mobileHisChanged());
    link->SaveMobileHis();
    const QString his = path(QStringLiteral("MobileHis.ini"));
    ASSERT_TRUE(QFile::exists(his));
    QFile f(his);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One address per line, ended by CR LF. Loading takes a bare LF too, as other tests here do.
    EXPECT_EQ(f.readAll(), QByteArray("127.0.0.1\r\n"));
    // Masking leaves the two bits of interest; neither group nor others may read the saved
    // addresses.
    EXPECT_EQ(QFile::permissions(his) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});
}

TEST_F(PhoneLinkTest, SameNameFromTwoAddressesKeepsOneRowWithTheLatest)
{
    online();
    auto moved = otherPhone(QStringLiteral("127.0.0.2"));
    moved->sendHello();
    // Waits for the address and not the row count, which is already 1 from online() and would let
    // the check pass before the second hello arrived.
    ASSERT_TRUE(pumpUntil([&] { return link->kMT_OnlineMobile.ipOf(kPhone) == QStringLiteral("127.0.0.2"); }));
    EXPECT_EQ(link->kMT_OnlineMobile.count(), 1);
    // The row moves to the new address, while the remembered addresses keep both, in the order
    // they were first seen.
    EXPECT_EQ(link->knownAddresses(), (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}));
}

TEST_F(PhoneLinkTest, DiscoveryEmptiesTheListFirst)
{
    online();
    // Without this the phone would answer the new hello and come back into the list.
    sim->setAnswerHello(false);
    link->HandToMobile();
    // No events are pumped between the call and this check, so the row must be gone by the time
    // HandToMobile returns.
    EXPECT_EQ(link->kMT_OnlineMobile.count(), 0);
    EXPECT_FALSE(link->GetMobileHandOk());
}

TEST_F(PhoneLinkTest, OfflineRemovesThePhone)
{
    online();
    sim->sendOffline();
    ASSERT_TRUE(pumpUntil([&] { return link->kMT_OnlineMobile.count() == 0; }));
    EXPECT_TRUE(log.contains(QStringLiteral("Mi 9已断开。")));
    EXPECT_EQ(status, QStringLiteral("手机未连接；"));
    EXPECT_TRUE(link->TmtBeep->isActive());
}

TEST_F(PhoneLinkTest, ByeTellsEveryOnlinePhone)
{
    // Also runs before the service is started, so an empty list has to be enough to end the call.
    link->ByeToMobile(); // nobody online: nothing sent, no pause
    EXPECT_TRUE(pauses.empty());
    online();
    link->ByeToMobile();
    ASSERT_TRUE(pumpUntil([&] { return sim->received().size() == 1; }));
    EXPECT_EQ(sim->receivedCodes(), QList<int>{SCMD_OFFLINE});
    // With one phone online the link pauses for 20 ms and then 200 ms. The list is compared whole,
    // so online() must not have paused either.
    EXPECT_EQ(pauses, (std::vector<int>{20, 200}));
}

// ---- dialing ----

TEST_F(PhoneLinkTest, DialAnswers)
{
    // All cases run against the same online phone. The phone kind matters for the two silent
    // cases, where it picks the hint in the timeout text; when the phone refuses, its own text is
    // passed on as the error.
    const struct {
        const char* name;
        PhoneAppSim::DialAnswer answer;
        QString kind;
        bool ok;
        QString err;
    } cases[] = {
        {"accepted", PhoneAppSim::DialAnswer::Accept, QStringLiteral("安卓(Wifi)"), true, QString()},
        {"refused", PhoneAppSim::DialAnswer::Refuse, QStringLiteral("安卓(Wifi)"), false, QStringLiteral("正在通话中")},
        {"no answer", PhoneAppSim::DialAnswer::Silent, QStringLiteral("安卓(Wifi)"), false,
         QStringLiteral("超时，请确定手机上的Brelvo拨号工具界面是否切换在前台。")},
        {"no answer, iPhone", PhoneAppSim::DialAnswer::Silent, QStringLiteral("苹果(Wifi)"), false,
         QStringLiteral("超时，请确定手机的拨号权限是否允许，手机是否休眠。")},
    };
    online();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearReceived();
        pauses.clear();
        sim->setDialAnswer(c.answer, QStringLiteral("正在通话中"));
        link->setPhoneKind(c.kind);
        QString err;
        // The call blocks until an answer or the timeout. The answer is received inside it,
        // through the event processing in the injected pause.
        EXPECT_EQ(link->DialWifi(kPhone, QStringLiteral("13800138000"), err), c.ok);
        EXPECT_EQ(err, c.err);
        // Guards the at(0) below. No pumping is needed, since DialWifi has already run the event
        // loop while waiting.
        ASSERT_FALSE(sim->received().isEmpty());
        EXPECT_EQ(sim->received().at(0).scmd, SCMD_DIAL);
        EXPECT_EQ(sim->received().at(0).msg, QStringLiteral("13800138000"));
        if (c.answer == PhoneAppSim::DialAnswer::Silent) {
            EXPECT_EQ(pauses.size(), 60u); // the whole wait, served by the injected pause
        }
    }
}

TEST_F(PhoneLinkTest, DialRefusedBeforeSending)
{
    online();
    // Passed by reference and cleared before each further call, so a text left from the previous
    // refusal cannot satisfy the next check.
    QString err;
    EXPECT_FALSE(link->DialWifi(QStringLiteral("iPhone"), QStringLiteral("13800138000"), err));
    EXPECT_EQ(err, QStringLiteral("没有找到该手机："));
    err.clear();
    // Datagram fields look like <MSG=.../>, so this number would close its own field and open a
    // second MSG. It is refused before a datagram is built, and the error repeats it as given.
    EXPECT_FALSE(link->DialWifi(kPhone, QStringLiteral("138/><MSG=1"), err));
    EXPECT_EQ(err, QStringLiteral("号码格式不正确：138/><MSG=1"));
    EXPECT_FALSE(link->DirectDialWifi(QStringLiteral("iPhone"), QStringLiteral("13800138000")));
    EXPECT_FALSE(link->DirectDialWifi(kPhone, QStringLiteral("1; rm")));
    err.clear();
    EXPECT_FALSE(link->EndCallWifi(QStringLiteral("iPhone"), err));
    EXPECT_EQ(err, QStringLiteral("没有找到该手机："));
    // Gives a datagram sent by mistake the time to arrive; without it the empty list would prove
    // nothing.
    pumpEvents();
    EXPECT_TRUE(sim->received().isEmpty());
    EXPECT_TRUE(pauses.empty());
}

TEST_F(PhoneLinkTest, DirectDialAndHangUp)
{
    online();
    // Returns once the dial is sent and does not wait for the phone, unlike DialWifi. The hyphen
    // in the number is accepted and passed on unchanged.
    EXPECT_TRUE(link->DirectDialWifi(kPhone, QStringLiteral("0571-88886666")));
    QString err;
    EXPECT_TRUE(link->EndCallWifi(kPhone, err));
    // Both sends are checked together, so the order counts: the dial first, then the hang-up with
    // an empty message.
    ASSERT_TRUE(pumpUntil([&] { return sim->received().size() == 2; }));
    EXPECT_EQ(sim->received().at(0).scmd, SCMD_DIAL);
    EXPECT_EQ(sim->received().at(0).msg, QStringLiteral("0571-88886666"));
    EXPECT_EQ(sim->received().at(1).scmd, SCMD_HANGUP);
    EXPECT_EQ(sim->received().at(1).msg, QString());
    // the dial's answer arrives later
    EXPECT_TRUE(pumpUntil([&] { return link->dialReturnCode() == CCMD_DIAL_OK; }));
}

TEST_F(PhoneLinkTest, CallStatesReachTheRegisteredWindow)
{
    // Each row gives one command from the phone, the exact messages the window must get, and
    // whether it stays registered. A usable length of 37 arrives as wParam 10 and lParam 37; a
    // missing, non-numeric or negative one becomes 0 and 0. When the other party hangs up, the
    // window gets the hang-up message first and the call end after it.
    const struct {
        const char* name;
        int ccmd;
        QString arg;
        std::vector<Msg> expect;
        bool stillRegistered;
        QString logLine;
    } cases[] = {
        {"dialing", CCMD_DIALING, {}, {{qv::WM_DIAL_DIALING, 0, 0}}, true, {}},
        {"answered", CCMD_CALL_ANSWERED, {}, {{qv::WM_DIAL_CONNECTED, 0, 0}}, true, {}},
        {"ended after 37 s", CCMD_CALL_ENDED, QStringLiteral("37"), {{qv::WM_DIAL_CALLEND, 10, 37}}, false,
         QStringLiteral("挂断。")},
        {"ended, no length", CCMD_CALL_ENDED, {}, {{qv::WM_DIAL_CALLEND, 0, 0}}, false, QStringLiteral("挂断。")},
        {"ended, length not a number", CCMD_CALL_ENDED, QStringLiteral("abc"), {{qv::WM_DIAL_CALLEND, 0, 0}}, false,
         QStringLiteral("挂断。")},
        {"ended, negative length", CCMD_CALL_ENDED, QStringLiteral("-5"), {{qv::WM_DIAL_CALLEND, 0, 0}}, false,
         QStringLiteral("挂断。")},
        {"other party hung up", CCMD_PEER_HUNG_UP, {}, {{qv::WM_DIAL_HANGUP, 0, 0}, {qv::WM_DIAL_CALLEND, 0, 0}}, false,
         QStringLiteral("来电挂断.")},
    };
    online();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe->got.clear();
        log.clear();
        // Registered anew for each case, because a call end makes the link forget the window.
        link->SetDialupHandle(probe.get());
        sim->send(c.ccmd, c.arg);
        ASSERT_TRUE(pumpUntil([&] { return probe->got.size() == c.expect.size(); }));
        // The wait above ends as soon as the expected number is reached; this extra turn would
        // bring a surplus message to light.
        pumpEvents();
        EXPECT_EQ(probe->got, c.expect);
        EXPECT_EQ(link->dialupHandle() != nullptr, c.stillRegistered);
        // An empty logLine means that nothing at all may be logged, as for dialing and answered.
        EXPECT_EQ(log, c.logLine.isEmpty() ? QStringList{} : QStringList{c.logLine});
    }
}

TEST_F(PhoneLinkTest, CallStatesWithoutAWindowDoNothing)
{
    online();
    // These commands are valid and come from an online phone, so they must be accepted without
    // effect rather than counted as dropped.
    const int before = link->droppedTotal();
    for (int ccmd : {CCMD_DIALING, CCMD_CALL_ANSWERED, CCMD_CALL_ENDED, CCMD_PEER_HUNG_UP})
        sim->send(ccmd, QStringLiteral("37"));
    // a window registered now sees none of them
    pumpEvents(20);
    // Registering after the commands were handled shows that call states are not kept for a window
    // that comes later.
    link->SetDialupHandle(probe.get());
    pumpEvents(20);
    EXPECT_TRUE(probe->got.empty());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(link->droppedTotal(), before);
}

TEST_F(PhoneLinkTest, IncomingCallIsLoggedAndHandedOn)
{
    online();
    sim->send(CCMD_INCOMING_CALL, QStringLiteral("13800138000"));
    ASSERT_TRUE(pumpUntil([&] { return calls.size() == 1; }));
    // The number reaches the listener unchanged through the incomingCall signal, besides the log
    // line.
    EXPECT_EQ(calls, QStringList{QStringLiteral("13800138000")});
    EXPECT_TRUE(log.contains(QStringLiteral("收到了mobile的来电：13800138000")));

    // a "number" that is not one goes no further
    sim->send(CCMD_INCOMING_CALL, QStringLiteral("../../MassNote.mdb"));
    // Waiting for the drop counter proves that the datagram arrived and was refused; checking
    // calls alone would also pass if it were still on its way.
    ASSERT_TRUE(pumpUntil([&] { return link->droppedCount(DropReason::BadField) == 1; }));
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(PhoneLinkTest, HandOvers)
{
    // Describes one kind of hand-over by its request command and the member functions for its two
    // flags, so the same steps run for messages, phone book and call list. In a row, ready,
    // refused and reset must belong to the same kind.
    struct Kind {
        int scmd;
        bool (TPhoneUdpLink::*ready)() const;
        bool (TPhoneUdpLink::*refused)() const;
        void (TPhoneUdpLink::*reset)();
    };
    const Kind kinds[] = {
        {SCMD_SEND_SMS, &TPhoneUdpLink::getEnreadSms, &TPhoneUdpLink::getDisreadSms, &TPhoneUdpLink::setReadSmsFalse},
        {SCMD_SEND_PHONEBOOK, &TPhoneUdpLink::getEnreadPb, &TPhoneUdpLink::getDisreadPb, &TPhoneUdpLink::setReadPbFalse},
        {SCMD_SEND_CALLS, &TPhoneUdpLink::getEnreadCalls, &TPhoneUdpLink::getDisreadCalls,
         &TPhoneUdpLink::setReadCallsFalse},
    };
    online();
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.scmd);
        // The flags are cleared at the start of each round, since one left over would end the wait
        // below before the phone has replied.
        for (bool accept : {true, false}) {
            (link.get()->*k.reset)();
            sim->setHandOver(accept);
            sim->clearReceived();
            link->BroadToMobile(k.scmd, QString());
            auto& l = *link;
            // Either flag ends the wait, so a wrong reply fails at once in the checks below
            // instead of running into the timeout.
            ASSERT_TRUE(pumpUntil([&] { return (l.*k.ready)() || (l.*k.refused)(); }));
            EXPECT_EQ(sim->receivedCodes(), QList<int>{k.scmd});
            EXPECT_EQ((l.*k.ready)(), accept);
            EXPECT_EQ((l.*k.refused)(), !accept);
            if (accept) {
                EXPECT_EQ(link->GetLastIp(), QStringLiteral("127.0.0.1"));
            }
            (l.*k.reset)();
            // One reset must clear both flags of the pair, whichever was set.
            EXPECT_FALSE((l.*k.ready)() || (l.*k.refused)());
        }
    }
}

// ---- what must change nothing ----

struct LinkState {
    // A snapshot of what the link shows through its getters, taken before and after a datagram
    // that should have no effect. New state that a datagram can change has to be added here, in
    // the comparison and in stateOf.
    QList<TOnlineMobileTable::Row> rows;
    bool handOk;
    int dialCode;
    QString lastIp, appVer;
    // Ready and refused for messages, phone book and call list, in that order.
    bool flags[6];
    bool registered;
    bool operator==(const LinkState& o) const
    {
        // Comes first because the loop indexes both lists by the size of this one.
        if (rows.size() != o.rows.size())
            return false;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].MOBILEIP != o.rows[i].MOBILEIP || rows[i].MOBILEEQUIP != o.rows[i].MOBILEEQUIP)
                return false;
        // The flags need std::equal, since == on two arrays would compare their addresses.
        return handOk == o.handOk && dialCode == o.dialCode && lastIp == o.lastIp && appVer == o.appVer &&
               std::equal(flags, flags + 6, o.flags) && registered == o.registered;
    }
};

LinkState stateOf(const TPhoneUdpLink& l)
{
    // Filled by position, so the order must follow the declarations in LinkState. Swapping two
    // values of the same type would still compile.
    return {l.kMT_OnlineMobile.snapshot(),
            l.GetMobileHandOk(),
            l.dialReturnCode(),
            l.GetLastIp(),
            l.GetWifiApp(),
            {l.getEnreadSms(), l.getDisreadSms(), l.getEnreadPb(), l.getDisreadPb(), l.getEnreadCalls(),
             l.getDisreadCalls()},
            l.dialupHandle() != nullptr};
}

TEST_F(PhoneLinkTest, HostileDatagramsChangeNothing)
{
    online();
    // It holds the right code and key but never gets into the online list, so its cases separate
    // knowing the secrets from being a known phone.
    auto stranger = otherPhone(QStringLiteral("127.0.0.3"), QStringLiteral("intruder"));
    // a datagram the phone really sent, to be replayed from elsewhere
    sim->send(CCMD_CALL_ENDED, QStringLiteral("37"));
    // Taken right after the send, so last() is the enciphered call end. It is used whole for the
    // replay and cut by 16 characters for the truncated case.
    const QByteArray captured = sim->sentDatagrams().last();
    sim->send(CCMD_DIAL_OK); // in order behind it: once this is seen, both were handled
    ASSERT_TRUE(pumpUntil([&] { return link->dialReturnCode() == CCMD_DIAL_OK; }));

    // 64 hex digits pass as cipher text, so this datagram gets as far as deciphering and is
    // dropped because no message comes out.
    QByteArray randomHex(64, '0');
    for (char& ch : randomHex)
        ch = "0123456789ABCDEF"[QRandomGenerator::global()->bounded(16)];

    // The reasons show how far each datagram gets: not hex at all, no message after deciphering, a
    // field out of range, a wrong code, or a sender that is not online. The number 4294967297 is
    // 2^32 + 1, which would turn into 1 if it were cut to 32 bits; it must be refused instead.
    const struct {
        const char* name;
        std::function<void()> send;
        // The counter for this very reason has to rise, so a datagram dropped at another stage
        // fails its case.
        DropReason why;
    } cases[] = {
        {"wrong pairing code", [&] { sim->sendWithCode(CCMD_CALL_ENDED, QStringLiteral("37"), QStringLiteral("4712")); },
         DropReason::WrongCode},
        {"hello with wrong code", [&] { stranger->sendWithCode(CCMD_HELLO, QStringLiteral("1"), QStringLiteral("0000")); },
         DropReason::WrongCode},
        {"wrong key", [&] { sim->sendWithKey(CCMD_CALL_ENDED, QStringLiteral("37"), "t4Hn8cRz6"); }, DropReason::NoMessage},
        {"hello with wrong key", [&] { stranger->sendWithKey(CCMD_HELLO, QStringLiteral("1"), "t4Hn8cRz6"); },
         DropReason::NoMessage},
        {"not hex", [&] { sim->sendRaw("<CCMD=2050/><RAND=4711/><MSG=37/><EQUIP=Mi 9/>"); }, DropReason::NotCipherText},
        {"binary", [&] { sim->sendRaw(QByteArray("\x00\x01\xfe\xff", 4)); }, DropReason::NotCipherText},
        {"random hex", [&] { sim->sendRaw(randomHex); }, DropReason::NoMessage},
        {"truncated", [&] { sim->sendRaw(captured.left(captured.size() - 16)); }, DropReason::NoMessage},
        {"empty", [&] { sim->sendRaw(QByteArray()); }, DropReason::NoMessage},
        {"number too big", [&] { sim->sendText(QStringLiteral("<CCMD=4294967297/><RAND=4711/><MSG=/><EQUIP=Mi 9/>")); },
         DropReason::BadField},
        {"command from a stranger", [&] { stranger->send(CCMD_SMS_READY); }, DropReason::NotOnline},
        {"offline of another phone from a stranger", [&] { stranger->sendWithCode(CCMD_OFFLINE, {}, kCode); },
         DropReason::NotOnline},
        {"replay from a stranger", [&] { stranger->sendRaw(captured); }, DropReason::NotOnline},
    };
    // With a window registered, a call end that slipped through would show up in the probe and
    // also clear the registration.
    link->SetDialupHandle(probe.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkState before = stateOf(*link);
        const int dropped = link->droppedCount(c.why);
        log.clear();
        sim->clearReceived();
        stranger->clearReceived();
        c.send();
        // Proof that the datagram was received and judged. Without it, all the checks below would
        // pass for one that had not arrived yet.
        ASSERT_TRUE(pumpUntil([&] { return link->droppedCount(c.why) == dropped + 1; }));
        pumpEvents();
        EXPECT_TRUE(stateOf(*link) == before);
        EXPECT_TRUE(probe->got.empty());
        EXPECT_TRUE(log.isEmpty());
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_TRUE(sim->received().isEmpty());      // nothing is answered
        EXPECT_TRUE(stranger->received().isEmpty());
    }
    // Each case is dropped exactly once, and the steps before the table dropped nothing.
    EXPECT_EQ(link->droppedTotal(), static_cast<int>(std::size(cases)));
}

TEST_F(PhoneLinkTest, ReplaysOfThePhonesOwnDatagrams)
{
    online();
    link->SetDialupHandle(probe.get());
    sim->send(CCMD_CALL_ENDED, QStringLiteral("37"));
    ASSERT_TRUE(pumpUntil([&] { return probe->got.size() == 1; }));
    // The call end is the latest datagram sent, so its index is the size minus one. It is kept for
    // the replay because the list may grow later.
    const int callEnd = static_cast<int>(sim->sentDatagrams().size()) - 1;

    // the call end again: the window was forgotten with the first one
    sim->replay(callEnd);
    // A replay that has no effect leaves nothing to wait for, so events are pumped for a fixed
    // while instead.
    pumpEvents(20);
    EXPECT_EQ(probe->got.size(), 1u);
    EXPECT_EQ(link->dialupHandle(), nullptr);

    // the hello again: still one row
    sim->clearReceived();
    // Index 0 is the hello sent by online(), the first datagram of this simulator. It is accepted
    // and answered again, but the name is already listed, so the row is updated rather than added.
    sim->replay(0);
    ASSERT_TRUE(pumpUntil([&] { return sim->received().size() == 1; }));
    EXPECT_EQ(link->kMT_OnlineMobile.count(), 1);
}

TEST_F(PhoneLinkTest, WithoutAPairingCodeNothingIsAccepted)
{
    // Both sides get the same code here, so a plain comparison would let the hello in. The link
    // has to drop it for its own reason before that.
    link->setCurrentCode(QString());
    sim = std::make_unique<PhoneAppSim>(kPhone, QString(), kKey);
    ASSERT_TRUE(sim->bind(kLoop, 0));
    // The new simulator is bound to a new port, so the one set by makeLink() no longer fits.
    link->setPhonePort(sim->port());
    start();
    sim->sendHello();
    ASSERT_TRUE(pumpUntil([&] { return link->droppedCount(DropReason::NoPairingCode) == 1; }));
    EXPECT_EQ(link->kMT_OnlineMobile.count(), 0);
    pumpEvents();
    EXPECT_TRUE(sim->received().isEmpty());
}

TEST_F(PhoneLinkTest, UnknownCommandChangesNothing)
{
    online();
    const LinkState before = stateOf(*link);
    link->SetDialupHandle(probe.get());
    sim->send(777, QStringLiteral("x"));
    sim->send(CCMD_DIAL_OK); // a marker sent after it
    // The phone's datagrams are handled in order, so once the marker has taken effect the unknown
    // command has been dealt with too.
    ASSERT_TRUE(pumpUntil([&] { return link->dialReturnCode() == CCMD_DIAL_OK; }));
    LinkState after = stateOf(*link);
    // The marker changes the dial code and the test itself registered the window, so these two are
    // taken out of the comparison. Everything else must be equal.
    after.dialCode = before.dialCode;
    after.registered = before.registered;
    EXPECT_TRUE(after == before);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(probe->got.empty());
}

// ---- the list ----

TEST(OnlineMobileTable, ModelKeepsItsContract)
{
    TOnlineMobileTable t;
    // Attached while the table is empty, so it checks the model's signals through each insert,
    // update and removal below. Fatal makes a broken model rule abort the run.
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::Fatal);
    t.addOrUpdate(QStringLiteral("192.168.1.5"), QStringLiteral("a"));
    t.addOrUpdate(QStringLiteral("192.168.1.6"), QStringLiteral("b"));
    t.addOrUpdate(QStringLiteral("192.168.1.7"), QStringLiteral("a"));
    // The third call reuses the name "a", so it changes the address in row 0 and keeps the order:
    // two rows, not three.
    EXPECT_EQ(t.names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(t.data(t.index(0, TOnlineMobileTable::ColIp)).toString(), QStringLiteral("192.168.1.7"));
    EXPECT_EQ(t.headerData(TOnlineMobileTable::ColEquip, Qt::Horizontal).toString(), QStringLiteral("MOBILEEQUIP"));
    EXPECT_TRUE(t.remove(QStringLiteral("a")));
    EXPECT_FALSE(t.remove(QStringLiteral("a")));
    // a name is kept to the declared 200 characters, an address to 20
    t.addOrUpdate(QString(30, QLatin1Char('9')), QString(300, QLatin1Char('n')));
    // The name of 300 characters is cut to 200 and the address of 30 to 20.
    EXPECT_EQ(t.snapshot().last().MOBILEEQUIP.size(), TOnlineMobileTable::kEquipLength);
    EXPECT_EQ(t.snapshot().last().MOBILEIP.size(), TOnlineMobileTable::kIpLength);
    // Looking up by the full 300 characters still finds the row, so a name has to be cut the same
    // way for searching and removing as for storing. Otherwise such a phone could not be reached
    // or removed.
    EXPECT_EQ(t.ipOf(QString(300, QLatin1Char('n'))), QString(20, QLatin1Char('9')));
    EXPECT_TRUE(t.remove(QString(300, QLatin1Char('n'))));
    // The row "b" is still there, so there is something to clear.
    t.clearAll();
    EXPECT_EQ(t.count(), 0);
}

// ---- the device window's use of the link ----

class SmsStatePhoneLink : public qvtest::ProgramFolderTest {};

TEST_F(SmsStatePhoneLink, WindowOwnsTheLinkAndLogsItsLines)
{
    TFSmsState w;
    // The window creates the link in its constructor, so it can be used without any setup by the
    // caller.
    ASSERT_NE(w.PhoneLink, nullptr);
    EXPECT_FALSE(w.GetMobileHandOk());
    w.HandToMobile();
    // Only the last line is compared; the window may have written others before. The text comes
    // from the link, which shows that its log lines reach this field.
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(&w, "M_result")->toPlainText().split(QLatin1Char('\n')).last(),
              QStringLiteral("手机类型没有选择Wifi或者PC没有连接路由器，无法通过Wifi方式握手。"));
    // No phone is online, so the call is refused through the window just as on the link itself.
    EXPECT_FALSE(w.DirectDialWifi(QStringLiteral("Mi 9"), QStringLiteral("13800138000")));
    // Compares addresses: the window hands out the link's own table, not a copy, so views on it
    // follow the link's changes.
    EXPECT_EQ(&w.kMT_OnlineMobile(), &w.PhoneLink->kMT_OnlineMobile);
}

} // namespace
