// The save behind the new-customer dialog of the sale entry.
#include "AppendSimpleUser.h"

#include "Db.h"

namespace qv::customers {

void appendSimpleCustomer(const QSqlDatabase& db, CustomerRecord& r, const QHash<QString, QString>& captions)
{
    r.customId = -1;
    qv::db::Transaction t(db);
    saveCustomer(db, r, captions);
    t.commit();
}

} // namespace qv::customers
