#pragma once
// The month statistic of sales (TFStatSaleMonth) below its window: one row per month
// the period touches (finance/MonthList), the month's line amounts and its number of
// sales, for all goods or for the goods matching exact number, name and
// size. Plain functions; they show nothing and throw qv::db::DbError.
#include "MonthList.h"
#include "SaleStatRules.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace qv::finance {

// The goods filter of the month statistic; an empty part adds no condition.
struct SaleMonthGoods {
    QString name, no, size;
    bool isEmpty() const { return name.isEmpty() && no.isEmpty() && size.isEmpty(); }
    bool operator==(const SaleMonthGoods&) const = default;
};

// TempMonthId, totoalMoney (null for a month without sales), totoalMoney1 (0 then)
// and totalCount (distinct sales of the month that hold matching lines). The goods
// are joined only for a goods filter, so sales of goods deleted since count for all
// goods.
StatQuery saleMonthQuery(const QDate& first, const QDate& last, const SaleMonthGoods& goods);
QList<MonthTotal> saleMonthTotals(const QSqlDatabase& db, const QDate& first, const QDate& last,
                                  const SaleMonthGoods& goods);
// Whether a goods row matches the filter (always true for an empty filter).
bool saleMonthGoodsExists(const QSqlDatabase& db, const SaleMonthGoods& goods);
// begin + "至" + end + " " + name + size + "销售统计图 (总计：" + total + "元)"
QString saleMonthChartTitle(const QString& begin, const QString& end, const SaleMonthGoods& goods, double total);

// One goods item of the export of every goods' chart, in GoodsNo order.
QList<SaleMonthGoods> goodsForMonthCharts(const QSqlDatabase& db);

} // namespace qv::finance
