#include "SaleListRules.h"

#include "DateRange.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "Money.h"
#include "SaleMoney.h"
#include "Statement.h"

#include <QLocale>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::sales {

namespace {

const QString kSaleListBase =
    u"select S_SaleMaster.*, S_CustomInfo.CustomNo, S_CustomInfo.NowPoint, S_CustomInfo.MobileNo, "
    u"S_CustomInfo.ContactTel, S_CustomInfo.TotalPoint, "
    u"(coalesce(S_CustomInfo.CustomCompany, '') || coalesce(S_CustomInfo.CustomName, '')) as CustomShow, "
    u"(S_SaleMaster.mrefDef1 - coalesce(S_SaleMaster.mrefDef2, 0)) as grossProfit "
    u"from S_SaleMaster join S_CustomInfo on S_SaleMaster.CustomID = S_CustomInfo.CustomID"_s;

// ---- the delete ----
const db::Statement kListDelHeader{"salelist.delHeader",
                                   u"select CustomID, coalesce(DecMoney, 0), coalesce(SaleMoney, 0) "
                                   u"from S_SaleMaster where SaleNo = ?"};
const db::Statement kListDelLinePoints{
    "salelist.delLinePoints",
    u"select total(SaleSlavePoint), coalesce(max(SaleSlaveAmount < 0), 0) from S_SaleSlave where SaleNo = ?"};
const db::Statement kListDelMaster{"salelist.delMaster", u"delete from S_SaleMaster where SaleNo = ?"};
const db::Statement kListDelPayouts{"salelist.delPayouts", u"delete from S_PayoutList where SaleNo = ?"};
const db::Statement kListDelReceipts{"salelist.delReceipts", u"delete from S_RECIEVELIST where SaleNo = ?"};
const db::Statement kListDelGoods{
    "salelist.delGoods",
    u"update S_GoodsLib set "
    u"GoodsStock = coalesce(GoodsStock, 0) + (select total(S_SaleSlave.SaleSlaveAmount) from S_SaleSlave "
    u"where S_SaleSlave.SaleNo = ? and S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId), "
    u"SaleAmount = coalesce(SaleAmount, 0) - (select total(S_SaleSlave.SaleSlaveAmount) from S_SaleSlave "
    u"where S_SaleSlave.SaleNo = ? and S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId) "
    u"where GoodsLibId in (select GoodsLibId from S_SaleSlave where SaleNo = ?)"};
const db::Statement kListDelPoints{"salelist.delPoints",
                                   u"select NowPoint, TotalPoint from S_CustomInfo where CustomId = ?"};
const db::Statement kListDelWritePoints{"salelist.delWritePoints",
                                        u"update S_CustomInfo set NowPoint = ?, TotalPoint = ? where CustomId = ?"};
const db::Statement kListDelLines{"salelist.delLines", u"delete from S_SaleSlave where SaleNo = ?"};

// ---- receipts ----
const db::Statement kListPaidState{"salelist.paidState",
                                   u"select coalesce(SendDate, ''), NOTRECIEVEMONEY, RECIEVEMONEY from S_SaleMaster where SaleNo = ?"};
// Jet's & kept the text when HowPay was empty; || gives Null, hence the coalesce.
const db::Statement kListSetPaid{
    "salelist.setPaid",
    u"update S_SaleMaster set SendDate = ?, RECIEVEMONEY = coalesce(RECIEVEMONEY, 0) + ?, "
    u"NOTRECIEVEMONEY = coalesce(NOTRECIEVEMONEY, 0) - ?, HowPay = coalesce(HowPay, '') || ? "
    u"where SaleNo = ? and coalesce(SendDate, '') = '' and coalesce(NOTRECIEVEMONEY, 0) = ?"};
const db::Statement kListPaidReceipt{
    "salelist.paidReceipt",
    u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY, RECIEVEMEMO) values (?, ?, ?, ?)"};

const db::Statement kListWaybillCustomer{
    "salelist.waybillCustomer",
    u"select CustomName, CustomCity, CustomProvince, CompanyAddress, CustomCompany, ContactTel, MobileNo "
    u"from S_CustomInfo where CustomId = ?"};

QString containingPattern(const QString& text) { return u'%' + db::likeEscape(text) + u'%'; }

double storedOr0(const QVariant& v) { return v.isNull() || !v.isValid() ? 0.0 : v.toDouble(); }

// One sale paid by amount inside the caller's transaction; false when the stored
// sale no longer is what the user was asked about (nothing written then).
bool payOneSale(const QSqlDatabase& db, const QString& saleNo, double shownAmount, const QString& howPaySuffix,
                const QString& memo, const QDateTime& now)
{
    QSqlQuery q = db::run(db, kListPaidState, {saleNo});
    if (!q.next())
        return false;
    const QString sendDate = q.value(0).toString();
    const QVariant open = q.value(1);
    const double received = storedOr0(q.value(2));
    q.finish();
    if (!sendDate.isEmpty() || saleOpenAmount(open) != shownAmount)
        return false;
    // an open amount no box can show is not received, nor one that makes such a total
    goods::refuseOutOfShownRange(shownAmount, u"收款金额"_s);
    goods::refuseOutOfShownRange(money::SSWR(received + shownAmount), u"已收金额"_s);
    const QString at = db::toDbText(now);
    QSqlQuery u = db::run(db, kListSetPaid, {at, shownAmount, shownAmount, howPaySuffix, saleNo, storedOr0(open)});
    if (u.numRowsAffected() != 1)
        return false;
    db::run(db, kListPaidReceipt, {saleNo, at, shownAmount, memo});
    return true;
}

} // namespace

