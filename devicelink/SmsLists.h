#pragma once
// The rules of the received-SMS list (receive_Sms) and the sent-SMS log (s_smslog):
// their statements from a filter structure (every typed text bound, LIKE patterns
// escaped), the read mark, deletes, clearing the rows of a filter, the customer
// look-up of a sender, and putting failed messages back into the outbox. Plain
// functions on a connection; they show nothing and throw qv::db::DbError.
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace qv::sms {

// A statement without ORDER BY and its bound values, for the grid kit.
struct ListStatement {
    QString sql;
    QVariantList params;
};

// The filter of the received-SMS list. A text counts when it is not blank; a valid
// date is a ticked picker (the begin day from its first second, the end day to
// its last).
struct ReceivedFilter {
    QString content{};  // E_SmsInfo: contains
    QDate begin{}, end{}; // DTPicker_Begin, DTPicker_end
    QString name{};     // E_name: contains
    QString nodeName{}; // E_nodeName: equals
    QString company{};  // E_Company: contains
    QString mobile{};   // E_num: equals
};
ListStatement receivedStatement(const ReceivedFilter& f);

// Marks a received SMS read; true when it was unread.
bool markRead(const QSqlDatabase& db, int smsId);
// Deletes the received SMS with these ids in one transaction; the number deleted.
int deleteReceived(const QSqlDatabase& db, const QList<int>& ids);
// The customers whose mobile number is exactly this one, by id.
QList<int> customersOfMobile(const QSqlDatabase& db, const QString& number);
// The customer a row of the lists names (its number and the name it was filed under):
// of the customers whose mobile number is exactly this one, the first with that name;
// 0 when none has it.
int customerNamed(const QSqlDatabase& db, const QString& number, const QString& name);

// The success filter of the log: the items of CB_isOK in their order.
enum class SentState { Sent, Failed, All };

// The filter of the sent-SMS log, as ReceivedFilter.
struct SentFilter {
    QString mobile{};   // E_num: equals
    SentState state = SentState::All;
    QDate begin{}, end{};
    QString name{};     // E_name: contains
    QString nodeName{}; // E_nodeName: equals
    QString content{};  // E_smsInfo: contains
};
ListStatement sentStatement(const SentFilter& f);

// Deletes the log rows with these ids in one transaction; the number deleted.
int deleteSent(const QSqlDatabase& db, const QList<int>& ids);
// Deletes exactly the log rows the filter shows, by one statement; the number deleted.
int clearSent(const QSqlDatabase& db, const SentFilter& f);

// Moves the failed ("否") log rows among these ids into the outbox, whole text and
// all, and deletes them from the log, in one transaction. Each row is read inside
// it, so a row another window moved meanwhile is not queued twice; rows logged as
// sent are skipped. The number moved; on a failure nothing moves.
int requeueFailed(const QSqlDatabase& db, const QList<int>& ids);

// "操作完成。\r\n共" n "条发送失败的短信移动到待发短信列表中。"
QString requeuedText(int moved);

} // namespace qv::sms
