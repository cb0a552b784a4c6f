// The call-record list's filter on a fixture log: directions by part, counts and talk
// time in one pass (connected means above 0 seconds, hours past 24), texts with LIKE's
// own characters, the whole end day, calls without a recording; the outgoing-call
// statistics per directory; delete and the summary.
#include "DatabaseTest.h"

#include "CallQuery.h"

#include "Db.h"
#include "GridKit.h"

#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace qv::calls;

namespace {

// A customer's nodeId is the ClassId of its directory, the link that the outgoing statistics
// follow. The two customers sit in different directories so that their calls fall into different
// rows there; the calls themselves are added by the tests. A customId of -1 marks a call without a
// customer.
class CallQueryTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::db::run(db(), u"insert into S_ClassType (ClassId, nodeName) values (2, '老客户'), (3, '新客户')"_s);
        customer(1, 2, u"张三"_s, u"远山贸易"_s, u"杭州"_s, u"浙江"_s);
        customer(2, 3, u"李四"_s, u"50%公司"_s, u"南京"_s, u"江苏"_s);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    void customer(int id, int node, const QString& name, const QString& company, const QString& city,
                  const QString& province)
    {
        qv::db::run(db(), u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany, CustomCity, "
                          u"CustomProvince) values (?, ?, ?, ?, ?, ?)"_s,
                    {id, node, name, company, city, province});
    }
    // Start and talk time go in as plain text, so a test controls the exact form that is stored.
    // The id returned is the one that deleteCalls and setCallSummary take.
    qint64 call(int customId, const QString& number, const QString& direction, const QString& start,
                const QString& recordTime, const QString& file = {}, const QString& summary = {})
    {
        QSqlQuery q = qv::db::run(db(), u"insert into s_telRecord (customId, userDefField1, userDefField2, "
                                        u"UserDefField10, RecordTime, FileName, userDefField6) values (?, ?, ?, ?, ?, ?, ?)"_s,
                                  {customId, number, direction, start, recordTime, file, summary});
        return q.lastInsertId().toLongLong();
    }
    // the numbers of the list's rows, newest first
    QStringList numbers(const CallFilter& f)
    {
        // The query comes without an order, so one is added below, with TelRecordID deciding
        // between calls of the same second. The parameters are bound by position and must stay in
        // the order of the placeholders.
        const CallQuery q = callListQuery(f);
        QStringList out;
        QSqlQuery s(db());
        s.prepare(q.sql + u" order by UserDefField10 DESC, TelRecordID DESC"_s);
        for (int i = 0; i < q.params.size(); ++i)
            s.bindValue(i, q.params[i]);
        // This has to be EXPECT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(s.exec());
        while (s.next())
            out << s.value(u"userDefField1"_s).toString();
        return out;
    }
    // The filter cases count on these six calls. Talk times of 60, 3600 and 30 seconds make three
    // connected calls and 3690 seconds, shown as 1:01:30; the empty text, 0 and 00:00:00 make the
    // three not connected. Just the first call has a recording. A call added here changes many of
    // the expected rows and sums.
    void fixtureLog()
    {
        call(1, u"057188001234"_s, u"座机来电"_s, u"2024-03-01 07:59:00"_s, u"00:01:00"_s, u"/r/1.ogg"_s);
        call(1, u"13800000001"_s, u"手机来电"_s, u"2024-03-02 10:00:00"_s, u""_s);
        call(-1, u"13900000002"_s, u"未接手机来电"_s, u"2024-03-03 11:00:00"_s, u"0"_s);
        // The last second of the day: a filter that ends on 4 March and stopped at that day's
        // midnight would lose this call.
        call(2, u"13700000003"_s, u"手机去电"_s, u"2024-03-04 23:59:59"_s, u"1:00:00"_s);
        call(2, u"a'b%c_d"_s, u"座机去电"_s, u"2024-03-05 12:00:00"_s, u"00:00:30"_s, {}, u"报价"_s);
        // This number fits b%c_d when % and _ act as wildcards, with Y and Z in their places. It
        // would turn up in that filter case if the two characters were not escaped.
        call(-1, u"aXbYcZd"_s, u"座机去电"_s, u"2024-03-06 12:00:00"_s, u"00:00:00"_s);
    }
};

