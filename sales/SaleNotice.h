#pragma once
// The change notice of a sale: the sales' SaleId, as the lists of sales, receipts
// and fees look rows up by it. Called inside the writing transaction, before a
// delete removes the header.
#include "Changes.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qv::sales {

// The SaleMasterID of the sale numbered saleNo, -1 when there is none.
int saleIdOf(const QSqlDatabase& db, const QString& saleNo);

// Records a change of the sales numbered saleNos (Entity::Sale with their ids; a
// number no sale has is left out, an empty list still tells the lists that sales
// changed).
void recordSaleChange(const QSqlDatabase& db, const QStringList& saleNos, ChangeKind kind);

} // namespace qv::sales
