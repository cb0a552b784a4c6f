/*
 * Builds the payout list's SELECT from a filter and reads, saves and deletes payout items. The
 * list query is only put together here and run by the caller, with its conditions and bound values
 * growing side by side. An item save without an id is a plain insert; with an id it runs in a
 * transaction that compares the loaded record with the new one and writes through writeLoadedRow.
 */
#include "PayoutListRules.h"

#include "DateRange.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "LoadedRow.h"
#include "Money.h"
#include "Statement.h"

#include <QSqlQuery>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

const db::Statement kPayoutTypeList{"payoutType.list",
                                    u"select PayoutTypeId, PayoutNo, PayoutName, PayoutMoney, PayoutTypeMemo "
                                    u"from S_PayoutType"};
const db::Statement kPayoutTypeRow{"payoutType.row",
                                   u"select PayoutTypeId, PayoutNo, PayoutName, PayoutMoney, PayoutTypeMemo "
                                   u"from S_PayoutType where PayoutTypeId = ?"};
const db::Statement kPayoutTypeInsert{
    "payoutType.insert",
    u"insert into S_PayoutType (PayoutNo, PayoutName, PayoutMoney, PayoutTypeMemo) values (?, ?, ?, ?)"};
const db::Statement kPayoutTypeDelete{"payoutType.delete", u"delete from S_PayoutType where PayoutTypeId = ?"};

// A payout's sale and the sale's customer, joined beside it as plain left joins (a
// payout without a sale is listed all the same). The sale's columns show only for a
// sale whose customer is there, as the list has always shown them: its number and
// customer stay empty for a sale without a customer.
const QString kListBase =
    u"select case when S_PayoutList.userDefField1 = '未支付' then '未支付' else '已支付' end as payIsDone, "
    u"S_PayoutList.PayoutListID, S_PayoutList.PayoutDate, S_PayoutList.PayoutName, S_PayoutList.PayoutMoney, "
    u"S_PayoutList.PayoutListMemo, S_PayoutList.SaleNo, S_PayoutList.userDefField1, "
    u"case when S_CustomInfo.CustomID is not null then S_SaleMaster.SaleNo end as SaleSaleNo, "
    u"S_CustomInfo.CustomID as CustomID, S_CustomInfo.customName as customName, "
    u"S_CustomInfo.CustomCompany as CustomCompany from S_PayoutList "
    u"left join S_SaleMaster on S_SaleMaster.SaleNo = S_PayoutList.SaleNo "
    u"left join S_CustomInfo on S_CustomInfo.CustomID = S_SaleMaster.CustomID"_s;

// The text is escaped before the wildcards go round it, and the like clauses name the backslash as
// escape character to match.
QString containing(const QString& text) { return u'%' + db::likeEscape(text) + u'%'; }
// Empty texts become NULL, both when stored and when the loaded and new values are compared, so an
// empty text and a NULL do not count as a difference.
QVariant text(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }

} // namespace

PayoutQuery payoutListQuery(const PayoutFilter& f)
{
    PayoutQuery q;
    QStringList where;
    if (f.from.isValid()) {
        where << u"S_PayoutList.PayoutDate >= ?"_s;
        q.params << dates::firstSecondText(f.from);
    }
    if (f.to.isValid()) {
        where << u"S_PayoutList.PayoutDate <= ?"_s;
        q.params << dates::lastSecondText(f.to);
    }
    // An empty exact name means payouts without a name. These may hold NULL, which "= ?" would
    // never match, hence the coalesce and no bound value.
    if (f.exactName && f.exactName->isEmpty()) {
        where << u"coalesce(S_PayoutList.PayoutName, '') = ''"_s;
    } else if (f.exactName) {
        where << u"S_PayoutList.PayoutName = ?"_s;
        q.params << *f.exactName;
    } else if (const QString t = f.name.trimmed(); !t.isEmpty()) {
        where << u"S_PayoutList.PayoutName like ? escape '\\'"_s;
        q.params << containing(t);
    }
    if (const QString t = f.memo.trimmed(); !t.isEmpty()) {
        where << u"S_PayoutList.PayoutListMemo like ? escape '\\'"_s;
        q.params << containing(t);
    }
    if (f.onlyUnpaid)
        where << u"S_PayoutList.userDefField1 = '未支付'"_s;
    // The conditions name S_PayoutList columns alone, so the tally can use them without the joins.
    // Each condition with a question mark adds its value in the same step; a new one must keep
    // that order.
    const QString conditions = where.isEmpty() ? QString() : u" where "_s + where.join(u" and "_s);
    q.sql = kListBase + conditions;
    q.tallySql = u"select S_PayoutList.PayoutMoney as PayoutMoney from S_PayoutList"_s + conditions;
    q.tallyParams = q.params;
    return q;
}