TEST_F(CallQueryTest, FilterRowsAndCounts)
{
    fixtureLog();
    struct Case {
        const char* name;
        CallFilter filter;
        QStringList rows;
        int notConnected;
        int connected;
        QString talk;
    };
    const QStringList all{u"aXbYcZd"_s, u"a'b%c_d"_s, u"13700000003"_s, u"13900000002"_s, u"13800000001"_s,
                          u"057188001234"_s};
    // Text conditions match a part of the field, so 来电 finds 座机来电, 手机来电 and 未接手机来电, and several
    // conditions must hold together. The talk time covers the calls found: 去电 gives 3600 + 30 + 0
    // seconds, shown as 1:00:30. A sum of zero is shown as 0 and not as 0:00:00.
    const std::vector<Case> cases{
        {"no condition", {}, all, 3, 3, u"通话时长：1:01:30"_s},
        {"所有 is no condition", {.direction = u"所有"_s}, all, 3, 3, u"通话时长：1:01:30"_s},
        {"来电 finds every incoming kind", {.direction = u"来电"_s},
         {u"13900000002"_s, u"13800000001"_s, u"057188001234"_s}, 2, 1, u"通话时长：0:01:00"_s},
        {"去电", {.direction = u"去电"_s}, {u"aXbYcZd"_s, u"a'b%c_d"_s, u"13700000003"_s}, 1, 2,
         u"通话时长：1:00:30"_s},
        {"number with % and _ taken literally", {.number = u"b%c_d"_s}, {u"a'b%c_d"_s}, 0, 1, u"通话时长：0:00:30"_s},
        {"number with a quote", {.number = u"a'b"_s}, {u"a'b%c_d"_s}, 0, 1, u"通话时长：0:00:30"_s},
        {"the end date takes the whole day", {.first = QDate(2024, 3, 2), .last = QDate(2024, 3, 4)},
         {u"13700000003"_s, u"13900000002"_s, u"13800000001"_s}, 2, 1, u"通话时长：1:00:00"_s},
        {"first day from midnight", {.first = QDate(2024, 3, 1), .last = QDate(2024, 3, 1)}, {u"057188001234"_s}, 0,
         1, u"通话时长：0:01:00"_s},
        {"是否录音 是", {.recorded = Recorded::Yes}, {u"057188001234"_s}, 0, 1, u"通话时长：0:01:00"_s},
        {"是否录音 否: calls without a file", {.recorded = Recorded::No}, all.mid(0, 5), 3, 2,
         u"通话时长：1:00:30"_s},
        {"company with %", {.company = u"50%"_s}, {u"a'b%c_d"_s, u"13700000003"_s}, 0, 2, u"通话时长：1:00:30"_s},
        {"customer, city, province", {.customName = u"张"_s, .city = u"杭"_s, .province = u"浙"_s},
         {u"13800000001"_s, u"057188001234"_s}, 1, 1, u"通话时长：0:01:00"_s},
        {"summary", {.summary = u"报价"_s}, {u"a'b%c_d"_s}, 0, 1, u"通话时长：0:00:30"_s},
        {"one customer", {.customId = 2}, {u"a'b%c_d"_s, u"13700000003"_s}, 0, 2, u"通话时长：1:00:30"_s},
        {"nothing", {.number = u"999"_s}, {}, 0, 0, u"通话时长：0"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numbers(c.filter), c.rows);
        // the list's tally, which the grid counts, holds the same calls
        const CallQuery q = callListQuery(c.filter);
        // The tally has to do without the directory table and still apply the same filter,
        // including the customer's company, city and province. Its count is therefore compared
        // with the list in each case.
        EXPECT_FALSE(q.tallySql.contains(u"s_classtype"_s, Qt::CaseInsensitive));
        EXPECT_EQ(qv::grid::countRows(db(), q.tallySql, q.tallyParams), c.rows.size());
        const CallTotals t = callTotals(db(), c.filter);
        EXPECT_EQ(t.rows, c.rows.size());
        EXPECT_EQ(t.notConnected, c.notConnected);
        EXPECT_EQ(t.connected, c.connected);
        EXPECT_EQ(talkTimeLabel(t.talkSeconds), c.talk);
        EXPECT_EQ(countLabel(t), u"记录数：%1（未接通：%2，已接通：%3）"_s.arg(int(c.rows.size())).arg(c.notConnected).arg(c.connected));
    }
}

