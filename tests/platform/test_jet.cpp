// The Jet functions as the statements call them through SQLite.
#include "Clock.h"
#include "Db.h"
#include "JetFunctions.h"
#include "UserSettings.h"
#include "TestKit.h"

#include <QSqlQuery>
#include <ctime>

namespace {

// Checks the Jet functions mainly by running them in select statements on a fresh SQLite database,
// opened under the connection name "jet" before each test and removed after it. Two tables of
// expressions cover ordinary results and the limits of dates and numbers. Further tests cover the
// program clock, time zones, dates compared in a table, and the database helpers for escaping,
// transactions and opening files. The connection is looked up by its name each time, so the
// fixture keeps no handle that would stand in the way of its removal.
class JetSql : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        // The base class goes first, as the database file is placed through its path().
        ProgramFolderTest::SetUp();
        QString error;
        ASSERT_TRUE(qv::db::openFile(QStringLiteral("jet"), path(QStringLiteral("jet.db")), true, &error))
            << error.toStdString();
    }
    void TearDown() override
    {
        // The handle here is a temporary that is gone by the end of the statement. Qt wants no
        // handle of a connection in use when its name is removed, so close and remove are two
        // statements, and a test's own db variable has to end with the test body.
        QSqlDatabase::database(QStringLiteral("jet"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("jet"));
        ProgramFolderTest::TearDown();
    }
    // Puts "select " before the expression and returns the single value, so that arguments and
    // result pass through SQLite's own types. Params fill the "?" places in their order.
    QVariant eval(const QString& expr, const QVariantList& params = {})
    {
        return qv::db::scalar(QSqlDatabase::database(QStringLiteral("jet"), false),
                              QStringLiteral("select ") + expr, params);
    }
};

struct JetCase {
    const char* expr;
    // Its type chooses the comparison: an invalid QVariant expects null, a double is compared as a
    // number, and the rest, integers included, as text.
    QVariant expected;
};

