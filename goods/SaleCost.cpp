/*
 * Computes a sale's profit from its lines and writes a newly known cost price into past lines that
 * lack one. fillCostIntoSales lists the sales concerned, then for each one fills the lines, counts
 * those still without cost, reloads them through loadSaleLines and stores the result of saleProfit
 * in the header. The order matters: count and profit must see the lines already filled, inside the
 * same transaction.
 */
#include "SaleCost.h"

#include "Db.h"
#include "Money.h"
#include "Report.h"
#include "Statement.h"

using namespace Qt::StringLiterals;

namespace qv::goods {

namespace {

const db::Statement kUncostedSales{
    "goods.uncostedSales",
    u"select distinct S_SaleMaster.SaleNo from S_SaleMaster, S_SaleSlave "
    u"where S_SaleMaster.SaleNo = S_SaleSlave.SaleNo and (S_SaleSlave.srefDef1 = 0 or S_SaleSlave.srefDef1 is null) "
    u"and S_SaleSlave.GoodsLibId = ? order by S_SaleMaster.saleMasterId"};
// Tests for 0 or null just as the selection and the count do, so a cost already on a line is not
// overwritten. The three tests must stay alike.
const db::Statement kFillLines{
    "goods.fillLineCost",
    u"update S_SaleSlave set srefDef1 = ? where SaleNo = ? and GoodsLibId = ? and (srefDef1 = 0 or srefDef1 is null)"};
const db::Statement kCountUncosted{
    "goods.countUncostedLines",
    u"select count(*) from S_SaleSlave where SaleNo = ? and (srefDef1 = 0 or srefDef1 is null)"};
const db::Statement kSaleLines{"goods.saleLines",
                               u"select SaleSlaveMoney, SaleSlaveAmount, srefDef1 from S_SaleSlave where SaleNo = ?"};
const db::Statement kWriteProfit{"goods.writeSaleProfit",
                                 u"update S_SaleMaster set mrefDef1 = ?, mintDef1 = ? where SaleNo = ?"};

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace

// Cost and quantity are rounded before they are multiplied, and the product again. With money 100,
// cost 12.344 and quantity 3 the cost becomes 12.34, the product 37.02 and the profit 62.98. A
// return with money -50, quantity -2 and cost 20 gives -50 + 40 = -10.
double lineProfit(const SaleLineMoney& line)
{
    using money::SSWR;
    const double cost = line.cost.value_or(0);
    return SSWR(line.money) - SSWR(SSWR(cost) * SSWR(line.quantity));
}

double saleProfit(const QList<SaleLineMoney>& lines)
{
    double sum = 0;
    for (const SaleLineMoney& l : lines)
        sum += lineProfit(l);
    // Rounding the sum drops the binary remainders that adding doubles leaves behind. An empty
    // list gives 0.
    return money::SSWR(sum);
}

QList<SaleLineMoney> loadSaleLines(const QSqlDatabase& db, const QString& saleNo)
{
    QList<SaleLineMoney> out;
    QSqlQuery q = db::run(db, kSaleLines, {saleNo});
    while (q.next()) {
        SaleLineMoney l;
        l.money = q.value(0).toDouble();
        l.quantity = q.value(1).toDouble();
        // A null cost stays empty while a stored 0 is kept as 0; lineProfit counts both as 0.
        if (!q.value(2).isNull())
            l.cost = q.value(2).toDouble();
        out.append(l);
    }
    return out;
}

QList<CostFill> fillCostIntoSales(const QSqlDatabase& db, int goodsLibId, double cost)
{
    QList<CostFill> out;
    const double rounded = money::SSWR(cost);
    if (rounded == 0)
        return out;
    // The numbers are gathered first and the query ends with its block, before the updates change
    // the very column it selects by. An error in this query is not caught here and ends the whole
    // call.
    QStringList sales;
    {
        QSqlQuery q = db::run(db, kUncostedSales, {goodsLibId});
        while (q.next())
            sales.append(q.value(0).toString());
    }
    for (const QString& saleNo : sales) {
        CostFill f;
        f.saleNo = saleNo;
        // Names the step about to run, so the catch below can report it without knowing where the
        // error arose. From the second text on it covers the count, the profit, the header and the
        // commit.
        f.failedStep = u"更新销售明细："_s;
        try {
            db::Transaction t(db);
            db::run(db, kFillLines, {rounded, saleNo, goodsLibId});
            f.failedStep = u"更新销售单出错："_s;
            const int uncosted = db::scalar(db, kCountUncosted, {saleNo}).toInt();
            f.profit = saleProfit(loadSaleLines(db, saleNo));
            // If a sale has two goods without cost and only one is filled, the count is 1: the
            // header gets 0 and the other line enters the profit at cost 0.
            f.fullyCosted = uncosted == 0;
            db::run(db, kWriteProfit, {f.profit, f.fullyCosted ? -1 : 0, saleNo});
            t.commit();
            f.ok = true;
            f.failedStep.clear();
        } catch (const std::exception& e) {
            // The transaction object is already gone here, left without a commit. Profit and
            // fullyCosted may have been set before the failure, so they count only when ok is
            // true.
            f.error = errorText(e);
            qCWarning(lcGoods) << "cost fill of sale" << saleNo << "failed:" << f.error;
        }
        out.append(f);
    }
    return out;
}

} // namespace qv::goods