TEST_F(CallQueryTest, TalkTimeGoesPast24Hours)
{
    // The remainder keeps the hour valid, so the first six start times occur twice and both calls
    // must count. Thirty calls of an hour make 30:00:00, where a time of day would wrap round to
    // 06:00:00.
    for (int i = 0; i < 30; ++i)
        call(1, u"13800000001"_s, u"手机去电"_s, u"2024-03-01 %1:00:00"_s.arg(i % 24, 2, 10, QLatin1Char('0')), u"01:00:00"_s);
    const CallTotals t = callTotals(db(), {});
    EXPECT_EQ(talkTimeLabel(t.talkSeconds), u"通话时长：30:00:00"_s);
    EXPECT_EQ(t.connected, 30);
    EXPECT_EQ(t.notConnected, 0);
}

TEST_F(CallQueryTest, DurationSeconds)
{
    EXPECT_EQ(durationSeconds(u"1:00:00"_s), 3600);
    // 25 * 3600 + 3 = 90003, so the hours may pass a day. Below, a text without three parts and
    // parts that are no numbers give 0 instead of an error.
    EXPECT_EQ(durationSeconds(u"25:00:03"_s), 90003);
    EXPECT_EQ(durationSeconds(u"0"_s), 0);
    EXPECT_EQ(durationSeconds(u""_s), 0);
    EXPECT_EQ(durationSeconds(u"a:b:c"_s), 0);
}

TEST_F(CallQueryTest, OutgoingStatisticsPerDirectory)
{
    // nothing outgoing in the period
    const OutgoingStats none = outgoingStats(db(), QDate(2024, 3, 1), QDate(2024, 3, 31));
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_EQ(none.talkSeconds, 0);
    EXPECT_EQ(none.notConnected, 0);
    EXPECT_EQ(none.connected, 0);

    fixtureLog();
    // With the next call this takes customer 1 past a day: 23:30:00 and 01:00:00 make 88200
    // seconds, the 24 * 3600 + 1800 expected below.
    call(1, u"13800000001"_s, u"手机去电"_s, u"2024-03-07 09:00:00"_s, u"23:30:00"_s);
    call(1, u"13800000001"_s, u"手机去电"_s, u"2024-03-08 09:00:00"_s, u"01:00:00"_s);
    call(1, u"13800000001"_s, u"手机去电"_s, u"2024-04-01 09:00:00"_s, u"01:00:00"_s); // after the period
    const OutgoingStats s = outgoingStats(db(), QDate(2024, 3, 1), QDate(2024, 3, 31));
    ASSERT_EQ(s.rows.size(), 3);
    // without customer first (empty name), then by name
    EXPECT_EQ(s.rows[0].nodeName, u""_s);
    EXPECT_EQ(s.rows[0].calls, 1);
    // 新 (U+65B0) comes before 老 (U+8001) by code point. The two calls of this directory last 3600
    // and 30 seconds.
    EXPECT_EQ(s.rows[1].nodeName, u"新客户"_s);
    EXPECT_EQ(s.rows[1].calls, 2);
    EXPECT_EQ(s.rows[1].talkSeconds, 3630);
    EXPECT_EQ(s.rows[2].nodeName, u"老客户"_s);
    EXPECT_EQ(s.rows[2].talkSeconds, 24 * 3600 + 1800);
    EXPECT_EQ(s.talkSeconds, 24 * 3600 + 1800 + 3630);
    // Five outgoing calls fall in March. The one with 00:00:00 is not connected, and it is also
    // the row without a customer; the incoming calls of the fixture appear in neither number.
    EXPECT_EQ(s.connected, 4);
    EXPECT_EQ(s.notConnected, 1);
}

