/*
 * Applies changes to a saved stock-in bill and keeps its header totals, its lines, its payments
 * and the goods' stock in step. A line or payment write opens a transaction, stores its row, moves
 * the stock where a line is concerned, and recomputes the totals last, because those are summed
 * from the stored rows. An exception on the way leaves before the commit, so no part of the write
 * stays. Changes to existing rows are compared with what the editor loaded, which lets two
 * counters edit different columns of one row.
 */
#include "BuyBillRules.h"

#include "Clock.h"
#include "Db.h"
#include "LoadedRow.h"
#include "GoodsBuyRules.h"
#include "Money.h"
#include "Statement.h"
#include "UserSettings.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::goods {

namespace {

// loadBuyBill reads these columns by position, so the list and its indexes must change together.
const db::Statement kSavedHeader{
    "buybill.header",
    u"select BuyNo, BuyDate, GProviderID, BuySubject, BuyRemark, StrDef3, StrDef1, StrDef2, BuyMoney, NOTPAY, "
    u"PAYMONEY from S_BuyMaster where BuyNo = ?"};
const db::Statement kSavedTotals{"buybill.totals",
                                u"select BuyMoney, PAYMONEY, StrDef1, StrDef2 from S_BuyMaster where BuyNo = ?"};
// The coalesce makes the sum 0 for a bill without lines.
const db::Statement kSavedLinesSum{"buybill.linesSum",
                                  u"select coalesce(sum(BuySlaveMoney), 0) from S_BuySlave where BuyNo = ?"};
// Without payments the sum is 0 and the latest date null; an aggregate without grouping still
// returns one row.
const db::Statement kSavedPaymentsSum{
    "buybill.paymentsSum",
    u"select coalesce(sum(BUYPAYMONEY), 0), max(BUYPAYDATE) from S_BUYPAYLIST where BUYNO = ?"};
const db::Statement kSavedTotalsWrite{
    "buybill.totalsWrite",
    u"update S_BuyMaster set StrDef1 = ?, BuyMoney = ?, PAYMONEY = ?, NOTPAY = ?, StrDef2 = ? where BuyNo = ?"};
const db::Statement kSavedLineInsert{
    "buybill.lineInsert",
    u"insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, BuySlaveRemark, BuySlaveMoney, "
    u"StrDef1) values (?, ?, ?, ?, ?, ?, ?)"};
const db::Statement kSavedLineStored{"buybill.lineStored",
                                u"select BuyNo, GoodsLibId, BuySlaveAmount from S_BuySlave where BuySlaveID = ?"};
// Read after the update of a line, where kSavedLineStored is read before it; the difference
// between the two is what the stock has to follow.
const db::Statement kSavedLineNow{
    "buybill.lineNow", u"select GoodsLibId, BuySlaveAmount, BuySlavePrice from S_BuySlave where BuySlaveID = ?"};
const db::Statement kSavedLineMoney{"buybill.lineMoney",
                                    u"update S_BuySlave set BuySlaveMoney = ? where BuySlaveID = ?"};
const db::Statement kSavedLineDelete{"buybill.lineDelete", u"delete from S_BuySlave where BuySlaveID = ?"};
// A null stock counts as 0 before the amount is added. Both prices are overwritten without a
// check, which suits a new line only; a changed line uses kSavedGoodsPriced and writes the cost
// separately.
const db::Statement kSavedGoodsBought{
    "buybill.goodsBought",
    u"update S_GoodsLib set LastPrice = ?, BuyNowPrice = ?, GoodsStock = coalesce(GoodsStock, 0) + ? "
    u"where GoodsLibId = ?"};
const db::Statement kSavedGoodsPriced{
    "buybill.goodsPriced",
    u"update S_GoodsLib set LastPrice = ?, GoodsStock = coalesce(GoodsStock, 0) + ? where GoodsLibId = ?"};
// Leaves the prices alone: used with a negative amount for goods that lose a line, either by its
// deletion or by its move to other goods.
const db::Statement kSavedGoodsStock{"buybill.goodsStock",
                                u"update S_GoodsLib set GoodsStock = coalesce(GoodsStock, 0) + ? where GoodsLibId = ?"};
// The inner join means that a line whose goods row is gone is not found at all, unlike in the
// print query, which keeps it.
const db::Statement kSavedLineView{
    "buybill.lineView",
    u"select S_BuySlave.BuySlaveID, S_BuySlave.BuyNo, S_BuySlave.GoodsLibId, S_GoodsLib.GoodsNo, "
    u"S_GoodsLib.GoodsName, S_GoodsLib.GoodsBar, S_GoodsLib.GoodsUnit, S_GoodsLib.StrDef1, "
    u"S_BuySlave.BuySlaveAmount, S_BuySlave.BuySlavePrice, S_GoodsLib.BuyNowPrice, S_BuySlave.BuySlaveMoney, "
    u"S_GoodsLib.IntDef1, S_BuySlave.BuySlaveRemark "
    u"from S_BuySlave join S_GoodsLib on S_BuySlave.GoodsLibId = S_GoodsLib.GoodsLibId where BuySlaveID = ?"};
// The id breaks ties, so of two payments with the same date the one with the higher id comes
// first.
const db::Statement kSavedPayments{
    "buybill.payments",
    u"select BUYPAYLISTID, BUYNO, BUYPAYDATE, BUYPAYMONEY, BUYPAYMEMO, BUYPAYDEF1 from S_BUYPAYLIST "
    u"where BUYNO = ? order by BUYPAYDATE desc, BUYPAYLISTID desc"};
const db::Statement kSavedPaymentList{
    "buybill.paymentList",
    u"select BUYPAYLISTID, BUYNO, BUYPAYDATE, BUYPAYMONEY, BUYPAYMEMO, BUYPAYDEF1 from S_BUYPAYLIST where BUYNO = ?"};
const db::Statement kSavedPayment{
    "buybill.payment",
    u"select BUYPAYLISTID, BUYNO, BUYPAYDATE, BUYPAYMONEY, BUYPAYMEMO, BUYPAYDEF1 from S_BUYPAYLIST "
    u"where BUYPAYLISTID = ?"};
const db::Statement kSavedPaymentInsert{
    "buybill.paymentInsert",
    u"insert into S_BUYPAYLIST (BUYNO, BUYPAYDATE, BUYPAYMONEY, BUYPAYMEMO, BUYPAYDEF1) values (?, ?, ?, ?, ?)"};
const db::Statement kSavedPaymentDate{"buybill.paymentDate",
                                      u"select BUYPAYDATE from S_BUYPAYLIST where BUYPAYLISTID = ?"};
const db::Statement kSavedPaymentBill{"buybill.savedPaymentBill", u"select BUYNO from S_BUYPAYLIST where BUYPAYLISTID = ?"};
const db::Statement kSavedPaymentDelete{"buybill.paymentDelete", u"delete from S_BUYPAYLIST where BUYPAYLISTID = ?"};

// An invalid date is stored as null, not as some text for no date.
QVariant savedDate(const QDateTime& dt) { return dt.isValid() ? QVariant(db::toDbText(dt)) : QVariant(); }

// Does not return, so callers can go on to use the row they asked for without a further check.
[[noreturn]] void savedGone(const QString& what, const db::Statement& st)
{
    throw db::DbError(what, db::DbError::Kind::Statement, 0, st.sql());
}

struct SavedTotals {
    double buyMoney = 0, payMoney = 0;
    QString priceFormat, paidDate;
};
// Null amounts read as 0. A missing bill throws, which stops the line or payment write that called
// for the totals.
SavedTotals readSavedTotals(const QSqlDatabase& db, const QString& buyNo)
{
    QSqlQuery q = db::run(db, kSavedTotals, {buyNo});
    if (!q.next())
        savedGone(u"该入库单已不存在！（%1）"_s.arg(buyNo), kSavedTotals);
    return {q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toString(), q.value(3).toString()};
}

// An affected count other than 1 means that the bill row went away; the throw then takes the
// caller's line or payment change back with it.
void writeSavedTotals(const QSqlDatabase& db, const QString& buyNo, const QString& format, double buyMoney,
                 double payMoney, double notPay, const QString& paidDate)
{
    QSqlQuery u = db::run(db, kSavedTotalsWrite, {format, buyMoney, payMoney, notPay, paidDate, buyNo});
    if (u.numRowsAffected() != 1)
        savedGone(u"该入库单已不存在！（%1）"_s.arg(buyNo), kSavedTotalsWrite);
}

// stored in the one form of every date column; an older row's regional form still reads
QString paidNowText() { return db::toDbText(Clock::now()); }

// Serves both kSavedPayments and kSavedPayment, so these two must keep the same column order. The
// amount stays a QVariant, which keeps an empty one apart from 0.
BuyPayment savedPaymentFrom(const db::RowView& v)
{
    BuyPayment p;
    p.id = v.toInt(0);
    p.buyNo = v.toString(1);
    p.date = db::parseDateTime(v.value(2));
    p.money = v.value(3);
    p.memo = v.toString(4);
    p.operatorName = v.toString(5);
    return p;
}

// A delete has to call this first, since afterwards no row tells which bill's totals need
// correcting.
QString savedPaymentBill(const QSqlDatabase& db, int id)
{
    const QVariant no = db::scalar(db, kSavedPaymentBill, {id});
    if (!no.isValid())
        savedGone(u"该付款记录已不存在！"_s, kSavedPaymentBill);
    return no.toString();
}

} // namespace

