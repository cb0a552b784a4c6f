/*
 * Turns what the dialing windows hold as text into numbers, commands and lengths, and writes a
 * dial and its end to the database. A dial string goes through dialStringRefusal before serialDial
 * builds a command from it, because serialDial inserts it unchanged. recordDial returns the record
 * id that recordCallEnd later needs, with callLength supplying the length in between. The two
 * record functions group the smaller writes in one transaction each. The functions keep no state
 * between calls, so the caller holds the id and the start of the call.
 */
#include "DialUpRules.h"

#include "CallRecording.h"
#include "Db.h"
#include "FieldNumbers.h"
#include "Statement.h"
#include "UnitDM.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

// The placeholders in these statements are filled by position, so a change to a column list needs
// the same change in the value list at the run call.
const qv::db::Statement kAppendDialRecord{"dialup.appendRecord",
    u"insert into s_telRecord (customId, userDefField1, userDefField2, userDefField10) values (?, ?, ?, ?)"};
const qv::db::Statement kCallEnd{"dialup.callEnd",
    u"update s_telRecord set RecordTime = ? where TelRecordID = ?"};
// Serves both the dial, with 0 seconds, and the end of the call, with its real length.
const qv::db::Statement kCustomerAfterCall{"dialup.customerAfterCall",
    u"update s_custominfo set LastTraceDate = ?, AlarmDate = ?, MyInt2 = ? where CustomID = ?"};
const qv::db::Statement kMoveCustomer{"dialup.moveCustomer",
    u"update s_custominfo set nodeid = ? where CustomID = ?"};
const qv::db::Statement kDirectoryName{"dialup.directoryName",
    u"select nodeName from S_ClassType where classid = ?"};
// In SQL a comparison with NULL is not true, so rows without a recNo are left out too. The id
// settles the order of records with the same time.
const qv::db::Statement kContactRecords{"dialup.contactRecords",
    u"select CHistoryID, recTime, whoDo, recSubject, howDo, isDone, nextTime, NextContent, recNo "
    u"from s_customHistory where recNo <> 'notice' and recNo <> 'remark' and customId = ? "
    u"order by recTime desc, CHistoryID desc"};

// QChar::isDigit would also accept digits of other scripts, such as full-width ones; only ASCII
// digits may pass into a command.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QString columnText(sqlite3_stmt* st, int col)
{
    // The text has to be fetched before its byte count, since sqlite3_column_text may convert the
    // value and so change its size. A NULL column gives a null QString.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(st, col)) : QString();
}

} // namespace

NumberList numberList(const QString& mobileNo, const QString& telNo, const QString& telCode)
{
    NumberList r;
    r.areaCode = telCode.trimmed();
    // the numbers of both fields: a number written in groups is one run, an area code
    // written apart in front its own; a number with a letter in it stays as written
    QStringList runs;
    for (const QString& field : {mobileNo, telNo})
        for (const qv::FieldNumber& n : qv::numbersInField(field)) {
            // A number with letters is not split, so its area code stays part of the written form.
            if (n.letters) {
                runs << n.written;
                continue;
            }
            if (!n.areaCode.isEmpty())
                runs << n.areaCode;
            runs << n.number;
        }
    for (QString run : runs) {
        if (run == telCode)
            continue;
        // With telCode "0755", the run "075512345678" is listed as "12345678".
        if (!telCode.isEmpty()) {
            if (run.size() > telCode.size() && run.startsWith(telCode))
                run = run.mid(telCode.size());
        } else if ((run.size() == 3 || run.size() == 4) && run.startsWith(u'0')) {
            // When several runs look like an area code, the last one stays in areaCode, while each
            // of them remains in the list.
            r.areaCode = run;
            r.areaCodeFound = true;
        }
        r.numbers << run;
    }
    if (r.numbers.size() == 1)
        r.selected = 0;
    else if (r.numbers.size() > 1)
        r.selected = r.numbers.first().startsWith(u'0') && r.numbers.first() == r.areaCode ? 1 : 0;
    return r;
}

