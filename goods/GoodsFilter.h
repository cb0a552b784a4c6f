#pragma once
// The goods lists' statements: the library's search boxes, a goods type with its
// child types and the exact look-ups of the stock-in and sale lines become one
// SELECT with bound values (qv::GoodsFilter, shell/GoodsOpenings.h). Every list
// delivers the goods' columns and stockMoney, the stock's value at the last
// purchase price.
#include "GoodsOpenings.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace qv::goods {

struct GoodsQuery {
    QString sql;         // without ORDER BY
    QVariantList params;
    int conditions = 0;
};
GoodsQuery goodsListQuery(const GoodsFilter& f);
// The list's sort: goods number, then name.
QString goodsSortText();

// The goods ids of a filter in the list's order (tests and the look-ups of the lines).
QList<int> goodsIds(const QSqlDatabase& db, const GoodsFilter& f);
int goodsCount(const QSqlDatabase& db, const GoodsFilter& f);

// What a scanned code picks among the rows of a filter whose bar code ends with it:
// the one row; or, among several, the one goods whose bar code is the code itself.
struct ScanPick {
    int rows = 0;          // rows whose bar code ends with the code
    int goodsLibId = -1;   // the goods picked, -1 when none or several
};
ScanPick scanPick(const QSqlDatabase& db, const GoodsFilter& f);

} // namespace qv::goods