// The talk time is parsed from the stored text once per call; every stored text gives
// the seconds the plain SQL parse of "h:mm:ss" gives (each part cast as SQLite casts
// a text to an integer), whatever other tools wrote into the column.
TEST_F(CallQueryTest, TalkTimeOfEveryStoredTextIsThePlainSqlParse)
{
    // By the reference below, 1:2:3:4 is cut at its first two colons and the rest, 3:4, casts to
    // 3, giving 3723. A cast stops at the first character that does not fit, so 12abc:5x:7y gives
    // 43507 and 1.5:30:00 gives 5400. 01:02 has a single colon and gives 0, and -1:00:00 gives
    // -3600. 99999999999 hours are 359999999996400 seconds, which needs 64 bits.
    const QVariantList stored{u"1:00:00"_s, u"25:00:03"_s, u"00:00:30"_s, u"0"_s, u""_s, QVariant(), u"a:b:c"_s,
                              u" 1: 2: 3"_s, u"\t2:\n3:\r4"_s, u"-1:00:00"_s, u"1:2:3:4"_s, u"01:02"_s, u"1.5:30:00"_s,
                              u"12abc:5x:7y"_s, u"+3:+4:+5"_s, u"::"_s, u":30:"_s, u"１:00:00"_s, u"2:00:00 "_s,
                              u"99999999999:00:00"_s, u"0:-90:00"_s, 5, 1.5, u"时:分:秒"_s, u"1:٣:00"_s};
    // the reference: substr and cast in plain SQL, on a connection without the program's functions
    QSqlDatabase plain = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"plain"_s);
    plain.setDatabaseName(u":memory:"_s);
    ASSERT_TRUE(plain.open());
    for (int i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(stored[i].toString().toStdString());
        // Each text gets its own number so that callTotals sees that call alone. The number filter
        // matches parts, so n1 would also find n10, but n10 is not stored until n1 has been
        // checked.
        const QString number = u"n%1"_s.arg(i);
        qv::db::run(db(), u"insert into s_telRecord (customId, userDefField1, userDefField2, UserDefField10, "
                          u"RecordTime) values (-1, ?, '手机去电', '2024-03-01 09:00:00', ?)"_s,
                    {number, stored[i]});
        QSqlQuery ref(plain);
        // Here r is the text after the first colon: the hours are cut from t, the minutes and
        // seconds from r at its own first colon. The pattern asks for two colons, so r is sure to
        // have one. A null text does not match and falls to ELSE.
        ref.prepare(u"select CASE WHEN t LIKE '%:%:%' THEN cast(substr(t, 1, instr(t, ':') - 1) as integer) * 3600 + "
                    u"cast(substr(r, 1, instr(r, ':') - 1) as integer) * 60 + cast(substr(r, instr(r, ':') + 1) as integer) "
                    u"ELSE 0 END from (select t, substr(t, instr(t, ':') + 1) as r from (select ? as t))"_s);
        ref.addBindValue(stored[i]);
        ASSERT_TRUE(ref.exec() && ref.next());
        const qint64 seconds = ref.value(0).toLongLong();
        const CallTotals t = callTotals(db(), {.number = number});
        EXPECT_EQ(t.rows, 1);
        EXPECT_EQ(t.talkSeconds, seconds);
        // A negative sum is reported as it is, but its call counts as not connected.
        EXPECT_EQ(t.connected, seconds > 0 ? 1 : 0);
    }
    plain.close();
    // Qt expects each handle of a connection to be gone before removeDatabase. The queries ended
    // with the loop's scope, and this lets go of the last handle.
    plain = {};
    QSqlDatabase::removeDatabase(u"plain"_s);
}

