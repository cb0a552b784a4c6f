#pragma once
// The SMS outbox Ready_sms and what the send loops write: duplicate removal, the
// waiting count and time estimate, claiming the next row for one run, and the
// record of a handled message (log row, removal from the queue, the customers'
// dates) in one transaction. Also the pacing values of SmsCount.xml and the split
// of a text into what the devices take. Plain functions on a connection; they
// show nothing and throw qv::db::DbError.
//
// A row is marked in two stages. A run claims it (its mark in sendMark) before
// anything goes to the device; each part is then marked handed over once the
// device has prompted for it (partsHanded) and marked sent once the device
// confirmed it (partsSent). A mark that outlives its run (the program was killed)
// is settled at the next start (settleInterrupted): a row never handed over goes
// back to the queue, a row whose every part was confirmed is logged as sent, a
// row whose confirmed parts are all it handed over goes back to send the rest; a
// row with a part handed over but not confirmed may have gone out, and the user
// decides (requeueInterrupted, logInterruptedAsFailed).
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

// The parts of a row as a device took them. device: "modem" or "desk".
struct PartsState {
    QString device;
    int reference = 0;
    int total = 0;
    QList<int> handed; // handed over after the device's prompt
    QList<int> sent;   // confirmed by the device
    bool anyHanded() const { return !handed.isEmpty(); }
    // a part handed over without the device's answer: it may have gone out
    bool uncertain() const;
    // every part of the split confirmed
    bool complete() const;
    bool operator==(const PartsState&) const = default;
};
// "1,2" and back; what is not a part number is left out.
QString partList(const QList<int>& parts);
QList<int> parsePartList(const QString& text);

struct OutboxRow {
    int id = 0;
    QString text;
    QString number;
    QString nodeName;
    QString customName;
    QString carrier;
    PartsState parts;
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
// characters of the text for the list, the whole text for sending it again), the removal of the queue row, and for a sent message
// today's date as LastSmsDate and alarmDate of every customer with that mobile
// number. Throws DbError with nothing written; the claimed row then stays marked.
void recordHandled(const QSqlDatabase& db, const OutboxRow& row, bool sent, int seconds, const QString& sender,
                   const QDate& today);

// The second stage of the mark, on a row this run claimed: its parts state after a
// part was handed over (its prompt came) or confirmed. False when the row is no
// longer this run's; throws DbError.
bool markParts(const QSqlDatabase& db, int id, const QString& mark, const PartsState& parts);

// Rows claimed by a run that is not this one (markOfThisRun may be empty).
QList<OutboxRow> interruptedRows(const QSqlDatabase& db, const QString& markOfThisRun = {});

// What the start does with the rows of an interrupted run.
struct Settled {
    int requeued = 0;        // never handed over: back in the queue as they were
    int resumed = 0;         // some parts confirmed, none in doubt: back to send the rest
    int loggedSent = 0;      // every part confirmed: logged as sent
    QList<OutboxRow> uncertain; // a part handed over without an answer: for the user
};
// Settles the rows of interrupted runs in one transaction (see above); the rows
// in doubt keep their mark. today: the date stamped on the customers of a sent one.
Settled settleInterrupted(const QSqlDatabase& db, const QString& markOfThisRun, const QString& sender,
                          const QDate& today);
// Puts the rows of interrupted runs back in the queue; the parts they had
// confirmed are kept, so a run sends only the others. The number put back.
int requeueInterrupted(const QSqlDatabase& db, const QString& markOfThisRun = {});
// Logs the rows of interrupted runs as not sent ("否") and removes them from the
// queue, in one transaction; the sent-SMS log can queue them again. The number logged.
int logInterruptedAsFailed(const QSqlDatabase& db, const QString& markOfThisRun, const QString& sender);
// "13800138000", or with parts confirmed "13800138000（已发出第1部分，共2部分）".
QString interruptedLine(const OutboxRow& row);
// The start's question about the rows in doubt (their first ten lines).
QString interruptedQuestion(const QList<OutboxRow>& rows);

// The number as it goes to the device: blanks and dashes removed. Empty, with the
// reason, when what is left is not a number a device takes (digits with at most one
// leading "+", three characters or more).
QString sendableNumber(const QString& number, QString* reason = nullptr);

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
