#pragma once
// The batch edit of goods below its window: the goods it lists, its columns, and the
// save of the pending edits (changed cells, added rows, deleted goods) in one
// transaction.
#include "GoodsRecord.h"
#include "GridEdit.h"

#include <QSqlDatabase>

namespace qv::goods {

struct BatchGoodsQuery {
    QString sql;
    QVariantList params;
};
// A type's own goods (not those of its child types), or all goods for -1.
BatchGoodsQuery batchGoodsQuery(int typeId);
// The 19 columns in their order, with their formats.
QList<grid::Column> batchGoodsColumns();
// The columns nobody edits here.
QStringList batchReadOnlyFields();
// The columns hidden from a user denied right L6 (purchase price, cost, stock; the
// stock value is no column of this grid).
QStringList batchL6Fields();

// Writes the edits: only edited cells of stored goods (as typed: nothing derived),
// added rows as goods of the type, deleted goods. Refused before anything is written,
// with the text for the user: an added row while all goods are listed ("请选择商品类别！"),
// a deleted goods with sale or stock-in lines (the library's texts). Returns the
// refusal, empty after the commit; throws db::DbError (nothing written). A stock
// typed over a shown one is written by writeTypedStock; after the commit stocks
// (when given) holds each such write, for the user to be told the stocks another
// counter's sale or stock-in moved meanwhile (stockMovedText).
QString saveGoodsBatch(const QSqlDatabase& db, const grid::GridEdits& edits, int typeId,
                       QList<StockMove>* stocks = nullptr);

} // namespace qv::goods
