// The phone's call-log download: the date filter in the system's time zone, the
// records as the phone app (PhoneTcpSim, job 9) hands them over and how each is
// stored, the duplicate window either side, the customer holding the number whole,
// the exchange's failures, and the kill test of the storing.
#include "DatabaseTest.h"

#include "CallDownload.h"
#include "CallRecording.h"

#include "Db.h"
#include "PhoneCipher.h"
#include "PhoneTcpExchange.h"
#include "PhoneTcpSim.h"

#include <algorithm>

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace qv::calls;

namespace {

// The expected rows below rest on these two codes: 057188001234 splits into 0571 and 88001234,
// while 1234567890 begins with neither code and is stored without an area.
qv::CityTable cities()
{
    return qv::CityTable::fromXml(u"<全国地级市><Area><区号>0571</区号><城市>杭州</城市></Area>"
                                  u"<Area><区号>010</区号><城市>北京</城市></Area></全国地级市>"_s.toUtf8());
}

// The type is the phone's code as text; RecordsAsStored expects 2 as outgoing, 1 as incoming and 3
// as missed. One arg() call fills the four places in a single pass, so a percent sign inside a
// value is not taken for another place.
QString record(const QString& date, const QString& number, const QString& type, const QString& duration)
{
    return u"<date=%1/><number=%2/><type=%3/><duration=%4/>"_s.arg(date, number, type, duration);
}

TEST(CallFilterText, LocalMidnightsInTheZone)
{
    const QTimeZone shanghai("Asia/Shanghai");
    // Shanghai is eight hours ahead of UTC, so 1 March begins at 16:00 UTC on 29 February,
    // 1709222400 seconds after the epoch, written in milliseconds. The upper end is 23:59:59 of
    // the last day.
    EXPECT_EQ(callFilterText(QDate(2024, 3, 1), QDate(2024, 3, 31), shanghai),
              u"Calls.DATE >=1709222400000 and Calls.DATE <=1711900799000"_s);
    // Berlin goes to summer time on 31 March 2024: both ends are local midnights
    const QTimeZone berlin("Europe/Berlin");
    const QString t = callFilterText(QDate(2024, 3, 30), QDate(2024, 4, 1), berlin);
    // On 30 March Berlin is one hour ahead of UTC, so its midnight is 23:00 UTC the day before; on
    // 1 April it is two hours ahead, so 23:59:59 is 21:59:59 UTC. One offset for both ends would
    // put one of them an hour off.
    const qint64 first = QDateTime(QDate(2024, 3, 29), QTime(23, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    const qint64 last = QDateTime(QDate(2024, 4, 1), QTime(21, 59, 59), QTimeZone::utc()).toMSecsSinceEpoch();
    EXPECT_EQ(t, u"Calls.DATE >=%1 and Calls.DATE <=%2"_s.arg(first).arg(last));
    // A null date leaves out its own bound and the joining "and"; two null dates give an empty
    // filter.
    EXPECT_EQ(callFilterText(QDate(2024, 3, 1), {}, shanghai), u"Calls.DATE >=1709222400000"_s);
    EXPECT_EQ(callFilterText({}, QDate(2024, 3, 31), shanghai), u"Calls.DATE <=1711900799000"_s);
    EXPECT_EQ(callFilterText({}, {}, shanghai), u""_s);
}

TEST(CallRecordParse, BadRecordsSayWhy)
{
    QString message;
    // The spaces around the date and the number must go. An empty duration is no error and stays
    // empty, because the store treats it differently from a duration of 0.
    const auto ok = parseCallRecord(record(u" 2024-03-01 08:05:00 "_s, u" 13800000001 "_s, u"1"_s, u""_s), &message);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->start, QDateTime(QDate(2024, 3, 1), QTime(8, 5)));
    EXPECT_EQ(ok->number, u"13800000001"_s);
    EXPECT_EQ(ok->duration, u""_s);
    EXPECT_FALSE(parseCallRecord(u"<date=x/>"_s, &message));
    EXPECT_TRUE(message.startsWith(u"处理数据出错："_s)) << message.toStdString();
    EXPECT_FALSE(parseCallRecord(record(u"不是日期"_s, u"1"_s, u"1"_s, u"2"_s), &message));
    EXPECT_TRUE(message.startsWith(u"处理数据出错：Error Code:401:"_s)) << message.toStdString();
    // a number is checked as every number from the phone is, before it reaches the call log
    for (const QString& bad : {u"138'; drop table s_telRecord;--"_s, u"1380000000x"_s, u"<b>13800000001</b>"_s}) {
        // Emptying the message makes sure that the text compared belongs to this number and not to
        // the one before it.
        message.clear();
        EXPECT_FALSE(parseCallRecord(record(u"2024-03-01 08:05:00"_s, bad, u"1"_s, u"5"_s), &message))
            << bad.toStdString();
        EXPECT_EQ(message, u"处理数据出错：Error Code:401:号码格式不正确："_s + bad);
    }
}

// A test scripts sim, fetches the calls with exchange() and passes them to storeDownloadedCalls();
// rows() then shows what reached the log. Fetching and storing are separate steps, so some tests
// leave the phone out and store a list made by hand.
class CallDownloadTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        sim = std::make_unique<PhoneTcpSim>(u"小米"_s, qv::phonelink::tcpCommandKey());
        ASSERT_TRUE(sim->listen(QHostAddress::LocalHost));
    }
    void TearDown() override
    {
        sim.reset();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // The caller chooses the id, because tests compare it with the first field of rows(). The area
    // code is kept in userDefField3, apart from the desk number in ContactTel.
    void customer(int id, const QString& mobile, const QString& tel, const QString& area = {})
    {
        qv::db::run(db(), u"insert into S_CustomInfo (CustomId, nodeId, CustomName, mobileNo, ContactTel, "
                          u"userDefField3) values (?, 1, 'c', ?, ?, ?)"_s,
                    {id, mobile, tel, area});
    }
    // Runs one whole download against sim. The hooks are copied because quitWaitMs is overwritten
    // here, whatever the caller set. The connection must be closed once runCallExchange returns,
    // and this is checked for failures and cancelling too.
    ExchangeResult exchange(const ExchangeHooks& hooks = {}, const QString& filter = {})
    {
        qv::phonelink::PhoneTcpExchange x(500);
        ExchangeHooks h = hooks;
        h.quitWaitMs = 10;
        ExchangeResult r = runCallExchange(x, u"127.0.0.1"_s, sim->port(), filter, h);
        EXPECT_FALSE(x.isConnected());
        return r;
    }
    // the stored rows: customId|number|direction|area|desk|mobile|time|duration|field7
    QStringList rows()
    {
        QStringList out;
        // Sorting by TelRecordID gives the order of insertion, so tests can compare rows with the
        // calls they passed in by position.
        QSqlQuery q = qv::db::run(db(), u"select customId, userDefField1, userDefField2, userDefField3, userDefField4, "
                                        u"userDefField5, UserDefField10, RecordTime, userDefField7 from s_telRecord "
                                        u"order by TelRecordID"_s);
        while (q.next()) {
            QStringList f;
            // The bound is the number of columns in the select above and has to change with it.
            for (int i = 0; i < 9; ++i)
                f << q.value(i).toString();
            out << f.join(u'|');
        }
        return out;
    }
    std::unique_ptr<PhoneTcpSim> sim;
};

TEST_F(CallDownloadTest, RecordsAsStored)
{
    customer(7, u"13800000001"_s, u""_s);
    customer(8, u""_s, u"0571-88001234"_s, u"0571"_s);
    customer(9, u"13910086000"_s, u"21008600"_s); // holds 10086 only inside other numbers
    sim->setCalls({record(u"2024-03-01 08:00:00"_s, u"13800000001"_s, u"2"_s, u"65"_s),
                   record(u"2024-03-01 09:00:00"_s, u"13900000002"_s, u"1"_s, u"0"_s),
                   record(u"2024-03-01 10:00:00"_s, u"13900000003"_s, u"1"_s, u""_s),
                   record(u"2024-03-01 11:00:00"_s, u"+8613800000001"_s, u"1"_s, u"3600"_s),
                   record(u"2024-03-01 12:00:00"_s, u"057188001234"_s, u"1"_s, u"5"_s),
                   record(u"2024-03-01 13:00:00"_s, u"010880012345"_s, u"2"_s, u"5"_s),
                   record(u"2024-03-01 14:00:00"_s, u"1234567890"_s, u"3"_s, u"5"_s),
                   record(u"2024-03-01 15:00:00"_s, u"10086"_s, u"2"_s, u"5"_s)});
    const ExchangeResult r = exchange({}, u"Calls.DATE >=1"_s);
    ASSERT_EQ(r.status, ExchangeResult::Completed) << r.message.toStdString();
    EXPECT_EQ(r.count, 8);
    EXPECT_EQ(sim->jobs(), QStringList{u"<TSCMD=9/><WHERE=Calls.DATE >=1/>"_s});
    EXPECT_EQ(sim->goons(), 9);
    const StoreResult s = storeDownloadedCalls(db(), r.calls, cities());
    EXPECT_EQ(s.stored, 8);
    // talk times in the one format of the call log, as the dialing windows write them
    const auto took = [](qint64 secs) { return qv::tel::elapsedText(secs, qv::tel::regionalLongTimeFormat()); };
    // Type and duration decide the direction together: type 1 is incoming, but a duration of 0
    // makes it missed, while an empty duration leaves it incoming and is written as 0. Type 3 is
    // missed even with 5 seconds. The number stays as the phone sent it and its parts go into
    // separate fields: +8613800000001 gives the mobile 13800000001, and 010880012345 gives area
    // 010 and the eight digits 88001234.
    const QStringList expected{
        u"7|13800000001|手机去电|||13800000001|2024-03-01 08:00:00|"_s + took(65) + u"|1"_s,
        u"-1|13900000002|未接手机来电|||13900000002|2024-03-01 09:00:00|0|1"_s,
        u"-1|13900000003|手机来电|||13900000003|2024-03-01 10:00:00|0|1"_s,
        u"7|+8613800000001|手机来电|||13800000001|2024-03-01 11:00:00|"_s + took(3600) + u"|1"_s,
        u"8|057188001234|手机来电|0571|88001234||2024-03-01 12:00:00|"_s + took(5) + u"|1"_s,
        // another area's customer of the desk number when none of that area has it
        u"8|010880012345|手机去电|010|88001234||2024-03-01 13:00:00|"_s + took(5) + u"|1"_s,
        u"-1|1234567890|未接手机来电||1234567890||2024-03-01 14:00:00|"_s + took(5) + u"|1"_s,
        u"-1|10086|手机去电||10086||2024-03-01 15:00:00|"_s + took(5) + u"|1"_s,
    };
    EXPECT_EQ(rows(), expected);
}

// Calls and customers match by the digits of the national number, however the customer
// keeps it; a number that is no phone number never becomes a call.
TEST_F(CallDownloadTest, NumbersWrittenInGroupsFindTheirCustomer)
{
    // The separators differ from those in the calls: 138-0013-9000 must meet 13800139000, and 0571
    // 8800 1234 must meet 057188001234. Comparing the texts as written would leave those two calls
    // at -1.
    customer(7, u"138-0013-9000"_s, u""_s);
    customer(8, u"+86 139 0013 9001"_s, u""_s);
    customer(9, u""_s, u"0571 8800 1234"_s, u"0571"_s);
    const QDateTime at(QDate(2024, 3, 1), QTime(8, 0));
    const QList<PhoneCall> calls{{at, u"13800139000"_s, u"2"_s, u"5"_s},
                                 {at.addSecs(600), u"+86 139 0013 9001"_s, u"1"_s, u"5"_s},
                                 {at.addSecs(1200), u"057188001234"_s, u"1"_s, u"5"_s}};
    EXPECT_EQ(storeDownloadedCalls(db(), calls, cities()).stored, 3);
    QStringList ids;
    for (const QString& row : rows())
        ids << row.section(u'|', 0, 0);
    EXPECT_EQ(ids, (QStringList{u"7"_s, u"8"_s, u"9"_s}));
}

TEST_F(CallDownloadTest, SecondDownloadStoresNothingAndOlderCallsStillCome)
{
    const QList<PhoneCall> calls{{QDateTime(QDate(2024, 3, 1), QTime(8, 0)), u"13800000001"_s, u"2"_s, u"5"_s},
                                 {QDateTime(QDate(2024, 3, 1), QTime(9, 0)), u"13800000001"_s, u"1"_s, u"5"_s}};
    EXPECT_EQ(storeDownloadedCalls(db(), calls, cities()).stored, 2);
    const StoreResult again = storeDownloadedCalls(db(), calls, cities());
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(again.skipped, 2);
    // a call of the number a day older than the stored ones, and ones 67 and 68 seconds off
    const QDateTime at(QDate(2024, 3, 1), QTime(8, 0));
    // Three stored and one skipped fit a window that holds 67 seconds but not 68. The call 20
    // seconds off is stored because it belongs to another number. The one a day older is stored
    // although newer calls of its number exist, so the newest stored time cannot serve as a
    // cut-off.
    const StoreResult older = storeDownloadedCalls(
        db(),
        {{at.addDays(-1), u"13800000001"_s, u"2"_s, u"5"_s},
         {at.addSecs(-67), u"13800000001"_s, u"2"_s, u"5"_s},
         {at.addSecs(68), u"13800000001"_s, u"2"_s, u"5"_s},
         {at.addSecs(20), u"13900000009"_s, u"2"_s, u"5"_s}},
        cities());
    EXPECT_EQ(older.stored, 3);
    EXPECT_EQ(older.skipped, 1);
}

TEST_F(CallDownloadTest, ALongLogFindsTheSameCustomersAsOneCallAtATime)
{
    // enough numbers that the store reads every customer's numbers in one pass
    customer(7, u"13800000001"_s, u""_s);
    customer(8, u""_s, u"0571-88001234"_s, u"0571"_s);
    customer(9, u"13910086000"_s, u"21008600"_s);
    // Customer 10 keeps two mobiles in one field, the first with 86 and no plus sign, and shares
    // 13700000006 with customer 11. The ids expected below give the shared number to 10.
    customer(10, u"8613700000005,13700000006"_s, u"010 88001234"_s, u"010"_s);
    customer(11, u"13700000006"_s, u"88001234"_s);
    QList<PhoneCall> calls;
    const QDateTime at(QDate(2024, 3, 1), QTime(8, 0));
    // The 100 seconds between calls keep them clear of the duplicate window. This matters because
    // numbers recur: the first two are one number in two spellings, and 13700000006 comes again in
    // the next loop.
    for (const QString& n : {u"13800000001"_s, u"+8613800000001"_s, u"057188001234"_s, u"010880012345"_s,
                             u"01088001234"_s, u"1234567890"_s, u"10086"_s, u"13700000006"_s})
        calls.append({at.addSecs(calls.size() * 100), n, u"1"_s, u"5"_s});
    for (int i = 0; i < 80; ++i)
        calls.append({at.addSecs(calls.size() * 100), u"137%1"_s.arg(i, 8, 10, QLatin1Char('0')), u"2"_s, u"5"_s});
    QStringList expected;
    // The expected ids come from looking up one number at a time, before anything is stored; the
    // bulk store must reach the same customer for all 88 calls.
    for (const PhoneCall& c : calls)
        expected << customerOfCallNumber(db(), classifyCallNumber(c.number, cities()));
    EXPECT_EQ(storeDownloadedCalls(db(), calls, cities()).stored, calls.size());
    QStringList stored;
    for (const QString& row : rows())
        stored << row.section(u'|', 0, 0);
    EXPECT_EQ(stored, expected);
    // Fixed ids catch the case where both ways are wrong alike. Positions 8 to 14 are 13700000000
    // to 13700000006, so the two hits at the end are the two mobiles of customer 10.
    EXPECT_EQ(expected.mid(0, 8), (QStringList{u"7"_s, u"7"_s, u"8"_s, u"10"_s, u"10"_s, u"-1"_s, u"-1"_s, u"10"_s}));
    EXPECT_EQ(expected.mid(8, 7), (QStringList{u"-1"_s, u"-1"_s, u"-1"_s, u"-1"_s, u"-1"_s, u"10"_s, u"10"_s}));
}

TEST_F(CallDownloadTest, ExchangeFailures)
{
    // The script prepares a new simulated phone; the other fields say what the exchange must
    // return. An empty messageStart leaves the start of the message unchecked, and calls counts
    // the records handed back, not those the phone offered.
    struct Case {
        const char* name;
        std::function<void(PhoneTcpSim&)> script;
        ExchangeResult::Status status;
        QString messageStart;
        int calls;
    };
    const QString a = record(u"2024-03-01 08:00:00"_s, u"13800000001"_s, u"2"_s, u"5"_s);
    const std::vector<Case> cases{
        {"count that is not a number", [&](PhoneTcpSim& s) { s.setCalls({a}, QByteArray("abc")); },
         ExchangeResult::BadCount, u"返回码错误：abc"_s, 0},
        {"no answer to line 1", [&](PhoneTcpSim& s) { s.setHandshake(PhoneTcpSim::Answer::Silent); },
         ExchangeResult::TransportError, u""_s, 0},
        {"transport error in the loop stores nothing",
         [&](PhoneTcpSim& s) {
             // The phone offers three records and closes after two. The result must hold none of
             // them, so a broken download cannot leave a part of itself in the log.
             s.setCalls({a, a, a});
             s.setCallsCloseAfter(2);
         },
         ExchangeResult::TransportError, u""_s, 0},
        {"zero records", [&](PhoneTcpSim& s) { s.setCalls({}); }, ExchangeResult::Completed, u""_s, 0},
        {"a bad record is skipped",
         [&](PhoneTcpSim& s) { s.setCalls({u"junk"_s, a}); }, ExchangeResult::Completed, u""_s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim = std::make_unique<PhoneTcpSim>(u"小米"_s, qv::phonelink::tcpCommandKey());
        ASSERT_TRUE(sim->listen(QHostAddress::LocalHost));
        c.script(*sim);
        QStringList errors;
        const ExchangeResult r = exchange({.recordError = [&](const QString& m) { errors << m; }});
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(c.messageStart.isEmpty() || r.message.startsWith(c.messageStart)) << r.message.toStdString();
        EXPECT_EQ(r.calls.size(), c.calls);
        EXPECT_EQ(r.storesCalls(), c.status == ExchangeResult::Completed);
        if (c.status == ExchangeResult::TransportError) {
            EXPECT_FALSE(r.message.isEmpty());
        }
        // The case is recognised by its name, so a new name in the table has to be repeated here.
        // In it the junk record is reported once and the good one after it is still returned.
        EXPECT_EQ(errors.size(), std::string(c.name) == "a bad record is skipped" ? 1 : 0);
    }
    // nobody listening
    const quint16 port = sim->port();
    sim.reset();
    qv::phonelink::PhoneTcpExchange x(300);
    x.setConnectTimeout(300);
    const ExchangeResult r = runCallExchange(x, u"127.0.0.1"_s, port, {}, {});
    EXPECT_EQ(r.status, ExchangeResult::ConnectFailed);
    EXPECT_TRUE(r.message.startsWith(u"连接出错：\r\n"_s));
}

TEST_F(CallDownloadTest, CancelInTheLoopSendsQuitAndKeepsTheRows)
{
    QStringList records;
    for (int i = 0; i < 10; ++i)
        records << record(u"2024-03-01 08:%1:00"_s.arg(i, 2, 10, QLatin1Char('0')), u"1380000000%1"_s.arg(i), u"2"_s, u"5"_s);
    sim->setCalls(records);
    // The exchange gets the flag by address, so the flag has to outlive it. Set during the third
    // progress call, it must be noticed before a fourth, which gives the steps 1, 2, 3.
    std::atomic_bool cancel{false};
    QList<int> steps;
    const ExchangeResult r = exchange({.progress =
                                           [&](int done, int count) {
                                               steps << done;
                                               EXPECT_EQ(count, 10);
                                               if (done == 3)
                                                   cancel = true;
                                           },
                                       .cancel = &cancel});
    EXPECT_EQ(r.status, ExchangeResult::Cancelled);
    // Unlike a transport error, cancelling keeps what was read, and those three calls can be
    // stored.
    EXPECT_EQ(r.calls.size(), 3);
    EXPECT_EQ(steps, (QList<int>{1, 2, 3}));
    ASSERT_EQ(sim->quitLines().size(), 1);
    EXPECT_EQ(sim->quitLines().first(), u"<quit>quit</quit>"_s);
    EXPECT_EQ(storeDownloadedCalls(db(), r.calls, cities()).stored, 3);
}

class CallDownloadKill : public qvtest::DatabaseTest {};

TEST_F(CallDownloadKill, AllOfTheDownloadOrNoneOfIt)
{
    // /dev/shm is a file system in memory, which spares the disk the repeated database work;
    // without it the fixture's own path serves. The directory is deleted together with shm, so shm
    // has to live until the last count.
    QTemporaryDir shm(u"/dev/shm/qv-calldownload-XXXXXX"_s);
    const QString dbFile = shm.isValid() ? shm.filePath(u"MassNote.emp"_s) : path(u"crash.emp"_s);
    {
        // The block ends this connection handle before dm is reset and the file copied. One
        // transaction around the 2000 inserts avoids a commit for each.
        const QSqlDatabase db = dm->ADOConn();
        qv::db::Transaction t(db);
        for (int i = 0; i < 2000; ++i)
            qv::db::run(db, u"insert into S_CustomInfo (nodeId, CustomName, mobileNo) values (1, 'c', ?)"_s,
                        {u"139%1"_s.arg(i, 8, 10, QLatin1Char('0'))});
        t.commit();
    }
    const QString source = dm->databaseFile();
    dm.reset();
    ASSERT_TRUE(QFile::copy(source, dbFile));
    // Runs against the file a kill left behind: the log may be empty or hold all 10000 calls, and
    // any other count means that a part was committed.
    const auto check = [&](int) {
        const int n = qvtest::countRowsIn(dbFile, u"s_telRecord"_s);
        EXPECT_TRUE(n == 0 || n == 10000) << n;
    };
    // the store is one transaction: steps drawn from a whole run's, on a scratch copy
    const QString child = qvtest::binDir() + u"/call_download_child"_s;
    const QString whole = dbFile + u".whole"_s;
    ASSERT_TRUE(QFile::copy(dbFile, whole));
    // An undisturbed run gives the number of steps to draw the kills from. It needs the scratch
    // copy, because dbFile would otherwise hold the 10000 rows before the first kill.
    const long steps = qvtest::stepsOfWholeRun(child, {whole});
    ASSERT_GT(steps, 10);
    QFile::remove(whole);
    // The fixed seed gives the same sequence of draws in each run, so a failure can be repeated
    // more easily.
    QRandomGenerator rng(20261214);
    const auto k = qvtest::killAtSteps("CallDownloadKill", child, {dbFile}, rng, qvtest::killRounds(20), steps, check);
    qvtest::printStepKills("CallDownloadKill", k, steps, steps);
    EXPECT_TRUE(k.finished);
    EXPECT_EQ(qvtest::countRowsIn(dbFile, u"s_telRecord"_s), 10000);
    RecordProperty("kills", k.kills);
}

} // namespace