// ---- the header ----

std::optional<BuyBillHeader> loadBuyBill(const QSqlDatabase& db, const QString& buyNo)
{
    QSqlQuery q = db::run(db, kSavedHeader, {buyNo});
    if (!q.next())
        return std::nullopt;
    BuyBillHeader h;
    h.buyNo = q.value(0).toString();
    h.buyDate = db::parseDateTime(q.value(1));
    // A null provider becomes -1 here, and saveBuyBillHeader turns a negative id back into null,
    // so a bill without a provider survives loading and saving.
    h.providerId = q.value(2).isNull() ? -1 : q.value(2).toInt();
    h.subject = q.value(3).toString();
    h.remark = q.value(4).toString();
    h.operatorName = q.value(5).toString();
    h.priceFormat = q.value(6).toString();
    h.paidDate = q.value(7).toString();
    h.buyMoney = q.value(8).toDouble();
    h.notPay = q.value(9).toDouble();
    h.payMoney = q.value(10).toDouble();
    return h;
}

const QString kStaleBuyBillText = u"该入库单已被其他用户修改，请重新打开后再修改。"_s;

bool saveBuyBillHeader(const QSqlDatabase& db, const QString& buyNo, const BuyBillHeader& loaded,
                       const BuyBillHeader& edited)
{
    // Both headers pass through the same conversion, so an untouched field gives equal values and
    // does not count as changed. The order must match columns below.
    const auto values = [](const BuyBillHeader& h) {
        return QVariantList{savedDate(h.buyDate), h.providerId >= 0 ? QVariant(h.providerId) : QVariant(),
                            textOrEmpty(h.subject), textOrEmpty(h.remark)};
    };
    const QStringList columns{u"BuyDate"_s, u"GProviderID"_s, u"BuySubject"_s, u"BuyRemark"_s};
    db::Transaction t(db);
    const db::LoadedRowUpdate r = db::updateLoadedRow(
        db, u"S_BuyMaster"_s, u"BuyNo"_s, buyNo, db::loadedColumns(columns, values(loaded), values(edited)),
        kStaleBuyBillText);
    t.commit();
    // False is returned for a missing bill only; a conflict with another save leaves through the
    // exception before the commit.
    return r != db::LoadedRowUpdate::Gone;
}

