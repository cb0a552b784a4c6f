// A process adding, changing and deleting lines and payments of 200 saved stock-in
// bills is killed at random steps of its work: after every run each bill's total is the sum of
// its lines, its paid amount the sum of its payments, its open amount the difference
// with a paid date exactly when nothing is open, and each goods' stock its start plus
// its stored lines.
#include "Clock.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "Money.h"
#include "TestKit.h"

#include <QHash>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class BuyBillEditKill : public qvtest::ProgramFolderTest {};

constexpr int kBills = 200;
constexpr int kGoods = 20;
constexpr double kStart = 1000;

// Every rule the stored rows must keep; the first broken one, empty when all hold.
QString brokenRule(const QSqlDatabase& db)
{
    QString broken;
    auto close = [](double a, double b) { return std::abs(a - b) < 0.005; };
    qv::db::readRows(
        db,
        u"select m.BuyNo, coalesce(m.BuyMoney, 0), coalesce(m.PAYMONEY, 0), coalesce(m.NOTPAY, 0), "
        u"coalesce(m.StrDef2, ''), (select coalesce(sum(BuySlaveMoney), 0) from S_BuySlave s where s.BuyNo = m.BuyNo), "
        u"(select coalesce(sum(BUYPAYMONEY), 0) from S_BUYPAYLIST p where p.BUYNO = m.BuyNo) from S_BuyMaster m"_s,
        {}, [&](const qv::db::RowView& v) {
            if (!broken.isEmpty())
                return;
            const double buy = v.toDouble(1), pay = v.toDouble(2), open = v.toDouble(3);
            const bool paidDate = !v.toString(4).trimmed().isEmpty();
            if (!close(buy, qv::money::SSWR(v.toDouble(5))))
                broken = u"BuyMoney of "_s + v.toString(0);
            else if (!close(pay, qv::money::SSWR(v.toDouble(6))))
                broken = u"PAYMONEY of "_s + v.toString(0);
            else if (!close(open, qv::money::SSWR(buy - pay)))
                broken = u"NOTPAY of "_s + v.toString(0);
            else if (paidDate != close(open, 0))
                broken = u"paid date of "_s + v.toString(0);
        });
    if (!broken.isEmpty())
        return broken;
    qv::db::readRows(db,
                     u"select g.GoodsLibId, g.GoodsStock, (select coalesce(sum(BuySlaveAmount), 0) from S_BuySlave s "
                     u"where s.GoodsLibId = g.GoodsLibId) from S_GoodsLib g"_s,
                     {}, [&](const qv::db::RowView& v) {
                         if (broken.isEmpty() && std::abs(v.toDouble(1) - (kStart + v.toDouble(2))) > 1e-6)
                             broken = u"stock of goods %1"_s.arg(v.toInt(0));
                     });
    return broken;
}

TEST_F(BuyBillEditKill, KilledEditsLeaveEveryBillAgreeingWithItsRows)
{
    putTemplate(u"MassNote.mdb"_s);
    const QString dbFile = path(u"MassNote.mdb"_s);
    QString error;
    ASSERT_TRUE(qv::db::openExisting(u"kill"_s, dbFile, &error)) << error.toStdString();
    {
        const QSqlDatabase db = QSqlDatabase::database(u"kill"_s);
        QList<int> goods;
        for (int g = 0; g < kGoods; ++g)
            goods << qv::db::run(db,
                                 u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock) "
                                 u"values (1, ?, ?, ?)"_s,
                                 {u"G%1"_s.arg(g), u"商品%1"_s.arg(g), kStart})
                         .lastInsertId()
                         .toInt();
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
        QRandomGenerator rng(44);
        for (int b = 0; b < kBills; ++b) {
            qv::goods::BuyBillDraft d;
            d.buyDate = qv::Clock::now();
            d.providerId = 1;
            d.costRule = 2;
            d.paidAt = b % 2 == 0 ? qv::Clock::now() : QDateTime();
            for (int l = 0; l < 2; ++l) {
                qv::goods::BuyLineDraft line;
                line.goodsLibId = goods.at(int(rng.bounded(goods.size())));
                line.amount = 1 + int(rng.bounded(9));
                line.price = 1 + int(rng.bounded(900)) / 100.0;
                line.cost = line.price;
                d.lines.push_back(line);
            }
            ASSERT_TRUE(qv::goods::saveNewBuyBill(db, d, QDate(2026, 12, 14)).saved);
        }
        // the goods' stock so far includes the bills' lines on top of the start of
        // every goods in the template
        qv::db::run(db, u"update S_GoodsLib set GoodsStock = ? + (select coalesce(sum(BuySlaveAmount), 0) "
                        u"from S_BuySlave s where s.GoodsLibId = S_GoodsLib.GoodsLibId)"_s,
                    {kStart});
        ASSERT_EQ(brokenRule(db), QString());
    }
    const QString child = qvtest::binDir() + u"/buy_bill_edit_child"_s;
    const long steps = qvtest::stepsOfWholeRun(child, {dbFile, u"400"_s, u"1"_s});
    ASSERT_GT(steps, 0);
    ASSERT_EQ(brokenRule(QSqlDatabase::database(u"kill"_s)), QString());

    QRandomGenerator rng(20261214);
    qvtest::StepKills kills;
    for (int run = 0; run < qvtest::killRounds(12); ++run) {
        qvtest::runKilledAtStep(child, {dbFile, u"400"_s, QString::number(run + 2)}, steps, rng, kills);
        ASSERT_EQ(brokenRule(QSqlDatabase::database(u"kill"_s)), QString()) << "run " << run;
    }
    qvtest::printStepKills("BuyBillEditKill", kills, steps, steps);
    QSqlDatabase::database(u"kill"_s).close();
}

} // namespace
