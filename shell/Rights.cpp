/*
 * Reads a user's S_User row into a fixed array of flags, which load fills and has looks up by
 * name.
 */
#include "Rights.h"

#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace qv::rights {

namespace {
const db::Statement kUserRights{"rights.ofUser", u"select * from S_User where user_ID = ?"};
}

Rights load(const QSqlDatabase& db, const QString& userId)
{
    Rights r{};
    bool isNumber = false;
    const qlonglong id = userId.trimmed().toLongLong(&isNumber);
    // A numeric text such as " 7 " is bound as the number 7, other text unchanged.
    QSqlQuery q = db::run(db, kUserRights, {isNumber ? QVariant(id) : QVariant(userId)});
    if (!q.next())
        return r;
    const QSqlRecord rec = q.record();
    for (int i = 1; i <= kCount; ++i) {
        const int col = rec.indexOf(QStringLiteral("L%1").arg(i));
        // A column the table lacks leaves its right false, as a NULL does.
        if (col < 0)
            continue;
        const QVariant v = q.value(col);
        r[static_cast<size_t>(i)] = !v.isNull() && v.toBool();
    }
    return r;
}

bool has(const Rights& r, const QString& name)
{
    // Index 0 belongs to no right: "L3" reads r[3].
    for (int i = 1; i <= kCount; ++i)
        if (name == QLatin1Char('L') + QString::number(i))
            return r[static_cast<size_t>(i)];
    return false;
}

} // namespace qv::rights
