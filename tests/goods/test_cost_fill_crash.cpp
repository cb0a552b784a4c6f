// The cost fill killed at steps of its work: every sale is either untouched or filled
// with the profit and flag of its stored lines, never half of it.
#include "DatabaseTest.h"
#include "Db.h"
#include "SaleCost.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSales = 1000;
constexpr int kFillGoods = 5;

class CostFillCrash : public qvtest::DatabaseTest {};

// Every sale untouched (its line of the goods without cost, header as made) or
// filled (the line costed, profit and flag those of its lines). Returns how many
// are filled.
int checkSales(const QSqlDatabase& db)
{
    int filled = 0;
    QSqlQuery q = qv::db::run(db, u"select m.SaleNo, m.mrefDef1, m.mintDef1, s.srefDef1 from S_SaleMaster m "
                                  u"join S_SaleSlave s on s.SaleNo = m.SaleNo and s.GoodsLibId = ?"_s,
                              {kFillGoods});
    int seen = 0;
    while (q.next()) {
        ++seen;
        const QString no = q.value(0).toString();
        if (q.value(3).isNull()) {
            EXPECT_TRUE(q.value(1).isNull()) << no.toStdString() << " profit without its line's cost";
            EXPECT_EQ(q.value(2).toInt(), 0) << no.toStdString();
            continue;
        }
        ++filled;
        EXPECT_EQ(q.value(3).toDouble(), 2.35) << no.toStdString();
        const double profit = qv::goods::saleProfit(qv::goods::loadSaleLines(db, no));
        EXPECT_NEAR(q.value(1).toDouble(), profit, 1e-9) << no.toStdString();
        EXPECT_EQ(q.value(2).toInt(), -1) << no.toStdString();
    }
    EXPECT_EQ(seen, kSales);
    return filled;
}

} // namespace

TEST_F(CostFillCrash, AKilledFillLeavesEverySaleWholeOrUntouched)
{
    QTemporaryDir shm(u"/dev/shm/qv-costfill-XXXXXX"_s);
    const QString dbFile = shm.isValid() ? shm.filePath(u"MassNote.emp"_s) : path(u"crash.emp"_s);
    {
        const QSqlDatabase db = dm->ADOConn();
        qv::db::Transaction t(db);
        for (int i = 0; i < kSales; ++i) {
            const QString no = u"S%1"_s.arg(i, 5, 10, QLatin1Char('0'));
            qv::db::run(db, u"insert into S_SaleMaster (SaleNo, mintDef1) values (?, 0)"_s, {no});
            qv::db::run(db,
                        u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveMoney, SaleSlaveAmount) "
                        u"values (?, ?, ?, ?)"_s,
                        {no, kFillGoods, 10.0 + i % 7, 1 + i % 3});
            qv::db::run(db,
                        u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveMoney, SaleSlaveAmount, srefDef1) "
                        u"values (?, 6, 8, 1, 3)"_s,
                        {no});
        }
        t.commit();
    }
    const QString source = dm->databaseFile();
    dm.reset();
    ASSERT_TRUE(QFile::copy(source, dbFile));

    // each killed run fills some sales: steps drawn from a round's share of a
    // whole fill's leave work for every round
    const QString child = qvtest::binDir() + u"/cost_fill_child"_s;
    const QStringList args{dbFile, QString::number(kFillGoods), u"2.345"_s};
    const QString whole = dbFile + u".whole"_s;
    ASSERT_TRUE(QFile::copy(dbFile, whole));
    const long steps = qvtest::stepsOfWholeRun(child, {whole, args[1], args[2]});
    ASSERT_GT(steps, kSales);
    QFile::remove(whole);
    QRandomGenerator rng(20261214);
    const int rounds = qvtest::killRounds(25);
    const long maxStep = steps / rounds;
    const auto k = qvtest::killAtSteps("CostFillCrash", child, args, rng, rounds, maxStep,
                                       [&](int) { qvtest::withDatabaseFile(dbFile, checkSales); });
    qvtest::printStepKills("CostFillCrash", k, steps, maxStep);
    EXPECT_TRUE(k.finished);
    qvtest::withDatabaseFile(dbFile, [](const QSqlDatabase& db) { EXPECT_EQ(checkSales(db), kSales); });
    RecordProperty("kills", k.kills);
}
