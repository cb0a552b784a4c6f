/*
 * Stores the money around a saved sale and brings the sale's own columns into line with it. A
 * receipt write opens a transaction, touches S_RECIEVELIST and then calls
 * putSaleTotalsAfterReceipts; deletePayout does the same with S_PayoutList and putSaleFees. Both
 * helpers add up the rows as they stand, so they have to run after the row change and before the
 * commit. deductFromBalance works by difference instead: it reads the balance and DecMoney, checks
 * them, and writes log row, balance and DecMoney together. Amounts go through money::SSWR before
 * they are compared, so binary remainders cannot decide a case.
 */
#include "SaleMoney.h"

#include "Clock.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "LoadedRow.h"
#include "Money.h"
#include "PasswordHash.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::sales {

namespace {

// ---- receipts ----

const db::Statement kMoneyReceiptList{
    "salemoney.receiptList",
    u"select RECIEVELISTID, SaleNo, RECIEVEDATE, RECIEVEMONEY, RECIEVEMEMO from S_RECIEVELIST where SaleNo = ?"};
// receiptFrom reads these columns by position, so a change of their order or number has to be made
// there too.
const db::Statement kMoneyReceipt{
    "salemoney.receipt",
    u"select RECIEVELISTID, SaleNo, RECIEVEDATE, RECIEVEMONEY, RECIEVEMEMO from S_RECIEVELIST "
    u"where RECIEVELISTID = ?"};
const db::Statement kMoneyReceiptInsert{
    "salemoney.receiptInsert",
    u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY, RECIEVEMEMO) values (?, ?, ?, ?)"};
const db::Statement kMoneyReceiptSale{"salemoney.receiptSale",
                                      u"select SaleNo from S_RECIEVELIST where RECIEVELISTID = ?"};
const db::Statement kMoneyReceiptDelete{"salemoney.receiptDelete",
                                        u"delete from S_RECIEVELIST where RECIEVELISTID = ?"};
// Without receipts the sum becomes 0 while max stays NULL; putSaleTotalsAfterReceipts needs that
// NULL to fall back on the current time.
const db::Statement kMoneyReceiptSum{
    "salemoney.receiptSum",
    u"select coalesce(sum(RECIEVEMONEY), 0), max(RECIEVEDATE) from S_RECIEVELIST where SaleNo = ?"};
const db::Statement kMoneySaleReceived{
    "salemoney.saleReceived", u"select SaleMoney, RECIEVEMONEY from S_SaleMaster where SaleNo = ?"};
const db::Statement kMoneySaleReceivedWrite{
    "salemoney.saleReceivedWrite",
    u"update S_SaleMaster set RECIEVEMONEY = ?, NOTRECIEVEMONEY = ?, SendDate = ? where SaleNo = ?"};

// ---- fees ----

const db::Statement kMoneyFees{
    "salemoney.fees",
    u"select count(*), coalesce(sum(PayoutMoney), 0) from S_PayoutList where SaleNo = ?"};
const db::Statement kMoneyFeesWrite{"salemoney.feesWrite",
                                    u"update S_SaleMaster set mrefDef2 = ? where SaleNo = ?"};
// A NULL or any other text in userDefField1 falls into the else branch and counts as paid; the
// exact text '未支付' alone marks an unpaid payout.
const db::Statement kMoneyPayoutList{
    "salemoney.payoutList",
    u"select case when userDefField1 = '未支付' then '未支付' else '已支付' end as payIsDone, PayoutListID, "
    u"PayoutDate, PayoutName, PayoutMoney, PayoutListMemo, SaleNo, userDefField1 from S_PayoutList where SaleNo = ?"};
// A payout without a sale gives an empty text instead of NULL, so deletePayout can tell it from a
// payout that is gone.
const db::Statement kMoneyPayoutSale{"salemoney.payoutSale",
                                     u"select coalesce(SaleNo, '') from S_PayoutList where PayoutListID = ?"};
const db::Statement kMoneyPayoutDelete{"salemoney.payoutDelete",
                                       u"delete from S_PayoutList where PayoutListID = ?"};

// ---- the deduction ----

const db::Statement kMoneyBalance{"salemoney.balance",
                                  u"select coalesce(REMAINMONEY, 0) from S_CustomInfo where CustomId = ?"};
const db::Statement kMoneyCardPass{"salemoney.cardPass",
                                   u"select coalesce(cardPass, '') from S_CustomInfo where CustomId = ?"};
// The old value in the condition makes this a compare-and-set: if the password was changed
// meanwhile, no row matches and the newer one stays.
const db::Statement kMoneyCardPassWrite{"salemoney.cardPassWrite",
                                        u"update S_CustomInfo set cardPass = ? where CustomId = ? and cardPass = ?"};
// Seven values are bound for nine columns: LOGFLAG and CHARGETYPE are literals, so the bound list
// skips them.
const db::Statement kMoneyLogInsert{
    "salemoney.logInsert",
    u"insert into S_MONEYLOG2 (LOGTIME, LOGFLAG, CUSTOMID, USERNAME, CHARGETYPE, CHARGEMONEY, REMARK, SALENO, "
    u"SALEMONEY) values (?, 2, ?, ?, '扣款', ?, ?, ?, ?)"};
const db::Statement kMoneyBalanceWrite{"salemoney.balanceWrite",
                                       u"update S_CustomInfo set REMAINMONEY = ? where CustomId = ?"};
const db::Statement kMoneyDecMoney{"salemoney.decMoney",
                                   u"select coalesce(DecMoney, 0) from S_SaleMaster where SaleNo = ?"};
const db::Statement kMoneyDecMoneyWrite{"salemoney.decMoneyWrite",
                                        u"update S_SaleMaster set DecMoney = ? where SaleNo = ?"};

// Carries the message for the user together with the statement that found no row. Being noreturn,
// it lets callers use the value straight after their check.
[[noreturn]] void moneyRowGone(const QString& what, const db::Statement& st)
{
    throw db::DbError(what, db::DbError::Kind::Statement, 0, st.sql());
}

// An invalid date is stored as NULL, so max(RECIEVEDATE) passes over undated receipts.
QVariant moneyDateOrNull(const QDateTime& dt) { return dt.isValid() ? QVariant(db::toDbText(dt)) : QVariant(); }
QVariant moneyTextOrNull(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }
// An amount as stored: rounded to the cent; empty stays empty.
QVariant moneyAmount(const QVariant& v)
{
    return !v.isValid() || v.isNull() ? QVariant() : QVariant(money::SSWR(v.toDouble()));
}

// The amount is kept as the stored variant, not as a double: an empty amount stays distinct from
// 0, and changeReceipt can compare it with what the row held when loaded.
Receipt receiptFrom(const db::RowView& v)
{
    Receipt r;
    r.id = v.toInt(0);
    r.saleNo = v.toString(1);
    r.date = v.isNull(2) ? QDateTime() : db::parseDateTime(v.value(2));
    r.money = v.value(3);
    r.memo = v.toString(4);
    return r;
}

// Has to be asked before the receipt is deleted, because the receipt row is what names the sale.
// Throws when the receipt is gone, which ends the caller's transaction without a commit.
QString receiptSale(const QSqlDatabase& db, int id)
{
    const QVariant no = db::scalar(db, kMoneyReceiptSale, {id});
    if (!no.isValid())
        moneyRowGone(u"该收款记录已不存在！"_s, kMoneyReceiptSale);
    return no.toString();
}

} // namespace

