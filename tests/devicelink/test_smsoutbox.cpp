// The outbox rules and the send loops, against the modem simulator with the
// settable clock: duplicates, counts, claiming, the record of a handled message,
// batches, errors, waits, long texts, two loops on one queue.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DeviceBringUp.h"
#include "MobileDriver.h"
#include "ModemSim.h"
#include "SMSFun.h"
#include "SmsOutbox.h"
#include "SmsSendLoop.h"
#include "OutboxFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <mutex>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;
using qv::TSMSTrd;
namespace sms = qv::sms;

using qvtest::OutboxTest;
using qvtest::RecordingHost;

namespace {

// Swallows the driver's notices so the modem tests run without a window. The two calls that return
// something give neutral answers: an empty status, and the offered SMS centre.
class NullDriverHost : public qv::DriverHost {
public:
    void appendMemo(const QString&) override {}
    void setDeviceStatus(const QString&) override {}
    QString deviceStatus() const override { return {}; }
    void setMainStatus(const QString&) override {}
    void setWaitCursor(bool) override {}
    void warn(const QString&) override {}
    void message(const QString&) override {}
    // Returning the offered value answers the question as a user would who accepts the default, so
    // the driver gets a reply without a dialog.
    QString askSmsCentre(const QString&, const QString& initial) override { return initial; }
};

// A device that records what it is given, for the loops without the serial port.
class FakeDevice : public qv::SmsDevice {
public:
    // Stands in for a device whose every send succeeds. The three integers are ignored, so these
    // tests can check what was sent and in which order, but not part numbers or references.
    bool sendPart(const QString& number, const QString& text, int, int, int, const Handover& handedOver) override
    {
        // The callback runs before anything is recorded: if it returns false, the part counts as
        // not sent and leaves no trace in `sent`. An unset callback counts as consent. It also
        // runs outside the mutex, so two loops can be in their callbacks at once.
        if (handedOver && !handedOver())
            return false;
        // TwoLoopsNeverSendTheSameRow appends from two threads, and a QStringList can't take
        // concurrent writes.
        std::lock_guard l(lock);
        // Number and text together form the key by which the two-loop test tells messages apart,
        // so a test that counts distinct entries must queue distinct pairs.
        sent << number + u':' + text;
        return true;
    }
    bool sendDeskPhone(const QString& number, const QString& text, const Handover& handedOver) override
    {
        // Goes through sendPart so that both kinds of device share one list and one handover rule.
        // The 0, 1, 1 are placeholders that sendPart ignores.
        return sendPart(number, text, 0, 1, 1, handedOver);
    }
    // Guards `sent` only while loops append. The tests read the list without it, which is sound
    // only after runLoop() has returned or wait() has joined the threads.
    std::mutex lock;
    QStringList sent;
};

// The loops against the simulated modem on a pseudo-terminal.
class ModemLoopTest : public OutboxTest {
protected:
    // The order matters: the simulator must run before its device path exists, the path must be in
    // ComPorts.ini before the port is opened, and the send device is built last, on an open
    // driver.
    void SetUp() override
    {
        OutboxTest::SetUp();
        ASSERT_TRUE(sim.start());
        // Maps COM7 to the simulator's pseudo-terminal. The 7 here and the 7 given to setPort()
        // must stay the same.
        writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + sim.devicePath().toLocal8Bit() + "\r\n");
        driver = std::make_unique<qv::TMobileDriver>(&driverHost);
        driver->setTiming(qv::DriverTiming{}.scaled(0.005, 2.0));
        driver->setPort(7, 115200);
        QString err;
        ASSERT_TRUE(driver->openPort(&err)) << err.toStdString();
        ASSERT_TRUE(driver->CaIsOk());
        // Drops what opening and checking the port left in the simulator's records, so the counts
        // in a test cover the send loop alone.
        sim.clearRecords();
        device = std::make_unique<qv::DriverSmsDevice>(*driver);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the device was built on *driver, so it goes before the driver,
        // and the driver goes before the simulator at the other end of the line.
        device.reset();
        driver.reset();
        sim.stop();
        OutboxTest::TearDown();
    }
    // Decodes the recorded messages as SUBMIT PDUs, in order of arrival. One that can't be decoded
    // fails the test but is left out of the list, so callers assert the size before they index. It
    // doesn't suit the desk phone, whose messages are plain UCS-2 hex.
    QList<SMSFun::SubmitPdu> pdus()
    {
        QList<SMSFun::SubmitPdu> out;
        for (const QByteArray& m : sim.messages()) {
            const auto p = SMSFun::DecodeSubmitPdu(QString::fromLatin1(m));
            EXPECT_TRUE(p.has_value()) << m.toStdString();
            if (p)
                out << *p;
        }
        return out;
    }

