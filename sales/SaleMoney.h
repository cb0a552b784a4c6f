#pragma once
// The money of a saved sale below its windows: receipts (TFRecieveList,
// TFEditRecieveList), fees (TFSalePay, and the payout editor of finance/ through the
// fee-sum rule) and the deduction from the customer's stored balance (TFSaleDec).
// Every write owns one transaction (joining a caller's) and puts the sale's columns
// that follow from it right inside that transaction: the received and open amounts
// and the completion date after a receipt, the fee sum after a payout, the deducted
// amount with the balance and its log row after a deduction. A stop between two
// statements therefore never leaves the sale disagreeing with its rows.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

namespace qv::sales {

// ---- receipts ----

struct Receipt {
    int id = -1; // -1: a new receipt
    QString saleNo;
    QDateTime date;
    QVariant money; // as typed: may be empty, 0 or negative
    QString memo;
};
// The receipt list's statement: the receipts of the sale bound to its one parameter,
// unsorted (the list sorts by RECIEVEDATE DESC).
QString receiptListSql();
std::optional<Receipt> loadReceipt(const QSqlDatabase& db, int id);
// Each puts the sale's RECIEVEMONEY, NOTRECIEVEMONEY and SendDate right in the same
// transaction (putSaleTotalsAfterReceipts). Throws db::DbError, also when the sale or
// the receipt is gone; then nothing is stored.
int addReceipt(const QSqlDatabase& db, const Receipt& r);
// A change writes the date, amount and memo that differ from loaded (the receipt as its
// editor loaded it), each only while it still holds its loaded value: another
// counter's change of another of them stays; of the same one, nothing is written and
// a db::StaleRowError says kStaleReceiptText.
void changeReceipt(const QSqlDatabase& db, const Receipt& r, const Receipt& loaded);
extern const QString kStaleReceiptText;
void deleteReceipt(const QSqlDatabase& db, int id);
// Inside the caller's transaction: S = SSWR(sum of the sale's receipts); when it
// differs from SSWR(RECIEVEMONEY), RECIEVEMONEY = S, NOTRECIEVEMONEY =
// SSWR(SSWR(SaleMoney) - S) and SendDate emptied while that is not 0, else the
// latest receipt date (now when there is none). Throws when the sale is gone.
void putSaleTotalsAfterReceipts(const QSqlDatabase& db, const QString& saleNo, const QDateTime& now);

// ---- fees ----

// Inside the caller's transaction: the sale's mrefDef2 = SSWR(sum of PayoutMoney of
// its payouts). Every write of a payout carrying a SaleNo calls it. An empty number
// or a sale that is gone is left alone (a payout may name a deleted sale).
void putSaleFees(const QSqlDatabase& db, const QString& saleNo);

struct SaleFees {
    int count = 0;
    double sum = 0; // SSWR
};
SaleFees loadSaleFees(const QSqlDatabase& db, const QString& saleNo);
// "费用(" + count + "笔" + sum + "元)"
QString saleFeesText(const SaleFees& f);
// The fee list's statement: payIsDone ("未支付"/"已支付") and the payouts of the
// sale bound to its one parameter, unsorted.
QString salePayoutListSql();
// Deletes a payout and puts its sale's fee sum right in one transaction. Throws
// db::DbError (also when the payout is gone).
void deletePayout(const QSqlDatabase& db, int payoutListId);

// ---- the deduction from the stored balance ----

struct Deduction {
    int customId = -1;
    QString saleNo;
    double amount = 0;    // A: taken from the balance (negative gives money back)
    double needMoney = 0; // what was still to be deducted when the dialog opened
    QString userName, remark;
    QDateTime now;
};
struct DeductionResult {
    enum class Outcome { Done, ShortOfBalance };
    Outcome outcome = Outcome::Done;
    double remain = 0;    // the balance after (or, when short, as stored)
    double decMoney = 0;  // the sale's DECMONEY after
    bool done() const { return outcome == Outcome::Done; }
};
// The customer's balance as stored (null as 0); nothing when the customer is gone.
std::optional<double> storedBalance(const QSqlDatabase& db, int customId);
// In one transaction: the balance read inside it (BEGIN IMMEDIATE holds the write
// lock, so no other deduction comes between); when SSWR(balance - A) < 0 nothing is
// written and the outcome is ShortOfBalance; else the log row (LOGFLAG 2, "扣款",
// CHARGEMONEY -A, SALEMONEY the amount still to be paid), REMAINMONEY =
// SSWR(balance - A) and DECMONEY = SSWR(DECMONEY + A). Throws db::DbError (also when
// the customer or the sale is gone); then nothing is stored.
DeductionResult deductFromBalance(const QSqlDatabase& db, const Deduction& d);
// The customer's card password as stored (a hash, plain text of an old build, or
// empty for none).
QString storedCardPassword(const QSqlDatabase& db, int customId);
// After the typed password opened a stored value that is plain text of an old build
// (or a weaker hash): stores the current hash of it, only while the row still holds
// that value. Throws db::DbError or PasswordHashError.
void rehashCardPassword(const QSqlDatabase& db, int customId, const QString& oldStored, const QString& typed);

} // namespace qv::sales