// ---- the totals ----

void putBuyTotalsAfterLines(const QSqlDatabase& db, const QString& buyNo, const QString& priceFormat)
{
    const SavedTotals t = readSavedTotals(db, buyNo);
    // The longer text wins: "0.000" replaces "0.00", but "0.00" never replaces "0.000". Lines
    // entered with more decimals thus keep their display when a later line needs fewer.
    const QString format = priceFormat.size() > t.priceFormat.size() ? priceFormat : t.priceFormat;
    const double buyMoney = money::SSWR(db::scalar(db, kSavedLinesSum, {buyNo}).toDouble());
    if (outOfShownRange(buyMoney))
        throw db::DbError(outOfRangeText(u"入库单总金额"_s), db::DbError::Kind::Statement);
    const double payMoney = t.payMoney;
    // With lines of 120 and 100 paid, 20 is open and the paid date is cleared. Deleting a line of
    // 20 makes it 0, and the empty date becomes now. A date already there is kept while the rest
    // stays 0, and an overpaid bill, with a negative rest, has its date cleared too.
    const double notPay = money::SSWR(buyMoney - payMoney);
    refuseOutOfShownRange(notPay, u"未付金额"_s);
    QString paid = t.paidDate;
    if (notPay != 0)
        paid.clear();
    else if (paid.isEmpty())
        paid = paidNowText();
    writeSavedTotals(db, buyNo, format, buyMoney, payMoney, notPay, paid);
}