void saleListConditions(const SaleListFilter& f, QStringList& where, QVariantList& params)
{
    if (f.onlyNoCost) {
        // "只显示绿色标识的记录" lists every sale with a line without cost, whatever else is set
        where << u"coalesce(S_SaleMaster.mintDef1, 0) = 0"_s;
        return;
    }
    if (f.from.isValid()) {
        where << u"S_SaleMaster.SaleDate >= ?"_s;
        params << dates::firstSecondText(f.from);
    }
    if (f.to.isValid()) {
        where << u"S_SaleMaster.SaleDate <= ?"_s;
        params << dates::lastSecondText(f.to);
    }
    const auto like = [&](const QString& column, const QString& text) {
        if (text.isEmpty())
            return;
        where << column + u" like ? escape '\\'"_s;
        params << containingPattern(text);
    };
    like(u"S_SaleMaster.SaleRemark"_s, f.remark.trimmed());
    like(u"S_SaleMaster.HowSend"_s, f.howSend.trimmed());
    const QString tel = f.mobileOrTel.trimmed();
    if (!tel.isEmpty()) {
        where << u"(S_CustomInfo.MobileNo like ? escape '\\' or S_CustomInfo.ContactTel like ? escape '\\')"_s;
        params << containingPattern(tel) << containingPattern(tel);
    }
    like(u"S_SaleMaster.HowPay"_s, f.howPay.trimmed());
    like(u"S_SaleMaster.StrDef2"_s, f.salesman.trimmed());
    const QString name = f.customName.trimmed();
    if (!name.isEmpty()) {
        // the name as a LIKE (any case), the company as a case-sensitive containment
        // (Jet's instr with the binary compare 0, as the list always tested it)
        where << u"(S_CustomInfo.CustomName like ? escape '\\' or instr(1, S_CustomInfo.CustomCompany, ?, 0) > 0)"_s;
        params << containingPattern(name) << name;
    }
    if (f.customId >= 0) {
        where << u"S_SaleMaster.CustomID = ?"_s;
        params << f.customId;
    }
    if (f.onlyUnpaid)
        where << u"coalesce(S_SaleMaster.SendDate, '') = ''"_s;
}

SqlWithParams saleListQuery(const SaleListFilter& f)
{
    SqlWithParams q;
    QStringList where;
    saleListConditions(f, where, q.params);
    q.sql = kSaleListBase + (where.isEmpty() ? QString() : u" where "_s + where.join(u" and "_s));
    return q;
}

QString saleListSortText() { return u"SaleDate DESC,SaleNo DESC"_s; }

SaleDeleteResult deleteSale(const QSqlDatabase& db, const QString& saleNo, const QString& userName,
                            const QDateTime& now)
{
    SaleDeleteResult r;
    db::Transaction t(db);
    // Everything below is read from the rows as stored inside the transaction, never
    // from the list: a sale deleted meanwhile on another counter changes nothing.
    QSqlQuery h = db::run(db, kListDelHeader, {saleNo});
    if (!h.next())
        return r;
    r.customId = h.value(0).isNull() ? -1 : h.value(0).toInt();
    const double decMoney = money::SSWR(h.value(1).toDouble());
    const double saleMoney = h.value(2).toDouble();
    h.finish();
    QSqlQuery l = db::run(db, kListDelLinePoints, {saleNo});
    l.next();
    r.points = money::SSWR(l.value(0).toDouble());
    const bool returnLine = l.value(1).toInt() != 0;
    l.finish();

    // The stored balance deducted for the sale goes back to the customer with the
    // sale (it was lost with it before): the deduction's own statements with the
    // negative amount, so the log shows the movement and the balance rises by it.
    if (decMoney != 0 && r.customId >= 0 && storedBalance(db, r.customId)) {
        Deduction back;
        back.customId = r.customId;
        back.saleNo = saleNo;
        back.amount = -decMoney;
        back.needMoney = money::SSWR(saleMoney - decMoney);
        back.userName = userName;
        back.remark = u"删除销售单"_s;
        back.now = now;
        if (deductFromBalance(db, back).done())
            r.givenBack = decMoney;
    }

    db::run(db, kListDelMaster, {saleNo});
    db::run(db, kListDelPayouts, {saleNo});
    db::run(db, kListDelReceipts, {saleNo});
    db::run(db, kListDelGoods, {saleNo, saleNo, saleNo});
    if (r.points != 0 && r.customId >= 0) {
        // The save moved the total points with the current ones for a positive sum or a
        // bill with a negative quantity; the delete moves them back by the same rule
        // (it once raised only the current points of a return bill, so a save and
        // its delete lost total points).
        QSqlQuery c = db::run(db, kListDelPoints, {r.customId});
        if (c.next()) {
            const bool total = r.points > 0 || returnLine;
            const double nowPoint = money::SSWR(storedOr0(c.value(0)) - r.points);
            const QVariant totalPoint =
                total ? QVariant(money::SSWR(storedOr0(c.value(1)) - r.points)) : c.value(1);
            c.finish();
            goods::refuseOutOfShownRange(nowPoint, u"客户目前积分"_s);
            if (total)
                goods::refuseOutOfShownRange(totalPoint.toDouble(), u"客户历史总积分"_s);
            db::run(db, kListDelWritePoints, {nowPoint, totalPoint, r.customId});
        }
    }
    db::run(db, kListDelLines, {saleNo});
    r.deleted = true;
    t.commit();
    return r;
}

