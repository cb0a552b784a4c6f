// A process making deductions, receipts and payouts of 40 saved sales on a database
// in /dev/shm is killed at random steps of its work: after every kill each customer's balance is
// its start plus its log rows, each sale's deducted amount the negated sum of its log
// rows, its received amount the sum of its receipts (with the open amount and the
// completion date that follow) and its fees the sum of its payouts.
#include "Db.h"
#include "Money.h"
#include "TestKit.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCustomers = 10;
constexpr int kSales = 40;

// The start balance of customer i (1-based): every third one has none (null).
QVariant startBalance(int i) { return i % 3 == 0 ? QVariant() : QVariant(500.0 * i); }

// Every rule the stored rows must keep; the first broken one, empty when all hold.
QString brokenMoneyRule(const QSqlDatabase& db)
{
    QString broken;
    auto close = [](double a, double b) { return std::abs(a - b) < 0.005; };
    qv::db::readRows(db,
                     u"select c.CustomId, coalesce(c.REMAINMONEY, 0), (select coalesce(sum(CHARGEMONEY), 0) from "
                     u"S_MONEYLOG2 l where l.CUSTOMID = c.CustomId) from S_CustomInfo c"_s,
                     {}, [&](const qv::db::RowView& v) {
                         if (!broken.isEmpty())
                             return;
                         const double start = startBalance(v.toInt(0)).toDouble();
                         if (!close(v.toDouble(1), qv::money::SSWR(start + v.toDouble(2))))
                             broken = u"balance of customer %1"_s.arg(v.toInt(0));
                     });
    if (!broken.isEmpty())
        return broken;
    qv::db::readRows(
        db,
        u"select m.SaleNo, coalesce(m.DecMoney, 0), coalesce(m.RECIEVEMONEY, 0), coalesce(m.NOTRECIEVEMONEY, 0), "
        u"coalesce(m.SendDate, ''), coalesce(m.mrefDef2, 0), m.SaleMoney, "
        u"(select coalesce(sum(CHARGEMONEY), 0) from S_MONEYLOG2 l where l.SALENO = m.SaleNo), "
        u"(select coalesce(sum(RECIEVEMONEY), 0) from S_RECIEVELIST r where r.SaleNo = m.SaleNo), "
        u"(select coalesce(sum(PayoutMoney), 0) from S_PayoutList p where p.SaleNo = m.SaleNo) from S_SaleMaster m"_s,
        {}, [&](const qv::db::RowView& v) {
            if (!broken.isEmpty())
                return;
            const QString no = v.toString(0);
            if (!close(v.toDouble(1), qv::money::SSWR(-v.toDouble(7))))
                broken = u"DecMoney of "_s + no;
            else if (!close(v.toDouble(2), qv::money::SSWR(v.toDouble(8))))
                broken = u"RECIEVEMONEY of "_s + no;
            else if (!close(v.toDouble(3), qv::money::SSWR(v.toDouble(6) - v.toDouble(2))))
                broken = u"NOTRECIEVEMONEY of "_s + no;
            else if (v.toString(4).isEmpty() != !close(v.toDouble(3), 0))
                broken = u"SendDate of "_s + no;
            else if (!close(v.toDouble(5), qv::money::SSWR(v.toDouble(9))))
                broken = u"mrefDef2 of "_s + no;
        });
    return broken;
}

TEST(SaleMoneyKill, KilledWritesLeaveEveryBalanceAndSaleAgreeingWithItsRows)
{
    QTemporaryDir shm(u"/dev/shm/qv-salemoney-XXXXXX"_s);
    ASSERT_TRUE(shm.isValid());
    const QString dbFile = shm.path() + u"/MassNote.mdb"_s;
    ASSERT_TRUE(QFile::copy(qvtest::builtTemplatePath(), dbFile));
    QFile(dbFile).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qvtest::withDatabaseFile(dbFile, [](const QSqlDatabase& db) {
        qv::db::Transaction t(db);
        qv::db::run(db, u"delete from S_CustomInfo"_s);
        for (int i = 1; i <= kCustomers; ++i)
            qv::db::run(db, u"insert into S_CustomInfo (CustomId, CustomName, REMAINMONEY) values (?, ?, ?)"_s,
                        {i, u"客户%1"_s.arg(i), startBalance(i)});
        for (int s = 0; s < kSales; ++s) {
            const double total = 50 + s * 7.25;
            qv::db::run(db,
                        u"insert into S_SaleMaster (SaleNo, CustomID, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, "
                        u"DecMoney, mrefDef2) values (?, ?, ?, 0, ?, 0, 0)"_s,
                        {u"20261214%1"_s.arg(s + 1, 4, 10, QChar(u'0')), 1 + s % kCustomers, total, total});
        }
        t.commit();
        ASSERT_EQ(brokenMoneyRule(db), QString());
    });
    const QString child = qvtest::binDir() + u"/sale_money_child"_s;
    const long steps = qvtest::stepsOfWholeRun(child, {dbFile, u"500"_s, u"1"_s});
    ASSERT_GT(steps, 0);
    qvtest::withDatabaseFile(dbFile, [](const QSqlDatabase& db) {
        ASSERT_EQ(brokenMoneyRule(db), QString());
        // the run did each kind of write
        for (const QString& table : {u"S_MONEYLOG2"_s, u"S_RECIEVELIST"_s, u"S_PayoutList"_s})
            EXPECT_GT(qv::db::scalar(db, u"select count(*) from "_s + table).toInt(), 0) << table.toStdString();
    });

    QRandomGenerator rng(20261214);
    qvtest::StepKills kills;
    const int runs = qvtest::killRounds(30);
    for (int run = 0; run < runs; ++run) {
        qvtest::runKilledAtStep(child, {dbFile, u"500"_s, QString::number(run + 2)}, steps, rng, kills);
        qvtest::withDatabaseFile(dbFile, [run](const QSqlDatabase& db) {
            EXPECT_EQ(brokenMoneyRule(db), QString()) << "run " << run;
        });
    }
    qvtest::printStepKills("SaleMoneyKill", kills, steps, steps);
}

} // namespace