// Takes BuyMoney as stored and does not sum the lines again; only the payment side is recomputed.
void putBuyTotalsAfterPayments(const QSqlDatabase& db, const QString& buyNo)
{
    const SavedTotals t = readSavedTotals(db, buyNo);
    QSqlQuery q = db::run(db, kSavedPaymentsSum, {buyNo});
    // The result is not checked because the aggregate query yields one row even for a bill without
    // payments.
    q.next();
    const double sum = money::SSWR(q.value(0).toDouble());
    const QVariant latest = q.value(1);
    // When the sum still equals PAYMONEY nothing is written. A change of only a payment's memo or
    // date therefore leaves the bill's paid date as it was.
    if (money::SSWR(sum - money::SSWR(t.payMoney)) == 0)
        return;
    const double notPay = money::SSWR(t.buyMoney - sum);
    refuseOutOfShownRange(sum, u"已付金额"_s);
    refuseOutOfShownRange(notPay, u"未付金额"_s);
    // Stays empty, and so clears the stored date, unless the bill is exactly paid. For a bill of
    // 100 with payments of 60 and 40 the rest is 0 and the date is that of the latest payment.
    QString paid;
    if (notPay == 0)
        paid = latest.isNull() ? paidNowText() : db::toDbText(db::parseDateTime(latest));
    writeSavedTotals(db, buyNo, t.priceFormat, t.buyMoney, sum, notPay, paid);
}

// ---- lines ----

std::optional<QString> buyLineEntryFault(const BuyLineEntry& e)
{
    if (const auto f = buyRangeFault(-1, e.amount, e.price, e.cost))
        return f->text;
    return std::nullopt;
}

namespace {
// Called before a transaction is opened, so a refused entry never touches the database.
void refuseOutOfRange(const BuyLineEntry& e)
{
    if (const auto fault = buyLineEntryFault(e))
        throw db::DbError(*fault, db::DbError::Kind::Statement);
}
} // namespace

