// The outbox sent through simulated phone apps over loopback TCP (127.0.0.2 to
// 127.0.0.7, one port), with the settable clock: the phones in turn, a phone that
// leaves the run, the answers that are not "OK", the query SMS, the slots, the
// failures of the start and of the end.
#include "OutboxFixture.h"
#include "PhoneCipher.h"
#include "PhoneTcpSim.h"
#include "WifiSms.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using qv::TSMSTrd;
using qvtest::OutboxTest;
using Answer = PhoneTcpSim::Answer;

namespace {

// Runs the send loop against phone simulators that listen on neighbouring loopback addresses and
// share one port. A test queues messages, builds a device over some of the phones, runs the loop
// to its end and then compares three records: what the phones took, what the memo says and what
// the log and queue tables hold.
class WifiLoopTest : public OutboxTest {
protected:
    void SetUp() override
    {
        OutboxTest::SetUp();
        addPhones(3);
    }
    // Here n is the total wanted, not the number to add. After the three from SetUp(),
    // addPhones(6) creates phones 4 to 6, and a smaller n does nothing. Phone i, counted from 0,
    // listens on 127.0.0.(i + 2).
    void addPhones(int n)
    {
        for (int i = static_cast<int>(phones.size()); i < n; ++i) {
            auto p = std::make_unique<PhoneTcpSim>(u"phone%1"_s.arg(i + 1), qv::phonelink::tcpCommandKey());
            ASSERT_TRUE(p->listen(QHostAddress(u"127.0.0.%1"_s.arg(i + 2)), port)) << i;
            // The first phone listens with port 0, which lets the system choose a free one. That
            // number is kept here so the later phones listen on the same port, because the device
            // is given one port for all of them.
            port = p->port();
            phones.push_back(std::move(p));
        }
    }
    // Returns the first n phones in the order they were created, or all of them for a negative n.
    // This order decides the turn in which they are used.
    QList<qv::WifiSmsDevice::Phone> chosen(int n = -1)
    {
        QList<qv::WifiSmsDevice::Phone> out;
        for (const auto& p : phones)
            if (n < 0 || out.size() < n)
                out << qv::WifiSmsDevice::Phone{p->name(), p->ip()};
        return out;
    }
    // the loop in its Wlan kind over these phones; short read time-outs
    std::unique_ptr<qv::WifiSmsDevice> device(const QList<qv::WifiSmsDevice::Phone>& list,
                                              qv::QuerySmsSetup query = {})
    {
        // The port is passed on as it is now, so the phones must be listening already. The short
        // read time-out keeps the tests with a silent phone quick.
        auto d = std::make_unique<qv::WifiSmsDevice>(list, host, query, port);
        d->setReadTimeout(400);
        return d;
    }
    TSMSTrd::Settings wlan()
    {
        auto s = settings();
        s.kind = TSMSTrd::Kind::Wlan;
        return s;
    }
    // Pads i with zeros to eight digits after the prefix, so 7 gives 13900000007. The numbers sort
    // as text in message order, which the query test relies on.
    QString number(int i) { return u"139%1"_s.arg(i, 8, 10, QLatin1Char('0')); }
    void queueMessages(int n)
    {
        for (int i = 1; i <= n; ++i)
            queue(number(i), u"短信 %1"_s.arg(i));
    }
    // the phone (1..) that took each message, in message order; 0: none
    QList<int> route(int n)
    {
        QList<int> out(n, 0);
        // A phone counts as having taken a message even when it then closed, stayed silent or gave
        // a reason, so a failed message still shows its phone. Numbers that were not queued
        // through number(), such as those of query messages, match nothing and are skipped.
        for (size_t p = 0; p < phones.size(); ++p)
            for (const auto& t : phones[p]->taken())
                for (int i = 1; i <= n; ++i)
                    if (t.number == number(i))
                        out[i - 1] = static_cast<int>(p) + 1;
        return out;
    }
    bool memoHas(const QString& line)
    {
        // The memo is shared with the send loop, so it is read under the host's lock. Each helper
        // releases the lock on return, so both can be used in one expectation.
        std::lock_guard l(host.lock);
        return host.memo.contains(line);
    }
    QString memoText()
    {
        std::lock_guard l(host.lock);
        return host.memo.join(u'\n');
    }

