// The batch cost correction killed at random points: after every kill all lines,
// profits and flags are as before, or all corrected; never some sales of the run.
#include "DatabaseTest.h"
#include "Db.h"
#include "SaleCost.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSales = 3000;
constexpr int kGoods = 5;

class CostCorrectKill : public qvtest::DatabaseTest {};

// How many sales are corrected; each sale is checked whole: untouched (the line of
// the goods at cost 1, the header as made) or corrected (cost 2.5, profit and flag
// those of its stored lines).
int corrected(const QSqlDatabase& db)
{
    int done = 0, seen = 0;
    QSqlQuery q = qv::db::run(db, u"select m.SaleNo, m.mrefDef1, m.mintDef1, s.srefDef1 from S_SaleMaster m "
                                  u"join S_SaleSlave s on s.SaleNo = m.SaleNo and s.GoodsLibId = ?"_s,
                              {kGoods});
    while (q.next()) {
        ++seen;
        const QString no = q.value(0).toString();
        if (q.value(3).toDouble() == 1) {
            EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 777) << no.toStdString();
            EXPECT_EQ(q.value(2).toInt(), 5) << no.toStdString();
            continue;
        }
        ++done;
        EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 2.5) << no.toStdString();
        EXPECT_NEAR(q.value(1).toDouble(), qv::goods::saleProfit(qv::goods::loadSaleLines(db, no)), 1e-9);
        EXPECT_EQ(q.value(2).toInt(), no.endsWith(u'0') ? 0 : -1) << no.toStdString();
    }
    EXPECT_EQ(seen, kSales);
    return done;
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
    const QString scratch = dbFile + u".scratch"_s;
    ASSERT_TRUE(QFile::copy(dbFile, scratch));
    const QString program = qvtest::binDir() + u"/cost_correct_child"_s;
    const int ms = qvtest::msFromStartLineToEnd(program, {scratch, QString::number(kGoods), u"2.5"_s});
    ASSERT_GT(ms, -1);

    QRandomGenerator rng(20261214);
    const int kills = qvtest::killUntilFinished(program, {dbFile, QString::number(kGoods), u"2.5"_s}, rng, 20,
                                                std::max(ms, 2), [&](int) {
                                                    qvtest::withDatabaseFile(dbFile, [](const QSqlDatabase& db) {
                                                        const int n = corrected(db);
                                                        EXPECT_TRUE(n == 0 || n == kSales) << n;
                                                    });
                                                });
    EXPECT_GT(kills, 3);
    qvtest::withDatabaseFile(dbFile, [](const QSqlDatabase& db) { EXPECT_EQ(corrected(db), kSales); });
    RecordProperty("kills", kills);
}