// Another tool on the same file (the sqlite3 shell, without the program's functions)
// writes calls as text and reads the log back: its calls are summed like the
// program's own, and the file asks the tool for nothing it lacks.
TEST_F(CallQueryTest, CallsAnotherToolWroteAreSummedAndTheFileStaysPlain)
{
    const QString shell = QStandardPaths::findExecutable(u"sqlite3"_s);
    ASSERT_FALSE(shell.isEmpty()) << "the sqlite3 command is not installed";
    call(1, u"13800000001"_s, u"手机去电"_s, u"2024-03-01 09:00:00"_s, u"0:10:00"_s);
    // An index or trigger on the table that called a function registered by the program alone
    // would make this insert fail in the shell, so the exit code is part of the test.
    ASSERT_EQ(QProcess::execute(shell, {dm->databaseFile(),
                                        u"insert into s_telRecord (customId, userDefField1, userDefField2, "
                                        u"UserDefField10, RecordTime) values (-1, '1', '手机来电', "
                                        u"'2024-03-02 09:00:00', '1:02:03'), (-1, '2', '未接手机来电', "
                                        u"'2024-03-02 10:00:00', '');"_s}),
              0);
    const CallTotals t = callTotals(db(), {});
    EXPECT_EQ(t.rows, 3);
    EXPECT_EQ(t.connected, 2);
    // 0:10:00 is 600 seconds and 1:02:03 is 3723. The call with the empty text counts as a row but
    // not as connected.
    EXPECT_EQ(t.talkSeconds, 600 + 3723);
    QProcess read;
    read.start(shell, {dm->databaseFile(), u"select count(*), group_concat(RecordTime, '|') from s_telRecord;"_s});
    ASSERT_TRUE(read.waitForFinished(30000));
    EXPECT_EQ(read.exitCode(), 0) << read.readAllStandardError().toStdString();
    // The bar at the end comes from the empty talk time: group_concat leaves out NULL but keeps an
    // empty text.
    EXPECT_EQ(QString::fromUtf8(read.readAllStandardOutput()).trimmed(), u"3|0:10:00|1:02:03|"_s);
}

TEST_F(CallQueryTest, ADirectoryNameInAnyCaseIsOneRowOfTheOutgoingStatistics)
{
    qv::db::run(db(), u"insert into S_ClassType (ClassId, nodeName) values (4, 'VIP'), (5, 'vip')"_s);
    customer(3, 4, u"王五"_s, u"a"_s, u"杭州"_s, u"浙江"_s);
    customer(4, 5, u"赵六"_s, u"b"_s, u"杭州"_s, u"浙江"_s);
    call(3, u"13800000003"_s, u"手机去电"_s, u"2024-03-07 09:00:00"_s, u"00:01:00"_s);
    call(4, u"13800000004"_s, u"座机去电"_s, u"2024-03-08 09:00:00"_s, u"00:02:00"_s);
    const OutgoingStats s = outgoingStats(db(), QDate(2024, 3, 1), QDate(2024, 3, 31));
    ASSERT_EQ(s.rows.size(), 1);
    // The test leaves open which spelling stands for the merged row, so it compares in lower case.
    // The seconds are 60 + 120.
    EXPECT_EQ(s.rows[0].nodeName.toLower(), u"vip"_s);
    EXPECT_EQ(s.rows[0].calls, 2);
    EXPECT_EQ(s.rows[0].talkSeconds, 180);
}

