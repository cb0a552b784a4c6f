#pragma once
// Deleting contact records together with their reminder events. The customer
// editor's contact list deletes one record of its customer, the contact-history
// query the rows the user chose; both go through here, beside the calendar services
// that remove the events, so a record never stays without its reminder or the
// reminder without its record.
//
// Plain functions on a QSqlDatabase; nothing here shows a box. Database failures
// throw qv::db::DbError and leave every row as it was.
#include "CalendarServices.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <optional>

namespace qv::calendar {

// Deletes the contact records (rows of S_CustomHistory other than the special
// reminders "notice" and the memos "remark") with those ids, each with its reminder
// event (kind "1", key the record's id, removed as of now), in one transaction. With
// a customer only that customer's records go. Ids that name no such record are
// passed over. Returns the ids deleted, in the order given.
QList<qint64> deleteContactRecords(const QSqlDatabase& db, const QList<qint64>& historyIds, const QDateTime& now,
                                   std::optional<int> customId = std::nullopt);

// The arguments that only remove a contact record's reminder event.
ReminderArgs contactReminderRemoval(qint64 historyId, const QDateTime& now);

} // namespace qv::calendar