// Stores the line, raises the goods' stock and sets their prices, then has the totals summed with
// the new line already in place. With a stock of 5 and an amount of 3 the goods end at 8.
int appendBuyLine(const QSqlDatabase& db, const QString& buyNo, const BuyLineEntry& e)
{
    refuseOutOfRange(e);
    db::Transaction t(db);
    const double m = lineMoney(e.price, e.amount);
    QSqlQuery ins = db::run(db, kSavedLineInsert,
                            {buyNo, e.goodsLibId, e.amount, e.price, textOrEmpty(e.remark), m, textOrEmpty(e.size)});
    const int id = ins.lastInsertId().toInt();
    // An entry without a cost writes 0 as the cost. If the goods row does not exist, no row is
    // affected and the throw also undoes the inserted line.
    if (db::run(db, kSavedGoodsBought, {e.price, e.cost.value_or(0), e.amount, e.goodsLibId}).numRowsAffected() != 1)
        savedGone(u"该商品不存在！（商品编号 %1）"_s.arg(e.goodsLibId), kSavedGoodsBought);
    putBuyTotalsAfterLines(db, buyNo, e.priceFormat);
    t.commit();
    return id;
}

const QString kStaleBuyLineText = u"该入库明细已被其他用户修改，请重新打开后再修改。"_s;

// Null amounts and prices become 0. The price format is not part of the view and keeps the entry's
// default "0.00".
BuyLineEntry buyLineEntryOf(const BuyLineView& v)
{
    BuyLineEntry e;
    e.goodsLibId = v.goodsLibId;
    e.amount = v.amount.toDouble();
    e.price = v.price.toDouble();
    // A missing cost stays unset instead of becoming 0, so the two can still be told apart later.
    if (!v.cost.isNull() && !v.cost.toString().isEmpty())
        e.cost = v.cost.toDouble();
    e.remark = v.remark;
    e.size = v.size;
    return e;
}

// Runs in a fixed order: note the stored goods and quantity, update the line under the check
// against loaded, read it again, then derive amount, stock, cost and totals from what is now
// stored. Working from the entry instead would undo what another counter changed in the meantime.
void changeBuyLine(const QSqlDatabase& db, int buySlaveId, const BuyLineEntry& loaded, const BuyLineEntry& e)
{
    refuseOutOfRange(e);
    db::Transaction t(db);
    // The old goods and quantity come from the stored row and not from loaded, because the stock
    // already contains the stored quantity.
    QSqlQuery old = db::run(db, kSavedLineStored, {buySlaveId});
    if (!old.next())
        savedGone(u"该入库明细已不存在！"_s, kSavedLineStored);
    const QString buyNo = old.value(0).toString();
    const int oldGoods = old.value(1).toInt();
    const double oldAmount = old.value(2).toDouble();
    // only what the user changed is written, each only while the stored line still holds
    // what the editor loaded; another counter's change of another column stays
    QList<db::LoadedColumn> cols = db::loadedColumns(
        {u"GoodsLibId"_s, u"BuySlaveAmount"_s, u"BuySlavePrice"_s, u"BuySlaveRemark"_s},
        {loaded.goodsLibId, loaded.amount, loaded.price, textOrEmpty(loaded.remark)},
        {e.goodsLibId, e.amount, e.price, textOrEmpty(e.remark)});
    // Index 2 is BuySlavePrice in the list above. The reference must not be used once cols.append
    // has run, since appending can move the elements.
    db::LoadedColumn& price = cols[2];
    // A changed price is rounded to four decimals: 1.23456 becomes 12345.6, rounds to 12346 and is
    // stored as 1.2346. An untouched price is not rounded, so it is not rewritten by the way.
    if (price.changed())
        price.value = std::round(e.price * 10000.0) / 10000.0;
    const bool quantityOrPrice = cols[1].changed() || price.changed();
    // The size goes along only when another column changed; a different size alone does not cause
    // the line to be written.
    if (std::any_of(cols.cbegin(), cols.cend(), [](const db::LoadedColumn& c) { return c.changed(); }))
        cols.append({u"StrDef1"_s, {}, textOrEmpty(e.size), false}); // the goods' size as the line is written
    if (db::updateLoadedRow(db, u"S_BuySlave"_s, u"BuySlaveID"_s, buySlaveId, cols, kStaleBuyLineText) ==
        db::LoadedRowUpdate::Gone)
        savedGone(u"该入库明细已不存在！"_s, kSavedLineStored);
    // the amount follows the line as now stored: another counter's quantity with this price
    QSqlQuery now = db::run(db, kSavedLineNow, {buySlaveId});
    // Not checked, because the update just above found this row in the same transaction.
    now.next();
    const int goods = now.value(0).toInt();
    const double amount = now.value(1).toDouble();
    const double storedPrice = now.value(2).toDouble();
    // A change of only the remark or goods keeps the stored amount. If another counter raised the
    // quantity from 2 to 5 while this one changed the price from 10 to 12, the amount is computed
    // from 5 and 12.
    if (quantityOrPrice)
        db::run(db, kSavedLineMoney, {lineMoney(storedPrice, amount), buySlaveId});
    // the stock moves by what the stored line changed, whatever the window loaded
    double delta = amount - oldAmount;
    // A line of 4 changed to 6 of the same goods adds 2 to their stock. Moved to other goods as
    // well, it takes 4 from the old ones and gives the full 6 to the new ones. The old goods'
    // update is not checked, so a line can be moved away from goods that no longer exist.
    if (oldGoods != goods) {
        db::run(db, kSavedGoodsStock, {-oldAmount, oldGoods});
        delta = amount;
    }
    // Runs even when delta is 0, because the purchase price is set from the line in any case.
    if (db::run(db, kSavedGoodsPriced, {storedPrice, delta, goods}).numRowsAffected() != 1)
        savedGone(u"该商品不存在！（商品编号 %1）"_s.arg(goods), kSavedGoodsPriced);
    // the cost is the goods' own column: written when typed, while it holds what was shown
    const QVariant loadedCost = loaded.cost ? QVariant(*loaded.cost) : QVariant();
    // The result needs no check for a missing row, since the update before has just found these
    // goods. A conflict throws and takes the whole line change back.
    db::updateLoadedRow(db, u"S_GoodsLib"_s, u"GoodsLibId"_s, goods,
                        {{u"BuyNowPrice"_s, loadedCost, e.cost.value_or(0)}}, kStaleBuyLineText);
    putBuyTotalsAfterLines(db, buyNo, e.priceFormat);
    t.commit();
}