// ---- receipts ----

QString receiptListSql() { return kMoneyReceiptList.sql(); }

std::optional<Receipt> loadReceipt(const QSqlDatabase& db, int id)
{
    std::optional<Receipt> out;
    db::readRows(db, kMoneyReceipt.sql(), {id}, [&out](const db::RowView& v) { out = receiptFrom(v); });
    return out;
}

void putSaleTotalsAfterReceipts(const QSqlDatabase& db, const QString& saleNo, const QDateTime& now)
{
    QSqlQuery h = db::run(db, kMoneySaleReceived, {saleNo});
    if (!h.next())
        moneyRowGone(u"该销售单不存在！（%1）"_s.arg(saleNo), kMoneySaleReceived);
    const double total = money::SSWR(h.value(0).toDouble());
    const double stored = money::SSWR(h.value(1).toDouble());
    QSqlQuery s = db::run(db, kMoneyReceiptSum, {saleNo});
    // Needs no check for a row: an aggregate without GROUP BY gives exactly one, even for a sale
    // without receipts.
    s.next();
    const double received = money::SSWR(s.value(0).toDouble());
    // the receipts changed whatever their sum did: their lists follow what the database layer hears
    if (money::SSWR(received - stored) == 0)
        return;
    // With SaleMoney 100.00 and receipts of 60.00 this is 40.00 and the sale stays open; another
    // 40.00 makes it 0 and completes it. Receipts of 110.00 give -10.00, which is not 0 either, so
    // an overpaid sale has no completion date.
    const double open = money::SSWR(total - received);
    goods::refuseOutOfShownRange(received, u"已收金额"_s);
    goods::refuseOutOfShownRange(open, u"未收金额"_s);
    // Left unset it is bound as NULL, which also clears the date of a sale that was complete
    // before a receipt was lowered or deleted.
    QVariant sendDate;
    if (open == 0) {
        const QVariant latest = s.value(1);
        sendDate = latest.isNull() || latest.toString().isEmpty() ? QVariant(db::toDbText(now)) : latest;
    }
    db::run(db, kMoneySaleReceivedWrite, {received, open, sendDate, saleNo});
}

