#pragma once
// The upload of a contact record's next contact into the calendar of a phone that
// runs the phone app on the WLAN: one calendar record sent over a PhoneTcpExchange
// of job 3, in pieces of 1024 characters, each answered "OK", ended by the quit line
// answered "bye". Used by the contact-record editor after its save and by the
// contact-history query.
//
// The rules (record, times, description) are plain functions; exchangeCalendar
// runs the exchange on the calling thread; UpWifiCalendar looks the phone's
// address up (UI thread) and runs the exchange on a worker behind a progress box
// that can cancel, so the window stays usable while the phone is slow.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>

class QWidget;

namespace qv::phonelink {
class PhoneTcpExchange;
}

namespace qv::history {

struct CalendarEntry {
    QString title;       // the record's NextContent
    QString description; // uploadDescription
    QDateTime start;     // nextTime
    QDateTime end;       // nextTime + 1800 s
    bool allDay = false; // nextTime at exactly 00:00:00
};
// The entry of a contact record's next contact.
CalendarEntry calendarEntry(const QString& nextContent, const QDateTime& nextTime, const QString& description);

// The calendar's times: the local time taken as UTC, in milliseconds since 1970;
// an all-day entry runs from its day's midnight to the next midnight, any other
// is shifted by a fixed 8 hours (the phone's calendar reads UTC+8), whatever the
// machine's own zone.
inline constexpr qint64 kFixedShiftSeconds = 28800;
qint64 calendarStartMillis(const CalendarEntry& e);
qint64 calendarEndMillis(const CalendarEntry& e);

// "<title=..../><des=..../><start=../><end=../><allday=n/><alarm=1/><min=10/><method=1/>",
// title and description as base64 of their UTF-8.
QString calendarRecord(const CalendarEntry& e);
// The record in pieces of 1024 characters.
inline constexpr int kPieceLength = 1024;
QStringList calendarPieces(const QString& record);

// The description uploaded with a contact record: the record's date and subject
// (and content), then the customer's directory, name and the given ones of title,
// city, company, addresses, interest, mobile and telephone, one a line. The customer
// is read by its id; *customerFound is false (and the text ends after the record's
// lines) when there is none. Throws qv::db::DbError.
struct RecordForUpload {
    int customId = -1;
    QDateTime recTime;
    QString recSubject;
    QString recContent;
};
QString uploadDescription(const QSqlDatabase& db, const RecordForUpload& r, bool* customerFound);
// What the caller shows when the customer is gone.
inline constexpr char16_t kCustomerGoneText[] = u"出错提示：语法错误。";

struct UploadResult {
    bool ok = false;
    QString reason; // empty when nothing was set
};

// The exchange with the phone at ip:port (job 3, the record, the quit line); the
// socket is closed after it whatever the outcome. Runs on the calling thread.
UploadResult exchangeCalendar(phonelink::PhoneTcpExchange& x, const QString& phone, const QString& ip, quint16 port,
                              const QString& record);

// Read time-out of the upload's exchange (30000 ms; tests shorten it).
int calendarReadTimeout();
void setCalendarReadTimeout(int ms);

// Whether a phone app answered the WLAN handshake; when none has, the phones are
// asked again and up to 8 rounds are waited for an answer, events served meanwhile.
bool waitForPhoneHandshake();
// The length of a round (100 ms; tests shorten it).
void setHandshakeRoundMs(int ms);
// The online phone to upload to: the only one, or the one picked in the phone
// chooser "请选择手机" when there are several; empty when none.
QString choosePhone(QWidget* owner);

// The whole upload to the named online phone: its address from the device link
// (none: "没有找到该手机：" and no connection), then the exchange on a worker under
// a progress box owned by owner (nullptr: none, the call waits).
UploadResult UpWifiCalendar(QWidget* owner, const QString& phone, const CalendarEntry& e);

} // namespace qv::history
