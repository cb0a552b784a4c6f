// The bill delete killed at steps of its work: after each restart every bill is whole
// with its lines and payments and the stock it brought, or gone with its stock effect.
#include "DatabaseTest.h"
#include "Db.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDeletedBills = 400;

class BuyDeleteKill : public qvtest::DatabaseTest {};

// Each bill i has its own goods: stock 100 while the bill stands, 100 - 14.5 once
// it is deleted. Returns how many bills are gone.
int checkBills(const QSqlDatabase& db)
{
    int gone = 0;
    QSqlQuery q = qv::db::run(db, u"select g.GoodsNo, g.GoodsStock, "
                                  u"(select count(*) from S_BuyMaster m where m.BuyNo = g.GoodsNo), "
                                  u"(select count(*) from S_BuySlave s where s.BuyNo = g.GoodsNo), "
                                  u"(select count(*) from S_BUYPAYLIST p where p.BUYNO = g.GoodsNo) "
                                  u"from S_GoodsLib g order by g.GoodsNo"_s);
    int seen = 0;
    while (q.next()) {
        ++seen;
        const std::string no = q.value(0).toString().toStdString();
        if (q.value(2).toInt() == 1) {
            EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 100) << no;
            EXPECT_EQ(q.value(3).toInt(), 3) << no;
            EXPECT_EQ(q.value(4).toInt(), 2) << no;
        } else {
            ++gone;
            EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 100 - 14.5) << no;
            EXPECT_EQ(q.value(3).toInt(), 0) << no;
            EXPECT_EQ(q.value(4).toInt(), 0) << no;
        }
    }
    EXPECT_EQ(seen, kDeletedBills);
    return gone;
}

} // namespace

TEST_F(BuyDeleteKill, EveryBillIsWholeOrGoneWithItsStockEffect)
{
    QTemporaryDir shm(u"/dev/shm/qv-buydelete-XXXXXX"_s);
    const QString dbFile = shm.isValid() ? shm.filePath(u"MassNote.emp"_s) : path(u"crash.emp"_s);
    {
        const QSqlDatabase db = dm->ADOConn();
        qv::db::Transaction t(db);
        qv::db::run(db, u"insert into S_GoodsProvider (GProviderName) values ('甲')"_s);
        for (int i = 0; i < kDeletedBills; ++i) {
            const QString no = u"D%1"_s.arg(i, 4, 10, QLatin1Char('0'));
            const int g = qv::db::run(db,
                                      u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock) "
                                      u"values (1, ?, ?, 100)"_s,
                                      {no, u"品"_s + no})
                              .lastInsertId()
                              .toInt();
            qv::db::run(db, u"insert into S_BuyMaster (BuyNo, GProviderID) values (?, 1)"_s, {no});
            for (double amount : {10.0, 2.5, 2.0})
                qv::db::run(db, u"insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount) values (?, ?, ?)"_s,
                            {no, g, amount});
            for (int p = 0; p < 2; ++p)
                qv::db::run(db, u"insert into S_BUYPAYLIST (BUYNO, BUYPAYMONEY) values (?, 1)"_s, {no});
        }
        t.commit();
    }
    const QString source = dm->databaseFile();
    dm.reset();
    ASSERT_TRUE(QFile::copy(source, dbFile));

    // each killed run deletes some bills: steps drawn from a round's share of a
    // whole delete's leave work for every round
    const QString child = qvtest::binDir() + u"/buy_delete_child"_s;
    const QString whole = dbFile + u".whole"_s;
    ASSERT_TRUE(QFile::copy(dbFile, whole));
    const long steps = qvtest::stepsOfWholeRun(child, {whole});
    ASSERT_GT(steps, kDeletedBills);
    QFile::remove(whole);
    QRandomGenerator rng(20261214);
    const int rounds = qvtest::killRounds(25);
    const long maxStep = steps / rounds;
    const auto k = qvtest::killAtSteps("BuyDeleteKill", child, {dbFile}, rng, rounds, maxStep,
                                       [&](int) { qvtest::withDatabaseFile(dbFile, checkBills); });
    qvtest::printStepKills("BuyDeleteKill", k, steps, maxStep);
    EXPECT_TRUE(k.finished);
    qvtest::withDatabaseFile(dbFile, [](const QSqlDatabase& db) { EXPECT_EQ(checkBills(db), kDeletedBills); });
    RecordProperty("kills", k.kills);
}