    qvsim::ModemSimulator sim;
    NullDriverHost driverHost;
    std::unique_ptr<qv::TMobileDriver> driver;
    std::unique_ptr<qv::DriverSmsDevice> device;
};

} // namespace

TEST_F(OutboxTest, DuplicatesByNumberAndText)
{
    const int a1 = queue(u"13800000001"_s, u"你好"_s);
    const int a2 = queue(u"13800000001"_s, u"你好"_s); // same number and text: the older goes
    const int b1 = queue(u"13800000002"_s, u"一"_s);
    const int b2 = queue(u"13800000002"_s, u"二"_s); // same number, other text: both stay, the older red
    // Shares its text with a2 but not its number, so it must survive both removals: equal text
    // alone is no duplicate.
    const int c = queue(u"13800000003"_s, u"你好"_s);
    EXPECT_EQ(sms::removeExactDuplicates(db), 1);
    EXPECT_EQ(count(u"select count(*) from Ready_sms where readySmsId = ?"_s, {a1}), 0);
    // With a1 already gone, the 13800000002 pair is the only one left, and the older row of the
    // pair is the one reported.
    EXPECT_EQ(sms::numberDuplicateIds(db), QList<int>{b1});
    EXPECT_EQ(sms::removeNumberDuplicates(db), 1);
    EXPECT_EQ(sms::numberDuplicateIds(db), QList<int>{});
    QList<int> left;
    QSqlQuery q = qv::db::run(db, u"select readySmsId from Ready_sms order by readySmsId"_s);
    while (q.next())
        left << q.value(0).toInt();
    // What remains is the newest row of each number, which for 13800000002 means the later text
    // "二" wins.
    EXPECT_EQ(left, (QList<int>{a2, b2, c}));
}

TEST_F(OutboxTest, WaitingCountAndEstimateByCarrier)
{
    queue(u"13800000001"_s, u"a"_s, u"移动"_s);
    queue(u"13000000002"_s, u"b"_s, u"联通"_s);
    queue(u"13300000003"_s, u"c"_s, u"电信"_s);
    const struct {
        const char* carrier;
        // "全部" must also count the 电信 row, which neither of the other two filters picks up: 1 + 1
        // gives 2, not 3.
        int rows;
    } cases[] = {{"全部", 3}, {"联通", 1}, {"移动", 1}};
    for (const auto& c : cases) {
        const QString carrier = QString::fromUtf8(c.carrier);
        // The count and the list query are built separately, so both are checked against the same
        // number; otherwise the total could disagree with the rows displayed.
        EXPECT_EQ(sms::waitingCount(db, carrier), c.rows) << c.carrier;
        QVariantList params;
        // outboxSql() fills `params` as a side effect, so it needs its own statement before run().
        // Inside one call the order of evaluating the arguments would not be fixed.
        const QString sql = sms::outboxSql(carrier, params);
        int shown = 0;
        QSqlQuery q = qv::db::run(db, sql, params);
        while (q.next())
            ++shown;
        EXPECT_EQ(shown, c.rows) << c.carrier;
    }
    // Each message is reckoned at its interval plus 4 seconds: 3 × 39 = 117 s is 1 minute 57, 100
    // × 39 = 3900 s is 1 hour 5 minutes, and with interval 0 one message still takes 4 s.
    const struct {
        int rows, interval;
        const char* text;
    } estimates[] = {
        {0, 35, "目前待发短信共0条，需用时约0小时0分钟0秒"},
        {3, 35, "目前待发短信共3条，需用时约0小时1分钟57秒"},
        {100, 35, "目前待发短信共100条，需用时约1小时5分钟0秒"},
        {1, 0, "目前待发短信共1条，需用时约0小时0分钟4秒"},
    };
    for (const auto& e : estimates)
        EXPECT_EQ(sms::waitingText(e.rows, e.interval), QString::fromUtf8(e.text));
}

