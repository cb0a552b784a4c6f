#include "EnvelopeQueue.h"

#include "ConnectionTables.h"
#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>

namespace qv::envelopes {

namespace {
const QString kQueueTable = QStringLiteral("s_PrintCoverTemp");
const db::Statement kAddEnvelope{"envelopes.add", u"insert into s_PrintCoverTemp (CustomId) values (?)"};
const db::Statement kCountEnvelopes{"envelopes.count", u"select count(*) from s_PrintCoverTemp"};
const db::Statement kRemoveEnvelope{"envelopes.remove", u"delete from s_PrintCoverTemp where PrintCoverTempID = ?"};
const db::Statement kRemoveBlankAddresses{
    "envelopes.removeBlankAddresses",
    u"delete from s_PrintCoverTemp where not exists (select 1 from S_CustomInfo c "
    u"where c.CustomId = s_PrintCoverTemp.CustomId and trim(coalesce(c.CompanyAddress, '')) <> '')"};
const db::Statement kClearEnvelopes{"envelopes.clear", u"delete from s_PrintCoverTemp"};

// Mend: the queue used to be one table of the shared file, so that the envelope
// window of one counter printed another counter's queued customers and its close
// deleted them. Every connection now makes its own at set-up.
const bool kOwnQueueRegistered = [] {
    db::addConnectionExtra({.setUp = [](const QSqlDatabase& d) { createOwnQueue(d); },
                            .takeDown = [](const QSqlDatabase& d) { dropOwnTable(d, kQueueTable); }});
    return registerOwnTable(kQueueTable);
}();
} // namespace

void createOwnQueue(const QSqlDatabase& db)
{
    (void)kOwnQueueRegistered;
    createOwnTable(db, kQueueTable);
}

bool hasOwnQueue(const QSqlDatabase& db) { return hasOwnTable(db, kQueueTable); }

void addToQueue(const QSqlDatabase& db, const QList<int>& customIds)
{
    db::Transaction t(db);
    for (int id : customIds)
        db::run(db, kAddEnvelope, {id});
    t.commit();
}

int queueCount(const QSqlDatabase& db) { return db::scalar(db, kCountEnvelopes).toInt(); }

void removeFromQueue(const QSqlDatabase& db, qint64 queueId) { db::run(db, kRemoveEnvelope, {queueId}); }

int removeBlankAddresses(const QSqlDatabase& db)
{
    QSqlQuery q = db::run(db, kRemoveBlankAddresses);
    return q.numRowsAffected();
}

void clearQueue(const QSqlDatabase& db) { db::run(db, kClearEnvelopes); }

} // namespace qv::envelopes
