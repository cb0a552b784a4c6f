// The outbox's start button with the phone kind "安卓(Wifi)": discovery of the
// simulated phone apps (UDP and TCP on three loopback addresses), the phone choice,
// the run to its end, and the starts that end before a run.
#include "CallerIdLibrary.h"
#include "OutboxFixture.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GridKit.h"
#include "Openings.h"
#include "PhoneAppSim.h"
#include "PhoneCipher.h"
#include "PhoneTcpExchange.h"
#include "PhoneTcpSim.h"
#include "PhoneUdpLink.h"
#include "SelectMobile.h"
#include "SmsState.h"
#include "WindowOpeners.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QScopeGuard>
#include <QSemaphore>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using qvtest::NoLibrary;

// Runs the real outbox window against simulated phones inside one process. The fixture points
// static hooks and the settings row at the test, then a test fills the queue, opens the window,
// adds phones and clicks the start button. The window must be open before phones are added,
// because they bind to a port read from its link and are told the port it was given. Results are
// read from three sides: the window's memo and buttons, the database, and what each simulator
// recorded.
constexpr char kCode[] = "5678";

class WifiWindowTest : public qvtest::DatabaseTest {
protected:
    // The hooks are static, so they must be in place before open() constructs a window. The same
    // kCode goes into PortType4 here and into each PhoneAppSim later, which keeps both ends of the
    // link on one code. The row is updated before SelectComSetup() is called.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::setCallerIdLibraryMaker([] { return std::make_unique<NoLibrary>(); });
        TFSmsState::setLocalAddressLister([] { return QStringList{u"192.168.1.20"_s}; });
        TFSmsState::setDefaultTimeScale(0.02, 0.01);
        qv::db::run(dm->ADOConn(), u"update S_ComSetup set Comport = '', userDefField2 = '安卓(Wifi)', PortType4 = ?"_s,
                    {QString::fromLatin1(kCode)});
        ASSERT_TRUE(dm->SelectComSetup());
        qv::clearOpeners();
    }
    // The window goes first, while the simulators it may still be talking to exist. The hooks and
    // time scales are static and would otherwise carry over into the next test of the program.
    void TearDown() override
    {
        window.reset();
        udp.clear();
        tcp.clear();
        qv::clearOpeners();
        qv::setCallerIdLibraryMaker(nullptr);
        TFSmsState::setLocalAddressLister(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        DatabaseTest::TearDown();
    }
    // Numbers are 139 followed by the index padded to eight digits, so i = 7 gives 13900000007.
    // The index also ends the text, so the rows differ in both.
    void queue(int n)
    {
        for (int i = 1; i <= n; ++i)
            qv::db::run(dm->ADOConn(),
                        u"insert into Ready_sms(SmsInfo, MobileNo, NodeName, CustomName, MobileType) values (?, ?, '客户', ?, '移动')"_s,
                        {u"尊敬的会员您好，本店春季新品已到，欢迎光临选购。%1"_s.arg(i), u"139%1"_s.arg(i, 8, 10, QLatin1Char('0')),
                         u"会员%1"_s.arg(i)});
    }
    // Service port 0 lets the system pick a free port, which phones() later reads with
    // boundPort(). The event loop is turned until the bring-up has ended, and only then are the
    // interval boxes set to 0.
    TFSmsState* open()
    {
        window = std::make_unique<TFSmsState>();
        window->PhoneLink->setBindAddress(QHostAddress::LocalHost);
        window->PhoneLink->setServicePort(0);
        window->PhoneLink->setLocalAddressSource([] { return QList<QHostAddress>{}; });
        while (window->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        qvtest::child<QLineEdit>(window.get(), "edtInterval")->setText(u"0"_s);
        qvtest::child<QLineEdit>(window.get(), "edtInterval2")->setText(u"0"_s);
        return window.get();
    }
    // n phone apps on loopback addresses of this test program's own (127.a.b.2...): the
    // phone app's port is fixed, so test programs running side by side must not share
    // an address. Each answers the hello over UDP and takes SMS over TCP, both on the
    // port of the window's link.
    void phones(int n)
    {
        const quint16 port = window->PhoneLink->phonePort();
        for (int i = 0; i < n; ++i) {
            const QString name = u"phone%1"_s.arg(i + 1);
            const qint64 pid = QCoreApplication::applicationPid();
            const QHostAddress at(u"127.%1.%2.%3"_s.arg(10 + (pid / 256) % 240).arg(pid % 256).arg(i + 2));
            auto u = std::make_shared<PhoneAppSim>(name, QString::fromLatin1(kCode), qv::phonelink::datagramKey());
            ASSERT_TRUE(u->bind(at, port)) << name.toStdString();
            u->setProgram(QHostAddress::LocalHost, window->PhoneLink->boundPort());
            udp << u;
            auto t = std::make_shared<PhoneTcpSim>(name, qv::phonelink::tcpCommandKey());
            ASSERT_TRUE(t->listen(at, port));
            tcp << t;
            // The link gets each address by hand, since open() made its local address source
            // return an empty list.
            window->PhoneLink->AddMobileHis(at.toString());
        }
    }
    void finishRun() { qvtest::finishRun(window.get()); }
    QString memo() const { return qvtest::child<QPlainTextEdit>(window.get(), "M_result")->toPlainText(); }
    int queued() { return qv::db::scalar(dm->ADOConn(), u"select count(*) from Ready_sms"_s).toInt(); }

    std::unique_ptr<TFSmsState> window;
    // Entry i of udp and entry i of tcp are the same phone: one name, one address, one port.
    QList<std::shared_ptr<PhoneAppSim>> udp;
    QList<std::shared_ptr<PhoneTcpSim>> tcp;
    // what the chooser was given, and its answer
    QStringList offered;
    QList<bool> ticks;
    // No value stands for a cancelled choice, a list for the names picked.
    std::optional<QStringList> choice;
    // Counts the calls, so that a test can also prove the choice was not asked for.
    int choosers = 0;
    // Stands in for the real dialog. choice is read when the opener is called, not when it is
    // registered, so a test may change it between two starts.
    void chooser()
    {
        qv::registerOpener<qv::OpenSelectMobile>(
            [this](QWidget*, const qv::OpenSelectMobile& o) -> std::optional<QStringList> {
                ++choosers;
                offered = o.names;
                ticks = o.selected;
                return choice;
            });
    }
};

} // namespace

