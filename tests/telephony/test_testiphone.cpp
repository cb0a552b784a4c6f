// The iPhone link test against the device window and the phone app simulator on
// loopback: the checks of the address and the network, the TCP probe, the hello,
// the dial and the call states, each a memo line.
#include "PairedPhone.h"
#include "CallerIdLibrary.h"
#include "DeviceTestKit.h"
#include "DatabaseTest.h"
#include "PhoneAppSim.h"
#include "PhoneUdpLink.h"
#include "PhoneUdpMsg.h"
#include "SetupRules.h"
#include "SmsState.h"
#include "UnitSetup.h"

#include "Db.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace qv::phonelink;
namespace setup = qv::tel::setup;

namespace {

const QString kNoNetwork = u"电脑IP和手机IP不是在一个网段，请检查。"_s;

using NoLibrary = qvtest::NoCallerIdLibrary;
using qvtest::pumpUntil;

// SetUp builds both ends: the program's link inside TFSmsState and a simulated phone, each told
// the other's port. The tests then press the window's button through run() and read the outcome
// from the memo, pumping the event loop because replies arrive as datagrams.
class TestIphone : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // These hooks are process-wide and are set before TFSmsState is made below, so that its
        // start already meets them. TearDown resets each one.
        qv::setCallerIdLibraryMaker([] { return std::make_unique<NoLibrary>(1); });
        TFSmsState::setLocalAddressLister([] { return QStringList{u"127.0.0.1"_s}; });
        TFSmsState::setDefaultTimeScale(0.02, 2.0);
        setup::setLocalAddressSource([] { return QList<setup::LocalAddress>{{u"127.0.0.1"_s, 8}}; });
        qv::db::run(dm->ADOConn(), u"update S_ComSetup set userDefField2 = ?, PortType4 = ?, Comport = '关闭', "
                                   u"TelPort = '关闭'"_s,
                    {u"苹果(Wifi)"_s, kCode});
        // Reads the row just updated back into dm; this comes before TFSmsState is made, so that
        // it starts with the new settings.
        ASSERT_TRUE(dm->SelectComSetup());
        sms = std::make_unique<TFSmsState>();
        sms->PhoneLink->setBindAddress(kLoop);
        // Port 0 lets the system pick a free port; the real one is read from boundPort() further
        // down.
        sms->PhoneLink->setServicePort(0);
        sms->PhoneLink->setLocalAddressSource([] { return QList<QHostAddress>{}; });
        // Bring-up advances through the event loop, so it is pumped until finished. The link is
        // not asked for its bound port before that.
        while (sms->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        link = sms->PhoneLink;
        ASSERT_TRUE(link->serviceBound());
        link->setDatagramKey(kKey);
        // the phone answers datagrams and TCP on one port number: a free UDP port
        // may be taken for TCP by another program, so try a few
        for (int attempt = 0; attempt < 20 && !tcp.isListening(); ++attempt) {
            sim = std::make_unique<PhoneAppSim>(u"iPhone 12"_s, kCode, kKey);
            ASSERT_TRUE(sim->bind(kLoop, 0));
            tcp.listen(kLoop, sim->port());
        }
        ASSERT_TRUE(tcp.isListening()) << "no port free for both datagrams and TCP";
        sim->setProgram(kLoop, link->boundPort());
        link->setPhonePort(sim->port());
        test = new TFTestIphone;
        test->setRegCode(kCode);
        test->setPhonePort(sim->port());
        test->show();
    }
    void TearDown() override
    {
        // The window goes before sms, because the link inside sms holds a pointer to it. If a test
        // has already deleted it, the QPointer is null and the delete does nothing.
        delete test.data();
        sim.reset();
        sms.reset();
        setup::setLocalAddressSource(nullptr);
        qv::setCallerIdLibraryMaker(nullptr);
        TFSmsState::setLocalAddressLister(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        DatabaseTest::TearDown();
    }
    QStringList memo() const { return qvtest::child<QPlainTextEdit>(test, "memState")->toPlainText().split(u'\n'); }
    // Splitting an empty text still gives one empty string, so there is a last line even in an
    // empty memo.
    QString lastLine() const { return memo().constLast(); }
    void run(const QString& ip, const QString& number = {})
    {
        qvtest::child<QLineEdit>(test, "edtIP")->setText(ip);
        qvtest::child<QLineEdit>(test, "edtNo")->setText(number);
        qvtest::child<QPushButton>(test, "btnTest")->click();
    }

    std::unique_ptr<TFSmsState> sms;
    // Borrowed from sms, and valid as long as sms lives.
    TPhoneUdpLink* link = nullptr;
    std::unique_ptr<PhoneAppSim> sim;
    QTcpServer tcp;
    QPointer<TFTestIphone> test;
};

} // namespace