// The statistic read in slices on a worker's connection gives the statement's rows and
// totals, for slices of a call each and more, with either end of the period open, a
// name in two cases and calls of no customer or a deleted directory among them.
TEST_F(CallQueryTest, OutgoingStatisticsInSlicesAreTheStatements)
{
    fixtureLog();
    qv::db::run(db(), u"insert into S_ClassType (ClassId, nodeName) values (4, 'VIP'), (5, 'vip')"_s);
    customer(3, 4, u"王五"_s, u"a"_s, u"杭州"_s, u"浙江"_s);
    customer(4, 5, u"赵六"_s, u"b"_s, u"杭州"_s, u"浙江"_s);
    // No directory 77 exists, so this customer's call has a customer but no directory name.
    customer(6, 77, u"孙七"_s, u"c"_s, u"杭州"_s, u"浙江"_s); // its directory deleted
    call(3, u"13800000003"_s, u"手机去电"_s, u"2024-03-07 09:00:00"_s, u"00:01:00"_s);
    // It starts in the same second as the call before it. With slices of one call, reading has to
    // go on between the two without losing or repeating either.
    call(4, u"13800000004"_s, u"座机去电"_s, u"2024-03-07 09:00:00"_s, u"00:02:00"_s);
    // The last second of March belongs to the first period; the call after it, at midnight, does
    // not.
    call(6, u"13800000006"_s, u"座机去电"_s, u"2024-03-31 23:59:59"_s, u"0"_s);
    call(-1, u"13800000009"_s, u"手机去电"_s, u"2024-04-01 00:00:00"_s, u"1:00:00"_s);
    call(1, u"13800000001"_s, u"手机来电"_s, u"2024-03-09 09:00:00"_s, u"00:05:00"_s);
    // Turns a result into lines for comparing, the totals last. Names are lowered because the two
    // ways may pick different spellings of the merged directory.
    const auto text = [](const OutgoingStats& s) {
        QStringList out;
        for (const DirectoryCalls& d : s.rows)
            out << u"%1|%2|%3"_s.arg(d.nodeName.toLower()).arg(d.calls).arg(d.talkSeconds);
        out << u"%1|%2|%3"_s.arg(s.talkSeconds).arg(s.connected).arg(s.notConnected);
        return out;
    };
    const std::pair<QDate, QDate> periods[] = {{QDate(2024, 3, 1), QDate(2024, 3, 31)},
                                               {QDate(2024, 3, 8), {}},
                                               {{}, QDate(2024, 3, 7)},
                                               {{}, {}},
                                               {QDate(2025, 1, 1), QDate(2025, 1, 31)}};
    qv::db::Slices slices(db());
    // The log holds eleven calls, so budgets of one and two rows force several slices, while 4000
    // has room for the whole log.
    for (int rows : {1, 2, 4000}) {
        slices.setBudget({rows, 1'000'000});
        for (const auto& [first, last] : periods) {
            SCOPED_TRACE(u"slices of %1, %2 to %3"_s.arg(rows).arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate))
                             .toStdString());
            EXPECT_EQ(text(outgoingStats(slices, first, last)), text(outgoingStats(db(), first, last)));
        }
    }
}

TEST_F(CallQueryTest, DeleteAndSummary)
{
    const qint64 a = call(1, u"1"_s, u"手机去电"_s, u"2024-03-01 09:00:00"_s, u"0"_s);
    const qint64 b = call(1, u"2"_s, u"手机去电"_s, u"2024-03-01 09:00:00"_s, u"0"_s);
    const qint64 c = call(1, u"3"_s, u"手机去电"_s, u"2024-03-01 09:00:00"_s, u"0"_s);
    // No call has the id 999; the result counts the rows removed and not the ids asked for.
    EXPECT_EQ(deleteCalls(db(), {a, c, 999}), 2);
    EXPECT_EQ(numbers({}), QStringList{u"2"_s});
    setCallSummary(db(), b, u"回访'完成"_s);
    EXPECT_EQ(qv::db::scalar(db(), u"select userDefField6 from s_telRecord where TelRecordID = ?"_s, {b}).toString(),
              u"回访'完成"_s);
}

} // namespace