// DateDiff counts the boundaries crossed, not the time elapsed: two minutes across midnight are 1
// day, one minute across an hour is 1 hour. DateAdd rounds its count, so 1.6 days after 2024-02-28
// is 2 days, 2024-03-01, and it keeps to the end of a shorter month, 01-31 giving 02-29. In a
// format, "mm" is minutes after an hour or before seconds, otherwise the month: 08:07:09 on 03-05
// gives "07:09" for "mm:ss" but "03" for "mm" alone.
TEST_F(JetSql, FunctionsGiveJetResults)
{
    // Halves round to the even digit: 2.5 to 2, 3.5 to 4, 0.125 to 0.12. instr ignores case unless
    // its fourth argument is 0, counts characters rather than bytes, takes a start of 0 as 1, and
    // finds an empty text at the start position. val skips spaces and stops at the first character
    // that does not fit a number, so ' 1 2 3' is 123. "left" and "right" stand in quotes because
    // SQL knows them as join keywords.
    const std::vector<JetCase> cases = {
        {"cdate('2024-1-5')", QStringLiteral("2024-01-05 00:00:00")},
        {"cdate('2024-1-5 23:59:59')", QStringLiteral("2024-01-05 23:59:59")},
        {"cdate('2024-01-05 08:05')", QStringLiteral("2024-01-05 08:05:00")},
        {"cdate('2024-2-30')", QVariant()},
        {"cdate('not a date')", QVariant()},
        {"cdate(45296)", QStringLiteral("2024-01-05 00:00:00")},
        {"DateDiff('d', '2024-01-31', '2024-02-01')", 1},
        {"DateDiff('d', '2023-12-31 23:59:00', '2024-01-01 00:01:00')", 1},
        {"DateDiff('d', '2024-03-01', '2024-02-28')", -2},
        {"DateDiff('m', '2023-12-31', '2024-01-01')", 1},
        {"DateDiff('yyyy', '2023-12-31', '2024-01-01')", 1},
        {"DateDiff('h', '2024-01-01 23:59', '2024-01-02 00:00')", 1},
        {"DateDiff('n', '2024-01-01 10:00:59', '2024-01-01 10:01:00')", 1},
        {"DateAdd('d', 1, '2024-02-28')", QStringLiteral("2024-02-29 00:00:00")},
        {"DateAdd('m', 1, '2024-01-31')", QStringLiteral("2024-02-29 00:00:00")},
        {"DateAdd('d', 1.6, '2024-02-28')", QStringLiteral("2024-03-01 00:00:00")},
        {"DateAdd('yyyy', -1, '2024-02-29 10:00:00')", QStringLiteral("2023-02-28 10:00:00")},
        {"format('2024-01-05 08:07:09', 'yyyy-mm-dd hh:nn:ss')", QStringLiteral("2024-01-05 08:07:09")},
        {"format('2024-01-05 08:07:09', 'yyyymmdd')", QStringLiteral("20240105")},
        {"format('2024-01-05 08:07:09', 'yyyymmddhhnnss')", QStringLiteral("20240105080709")},
        {"format('2024-11-25', 'yyyy-m-d')", QStringLiteral("2024-11-25")},
        {"format('2024-03-05', 'mm')", QStringLiteral("03")},
        {"format('2024-03-05 08:07:09', 'h:mm:ss')", QStringLiteral("8:07:09")},
        {"format('0:01:30', 'hh:mm:ss')", QStringLiteral("00:01:30")},
        {"format('2024-03-05 08:07:09', 'yyyy-mm-dd hh:mm')", QStringLiteral("2024-03-05 08:07")},
        {"format('2024-03-05 08:07:09', 'mm:ss')", QStringLiteral("07:09")},
        {"format('2024-03-05 08:07:09', 'm/d hh')", QStringLiteral("3/5 08")},
        {"format(12.5, '0.00')", QStringLiteral("12.50")},
        {"format(1234567.891, '#,##0.00')", QStringLiteral("1,234,567.89")},
        {"format(7, '0000')", QStringLiteral("0007")},
        {"round(2.5)", 2.0},
        {"round(3.5)", 4.0},
        {"round(-2.5)", -2.0},
        {"round(0.125, 2)", 0.12},
        {"round(0.135, 2)", 0.14},
        {"round(2.346, 2)", 2.35},
        {"instr('abcabc', 'c')", 3},
        {"instr(4, 'abcabc', 'c')", 6},
        {"instr(1, 'ABC', 'b', 0)", 0},
        {"instr(1, 'ABC', 'b', 1)", 2},
        {"instr('abc', 'x')", 0},
        {"instr('李四张三', '张')", 3},
        {"instr('ab李c', 'c')", 4},
        {"instr('0:01:05', ':')", 2},
        {"instr(3, '0:01:05', ':')", 5},
        {"instr(0, 'abc', 'a')", 1},
        {"instr(5, 'abc', 'a')", 0},
        {"instr(4, 'abc', '')", 4},
        {"instr('xAbAB', 'ab')", 2},
        {"instr(1, 'xAbAB', 'AB', 0)", 4},
        {"instr('a[b', '[B')", 2},
        {"instr(12345, 34)", 3},
        {"instr('abc', null)", QVariant()},
        {"len('李四abc')", 5},
        {"\"left\"('李四abc', 2)", QStringLiteral("李四")},
        {"\"right\"('李四abc', 2)", QStringLiteral("bc")},
        {"mid('李四abc', 2, 2)", QStringLiteral("四a")},
        {"mid('李四abc', 3)", QStringLiteral("abc")},
        {"isNumeric('12.5')", 1},
        {"isNumeric(' 42 ')", 1},
        {"isNumeric('12a')", 0},
        {"isNumeric('')", 0},
        {"isNumeric(null)", 0},
        {"isNumeric('inf')", 0},
        {"val('12abc')", 12},
        {"val(' 1 2 3')", 123},
        {"val('abc')", 0},
        {"val('-3.5kg')", -3.5},
        {"year('2024-01-05')", 2024},
        {"month('2024-01-05')", 1},
        {"day('2024-01-05')", 5},
        {"iif(1 > 0, 'yes', 'no')", QStringLiteral("yes")},
    };
    for (const JetCase& c : cases) {
        const QVariant got = eval(QString::fromUtf8(c.expr));
        if (!c.expected.isValid()) {
            EXPECT_TRUE(got.isNull()) << c.expr << " gave " << got.toString().toStdString();
        } else if (c.expected.typeId() == QMetaType::Double) {
            // The tolerance is absolute, which suits the small results of this table; decimals
            // such as 0.14 have no exact double.
            EXPECT_NEAR(got.toDouble(), c.expected.toDouble(), 1e-9) << c.expr;
        } else {
            EXPECT_EQ(got.toString(), c.expected.toString()) << c.expr;
        }
    }
}

