/*
 * Turns the filters of the two SMS lists into SQL and carries out the writes on their rows. The
 * filter functions collect conditions in a ConditionList, where column names are fixed text and
 * typed text goes into the bound values. The sent log's list and its clearing share
 * sentConditions, so both follow the same filter. Writes on several rows commit once at the end,
 * and an error thrown before that leaves the transaction uncommitted. requeueFailed links the log
 * to the outbox by moving rows from s_smslog into Ready_sms.
 */
#include "SmsLists.h"

#include "DateRange.h"
#include "Db.h"
#include "Statement.h"

using namespace Qt::StringLiterals;

namespace qv::sms {

namespace {

// The test on isRead lets the affected row count tell whether the SMS was unread; a null counts as
// unread.
const db::Statement kListMarkRead{"smsLists.markRead",
                              u"update receive_Sms set isRead = 1 where sms_id = ? and "
                              u"(isRead is null or isRead <> 1)"};
const db::Statement kListDeleteReceived{"smsLists.deleteReceived", u"delete from receive_Sms where sms_id = ?"};
const db::Statement kListCustomersOfMobile{"smsLists.customersOfMobile",
                                       u"select CustomId from S_CustomInfo where mobileNo = ? order by CustomId"};
// Where several customers share both number and name, the lowest id wins, so the answer is the
// same each time.
const db::Statement kListCustomerNamed{"smsLists.customerNamed",
                                      u"select CustomId from S_CustomInfo where mobileNo = ? and CustomName = ? "
                                      u"order by CustomId limit 1"};
const db::Statement kListDeleteSent{"smsLists.deleteSent", u"delete from s_smslog where SmsLogID = ?"};
// the whole text where the log kept it, else the 200 characters of older rows
const db::Statement kListFailedRow{"smsLists.failedRow",
                               u"select coalesce(nullif(SmsText, ''), SmsInfo), MobileNo, CustomName, nodeName, "
                               u"MobileType from s_smslog where SmsLogID = ? and isOk = '否'"};
// Takes its five values in the column order of kListFailedRow; change the two together.
const db::Statement kListRequeue{"smsLists.requeue",
                             u"insert into Ready_sms (SmsInfo, MobileNo, CustomName, NodeName, MobileType) "
                             u"values (?, ?, ?, ?, ?)"};

// The conditions of a list, joined by " and " behind " where ".
struct ConditionList {
    // Parts and params grow together: each "?" needs its value at the same place in params. A
    // condition without "?", such as the one on isOk, adds no value.
    QStringList parts;
    QVariantList params;

