// Sending the outbox through the phone app over Bluetooth: one SMS against the fake
// phone (its answers, silence, a failure, a long text) and the loop's run (the count,
// the record, the link lost in the middle, a stop during the wait).
#include "BlueLink.h"
#include "BlueSms.h"
#include "FakeBlue.h"
#include "OutboxFixture.h"
#include "PhoneUdpLink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace Qt::StringLiterals;
using qvtest::blue::FakePhone;
using qvtest::blue::FakeStack;

namespace {

// Tests the sending of one SMS and the whole send loop against a fake phone on simulated time. The
// fixture connects the link and gives the device a sleep function that moves the clock, delivers
// the phone's due answers and runs the event loop, so seconds of waiting cost no real delay. A
// test first sets how the phone reacts in onMessage, then calls SendOneSms directly or runs the
// loop over queued rows, and afterwards checks the result, the logs and the tables. The loop tests
// must hand the same sleep to the loop too, because its waits between messages are separate from
// the device's.
void pumpSms(int passes = 3)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents();
}

class BlueSmsTest : public qvtest::OutboxTest {
protected:
    void SetUp() override
    {
        OutboxTest::SetUp();
        phone = std::make_shared<FakePhone>();
        phone->pairPhone();
        // The maker keeps its own shared_ptr, so a stack it makes plays the same phone that the
        // test controls.
        qv::blue::setBlueStackMaker([p = phone] { return std::make_unique<FakeStack>(p); });
        udp = std::make_unique<TPhoneUdpLink>();
        link = std::make_unique<TBlueLink>(udp.get());
        QObject::connect(link.get(), &TBlueLink::logLine, [this](const QString& l) { logs << l; });
        link->InitBluetooth(phone->address, [] { return false; });
        pumpSms();
        // The phone's 906 completes the connection, so it has to be pumped through before the link
        // is asked whether it is connected.
        phone->send(phone->ccmd(906));
        pumpSms();
        ASSERT_TRUE(link->GetBlueIsConnected());
        device = std::make_unique<qv::BlueSmsDevice>(*link, host, qv::QuerySmsSetup{}, udp->currentCode(),
                                                     [this](int ms) { sleep(ms); });
    }
    void TearDown() override
    {
        // Taken down in reverse order of construction: the device was built on *link, and the link
        // on udp's raw pointer. The maker is cleared too, since its lambda holds a share of the
        // phone.
        device.reset();
        link.reset();
        udp.reset();
        qv::blue::setBlueStackMaker({});
        OutboxTest::TearDown();
    }
    // The waits: the clock goes on, the phone's answers that are due arrive.
    void sleep(int ms)
    {
        // The clock moves before deliverDue, so an answer that falls due during this wait can
        // arrive within it.
        slept += ms;
        qv::Clock::advance(ms);
        phone->deliverDue();
        pumpSms(1);
    }
    // The phone answers every SMS with the given message after ms.
    void answerSms(int ms, std::function<QString(const FakePhone&)> answer)
    {
        // The answer function is captured by value because the handler runs after answerSms has
        // returned. Messages other than 910 get no reply here.
        phone->onMessage = [this, ms, answer](const QString& m) {
            if (m.startsWith(u"<SCMD=910/>"_s))
                phone->sendAfter(ms, answer(*phone));
        };
    }

    std::shared_ptr<FakePhone> phone;
    std::unique_ptr<TPhoneUdpLink> udp;
    std::unique_ptr<TBlueLink> link;
    std::unique_ptr<qv::BlueSmsDevice> device;
    QStringList logs;
};

struct OneSmsCase {
    const char* name;
    int answerAfterMs; // -1: no answer
    int answer;
    bool ok;
    QString failure;
    // Milliseconds on the simulated clock from the call to its return, not real time.
    qint64 elapsedMs;
};

class OneSms : public BlueSmsTest, public ::testing::WithParamInterface<OneSmsCase> {};

TEST_P(OneSms, AnswersAndTheirTimes)
{
    const OneSmsCase& c = GetParam();
    if (c.answerAfterMs >= 0)
        answerSms(c.answerAfterMs, [c](const FakePhone& p) { return p.ccmd(c.answer, u"no credit"_s); });
    const QDateTime began = qv::Clock::now();
    QString failure, code;
    EXPECT_EQ(device->SendOneSms(u"到货通知"_s, u"13800138000"_s, failure, code), c.ok);
    EXPECT_EQ(failure, c.failure);
    EXPECT_TRUE(code.isEmpty());
    EXPECT_EQ(began.msecsTo(qv::Clock::now()), c.elapsedMs);
    // Number and text travel as Base64 of their UTF-8 bytes: the four characters of the text are
    // 12 bytes and give 16 characters without padding.
    EXPECT_EQ(phone->messages.last(),
              u"<SCMD=910/><RAND=369/><MSG=ID:\"MTM4MDAxMzgwMDA=\",SMS:\"5Yiw6LSn6YCa55+l\"/>"_s);
    // The phone's reason appears in the log only; the failure text returned for this case stays
    // empty.
    if (c.answer == 914) {
        EXPECT_TRUE(logs.contains(u"短信发送失败：no credit"_s));
    }
}

