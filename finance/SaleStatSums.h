#pragma once
// The sales statistics that run on a worker (the goods, customer and month
// statistics), summed from reads in slices: each slice is one statement over a range
// of row ids or sale dates and ends its read of the file with it, so a sale, a call's
// record or a sent message's mark written meanwhile waits for one slice at most. The
// slices' rows are added up here, in the order and with the rounding of the
// statistics' statements (SaleStatRules, SaleMonthRules): the same columns, the same
// rows, each by its id or month. A write that lands between two slices may be half
// in a run; the windows run again on its change notice.
//
// Plain functions on the slices of one connection; they show nothing and throw
// qv::db::DbError.
#include "BackgroundRead.h"
#include "SaleMonthRules.h"
#include "SaleStatRules.h"

namespace qv::finance {

// How much one slice reads at most: sales, sale lines, or rows of goods or
// customers (each about a tenth of a second on a shop's years of sales).
struct SliceSizes {
    int sales = 40000;
    int lines = 200000;
    int rows = 100000;
    // The goods statistic over every sale reads its lines on this many connections at
    // once, each a part of the lines (one on a database in memory).
    int readers = 3;
};

// With imageTable, the goods and customer statistics write their rows straight into a
// database image of one table of that name (ReadRows::image and its columns, no rows)
// for the window that attaches it: no copy of 100,000 rows as Qt values is made.

// The rows of goodsSaleQuery(p), by GoodsLibId. Each line's profit is
// goods::lineProfit.
db::ReadRows sumGoodsSale(db::Slices& s, const StatPeriod& p, const SliceSizes& sizes = {},
                         const QString& imageTable = {});
// The rows of customSaleQuery(p), by CustomId.
db::ReadRows sumCustomSale(db::Slices& s, const StatPeriod& p, const SliceSizes& sizes = {},
                          const QString& imageTable = {});
// The rows of saleMonthQuery(first, last, goods), by month.
db::ReadRows sumSaleMonth(db::Slices& s, const QDate& first, const QDate& last, const SaleMonthGoods& goods,
                          const SliceSizes& sizes = {});

} // namespace qv::finance