std::optional<MobileWhere> mobileWhere(const QString& number)
{
    if (!DM_ADOConn)
        return std::nullopt;
    MobileWhere w;
    QString postCode;
    // For "13912345678" the look-up gets "1391234". The postal code is demanded by the call but
    // not handed on.
    if (!DM_ADOConn->GetMobileWhere(number.left(7), w.province, w.city, postCode, w.areaCode))
        return std::nullopt;
    return w;
}

QString dialStringRefusal(const QString& dial)
{
    // Spaces at the ends are forgiven here, so the caller has to send the trimmed string; a space
    // inside is refused.
    const QString s = dial.trimmed();
    if (s.isEmpty())
        return u"请选择要拨打的号码。"_s;
    for (QChar c : s)
        if (!isDigit(c) && c != u',' && c != u'*' && c != u'#')
            return u"拨打的号码只能为数字，逗号，*，#"_s;
    return {};
}

PhoneLink phoneLinkOf(const QString& mobileType)
{
    if (mobileType.isEmpty() || mobileType == u"常规"_s)
        return PhoneLink::Serial;
    if (mobileType == u"安卓(Wifi)"_s)
        return PhoneLink::AndroidWifi;
    if (mobileType == u"苹果(Wifi)"_s)
        return PhoneLink::IphoneWifi;
    if (mobileType == u"安卓蓝牙"_s)
        return PhoneLink::AndroidBluetooth;
    // A setting that matches none of the known texts exactly is not treated as a serial phone, so
    // nothing is sent to a port by mistake.
    return PhoneLink::Unsupported;
}

SerialDial serialDial(const QString& dial, bool cdmaDeskPhone, bool gsmDeskPhone)
{
    // If both boxes are ticked, CDMA wins. "123" becomes "AT+CALLOUT=123" followed by a carriage
    // return.
    if (cdmaDeskPhone)
        return {MobileDialKind::CdmaDesk, u"AT+CALLOUT="_s + dial + u'\r', u"您选择的是电信无线座机类型拨号。"_s};
    if (gsmDeskPhone)
        return {MobileDialKind::GsmDesk, u"AT^CRMD"_s + dial + u'\r', u"您选择的是GSM无线座机类型拨号。"_s};
    // In the AT command set the closing semicolon asks for a voice call rather than a data call.
    return {MobileDialKind::SerialPhone, u"ATDT"_s + dial + u";\r"_s, {}};
}

bool wifiAppCannotHangUp(const QString& version) { return QString::compare(version, u"2.5"_s) <= 0; }

QString callTimeText(qint64 seconds)
{
    // the one form of a call's length, as RecordTime holds it
    return elapsedText(seconds, regionalLongTimeFormat());
}

CallLength callLength(const QDateTime& start, const QDateTime& now, std::optional<qint64> reported)
{
    CallLength r;
    r.seconds = start.isValid() ? std::max<qint64>(0, start.secsTo(now)) : 0;
    // A reported 0 replaces the clock's value as well: 40 seconds since the start with a report of
    // 0 gives 0. A negative report is ignored.
    if (reported && *reported >= 0)
        r.seconds = *reported;
    // the one form of RecordTime, as the batch dialer and the call-log download write it
    r.recordTime = elapsedText(r.seconds, regionalLongTimeFormat());
    return r;
}

bool unconfirmedModemCall(MobileDialKind kind, bool connected, std::optional<qint64>& reported)
{
    if (kind != MobileDialKind::SerialPhone || connected || reported)
        return false;
    // Filling in the value also makes a second call for the same end return false, so the caller's
    // memo line appears once.
    reported = 0;
    return true;
}

