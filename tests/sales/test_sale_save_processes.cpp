// Sale saves of processes on one database file in /dev/shm: a saver killed at steps of
// its work leaves every sale whole or absent with the stock, sold quantities and points
// the stored sales say; two savers never share a number and leave no gap in a day.
#include "Db.h"
#include "TestKit.h"

#include <algorithm>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The stock each good is seeded with. checkSales works back from it: a good with stored lines of 3
// in all must stand at 997.
constexpr double kStartStock = 1000;
constexpr double kStartPoints = 50;

// Fixture whose tests run the saver as child processes on a private copy of the template database.
// checkSales compares figures that are kept twice, in the sale lines and in running totals, so a
// save that stored one without the other shows up as a difference.
class SaleSaveProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shm.isValid());
        dbFile = shm.path() + u"/MassNote.mdb"_s;
        ASSERT_TRUE(QFile::copy(qvtest::builtTemplatePath(), dbFile));
        // QFile::copy carries the source's permissions over, so the copy of a read-only template
        // could not be written by the savers.
        QFile(dbFile).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qvtest::withDatabaseFile(dbFile, [](const QSqlDatabase& db) {
            qv::db::Transaction t(db);
            for (int i = 1; i <= 40; ++i)
                qv::db::run(db,
                            u"insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName, GoodsStock, "
                            u"SaleAmount) values (?, 1, ?, ?, ?, 0)"_s,
                            {i, u"G%1"_s.arg(i), u"商品%1"_s.arg(i), kStartStock});
            for (int i = 1; i <= 10; ++i)
                qv::db::run(db,
                            u"insert into S_CustomInfo (CustomId, CustomName, NowPoint, TotalPoint) values (?, ?, ?, ?)"_s,
                            {i, u"客户%1"_s.arg(i), kStartPoints, kStartPoints});
            t.commit();
        });
    }
    QString child() const { return qvtest::binDir() + u"/sale_save_child"_s; }

    // What the stored sales say, against the goods, the customers and the numbering.
    static int checkSales(const QSqlDatabase& db)
    {
        // A null result reads as 0 through toInt().
        auto count = [&db](const QString& sql) { return qv::db::scalar(db, sql).toInt(); };
        EXPECT_EQ(count(u"select count(*) from S_SaleMaster m where not exists (select 1 from S_SaleSlave s where "
                        u"s.SaleNo = m.SaleNo)"_s),
                  0)
            << "a header without lines";
        EXPECT_EQ(count(u"select count(*) from S_SaleSlave s where not exists (select 1 from S_SaleMaster m where "
                        u"m.SaleNo = s.SaleNo)"_s),
                  0)
            << "a line without header";
        // A header without lines has a null sum here, which makes the comparison null and leaves
        // the row uncounted; that case is caught by the first query instead.
        EXPECT_EQ(count(u"select count(*) from S_SaleMaster m where abs(m.SaleMoney - (select sum(SaleSlaveMoney) "
                        u"from S_SaleSlave s where s.SaleNo = m.SaleNo)) > 0.001"_s),
                  0)
            << "a total not the sum of its lines";
        // Counts surplus rows per number: three sales under two numbers give 1.
        EXPECT_EQ(count(u"select count(*) - count(distinct SaleNo) from S_SaleMaster"_s), 0);
        EXPECT_EQ(count(u"select count(*) from S_RECIEVELIST r where not exists (select 1 from S_SaleMaster m where "
                        u"m.SaleNo = r.SaleNo)"_s),
                  0)
            << "a receipt without sale";
        // The numbering row may be ahead of the highest stored sale but not behind it. The
        // comparison is of texts, which orders like numbers while day and serial keep their fixed
        // width. Before the first sale the highest is an empty text and the check holds.
        const QString last = qv::db::scalar(db, u"select SignText from S_EMailSetup where portNum = -1"_s).toString();
        const QString highest = qv::db::scalar(db, u"select max(SaleNo) from S_SaleMaster"_s).toString();
        EXPECT_GE(last, highest);
        EXPECT_EQ(count(u"select count(*) from S_EMailSetup where isSign <> 0"_s), 0);
        // coalesce turns the null sum of a good without lines into 0, so unsold goods are checked
        // too: stock still 1000, sold quantity 0.
        QSqlQuery g = qv::db::run(
            db, u"select g.GoodsLibId, g.GoodsStock, g.SaleAmount, coalesce((select sum(SaleSlaveAmount) from "
                u"S_SaleSlave s where s.GoodsLibId = g.GoodsLibId), 0) from S_GoodsLib g"_s);
        while (g.next()) {
            EXPECT_NEAR(g.value(1).toDouble(), kStartStock - g.value(3).toDouble(), 1e-6) << "goods " << g.value(0).toInt();
            EXPECT_NEAR(g.value(2).toDouble(), g.value(3).toDouble(), 1e-6) << "goods " << g.value(0).toInt();
        }
        // The customer stands in the header and the points in the lines, hence the join.
        QSqlQuery c = qv::db::run(
            db, u"select c.CustomId, c.NowPoint, coalesce((select sum(s.SaleSlavePoint) from S_SaleSlave s join "
                u"S_SaleMaster m on m.SaleNo = s.SaleNo where m.CustomID = c.CustomId), 0) from S_CustomInfo c"_s);
        while (c.next())
            EXPECT_NEAR(c.value(1).toDouble(), kStartPoints + c.value(2).toDouble(), 1e-6)
                << "customer " << c.value(0).toInt();
        // The number of sales is returned and not judged here, because between kills it may be
        // anything up to the target.
        return count(u"select count(*) from S_SaleMaster"_s);
    }

    // The directory goes with the fixture, and the database file with it. The random part of the
    // name keeps runs side by side apart.
    QTemporaryDir shm{u"/dev/shm/qv-sales-XXXXXX"_s};
    QString dbFile;
};

