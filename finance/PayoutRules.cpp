#include "PayoutRules.h"

#include "Changes.h"
#include "Db.h"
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
const db::Statement kPayoutWrite{
    "payout.write",
    u"update S_PayoutList set PayoutDate = ?, PayoutName = ?, PayoutMoney = ?, PayoutListMemo = ?, "
    u"userDefField1 = ? where PayoutListID = ?"};
const db::Statement kPayoutStoredSale{"payout.storedSale",
                                      u"select coalesce(SaleNo, '') from S_PayoutList where PayoutListID = ?"};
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

int savePayout(const QSqlDatabase& db, const Payout& p)
{
    db::Transaction t(db);
    const QVariant date = p.date.isValid() ? QVariant(db::toDbText(p.date)) : QVariant();
    int id = p.id;
    QString saleNo = p.saleNo;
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
        saleNo = stored.toString();
        db::run(db, kPayoutWrite,
                {date, payoutText(p.name), payoutMoney(p.money), payoutText(p.memo), payoutText(p.state), id});
    }
    // the fee sum of the sale moves with its payouts, in the same transaction
    sales::putSaleFees(db, saleNo);
    recordChange(db, Entity::Payout, {id}, p.id < 0 ? ChangeKind::Added : ChangeKind::Changed);
    t.commit();
    return id;
}

void addPayoutName(const QSqlDatabase& db, const QString& name)
{
    db::run(db, kPayoutNameInsert, {name});
    recordChange(db, Entity::Payout, {}, ChangeKind::Added);
}

} // namespace qv::finance
