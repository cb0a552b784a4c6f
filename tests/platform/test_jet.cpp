// The Jet functions as the statements call them through SQLite.
#include "Clock.h"
#include "Db.h"
#include "UserSettings.h"
#include "TestKit.h"

#include <QSqlQuery>
#include <ctime>

namespace {

class JetSql : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        QString error;
        ASSERT_TRUE(qv::db::openFile(QStringLiteral("jet"), path(QStringLiteral("jet.db")), true, &error))
            << error.toStdString();
    }
    void TearDown() override
    {
        QSqlDatabase::database(QStringLiteral("jet"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("jet"));
        ProgramFolderTest::TearDown();
    }
    QVariant eval(const QString& expr, const QVariantList& params = {})
    {
        return qv::db::scalar(QSqlDatabase::database(QStringLiteral("jet"), false),
                              QStringLiteral("select ") + expr, params);
    }
};

struct Case {
    const char* expr;
    QVariant expected;
};

TEST_F(JetSql, FunctionsGiveJetResults)
{
    const std::vector<Case> cases = {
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
    for (const Case& c : cases) {
        const QVariant got = eval(QString::fromUtf8(c.expr));
        if (!c.expected.isValid()) {
            EXPECT_TRUE(got.isNull()) << c.expr << " gave " << got.toString().toStdString();
        } else if (c.expected.typeId() == QMetaType::Double) {
            EXPECT_NEAR(got.toDouble(), c.expected.toDouble(), 1e-9) << c.expr;
        } else {
            EXPECT_EQ(got.toString(), c.expected.toString()) << c.expr;
        }
    }
}

TEST_F(JetSql, DateAndNowFollowTheProgramClock)
{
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
    tzset();
    EXPECT_EQ(eval(QStringLiteral("cdate('2018-11-4')")).toString(), QStringLiteral("2018-11-04 00:00:00"));
    EXPECT_EQ(eval(QStringLiteral("DateAdd('d', 1, '2018-11-03')")).toString(), QStringLiteral("2018-11-04 00:00:00"));
    EXPECT_EQ(eval(QStringLiteral("DateAdd('h', 24, '2018-11-03 00:00:00')")).toString(),
              QStringLiteral("2018-11-04 00:00:00"));
    EXPECT_EQ(eval(QStringLiteral("DateDiff('h', '2018-11-03 12:00', '2018-11-04 12:00')")).toInt(), 24);
    EXPECT_EQ(eval(QStringLiteral("format('2018-11-04', 'yyyy-mm-dd')")).toString(), QStringLiteral("2018-11-04"));
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST_F(JetSql, StoredDatesCompareAfterCdate)
{
    auto db = QSqlDatabase::database(QStringLiteral("jet"), false);
    qv::db::run(db, QStringLiteral("create table t (d DATETIME)"));
    for (const char* d : {"2024-01-09 00:00:00", "2024-01-10 00:00:00", "2024-01-10 18:30:00", "2024-01-11 00:00:00"})
        qv::db::run(db, QStringLiteral("insert into t values (?)"), {QString::fromLatin1(d)});
    const QVariant n = qv::db::scalar(db, QStringLiteral("select count(*) from t where d >= cdate(?) and d < cdate(?)"),
                                      {QStringLiteral("2024-1-10"), QStringLiteral("2024-1-11")});
    EXPECT_EQ(n.toInt(), 2);
}

TEST_F(JetSql, ShortDateTextOfTheUserIsRead)
{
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
        return qv::db::scalar(db, QStringLiteral("select count(*) from n where s like ? escape '\\'"),
                              {QStringLiteral("%") + qv::db::likeEscape(part) + QStringLiteral("%")})
            .toInt();
    };
    EXPECT_EQ(count(QStringLiteral("0%")), 1);
    EXPECT_EQ(count(QStringLiteral("_")), 1);
}

TEST_F(JetSql, TransactionRollsBackUnlessCommitted)
{
    auto db = QSqlDatabase::database(QStringLiteral("jet"), false);
    qv::db::run(db, QStringLiteral("create table r (x INTEGER)"));
    {
        qv::db::Transaction t(db);
        qv::db::run(db, QStringLiteral("insert into r values (1)"));
    }
    EXPECT_EQ(qv::db::scalar(db, QStringLiteral("select count(*) from r")).toInt(), 0);
    {
        qv::db::Transaction t(db);
        qv::db::run(db, QStringLiteral("insert into r values (1)"));
        t.commit();
    }
    EXPECT_EQ(qv::db::scalar(db, QStringLiteral("select count(*) from r")).toInt(), 1);
}

TEST_F(JetSql, OpenExistingRefusesMissingAndNonDatabaseFiles)
{
    QString error;
    EXPECT_FALSE(qv::db::openExisting(QStringLiteral("x"), path(QStringLiteral("none.mdb")), &error));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("none.mdb"))));
    writeFile(QStringLiteral("text.mdb"), "this is not a database, only some text\n");
    EXPECT_FALSE(qv::db::openExisting(QStringLiteral("x"), path(QStringLiteral("text.mdb")), &error));
    EXPECT_FALSE(error.isEmpty());
    QSqlDatabase::removeDatabase(QStringLiteral("x"));
}

} // namespace