TEST_F(TestIphone, HelloDialAndCallStates)
{
    EXPECT_EQ(memo(), QStringList{u"请在iPhone上运行“Brelvo拨号工具”，并设置和PC端相同认证码：4711"_s});
    // The blanks around the address are deliberate: the window must trim them before its checks.
    run(u" 127.0.0.1 "_s, u"13800138000"_s);
    // The reply needs the event loop, which has not been pumped since the click, so the hello is
    // still the last line and its timer is running.
    EXPECT_EQ(lastLine(), u"向手机发送握手请求，等待应答。"_s);
    EXPECT_TRUE(qvtest::child<QTimer>(test, "tmrHand")->isActive());
    ASSERT_TRUE(pumpUntil([&] { return lastLine() == u"向手机发送拨号指令。"_s; })) << memo().join(u'|').toStdString();
    EXPECT_TRUE(memo().contains(u"手机应答OK。"_s));
    EXPECT_FALSE(qvtest::child<QTimer>(test, "tmrHand")->isActive());
    // The memo line shows that the dial was sent, not that it arrived, so the simulator is waited
    // for separately.
    ASSERT_TRUE(pumpUntil([&] { return sim->receivedCodes().contains(SCMD_DIAL); }));
    QStringList dialed;
    for (const auto& c : sim->received())
        if (c.scmd == SCMD_DIAL)
            dialed << c.msg + u'/' + c.rand;
    // Comparing the whole list also shows that the number was dialed once, with the registration
    // code 4711 beside it.
    EXPECT_EQ(dialed, QStringList{u"13800138000/4711"_s});

    const struct {
        int ccmd;
        QString argument, line;
    } states[] = {
        {CCMD_DIALING, {}, u"拨号中......"_s},
        {CCMD_CALL_ANSWERED, {}, u"接通。"_s},
        {CCMD_CALL_ENDED, u"12"_s, u"挂断。"_s},
    };
    // Each state is waited for before the next is sent, which ties every memo line to its own
    // datagram.
    for (const auto& s : states) {
        sim->send(s.ccmd, s.argument);
        EXPECT_TRUE(pumpUntil([&] { return lastLine() == s.line; })) << memo().join(u'|').toStdString();
    }
}

TEST_F(TestIphone, WithoutNumberTheHelloOnly)
{
    run(u"127.0.0.1"_s);
    ASSERT_TRUE(pumpUntil([&] { return lastLine() == u"请填写要拨打的电话号码。"_s; }));
    EXPECT_TRUE(memo().contains(u"手机应答OK。"_s));
    // The empty number is noticed after the phone has answered, and the cursor goes to the field
    // that needs filling.
    EXPECT_EQ(test->focusWidget(), qvtest::child<QLineEdit>(test, "edtNo"));
    EXPECT_FALSE(sim->receivedCodes().contains(SCMD_DIAL));
}

TEST_F(TestIphone, NoAnswerAfterTheWait)
{
    sim->setAnswerHello(false);
    run(u"127.0.0.1"_s, u"13800138000"_s);
    // Waiting for the hello to arrive makes sure that the silence is the phone's and not a lost
    // request.
    ASSERT_TRUE(pumpUntil([&] { return sim->receivedCodes().contains(SCMD_HELLO); }));
    ASSERT_TRUE(qvtest::child<QTimer>(test, "tmrHand")->isActive());
    EXPECT_EQ(qvtest::child<QTimer>(test, "tmrHand")->interval(), 3000);
    // Calls the timeout handler directly, which spares the test a real wait of three seconds.
    test->tmrHandTimer(); // the 3000 ms have passed
    EXPECT_FALSE(qvtest::child<QTimer>(test, "tmrHand")->isActive());
    EXPECT_EQ(lastLine(), u"手机没有应答。请确定手机和PC是同一个网段，并且手机允许Brelvo拨号工具使用WLAN。"_s);
}

TEST_F(TestIphone, RefusedAddressesAndConnections)
{
    // an empty or malformed address: a box, nothing sent
    const struct {
        // The blank address counts as empty after trimming; the other two fail on form, one with
        // three parts and one with a letter as its last part.
        QString ip, box;
    } refused[] = {
        {u"  "_s, u"请填写手机设置中的无线局域网的IP。"_s},
        {u"192.168.1"_s, u"IP格式不对，请检查。"_s},
        {u"192.168.1.x"_s, u"IP格式不对，请检查。"_s},
    };
    for (const auto& r : refused) {
        boxes->clear();
        boxes->expect();
        run(r.ip);
        EXPECT_EQ(boxes->texts(), QStringList{r.box});
        EXPECT_EQ(boxes->calls().front().icon, qv::MbIcon::Warning);
    }
    EXPECT_EQ(test->focusWidget(), qvtest::child<QLineEdit>(test, "edtIP"));

    // a phone on another network: the box and the computer's addresses
    setup::setLocalAddressSource(
        [] { return QList<setup::LocalAddress>{{u"127.0.0.1"_s, 24}, {u"192.168.1.20"_s, 24}}; });
    boxes->clear();
    boxes->expect();
    run(u"127.0.9.1"_s);
    EXPECT_EQ(boxes->texts(), QStringList{kNoNetwork});
    EXPECT_EQ(memo().mid(memo().size() - 3), (QStringList{u"本机IP："_s, u"127.0.0.1"_s, u"192.168.1.20"_s}));

    // a /16 network holds it; the TCP connection is refused when nothing listens
    setup::setLocalAddressSource([] { return QList<setup::LocalAddress>{{u"127.0.5.8"_s, 16}}; });
    tcp.close();
    boxes->clear();
    run(u"127.0.0.1"_s);
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_TRUE(lastLine().startsWith(
        u"无法连接手机，请确定手机和PC为同一个网段，并且iPhone手机设置中，“Brelvo拨号工具”允许使用WLAN。"_s))
        << lastLine().toStdString();
    EXPECT_FALSE(qvtest::child<QTimer>(test, "tmrHand")->isActive());
    // Lets a datagram that was sent by mistake reach the simulator before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sim->receivedCodes().contains(SCMD_HELLO));
    EXPECT_EQ(test->focusWidget(), qvtest::child<QLineEdit>(test, "edtIP"));
    qvtest::shot(test, "testiphone");
}

TEST_F(TestIphone, ClosingUnregistersTheWindow)
{
    run(u"127.0.0.1"_s);
    ASSERT_TRUE(pumpUntil([&] { return memo().contains(u"手机应答OK。"_s); }));
    EXPECT_EQ(link->dialupHandle(), test.data());
    // Deleting the window must clear the link's handle, or the link would go on reporting to a
    // destroyed window.
    delete test.data();
    EXPECT_EQ(link->dialupHandle(), nullptr);
}
