#include "SmsStaging.h"
#include "WriteLengths.h"

#include "ConnectionTables.h"
#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>
#include <cmath>

namespace qv::staging {

namespace {
const db::Statement kClear{"staging.clear", u"delete from Temp_Ready_sms"};
const db::Statement kCount{"staging.count", u"select count(*) from Temp_Ready_sms"};
const db::Statement kAdd{"staging.add",
                         u"insert into Temp_Ready_sms (CustomId, MobileNo, NodeName, CustomName, MobileType, "
                         u"CustomPosition, CustomSex, StrDef1, StrDef2) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"};
const db::Statement kRemove{"staging.remove", u"delete from Temp_Ready_sms where TempReadySmsID = ?"};

// Mend: the staging used to be one table of the shared file, so that a group send
// on a second machine showed and queued this machine's recipients and its close
// deleted them. Every connection now makes its own at set-up.
const bool kRegistered = [] {
    db::addConnectionExtra({.setUp = [](const QSqlDatabase& d) { createOwnStaging(d); },
                            .takeDown = [](const QSqlDatabase& d) { dropOwnStaging(d); }});
    return registerOwnTable(QStringLiteral("Temp_Ready_sms"));
}();
} // namespace

void createOwnStaging(const QSqlDatabase& db)
{
    (void)kRegistered;
    createOwnTable(db, QStringLiteral("Temp_Ready_sms"));
    // the moves and the candidate list look the numbers up
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS temp.IX_TempReadySms_MobileNo ON Temp_Ready_sms (MobileNo)"));
}

void dropOwnStaging(const QSqlDatabase& db) { dropOwnTable(db, QStringLiteral("Temp_Ready_sms")); }

bool hasOwnStaging(const QSqlDatabase& db) { return hasOwnTable(db, QStringLiteral("Temp_Ready_sms")); }

QString pointsText(const QVariant& points)
{
    bool ok = false;
    const double v = points.toDouble(&ok);
    return QString::number(ok && std::isfinite(v) ? v : 0.0, 'f', 2);
}

void clearStaging(const QSqlDatabase& db) { db::run(db, kClear); }

int addRecipients(const QSqlDatabase& db, const QList<Recipient>& rows)
{
    db::Transaction t(db);
    QSqlQuery q(db);
    if (!q.prepare(kAdd))
        throw db::DbError::fromQuery(q, kAdd);
    for (const Recipient& r : rows) {
        q.bindValue(0, r.customId >= 0 ? QVariant(r.customId) : QVariant());
        q.bindValue(1, r.mobileNo);
        q.bindValue(2, r.nodeName);
        q.bindValue(3, r.customName);
        q.bindValue(4, r.mobileType);
        q.bindValue(5, r.position);
        q.bindValue(6, r.sex);
        q.bindValue(7, r.nickname);
        q.bindValue(8, pointsText(r.points));
        qv::db::checkTextLengths(q); // an INSERT's texts, as run() checks them
        if (!q.exec())
            throw db::DbError::fromQuery(q, kAdd);
    }
    t.commit();
    return static_cast<int>(rows.size());
}

void removeRecipients(const QSqlDatabase& db, const QList<qint64>& ids)
{
    db::Transaction t(db);
    QSqlQuery q(db);
    if (!q.prepare(kRemove))
        throw db::DbError::fromQuery(q, kRemove);
    for (qint64 id : ids) {
        q.bindValue(0, id);
        if (!q.exec())
            throw db::DbError::fromQuery(q, kRemove);
    }
    t.commit();
}

int stagingCount(const QSqlDatabase& db) { return db::scalar(db, kCount).toInt(); }

} // namespace qv::staging
