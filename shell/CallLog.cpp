/*
 * Inserts one row for a call into s_telRecord and hands back the key the database gave it, leaving
 * any transaction to the caller.
 */
#include "CallLog.h"

#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>
#include <QVariant>

namespace qv::calls {

namespace {
const qv::db::Statement kAppendCall{"calllog.appendCall",
    u"insert into s_telRecord (customId, userDefField1, userDefField2, userDefField3, userDefField4, "
    u"userDefField5, userDefField10) values (?, ?, ?, ?, ?, ?, ?)"};
} // namespace

qint64 appendCall(const QSqlDatabase& db, const CallFields& f, const QDateTime& now)
{
    // a field not given is written as an empty text, never as NULL
    const auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    // Values bind by position, so this order must follow the column list in kAppendCall, with the
    // time last for userDefField10.
    QSqlQuery q = qv::db::run(db, kAppendCall,
                              {text(f.customId), text(f.incall), text(f.fromTo), text(f.postCode), text(f.telNo),
                               text(f.mobileNo), qv::db::toDbText(now)});
    const qint64 id = q.lastInsertId().toLongLong();
    return id;
}

} // namespace qv::calls