// The times show a floor and a limit: an answer due at once still takes 4000 ms, answers at 5000
// and 6000 ms end the call when they come, and silence ends it at 10100 ms.
INSTANTIATE_TEST_SUITE_P(Cases, OneSms,
                         ::testing::Values(OneSmsCase{"SentAfterFiveSeconds", 5000, 912, true, u"OK"_s, 5000},
                                           OneSmsCase{"SentAtOnce", 0, 912, true, u"OK"_s, 4000},
                                           OneSmsCase{"Failed", 6000, 914, false, u""_s, 6000},
                                           OneSmsCase{"NoAnswer", -1, 0, false, u"超时"_s, 10100}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(BlueSmsTest, ALongTextCarriesLineBreaksInItsBase64)
{
    answerSms(100, [](const FakePhone& p) { return p.ccmd(912); });
    // 29 characters of three UTF-8 bytes each make 87 bytes; 57 bytes fill a Base64 line of 76
    // characters, so the other 30 go on a second line.
    const QString text = u"尊敬的客户您好，您订购的商品已经到货，请于本周内到店领取。"_s;
    ASSERT_GT(text.toUtf8().size(), 57);
    QString failure, code;
    EXPECT_TRUE(device->SendOneSms(text, u"13800138000"_s, failure, code));
    const QString m = phone->messages.last();
    // 6 is the length of the marker including its opening quote. Base64 contains no quote
    // character, so the next quote ends the value.
    const qsizetype from = m.indexOf(u",SMS:\""_s) + 6;
    const QString sms = m.mid(from, m.indexOf(u'"', from) - from);
    EXPECT_EQ(sms.indexOf(u"\r\n"_s), 76);
    EXPECT_EQ(qv::blue::fromBase64Lines(sms), text);
}

TEST_F(BlueSmsTest, NotConnectedOrNotSent)
{
    QString failure, code;
    phone->server->breakLink();
    pumpSms();
    EXPECT_FALSE(device->SendOneSms(u"x"_s, u"10086"_s, failure, code));
    EXPECT_EQ(failure, u"没有连接手机蓝牙。"_s);
    EXPECT_TRUE(code.isEmpty());
    EXPECT_TRUE(host.memo.contains(u"没有连接手机蓝牙。"_s));
    // Only the handshake is on record: the refused SMS sent the phone nothing.
    EXPECT_EQ(phone->scmds(), QList<int>{900});
    // connected again, but the client socket (freed with the lost link) cannot be made
    phone->send(phone->ccmd(906));
    ASSERT_TRUE(link->GetBlueIsConnected());
    // Set only once connected, so that the SMS passes the connection check and fails in the
    // transmission, which gives a different text and a code.
    phone->connectFails = true;
    EXPECT_FALSE(device->SendOneSms(u"x"_s, u"10086"_s, failure, code));
    EXPECT_EQ(failure, u"发送传输出错。"_s);
    EXPECT_EQ(code, u"404"_s);
    EXPECT_TRUE(logs.contains(u"超时15s"_s));
}

// ---- the run ----

TEST_F(BlueSmsTest, ARunSendsRecordsAndStopsWhenTheLinkIsLost)
{
    for (int i = 1; i <= 4; ++i)
        queue(u"1380013800"_s + QString::number(i), u"短信 %1"_s.arg(i));
    int answered = 0;
    phone->onMessage = [&](const QString& m) {
        if (!m.startsWith(u"<SCMD=910/>"_s))
            return;
        phone->sendAfter(1000, phone->ccmd(912));
        // The break is tied to the second answer, just queued, so that message still counts as
        // sent: two rows are logged and two of the four stay queued.
        if (++answered == 2)
            phone->due.last().breakAfter = true; // the phone's connection breaks after its answer
    };
    auto s = settings();
    s.kind = qv::TSMSTrd::Kind::Bluetooth;
    // Equal bounds leave the loop a single possible wait.
    s.shortestWait = s.longestWait = 2;
    auto t = loop(s, *device);
    t->setSleeper([this](int ms) { sleep(ms); });
    t->runLoop();
    EXPECT_EQ(t->end(), qv::TSMSTrd::End::PhonesGone);
    EXPECT_EQ(t->messagesHandled(), 2);
    EXPECT_EQ(queued(), 2);
    EXPECT_EQ(count(u"select count(*) from s_smslog where isOk = '是' and mobileSend = '默认'"_s), 2);
    const QString memo = host.memo.join(u'\n');
    EXPECT_TRUE(memo.contains(u"正在发送:13800138001(1/4)...完成()."_s)) << memo.toStdString();
    EXPECT_TRUE(memo.contains(u"正在发送:13800138002(2/4)...完成()."_s)) << memo.toStdString();
    EXPECT_TRUE(host.memo.contains(u"手机蓝牙已经断开。"_s));
    EXPECT_FALSE(memo.contains(u"所有手机都断开了连接."_s));
    EXPECT_TRUE(logs.contains(u"手机端蓝牙失去了连接。"_s));
    // the first message went at once, the second after the wait
    EXPECT_EQ(t->waits().value(0), 0);
}

TEST_F(BlueSmsTest, AStopDuringTheWaitEndsTheRunAndIsCleared)
{
    for (int i = 1; i <= 3; ++i)
        queue(u"1380013800"_s + QString::number(i), u"短信 %1"_s.arg(i));
    answerSms(500, [](const FakePhone& p) { return p.ccmd(912); });
    auto s = settings();
    s.kind = qv::TSMSTrd::Kind::Bluetooth;
    s.shortestWait = s.longestWait = 10;
    auto t = loop(s, *device);
    // slept covers the sending as well as the wait, since device and loop share sleep. The check
    // for one logged success keeps the stop from coming before the first message is recorded.
    t->setSleeper([this](int ms) {
        sleep(ms);
        // three seconds into the wait after the first message
        if (slept > 4500 + 3000 && logged(u"是"_s) == 1)
            state.stopRequest = true;
    });
    t->runLoop();
    EXPECT_EQ(t->end(), qv::TSMSTrd::End::Stopped);
    EXPECT_EQ(queued(), 2);
    EXPECT_TRUE(host.memo.contains(u"停止发送。"_s));
    // The loop itself took the request back; nothing in the test resets it.
    EXPECT_FALSE(state.stopRequest);
}

} // namespace
