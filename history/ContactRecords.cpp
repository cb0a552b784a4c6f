/*
 * Reads and writes contact records and works out what goes with them: serial numbers, next-contact
 * times, date warnings and message recipients. loadContactRecord keeps the values as read in
 * loadedValues, and updateContactRow hands these with the new values to the row writer, which is
 * how a change by another user is noticed. saveContactRecord joins the record, the customer's
 * trace dates and the reminder event in one transaction. Functions that write several statements
 * commit at their end, so an exception on the way leaves no part of the work stored.
 */
#include "ContactRecords.h"

#include "Db.h"
#include "IniFile.h"
#include "LoadedRow.h"
#include "ScheduleRules.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::history {

namespace {

// loadContactRecord reads these columns by position, 0 to 10, so a change in their order must be
// made there too.
const db::Statement kRecordById{
    "contacts.recordById",
    u"select CHistoryID, CustomId, recNo, whoDo, recTime, recSubject, howDo, recContent, isDone, nextTime, "
    u"NextContent from S_CustomHistory where CHistoryID = ?"};
// The directory is joined from the side, so that a customer filed in no directory
// still shows with its name and company.
const db::Statement kCustomerLine{
    "contacts.customerLine",
    u"select S_CustomInfo.customId, S_CustomInfo.customName, S_CustomInfo.customCompany, S_ClassType.nodeName "
    u"from S_CustomInfo left join S_ClassType on S_CustomInfo.nodeId = S_ClassType.ClassId "
    u"where S_CustomInfo.customId = ?"};
const db::Statement kOldSerialCount{"contacts.oldSerialCount",
                                    u"select count(*) from S_CustomHistory where length(recNo) = 12"};
const db::Statement kResetOldSerials{"contacts.resetOldSerials",
                                     u"update S_CustomHistory set recNo = '0' where length(recNo) = 12"};
// The serials are text, so max compares them character by character. This works because they are
// padded with zeros: 0000010 sorts after 0000009, whereas a bare 10 would sort before 9. The two
// words are left out because letters sort above digits.
const db::Statement kMaxSerial{
    "contacts.maxSerial",
    u"select max(recNo) as maxNo from S_CustomHistory where recNo <> 'notice' and recNo <> 'remark'"};
const db::Statement kInsertRecord{
    "contacts.insertRecord",
    u"insert into S_CustomHistory (CustomId, recNo, whoDo, recTime, recSubject, howDo, recContent, isDone, "
    u"nextTime, NextContent) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
// The selected 1 carries no data; updateContactRow only asks whether a row came back.
const db::Statement kRowOfKind{"contacts.rowOfKind",
                               u"select 1 from S_CustomHistory where CHistoryID = ? and recNo = ?"};
const db::Statement kLastTrace{"contacts.lastTrace",
                               u"update S_CustomInfo set LastTraceDate = ?, alarmDate = ? where customId = ?"};
const db::Statement kCompanyOf{"contacts.companyOf",
                               u"select customCompany from S_CustomInfo where customId = ?"};
// The upper bound is the first parameter and the lower one the second. Records of all customers
// count.
const db::Statement kDueOnDay{
    "contacts.dueOnDay",
    u"select count(*) as RECNUM from S_CustomHistory where S_CustomHistory.nextTime <= ? "
    u"and S_CustomHistory.nextTime >= ?"};
const db::Statement kCustomerOfRecord{
    "contacts.customerOfRecord",
    u"select S_CustomInfo.customId, S_CustomInfo.customName from S_CustomInfo, S_CustomHistory "
    u"where S_CustomInfo.customId = S_CustomHistory.CustomId and S_CustomHistory.CHistoryID = ?"};
const db::Statement kClearRecipients{"contacts.clearRecipients", u"delete from Temp_Ready_sms"};
// Unlike the customer line above, this is an inner join: a customer filed in no directory gives no
// row and so does not become a recipient.
const db::Statement kRecipient{
    "contacts.recipient",
    u"select S_CustomInfo.mobileNo, S_CustomInfo.CustomName, S_CustomInfo.MobileType, S_CustomInfo.CustomPosition, "
    u"S_CustomInfo.CustomSex, S_ClassType.NodeName from S_CustomInfo, S_ClassType "
    u"where S_ClassType.ClassId = S_CustomInfo.nodeId and S_CustomInfo.customId = ?"};
const db::Statement kInsertRecipient{
    "contacts.insertRecipient",
    u"insert into Temp_Ready_sms (CustomId, MobileNo, CustomName, MobileType, customPosition, customSex, NodeName) "
    u"values (?, ?, ?, ?, ?, ?, ?)"};
const db::Statement kContactList{
    "contacts.list",
    u"select * from S_CustomHistory where recNo <> 'notice' and recNo <> 'remark' and CustomId = ?"};

// An invalid date becomes a null of type string, so that the column is stored as null and not as
// some text.
QVariant dateValue(const QDate& d) { return d.isValid() ? QVariant(db::toDbText(d)) : QVariant(QMetaType::fromType<QString>()); }
QVariant dateTimeValue(const QDateTime& dt)
{
    return dt.isValid() ? QVariant(db::toDbText(dt)) : QVariant(QMetaType::fromType<QString>());
}
QDateTime readDateTime(const QVariant& v)
{
    // Null, empty and unreadable values all give an invalid date-time, so one bad date does not
    // keep the record from loading.
    if (v.isNull() || v.toString().isEmpty())
        return {};
    bool ok = false;
    const QDateTime dt = db::parseDateTime(v, &ok);
    return ok ? dt : QDateTime();
}

} // namespace

std::optional<ContactRecord> loadContactRecord(const QSqlDatabase& db, qint64 historyId)
{
    QSqlQuery q = db::run(db, kRecordById, {historyId});
    if (!q.next())
        return std::nullopt;
    ContactRecord r;
    r.CHistoryID = q.value(0).toLongLong();
    r.CustomId = q.value(1).isNull() ? -1 : q.value(1).toInt();
    r.recNo = q.value(2).toString();
    r.whoDo = q.value(3).toString();
    r.recTime = readDateTime(q.value(4)).date();
    r.recSubject = q.value(5).toString();
    r.howDo = q.value(6).toString();
    r.recContent = q.value(7).toString();
    r.isDone = q.value(8).toInt() != 0;
    r.nextTime = readDateTime(q.value(9));
    r.NextContent = q.value(10).toString();
    // Built by the same function that later builds the new values, so that both sides of the
    // comparison have the same form.
    r.loadedValues = contactRowValues(r);
    return r;
}

const QString kStaleContactText = u"该记录已被其他用户修改，请重新打开后再修改。"_s;

QVariantList contactRowValues(const ContactRecord& r)
{
    // The order must match the column list in updateContactRow, as values and names are paired by
    // position. recNo is left out, so an update never changes the serial.
    return {r.CustomId,   r.whoDo,          dateValue(r.recTime),         r.recSubject, r.howDo,
            r.recContent, r.isDone ? 1 : 0, dateTimeValue(r.nextTime), r.NextContent};
}

// Writes the record over its row and throws when the row is gone or, with recNo given, is of
// another kind. An empty recNo skips the test of the kind, as saveContactRecord does.
void updateContactRow(const QSqlDatabase& db, ContactRecord& r, const QString& recNo, const QString& goneText)
{
    static const QStringList columns{u"CustomId"_s,   u"whoDo"_s,  u"recTime"_s,  u"recSubject"_s, u"howDo"_s,
                                     u"recContent"_s, u"isDone"_s, u"nextTime"_s, u"NextContent"_s};
    db::Transaction t(db);
    // a row of another kind is never written
    if (!recNo.isEmpty() && !db::scalar(db, kRowOfKind, {r.CHistoryID, recNo}).isValid())
        throw db::DbError(goneText, db::DbError::Kind::Statement, 0, kRowOfKind.sql());
    const QVariantList values = contactRowValues(r);
    // A record that did not come from loadContactRecord has no values to compare. Its columns are
    // then marked unchecked and written without the comparison.
    const bool loaded = r.loadedValues.size() == values.size();
    QList<db::LoadedColumn> cols = db::loadedColumns(columns, r.loadedValues, values);
    if (!loaded)
        for (db::LoadedColumn& c : cols)
            c.checked = false;
    db::writeLoadedRow(db, u"S_CustomHistory"_s, u"CHistoryID"_s, r.CHistoryID, cols, kStaleContactText, goneText);
    t.commit();
    // Only after the commit do the new values become the loaded ones, so a second save of the same
    // record compares with what the first one wrote.
    r.loadedValues = values;
}

CustomerLine loadCustomerLine(const QSqlDatabase& db, int customId)
{
    CustomerLine c;
    QSqlQuery q = db::run(db, kCustomerLine, {customId});
    // With no such customer, found keeps its default and the texts stay empty; nothing is thrown.
    if (q.next()) {
        c.found = true;
        c.customName = q.value(1).toString();
        c.customCompany = q.value(2).toString();
        c.nodeName = q.value(3).toString();
    }
    return c;
}

QString serialAfter(const QString& maxRecNo)
{
    bool ok = false;
    const QString text = maxRecNo.isEmpty() ? u"0"_s : maxRecNo;
    qint64 n = text.toLongLong(&ok);
    if (!ok)
        n = 0;
    // 0000041 gives 0000042. An empty text counts as 0 and a text that is no number is set to 0,
    // so both give 0000001.
    return u"%1"_s.arg(n + 1, 7, 10, QLatin1Char('0'));
}

QString nextSerial(const QSqlDatabase& db)
{
    // Serials of twelve characters would take part in the text maximum, so they are first set to
    // 0, which sorts below any padded serial. If only such rows exist, the next serial is 0000001.
    // As this may write, both callers hold a transaction.
    if (db::scalar(db, kOldSerialCount).toLongLong() > 0)
        db::run(db, kResetOldSerials);
    return serialAfter(db::scalar(db, kMaxSerial).toString());
}

// The proposal reserves nothing: saveContactRecord works out the serial again, and the stored one
// may differ if another record was saved meanwhile.
QString proposeSerial(const QSqlDatabase& db)
{
    db::Transaction t(db);
    QString serial = nextSerial(db);
    t.commit();
    return serial;
}

QString reminderDescription(const QString& company, const QString& shownName)
{
    return company + shownName + u"：提醒您联系"_s;
}

SaveResult saveContactRecord(const QSqlDatabase& db, ContactRecord& rec, const SaveRequest& req)
{
    // The work is done on a copy that goes back to the caller after the commit. If a statement
    // throws, the caller's record keeps its former id, serial and loaded values.
    ContactRecord r = rec;
    SaveResult out;
    db::Transaction t(db);
    if (req.isNew) {
        r.recNo = nextSerial(db);
        QSqlQuery q = db::run(db, kInsertRecord,
                              {r.CustomId, r.recNo, r.whoDo, dateValue(r.recTime), r.recSubject, r.howDo, r.recContent,
                               r.isDone ? 1 : 0, dateTimeValue(r.nextTime), r.NextContent});
        // The new id is needed below, where it becomes the key that ties the reminder event to
        // this record.
        r.CHistoryID = q.lastInsertId().toLongLong();
        r.loadedValues = contactRowValues(r);
        // Only a new record moves the customer's trace dates; without a record date it counts as
        // made today.
        const QDate d = r.recTime.isValid() ? r.recTime : req.today;
        db::run(db, kLastTrace, {db::toDbText(d), db::toDbText(d), r.CustomId});
    } else {
        updateContactRow(db, r, QString(), u"联系记录已不存在。"_s);
    }
    out.company = db::scalar(db, kCompanyOf, {r.CustomId}).toString();
    if (req.reminderChanged) {
        sched::ReminderArgs a;
        a.sFlag = QString::fromUtf16(sched::kKindContact);
        a.sKeyId = QString::number(r.CHistoryID);
        a.sDescription = reminderDescription(out.company, req.shownName);
        a.sNote = r.NextContent;
        if (r.nextTime.isValid()) {
            a.beginTime = r.nextTime;
            // The event lasts half an hour: a contact at 14:00 ends at 14:30.
            a.endTime = r.nextTime.addSecs(1800);
            a.checkboxState = true;
        } else {
            // With no next contact the event still goes to doMyEvent, with a fixed early day in
            // place of the times and the alarm box off.
            a.beginTime = a.endTime = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
            a.checkboxState = false;
        }
        a.iPreMin = 0;
        out.eventId = sched::doMyEvent(db, a, req.today);
    }
    // the customer's last contact moved with a new record
    t.commit();
    out.historyId = r.CHistoryID;
    out.recNo = r.recNo;
    rec = r;
    return out;
}

// ------------------------------------------------------- next-contact date

QDateTime normaliseNextTime(const QDateTime& dt)
{
    // Midnight is taken as a day without a time and becomes 09:00. Seconds are not looked at, so
    // 00:00:30 changes as well, while 00:01 stays.
    if (dt.isValid() && dt.time().hour() == 0 && dt.time().minute() == 0)
        return QDateTime(dt.date(), QTime(9, 0));
    return dt;
}

QDateTime quickNextTime(const QDate& recDate, int days, const QDate& today)
{
    // A record of the 10th with 7 days gives the 17th at 09:00; without a record date the days
    // count from today.
    const QDate base = recDate.isValid() ? recDate : today;
    return QDateTime(base.addDays(days), QTime(9, 0));
}

std::optional<int> intervalDays(const QDate& recDate, const QDateTime& next)
{
    if (!recDate.isValid() || !next.isValid())
        return std::nullopt;
    const QDateTime from(recDate, QTime(0, 0));
    if (from > next)
        return std::nullopt;
    // Whole days from the start of the record day: from the 3rd to the 5th at 09:00 are 205200
    // seconds, which gives 2. A time later on the record day itself gives 0.
    return int(from.secsTo(next) / 86400);
}

WarningRules loadWarningRules(const QString& iniPath)
{
    const IniFile ini(iniPath);
    WarningRules r;
    // Without the key the number is 0, which turns the count warning off in nextDateWarnings.
    r.nextNum = ini.readInteger(u"HISSETUP"_s, u"NUM"_s, 0);
    r.sat = ini.readBool(u"HISSETUP"_s, u"SAT"_s, false);
    r.sun = ini.readBool(u"HISSETUP"_s, u"SUN"_s, false);
    return r;
}

bool saveWarningRules(const QString& iniPath, const WarningRules& r)
{
    IniFile ini(iniPath);
    // The chain stops at the first failed write, so false can mean that earlier keys are already
    // stored.
    return ini.writeInteger(u"HISSETUP"_s, u"NUM"_s, r.nextNum) && ini.writeBool(u"HISSETUP"_s, u"SAT"_s, r.sat) &&
           ini.writeBool(u"HISSETUP"_s, u"SUN"_s, r.sun);
}

int rowsDueOn(const QSqlDatabase& db, const QDate& day)
{
    return db::scalar(db, kDueOnDay, {db::toDbText(QDateTime(day, QTime(23, 59, 59))), db::toDbText(day)}).toInt();
}

QStringList nextDateWarnings(const QSqlDatabase& db, const QDateTime& next, const QString& boxText,
                             const WarningRules& rules)
{
    QStringList out;
    if (!next.isValid() || boxText.trimmed().isEmpty())
        return out;
    // The weekend warnings use the text of the box, unless the count rule is on; then they name
    // the plain day without the time.
    QString dateText = boxText;
    if (rules.nextNum > 0) {
        const QString day = next.date().toString(u"yyyy-MM-dd"_s);
        dateText = day;
        const int n = rowsDueOn(db, next.date());
        // Reaching the number is enough: with 5 set, five records already on that day bring the
        // warning and four do not.
        if (n >= rules.nextNum)
            out << day + u"已经有提醒"_s + QString::number(n) + u"条，超过了您设置的数量： "_s +
                       QString::number(rules.nextNum);
    }
    if (rules.sat && next.date().dayOfWeek() == 6)
        out << dateText + u"是星期六。"_s;
    if (rules.sun && next.date().dayOfWeek() == 7)
        out << dateText + u"是星期日。"_s;
    return out;
}

// ------------------------------------------------------ the pop-up's look-ups

std::optional<RecordCustomer> customerOfRecord(const QSqlDatabase& db, qint64 historyId)
{
    QSqlQuery q = db::run(db, kCustomerOfRecord, {historyId});
    // No row comes back when the record is gone or its customer no longer exists.
    if (!q.next())
        return std::nullopt;
    return RecordCustomer{q.value(0).toInt(), q.value(1).toString()};
}

int fillBirthdayRecipients(const QSqlDatabase& db, const QList<int>& customIds)
{
    db::Transaction t(db);
    // Clearing and refilling share the transaction, so a failure brings the previous recipients
    // back.
    db::run(db, kClearRecipients);
    int written = 0;
    for (int id : customIds) {
        QSqlQuery q = db::run(db, kRecipient, {id});
        // An id without a row is passed over, so the returned count can be lower than the number
        // of ids.
        if (!q.next())
            continue;
        // The id comes first, then the six columns of kRecipient in their order, which is also the
        // column order of the insert.
        db::run(db, kInsertRecipient,
                {id, q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
        ++written;
    }
    t.commit();
    return written;
}

// The caller binds one value, the customer id.
QString contactListSql() { return kContactList.sql(); }

} // namespace qv::history
