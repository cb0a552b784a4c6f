#pragma once
// The statements of the sale-line lists around the sale entry: one customer's sale
// lines (TFShowCustomSaleList) and the lines of one sale (TfrmSaleDetail, the sale
// list's row preview). Every value is bound; name and number filters are escaped
// LIKE patterns.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace qv::sales {

struct SqlWithParams {
    QString sql;
    QVariantList params;
};

// A customer's sale lines, optionally only goods whose name or number contains a
// text; the grid sorts them by sale date, newest first.
struct CustomSaleFilter {
    int customId = -1;
    QString goodsName; // contained, empty: any
    QString goodsNo;   // contained, empty: any
};
SqlWithParams customSaleLinesQuery(const CustomSaleFilter& f);
// The names of the goods the customer bought, sorted. Throws db::DbError.
QStringList customGoodsNames(const QSqlDatabase& db, int customId);

// The lines of one sale with their goods (the number, name, size and unit).
SqlWithParams saleDetailQuery(const QString& saleNo);

} // namespace qv::sales