// A date number is whole days from 1899-12-30 plus a time of day that runs forward even below
// zero: -1.25 is the day before, 1899-12-29, at 06:00. The far ends are reached exactly: 2020 plus
// 7979 years is 9999, and 23039 months, 1919 years and 11 months, lead back from 2020-01 to
// 0100-02. The whole range is 3615899 days, and 3615899 * 86400 + 86399 gives the 312413759999
// seconds, which need 64 bits.
TEST_F(JetSql, LargeAndOutOfRangeValuesGiveNullOrTheRightResult)
{
    // Jet's dates run from 100-01-01 (-657434) to 9999-12-31 (2958465); beyond them,
    // and beyond a double, there is no result
    const QString manyZeros(400, QLatin1Char('0'));
    // SQLite reads 1e999 as infinity, so those rows test infinite arguments. The format with "?"
    // gets 400 decimals: the 5 of 1.5 and then 399 zeros. Text that is no date within the range,
    // such as '10000-01-01', comes back from format unchanged.
    const std::vector<JetCase> cases = {
        {"val('1e300')", 1e300},
        {"val('-1e300')", -1e300},
        {"val('1e400')", QVariant()},
        {"val('9223372036854775807')", 9223372036854775807.0},
        {"val('&H7FFFFFFFFFFFFFFF')", 9223372036854775807.0},
        {"typeof(val('4503599627370496'))", QStringLiteral("integer")},
        {"cdate(1e19)", QVariant()},
        {"cdate(-1e19)", QVariant()},
        {"cdate(1e999)", QVariant()},
        {"cdate(2958465.5)", QStringLiteral("9999-12-31 12:00:00")},
        {"cdate(2958466)", QVariant()},
        {"cdate(-657434)", QStringLiteral("0100-01-01 00:00:00")},
        {"cdate(-657435)", QVariant()},
        {"cdate(-1.25)", QStringLiteral("1899-12-29 06:00:00")},
        {"cdate(-0.5)", QStringLiteral("1899-12-30 12:00:00")},
        {"cdate('0099-12-31')", QVariant()},
        {"year(1e19)", QVariant()},
        {"month(-1e19)", QVariant()},
        {"day(1e300)", QVariant()},
        {"DateAdd('d', 1e300, '2020-01-01')", QVariant()},
        {"DateAdd('d', -1e300, '2020-01-01')", QVariant()},
        {"DateAdd('d', 1e999, '2020-01-01')", QVariant()},
        {"DateAdd('h', 3e15, '2020-01-01')", QVariant()},
        {"DateAdd('n', 1e18, '2020-01-01')", QVariant()},
        {"DateAdd('s', 1e19, '2020-01-01')", QVariant()},
        {"DateAdd('ww', 2e18, '2020-01-01')", QVariant()},
        {"DateAdd('y', 1e16, '2020-01-01')", QVariant()},
        {"DateAdd('w', -1e16, '2020-01-01')", QVariant()},
        {"DateAdd('q', 1e9, '2020-01-01')", QVariant()},
        {"DateAdd('m', 3e9, '2020-01-01')", QVariant()},
        {"DateAdd('m', -3e9, '2020-01-01')", QVariant()},
        {"DateAdd('yyyy', 5e9, '2020-01-01')", QVariant()},
        {"DateAdd('yyyy', 7980, '2020-01-01')", QVariant()},
        {"DateAdd('yyyy', 7979, '2020-01-01')", QStringLiteral("9999-01-01 00:00:00")},
        {"DateAdd('m', -23039, '2020-01-01')", QStringLiteral("0100-02-01 00:00:00")},
        {"DateAdd('d', -1, '0100-01-01')", QVariant()},
        {"DateAdd('s', 86399, '9999-12-31')", QStringLiteral("9999-12-31 23:59:59")},
        {"DateAdd('s', 86400, '9999-12-31')", QVariant()},
        {"DateAdd('s', 312413759999, '0100-01-01')", QStringLiteral("9999-12-31 23:59:59")},
        {"DateDiff('s', '0100-01-01', '9999-12-31 23:59:59')", 312413759999LL},
        {"format(1e999, '0.00')", QVariant()},
        {"format(-1e999, '#,##0')", QVariant()},
        {"format('inf', '0.00')", QVariant()},
        {"format(1.5, '0.' || ?)", QStringLiteral("1.5") + manyZeros.chopped(1)},
        {"format(1e307, '0.0000')", QString::number(1e307, 'f', 4)},
        {"format(0, '#')", QString()},
        {"format('', 'yyyy')", QString()},
        {"format(cdate(1e19), 'dddd')", QVariant()},
        {"format('10000-01-01', 'dddd yyyy')", QStringLiteral("10000-01-01")},
        {"round(1.5, 400)", 1.5},
        {"round(1e308, 2)", 1e308},
        {"round(2.5, 2147483647)", 2.5},
    };
    for (const JetCase& c : cases) {
        const QString expr = QString::fromUtf8(c.expr);
        // Only the expression with a "?" gets a value, so that the values match the places in the
        // statement.
        const QVariant got = eval(expr, expr.contains(u'?') ? QVariantList{manyZeros} : QVariantList{});
        if (!c.expected.isValid()) {
            EXPECT_TRUE(got.isNull()) << c.expr << " gave " << got.toString().toStdString();
        } else if (c.expected.typeId() == QMetaType::Double) {
            EXPECT_FALSE(got.isNull()) << c.expr;
            // Compares by closeness relative to the size of the number: near 1e300 neighbouring
            // doubles lie so far apart that a fixed tolerance would mean nothing.
            EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble()) << c.expr;
        } else {
            // Null is ruled out first, since its text is empty too and would pass for the empty
            // result that format(0, '#') expects.
            EXPECT_FALSE(got.isNull()) << c.expr;
            EXPECT_EQ(got.toString(), c.expected.toString()) << c.expr;
        }
    }
}