// The old windows wrote the receipt alone and left the sale to the sale entry's
// reconciliation after the list closed with OK: a stop in between left the sale's
// received amount, open amount and completion date disagreeing with its receipts.
// Each write now puts them right in its own transaction.
int addReceipt(const QSqlDatabase& db, const Receipt& r)
{
    goods::refuseOutOfShownRange(r.money, u"收款金额"_s);
    db::Transaction t(db);
    QSqlQuery ins = db::run(db, kMoneyReceiptInsert,
                            {r.saleNo, moneyDateOrNull(r.date), moneyAmount(r.money), moneyTextOrNull(r.memo)});
    const int id = ins.lastInsertId().toInt();
    // Also the check that the sale exists: the insert does not look, but this throws for an
    // unknown number, and the new receipt is then never committed.
    putSaleTotalsAfterReceipts(db, r.saleNo, Clock::now());
    t.commit();
    return id;
}

// The extern declaration in the header gives this external linkage; a const at namespace scope
// would otherwise be local to this file and other users would not link.
const QString kStaleReceiptText = u"该收款记录已被其他用户修改，请重新打开后再修改。"_s;

void changeReceipt(const QSqlDatabase& db, const Receipt& r, const Receipt& loaded)
{
    goods::refuseOutOfShownRange(r.money, u"收款金额"_s);
    db::Transaction t(db);
    // The sale is taken from the stored receipt, not from r.saleNo, so the totals are put right
    // for the sale the row really belongs to.
    const QString saleNo = receiptSale(db, r.id);
    // the loaded amount as stored (it may hold more than cents), the new one rounded
    db::writeLoadedRow(db, u"S_RECIEVELIST"_s, u"RECIEVELISTID"_s, r.id,
                       db::loadedColumns({u"RECIEVEDATE"_s, u"RECIEVEMONEY"_s, u"RECIEVEMEMO"_s},
                                         {moneyDateOrNull(loaded.date), loaded.money, moneyTextOrNull(loaded.memo)},
                                         {moneyDateOrNull(r.date),
                                          db::typedOrLoaded(r.money, loaded.money, moneyAmount),
                                          moneyTextOrNull(r.memo)}),
                       kStaleReceiptText, u"该收款记录已不存在！"_s);
    putSaleTotalsAfterReceipts(db, saleNo, Clock::now());
    t.commit();
}

void deleteReceipt(const QSqlDatabase& db, int id)
{
    db::Transaction t(db);
    const QString saleNo = receiptSale(db, id);
    db::run(db, kMoneyReceiptDelete, {id});
    putSaleTotalsAfterReceipts(db, saleNo, Clock::now());
    t.commit();
}

// ---- fees ----

// The old sale entry summed the fees only when its fees window closed with OK: a
// payout changed elsewhere, or a stop in between, left mrefDef2 wrong. Every write of
// a payout of a sale calls this inside its own transaction.
void putSaleFees(const QSqlDatabase& db, const QString& saleNo)
{
    if (saleNo.isEmpty())
        return;
    // Read now, after the caller's insert, change or delete, so that the sum already contains it.
    const SaleFees f = loadSaleFees(db, saleNo);
    goods::refuseOutOfShownRange(f.sum, u"销售单费用合计"_s);
    db::run(db, kMoneyFeesWrite, {f.sum, saleNo});
}

// Unpaid payouts are counted and summed like paid ones, as the statement filters by SaleNo alone.
SaleFees loadSaleFees(const QSqlDatabase& db, const QString& saleNo)
{
    QSqlQuery q = db::run(db, kMoneyFees, {saleNo});
    SaleFees f;
    if (q.next()) {
        f.count = q.value(0).toInt();
        f.sum = money::SSWR(q.value(1).toDouble());
    }
    return f;
}

