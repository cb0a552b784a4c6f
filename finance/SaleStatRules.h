#pragma once
// The sales statistics below their windows: per goods (TFStatGoodsSale), per
// province and city (TFSateAreaSale) and per customer (TFStatCustomSale). Each
// statement is built from a period (dates bound as the first and last second of
// their days, an invalid date adds no condition) and returned as a SELECT without
// ORDER BY for the grid kit. Plain functions on a connection; they show nothing and
// throw qv::db::DbError.
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

namespace qv::print {
struct ReportData;
}

namespace qv::finance {

struct StatPeriod {
    QDate from{}, to{}; // invalid: open on that side
    bool operator==(const StatPeriod&) const = default;
};

struct StatQuery {
    QString sql;         // a SELECT without ORDER BY
    QVariantList params; // its bound values, in order
};

// ---- sales by goods ----

// Goods without a cost price take their last purchase price (BuyNowPrice = LastPrice
// where BuyNowPrice is null); returns the rows changed. The statistic's profits do
// not read it: they use the cost stored on the sale lines.
int backfillBuyNowPrice(const QSqlDatabase& db);

// One row per goods id of the period's sale lines: GoodsLibId, GoodsNo, GoodsName,
// StrDef1, GoodsUnit, GoodsPrice, saleNum, SaleSumMoney, BenMoney. The lines of a
// goods row that no longer exists stay as one row under their id with empty goods
// columns. BenMoney sums each line's profit as the sale save computes it
// (goods::lineProfit: a line without cost counts its whole amount).
StatQuery goodsSaleQuery(const StatPeriod& p);
QString goodsSaleSortText(); // "saleNum DESC"
// Sums the period's lines once into the connection's own temporary table and returns
// the statement over it: the grid's count, sums and pages and the champions then
// read the kept rows instead of summing every line again. Each call replaces the rows.
StatQuery keepGoodsSale(const QSqlDatabase& db, const StatPeriod& p);
// The same for any statistic's rows, each kind in a temporary table of its own.
enum class KeptRows { Goods, Province, City };
StatQuery keepStatRows(const QSqlDatabase& db, KeptRows table, const StatQuery& q);

// The rows of one window's statistic, summed once per run and kept in a temporary
// table of its own on the connection for as long as the keeper lives: the grid's
// count, sums and pages, the champions and the chart read the kept rows instead of
// running the statistic again for each. Each keep replaces the rows; the table is
// dropped with the keeper. Throws qv::db::DbError.
class KeptStatRows {
public:
    KeptStatRows();
    ~KeptStatRows();
    KeptStatRows(const KeptStatRows&) = delete;
    KeptStatRows& operator=(const KeptStatRows&) = delete;
    // Runs q once into the table; the statement over the kept rows.
    StatQuery keep(const QSqlDatabase& db, const StatQuery& q);
    // Rows read elsewhere (a worker's connection) into the table, in one savepoint.
    StatQuery keep(const QSqlDatabase& db, const QStringList& columns, const std::vector<std::vector<QVariant>>& rows);

private:
    QString m_table;
    QSqlDatabase m_db;
};

// "name(size)", the size and its brackets only when it is set.
QString championText(const QString& name, const QString& size);
struct Champions {
    QString quantity, amount, profit; // empty without rows
    bool operator==(const Champions&) const = default;
};
Champions goodsChampions(const QSqlDatabase& db, const StatQuery& q);
// The same from a reader of statements (a worker's image of the rows, whose table is
// q.sql's): reads each statement and hands its rows' names and sizes.
Champions goodsChampions(const StatQuery& q,
                         const std::function<void(const QString& sql, const std::function<void(const QString& name,
                                                                                          const QString& size)>&)>& read);

// The data of "GoodsSaleSum.rmf": RMDBDS_Master, the distinct goods names of the
// period's statistic, RMDBDS_Slave, its rows of the master's name (aGoodsName), and
// VarTitle.
print::ReportData goodsSummaryData(const QSqlDatabase& db, const StatPeriod& p, const QString& title);
// "商品销售汇总(日期：" + begin + "至" + end + ")"
QString goodsSummaryTitle(const QString& begin, const QString& end);

// The summary report's groups: the distinct goods names of the statistic, in name
// order, and the statistic's rows of one name (by quantity).
QString goodsSummaryMasterSql(const StatQuery& q);
QString goodsSummaryDetailSql(const StatQuery& q); // q.params, then the goods name

// ---- sales by province and city ----

// province, CustomCount (distinct buying customers), saleCount, thesaleMoney.
StatQuery areaProvinceQuery(const StatPeriod& p);
// city, CustomCount, saleCount, thesaleMoney of the customers of that province. A
// missing province or city and an empty one are one blank row; the blank province's
// cities are those of the customers with either.
StatQuery areaCityQuery(const StatPeriod& p, const QString& province);
QString areaSortText(); // "thesaleMoney DESC"

// ---- sales by customer ----

// One row per buying customer, also of a customer in no or a vanished directory
// (nodeName empty): nodeName, CustomId, CustomCompany, CustomName, NowPoint,
// MobileNo, ContactTel, totalCount (sales), SaleSumMoney, SaleProfit, sumRecieve,
// sumNotRecieve. Sales without a customer are not listed.
StatQuery customSaleQuery(const StatPeriod& p);
QString customSaleSortText(); // "SaleSumMoney DESC"
// Drawn red: the open amount is not 0 after rounding to cents.
bool openAmountShowsRed(const QVariant& sumNotRecieve);

// One row per goods and unit price the customer bought in the period: goodsNo,
// GoodsName, StrDef1 (the line's), GoodsUnit, saleSlavePrice, mySumAmount,
// mySumMoney.
StatQuery customerGoodsQuery(int customId, const StatPeriod& p);
// The data of "CustomSaleSum.rmf": RMDBDataSet1 (the customer's goods of the
// period), CompanyAddress ("地址：" + address, only with an address), WHOSALE (the
// shop), WHOBUY, WHENSALE, and the display format "N0.000" of Memo5.
print::ReportData customSummaryData(const QSqlDatabase& db, int customId, const StatPeriod& p,
                                    const QString& customCompany, const QString& whenText);
int customerGoodsCount(const QSqlDatabase& db, int customId, const StatPeriod& p);

// The period the hover panel names: the given ends, an open end taken from the
// customer's first or last sale (an invalid date when the customer has none).
StatPeriod customerSalePeriod(const QSqlDatabase& db, int customId, const StatPeriod& p);
// Where the hover panel stands, in the window's client coordinates: 30 px right of
// the cell's left edge, 3 px above the top of the row below the mouse, n × 15 + 88
// high, cut so that its bottom stays at or above `bottomLimit`.
struct PanelPlace {
    int x = 0, y = 0, height = 0;
    bool operator==(const PanelPlace&) const = default;
};
PanelPlace hoverPanelPlace(int cellLeft, int rowBelowTop, int rows, int bottomLimit = 481);

// Stages the customers for the group send on this connection's own staging (emptied
// first), with their directory names and points; returns the rows staged.
int stageCustomersForSms(const QSqlDatabase& db, const QList<int>& customIds);

} // namespace qv::finance
