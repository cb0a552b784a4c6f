/*
 * Builds the job text that asks the phone for the SMS of chosen days, then turns the returned XML
 * into rows of receive_Sms. readSmsFile only collects raw strings; decoding, number shortening and
 * date parsing wait until importSms, so one bad record costs only itself, while malformed XML
 * costs the whole file. importSms counts new and duplicate records, and importSummary words those
 * counts. The database is touched in importSms alone, through the three statements below.
 */
#include "SmsDownload.h"
#include "PhoneNumber.h"
#include "CallerNumber.h"

#include "CallDownload.h"
#include "PhoneBookRules.h"

#include "Db.h"
#include "Statement.h"
#include "TextOps.h"

#include <QSqlQuery>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace qv::sms_download {

namespace {

// The customer of the number with the directory joined from the side: a customer in
// no directory is still found.
const db::Statement kSmsCustomer{
    "smsDownload.customer",
    u"select S_ClassType.nodeName, S_CustomInfo.CustomName, S_CustomInfo.CustomCompany, S_CustomInfo.MobileType, "
    u"S_CustomInfo.MobileNo from S_CustomInfo left join S_ClassType on S_ClassType.ClassId = S_CustomInfo.nodeId "
    u"where S_CustomInfo.CustomId = ?"};
const db::Statement kSmsStored{"smsDownload.stored",
                               u"select 1 from receive_Sms where MobileNo = ? and sms_time = ? limit 1"};
const db::Statement kSmsAppend{
    "smsDownload.append",
    u"insert into receive_Sms (MobileNo, sms_time, sms_content, MobileType, nodeName, CustomName, CustomCompany) "
    u"values (?, ?, ?, ?, ?, ?, ?)"};

} // namespace

QString smsFilterText(const QDate& first, const QDate& last, const QTimeZone& zone)
{
    QStringList parts;
    if (first.isValid())
        parts << u"date >="_s + QString::number(qv::calls::firstMsecsOf(first, zone));
    if (last.isValid())
        parts << u"date <="_s + QString::number(qv::calls::lastMsecsOf(last, zone));
    return parts.join(u" and "_s);
}

QString smsJobText(const QString& filterText) { return u"<TSCMD=1/><WHERE=%1/>"_s.arg(filterText); }

SmsFile readSmsFile(const QByteArray& bytes)
{
    SmsFile out;
    QXmlStreamReader r(qv::tel::declaredText(bytes));
    if (!r.readNextStartElement() || r.name() != u"downloadsms"_s) {
        out.status = SmsFile::BadFormat;
        return out;
    }
    // Counts children of any name, so a root holding just foreign elements ends as Ok with no
    // records, and NoRecords means the root had no child at all.
    int children = 0;
    while (r.readNextStartElement()) {
        ++children;
        if (r.name() != u"smsrec"_s) {
            r.skipCurrentElement();
            continue;
        }
        SmsRecord rec;
        while (r.readNextStartElement()) {
            const auto name = r.name();
            QString* field = name == u"smsinfo"_s ? &rec.smsinfo
                             : name == u"mobileno"_s ? &rec.mobileno
                             : name == u"smstime"_s  ? &rec.smstime
                                                     : nullptr;
            // Read even when no field wants it, as this moves the reader past the element; nested
            // tags are folded into the text instead of raising an error.
            const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
            if (field)
                *field = text;
        }
        out.records << rec;
    }
    // The loops end the same way at a closing tag and at a parse error, so the error is asked for
    // here: a file cut off in its third record returns none, not two.
    if (r.hasError()) {
        out.status = SmsFile::BadFormat;
        out.records.clear();
    } else if (children == 0) {
        out.status = SmsFile::NoRecords;
    }
    return out;
}

QString smsText(const QString& base64, QString* error)
{
    // Whitespace around the text would count as a decoding error, hence the trim.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        if (error)
            *error = u"Invalid Base64 text"_s;
        return base64;
    }
    return QString::fromUtf8(*decoded);
}

// Lengths are taken after nationalNumber, and both cuts leave 11 characters (14 - 3, 13 - 2); any
// other length passes unchanged.
QString smsNumber(const QString& number)
{
    const QString n = qv::nationalNumber(number);
    if (n.size() == 14)
        return n.mid(3);
    if (n.size() == 13)
        return n.mid(2);
    return n;
}

ImportResult importSms(const QSqlDatabase& db, const QList<SmsRecord>& records, const ImportHooks& hooks)
{
    ImportResult r;
    int done = 0;
    const int count = static_cast<int>(records.size());
    for (const SmsRecord& rec : records) {
        if (hooks.progress)
            hooks.progress(++done, count);
        // Fresh for each record, since smsText writes it only on failure; the failure is reported
        // and the undecoded text still goes on to the import.
        QString error;
        const QString text = smsText(rec.smsinfo, &error);
        if (!error.isEmpty() && hooks.message)
            hooks.message(error + u"!"_s);
        const QString number = smsNumber(rec.mobileno);
        const QString time = rec.smstime.trimmed();
        if (number.isEmpty() || time.isEmpty())
            continue;
        // Inside the loop, so an unreadable date or a database error is reported and the next
        // record still gets its turn.
        try {
            bool ok = false;
            const QDateTime at = db::parseDateTime(time, &ok);
            if (!ok || !at.isValid())
                throw db::DbError(u"日期不能转换："_s + time);
            const QString stored = db::toDbText(at);
            // Rows go in one at a time, so this also finds a repeat within the same download.
            if (db::run(db, kSmsStored, {number, stored}).next()) {
                ++r.duplicates;
                continue;
            }
            QString carrier = GetMobileCarrier(number);
            QString nodeName = u"未知"_s, customName = u"未知"_s, company = u"未知"_s;
            // the first customer (by id) whose mobile field holds the number, however it is written there
            for (const int id : qv::numbers::customersHoldingNumber(db, number)) {
                QSqlQuery c = db::run(db, kSmsCustomer, {id});
                if (!c.next() || !qv::numbers::fieldHoldsNumber(c.value(4).toString(), number))
                    continue;
                // The customer's values replace all the defaults, so a customer without a
                // directory gives an empty nodeName, not 未知.
                nodeName = c.value(0).toString();
                customName = c.value(1).toString();
                company = c.value(2).toString();
                carrier = c.value(3).toString();
                break;
            }
            db::run(db, kSmsAppend, {number, stored, text.left(200), carrier, nodeName, customName, company});
            ++r.added;
        } catch (const db::DbError& e) {
            if (hooks.message)
                hooks.message(u"insert error:\n\r"_s + e.text());
        }
    }
    return r;
}

QString importSummary(const ImportResult& r)
{
    return u"下载完成，新短信："_s + QString::number(r.added) + u"，重复短信："_s + QString::number(r.duplicates);
}

} // namespace qv::sms_download