// Seven messages over three phones in turn come to 3, 2 and 2, hence the lower bound of two for
// each phone. The total of 7 then rules out a message lost or taken twice.
TEST_F(WifiWindowTest, ThreePhonesChosenSendTheOutboxInTurn)
{
    queue(7);
    open();
    phones(3);
    choice = QStringList{u"phone1"_s, u"phone2"_s, u"phone3"_s};
    chooser();
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    EXPECT_EQ(choosers, 1);
    // The order in which the phones are found is not part of the check, so the names are compared
    // sorted.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{u"phone1"_s, u"phone2"_s, u"phone3"_s}));
    EXPECT_EQ(ticks, (QList<bool>{true, true, true}));
    finishRun();
    const QString m = memo();
    EXPECT_TRUE(m.contains(u"您选择的是安卓(Wifi)发送短信"_s));
    // The text stops before the phone's number, so it does not matter which of the three finishes
    // first.
    EXPECT_TRUE(m.contains(u"(1/7)...完成(phone"_s)) << m.toStdString();
    EXPECT_TRUE(m.endsWith(u"发送完毕。"_s)) << m.toStdString();
    EXPECT_EQ(queued(), 0);
    int total = 0;
    for (const auto& t : tcp) {
        total += static_cast<int>(t->taken().size());
        EXPECT_GE(t->taken().size(), 2);
        EXPECT_EQ(t->quitLines().size(), 1);
        EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from s_smslog where isOk = '是' and mobileSend = ?"_s,
                                 {t->name()})
                      .toInt(),
                  t->taken().size());
    }
    EXPECT_EQ(total, 7);
    EXPECT_EQ(qvtest::child<QProgressBar>(window.get(), "PB_resut")->value(), 7);
    EXPECT_TRUE(qvtest::child<QPushButton>(window.get(), "BB_DealSms")->isEnabled());
    EXPECT_FALSE(qvtest::child<QPushButton>(window.get(), "BB_stop")->isEnabled());
}

