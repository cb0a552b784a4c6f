/*
 * Reads and saves single payouts and supplies the item names for choosing one. A save inserts or
 * updates the payout and then has the fee sum of its sale renewed, all in one transaction. For an
 * existing payout the sale comes from the stored row, and a loaded copy, if given, guards the
 * changed columns against another user's save.
 */
#include "PayoutRules.h"

#include "Db.h"
#include "GoodsBuyRules.h"
#include "LoadedRow.h"
#include "Money.h"
#include "SaleMoney.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

const db::Statement kPayoutNames{"payout.names", u"select PayoutName from S_PayoutType order by PayoutNo"};
const db::Statement kPayoutRow{
    "payout.row",
    u"select PayoutListID, PayoutDate, PayoutName, PayoutMoney, PayoutListMemo, SaleNo, userDefField1 "
    u"from S_PayoutList where PayoutListID = ?"};
const db::Statement kPayoutInsert{
    "payout.insert",
    u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, PayoutListMemo, SaleNo, userDefField1) "
    u"values (?, ?, ?, ?, ?, ?)"};
// The coalesce makes a payout without a sale read as an empty text, which leaves an invalid result
// to mean that the row is gone.
const db::Statement kPayoutStoredSale{"payout.storedSale",
                                      u"select coalesce(SaleNo, '') from S_PayoutList where PayoutListID = ?"};
const db::Statement kPayoutSaleThere{"payout.saleThere", u"select 1 from S_SaleMaster where SaleNo = ?"};
const db::Statement kPayoutNameInsert{"payout.nameInsert", u"insert into S_PayoutType (PayoutName) values (?)"};

QVariant payoutText(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }
QVariant payoutMoney(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? QVariant() : QVariant(money::SSWR(v.toDouble()));
}

} // namespace

QStringList payoutNames(const QSqlDatabase& db)
{
    QStringList out;
    db::readRows(db, kPayoutNames.sql(), {}, [&out](const db::RowView& v) { out << v.toString(0); });
    return out;
}

std::optional<Payout> loadPayout(const QSqlDatabase& db, int id)
{
    std::optional<Payout> out;
    db::readRows(db, kPayoutRow.sql(), {id}, [&out](const db::RowView& v) {
        Payout p;
        p.id = v.toInt(0);
        p.date = v.isNull(1) ? QDateTime() : db::parseDateTime(v.value(1));
        p.name = v.toString(2);
        p.money = v.value(3);
        p.memo = v.toString(4);
        p.saleNo = v.toString(5);
        p.state = v.toString(6);
        out = p;
    });
    return out;
}

const QString kStalePayoutText = u"该支出记录已被其他用户修改，请重新打开后再修改。"_s;

int savePayout(const QSqlDatabase& db, const Payout& p, const std::optional<Payout>& loaded)
{
    // Refused before the transaction opens, so there is nothing to undo.
    goods::refuseOutOfShownRange(p.money, u"支出金额"_s);
    db::Transaction t(db);
    const QVariant date = p.date.isValid() ? QVariant(db::toDbText(p.date)) : QVariant();
    int id = p.id;
    QString saleNo = p.saleNo;
    // a fee of a sale another counter deleted meanwhile is refused, as its receipts are
    if (id < 0 && !saleNo.isEmpty() && !db::scalar(db, kPayoutSaleThere, {saleNo}).isValid())
        throw db::DbError(u"该销售单不存在！（%1）"_s.arg(saleNo), db::DbError::Kind::Statement, 0,
                          kPayoutSaleThere.sql());
    if (id < 0) {
        id = db::run(db, kPayoutInsert,
                     {date, payoutText(p.name), payoutMoney(p.money), payoutText(p.memo), payoutText(p.saleNo),
                      payoutText(p.state)})
                 .lastInsertId()
                 .toInt();
    } else {
        const QVariant stored = db::scalar(db, kPayoutStoredSale, {id});
        if (!stored.isValid())
            throw db::DbError(u"该支出记录已不存在！"_s, db::DbError::Kind::Statement, 0,
                              kPayoutStoredSale.sql());
        // On an update the sale number passed in p is not used, and SaleNo is not among the
        // columns written below. A payout therefore stays with its sale: if the row holds sale A
        // and p names B, the fees of A are renewed.
        saleNo = stored.toString();
        // the amount as loaded is compared as stored: a third decimal from an import stays
        // until the user types another amount
        const auto values = [](const Payout& x, const QVariant& money) {
            // Same order as the column names given to loadedColumns below; a new column has to be
            // added in both places.
            return QVariantList{x.date.isValid() ? QVariant(db::toDbText(x.date)) : QVariant(), payoutText(x.name),
                                money, payoutText(x.memo), payoutText(x.state)};
        };
        const QVariant loadedMoney = loaded ? loaded->money : QVariant();
        const QVariant money = loaded ? db::typedOrLoaded(p.money, loadedMoney, payoutMoney) : payoutMoney(p.money);
        QList<db::LoadedColumn> cols = db::loadedColumns(
            {u"PayoutDate"_s, u"PayoutName"_s, u"PayoutMoney"_s, u"PayoutListMemo"_s, u"userDefField1"_s},
            loaded ? values(*loaded, loadedMoney) : QVariantList(), values(p, money));
        // With no loaded copy there is nothing to compare with, so the columns are written
        // unchecked.
        if (!loaded)
            for (db::LoadedColumn& c : cols)
                c.checked = false;
        db::writeLoadedRow(db, u"S_PayoutList"_s, u"PayoutListID"_s, id, cols, kStalePayoutText,
                           u"该支出记录已不存在！"_s);
    }
    // the fee sum of the sale moves with its payouts, in the same transaction
    sales::putSaleFees(db, saleNo);
    t.commit();
    return id;
}

void addPayoutName(const QSqlDatabase& db, const QString& name)
{
    // Just the name is given; number, default amount and memo of the new item are left to the
    // table's defaults.
    db::run(db, kPayoutNameInsert, {name});
}

} // namespace qv::finance