QString saleFeesText(const SaleFees& f)
{
    // Format 'g' drops trailing zeros: two payouts of 10.00 and 2.50 show as "费用(2笔12.5元)".
    return u"费用("_s + QString::number(f.count) + u"笔"_s + QString::number(f.sum, 'g', 15) + u"元)"_s;
}

QString salePayoutListSql() { return kMoneyPayoutList.sql(); }

void deletePayout(const QSqlDatabase& db, int payoutListId)
{
    db::Transaction t(db);
    const QVariant saleNo = db::scalar(db, kMoneyPayoutSale, {payoutListId});
    if (!saleNo.isValid())
        moneyRowGone(u"该支出记录已不存在！"_s, kMoneyPayoutSale);
    db::run(db, kMoneyPayoutDelete, {payoutListId});
    putSaleFees(db, saleNo.toString());
    t.commit();
}

// ---- the deduction ----

std::optional<double> storedBalance(const QSqlDatabase& db, int customId)
{
    const QVariant v = db::scalar(db, kMoneyBalance, {customId});
    if (!v.isValid())
        return std::nullopt;
    return money::SSWR(v.toDouble());
}

// An unknown customer gives an empty text, the same as a customer without a password.
QString storedCardPassword(const QSqlDatabase& db, int customId)
{
    return db::scalar(db, kMoneyCardPass, {customId}).toString();
}

void rehashCardPassword(const QSqlDatabase& db, int customId, const QString& oldStored, const QString& typed)
{
    db::run(db, kMoneyCardPassWrite, {hashPassword(typed), customId, oldStored});
}

// The old dialog tested the balance it was handed when the sale entry opened, so
// two deductions from two windows or counters could overdraw it. The balance is read
// here inside the transaction, which holds the write lock from its start.
DeductionResult deductFromBalance(const QSqlDatabase& db, const Deduction& d)
{
    goods::refuseOutOfShownRange(d.amount, u"扣款金额"_s);
    goods::refuseOutOfShownRange(d.needMoney, u"应扣金额"_s);
    db::Transaction t(db);
    const QVariant balance = db::scalar(db, kMoneyBalance, {d.customId});
    if (!balance.isValid())
        moneyRowGone(u"该客户不存在！"_s, kMoneyBalance);
    const QVariant dec = db::scalar(db, kMoneyDecMoney, {d.saleNo});
    if (!dec.isValid())
        moneyRowGone(u"该销售单不存在！（%1）"_s.arg(d.saleNo), kMoneyDecMoney);
    // Rounded once here, so the log row, the balance and DecMoney all move by the same cents.
    const double amount = money::SSWR(d.amount);
    DeductionResult r;
    // Balance 50.00 less 30.00 leaves 20.00 and goes on; less 60.00 gives -10.00 and is refused,
    // with 50.00 handed back as remain. An amount equal to the balance leaves 0 and is allowed.
    r.remain = money::SSWR(balance.toDouble() - amount);
    r.decMoney = money::SSWR(dec.toDouble());
    if (r.remain < 0) {
        r.outcome = DeductionResult::Outcome::ShortOfBalance;
        r.remain = money::SSWR(balance.toDouble());
        t.commit(); // nothing was written
        return r;
    }
    r.decMoney = money::SSWR(dec.toDouble() + amount);
    // Both results are checked before the first write. A negative amount takes this path too:
    // -30.00 on a balance of 50.00 and DecMoney of 40.00 gives 80.00 and 10.00.
    goods::refuseOutOfShownRange(r.remain, u"会员卡余额"_s);
    goods::refuseOutOfShownRange(r.decMoney, u"销售单已扣款金额"_s);
    // The log holds the movement seen from the balance: a deduction of 30.00 is logged as -30.00,
    // money given back as a positive amount.
    db::run(db, kMoneyLogInsert,
            {db::toDbText(d.now), d.customId, d.userName, money::SSWR(-amount), moneyTextOrNull(d.remark), d.saleNo,
             money::SSWR(d.needMoney)});
    db::run(db, kMoneyBalanceWrite, {r.remain, d.customId});
    db::run(db, kMoneyDecMoneyWrite, {r.decMoney, d.saleNo});
    t.commit();
    return r;
}

} // namespace qv::sales
