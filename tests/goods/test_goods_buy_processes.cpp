// Stock-in saves of several processes on one database file: two savers of one day
// never take one number, and a saver killed at random steps of its work leaves every bill whole
// or absent, the goods' stock and prices as the stored bills say.
#include "Db.h"
#include "TestKit.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class BuySaveProcesses : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        putTemplate(u"MassNote.mdb"_s);
        dbFile = path(u"MassNote.mdb"_s);
        QString error;
        ASSERT_TRUE(qv::db::openExisting(u"check"_s, dbFile, &error)) << error.toStdString();
        qv::db::run(db(), u"insert into S_GoodsProvider (GProviderID, GProviderName) values (1, '甲')"_s);
        for (int i = 1; i <= 8; ++i)
            qv::db::run(db(),
                        u"insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName, GoodsStock, "
                        u"BuyNowPrice, LastPrice) values (?, 1, ?, ?, ?, 0.5, 0.5)"_s,
                        {i, u"G%1"_s.arg(i), u"商品%1"_s.arg(i), i * 10});
    }
    void TearDown() override
    {
        QSqlDatabase::database(u"check"_s, false).close();
        QSqlDatabase::removeDatabase(u"check"_s);
        ProgramFolderTest::TearDown();
    }
    QSqlDatabase db() const { return QSqlDatabase::database(u"check"_s); }
    int scalarInt(const QString& sql) const { return qv::db::scalar(db(), sql).toInt(); }
    QString child() const { return qvtest::binDir() + u"/buy_save_child"_s; }

    // What the stored bills say, checked against the goods and the payments.
    void expectConsistent(const char* when)
    {
        // every bill whole: its three lines, its total their sum
        EXPECT_EQ(scalarInt(u"select count(*) from S_BuyMaster m where (select count(*) from S_BuySlave s "
                            u"where s.BuyNo = m.BuyNo) <> 3"_s),
                  0)
            << when;
        EXPECT_EQ(scalarInt(u"select count(*) from S_BuyMaster m where abs(m.BuyMoney - (select sum(BuySlaveMoney) "
                            u"from S_BuySlave s where s.BuyNo = m.BuyNo)) > 0.001"_s),
                  0)
            << when;
        EXPECT_EQ(scalarInt(u"select count(*) from S_BuySlave where BuyNo not in (select BuyNo from S_BuyMaster)"_s), 0)
            << when;
        // payments only of stored bills, one for each paid bill
        EXPECT_EQ(scalarInt(u"select count(*) from S_BUYPAYLIST where BUYNO not in (select BuyNo from S_BuyMaster)"_s),
                  0)
            << when;
        EXPECT_EQ(scalarInt(u"select count(*) from S_BuyMaster m where (select count(*) from S_BUYPAYLIST p where "
                            u"p.BUYNO = m.BuyNo) <> (case when PAYMONEY > 0 then 1 else 0 end)"_s),
                  0)
            << when;
        // stock: start plus the stored lines; prices: the last stored line, or the start
        QSqlQuery g = qv::db::run(
            db(), u"select g.GoodsLibId, g.GoodsStock, g.LastPrice, g.BuyNowPrice, "
                  u"g.GoodsLibId * 10 + coalesce((select sum(BuySlaveAmount) from S_BuySlave s where s.GoodsLibId = "
                  u"g.GoodsLibId), 0), "
                  u"coalesce((select BuySlavePrice from S_BuySlave s where s.GoodsLibId = g.GoodsLibId order by "
                  u"BuySlaveID desc limit 1), 0.5) from S_GoodsLib g"_s);
        while (g.next()) {
            EXPECT_NEAR(g.value(1).toDouble(), g.value(4).toDouble(), 1e-9) << when << " goods " << g.value(0).toInt();
            EXPECT_NEAR(g.value(2).toDouble(), g.value(5).toDouble(), 1e-9) << when << " goods " << g.value(0).toInt();
            EXPECT_NEAR(g.value(3).toDouble(), g.value(5).toDouble(), 1e-9) << when << " goods " << g.value(0).toInt();
        }
    }

    QString dbFile;
};

TEST_F(BuySaveProcesses, TwoCountersSavingOneDayNeverShareANumber)
{
    QProcess a, b;
    a.start(child(), {dbFile, u"500"_s, u"2026-12-14"_s, u"1"_s});
    b.start(child(), {dbFile, u"500"_s, u"2026-12-14"_s, u"2"_s});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    QSet<QString> numbers;
    QSqlQuery q = qv::db::run(db(), u"select BuyNo from S_BuyMaster"_s);
    while (q.next())
        numbers.insert(q.value(0).toString());
    EXPECT_EQ(scalarInt(u"select count(*) from S_BuyMaster"_s), 1000);
    ASSERT_EQ(numbers.size(), 1000);
    for (int i = 1; i <= 1000; ++i)
        EXPECT_TRUE(numbers.contains(u"20261214%1"_s.arg(i, 4, 10, QLatin1Char('0')))) << i;
    expectConsistent("after both");
}

TEST_F(BuySaveProcesses, AKilledSaverLeavesEveryBillWholeOrAbsent)
{
    constexpr int kBillsToSave = 400;
    const long steps = qvtest::stepsOfWholeRun(child(), {dbFile, QString::number(kBillsToSave), u"2026-12-14"_s, u"7"_s});
    ASSERT_GT(steps, 0);
    expectConsistent("whole run");

    QRandomGenerator rng(20261214);
    qvtest::StepKills kills;
    for (int run = 0; run < qvtest::killRounds(10); ++run) {
        qvtest::runKilledAtStep(child(), {dbFile, QString::number(kBillsToSave), u"2026-12-14"_s,
                                                QString::number(100 + run)}, steps, rng, kills);
        // a fresh connection rolls back what the killed process left in the journal
        QSqlDatabase::database(u"check"_s, false).close();
        QSqlDatabase::removeDatabase(u"check"_s);
        QString error;
        ASSERT_TRUE(qv::db::openExisting(u"check"_s, dbFile, &error)) << error.toStdString();
        expectConsistent(qPrintable(u"run %1"_s.arg(run)));
        if (HasFailure())
            break;
    }
    qvtest::printStepKills("BuySaveProcesses", kills, steps, steps);
    // the numbers of the day stay a gapless run
    const int bills = scalarInt(u"select count(*) from S_BuyMaster"_s);
    EXPECT_EQ(qv::db::scalar(db(), u"select max(BuyNo) from S_BuyMaster"_s).toLongLong() % 10000, bills);
}

} // namespace
