/*
 * Turns a BuyFilter into the SELECT statements of three stock-in views, and changes stored bills
 * by deleting them or marking them paid. The query builders share the same condition helpers,
 * which add each SQL condition together with its value, so the order of the question marks and of
 * the parameters stays the same. The two writers each run inside one transaction and reach the
 * commit only when the bill was found in the expected state; an early return leaves before it.
 */
#include "BuyListRules.h"

#include "DateRange.h"
#include "Db.h"
#include "Money.h"
#include "Statement.h"

#include <QLocale>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace qv::goods {

namespace {

const db::Statement kBuyPaidState{"buylist.paidState",
                                  u"select StrDef2, NOTPAY, PAYMONEY from S_BuyMaster where BuyNo = ?"};
// The where clause repeats the state that was read: no paid date and the same open amount. If
// either has changed, no row matches and nothing is updated. With PAYMONEY 30, NOTPAY 70 and an
// amount of 70, the row ends at 100 and 0.
const db::Statement kBuySetPaid{
    "buylist.setPaid",
    u"update S_BuyMaster set StrDef2 = ?, PAYMONEY = coalesce(PAYMONEY, 0) + ?, NOTPAY = coalesce(NOTPAY, 0) - ? "
    u"where BuyNo = ? and coalesce(StrDef2, '') = '' and coalesce(NOTPAY, 0) = ?"};
const db::Statement kBuyPaidPayment{
    "buylist.paidPayment",
    u"insert into S_BUYPAYLIST (BUYNO, BUYPAYDATE, BUYPAYMONEY, BUYPAYDEF1) values (?, ?, ?, ?)"};
const db::Statement kBuyDeleteMaster{"buylist.deleteMaster", u"delete from S_BuyMaster where BuyNo = ?"};
const db::Statement kBuyDeletePayments{"buylist.deletePayments", u"delete from S_BUYPAYLIST where BUYNO = ?"};
// total() adds up several lines of the same goods and, unlike sum(), gives 0 instead of null when
// the quantities are null. The bill number is bound twice, once for the sum and once to limit the
// update to goods on the bill.
const db::Statement kBuyLowerStock{
    "buylist.lowerStock",
    u"update S_GoodsLib set GoodsStock = coalesce(GoodsStock, 0) - (select total(S_BuySlave.BuySlaveAmount) "
    u"from S_BuySlave where S_BuySlave.BuyNo = ? and S_BuySlave.GoodsLibId = S_GoodsLib.GoodsLibId) "
    u"where GoodsLibId in (select GoodsLibId from S_BuySlave where BuyNo = ?)"};
const db::Statement kBuyDeleteLines{"buylist.deleteLines", u"delete from S_BuySlave where BuyNo = ?"};

const QString kListBase = u"select S_BuyMaster.*, S_GoodsProvider.GProviderName from S_BuyMaster "
                          u"join S_GoodsProvider on S_BuyMaster.GProviderID = S_GoodsProvider.GProviderID"_s;
const QString kBillLineJoins =
    u" from S_BuyMaster join S_GoodsProvider on S_BuyMaster.GProviderID = S_GoodsProvider.GProviderID "
    u"join S_BuySlave on S_BuyMaster.BuyNo = S_BuySlave.BuyNo"_s;
const QString kLineColumns =
    u"select S_BuyMaster.BuyMasterID, S_BuyMaster.BuyNo, S_BuyMaster.BuyDate, S_BuyMaster.BuySubject, "
    u"S_BuyMaster.BuyRemark, S_GoodsProvider.GProviderID, S_GoodsProvider.GProviderName, S_BuySlave.BuySlaveID, "
    u"S_BuySlave.GoodsLibId, S_BuySlave.BuySlaveAmount, S_BuySlave.BuySlavePrice, S_BuySlave.BuySlaveMoney, "
    u"S_BuySlave.BuySlaveRemark, S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, S_GoodsLib.StrDef1, S_GoodsLib.GoodsUnit"_s;
const QString kGoodsJoin = u" join S_GoodsLib on S_BuySlave.GoodsLibId = S_GoodsLib.GoodsLibId"_s;

// The backslash named in each "escape" clause must be the character likeEscape puts in front of a
// wildcard; change both together.
QString containing(const QString& text) { return u'%' + db::likeEscape(text) + u'%'; }

// The conditions on the bill and its provider.
void billConditions(const BuyFilter& f, QStringList& where, QVariantList& params)
{
    // An invalid date sets no limit on its side. The upper limit is the last second of the day, so
    // bills written during that day are included.
    if (f.from.isValid()) {
        where << u"S_BuyMaster.BuyDate >= ?"_s;
        params << dates::firstSecondText(f.from);
    }
    if (f.to.isValid()) {
        where << u"S_BuyMaster.BuyDate <= ?"_s;
        params << dates::lastSecondText(f.to);
    }
    if (f.providerId >= 0) {
        where << u"S_BuyMaster.GProviderID = ?"_s;
        params << f.providerId;
    }
    if (!f.providerText.isEmpty()) {
        where << u"S_GoodsProvider.GProviderName like ? escape '\\'"_s;
        params << containing(f.providerText);
    }
    if (!f.remarkText.isEmpty()) {
        where << u"S_BuyMaster.BuyRemark like ? escape '\\'"_s;
        params << containing(f.remarkText);
    }
    if (f.onlyUnpaid)
        where << u"coalesce(S_BuyMaster.StrDef2, '') = ''"_s;
}

// Goods id 0 counts as a set filter; a negative id means no goods was chosen.
bool hasGoodsParts(const BuyFilter& f) { return !f.goodsName.isEmpty() || !f.goodsNo.isEmpty() || f.goodsLibId >= 0; }

// The conditions on a line and its goods.
void lineConditions(const BuyFilter& f, QStringList& where, QVariantList& params)
{
    if (!f.goodsName.isEmpty()) {
        where << u"S_GoodsLib.GoodsName like ? escape '\\'"_s;
        params << containing(f.goodsName);
    }
    if (!f.goodsNo.isEmpty()) {
        where << u"S_GoodsLib.GoodsNo like ? escape '\\'"_s;
        params << containing(f.goodsNo);
    }
    if (f.goodsLibId >= 0) {
        where << u"S_BuySlave.GoodsLibId = ?"_s;
        params << f.goodsLibId;
    }
}

QString whereText(const QStringList& where)
{
    return where.isEmpty() ? QString() : u" where "_s + where.join(u" and "_s);
}

} // namespace

