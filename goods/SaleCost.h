#pragma once
// The profit of a sale from its lines, and the cost price of a goods filled into
// the past sale lines that had none. The sale save, the goods editor and the
// profit recount share the one profit rule here.
//
// Nothing here shows a box.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qv::goods {

// What the profit reads of one sale line.
struct SaleLineMoney {
    double money = 0;                  // saleSlaveMoney
    double quantity = 0;               // saleSlaveAmount (negative on a return)
    std::optional<double> cost;        // srefDef1; empty or 0: no cost known
};
// SSWR(money) − SSWR(SSWR(cost) × SSWR(quantity)); a line without cost counts its
// cost as 0.
double lineProfit(const SaleLineMoney& line);
// The sum of the lines' profits, rounded to cents.
double saleProfit(const QList<SaleLineMoney>& lines);
// The stored lines of the sale.
QList<SaleLineMoney> loadSaleLines(const QSqlDatabase& db, const QString& saleNo);

// The outcome for one sale of fillCostIntoSales.
struct CostFill {
    QString saleNo;
    bool ok = false;
    double profit = 0;     // mrefDef1 written
    bool fullyCosted = false; // mintDef1 written as -1
    // On failure: the sentence of the step that failed ("更新销售明细：" for the
    // lines, "更新销售单出错：" for the header) and the database's text.
    QString failedStep;
    QString error;
};

// Fills cost (rounded to cents) into every line of the goods that has no cost,
// sale by sale: per sale the lines, the count of lines still without cost, the
// profit and the header (mrefDef1, mintDef1 -1 when every line has a cost, else 0)
// are written in one transaction on the stored lines. A sale that fails is rolled
// back alone and the others go on. Nothing happens for a cost that rounds to 0.
QList<CostFill> fillCostIntoSales(const QSqlDatabase& db, int goodsLibId, double cost);

} // namespace qv::goods