    void equals(const QString& column, const QString& text)
    {
        if (const QString x = text.trimmed(); !x.isEmpty()) {
            parts << column + u" = ?"_s;
            params << x;
        }
    }
    void contains(const QString& column, const QString& text)
    {
        if (const QString x = text.trimmed(); !x.isEmpty()) {
            parts << column + u" like ? escape '\\'"_s;
            // The typed text is matched literally: "50%" is bound as "%50\%%", where only the
            // outer signs are wildcards.
            params << u'%' + db::likeEscape(x) + u'%';
        }
    }
    void dayRange(const QString& column, const QDate& begin, const QDate& end)
    {
        // Each end stands alone, so one date gives a range open on the other side.
        if (begin.isValid()) {
            parts << column + u" >= ?"_s;
            params << dates::firstSecondText(begin);
        }
        if (end.isValid()) {
            parts << column + u" <= ?"_s;
            params << dates::lastSecondText(end);
        }
    }
    // Without conditions the text is empty and the statement covers the whole table; for clearSent
    // that means the whole log.
    QString where() const { return parts.isEmpty() ? QString() : u" where "_s + parts.join(u" and "_s); }
};

// SentState::All adds no condition. The content is looked for in SmsInfo, which recordHandled
// fills with the first 200 characters of a message. A change here also changes what clearSent
// deletes.
ConditionList sentConditions(const SentFilter& f)
{
    ConditionList c;
    c.equals(u"mobileNo"_s, f.mobile);
    if (f.state == SentState::Sent)
        c.parts << u"isOk = '是'"_s;
    else if (f.state == SentState::Failed)
        c.parts << u"isOk = '否'"_s;
    c.dayRange(u"curTime"_s, f.begin, f.end);
    c.contains(u"CustomName"_s, f.name);
    c.equals(u"NodeName"_s, f.nodeName);
    c.contains(u"SmsInfo"_s, f.content);
    return c;
}

int deleteByIds(const QSqlDatabase& db, const db::Statement& statement, const QList<int>& ids)
{
    db::Transaction t(db);
    int n = 0;
    // An id that is already gone, or comes twice, adds 0, so the sum can be smaller than the list.
    for (int id : ids)
        n += db::run(db, statement, {id}).numRowsAffected();
    t.commit();
    return n;
}

} // namespace

ListStatement receivedStatement(const ReceivedFilter& f)
{
    ConditionList c;
    c.dayRange(u"sms_time"_s, f.begin, f.end);
    c.contains(u"CustomName"_s, f.name);
    c.equals(u"NodeName"_s, f.nodeName);
    c.equals(u"MobileNo"_s, f.mobile);
    c.contains(u"CustomCompany"_s, f.company);
    c.contains(u"sms_Content"_s, f.content);
    return {u"select * from receive_Sms"_s + c.where(), c.params};
}

bool markRead(const QSqlDatabase& db, int smsId)
{
    // False covers both an SMS that was read before and an id that does not exist.
    return db::run(db, kListMarkRead, {smsId}).numRowsAffected() == 1;
}

int deleteReceived(const QSqlDatabase& db, const QList<int>& ids)
{
    return deleteByIds(db, kListDeleteReceived, ids);
}

QList<int> customersOfMobile(const QSqlDatabase& db, const QString& number)
{
    QList<int> ids;
    QSqlQuery q = db::run(db, kListCustomersOfMobile, {number});
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

int customerNamed(const QSqlDatabase& db, const QString& number, const QString& name)
{
    // A blank number or name identifies nobody, so no query runs. Otherwise both are bound as
    // given, untrimmed, and must match exactly.
    if (number.trimmed().isEmpty() || name.trimmed().isEmpty())
        return 0;
    QSqlQuery q = db::run(db, kListCustomerNamed, {number, name});
    return q.next() ? q.value(0).toInt() : 0;
}

ListStatement sentStatement(const SentFilter& f)
{
    const ConditionList c = sentConditions(f);
    return {u"select * from s_smslog"_s + c.where(), c.params};
}

int deleteSent(const QSqlDatabase& db, const QList<int>& ids)
{
    return deleteByIds(db, kListDeleteSent, ids);
}

int clearSent(const QSqlDatabase& db, const SentFilter& f)
{
    const ConditionList c = sentConditions(f);
    db::Transaction t(db);
    // The filter is applied anew at this moment, so a matching row logged after the list was
    // loaded is deleted too.
    const int n = db::run(db, u"delete from s_smslog"_s + c.where(), c.params).numRowsAffected();
    t.commit();
    return n;
}

int requeueFailed(const QSqlDatabase& db, const QList<int>& ids)
{
    db::Transaction t(db);
    int moved = 0;
    for (int id : ids) {
        QSqlQuery q = db::run(db, kListFailedRow, {id});
        if (!q.next())
            continue; // sent, or moved by another window meanwhile
        // The values are copied out before finish() gives up the result they are read from.
        const QVariantList row{q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)};
        q.finish();
        // Insert and delete share the transaction, so the message is never in both tables or in
        // neither. An id that comes twice finds no row the second time and is not queued again.
        db::run(db, kListRequeue, row);
        db::run(db, kListDeleteSent, {id});
        ++moved;
    }
    t.commit();
    return moved;
}

QString requeuedText(int moved)
{
    return u"操作完成。\r\n共"_s + QString::number(moved) + u"条发送失败的短信移动到待发短信列表中。"_s;
}

} // namespace qv::sms
