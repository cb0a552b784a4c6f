/*
 * Deletes contact records one id at a time and clears the reminder of each one that was really
 * deleted. The row count of the delete decides whether the reminder is touched, and one
 * transaction spans the whole list, so a failure at any id undoes the earlier ones too.
 */
#include "ContactRecordDelete.h"

#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::calendar {

namespace {

const db::Statement kDeleteRecord{
    "contactDelete.record",
    u"delete from S_CustomHistory where CHistoryID = ? and recNo <> 'notice' and recNo <> 'remark'"};
const db::Statement kDeleteCustomerRecord{
    "contactDelete.customerRecord",
    u"delete from S_CustomHistory where CHistoryID = ? and CustomId = ? and recNo <> 'notice' and recNo <> 'remark'"};

} // namespace

ReminderArgs contactReminderRemoval(qint64 historyId, const QDateTime& now)
{
    ReminderArgs a;
    a.sFlag = u"1"_s;
    a.sKeyId = QString::number(historyId);
    a.sDescription = u"清除"_s;
    a.sNote = u"清除"_s;
    a.beginTime = now;
    a.endTime = now;
    // Unchecked, so that replaceReminder takes the old event away and sets no new one.
    a.checkboxState = false;
    a.iPreMin = 0;
    return a;
}

QList<qint64> deleteContactRecords(const QSqlDatabase& db, const QList<qint64>& historyIds, const QDateTime& now,
                                   std::optional<int> customId)
{
    QList<qint64> deleted;
    db::Transaction t(db);
    for (qint64 id : historyIds) {
        const QSqlQuery q = customId ? db::run(db, kDeleteCustomerRecord, {id, *customId})
                                     : db::run(db, kDeleteRecord, {id});
        // Nothing matched: an unknown id, another customer's record, a notice or a remark. Its
        // reminder must stay. An id given twice also ends here the second time, so it is returned
        // once.
        if (q.numRowsAffected() <= 0)
            continue;
        replaceReminder(db, contactReminderRemoval(id, now), now.date());
        deleted.append(id);
    }
    t.commit();
    return deleted;
}

} // namespace qv::calendar
