#pragma once
// The SMS of the phone app brought into receive_Sms: the date filter the phone is
// sent (job 1), the records of testdownsms.xml, and their import, each SMS written on
// its own (an SMS written before a later failure stays).
#include "DownMobileRecords.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTimeZone>
#include <functional>

namespace qv::sms_download {

// "date >=<first>", "date <=<last>", both joined by " and ", or empty: the chosen days'
// local midnight and last second, as the call-log download sends them.
QString smsFilterText(const QDate& first, const QDate& last,
                      const QTimeZone& zone = QTimeZone::systemTimeZone());
// "<TSCMD=1/><WHERE=" + filter + "/>"
QString smsJobText(const QString& filterText);

struct SmsRecord {
    QString smsinfo; // Base64 of the text's UTF-8
    QString mobileno;
    QString smstime;
};
struct SmsFile {
    enum Status { Ok, BadFormat, NoRecords };
    Status status = Ok;
    QList<SmsRecord> records; // one per smsrec (an empty one gives empty fields)
};
// The records of an SMS download ("数据格式有误！" for BadFormat, "没有数据！" for NoRecords).
SmsFile readSmsFile(const QByteArray& bytes);

// The text of an SMS: its Base64 decoded as UTF-8; on a decoding error the error's
// text (shown followed by "!") and the text as received.
QString smsText(const QString& base64, QString* error);
// A number of 14 characters loses its first 3, one of 13 its first 2 (a country code).
QString smsNumber(const QString& number);

struct ImportHooks {
    // A message for the user: the decoding error + "!", "insert error:\n\r" + text.
    std::function<void(const QString&)> message{};
    std::function<void(int done, int count)> progress{};
};
struct ImportResult {
    int added = 0;
    int duplicates = 0;
};
// Imports the records: a record without number or time is skipped; one whose number
// and time are stored already is a duplicate; the others are written one by one with
// the customer's directory, name, company and carrier (a number of no customer: the
// carrier by the number and "未知"), the text cut to 200 characters. A write that fails
// is reported and counted neither way.
ImportResult importSms(const QSqlDatabase& db, const QList<SmsRecord>& records, const ImportHooks& hooks = {});

// "下载完成，新短信：" n "，重复短信：" m
QString importSummary(const ImportResult& r);

} // namespace qv::sms_download