TEST(JetFunctions, InvalidOrOutOfRangeDateValuesAreNoDates)
{
    // Two invalid values, then the first day past the upper end of the range and the last day
    // before its lower end.
    for (const QVariant& v : {QVariant(QDateTime()), QVariant(QDate()), QVariant(QDateTime(QDate(10000, 1, 1), QTime(0, 0))),
                              QVariant(QDate(99, 12, 31))}) {
        EXPECT_FALSE(qv::jet::cdate(v).has_value()) << v.toString().toStdString();
        for (const char* f : {"dddd", "ddd mmmm", "yyyy-mm-dd w ww q"})
            EXPECT_FALSE(qv::jet::format(v, QString::fromLatin1(f)).isNull()) << f; // text, never a day name
    }
    // The result has two levels: a known unit with an unusable date gives a value holding an
    // invalid date, while the unknown unit "x" gives no value at all.
    EXPECT_FALSE(qv::jet::dateAdd(QStringLiteral("d"), 1, QDateTime()).value().isValid());
    EXPECT_FALSE(qv::jet::dateAdd(QStringLiteral("x"), 1, QDateTime(QDate(2020, 1, 1), QTime(0, 0))).has_value());
}

TEST_F(JetSql, DateAndNowFollowTheProgramClock)
{
    // Two minutes before the new year: date() has to drop the time, now() has to keep it, and the
    // next day is still 1 day away for DateDiff.
    qv::Clock::setFixed(QDateTime(QDate(2024, 12, 31), QTime(23, 58, 7)));
    EXPECT_EQ(eval(QStringLiteral("date()")).toString(), QStringLiteral("2024-12-31 00:00:00"));
    EXPECT_EQ(eval(QStringLiteral("now()")).toString(), QStringLiteral("2024-12-31 23:58:07"));
    EXPECT_EQ(eval(QStringLiteral("DateDiff('d', date(), cdate('2025-1-1'))")).toInt(), 1);
}

TEST_F(JetSql, DatesIgnoreDaylightSaving)
{
    // Brazil's clocks skipped the midnight of 2018-11-04
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo");
    // The C library takes over the changed TZ here.
    tzset();
    EXPECT_EQ(eval(QStringLiteral("cdate('2018-11-4')")).toString(), QStringLiteral("2018-11-04 00:00:00"));
    EXPECT_EQ(eval(QStringLiteral("DateAdd('d', 1, '2018-11-03')")).toString(), QStringLiteral("2018-11-04 00:00:00"));
    // Counted as elapsed local time, 24 hours would end at 01:00, as the hour from midnight does
    // not exist that day; likewise noon to noon below would be 23 hours.
    EXPECT_EQ(eval(QStringLiteral("DateAdd('h', 24, '2018-11-03 00:00:00')")).toString(),
              QStringLiteral("2018-11-04 00:00:00"));
    EXPECT_EQ(eval(QStringLiteral("DateDiff('h', '2018-11-03 12:00', '2018-11-04 12:00')")).toInt(), 24);
    EXPECT_EQ(eval(QStringLiteral("format('2018-11-04', 'yyyy-mm-dd')")).toString(), QStringLiteral("2018-11-04"));
    // A null value means that TZ was not set, which differs from set but empty, so it is removed
    // again rather than set to nothing.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    // Without this, later tests in the same process could go on with the Brazilian zone.
    tzset();
}