// The goods and quantity are read before the row goes. The stock update is not checked, so a line
// whose goods row is gone can still be deleted.
void deleteBuyLine(const QSqlDatabase& db, int buySlaveId)
{
    db::Transaction t(db);
    QSqlQuery old = db::run(db, kSavedLineStored, {buySlaveId});
    if (!old.next())
        savedGone(u"该入库明细已不存在！"_s, kSavedLineStored);
    const QString buyNo = old.value(0).toString();
    db::run(db, kSavedGoodsStock, {-old.value(2).toDouble(), old.value(1).toInt()});
    db::run(db, kSavedLineDelete, {buySlaveId});
    // "0.00" cannot shorten a longer stored format, so deleting the line that needed "0.000"
    // leaves the bill's format as it is.
    putBuyTotalsAfterLines(db, buyNo, u"0.00"_s);
    t.commit();
}

int lineEditorPriceDecimals(int current, const QVariant& intDef1)
{
    bool ok = false;
    const int want = intDef1.toString().trimmed().toInt(&ok);
    if (!ok || intDef1.isNull())
        return current;
    // With 2 current decimals an IntDef1 of 3 gives 3; with 4 current ones the same 3 gives 2, and
    // so does an equal 3.
    return current < want ? want : 2;
}

// Quantity, prices and amount are handed on as QVariant, so an empty column can be shown as empty
// and not as 0.
std::optional<BuyLineView> loadBuyLine(const QSqlDatabase& db, int buySlaveId)
{
    QSqlQuery q = db::run(db, kSavedLineView, {buySlaveId});
    if (!q.next())
        return std::nullopt;
    BuyLineView l;
    l.buySlaveId = q.value(0).toInt();
    l.buyNo = q.value(1).toString();
    l.goodsLibId = q.value(2).toInt();
    l.goodsNo = q.value(3).toString();
    l.goodsName = q.value(4).toString();
    l.goodsBar = q.value(5).toString();
    l.goodsUnit = q.value(6).toString();
    l.size = q.value(7).toString();
    l.amount = q.value(8);
    l.price = q.value(9);
    l.cost = q.value(10);
    l.money = q.value(11);
    l.intDef1 = q.value(12);
    l.remark = q.value(13).toString();
    return l;
}