BuyQuery buyListQuery(const BuyFilter& f)
{
    BuyQuery q;
    QStringList where;
    billConditions(f, where, q.params);
    // The goods conditions go into a subquery instead of a join, so a bill with two matching lines
    // is still listed once. Its values are appended after those of the bill conditions because its
    // text also comes after them.
    if (hasGoodsParts(f)) {
        QStringList lines;
        lineConditions(f, lines, q.params);
        where << u"S_BuyMaster.BuyNo in (select S_BuySlave.BuyNo from S_BuySlave join S_GoodsLib "
                 u"on S_BuySlave.GoodsLibId = S_GoodsLib.GoodsLibId where "_s +
                     lines.join(u" and "_s) + u')';
    }
    q.sql = kListBase + whereText(where);
    return q;
}

BuyQuery buyLineQuery(const BuyFilter& f)
{
    BuyQuery q;
    QStringList where;
    billConditions(f, where, q.params);
    lineConditions(f, where, q.params);
    q.sql = kLineColumns + kBillLineJoins + kGoodsJoin + whereText(where);
    return q;
}

BuyQuery buyGroupQuery(const BuyFilter& f)
{
    // summed per goods id first (whole numbers group fast), then per number, name and
    // size of the goods as they are now; a deleted goods drops out at the join
    BuyQuery q;
    QStringList where;
    billConditions(f, where, q.params);
    lineConditions(f, where, q.params);
    // The inner select needs the goods table only when a condition names one of its text columns.
    // A goods id is tested on S_BuySlave itself, so that filter does without the extra join.
    const bool goodsText = !f.goodsName.isEmpty() || !f.goodsNo.isEmpty();
    q.sql = u"select min(S_GoodsLib.GoodsLibId) as GoodsLibId, S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, "
            u"S_GoodsLib.StrDef1, sum(perGoods.amount) as SUMBUYAMOUNT, sum(perGoods.money) as SUMBUYMONEY "
            u"from (select S_BuySlave.GoodsLibId as goodsId, sum(S_BuySlave.BuySlaveAmount) as amount, "
            u"sum(S_BuySlave.BuySlaveMoney) as money"_s +
            kBillLineJoins + (goodsText ? kGoodsJoin : QString()) + whereText(where) +
            u" group by S_BuySlave.GoodsLibId) as perGoods "
            u"join S_GoodsLib on S_GoodsLib.GoodsLibId = perGoods.goodsId "
            u"group by S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, S_GoodsLib.StrDef1"_s;
    return q;
}

