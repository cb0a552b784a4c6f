#pragma once
// The phone app's call log brought into s_telRecord: the date filter the phone is sent,
// the line exchange of job 9 (run on a worker thread), and the storing of the records,
// all of one download in one transaction at its end.
//
//   QList<PhoneCall> calls = runCallExchange(x, ip, port, callFilterText(first, last), hooks).calls;
//   storeDownloadedCalls(db, calls, cities);
#include "CityTable.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTimeZone>
#include <atomic>
#include <functional>
#include <optional>

namespace qv::phonelink {
class PhoneTcpExchange;
}

namespace qv::calls {

// ---- the filter the phone is sent ----

// Milliseconds since 1970 of the day's local midnight, and of its last second (23:59:59),
// in the zone (the system's unless a test names one).
qint64 firstMsecsOf(const QDate& day, const QTimeZone& zone = QTimeZone::systemTimeZone());
qint64 lastMsecsOf(const QDate& day, const QTimeZone& zone = QTimeZone::systemTimeZone());
// "Calls.DATE >=<first>", "Calls.DATE <=<last>", both joined by " and ", or empty.
QString callFilterText(const QDate& first, const QDate& last,
                       const QTimeZone& zone = QTimeZone::systemTimeZone());

// ---- one record of the phone ----

struct PhoneCall {
    QDateTime start{};
    QString number{};
    QString type{};     // "2" outgoing, "1" incoming
    QString duration{}; // whole seconds, may be empty
};

// A decoded record line "<date=.../><number=.../><type=n/><duration=n/>"; nothing and
// the message to show ("处理数据出错：" ...) when it does not match or its date does not
// convert.
std::optional<PhoneCall> parseCallRecord(const QString& line, QString* message);

// "手机去电" for type 2, "手机来电" for type 1 with a duration other than "0", else "未接手机来电".
QString downloadDirection(const PhoneCall& c);

// The number classified for the call log.
struct CallNumber {
    enum Kind { Mobile, Desk, Other };
    Kind kind = Other;
    QString mobile; // Mobile: the 11 digits
    QString area;   // Desk: the area code of city.xml
    QString desk;   // Desk: the 8 digits after it; Other: the number as received
};
CallNumber classifyCallNumber(const QString& number, const qv::CityTable& cities);

// "0" for no talk time, else the seconds as "hh:nn:ss".
QString downloadedRecordTime(const QString& duration);

// The seconds either side of a stored call of the same number within which a
// downloaded call counts as that call.
inline constexpr int kSameCallSeconds = 68;

// The customer whose mobile or desk field holds the number (the first by id), as the
// call log's customId; "-1" when none. Throws DbError.
QString customerOfCallNumber(const QSqlDatabase& db, const CallNumber& n);

struct StoreResult {
    int stored = 0;
    int skipped = 0; // already stored
};
// Stores the calls in one transaction (all or none): each skipped when a stored call of
// its number started within kSameCallSeconds either side, else stored with its
// direction, number parts, customer and duration, userDefField7 "1". Throws DbError
// (nothing stored).
StoreResult storeDownloadedCalls(const QSqlDatabase& db, const QList<PhoneCall>& calls, const qv::CityTable& cities);

// ---- the exchange (on a worker thread) ----

struct ExchangeHooks {
    // A bad record's message; the download goes on.
    std::function<void(const QString&)> recordError{};
    // Lines done of the count.
    std::function<void(int done, int count)> progress{};
    // Raised by the progress box's cancel.
    const std::atomic_bool* cancel = nullptr;
    // The pause after the quit line.
    int quitWaitMs = 200;
};

struct ExchangeResult {
    enum Status {
        Completed,      // "bye" read: calls are to be stored
        Cancelled,      // the quit line sent: the calls so far are to be stored
        ConnectFailed,  // message "连接出错：\r\n" + error
        TransportError, // a read or write failed: nothing is stored; message the error text
        BadCount,       // message "返回码错误：" + the reply
    };
    Status status = Completed;
    QString message;
    int count = 0;
    QList<PhoneCall> calls;
    bool storesCalls() const { return status == Completed || status == Cancelled; }
};

// Connects, sends job 9 with the filter, reads the count and then one record per "goon"
// until "bye"; the cancel flag ends it with the quit line.
ExchangeResult runCallExchange(qv::phonelink::PhoneTcpExchange& x, const QString& host, quint16 port,
                               const QString& filterText, const ExchangeHooks& hooks);

} // namespace qv::calls