std::optional<qint64> customerId(const QString& text)
{
    bool ok = false;
    // Empty text, text with letters and numbers beyond 64 bits all fail the conversion and count
    // as no customer.
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

qint64 appendDialRecord(const QSqlDatabase& db, qint64 customId, const QString& dial, const QString& direction,
                        const QDateTime& now)
{
    QSqlQuery q = qv::db::run(db, kAppendDialRecord, {customId, dial, direction, qv::db::toDbText(now)});
    // The id is read from the query that did the insert, before another statement can run on the
    // connection.
    return q.lastInsertId().toLongLong();
}

void writeCallEnd(const QSqlDatabase& db, qint64 telRecordId, const QString& recordTime)
{
    qv::db::run(db, kCallEnd, {recordTime, telRecordId});
}

void updateCustomerAfterCall(const QSqlDatabase& db, qint64 customId, qint64 seconds, const QDateTime& now)
{
    const QString at = qv::db::toDbText(now);
    qv::db::run(db, kCustomerAfterCall, {at, at, seconds, customId});
}

qint64 recordDial(const QSqlDatabase& db, std::optional<qint64> customId, const QString& dial,
                  const QString& direction, const QDateTime& now)
{
    qv::db::Transaction t(db);
    // A dial without a customer is still recorded, under customer id -1.
    const qint64 id = appendDialRecord(db, customId.value_or(-1), dial, direction, now);
    if (customId) {
        updateCustomerAfterCall(db, *customId, 0, now);
    }
    // Reached only when both writes succeeded; an exception from either skips the commit.
    t.commit();
    return id;
}

void recordCallEnd(const QSqlDatabase& db, qint64 telRecordId, std::optional<qint64> customId,
                   const CallLength& length, const QDateTime& now)
{
    qv::db::Transaction t(db);
    writeCallEnd(db, telRecordId, length.recordTime);
    if (customId) {
        updateCustomerAfterCall(db, *customId, length.seconds, now);
    }
    t.commit();
}

void moveCustomer(const QSqlDatabase& db, qint64 customId, qint64 nodeId)
{
    qv::db::run(db, kMoveCustomer, {nodeId, customId});
}

QString directoryName(const QSqlDatabase& db, qint64 nodeId)
{
    return qv::db::scalar(db, kDirectoryName, {nodeId}).toString();
}

QString contactTimeText(const QString& stored)
{
    static const QRegularExpression storedForm(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"_s);
    // The first 16 characters drop the seconds: "2024-05-01 09:30:15" becomes "2024-05-01 09:30".
    return storedForm.match(stored).hasMatch() ? stored.left(16) : stored;
}

QList<ContactRecord> contactRecords(const QSqlDatabase& db, qint64 customId)
{
    QList<ContactRecord> out;
    if (sqlite3* h = qv::db::rawHandle(db)) {
        // straight from SQLite: every dial shows the customer's records
        const QByteArray sql = kContactRecords.sql().toUtf8();
        sqlite3_stmt* st = nullptr;
        // Reads the connection's latest error at the moment it is called, so no other statement
        // may run between the failure and the call.
        const auto fail = [&] {
            return qv::db::DbError(QString::fromUtf8(sqlite3_errmsg(h)), qv::db::DbError::Kind::Statement,
                                   sqlite3_extended_errcode(h), kContactRecords.sql());
        };
        // A failed prepare leaves st null, so there is nothing to finalize before the throw.
        if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            throw fail();
        // SQLite counts parameters from 1 but result columns from 0.
        sqlite3_bind_int64(st, 1, customId);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            ContactRecord r;
            r.id = sqlite3_column_int64(st, 0);
            r.recTime = columnText(st, 1);
            r.whoDo = columnText(st, 2);
            r.recSubject = columnText(st, 3);
            r.howDo = columnText(st, 4);
            r.isDone = sqlite3_column_int(st, 5) != 0;
            r.nextTime = columnText(st, 6);
            r.nextContent = columnText(st, 7);
            r.recNo = columnText(st, 8);
            out << r;
        }
        // Finalized before the result is checked, so the statement is released on the error path
        // too; rc still holds the last step's outcome.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw fail();
        return out;
    }
    // Used when the connection gives no raw handle. It reads the same columns by position, so a
    // change to the select list has to be made in both loops.
    QSqlQuery q = qv::db::run(db, kContactRecords, {customId});
    while (q.next()) {
        ContactRecord r;
        r.id = q.value(0).toLongLong();
        r.recTime = q.value(1).toString();
        r.whoDo = q.value(2).toString();
        r.recSubject = q.value(3).toString();
        r.howDo = q.value(4).toString();
        r.isDone = q.value(5).toInt() != 0;
        r.nextTime = q.value(6).toString();
        r.nextContent = q.value(7).toString();
        r.recNo = q.value(8).toString();
        out << r;
    }
    return out;
}

} // namespace qv::tel
