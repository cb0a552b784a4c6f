#pragma once
// The rules of the windows that put messages into the outbox: the single SMS, the
// number list, the queued-SMS editor and the group send. Plain functions on a
// connection; they show nothing and throw qv::db::DbError. Every number, name and
// text goes in as a bound value.
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace qv::sms {

// ---- texts ----

// True when the text holds a character above code 127 (a Chinese message).
bool hasWideChar(const QString& text);
// "(中文：n/70)" or "(英文：n/160)", n in UTF-16 code units.
QString counterText(const QString& text);
// The question before a text that goes out in parts, or empty.
QString longTextQuestion(const QString& text);
// A template chosen into the memo: it replaces a memo of more than 14 characters
// and is appended to a shorter one (a greeting stays in front).
QString withTemplate(const QString& memo, const QString& chosen);

// ---- the single SMS ----

// The fields of a number field: split at ";" and trimmed; the empty field after a
// closing ";" is dropped, every other empty field stays (and is refused).
QStringList numberFields(const QString& text);
// The carrier by the number's prefix (after "+86", or "86" before a "1"): "联通",
// "移动", or "未知".
QString carrierOf(const QString& number);

struct NumberInfo {
    QString number{};
    QString nodeName = QStringLiteral("未知");
    QString customName = QStringLiteral("未知");
    QString carrier = QStringLiteral("未知");
};
// The customer a single SMS is written to (opened from that customer's windows) and
// the number handed over with it.
struct NumberHolder {
    int customId = 0; // none when 0 or less
    QString number{};
};
// What the single SMS shows for one number: the customer's directory, name and
// carrier when a customer has that mobile number, else "未知" and the carrier by
// the prefix. ";" is taken out of every value. The number handed over with a holder
// is that holder's (a number several customers share names the one the window was
// opened for); any other number is looked up by itself.
NumberInfo lookupNumber(const QSqlDatabase& db, const QString& number, const NumberHolder& holder = {});
// The holder of each number field, in order: the first holder not yet taken whose
// number is the field's (two rows of one number keep their two customers), none for a
// field no holder came with.
QList<NumberHolder> holdersOfFields(const QStringList& fields, const QList<NumberHolder>& holders);

// One row of the outbox as the compose windows queue it.
struct QueuedSms {
    QString text{}, number{}, nodeName{}, customName{}, carrier{};
};
// Queues one row per entry, all or none (one transaction): priorType 0 and the
// sender. Returns the rows queued.
int queueMessages(const QSqlDatabase& db, const QList<QueuedSms>& rows, const QString& sender);
// The number list: one row per number, the other columns at their defaults; all or none.
int queueNumberList(const QSqlDatabase& db, const QString& text, const QStringList& numbers);
// The questions a line of the number list asks, in order: its length when not 11
// characters, then every character that is not a digit.
QStringList numberLineQuestions(const QString& line);

// Rows waiting in the outbox (claimed rows not counted).
int waitingRows(const QSqlDatabase& db);

// The queued-SMS editor: changes the text of a row that is still waiting. False
// (nothing changed) when the row was sent, removed or claimed by a run meanwhile.
bool updateWaitingText(const QSqlDatabase& db, int readySmsId, const QString& text);

// ---- the group send ----

// The salutation types of the combo box, by index 0 ("无称呼") to 11 ("仅姓").
QStringList salutationTypes();
// The salutation of a customer for the type (1 to 11). With nicknameFirst a
// nickname that is not blank after trimming is used as stored instead.
QString salutation(int type, const QString& name, const QString& position, const QString& sex,
                   const QString& nickname, bool nicknameFirst);

// Full-width "？％？" become "?%?".
QString normalizePlaceholder(const QString& text);

// The earliest log time that still hides a customer: a log row at or after it is
// within hours × 60 minutes as the minute-counting DateDiff('n', CurTime, now)
// counts them (the whole minutes of now and of CurTime compared).
QDateTime logCutoff(const QDateTime& now, int hours);

struct CandidateFilter {
    QList<int> nodeIds{}; // empty: every directory
    QString carrier{};    // "联通", "移动"; else all
    int hours = 24;
    QDateTime now{};
};
// The candidate query and its parameters: customers with a mobile number, under the
// filter, whose number is neither staged nor waiting in the outbox nor logged at or
// after the cut-off.
QString candidateSql(const CandidateFilter& f, QVariantList& params);

struct GroupSendResult {
    int blankRemoved = 0; // staged rows of a blank number, deleted
    int copied = 0;       // rows queued in the outbox
};
// The confirmation: builds every staged row's text (the salutation for "?%?" and
// the points for "[积分]"), deletes the rows of a blank number, copies the rest
// into the outbox and empties the staging, all in one transaction; on failure
// nothing is queued and the staging is as it was.
GroupSendResult confirmGroupSend(const QSqlDatabase& db, const QString& text, int salutationType,
                                 bool nicknameFirst, const QString& sender);

} // namespace qv::sms
