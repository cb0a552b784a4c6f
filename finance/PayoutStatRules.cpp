#include "PayoutStatRules.h"

#include "DateRange.h"
#include "Db.h"
#include "Statement.h"

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// Each end of the period is a condition only when it is set, so the date index
// serves the period. The item is the name as the column compares it (without regard
// to case, as the drill-down's PayoutName = ? finds its payouts); no name and an
// empty one are one blank item.
const db::ConditionalStatement kItemStat{
    "payoutStat.items",
    u"select coalesce(PayoutName, '') collate nocase as PayoutName, count(*) as countPay, "
    u"sum(PayoutMoney) as totalMoney from S_PayoutList{where} group by coalesce(PayoutName, '') collate nocase",
    {u"PayoutDate >= ?", u"PayoutDate <= ?"}};
// The name part, when empty, takes no condition.
const db::ConditionalStatement kMonthStat{
    "payoutStat.months",
    QV_MONTH_LIST_WITH
    u"select MonthList.MonthKey as TempMonthId, b.totoalMoney, coalesce(b.totoalMoney, 0) as totoalMoney1, "
    u"coalesce(b.totalCount, 0) as totalCount from MonthList left join "
    u"(select substr(PayoutDate, 1, 7) as showMonth, sum(PayoutMoney) as totoalMoney, count(*) as totalCount "
    u"from S_PayoutList where PayoutDate >= ? and PayoutDate <= ?{and} group by substr(PayoutDate, 1, 7)) as b "
    u"on MonthList.MonthKey = b.showMonth",
    {u"PayoutName like ? escape '\\'"}};

db::ConditionalStatement::Values dayParam(const QDate& d, bool last)
{
    if (!d.isValid())
        return std::nullopt;
    return QVariantList{last ? dates::lastSecondText(d) : dates::firstSecondText(d)};
}

} // namespace

PayoutQuery payoutItemStatQuery(const QDate& first, const QDate& last)
{
    const auto c = kItemStat.with({dayParam(first, false), dayParam(last, true)});
    return {c.statement.sql(), c.params};
}

QString payoutItemStatSortText() { return u"totalMoney DESC"_s; }

PayoutQuery payoutMonthStatQuery(const QDate& first, const QDate& last, const QString& namePart)
{
    const QString t = namePart.trimmed();
    const auto c = kMonthStat.with(
        {t.isEmpty() ? std::nullopt : db::ConditionalStatement::Values(QVariantList{u'%' + db::likeEscape(t) + u'%'})});
    PayoutQuery q{c.statement.sql(), monthListParams(first, last)};
    // the month statistic has both ends (the window asks for them); a missing one finds nothing
    const QVariant none{QMetaType(QMetaType::QString)};
    q.params << (first.isValid() ? QVariant(dates::firstSecondText(first)) : none)
             << (last.isValid() ? QVariant(dates::lastSecondText(last)) : none) << c.params;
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