TEST_F(OutboxTest, RecordStampsEveryCustomerOfTheNumberOnlyWhenSent)
{
    // 甲 and 乙 share the number that will succeed, 丙 has the one that will fail, so one run shows
    // both the stamping of several customers and its absence.
    qv::db::run(db, u"insert into S_CustomInfo(CustomName, mobileNo) values ('甲', '13900000009'), ('乙', '13900000009'), "
                    u"('丙', '13900000008')"_s);
    const QString mark = sms::newRunMark(qv::Clock::now());
    // 250 characters, longer than the 200 the log keeps, to exercise the cut.
    queue(u"13900000009"_s, QString(250, u'长'));
    queue(u"13900000008"_s, u"失败的"_s);
    auto sent = sms::claimNext(db, u"全部"_s, mark);
    ASSERT_TRUE(sent);
    sms::recordHandled(db, *sent, true, 3, u"默认"_s, qv::Clock::today());
    // The first row has left the queue, so the same mark now claims the second one.
    auto failed = sms::claimNext(db, u"全部"_s, mark);
    ASSERT_TRUE(failed);
    sms::recordHandled(db, *failed, false, 1, u"默认"_s, qv::Clock::today());

    EXPECT_EQ(queued(), 0);
    // Both dates are midnight because recordHandled() gets today's date. The log's CurTime below
    // carries the time of day as well.
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where LastSmsDate = ? and AlarmDate = ?"_s,
                    {u"2026-03-02 00:00:00"_s, u"2026-03-02 00:00:00"_s}),
              2);
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where LastSmsDate is null"_s), 1);
    QSqlQuery q = qv::db::run(db, u"select isOk, OperateTime, length(SmsInfo), mobileSend, CurTime from s_smslog "
                                  u"order by SmsLogID"_s);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"是"_s);
    EXPECT_EQ(q.value(1).toInt(), 3);
    // SQLite's length() counts characters of a text, not bytes, so this is 200 of the 250 Chinese
    // characters.
    EXPECT_EQ(q.value(2).toInt(), 200);
    EXPECT_EQ(q.value(3).toString(), u"默认"_s);
    EXPECT_EQ(q.value(4).toString(), u"2026-03-02 09:00:00"_s);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"否"_s);
}

TEST_F(OutboxTest, FailedRecordLeavesTheRowQueuedAndMarked)
{
    // The trigger makes the insert into the log fail, which stands for any database error at the
    // moment a handled message is recorded.
    qv::db::run(db, u"create trigger t_nolog before insert on s_smslog begin select raise(abort, 'disk full'); end"_s);
    queue(u"13900000009"_s, u"hello"_s);
    const QString mark = sms::newRunMark(qv::Clock::now());
    auto row = sms::claimNext(db, u"全部"_s, mark);
    ASSERT_TRUE(row);
    // The message is reported as sent, but its log row can't be written. The error must reach the
    // caller, and the row must not become claimable, or the customer would get the text twice.
    EXPECT_THROW(sms::recordHandled(db, *row, true, 1, u"默认"_s, qv::Clock::today()), qv::db::DbError);
    EXPECT_EQ(queued(), 1);
    // The row is still in the table but carries a mark, and marked rows don't count as waiting.
    EXPECT_EQ(sms::waitingCount(db, u"全部"_s), 0);
    // this run does not count it as interrupted, a later start does
    EXPECT_TRUE(sms::interruptedRows(db, mark).isEmpty());
    EXPECT_EQ(sms::interruptedRows(db).size(), 1);
    // A fresh mark doesn't help: a claimed row stays out of reach of other runs until it is
    // requeued or logged.
    EXPECT_FALSE(sms::claimNext(db, u"全部"_s, sms::newRunMark(qv::Clock::now())));
}

TEST_F(OutboxTest, InterruptedRowsAreTheUsersToDecide)
{
    queue(u"13900000001"_s, u"a"_s);
    queue(u"13900000002"_s, u"b"_s);
    queue(u"13900000003"_s, u"c"_s);
    const QString old = sms::newRunMark(qv::Clock::now());
    ASSERT_TRUE(sms::claimNext(db, u"全部"_s, old));
    ASSERT_TRUE(sms::claimNext(db, u"全部"_s, old));
    // duplicate removal and clearing leave rows in flight alone
    sms::clearOutbox(db);
    // Three were queued and two claimed, so clearing removed just the unclaimed third.
    EXPECT_EQ(queued(), 2);
    EXPECT_EQ(sms::interruptedRows(db).size(), 2);
    EXPECT_EQ(sms::requeueInterrupted(db), 2);
    // Requeuing takes the marks off, which makes both rows claimable again.
    EXPECT_EQ(sms::waitingCount(db, u"全部"_s), 2);
    // Claims 13900000001 again, the oldest waiting row; the log check at the end relies on that.
    ASSERT_TRUE(sms::claimNext(db, u"全部"_s, old));
    // "否": out of the queue, but never without its log row
    EXPECT_EQ(sms::logInterruptedAsFailed(db, {}, u"默认"_s), 1);
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(logged(u"否"_s), 1);
    EXPECT_EQ(count(u"select count(*) from s_smslog where MobileNo = '13900000001'"_s), 1);
}