// ---- payments ----

QString buyPaymentListSql() { return kSavedPaymentList.sql(); }

std::vector<BuyPayment> loadBuyPayments(const QSqlDatabase& db, const QString& buyNo)
{
    std::vector<BuyPayment> out;
    db::readRows(db, kSavedPayments.sql(), {buyNo}, [&out](const db::RowView& v) { out.push_back(savedPaymentFrom(v)); });
    return out;
}

// Stays empty when no row has this id; the callback then never runs.
std::optional<BuyPayment> loadBuyPayment(const QSqlDatabase& db, int id)
{
    std::optional<BuyPayment> out;
    db::readRows(db, kSavedPayment.sql(), {id}, [&out](const db::RowView& v) { out = savedPaymentFrom(v); });
    return out;
}

int addBuyPayment(const QSqlDatabase& db, const BuyPayment& p)
{
    refuseOutOfShownRange(p.money, u"付款金额"_s);
    db::Transaction t(db);
    QSqlQuery ins = db::run(db, kSavedPaymentInsert,
                            {p.buyNo, savedDate(p.date), p.money, textOrEmpty(p.memo), textOrEmpty(p.operatorName)});
    const int id = ins.lastInsertId().toInt();
    // Must follow the insert, because it sums the stored payments. With 60 paid on a bill of 100,
    // a new 40 brings the rest to 0 and sets the paid date.
    putBuyTotalsAfterPayments(db, p.buyNo);
    t.commit();
    return id;
}

const QString kStaleBuyPaymentText = u"该付款记录已被其他用户修改，请重新打开后再修改。"_s;

void changeBuyPayment(const QSqlDatabase& db, const BuyPayment& p, const BuyPayment& loaded)
{
    refuseOutOfShownRange(p.money, u"付款金额"_s);
    db::Transaction t(db);
    // The bill is taken from the stored payment and not from p.buyNo, so the totals corrected are
    // those of the bill that owns the row.
    const QString buyNo = savedPaymentBill(db, p.id);
    const auto values = [](const BuyPayment& x) { return QVariantList{savedDate(x.date), x.money, textOrEmpty(x.memo)}; };
    QVariantList was = values(loaded);
    // a date stored in the older "2026-12-15 3:36:28" form that still reads as the
    // loaded one is compared as it is stored
    const QVariant storedDate = db::scalar(db, kSavedPaymentDate, {p.id});
    // If the stored date reads differently from the loaded one, the loaded text stays in was, so a
    // date changed by another counter is not passed off as the loaded one.
    if (db::parseDateTime(storedDate) == loaded.date)
        was[0] = storedDate;
    db::writeLoadedRow(db, u"S_BUYPAYLIST"_s, u"BUYPAYLISTID"_s, p.id,
                       db::loadedColumns({u"BUYPAYDATE"_s, u"BUYPAYMONEY"_s, u"BUYPAYMEMO"_s}, was, values(p)),
                       kStaleBuyPaymentText, u"该付款记录已不存在！"_s);
    putBuyTotalsAfterPayments(db, buyNo);
    t.commit();
}

void deleteBuyPayment(const QSqlDatabase& db, int id)
{
    db::Transaction t(db);
    const QString buyNo = savedPaymentBill(db, id);
    db::run(db, kSavedPaymentDelete, {id});
    // After the last payment is deleted the sum is 0 and there is no latest date: a bill of 100
    // that was paid shows 100 open again and its paid date is cleared.
    putBuyTotalsAfterPayments(db, buyNo);
    t.commit();
}

} // namespace qv::goods