// The three starts share one window and build on each other. choosers is 1 after the second start,
// which shows that the first one, with no phone found, did not ask.
TEST_F(WifiWindowTest, StartsThatEndBeforeARun)
{
    queue(3);
    open();
    chooser();
    // nobody answers the hello
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    EXPECT_TRUE(memo().endsWith(u"没有查找到手机。"_s)) << memo().toStdString();
    EXPECT_EQ(window->sendLoop(), nullptr);
    // two phones, the choice cancelled
    phones(2);
    choice.reset();
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    EXPECT_EQ(choosers, 1);
    EXPECT_TRUE(memo().endsWith(u"没有选择发送短信的手机。"_s)) << memo().toStdString();
    EXPECT_EQ(window->sendLoop(), nullptr);
    // chosen, but neither takes line 1
    for (const auto& t : tcp)
        t->setHandshake(PhoneTcpSim::Answer::Close);
    // The UDP side still answers, so both phones can be found; only the TCP side closes on them.
    // This start goes beyond the choice, so finishRun() is needed before the memo is read, and all
    // 3 messages must still be queued.
    choice = QStringList{u"phone1"_s, u"phone2"_s};
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    finishRun();
    EXPECT_TRUE(memo().endsWith(u"连接手机失败。"_s)) << memo().toStdString();
    EXPECT_TRUE(memo().contains(u"phone2握手失败："_s));
    EXPECT_EQ(queued(), 3);
    EXPECT_TRUE(qvtest::child<QPushButton>(window.get(), "BB_DealSms")->isEnabled());
}

// choice is left without a value, so a chooser opened here would answer with a cancel, and the two
// messages would not arrive.
TEST_F(WifiWindowTest, OnePhoneOnlineIsUsedWithoutTheChoice)
{
    queue(2);
    open();
    phones(1);
    chooser();
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    finishRun();
    EXPECT_EQ(choosers, 0);
    EXPECT_EQ(tcp[0]->taken().size(), 2);
    EXPECT_TRUE(memo().endsWith(u"发送完毕。"_s)) << memo().toStdString();
}

TEST_F(WifiWindowTest, LooksRightDuringAThreePhoneRunAndInTheChoice)
{
    // Thirty messages leave some in the queue when the loop is held and then stopped.
    queue(30);
    open();
    window->show();
    phones(3);
    // the chooser as the user sees it: every phone ticked
    {
        TFSelectMobile w(window.get());
        w.setPhones({{u"phone1"_s, true}, {u"phone2"_s, true}, {u"phone3"_s, true}});
        w.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(qvtest::child<QTableWidget>(&w, "DBG_mobile")->rowCount(), 3);
        const QByteArray dir = qgetenv("QUORVIA_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            w.grab().save(QString::fromLocal8Bit(dir) + u"/TFSelectMobile.png"_s);
    }
    choice = QStringList{u"phone1"_s, u"phone2"_s, u"phone3"_s};
    chooser();
    // seen mid-run: the loop is held at its twentieth wait, however fast or slow the
    // machine lets it get there, until the test has looked and pressed stop
    qvtest::child<QLineEdit>(window.get(), "edtInterval")->setText(u"1"_s);
    qvtest::child<QLineEdit>(window.get(), "edtInterval2")->setText(u"1"_s);
    // Touched from the loop's thread, hence the atomics; held tells the test that the loop has
    // reached the gate.
    struct Hold {
        std::atomic<int> waits{0};
        std::atomic<bool> held{false};
        QSemaphore release; // a gate: once opened it stays open
    };
    const auto hold = std::make_shared<Hold>(); // the loop's thread may outlive this scope
    // The first 19 calls return at once, so no real time is spent waiting. From the 20th on, a
    // call takes the permit and puts it straight back, so a single release lets that wait and the
    // later ones through.
    window->setLoopSleeper([hold](int) {
        if (++hold->waits < 20)
            return;
        hold->held = true;
        hold->release.acquire();
        hold->release.release();
    });
    // Covers a failed assertion that leaves the test early: without it the loop's thread would
    // stay blocked in acquire() while the window is being torn down.
    const auto letGo = qScopeGuard([hold] {
        if (!hold->release.available())
            hold->release.release();
    });
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    ASSERT_TRUE(qvtest::pumpUntil([&] { return hold->held.load(); }, 60000));
    // Lets updates queued from the loop's thread reach the progress bar before it is read.
    qvtest::pumpEvents();
    EXPECT_GT(qvtest::child<QProgressBar>(window.get(), "PB_resut")->value(), 0);
    const QPixmap shot = window->grab();
    EXPECT_EQ(shot.size(), window->size());
    const QByteArray dir = qgetenv("QUORVIA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + u"/TFSmsState-wifi-run.png"_s);
    // Stop is pressed while the loop is still held, so it wakes with the request already made and
    // part of the queue stays unsent.
    qvtest::child<QPushButton>(window.get(), "BB_stop")->click();
    hold->release.release();
    finishRun();
    EXPECT_GT(queued(), 0);
}
