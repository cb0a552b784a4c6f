#include "PayoutStatRules.h"

#include "DateRange.h"
#include "Db.h"
#include "Statement.h"

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// An unbound (null) day takes no condition on its side.
const db::Statement kItemStat{"payoutStat.items",
                              u"select coalesce(PayoutName, '') as PayoutName, count(*) as countPay, "
                              u"sum(PayoutMoney) as totalMoney "
                              u"from S_PayoutList where (? is null or PayoutDate >= ?) and (? is null or PayoutDate <= ?) "
                              u"group by coalesce(PayoutName, '')"}; // no name and an empty one: one blank item
// The name part, when unbound (null), takes no condition.
const db::Statement kMonthStat{
    "payoutStat.months",
    QV_MONTH_LIST_WITH
    u"select MonthList.MonthKey as TempMonthId, b.totoalMoney, coalesce(b.totoalMoney, 0) as totoalMoney1, "
    u"coalesce(b.totalCount, 0) as totalCount from MonthList left join "
    u"(select substr(PayoutDate, 1, 7) as showMonth, sum(PayoutMoney) as totoalMoney, count(*) as totalCount "
    u"from S_PayoutList where PayoutDate >= ? and PayoutDate <= ? "
    u"and (? is null or PayoutName like ? escape '\\') group by substr(PayoutDate, 1, 7)) as b "
    u"on MonthList.MonthKey = b.showMonth"};

QVariant dayParam(const QDate& d, bool last)
{
    if (!d.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    return last ? dates::lastSecondText(d) : dates::firstSecondText(d);
}

} // namespace

PayoutQuery payoutItemStatQuery(const QDate& first, const QDate& last)
{
    const QVariant a = dayParam(first, false), b = dayParam(last, true);
    return {kItemStat.sql(), {a, a, b, b}};
}

QString payoutItemStatSortText() { return u"totalMoney DESC"_s; }

PayoutQuery payoutMonthStatQuery(const QDate& first, const QDate& last, const QString& namePart)
{
    PayoutQuery q{kMonthStat.sql(), monthListParams(first, last)};
    q.params << dayParam(first, false) << dayParam(last, true);
    const QString t = namePart.trimmed();
    const QVariant like = t.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                      : QVariant(u'%' + db::likeEscape(t) + u'%');
    q.params << like << like;
    return q;
}

QList<ItemTotal> payoutItemTotals(const QSqlDatabase& db, const QDate& first, const QDate& last)
{
    const PayoutQuery q = payoutItemStatQuery(first, last);
    QList<ItemTotal> out;
    db::readRows(db, q.sql + u" order by totalMoney desc"_s, q.params, [&out](const db::RowView& v) {
        out.append({v.toString(0), v.toDouble(2), v.toInt64(1)});
    });
    return out;
}

QList<MonthTotal> payoutMonthTotals(const QSqlDatabase& db, const QDate& first, const QDate& last,
                                    const QString& namePart)
{
    const PayoutQuery q = payoutMonthStatQuery(first, last, namePart);
    QList<MonthTotal> out;
    db::readRows(db, q.sql + u" order by TempMonthId"_s, q.params, [&out](const db::RowView& v) {
        out.append({v.toString(0), v.toDouble(2), v.toInt64(3)});
    });
    return out;
}

PayoutFilter itemDrillDown(const QDate& first, const QDate& last, const QString& item)
{
    PayoutFilter f;
    f.from = first;
    f.to = last;
    f.exactName = item;
    return f;
}

PayoutFilter monthDrillDown(const QString& monthKey, const QString& namePart)
{
    PayoutFilter f;
    f.from = monthFirstDay(monthKey);
    f.to = monthLastDay(monthKey);
    f.name = namePart.trimmed();
    return f;
}

} // namespace qv::finance
