// The profit rule and the cost price filled into past sales.
#include "DatabaseTest.h"
#include "Db.h"
#include "SaleCost.h"

#include <cmath>

using namespace Qt::StringLiterals;
using namespace qv::goods;

namespace {

// Checks how the profit of a sale is counted and how a cost price found later is filled into
// stored sales. The profit test works on values in memory. The CostFillTest cases insert sale
// headers and lines by SQL, run fillCostIntoSales for one goods, and read back the line cost, the
// header's profit in mrefDef1 and its flag in mintDef1. Triggers that abort an update show that a
// sale is written completely or not at all.
TEST(SaleProfit, LinesAsTheSaleSaveCountsThem)
{
    struct Case {
        const char* what;
        SaleLineMoney line;
        double profit;
    };
    // Profit is money minus rounded quantity times rounded cost. 3.456 becomes 3.46, so 10 - 3.46
    // = 6.54; quantity 1.004 becomes 1.00, so 10 - 3 = 7. The return line has both signs negative:
    // -30 + 20 = -10.
    const Case cases[] = {
        {"costed", {100, 3, 20.0}, 40},
        {"cost rounded first", {10, 1, 3.456}, 6.54},
        {"quantity rounded first", {10, 1.004, 3.0}, 7},
        {"return line", {-30, -1, 20.0}, -10},
        {"null cost counts as 0", {25, 2, std::nullopt}, 25},
        {"cost 0", {25, 2, 0.0}, 25},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(lineProfit(c.line), c.profit, 1e-9) << c.what;
    EXPECT_NEAR(saleProfit({{100, 3, 20.0}, {-30, -1, 20.0}}), 30, 1e-9);
}

class CostFillTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    // A new header has flag 0 and no profit, so a profit that is still null later proves that the
    // fill left the sale alone.
    void sale(const QString& no) { qv::db::run(db(), u"insert into S_SaleMaster (SaleNo, mintDef1) values (?, 0)"_s, {no}); }
    void line(const QString& no, int goods, double money, double quantity, const QVariant& cost)
    {
        qv::db::run(db(),
                    u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveMoney, SaleSlaveAmount, srefDef1) "
                    u"values (?, ?, ?, ?, ?)"_s,
                    {no, goods, money, quantity, cost});
    }
    QVariant master(const QString& no, const QString& column) const
    {
        // A column name cannot be bound as a parameter, so it is joined into the SQL; the callers
        // pass literals.
        return qv::db::scalar(db(), u"select "_s + column + u" from S_SaleMaster where SaleNo = ?"_s, {no});
    }
    int uncostedLines(const QString& no) const
    {
        // A cost of 0 and a null cost both count as missing.
        return qv::db::scalar(db(),
                              u"select count(*) from S_SaleSlave where SaleNo = ? and (srefDef1 = 0 or srefDef1 is null)"_s,
                              {no})
            .toInt();
    }
};

constexpr int kGoods = 5;
constexpr int kOther = 6;

TEST_F(CostFillTest, SalesGetTheRoundedCostTheirProfitAndFlag)
{
    // fully costed afterwards; another goods still without cost; a return; cost 0 and null
    sale(u"S1"_s);
    line(u"S1"_s, kGoods, 20, 2, QVariant());
    line(u"S1"_s, kOther, 15, 1, 5.0);
    sale(u"S2"_s);
    line(u"S2"_s, kGoods, 10, 1, 0.0);
    line(u"S2"_s, kOther, 8, 1, QVariant());
    sale(u"S3"_s);
    line(u"S3"_s, kGoods, 20, 2, QVariant());
    line(u"S3"_s, kGoods, -10, -1, QVariant());
    sale(u"S4"_s); // nothing of this goods uncosted: untouched
    line(u"S4"_s, kGoods, 10, 1, 4.0);

    const QList<CostFill> result = fillCostIntoSales(db(), kGoods, 3.456);
    // Three results for four sales: S4 has no uncosted line of this goods, and S3 appears once
    // although two of its lines are filled.
    ASSERT_EQ(result.size(), 3);
    for (const CostFill& f : result)
        EXPECT_TRUE(f.ok) << f.saleNo.toStdString() << f.error.toStdString();

    struct Expect {
        const char* sale;
        double profit;
        int flag;
    };
    // 3.456 is stored as 3.46, so two pieces cost 6.92 and S1 earns 13.08 + 10 = 23.08. The flag
    // becomes -1 when no line of the sale lacks a cost and stays 0 otherwise.
    const Expect expected[] = {
        {"S1", (20 - 6.92) + (15 - 5), -1},
        {"S2", (10 - 3.46) + 8, 0},          // the other goods' line still lacks cost; it counts as cost 0
        {"S3", (20 - 6.92) + (-10 + 3.46), -1}, // the return takes its cost back
    };
    for (const Expect& e : expected) {
        const QString no = QString::fromLatin1(e.sale);
        EXPECT_NEAR(master(no, u"mrefDef1"_s).toDouble(), e.profit, 1e-6) << e.sale;
        EXPECT_EQ(master(no, u"mintDef1"_s).toInt(), e.flag) << e.sale;
    }
    // One line in S1, one in S2 and two in S3 make four; the line in S4 keeps its 4.0.
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_SaleSlave where GoodsLibId = ? and srefDef1 = 3.46"_s,
                             {kGoods})
                  .toInt(),
              4);
    EXPECT_TRUE(master(u"S4"_s, u"mrefDef1"_s).isNull());
    EXPECT_EQ(uncostedLines(u"S2"_s), 1);
}

