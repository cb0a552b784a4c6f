/*
 * Turns sale numbers into SaleMasterIDs and records one change for them; the ids are read from
 * S_SaleMaster, so the headers must still exist.
 */
#include "SaleNotice.h"

#include "Db.h"
#include "Statement.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace qv::sales {

namespace {
const db::Statement kNoticeSaleId{"salenotice.saleId", u"select SaleMasterID from S_SaleMaster where SaleNo = ?"};
} // namespace

int saleIdOf(const QSqlDatabase& db, const QString& saleNo)
{
    const QVariant id = db::scalar(db, kNoticeSaleId, {saleNo});
    return id.isValid() && !id.isNull() ? id.toInt() : -1;
}

void recordSaleChange(const QSqlDatabase& db, const QStringList& saleNos, ChangeKind kind)
{
    QList<int> ids;
    // Unknown numbers and repeats drop out here; the change is recorded even when no id remains.
    for (const QString& no : saleNos)
        if (const int id = saleIdOf(db, no); id >= 0 && !ids.contains(id))
            ids.append(id);
    recordChange(db, Entity::Sale, ids, kind);
}

} // namespace qv::sales
