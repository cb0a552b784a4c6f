/*
 * Builds the income list's query and loads, saves and deletes single rows of S_IncomeList. For an
 * edit, saveIncome takes the changed Income together with the copy loadIncome gave, and compares
 * that copy with the stored row so that another user's change is not overwritten. Both writing
 * functions commit as their last database step.
 */
#include "IncomeRules.h"

#include "DateRange.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "LoadedRow.h"
#include "Money.h"
#include "Statement.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// loadIncome reads these columns by index 0 to 4, so their order must stay.
const db::Statement kIncomeRow{"income.row",
                               u"select IncomeListId, IncomeDate, IncomeName, IncomeMoney, IncomeListMemo "
                               u"from S_IncomeList where IncomeListId = ?"};
const db::Statement kIncomeInsert{
    "income.insert",
    u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney, IncomeListMemo) values (?, ?, ?, ?)"};
const db::Statement kIncomeDelete{"income.delete", u"delete from S_IncomeList where IncomeListId = ?"};

const QString kIncomeListBase =
    u"select IncomeListId, IncomeDate, IncomeName, IncomeMoney, IncomeListMemo from S_IncomeList"_s;

// Applied to the loaded and the new memo alike, so a null and an empty memo compare as the same.
QVariant textOrNull(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }

} // namespace

// Each condition is added together with its parameter, because the question marks are bound by
// position. Once either date is set, rows without an IncomeDate drop out, as a comparison with
// null is not true.
PayoutQuery incomeListQuery(const IncomeFilter& f)
{
    PayoutQuery q;
    QStringList where;
    if (f.from.isValid()) {
        where << u"IncomeDate >= ?"_s;
        q.params << dates::firstSecondText(f.from);
    }
    if (f.to.isValid()) {
        where << u"IncomeDate <= ?"_s;
        q.params << dates::lastSecondText(f.to);
    }
    if (const QString t = f.name.trimmed(); !t.isEmpty()) {
        where << u"IncomeName like ? escape '\\'"_s;
        // A typed % or _ matches itself; the outer signs find the text anywhere in the name.
        q.params << u'%' + db::likeEscape(t) + u'%';
    }
    q.sql = kIncomeListBase + (where.isEmpty() ? QString() : u" where "_s + where.join(u" and "_s));
    return q;
}

QString incomeListSortText() { return u"IncomeDate DESC"_s; }

// Empty when no row has the id. A null amount becomes an invalid QVariant, so saveIncome can write
// null back instead of 0.
std::optional<Income> loadIncome(const QSqlDatabase& db, int id)
{
    std::optional<Income> out;
    db::readRows(db, kIncomeRow, {id}, [&out](const db::RowView& v) {
        out = Income{v.toInt(0), v.isNull(1) ? QDateTime() : db::parseDateTime(v.value(1)), v.toString(2),
                     v.isNull(3) ? QVariant() : QVariant(v.toDouble(3)), v.toString(4)};
    });
    return out;
}

const QString kStaleIncomeText = u"该收入记录已被其他用户修改，请重新打开后再修改。"_s;

// Inserts when the id is below 0, else updates that row. The input checks come before the
// transaction, so refused input opens none.
int saveIncome(const QSqlDatabase& db, const Income& i, const std::optional<Income>& loaded)
{
    if (i.name.trimmed().isEmpty())
        throw db::DbError(u"请填写收入项目。"_s, db::DbError::Kind::Statement, 0, kIncomeInsert.sql());
    goods::refuseOutOfShownRange(i.money, u"收入金额"_s);
    const QVariant date = i.date.isValid() ? QVariant(db::toDbText(i.date)) : QVariant();
    // A given amount is rounded to cents, such as 12.341 to 12.34.
    const QVariant money = i.money.isValid() && !i.money.isNull() ? QVariant(money::SSWR(i.money.toDouble())) : QVariant();
    db::Transaction t(db);
    int id = i.id;
    if (id < 0) {
        id = db::run(db, kIncomeInsert, {date, i.name, money, textOrNull(i.memo)}).lastInsertId().toInt();
    } else {
        // the amount as loaded is compared as stored: a third decimal from an import stays
        // until the user types another amount
        const auto values = [](const Income& x, const QVariant& m) {
            return QVariantList{x.date.isValid() ? QVariant(db::toDbText(x.date)) : QVariant(), x.name, m,
                                textOrNull(x.memo)};
        };
        const QVariant loadedMoney = loaded ? loaded->money : QVariant();
        const QVariant newMoney =
            loaded ? db::typedOrLoaded(i.money, loadedMoney, [&money](const QVariant&) { return money; }) : money;
        QList<db::LoadedColumn> cols =
            db::loadedColumns({u"IncomeDate"_s, u"IncomeName"_s, u"IncomeMoney"_s, u"IncomeListMemo"_s},
                              loaded ? values(*loaded, loadedMoney) : QVariantList(), values(i, newMoney));
        // Without a loaded copy there is nothing to compare, so the row is written whatever it
        // holds.
        if (!loaded)
            for (db::LoadedColumn& c : cols)
                c.checked = false;
        db::writeLoadedRow(db, u"S_IncomeList"_s, u"IncomeListId"_s, id, cols, kStaleIncomeText,
                           u"该收入记录已不存在。"_s);
    }
    t.commit();
    return id;
}

void deleteIncome(const QSqlDatabase& db, int id)
{
    db::Transaction t(db);
    db::run(db, kIncomeDelete, {id});
    t.commit();
}

} // namespace qv::finance