QString deleteDoneText(const SaleDeleteResult& r)
{
    return r.points != 0 ? u"删除完成，库存改变，积分改变。"_s : u"删除完成，库存改变。"_s;
}

double saleOpenAmount(const QVariant& notRecieveMoney)
{
    return notRecieveMoney.isNull() || !notRecieveMoney.isValid() ? 0.0 : money::SSWR(notRecieveMoney.toDouble());
}

QString setPaidQuestion(double amount)
{
    return u"确定要将该销售单设置为已收款吗？\r\n\r\n收款："_s +
           QString::number(amount, 'g', QLocale::FloatingPointShortest);
}

QString saleChangedText(const QString& saleNo)
{
    return u"无法保存。\n\r\n\r"_s + u"销售单"_s + saleNo + u"已被修改，请重新查询。"_s;
}

PaidOutcome setSalePaid(const QSqlDatabase& db, const QString& saleNo, double shownAmount, const QString& userName,
                        const QDateTime& now)
{
    db::Transaction t(db); // BEGIN IMMEDIATE: no other counter writes the sale until the end
    if (!payOneSale(db, saleNo, shownAmount, u'(' + userName + u')', userName, now))
        return PaidOutcome::Stale;
    t.commit();
    return PaidOutcome::Paid;
}

std::optional<QString> batchRefusal(const QList<int>& customIds)
{
    if (customIds.isEmpty())
        return u"没有记录。"_s;
    for (int id : customIds)
        if (id != customIds.first())
            return u"批量收款只适用于同一客户，而列表中存在多个客户！"_s;
    return std::nullopt;
}

double batchSum(const QList<BatchPay>& rows)
{
    double sum = 0;
    for (const BatchPay& p : rows)
        sum += money::SSWR(p.amount);
    return money::SSWR(sum);
}

QString batchQuestion(int count, double sum)
{
    return u"确定要将选中的%1笔销售单设置为已收款吗？"_s.arg(count) + u"\r\n\r\n"_s + u"收款金额："_s +
           QString::number(sum, 'g', QLocale::FloatingPointShortest);
}

BatchOutcome batchReceive(const QSqlDatabase& db, const QList<BatchPay>& rows, const QString& payWay,
                          const QString& userName, const QDateTime& now)
{
    BatchOutcome r;
    db::Transaction t(db);
    const QString suffix = u'(' + userName + payWay.trimmed() + u')';
    // an amount no box can show is refused as such before the memo that sums it is made
    for (const BatchPay& p : rows)
        goods::refuseOutOfShownRange(money::SSWR(p.amount), u"收款金额"_s);
    const QString memo = u"批量收款("_s + userName + u"):"_s + QString::number(batchSum(rows), 'f', 2);
    for (const BatchPay& p : rows) {
        if (!payOneSale(db, p.saleNo, money::SSWR(p.amount), suffix, memo, now)) {
            // a sale changed meanwhile: none of the batch is written, so the memo's
            // sum stays the sum of the receipts it names
            r.staleSaleNo = p.saleNo;
            return r; // the transaction ends without commit: rolled back
        }
    }
    t.commit();
    r.paid = true;
    return r;
}

std::optional<WaybillReceiver> waybillReceiver(const QSqlDatabase& db, int customId)
{
    QSqlQuery q = db::run(db, kListWaybillCustomer, {customId});
    if (!q.next())
        return std::nullopt;
    return WaybillReceiver{.customName = q.value(0).toString(),
                           .destination = q.value(1).toString(),
                           .customProvince = q.value(2).toString(),
                           .customCity = q.value(1).toString(),
                           .companyAddress = q.value(3).toString(),
                           .customCompany = q.value(4).toString(),
                           .contactTel = q.value(5).toString(),
                           .mobileNo = q.value(6).toString()};
}

} // namespace qv::sales
