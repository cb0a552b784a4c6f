#pragma once
// The SMS outbox Ready_sms and what the send loops write: duplicate removal, the
// waiting count and time estimate, claiming the next row for one run, and the
// record of a handled message (log row, removal from the queue, the customers'
// dates) in one transaction. Also the pacing values of SmsCount.xml and the split
// of a text into what the devices take. Plain functions on a connection; they
// show nothing and throw qv::db::DbError.
//
// A row a run has claimed carries its mark in sendMark until the message is
// recorded. A mark that outlives its run (the program was killed between the
// device's answer and the record) means the message may have gone out: such rows
// are never sent again by a loop; the user decides (requeueInterrupted,
// dropInterrupted).
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class QRandomGenerator;

namespace qv::sms {

// The carrier filter of the outbox: "全部", "联通" or "移动".
QString outboxSql(const QString& carrier, QVariantList& params);

// Removes the older rows of every pair of number and text; the number removed.
int removeExactDuplicates(const QSqlDatabase& db);
// Ids of every row but the newest of its mobile number, ascending.
QList<int> numberDuplicateIds(const QSqlDatabase& db);
// Removes every row but the newest of its mobile number; the number removed.
int removeNumberDuplicates(const QSqlDatabase& db);
// Empties the outbox.
void clearOutbox(const QSqlDatabase& db);
// Removes the rows with these ids, in one transaction.
void deleteRows(const QSqlDatabase& db, const QList<int>& ids);

// Rows waiting to be sent under the filter (claimed rows not counted).
int waitingCount(const QSqlDatabase& db, const QString& carrier);
// True when a row is waiting under the filter.
bool anyWaiting(const QSqlDatabase& db, const QString& carrier);
// "目前待发短信共" n "条，需用时约" h "小时" m "分钟" s "秒": n × (interval + 4) seconds.
QString waitingText(int rows, int intervalSeconds);

struct OutboxRow {
    int id = 0;
    QString text;
    QString number;
    QString nodeName;
    QString customName;
    QString carrier;
};

// A mark of a run: unique to the run, with the time it began.
QString newRunMark(const QDateTime& now);
// Claims the first waiting row under the filter for the run with this mark by one
// atomic update, and reads it; nothing when no row is waiting. A row another run
// claimed meanwhile is never returned.
std::optional<OutboxRow> claimNext(const QSqlDatabase& db, const QString& carrier, const QString& mark);
// Gives a claimed row back to the queue (the message was not handed to a device).
void releaseClaim(const QSqlDatabase& db, int id, const QString& mark);

// What one handled message writes, in one transaction: the log row (the first 200
// characters of the text), the removal of the queue row, and for a sent message
// today's date as LastSmsDate and alarmDate of every customer with that mobile
// number. Throws DbError with nothing written; the claimed row then stays marked.
void recordHandled(const QSqlDatabase& db, const OutboxRow& row, bool sent, int seconds, const QString& sender,
                   const QDate& today);

// Rows claimed by a run that is not this one (markOfThisRun may be empty).
QList<OutboxRow> interruptedRows(const QSqlDatabase& db, const QString& markOfThisRun = {});
// Puts those rows back in the queue, to be sent again; the number put back.
int requeueInterrupted(const QSqlDatabase& db, const QString& markOfThisRun = {});
// Removes those rows from the queue without logging them; the number removed.
int dropInterrupted(const QSqlDatabase& db, const QString& markOfThisRun = {});

// ---- pacing ----

// The whole number of a box's text, 0 when it is not one.
int wholeOr0(const QString& text);
// The wait between two messages: shortest when longest is not greater, else a
// whole number from shortest + 1 to longest.
int drawWait(int shortest, int longest, QRandomGenerator& rng);

// The texts of the four pacing boxes, as SmsCount.xml keeps them.
struct Pacing {
    QString totalCount = QStringLiteral("99"); // 群发数
    QString waitMin = QStringLiteral("51");    // 暂停分钟
    QString interval = QStringLiteral("35");   // 间隔秒
    QString interval2 = QStringLiteral("35");  // 间隔秒2
    bool operator==(const Pacing&) const = default;
};
// Reads the file; the defaults when it is missing or unreadable.
Pacing readPacing(const QString& path);
// Writes the file (GB2312 XML, root "短信群发设置", child "MyNode"); false when it
// cannot be written.
bool writePacing(const QString& path, const Pacing& p);

// ---- what the devices take ----

struct SendPlan {
    bool ucs2 = false;
    QStringList parts; // one entry: a message in one part
};
// The modem: one part up to 70 UTF-16 units (160 in the GSM alphabet), else parts
// of 67 (153). An empty text has no parts.
SendPlan modemPlan(const QString& text);
// The wireless desk phone: independent SMS of up to 70 UTF-16 units each, never
// splitting a surrogate pair.
SendPlan deskPhonePlan(const QString& text);

} // namespace qv::sms