TEST_F(CostFillTest, AFailedSaleRollsBackAloneTheOthersAreFilled)
{
    // The sale that fails is in the middle, so the test covers sales filled before it and after
    // it.
    for (int i = 1; i <= 5; ++i) {
        const QString no = u"N%1"_s.arg(i);
        sale(no);
        line(no, kGoods, 10, 1, QVariant());
    }
    // the header of the third sale cannot be written
    qv::db::run(db(), u"create trigger fail_third before update on S_SaleMaster when new.SaleNo = 'N3' "
                      u"begin select raise(abort, 'header refused'); end"_s);
    const QList<CostFill> result = fillCostIntoSales(db(), kGoods, 4);
    ASSERT_EQ(result.size(), 5);
    for (int i = 0; i < 5; ++i) {
        // Results are matched to sales by position, so this relies on them coming back in the
        // order N1 to N5.
        const QString no = u"N%1"_s.arg(i + 1);
        if (i == 2) {
            EXPECT_FALSE(result[i].ok);
            EXPECT_EQ(result[i].failedStep, u"更新销售单出错："_s);
            EXPECT_TRUE(result[i].error.contains(u"header refused"_s)) << result[i].error.toStdString();
            EXPECT_EQ(uncostedLines(no), 1) << "the line update rolled back with its header";
            EXPECT_EQ(master(no, u"mintDef1"_s).toInt(), 0);
        } else {
            EXPECT_TRUE(result[i].ok);
            EXPECT_EQ(uncostedLines(no), 0);
            EXPECT_EQ(master(no, u"mintDef1"_s).toInt(), -1);
            EXPECT_NEAR(master(no, u"mrefDef1"_s).toDouble(), 6, 1e-9);
        }
    }
    // Depth 0 shows that the failed sale left no transaction open on the connection.
    EXPECT_EQ(qv::db::Transaction::depth(db()), 0);
}

TEST_F(CostFillTest, AFailedLineUpdateNamesTheLineStep)
{
    sale(u"L1"_s);
    line(u"L1"_s, kGoods, 10, 1, QVariant());
    qv::db::run(db(), u"create trigger fail_lines before update on S_SaleSlave "
                      u"begin select raise(abort, 'lines refused'); end"_s);
    const QList<CostFill> result = fillCostIntoSales(db(), kGoods, 4);
    ASSERT_EQ(result.size(), 1);
    EXPECT_FALSE(result[0].ok);
    // The lines are updated before the header, and the step text tells the user which of the two
    // failed.
    EXPECT_EQ(result[0].failedStep, u"更新销售明细："_s);
}

TEST_F(CostFillTest, ACostRoundingToZeroFillsNothing)
{
    sale(u"Z1"_s);
    line(u"Z1"_s, kGoods, 10, 1, QVariant());
    // 0.004 rounds to 0.00, which would still count as no cost, so no sale is touched and the
    // result is empty.
    EXPECT_TRUE(fillCostIntoSales(db(), kGoods, 0.004).isEmpty());
    EXPECT_EQ(uncostedLines(u"Z1"_s), 1);
}

} // namespace