// The start settles what a killed run left by how far each row got: claimed only,
// every part confirmed, some parts confirmed and none in doubt, a part handed over
// without an answer.
TEST_F(OutboxTest, InterruptedRowsAreSettledByTheirParts)
{
    const QString old = sms::newRunMark(qv::Clock::now());
    // The expected fate of a row, read from `handed` and `sent`. No parts recorded: Requeued. Both
    // lists equal and complete: LoggedSent. Equal but short of the total: Resumed. More handed
    // than sent: Asked, since a part may or may not have gone out.
    enum Outcome { Requeued, LoggedSent, Resumed, Asked };
    const struct {
        const char* number;
        int total;
        QList<int> handed, sent;
        Outcome outcome;
    } cases[] = {
        {"13900000001", 0, {}, {}, Requeued},
        {"13900000002", 1, {1}, {1}, LoggedSent},
        {"13900000003", 2, {1, 2}, {1, 2}, LoggedSent},
        {"13900000004", 2, {1}, {1}, Resumed},
        {"13900000005", 1, {1}, {}, Asked},
        {"13900000006", 2, {1, 2}, {1}, Asked},
    };
    // Only the number of the first LoggedSent row has a customer here, for the check of
    // LastSmsDate further down.
    qv::db::run(db, u"insert into S_CustomInfo (nodeId, CustomName, mobileNo) values (0, 'x', '13900000002')"_s);
    for (const auto& c : cases) {
        const int id = queue(QString::fromLatin1(c.number), u"text"_s);
        // Queue and claim alternate, so the row just queued is the only unclaimed one and the
        // claim is sure to hit `id`. Queuing all six first would make markParts() depend on the
        // claim order.
        ASSERT_TRUE(sms::claimNext(db, u"全部"_s, old));
        // A total of 0 means no parts are recorded, the state of a run killed between the claim
        // and the first handover.
        if (c.total > 0) {
            sms::PartsState p;
            p.device = u"modem"_s;
            // Only a text of several parts needs a reference; the value 120 is looked for again
            // once the row is resumed.
            p.reference = c.total > 1 ? 120 : 0;
            p.total = c.total;
            p.handed = c.handed;
            p.sent = c.sent;
            ASSERT_TRUE(sms::markParts(db, id, old, p));
        }
    }
    // this run's own rows are not touched
    const QString mine = sms::newRunMark(qv::Clock::now());
    queue(u"13900000009"_s, u"mine"_s);
    ASSERT_TRUE(sms::claimNext(db, u"全部"_s, mine));

    const sms::Settled s = sms::settleInterrupted(db, mine, u"默认"_s, qv::Clock::today());
    // 1 + 2 + 1 and the two uncertain ones make six; the row claimed under `mine` is in none of
    // the counts.
    EXPECT_EQ(s.requeued, 1);
    EXPECT_EQ(s.loggedSent, 2);
    EXPECT_EQ(s.resumed, 1);
    ASSERT_EQ(s.uncertain.size(), 2);
    EXPECT_EQ(sms::interruptedLine(s.uncertain[0]), u"13900000005"_s);
    // The parts are mentioned only where one is confirmed; 13900000005 above has none and shows
    // the bare number.
    EXPECT_EQ(sms::interruptedLine(s.uncertain[1]), u"13900000006（已发出第1部分，共2部分）"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const QString n = QString::fromLatin1(c.number);
        const int inQueue = count(u"select count(*) from Ready_sms where MobileNo = ?"_s, {n});
        const int marked = count(u"select count(*) from Ready_sms where MobileNo = ? and sendMark <> ''"_s, {n});
        const int log = count(u"select count(*) from s_smslog where MobileNo = ? and isOk = '是'"_s, {n});
        switch (c.outcome) {
        case Requeued:
        // Both kinds end up unmarked in the queue with no log row. What sets them apart is the
        // parts a resumed row keeps, which the claims below check.
        case Resumed:
            EXPECT_EQ(inQueue, 1);
            EXPECT_EQ(marked, 0);
            EXPECT_EQ(log, 0);
            break;
        case LoggedSent:
            EXPECT_EQ(inQueue, 0);
            EXPECT_EQ(log, 1);
            break;
        // The mark stays on, so no loop can claim the row before the user has decided.
        case Asked:
            EXPECT_EQ(inQueue, 1);
            EXPECT_EQ(marked, 1);
            EXPECT_EQ(log, 0);
            break;
        }
    }
    // a sent one dates its customers as a handled message does
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where mobileNo = '13900000002' and LastSmsDate is not null"_s), 1);
    // the resumed row keeps the part it had sent
    const auto resumed = sms::claimNext(db, u"全部"_s, sms::newRunMark(qv::Clock::now()));
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->number, u"13900000001"_s);
    const auto next = sms::claimNext(db, u"全部"_s, sms::newRunMark(qv::Clock::now()));
    ASSERT_TRUE(next);
    // The claims go by age and skip what was settled: 02 and 03 are logged, 05 and 06 still
    // marked, so 04 follows 01.
    EXPECT_EQ(next->number, u"13900000004"_s);
    EXPECT_EQ(next->parts.sent, QList<int>{1});
    // A phone joins the parts of a long text by their reference, so the missing part must go out
    // under the one the first part had.
    EXPECT_EQ(next->parts.reference, 120);

    // "是": back to the queue, what was handed but unanswered is forgotten
    EXPECT_EQ(sms::requeueInterrupted(db, mine), 4); // the two asked and the two just claimed
    // Part 2 was handed over but not confirmed, so "1,2" shrinks to "1" and the next run sends
    // part 2 again.
    const auto again = count(u"select count(*) from Ready_sms where MobileNo = '13900000006' and partsHanded = '1'"_s);
    EXPECT_EQ(again, 1);
    EXPECT_TRUE(sms::interruptedQuestion(s.uncertain).contains(u"有2条短信已交给手机但没有收到发送结果"_s));
}