QString payoutListSortText() { return u"PayoutDate DESC"_s; }

QString payoutTypeListSql() { return kPayoutTypeList.sql(); }

std::optional<PayoutType> loadPayoutType(const QSqlDatabase& db, int id)
{
    std::optional<PayoutType> out;
    db::readRows(db, kPayoutTypeRow.sql(), {id}, [&out](const db::RowView& v) {
        out = PayoutType{v.toInt(0), v.toString(1), v.toString(2), v.value(3), v.toString(4)};
    });
    return out;
}

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file.
const QString kStalePayoutTypeText = u"该支出项目已被其他用户修改，请重新打开后再修改。"_s;

namespace {
// NULL, an invalid value and a blank text all give NULL, so "no default amount" stays distinct
// from an amount of 0.
QVariant typeMoney(const QVariant& m)
{
    return m.isNull() || !m.isValid() || m.toString().trimmed().isEmpty() ? QVariant()
                                                                          : QVariant(money::SSWR(m.toDouble()));
}
} // namespace

int savePayoutType(const QSqlDatabase& db, const PayoutType& t, const std::optional<PayoutType>& loaded)
{
    const QVariant money = typeMoney(t.money);
    if (!money.isNull())
        goods::refuseOutOfShownRange(t.money, u"默认金额"_s);
    if (t.id < 0) {
        const int id = db::run(db, kPayoutTypeInsert, {text(t.no), text(t.name), money, text(t.memo)}).lastInsertId().toInt();
        return id;
    }
    db::Transaction tr(db);
    // Checked inside the transaction and before the columns are compared, so a vanished item gets
    // its own message rather than the one about another user's change.
    if (!loadPayoutType(db, t.id))
        throw db::DbError(u"该支出项目已不存在！"_s, db::DbError::Kind::Statement, 0, kPayoutTypeRow.sql());
    // the amount as loaded is compared as stored: a third decimal from an import stays
    // until the user types another amount
    const auto values = [](const PayoutType& x, const QVariant& m) {
        // The order here must match the column names passed to loadedColumns below, as values and
        // names are paired by position.
        return QVariantList{text(x.no), text(x.name), m, text(x.memo)};
    };
    const QVariant loadedMoney = loaded ? loaded->money : QVariant();
    QList<db::LoadedColumn> cols = db::loadedColumns(
        {u"PayoutNo"_s, u"PayoutName"_s, u"PayoutMoney"_s, u"PayoutTypeMemo"_s},
        loaded ? values(*loaded, loadedMoney) : QVariantList(),
        values(t, loaded ? db::typedOrLoaded(t.money, loadedMoney, typeMoney) : typeMoney(t.money)));
    // Without a loaded record there are no old values to hold the row against, so the check is
    // switched off for all columns and the update overwrites what is stored.
    if (!loaded)
        for (db::LoadedColumn& c : cols)
            c.checked = false;
    db::writeLoadedRow(db, u"S_PayoutType"_s, u"PayoutTypeId"_s, t.id, cols, kStalePayoutTypeText,
                       u"该支出项目已不存在！"_s);
    tr.commit();
    return t.id;
}

void deletePayoutType(const QSqlDatabase& db, int id)
{
    db::run(db, kPayoutTypeDelete, {id});
}

} // namespace qv::finance
