#pragma once
// The sales statistics that run on a worker (the goods, customer and month
// statistics), summed from reads in slices (db::Slices::readKeyed): each slice reads
// for its budget of time or rows, ends its read of the file and goes on from the next
// key, so a sale, a call's record or a sent message's mark written meanwhile, by this
// program or by a second counter, waits for one short slice at most. The slices cover
// every id a table holds, from its least to its greatest (0 and below too). Their
// rows are added up here, in the order and with the rounding of the statistics'
// statements (SaleStatRules, SaleMonthRules): the same columns, the same rows, each by
// its id or month. A write that lands between two slices may be half in a run: the
// worker runs the job again then (db::BackgroundRead).
//
// Plain functions on the slices of one connection; they show nothing and throw
// qv::db::DbError.
#include "BackgroundRead.h"
#include "SaleMonthRules.h"
#include "SaleStatRules.h"

#include <functional>
#include <optional>
#include <utility>

namespace qv::finance {

// The readers the statistics share.
using OnRow = std::function<void(const db::SliceRow&)>;
// The least and the greatest id of a table; none when it is empty.
std::optional<std::pair<qint64, qint64>> idRange(db::Slices& s, const QString& table, const QString& id);
// The rows of `select` (whose first column is the whole-number key `id`) with keys
// from low to high, in slices of the budget, in key order; selectParams are the
// parameters of `select` itself. Unless unique, rows may share a key (a join) and a
// slice ends between two keys.
void readIds(db::Slices& s, const QString& select, const QString& id, qint64 low, qint64 high, const OnRow& onRow,
             bool unique = true, const QVariantList& selectParams = {});
// The rows of `select` (on S_SaleMaster as "m", its first column m.SaleDate, its
// parameters selectParams) for the sales of a period, in slices of the budget, by
// sale date; a slice ends between two dates, so the sales of one second lie in one
// slice. A sale without a date is in no period.
void readByDate(db::Slices& s, const QString& select, const QVariantList& selectParams, const StatPeriod& p,
                const OnRow& onRow);

// How the goods statistic over every sale reads its lines: on this many connections
// at once, each a part of the lines (one on a database in memory or a small table);
// 0: as many as the cores leave free (readersBeside).
struct SliceSizes {
    int readers = 0;
};
// The readers the cores this process may run on (its affinity) leave free beside the
// UI thread's, at least one and at most three: on two cores one, so that no reader is
// put off inside its slice by another while a writer waits for them.
int readersBeside();

// With imageTable, the goods and customer statistics write their rows straight into a
// database image of one table of that name (ReadRows::image and its columns, no rows)
// for the window that attaches it: no copy of 100,000 rows as Qt values is made.

// The rows of goodsSaleQuery(p), by GoodsLibId. Each line's profit is
// goods::lineProfit. With an image, its rows are indexed in the grid's order
// (goodsSaleSortText, then GoodsLibId), and champions, when given, gets the first
// places (goodsChampions) read from it.
db::ReadRows sumGoodsSale(db::Slices& s, const StatPeriod& p, const SliceSizes& sizes = {},
                         const QString& imageTable = {}, Champions* champions = nullptr);
// The rows of customSaleQuery(p), by CustomId; an image's rows are indexed in the
// grid's order (customSaleSortText, then CustomId).
db::ReadRows sumCustomSale(db::Slices& s, const StatPeriod& p, const QString& imageTable = {});
// True when a goods row lacks the cost price that backfillBuyNowPrice would give it
// (no BuyNowPrice, a LastPrice): the goods read in slices, so that the look costs a
// worker's slices, not a scan holding the file or the UI thread.
bool goodsLackCost(db::Slices& s);
// The tables each statistic reads: a run that another counter's commit to none of
// them went through stands (db::BackgroundRead).
QStringList goodsSaleTables();
QStringList customSaleTables();
QStringList saleMonthTables();

// The rows of saleMonthQuery(first, last, goods), by month.
db::ReadRows sumSaleMonth(db::Slices& s, const QDate& first, const QDate& last, const SaleMonthGoods& goods);

} // namespace qv::finance