    std::vector<std::unique_ptr<PhoneTcpSim>> phones;
    quint16 port = 0;
};

// One row describes how a single phone misbehaves and where the seven messages are then expected
// to go. The answer applies to that phone's first message only; later ones are answered normally
// if the phone is still in the run.
struct RouteCase {
    const char* name;
    int phone;      // the phone given an answer of its own (1..3); 0: none
    Answer answer;  // for its first message
    QList<int> route;
    QStringList lines; // memo lines that must be there
    int failed;        // messages logged "否"
};

class WifiRouteTest : public WifiLoopTest, public ::testing::WithParamInterface<RouteCase> {};

} // namespace

TEST_P(WifiRouteTest, MessagesGoThroughThePhonesInTurn)
{
    const RouteCase& c = GetParam();
    if (c.phone > 0)
        phones[c.phone - 1]->setAnswer(1, c.answer, u"发送失败: 无服务"_s);
    queueMessages(7);
    auto d = device(chosen());
    auto t = loop(wlan(), *d);
    t->runLoop();
    EXPECT_EQ(t->end(), TSMSTrd::End::QueueEmpty);
    EXPECT_EQ(route(7), c.route);
    for (const QString& l : c.lines)
        EXPECT_TRUE(memoHas(l)) << l.toStdString() << "\n" << memoText().toStdString();
    EXPECT_EQ(logged(u"否"_s), c.failed);
    EXPECT_EQ(logged(u"是"_s), 7 - c.failed);
    EXPECT_EQ(queued(), 0);
    // every phone still in the run got the end line, unencoded
    for (size_t p = 0; p < phones.size(); ++p) {
        // A phone that closed or stayed silent was dropped, so it gets no end line. One that
        // merely gave a reason stays in the run and is ended like the others.
        const bool left = c.phone == static_cast<int>(p) + 1 && (c.answer == Answer::Close || c.answer == Answer::Silent);
        EXPECT_EQ(phones[p]->quitLines(), left ? QStringList{} : QStringList{u"<quit>quit</quit>"_s}) << p;
        EXPECT_EQ(phones[p]->jobs(), QStringList{u"<TSCMD=8/>"_s});
    }
    EXPECT_TRUE(d->KM_SMSMOBILE().isEmpty());
}