// Blanks, dashes and the full-width space U+3000 are dropped and a leading plus is kept. Letters,
// brackets, a semicolon, a plus in the middle, or too few digits refuse the whole number instead
// of being stripped.
TEST_F(OutboxTest, SendableNumbers)
{
    const struct {
        const char16_t* queued;
        const char16_t* sent; // empty: refused
    } cases[] = {
        {u"13800138000", u"13800138000"},
        {u"138 0013 8000", u"13800138000"},
        {u"138-0013-8000", u"13800138000"},
        {u"+86-138-0013-8000", u"+8613800138000"},
        {u" +86 138 0013 8000 ", u"+8613800138000"},
        {u"138\u30000013\u30008000", u"13800138000"},
        {u"", u""},
        {u"12", u""},
        {u"1380013800a", u""},
        {u"138;ATH", u""},
        {u"138+0013", u""},
        {u"(010)12345678", u""},
    };
    for (const auto& c : cases) {
        const QString queued = QString::fromUtf16(c.queued);
        SCOPED_TRACE(queued.toStdString());
        QString reason;
        EXPECT_EQ(sms::sendableNumber(queued, &reason), QString::fromUtf16(c.sent));
        // A reason must be given exactly when the number is refused: "12" returns an empty number
        // and a non-empty reason, "13800138000" the reverse.
        EXPECT_EQ(reason.isEmpty(), !QString::fromUtf16(c.sent).isEmpty()) << reason.toStdString();
    }
}