TEST_F(SaleSaveProcesses, ASaverKilledAtRandomPointsLeavesEverySaleWholeOrAbsent)
{
    // A target for all rounds together: the children get the same arguments each time, yet the
    // final count must be exactly 1000, so a restarted child has to go on from what is stored.
    static constexpr int kSales = 1000;
    const QStringList args{dbFile, QString::number(kSales), u"2026-12-14"_s, u"3"_s, u"fill"_s};
    // each killed run saves some sales: steps drawn from a round's share of a whole
    // run's leave work for every round
    const QString whole = dbFile + u".whole"_s;
    ASSERT_TRUE(QFile::copy(dbFile, whole));
    QStringList wholeArgs = args;
    wholeArgs[0] = whole;
    const long steps = qvtest::stepsOfWholeRun(child(), wholeArgs);
    // Also keeps the division below meaningful: more steps than sales leaves maxStep well above
    // zero for 60 rounds.
    ASSERT_GT(steps, kSales);
    QFile::remove(whole);
    // A fixed seed, so that a failing series of kill points can be drawn again.
    QRandomGenerator rng(20261214);
    const int rounds = qvtest::killRounds(60);
    // Rounded down. A whole run of 12000 steps over 60 rounds would give 200.
    const long maxStep = steps / rounds;
    int checks = 0;
    const auto k = qvtest::killAtSteps("SaleSaveProcesses", child(), args, rng, rounds, maxStep, [&](int) {
        qvtest::withDatabaseFile(dbFile, checkSales);
        ++checks;
    });
    qvtest::printStepKills("SaleSaveProcesses", k, steps, maxStep);
    EXPECT_TRUE(k.finished);
    qvtest::withDatabaseFile(dbFile, [](const QSqlDatabase& db) { EXPECT_EQ(checkSales(db), kSales); });
    RecordProperty("kills", k.kills);
    RecordProperty("checks", checks);
}

TEST_F(SaleSaveProcesses, TwoSaversOverMidnightShareNoNumberAndLeaveNoGap)
{
    // a fifth under the sanitizers, whose children run several times slower
    static constexpr int kEach = qvtest::kSanitized ? 1000 : 5000;
    // Both are started before either is waited for, so that their saves overlap.
    QProcess a, b;
    a.start(child(), {dbFile, QString::number(kEach), u"2026-12-14"_s, u"1"_s, u"share"_s});
    b.start(child(), {dbFile, QString::number(kEach), u"2026-12-14"_s, u"2"_s, u"share"_s});
    // Five minutes in milliseconds. If the wait fails the test returns, and the QProcess
    // destructors kill a child that still runs.
    ASSERT_TRUE(a.waitForFinished(300000));
    ASSERT_TRUE(b.waitForFinished(300000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    qvtest::withDatabaseFile(dbFile, [](const QSqlDatabase& db) {
        EXPECT_EQ(checkSales(db), 2 * kEach);
        for (const QString& day : {u"20261214"_s, u"20261215"_s}) {
            SCOPED_TRACE(day.toStdString());
            QSqlQuery q = qv::db::run(db, u"select SaleNo from S_SaleMaster where SaleNo like ? order by SaleNo"_s,
                                      {day + u"%"_s});
            // Walks the day's numbers in order and expects 0001, 0002 and so on; a gap or a repeat
            // fails at its first place. The ASSERT leaves the lambda, so the later day is then not
            // looked at.
            int serial = 0;
            while (q.next()) {
                ++serial;
                ASSERT_EQ(q.value(0).toString(), day + u"%1"_s.arg(serial, 4, 10, QLatin1Char('0')));
            }
            EXPECT_EQ(serial, kEach); // each saver saved half of its sales on each day
        }
    });
}

} // namespace