TEST_F(JetSql, StoredDatesCompareAfterCdate)
{
    auto db = QSqlDatabase::database(QStringLiteral("jet"), false);
    qv::db::run(db, QStringLiteral("create table t (d DATETIME)"));
    for (const char* d : {"2024-01-09 00:00:00", "2024-01-10 00:00:00", "2024-01-10 18:30:00", "2024-01-11 00:00:00"})
        qv::db::run(db, QStringLiteral("insert into t values (?)"), {QString::fromLatin1(d)});
    // The column holds text, so the comparison goes character by character. cdate pads '2024-1-10'
    // to '2024-01-10 00:00:00'; unpadded, its month "1" would sort after the stored "01" and no
    // row would match. The lower end is included and the upper is not: midnight and 18:30 of the
    // 10th count, midnight of the 11th does not.
    const QVariant n = qv::db::scalar(db, QStringLiteral("select count(*) from t where d >= cdate(?) and d < cdate(?)"),
                                      {QStringLiteral("2024-1-10"), QStringLiteral("2024-1-11")});
    EXPECT_EQ(n.toInt(), 2);
}

TEST_F(JetSql, ShortDateTextOfTheUserIsRead)
{
    // Sets the user's format explicitly, so that the text made by formatShortDate does not depend
    // on the machine's settings.
    qv::setRegionalShortDateFormat(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(eval(QStringLiteral("cdate(?)"), {qv::formatShortDate(QDate(2024, 3, 9))}).toString(),
              QStringLiteral("2024-03-09 00:00:00"));
}

TEST_F(JetSql, LikeEscapeKeepsWildcardsLiteral)
{
    auto db = QSqlDatabase::database(QStringLiteral("jet"), false);
    qv::db::run(db, QStringLiteral("create table n (s TEXT)"));
    for (const char* s : {"100%", "1000", "a_b", "axb"})
        qv::db::run(db, QStringLiteral("insert into n values (?)"), {QString::fromLatin1(s)});
    auto count = [&](const QString& part) {
        // The C++ literal '\\' reaches SQLite as one backslash, and it must be the character that
        // likeEscape puts before a wildcard. The outer "%" signs are added after escaping and so
        // stay wildcards.
        return qv::db::scalar(db, QStringLiteral("select count(*) from n where s like ? escape '\\'"),
                              {QStringLiteral("%") + qv::db::likeEscape(part) + QStringLiteral("%")})
            .toInt();
    };
    // Unescaped, "0%" would match "1000" as well as "100%", and "_" would match all four rows.
    EXPECT_EQ(count(QStringLiteral("0%")), 1);
    EXPECT_EQ(count(QStringLiteral("_")), 1);
}

TEST_F(JetSql, TransactionRollsBackUnlessCommitted)
{
    auto db = QSqlDatabase::database(QStringLiteral("jet"), false);
    qv::db::run(db, QStringLiteral("create table r (x INTEGER)"));
    {
        // The inner block makes the transaction end before the count: leaving it without commit()
        // undoes the insert.
        qv::db::Transaction t(db);
        qv::db::run(db, QStringLiteral("insert into r values (1)"));
    }
    EXPECT_EQ(qv::db::scalar(db, QStringLiteral("select count(*) from r")).toInt(), 0);
    {
        qv::db::Transaction t(db);
        qv::db::run(db, QStringLiteral("insert into r values (1)"));
        t.commit();
    }
    // Exactly 1, as the row of the first block must not have come back with the commit.
    EXPECT_EQ(qv::db::scalar(db, QStringLiteral("select count(*) from r")).toInt(), 1);
}

TEST_F(JetSql, OpenExistingRefusesMissingAndNonDatabaseFiles)
{
    QString error;
    // SQLite by default creates a file that is missing, so the test checks both the refusal and
    // that no empty file is left behind.
    EXPECT_FALSE(qv::db::openExisting(QStringLiteral("x"), path(QStringLiteral("none.mdb")), &error));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("none.mdb"))));
    // SQLite looks at a file's content only when it first reads from it, so a plain open would not
    // notice that this is text.
    writeFile(QStringLiteral("text.mdb"), "this is not a database, only some text\n");
    EXPECT_FALSE(qv::db::openExisting(QStringLiteral("x"), path(QStringLiteral("text.mdb")), &error));
    EXPECT_FALSE(error.isEmpty());
    QSqlDatabase::removeDatabase(QStringLiteral("x"));
}

} // namespace
