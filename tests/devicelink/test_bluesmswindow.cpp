// The outbox's start button with the phone kind "安卓蓝牙": the bring-up connects the
// fake phone, the run goes through it to the end; without a connection no run starts.
#include "BlueLink.h"
#include "OutboxFixture.h"
#include "SmsStateFixture.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Drives the real outbox window against the fake phone, from the stored settings to the emptied
// queue. SetUp stores the phone kind and address and installs a handler that answers the handshake
// and the SMS, so opening the window already connects. The run's waits go through a sleeper that
// moves the fixed clock and, while hold is set, blocks the run so that the test can look at the
// window in the middle of a message. Rows must be queued and the phone's behaviour chosen before
// the run starts.
class BlueWindowTest : public qvtest::SmsStateFixture {
protected:
    void SetUp() override
    {
        SmsStateFixture::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        bluePhone->adapter = true;
        bluePhone->pairPhone();
        bluePhone->onMessage = [this](const QString& m) {
            if (m.startsWith(u"<SCMD=900/>"_s))
                bluePhone->send(bluePhone->ccmd(906));
            if (m.startsWith(u"<SCMD=910/>"_s)) {
                // sms is raised before the comparison, so holdAt counts from 1 and its default of
                // 0 holds nothing back.
                if (++sms == holdAt)
                    hold = true; // answered by the test
                else
                    bluePhone->send(bluePhone->ccmd(912));
            }
        };
        settings({{u"Comport"_s, u""_s}, {u"userDefField2"_s, u"安卓蓝牙"_s}, {u"COMMEMO"_s, bluePhone->address}});
        qv::db::run(dm->ADOConn(), u"update S_ComSetup set IsBeepError = 0"_s);
    }
    void TearDown() override
    {
        // Has to come first: a run caught in the sleeper's loop cannot go on while hold is set,
        // and the window is about to be destroyed.
        hold = false;
        window.reset();
        qv::Clock::reset();
        SmsStateFixture::TearDown();
    }
    void queue(int n)
    {
        // The number is padded to eight digits after 139, so row 2 gets 13900000002, the number
        // the memo is searched for.
        for (int i = 1; i <= n; ++i)
            qv::db::run(dm->ADOConn(),
                        u"insert into Ready_sms(SmsInfo, MobileNo, NodeName, CustomName, MobileType) values (?, ?, '客户', ?, '移动')"_s,
                        {u"尊敬的会员您好，本店春季新品已到，欢迎光临选购。%1"_s.arg(i), u"139%1"_s.arg(i, 8, 10, QLatin1Char('0')),
                         u"会员%1"_s.arg(i)});
    }
    int count(const QString& sql) { return qv::db::scalar(dm->ADOConn(), sql).toInt(); }
    void openWithSleeper()
    {
        // The window must exist before it can take the sleeper; the handshake during open
        // therefore does not use it.
        open();
        // the loop's waits advance the clock; while the test holds an answer back they wait for it
        window->setLoopSleeper([this](int ms) {
            qv::Clock::advance(ms);
            while (hold)
                QThread::msleep(2);
        });
    }

    int sms = 0;
    int holdAt = 0;
    // Atomic because the run's sleeper reads it while the test's thread goes on processing events
    // and changes it.
    std::atomic<bool> hold{false};
};

TEST_F(BlueWindowTest, TheRunGoesThroughThePhoneToTheEnd)
{
    queue(3);
    holdAt = 2;
    openWithSleeper();
    ASSERT_TRUE(window->BlueLink->GetBlueIsConnected()) << memo().toStdString();
    EXPECT_TRUE(memo().contains(u"小米手机蓝牙已连接。"_s)) << memo().toStdString();
    window->show();
    window->startSendRun();
    EXPECT_FALSE(qvtest::child<QPushButton>(window.get(), "BB_DealSms")->isEnabled());
    EXPECT_TRUE(qvtest::child<QPushButton>(window.get(), "BB_stop")->isEnabled());
    // the second message waits for the phone's answer
    QElapsedTimer t;
    t.start();
    // The limit is 60 seconds of real time, since the program's clock is fixed and moves only when
    // advanced.
    while (!hold && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(hold);
    QCoreApplication::processEvents();
    EXPECT_TRUE(memo().contains(u"正在发送:13900000002(2/3)..."_s)) << memo().toStdString();
    qvtest::shot(window.get(), "bluetooth_outbox_run");
    // The answer goes out before the hold ends. In the other order the sleeper would let the clock
    // run on at once, and the wait could time out before the answer came.
    bluePhone->send(bluePhone->ccmd(912));
    hold = false;
    qvtest::finishRun(window.get());
    EXPECT_EQ(count(u"select count(*) from Ready_sms"_s), 0);
    EXPECT_EQ(count(u"select count(*) from s_smslog where isOk = '是' and mobileSend = '默认'"_s), 3);
    EXPECT_TRUE(memo().contains(u"您选择的是安卓蓝牙发送短信......"_s));
    EXPECT_TRUE(memo().contains(u"正在发送:13900000003(3/3)...完成()."_s)) << memo().toStdString();
    EXPECT_TRUE(memo().contains(u"发送完毕。"_s));
    // One handshake and one 910 for each queued row: the held answer led to no second attempt.
    EXPECT_EQ(bluePhone->scmds(), (QList<int>{900, 910, 910, 910}));
}

TEST_F(BlueWindowTest, WithoutAConnectionNoRunStarts)
{
    queue(2);
    // Replaced before the window opens, because the handshake takes place during the opening.
    bluePhone->onMessage = nullptr; // the phone never answers the handshake
    openWithSleeper();
    EXPECT_FALSE(window->BlueLink->GetBlueIsConnected());
    EXPECT_EQ(status(), u"正在连接手机蓝牙："_s);
    window->startSendRun();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->sendRunActive());
    // The two lines are matched as one text, so the refusal must directly follow the announcement
    // of the phone kind.
    EXPECT_TRUE(memo().contains(u"您选择的是安卓蓝牙发送短信......\n没有连接手机蓝牙。"_s)) << memo().toStdString();
    EXPECT_EQ(count(u"select count(*) from Ready_sms"_s), 2);
}

TEST_F(BlueWindowTest, TheWindowsEndStopsTheListenerAndFreesTheClientSocket)
{
    openWithSleeper();
    ASSERT_TRUE(window->BlueLink->listening());
    ASSERT_TRUE(window->BlueLink->hasClientSocket());
    window.reset();
    EXPECT_FALSE(bluePhone->listening);
    // The socket may be freed or merely closed; the null check comes first so that a freed one is
    // not touched.
    EXPECT_TRUE(bluePhone->client.isNull() || bluePhone->client->closed);
}

} // namespace

namespace {

TEST_F(BlueWindowTest, AnotherPhoneKindEndsTheLink)
{
    openWithSleeper();
    ASSERT_TRUE(window->BlueLink->GetBlueIsConnected());
    // The window stays open: the stored kind changes first, then DoInitTrd switches to it, and the
    // stored 1234 becomes the other link's code.
    settings({{u"userDefField2"_s, u"安卓(Wifi)"_s}, {u"PortType4"_s, u"1234"_s}});
    window->DoInitTrd();
    settle();
    EXPECT_FALSE(bluePhone->listening);
    EXPECT_FALSE(window->BlueLink->GetBlueIsConnected());
    EXPECT_EQ(window->PhoneLink->currentCode(), u"1234"_s);
}

} // namespace
