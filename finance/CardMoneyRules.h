#pragma once
// The member-card money below its windows: the top-up (TFChangeMoney) as one
// transaction that writes the log row and raises the stored balance, and the money
// log's statement (TFCardLogQuery).
#include "PayoutListRules.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qv::finance {

struct TopUp {
    int customId = -1;
    double charge = 0; // 充值金额, without the bonus
    double bonus = 0;  // 赠送金额
    QString remark;
    QString userName;
    QDateTime now; // the log row's time, from the program clock
};
// True when the total is exactly 0: refused before anything is asked.
bool topUpIsEmpty(double charge, double bonus);
// In one transaction: the log row (LOGFLAG 1, "充值", charge, bonus, remark) and
// REMAINMONEY raised by charge + bonus (a null balance as 0); returns the balance read
// back inside the transaction, so it holds every other movement committed before.
// Throws db::DbError (also when the customer is gone); then nothing is stored.
double topUpCard(const QSqlDatabase& db, const TopUp& t);
// A number in the messages: the general format (100, 12.5, -50).
QString cardMoneyText(double v);
QString topUpQuestion(double charge, double bonus);
QString topUpDoneText(double charge, double bonus, double balance);

// The money log with the member's card number, name, phones and sex, of the days
// first to last (either may be invalid) and of one member, or of all when customId is
// empty; log rows of deleted customers are not listed. Sorted by cardLogSortText.
PayoutQuery cardLogQuery(const QDate& first, const QDate& last, std::optional<int> customId);
QString cardLogSortText(); // "LogTime DESC"

} // namespace qv::finance
