#pragma once
// The rules of the sales detail query (TFSearchGoodsSale), its per-goods summary
// (TFShowSaleGroup), one customer's sales with their chart (TFSearchCustomSale) and
// the batch cost correction (TFModiCost), below their windows. The windows and their
// openers hand each other a SaleFilter, never SQL: every statement is built here
// from it with every value bound, texts as escaped LIKE patterns and dates as the
// first and last second of their days.
#include "CustomSaleLines.h"
#include "SaleListRules.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qv::sales {

// Which sale lines the detail query and the summary take; an empty part adds no
// condition.
struct SaleFilter {
    QDate from{}, to{};       // SaleDate from the first second of from to the last of to
    int goodsLibId = -1;      // one goods
    int customId = -1;        // one customer
    int nodeId = -1;          // customers filed directly in this directory
    QString goodsName{};      // "产品名称" contains it
    QString goodsNo{};        // "货号"
    QString customName{};     // "客户姓名"
    QString company{};        // "单位名称"
    QString saleRemark{};     // "销售单备注"
    QString lineRemark{};     // "明细备注"
    QString tel{};            // "客户电话"
    QString mobile{};         // "客户手机"
    QString myField{};        // the customer free field MyField1
    QString salesman{};       // "归属业务员" (the sale's StrDef2)
    bool onlyNoCost = false;  // "只显示绿色标识行": lines whose cost is 0 or empty
    // only the sales the sale list's filter lists (its "查看销售商品明细" and "查看销售商品汇总")
    std::optional<SaleListFilter> saleList{};
    bool operator==(const SaleFilter&) const = default;
};

// The sale lines with their sale, goods and customer: one row per line, keyed by
// SaleSlaveID; the goods' size as StrDef1, the salesman as SaleMan, the company
// followed by the name as CustomShow. Lines of a deleted goods or customer drop out.
SqlWithParams saleLineQuery(const SaleFilter& f);
// Quantity (SUMAMOUNT) and amount (SUMMONEY) per goods number, name, size, unit and
// price over the lines the filter selects; GoodsLibId is the group's smallest.
SqlWithParams saleGroupQuery(const SaleFilter& f);
QString saleLineSortText();  // "SaleDate DESC"
QString saleGroupSortText(); // "GoodsNo,GoodsName,StrDef1"

// The ClassId of the directory of exactly that name (the first one), or nothing.
std::optional<int> directoryIdByName(const QSqlDatabase& db, const QString& name);
// The caption of the free field MyField1 (S_MyField) and whether it is shown;
// nothing when the table holds no row for it.
struct FreeField {
    QString caption;
    bool shown = true;
};
std::optional<FreeField> freeFieldOne(const QSqlDatabase& db);

// A line is green when its cost rounds to 0 or is empty; red when its sale is not
// fully received (empty SendDate). Green wins.
bool lineHasNoCost(const QVariant& cost);
bool saleIsOpen(const QVariant& sendDate);

// The customer chart: one point per distinct SaleDate (a sale's date and time) of
// the customer in the period, its line amounts summed and rounded to whole numbers.
struct ChartPoint {
    QDateTime at;
    double amount = 0;
    bool operator==(const ChartPoint&) const = default;
};
struct CustomChart {
    std::optional<double> maximum; // nothing when the customer has no sale in the period
    QList<ChartPoint> points;      // by time
};
CustomChart customSaleChart(const QSqlDatabase& db, int customId, const QDate& from, const QDate& to);

// The batch cost correction of one goods over a period (empty dates: every sale).
struct CostCorrection {
    bool ok = true;
    int sales = 0;     // the sales corrected (0 on failure: nothing was written)
    QString message;   // on failure "更新销售明细：" or "更新销售单出错：" + the database's text
};
// In one transaction: every line of the goods in the sales of the period gets the
// cost, then each sale touched gets mrefDef1 = its profit from its stored lines
// (goods/SaleCost: a line without cost counts its cost as 0) and mintDef1 = -1 when
// every line has a non-zero cost, else 0. A failure rolls everything back.
CostCorrection correctSaleCost(const QSqlDatabase& db, int goodsLibId, const QDate& from, const QDate& to,
                               double cost);
// The sales that hold a line of the goods in the period (what "没有记录！" checks).
int countSalesOfGoods(const QSqlDatabase& db, int goodsLibId, const QDate& from, const QDate& to);

} // namespace qv::sales
