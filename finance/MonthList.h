#pragma once
// The month list of the month statistics (payouts, sales): one row per calendar month
// that the period touches, keyed "yyyy-MM", so the month rows add up to what the
// period's date condition selects (a range of 15 January to 10 March gives January,
// February and March; a single day gives its month).
//
// The statements hold the list themselves, as a recursive common table expression
// from the bound first and last month key, and join the month of each stored date,
// substr(date, 1, 7) of its "yyyy-MM-dd hh:mm:ss" text:
//
//     const db::Statement kSaleMonths{"saleStat.months",
//         QV_MONTH_LIST_WITH u"select MonthList.MonthKey, ... from MonthList left join "
//         u"(select substr(s_saleMaster.SaleDate, 1, 7) as showMonth, ... where SaleDate >= ? "
//         u"and SaleDate <= ? group by substr(s_saleMaster.SaleDate, 1, 7)) as b "
//         u"on MonthList.MonthKey = b.showMonth order by MonthList.MonthKey"};
//     QVariantList params = monthListParams(first, last);   // the list's two keys first
//     params << dates::firstSecondText(first) << dates::lastSecondText(last);
//
// No scratch table is written: two statistics run at once on one file cannot
// overwrite each other's months.
#include <QDate>
#include <QStringList>
#include <QVariantList>

// The head of a statement that names the month list MonthList(MonthKey, LastKey); it binds
// two values, the first and the last month key (monthListParams); a first key after
// the last gives no months.
#define QV_MONTH_LIST_WITH                                                                                           \
    u"with recursive MonthList(MonthKey, LastKey) as (select FirstKey, LastKey from "                              \
    u"(select ? as FirstKey, ? as LastKey) where FirstKey <= LastKey union all "                                     \
    u"select strftime('%Y-%m', MonthKey || '-01', '+1 month'), LastKey from MonthList where MonthKey < LastKey) "

namespace qv::finance {

// The key of a day's month: "yyyy-MM".
QString monthKey(const QDate& day);
// The keys of every month from first's to last's, in order; empty when either date
// is invalid or last is before first.
QStringList monthKeys(const QDate& first, const QDate& last);
// The two values the month list binds: the first and the last month key.
QVariantList monthListParams(const QDate& first, const QDate& last);
// The first and last day of the month of a key ("2024-02" → 1 and 29 February 2024);
// invalid dates for a malformed key.
QDate monthFirstDay(const QString& key);
QDate monthLastDay(const QString& key);

// One row of a month statistic: the month, its sum (0 for a month without rows) and
// the number of rows summed.
struct MonthTotal {
    QString month;
    double money = 0;
    qint64 count = 0;
    bool operator==(const MonthTotal&) const = default;
};

} // namespace qv::finance