TEST_F(OutboxTest, PacingFileAndBoxes)
{
    const QString file = path(u"SmsCount.xml"_s);
    // The file doesn't exist yet; a missing file reads as the defaults, without an error.
    EXPECT_EQ(sms::readPacing(file), sms::Pacing{});
    // One value is empty on purpose, so the round trip also covers a box left blank.
    const sms::Pacing p{u"50"_s, u""_s, u"10"_s, u"20"_s};
    ASSERT_TRUE(sms::writePacing(file, p));
    EXPECT_EQ(sms::readPacing(file), p);
    // The raw bytes are read because a round trip alone would pass with any encoding that writer
    // and reader agree on.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    EXPECT_TRUE(bytes.contains("\xc8\xba\xb7\xa2\xca\xfd")) << "群发数 in GB2312";
    writeFile(u"SmsCount.xml"_s, "not xml");
    EXPECT_EQ(sms::readPacing(file), sms::Pacing{});

    const struct {
        const char* text;
        int value;
    } texts[] = {{"99", 99}, {"", 0}, {"abc", 0}, {" 7 ", 7}, {"1.5", 0}};
    // Blanks around a whole number are tolerated; empty text, letters and fractions give 0.
    for (const auto& b : texts)
        EXPECT_EQ(sms::wholeOr0(QString::fromUtf8(b.text)), b.value) << b.text;

    // A fixed seed gives the same draws on each run, so the set below can't fail by chance.
    QRandomGenerator rng(3);
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(sms::drawWait(35, 35, rng), 35);
        // With the bounds the wrong way round the first one is returned, with no random draw
        // between them.
        EXPECT_EQ(sms::drawWait(20, 10, rng), 20);
        seen.insert(sms::drawWait(10, 20, rng));
    }
    // The lower bound is excluded: 10 to 20 yields 11 to 20.
    EXPECT_EQ(seen, (std::set<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

TEST_F(OutboxTest, PartsOfLongTexts)
{
    // A single SMS holds 70 UCS-2 or 160 7-bit characters; in a joined text the header leaves 67
    // or 153, so 71 becomes 67 + 4 and 161 becomes 153 + 8. The desk phone sends separate messages
    // of up to 70 characters with no header, for ASCII as well.
    const struct {
        const char* name;
        QString text;
        bool desk;
        QList<int> lengths;
    } cases[] = {
        {"70 Chinese", QString(70, u'中'), false, {70}},
        {"71 Chinese", QString(71, u'中'), false, {67, 4}},
        {"160 ASCII", QString(160, u'a'), false, {160}},
        {"161 ASCII", QString(161, u'a'), false, {153, 8}},
        {"desk phone 71 Chinese", QString(71, u'中'), true, {70, 1}},
        {"desk phone 71 ASCII", QString(71, u'a'), true, {70, 1}},
        {"empty", QString(), false, {}},
        {"empty, desk phone", QString(), true, {}},
    };
    for (const auto& c : cases) {
        const sms::SendPlan plan = c.desk ? sms::deskPhonePlan(c.text) : sms::modemPlan(c.text);
        QList<int> lengths;
        for (const QString& p : plan.parts)
            lengths << static_cast<int>(p.size());
        EXPECT_EQ(lengths, c.lengths) << c.name;
        // Joined again, the parts must give the text back, so nothing is lost or doubled at a cut.
        EXPECT_EQ(plan.parts.join(QString()), c.text) << c.name;
    }
}

TEST_F(ModemLoopTest, BatchSizeSendsThatManyThenPauses)
{
    // A batch of 0 means no limit, so all five go. With 99 of 101 sent, two rows stay for the next
    // run.
    const struct {
        int batch;
        int rows;
        int sent;
        TSMSTrd::End end;
    } cases[] = {
        {99, 101, 99, TSMSTrd::End::Batch},
        {1, 3, 1, TSMSTrd::End::Batch},
        {0, 5, 5, TSMSTrd::End::QueueEmpty},
        {3, 3, 3, TSMSTrd::End::QueueEmpty}, // the end of the queue comes before the pause
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch);
        // All cases share one database and one simulator, so rows, log and records are emptied
        // before each, or the counts would add up across cases.
        qv::db::run(db, u"delete from Ready_sms"_s);
        qv::db::run(db, u"delete from s_smslog"_s);
        sim.clearRecords();
        for (int i = 0; i < c.rows; ++i)
            queue(u"1390000%1"_s.arg(i, 4, 10, QLatin1Char('0')), u"hi %1"_s.arg(i));
        auto t = loop(settings(c.batch), *device);
        t->runLoop();
        EXPECT_EQ(t->end(), c.end);
        EXPECT_EQ(sim.messages().size(), c.sent);
        EXPECT_EQ(logged(u"是"_s), c.sent);
        EXPECT_EQ(queued(), c.rows - c.sent);
        EXPECT_TRUE(state.idle);
    }
}

TEST_F(ModemLoopTest, FourFailuresInARowPause)
{
    qvsim::ModemBehaviour b;
    // The modem answers each send command with a CMS error, so no message can succeed.
    b.cmsErrorOn["AT+CMGS"] = 500;
    sim.setBehaviour(b);
    for (int i = 0; i < 6; ++i)
        queue(u"1390000000%1"_s.arg(i), u"hi"_s);
    auto s = settings();
    s.beepOnError = true;
    auto t = loop(s, *device);
    t->runLoop();
    EXPECT_EQ(t->end(), TSMSTrd::End::Errors);
    // The fourth failure is the first above the limit of 3 and ends the run. The failed rows are
    // logged and leave the queue; the other two of the six are not tried.
    EXPECT_EQ(logged(u"否"_s), 4);
    EXPECT_EQ(logged(u"是"_s), 0);
    EXPECT_EQ(queued(), 2);
    // Sixteen beeps for four failures works out at four for each.
    EXPECT_EQ(host.beeps, 16);
    EXPECT_TRUE(host.memo.contains(u"连续发送错误超过3次，暂停后再发送。"_s)) << host.memo.join(u'|').toStdString();
    EXPECT_TRUE(host.memo.contains(u"您设置的暂停时间为：51分钟。"_s));
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where LastSmsDate is not null"_s), 0);
}

TEST_F(ModemLoopTest, LongTextsGoInPartsWithOneReference)
{
    queue(u"13900000001"_s, QString(71, u'中'));
    queue(u"13900000002"_s, QString(161, u'a'));
    // Exactly 160 letters, the longest text that still fits one message, as the counterpart to the
    // 161 above.
    queue(u"13900000003"_s, QString(160, u'b'));
    auto t = loop(settings(), *device);
    t->runLoop();
    EXPECT_EQ(t->end(), TSMSTrd::End::QueueEmpty);
    const auto p = pdus();
    // 2 + 2 + 1 PDUs. The size is asserted because the lines below index the list.
    ASSERT_EQ(p.size(), 5);
    EXPECT_EQ(p[0].text.size(), 67);
    EXPECT_EQ(p[1].text.size(), 4);
    EXPECT_EQ(p[0].concatReference, p[1].concatReference);
    // The test holds the reference to 104 to 142, and both parts of a text must share it.
    EXPECT_GE(p[0].concatReference, 104);
    EXPECT_LE(p[0].concatReference, 142);
    EXPECT_EQ(p[1].concatSequence, 2);
    EXPECT_EQ(p[2].text.size(), 153);
    EXPECT_EQ(p[3].text.size(), 8);
    EXPECT_FALSE(p[4].concatenated);
    EXPECT_EQ(p[4].text, QString(160, u'b'));
    EXPECT_EQ(logged(u"是"_s), 3);
    // contains() on a list matches a complete entry, so the notice and both part reports must have
    // been joined into one line.
    EXPECT_TRUE(host.memo.contains(u"短信内容超过70汉字，需要分2部分发送。第1部分发送完成.第2部分发送完成."_s))
        << host.memo.join(u'|').toStdString();
    EXPECT_TRUE(host.memo.contains(u"短信内容超过160英文，需要分2部分发送。第1部分发送完成.第2部分发送完成."_s));
    // one second between the parts, counted in the seconds logged
    EXPECT_EQ(count(u"select count(*) from s_smslog where OperateTime = 1"_s), 2);
}

// Numbers written with blanks or dashes reach the modem without them.
TEST_F(ModemLoopTest, NumbersWithSeparatorsAreSent)
{
    const struct {
        const char16_t* queued;
        const char16_t* received;
    } cases[] = {
        {u"138 0013 8000", u"13800138000"},
        {u"+86-138-0013-8000", u"+8613800138000"},
        {u"139-1234 5678", u"13912345678"},
    };
    for (const auto& c : cases)
        queue(QString::fromUtf16(c.queued), u"hi"_s);
    auto t = loop(settings(), *device);
    t->runLoop();
    EXPECT_EQ(t->end(), TSMSTrd::End::QueueEmpty);
    const auto p = pdus();
    ASSERT_EQ(p.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p[i].number, QString::fromUtf16(cases[i].received));
    EXPECT_EQ(logged(u"是"_s), 3);
    // the log keeps the number as queued
    EXPECT_EQ(count(u"select count(*) from s_smslog where MobileNo = '138 0013 8000'"_s), 1);
}

// A number still refused is logged "否" with the reason, nothing reaches the
// modem, and it is no send error: five of them do not pause the run.
TEST_F(ModemLoopTest, RefusedNumbersAreLoggedWithoutPausingTheRun)
{
    // Five refusals, one more than the four failures that would pause a run, so counting them as
    // errors would show up here.
    for (const QString& n : {u"abc"_s, u"12"_s, u"138001380x0"_s, u"139;ATH"_s, QString()})
        queue(n, u"hi"_s);
    queue(u"13900000001"_s, u"hi"_s);
    auto s = settings(3); // a batch of 3 is not used up by them either
    s.beepOnError = true;
    auto t = loop(s, *device);
    t->runLoop();
    EXPECT_EQ(t->end(), TSMSTrd::End::QueueEmpty);
    EXPECT_EQ(sim.messages().size(), 1);
    // Counts send commands as well as messages: a refused number must not even begin a send, which
    // the message count alone wouldn't reveal.
    int commands = 0;
    for (const QByteArray& cmd : sim.commands())
        commands += cmd.toUpper().startsWith("AT+CMGS") ? 1 : 0;
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(logged(u"否"_s), 5);
    EXPECT_EQ(logged(u"是"_s), 1);
    EXPECT_EQ(host.beeps, 0);
    EXPECT_FALSE(host.memo.join(u'|').contains(u"连续发送错误超过3次"_s));
    EXPECT_TRUE(host.memo.contains(u"正在发送:139;ATH...号码“139;ATH”不正确，未发送。"_s)) << host.memo.join(u'|').toStdString();
    EXPECT_TRUE(host.memo.contains(u"正在发送:...号码为空，未发送。"_s));
}

TEST_F(ModemLoopTest, EmptyTextIsNeverLoggedAsSent)
{
    // An empty text yields no parts, so a loop that merely went through the parts would meet no
    // error and could take the message for sent.
    queue(u"13900000001"_s, QString());
    queue(u"13900000002"_s, u"ok"_s);
    auto t = loop(settings(), *device);
    t->runLoop();
    EXPECT_EQ(sim.messages().size(), 1);
    EXPECT_EQ(logged(u"否"_s), 1);
    EXPECT_EQ(logged(u"是"_s), 1);
    EXPECT_EQ(count(u"select count(*) from s_smslog where isOk = '是' and MobileNo = '13900000001'"_s), 0);
}

TEST_F(ModemLoopTest, DeskPhoneSendsIndependentSmsOfSeventy)
{
    queue(u"13900000001"_s, QString(71, u'中'));
    auto s = settings();
    s.kind = TSMSTrd::Kind::DeskPhone;
    auto t = loop(s, *device);
    t->runLoop();
    const QList<QByteArray> m = sim.messages();
    // The two pieces are independent messages of 70 and 1 characters, yet the queue row they come
    // from gets a single log entry.
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(SMSFun::Ucs2HexDecode(QString::fromLatin1(m[0])), QString(70, u'中'));
    EXPECT_EQ(SMSFun::Ucs2HexDecode(QString::fromLatin1(m[1])), QString(1, u'中'));
    EXPECT_EQ(logged(u"是"_s), 1);
}

TEST_F(OutboxTest, WaitsBetweenMessages)
{
    FakeDevice device;
    // The desk phone's first message goes without a wait, and its short waits are raised: 2 to 3
    // becomes 5. The modem waits before its first message too and takes the settings as they are,
    // down to 0.
    const struct {
        const char* name;
        TSMSTrd::Kind kind;
        int shortest, longest;
        int low, high; // every wait after the first
        int first;     // -1: like the others
    } cases[] = {
        {"modem 35 to 35", TSMSTrd::Kind::Modem, 35, 35, 35, 35, -1},
        {"modem 10 to 20", TSMSTrd::Kind::Modem, 10, 20, 11, 20, -1},
        {"modem none", TSMSTrd::Kind::Modem, 0, 0, 0, 0, -1},
        {"desk phone 2 to 3", TSMSTrd::Kind::DeskPhone, 2, 3, 5, 5, 0},
        {"desk phone 35", TSMSTrd::Kind::DeskPhone, 35, 35, 35, 35, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 30; ++i)
            queue(u"1390000%1"_s.arg(i, 4, 10, QLatin1Char('0')), u"x"_s);
        auto s = settings();
        s.kind = c.kind;
        s.shortestWait = c.shortest;
        s.longestWait = c.longest;
        // The host and `slept` are shared by all cases; without the reset, the sum and the memo
        // entry checked below would mix in earlier runs.
        host.memo.clear();
        slept = 0;
        auto t = loop(s, device);
        t->runLoop();
        const QList<int> w = t->waits();
        ASSERT_EQ(w.size(), 30);
        qint64 total = 0;
        for (int i = 0; i < w.size(); ++i) {
            total += w[i];
            // The first wait has its own expected value for the desk phone and must not be held to
            // the range.
            if (i == 0 && c.first >= 0) {
                EXPECT_EQ(w[i], c.first);
                continue;
            }
            EXPECT_GE(w[i], c.low);
            EXPECT_LE(w[i], c.high);
        }
        // Waits are in seconds, the sleeper counts milliseconds. The texts have one part each, so
        // no pause between parts adds to the sum.
        EXPECT_EQ(slept, total * 1000);
        if (c.shortest == 35) {
            // A wait of 35 seconds shows as eleven dots behind "完成.". value() yields an empty
            // string if the entry is absent, so the check fails instead of reading out of range.
            EXPECT_TRUE(host.memo.value(1).endsWith(u"完成."_s + QString(11, u'.'))) << host.memo.value(1).toStdString();
        }
    }
}

TEST_F(OutboxTest, StopEndsBetweenTwoMessages)
{
    FakeDevice device;
    for (int i = 0; i < 10; ++i)
        queue(u"1390000000%1"_s.arg(i), u"x"_s);
    auto t = loop(settings(), device);
    // Asks for the stop while the third message is being reported. The loop acts on it before
    // claiming a fourth, which leaves seven rows queued.
    host.onHandled = [this](int) {
        if (host.ids.size() == 3)
            state.stopRequest = true;
    };
    t->runLoop();
    EXPECT_EQ(t->end(), TSMSTrd::End::Stopped);
    EXPECT_EQ(device.sent.size(), 3);
    EXPECT_EQ(logged(u"是"_s), 3);
    EXPECT_EQ(queued(), 7);
    EXPECT_TRUE(state.idle);
}

TEST_F(OutboxTest, RefreshRequestReloadsBeforeTheNextMessage)
{
    FakeDevice device;
    queue(u"13900000001"_s, u"x"_s);
    state.refreshRequest = true;
    auto t = loop(settings(), device);
    t->runLoop();
    EXPECT_EQ(host.reloads, 1);
    // The loop clears the flag once it has reloaded, so one request leads to one reload.
    EXPECT_FALSE(state.refreshRequest);
}

TEST_F(OutboxTest, TwoLoopsNeverSendTheSameRow)
{
    for (int i = 0; i < 300; ++i)
        queue(u"139%1"_s.arg(i, 8, 10, QLatin1Char('0')), u"m%1"_s.arg(i));
    FakeDevice device;
    RecordingHost otherHost;
    // Each loop has its own host and state, so neither sees the other's flags. They share the
    // queue and the device, and the claim on a row has to keep them apart.
    qv::DeviceLinkState otherState;
    TSMSTrd::Settings s = settings();
    TSMSTrd a(s, device, host, state);
    TSMSTrd b(s, device, otherHost, otherState);
    for (TSMSTrd* t : {&a, &b})
        t->setSleeper([](int) {});
    a.start();
    b.start();
    // Both threads must have ended before `sent` is read, since the reads below don't take its
    // lock.
    a.wait();
    b.wait();
    EXPECT_EQ(device.sent.size(), 300);
    // As every queued pair is distinct, 300 entries with 300 different values mean that no row was
    // sent twice and none was missed.
    EXPECT_EQ(QSet<QString>(device.sent.begin(), device.sent.end()).size(), 300);
    EXPECT_EQ(logged(u"是"_s), 300);
    EXPECT_EQ(queued(), 0);
}
