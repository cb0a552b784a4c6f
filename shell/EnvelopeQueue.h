#pragma once
// The envelope queue s_PrintCoverTemp: the customers whose envelopes are to be
// printed. Every connection keeps its own, as the group send keeps its recipients:
// a TEMP table of that name and the file's columns, made by the connection's
// set-up, which unqualified statements find before the file's table. So a counter
// sharing the file neither lists, prints nor empties another counter's envelopes.
// The customer list fills it, the envelope window reads, trims and empties it.
// Plain functions on a connection; they show nothing and throw qv::db::DbError.
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace qv::envelopes {

// Makes the connection's own queue (nothing when it is there); every connection's
// set-up calls it, and the upgrade's take-down of the connection's own tables ends
// by calling it again, so the functions below find the queue there.
void createOwnQueue(const QSqlDatabase& db);
// True when the connection's queue is its own TEMP table.
bool hasOwnQueue(const QSqlDatabase& db);

// Queues the customers, one row each, in one transaction.
void addToQueue(const QSqlDatabase& db, const QList<int>& customIds);
// Rows queued.
int queueCount(const QSqlDatabase& db);
// Removes one queued row by its PrintCoverTempID.
void removeFromQueue(const QSqlDatabase& db, qint64 queueId);
// Removes every queued row whose customer's address is empty after trimming (or
// whose customer is gone); returns how many.
int removeBlankAddresses(const QSqlDatabase& db);
// Empties the queue.
void clearQueue(const QSqlDatabase& db);

} // namespace qv::envelopes