QString buyListSortText() { return u"BuyDate DESC,BuyNo DESC"_s; }
QString buyLineSortText() { return u"BuyDate DESC,BuyNo DESC"_s; }
QString buyGroupSortText() { return u"GoodsNo,GoodsName,StrDef1"_s; }

bool deleteBuyBill(const QSqlDatabase& db, const QString& buyNo)
{
    db::Transaction t(db);
    // The bill row goes first because its affected row count tells whether the bill still exists.
    // Returning here skips the commit, and the stock is not lowered a second time.
    QSqlQuery master = db::run(db, kBuyDeleteMaster, {buyNo});
    if (master.numRowsAffected() < 1)
        return false; // gone meanwhile: its lines went with it
    db::run(db, kBuyDeletePayments, {buyNo});
    // Must run before the lines are deleted, since the quantities to take off are read from them.
    db::run(db, kBuyLowerStock, {buyNo, buyNo});
    db::run(db, kBuyDeleteLines, {buyNo});
    t.commit();
    return true;
}

double openAmount(const QVariant& notPay)
{
    return notPay.isNull() ? 0.0 : money::SSWR(notPay.toDouble());
}

QString setPaidQuestion(double amount)
{
    // The shortest form drops trailing zeros, so 12.50 is shown as 12.5.
    return u"确定要将该入库单设置为已付款吗？\r\n\r\n付款："_s + QString::number(amount, 'g', QLocale::FloatingPointShortest);
}

PaidOutcome setBuyBillPaid(const QSqlDatabase& db, const QString& buyNo, double shownAmount, const QString& userName,
                           const QDate& today)
{
    db::Transaction t(db); // BEGIN IMMEDIATE: no other counter writes the row until the end
    QSqlQuery q = db::run(db, kBuyPaidState, {buyNo});
    if (!q.next())
        return PaidOutcome::Stale;
    const QVariant paidDate = q.value(0);
    const QVariant notPay = q.value(1);
    const double paid = q.value(2).isNull() ? 0.0 : q.value(2).toDouble();
    // Ends the read before the same row is updated below.
    q.finish();
    // The comparison is with the rounded open amount, the same form the user was asked about.
    if (!paidDate.toString().isEmpty() || openAmount(notPay) != shownAmount)
        return PaidOutcome::Stale;
    // an open amount no box can show is not paid, nor one that makes such a total
    money::refuseOutOfShownRange(shownAmount, u"付款金额"_s);
    money::refuseOutOfShownRange(money::SSWR(paid + shownAmount), u"已付金额"_s);
    // The update compares NOTPAY exactly, so the value as stored is bound here and not the rounded
    // one. A null is bound as 0 to agree with the coalesce in the statement.
    const double stored = notPay.isNull() ? 0.0 : notPay.toDouble();
    QSqlQuery u = db::run(db, kBuySetPaid,
                          {today.toString(u"yyyy-MM-dd"_s), shownAmount, shownAmount, buyNo, stored});
    // No row changed means the condition failed; leaving before the commit also means that no
    // payment row is added.
    if (u.numRowsAffected() != 1)
        return PaidOutcome::Stale;
    db::run(db, kBuyPaidPayment, {buyNo, db::toDbText(today), shownAmount, userName});
    t.commit();
    return PaidOutcome::Paid;
}

} // namespace qv::goods
