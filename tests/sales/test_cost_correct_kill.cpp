// The batch cost correction killed at steps drawn from its whole run while it runs again and again
// (costs 1 and 2.5 in turn): after every kill all sales carry one cost, each with the
// profit and flag of its stored lines, or all are still as made; never a sale or a
// line of a run half-way.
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
constexpr int kGoods = 5;

class CostCorrectKill : public qvtest::DatabaseTest {};

// The one cost every sale's line of the goods carries (0 when they differ). A sale still
// at cost 1 with its header as made is untouched; every other sale's header is the
// profit and flag of its stored lines.
double commonCost(const QSqlDatabase& db)
{
    QList<double> costs;
    int seen = 0;
    QSqlQuery q = qv::db::run(db, u"select m.SaleNo, m.mrefDef1, m.mintDef1, s.srefDef1 from S_SaleMaster m "
                                  u"join S_SaleSlave s on s.SaleNo = m.SaleNo and s.GoodsLibId = ?"_s,
                              {kGoods});
    while (q.next()) {
        ++seen;
        const QString no = q.value(0).toString();
        const double cost = q.value(3).toDouble();
        if (!costs.contains(cost))
            costs << cost;
        if (cost == 1 && q.value(1).toDouble() == 777 && q.value(2).toInt() == 5)
            continue;
        EXPECT_NEAR(q.value(1).toDouble(), qv::goods::saleProfit(qv::goods::loadSaleLines(db, no)), 1e-9)
            << no.toStdString();
        EXPECT_EQ(q.value(2).toInt(), no.endsWith(u'0') ? 0 : -1) << no.toStdString();
    }
    EXPECT_EQ(seen, kSales);
    EXPECT_EQ(costs.size(), 1);
    return costs.size() == 1 ? costs[0] : 0;
}

} // namespace

TEST_F(CostCorrectKill, AKilledCorrectionLeavesEverythingAsBeforeOrAllCorrected)
{
    QTemporaryDir shm(u"/dev/shm/qv-costcorrect-XXXXXX"_s);
    const QString dbFile = shm.isValid() ? shm.filePath(u"MassNote.emp"_s) : path(u"crash.emp"_s);
    {
        const QSqlDatabase db = dm->ADOConn();
        qv::db::Transaction t(db);
        for (int i = 0; i < kSales; ++i) {
            const QString no = u"S%1"_s.arg(i, 5, 10, QLatin1Char('0'));
            qv::db::run(db, u"insert into S_SaleMaster (SaleNo, SaleDate, mrefDef1, mintDef1) "
                            u"values (?, '2026-12-01 10:00:00', 777, 5)"_s,
                        {no});
            qv::db::run(db,
                        u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveMoney, SaleSlaveAmount, srefDef1) "
                        u"values (?, ?, ?, ?, 1)"_s,
                        {no, kGoods, 10.0 + i % 7, 1 + i % 3});
            // every tenth sale has a second line without cost: its flag stays 0
            qv::db::run(db,
                        u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveMoney, SaleSlaveAmount, srefDef1) "
                        u"values (?, 6, 8, 1, ?)"_s,
                        {no, i % 10 == 0 ? QVariant() : QVariant(3.0)});
        }
        t.commit();
    }
    const QString source = dm->databaseFile();
    dm.reset();
    ASSERT_TRUE(QFile::copy(source, dbFile));
    // a whole run's steps, on a scratch copy; each round kills the run at one of them
    const QString scratch = dbFile + u".scratch"_s;
    ASSERT_TRUE(QFile::copy(dbFile, scratch));
    const QString program = qvtest::binDir() + u"/cost_correct_child"_s;
    const QStringList args{dbFile, QString::number(kGoods), u"2.5"_s, u"40"_s};
    const long steps = qvtest::stepsOfWholeRun(program, {scratch, args[1], args[2], args[3]});
    ASSERT_GT(steps, 40);
    QFile::remove(scratch);

    QRandomGenerator rng(20261214);
    const auto k = qvtest::killAtSteps("CostCorrectKill", program, args, rng, qvtest::killRounds(20), steps, [&](int) {
        qvtest::withDatabaseFile(dbFile, [](const QSqlDatabase& db) {
            const double c = commonCost(db);
            EXPECT_TRUE(c == 1 || c == 2.5) << c;
        });
    });
    qvtest::printStepKills("CostCorrectKill", k, steps, steps);
    EXPECT_TRUE(k.finished);
    qvtest::withDatabaseFile(dbFile, [](const QSqlDatabase& db) { EXPECT_EQ(commonCost(db), 2.5); });
    RecordProperty("kills", k.kills);
}