// When phone 2 drops out at message 2, that message is logged as failed and not sent again. The
// turn goes on with phone 3 for message 3, then alternates: 1, 3, 1, 3. When phone 2 only gives a
// reason it keeps its place, so message 5 goes to it and the route is the same as without a
// failure.
INSTANTIATE_TEST_SUITE_P(
    Wlan, WifiRouteTest,
    ::testing::Values(
        RouteCase{"all_answer_OK", 0, Answer::Ok, {1, 2, 3, 1, 2, 3, 1},
                  {u"正在发送:13900000001(1/7)...完成(phone1)."_s, u"正在发送:13900000007(7/7)...完成(phone1)."_s}, 0},
        RouteCase{"phone_2_closes_at_message_2", 2, Answer::Close, {1, 2, 3, 1, 3, 1, 3},
                  {u"与手机phone2通讯出现了问题，已禁止该手机发送。传输失败:The remote host closed the connection"_s,
                   u"正在发送:13900000003(3/7)...完成(phone3)."_s},
                  1},
        RouteCase{"phone_2_silent_at_message_2", 2, Answer::Silent, {1, 2, 3, 1, 3, 1, 3},
                  {u"正在发送:13900000002(2/7)...错误.传输失败:Network operation timed out:404"_s}, 1},
        RouteCase{"phone_2_gives_a_reason", 2, Answer::Reason, {1, 2, 3, 1, 2, 3, 1},
                  {u"正在发送:13900000002(2/7)...错误.发送失败: 无服务:000"_s, u"手机phone2发送短信失败。"_s,
                   u"原因1：手机卡无法发送短信（手工发一条短信可测试手机卡能否正常发送）。"_s,
                   u"原因2：安卓手机发送短信一小时不能超过100条，通常手机上会有提示，重启手机即可。"_s},
                  1}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(WifiLoopTest, QuerySmsGoesBeforeEveryNumMessagesAndIsNotLogged)
{
    qv::QuerySmsSetup q;
    q.used = true;
    q.num = 10;
    q.no[2] = u"10086"_s;
    q.sms[2] = u"CXYE"_s;
    queueMessages(31);
    auto d = device(chosen(), q);
    auto s = wlan();
    // Equal limits make the random wait a fixed 2 seconds, so the total slept can be compared
    // exactly.
    s.shortestWait = s.longestWait = 2;
    auto t = loop(s, *d);
    t->runLoop();
    ASSERT_EQ(t->end(), TSMSTrd::End::QueueEmpty);
    // the query goes through the phone of the message after it: 11 -> 2, 21 -> 3, 31 -> 1
    QList<QPair<int, QString>> seen; // phone, the number of the next message it took
    for (size_t p = 0; p < phones.size(); ++p) {
        const auto taken = phones[p]->taken();
        for (qsizetype i = 0; i < taken.size(); ++i)
            if (taken[i].number == u"10086"_s) {
                // A query is sent ahead of an ordinary message on the same phone, so there must be
                // a next entry. The ASSERT also protects the index used below.
                ASSERT_LT(i + 1, taken.size());
                EXPECT_EQ(taken[i].text, u"CXYE"_s);
                seen << qMakePair(static_cast<int>(p) + 1, taken[i + 1].number);
            }
    }
    // The phones were searched one after another, which puts phone 1 with message 31 first.
    // Sorting by the number of the next message restores the order of sending.
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const QList<QPair<int, QString>> expected{{2, number(11)}, {3, number(21)}, {1, number(31)}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(memoHas(u"插入短信完成(phone2):10086:CXYE"_s)) << memoText().toStdString();
    // neither logged nor counted; the wait of its message waited twice
    EXPECT_EQ(count(u"select count(*) from s_smslog"_s), 31);
    EXPECT_EQ(count(u"select count(*) from s_smslog where MobileNo = '10086'"_s), 0);
    // There are 30 waits between 31 messages and one more for each of the 3 queries: 33 waits of 2
    // seconds are 66000 ms.
    EXPECT_EQ(slept, (30 + 3) * 2 * 1000);
}

TEST_F(WifiLoopTest, QueryPairsAreTakenInTurnFromTheOneAfterTheLast)
{
    qv::QuerySmsSetup q;
    q.used = true;
    // With a query before every second message, seven messages give three queries, before messages
    // 3, 5 and 7. Two usable pairs are fewer than that, so the search has to wrap round and the
    // first pair comes up again.
    q.num = 2;
    q.no[1] = u"10010"_s;
    q.sms[1] = u"A"_s;
    q.no[8] = u"10086"_s;
    q.sms[8] = u"B"_s;
    q.no[4] = u"10000"_s; // no text: never used
    queueMessages(7);
    auto d = device(chosen(1), q);
    auto t = loop(wlan(), *d);
    t->runLoop();
    QStringList queries;
    for (const auto& tk : phones[0]->taken())
        if (tk.number.startsWith(u"100"_s))
            queries << tk.number;
    EXPECT_EQ(queries, (QStringList{u"10010"_s, u"10086"_s, u"10010"_s}));
}

TEST_F(WifiLoopTest, SixPhonesTickedGiveFiveSlots)
{
    addPhones(6);
    queueMessages(6);
    auto d = device(chosen());
    auto t = loop(wlan(), *d);
    t->runLoop();
    EXPECT_TRUE(memoHas(u"phone6 Socket number Error."_s)) << memoText().toStdString();
    EXPECT_EQ(phones[5]->connections(), 0);
    // Five slots are filled and the sixth phone is never connected, so message 6 goes back to
    // phone 1.
    EXPECT_EQ(route(6), (QList<int>{1, 2, 3, 4, 5, 1}));
}

TEST_F(WifiLoopTest, RunFailures)
{
    // nobody answers the connect or line 1
    {
        queueMessages(3);
        phones[0]->setHandshake(Answer::Close);
        QList<qv::WifiSmsDevice::Phone> list = chosen(1);
        // No simulator listens on this address, so the connect itself fails, while phone 1 accepts
        // the connection and closes during the handshake. With both gone the run ends before a
        // message is touched.
        list << qv::WifiSmsDevice::Phone{u"ghost"_s, u"127.0.0.9"_s};
        auto d = device(list);
        auto t = loop(wlan(), *d);
        t->runLoop();
        EXPECT_EQ(t->end(), TSMSTrd::End::NoDevice);
        const QString memo = memoText();
        EXPECT_TRUE(memo.contains(u"phone1握手失败："_s)) << memo.toStdString();
        EXPECT_TRUE(memo.contains(u"ghost "_s)) << memo.toStdString();
        EXPECT_TRUE(memoHas(u"连接手机失败。"_s));
        EXPECT_EQ(queued(), 3);
        EXPECT_EQ(count(u"select count(*) from Ready_sms where sendMark is not null and sendMark <> ''"_s), 0);
    }
    // every phone drops out during the run: the rest stays queued, unmarked
    {
        // This part goes on with the three messages still queued. Phone 1 fails on the first and
        // phone 2 on the second, and both are dropped, so two are logged as failed and the third
        // stays in the queue.
        phones[0]->setHandshake(Answer::Ok);
        phones[0]->setDefaultAnswer(Answer::Close);
        phones[1]->setDefaultAnswer(Answer::Close);
        // Clears the lines of the first run, so that the check below can be met only by the
        // second.
        host.memo.clear();
        auto d = device(chosen(2));
        auto t = loop(wlan(), *d);
        t->runLoop();
        EXPECT_EQ(t->end(), TSMSTrd::End::PhonesGone);
        EXPECT_TRUE(memoHas(u"所有手机都断开了连接."_s)) << memoText().toStdString();
        EXPECT_EQ(logged(u"否"_s), 2);
        EXPECT_EQ(queued(), 1);
        EXPECT_EQ(count(u"select count(*) from Ready_sms where sendMark is not null and sendMark <> ''"_s), 0);
    }
}

TEST_F(WifiLoopTest, RefusedNumbersNeverReachAPhoneAndSenderIsThePhoneName)
{
    // Of the three messages, this one has characters that do not belong in a number and the third
    // has no text. Both are logged as failed without being sent, and the one between them still
    // goes out.
    queue(u"1390000'; drop"_s, u"x"_s);
    queue(u"13900000002"_s, u"y"_s);
    queue(u"13900000003"_s, u""_s);
    auto list = chosen(1);
    // The log keeps the first 20 characters of the phone's name as the sender, so the 21st is
    // missing from the expected value.
    list[0].name = u"一二三四五六七八九十一二三四五六七八九十廿"_s; // 21 characters
    auto d = device(list);
    auto t = loop(wlan(), *d);
    t->runLoop();
    const auto taken = phones[0]->taken();
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken[0].number, u"13900000002"_s);
    EXPECT_EQ(logged(u"否"_s), 2);
    EXPECT_EQ(qv::db::scalar(db, u"select mobileSend from s_smslog where MobileNo = '13900000002'"_s).toString(),
              u"一二三四五六七八九十一二三四五六七八九十"_s);
    EXPECT_EQ(phones[0]->badLines(), 0);
}

TEST_F(WifiLoopTest, FourFailuresPauseWithTheirTextsAndStopIsClearedByTheLoop)
{
    phones[0]->setDefaultAnswer(Answer::Reason, u"no"_s);
    queueMessages(6);
    auto d = device(chosen(1));
    auto t = loop(wlan(), *d);
    t->runLoop();
    EXPECT_EQ(t->end(), TSMSTrd::End::Errors);
    EXPECT_TRUE(memoHas(u"连续发送错误超过3次，暂停一段时间后再发送。"_s));
    EXPECT_TRUE(memoHas(u"您设置的暂停时间为：51分钟。"_s));
    // The run ends at the fourth failure in a row, the first count above 3. Six queued less four
    // logged leaves two, which the second run finds.
    EXPECT_EQ(logged(u"否"_s), 4);

    phones[0]->setDefaultAnswer(Answer::Ok);
    // The request is set before the loop starts. That run sends nothing, so the queue stays at
    // two, and it clears the flag itself so that a later run is not stopped by it.
    state.stopRequest = true;
    auto d2 = device(chosen(1));
    auto t2 = loop(wlan(), *d2);
    t2->runLoop();
    EXPECT_EQ(t2->end(), TSMSTrd::End::Stopped);
    EXPECT_FALSE(state.stopRequest);
    EXPECT_EQ(queued(), 2);
    // One end line for each run: the phone is told the end after a run of errors and after a
    // stopped one alike.
    EXPECT_EQ(phones[0]->quitLines().size(), 2);
}

TEST_F(WifiLoopTest, AnswersSplitOverManyWritesAreRead)
{
    for (auto& p : phones)
        p->setSplitAnswers(true);
    queueMessages(4);
    auto d = device(chosen());
    auto t = loop(wlan(), *d);
    t->runLoop();
    EXPECT_EQ(logged(u"是"_s), 4);
    EXPECT_EQ(route(4), (QList<int>{1, 2, 3, 1}));
}

TEST_F(WifiLoopTest, AnEndLineFailureLeavesTheOthersWithoutOneButClosed)
{
    // Phone 1 comes first when the end lines are sent. Its silence runs into the time-out and ends
    // that step, so phones 2 and 3 get no line, yet the device's list is still emptied.
    phones[0]->setQuitAnswer(Answer::Silent);
    queueMessages(3);
    auto d = device(chosen());
    auto t = loop(wlan(), *d);
    t->runLoop();
    EXPECT_EQ(t->end(), TSMSTrd::End::QueueEmpty);
    EXPECT_TRUE(memoHas(u"707:Network operation timed out"_s)) << memoText().toStdString();
    EXPECT_EQ(phones[0]->quitLines().size(), 1);
    EXPECT_TRUE(phones[1]->quitLines().isEmpty());
    EXPECT_TRUE(phones[2]->quitLines().isEmpty());
    EXPECT_TRUE(d->KM_SMSMOBILE().isEmpty());
    // a new run connects them all again
    phones[0]->setQuitAnswer(Answer::Ok);
    queueMessages(3);
    auto d2 = device(chosen());
    auto t2 = loop(wlan(), *d2);
    t2->runLoop();
    EXPECT_EQ(logged(u"是"_s), 6);
    // One connection for each of the two runs. The failed ending must not keep a phone out of the
    // next run.
    for (const auto& p : phones)
        EXPECT_EQ(p->connections(), 2);
}

TEST_F(WifiLoopTest, QueryWithNumZeroOrOffSendsNone)
{
    qv::QuerySmsSetup q;
    q.no[0] = u"10086"_s;
    q.sms[0] = u"CXYE"_s;
    // Zero, a negative interval and the switch being off each make the setup inactive, although a
    // complete number and text are present.
    for (const auto& [used, num] : {std::pair{true, 0}, std::pair{true, -3}, std::pair{false, 1}}) {
        q.used = used;
        q.num = num;
        EXPECT_FALSE(q.active());
    }
    q.num = 1;
    q.used = true;
    q.no[0] = u"10086; rm"_s; // never goes into a line
    queueMessages(3);
    auto d = device(chosen(1), q);
    auto t = loop(wlan(), *d);
    t->runLoop();
    // The setup is now switched on with an interval of 1, so a usable pair would have added
    // queries. Exactly three messages show that the malformed number was passed over and did not
    // stop the run.
    EXPECT_EQ(phones[0]->taken().size(), 3);
    EXPECT_EQ(logged(u"是"_s), 3);
}
