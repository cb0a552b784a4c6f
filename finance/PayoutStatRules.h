#pragma once
// The payout statistics below their windows: the payouts of a period per item name
// (TFStatPayout) and per month (TFStatPayoutMonth). Periods are bound as the first
// second of their first day and the last second of their last; the month rows come
// from the month list in the statement (finance/MonthList), an item filter is an
// escaped name-part LIKE.
#include "MonthList.h"
#include "PayoutListRules.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace qv::finance {

// The per-item statement for the grid: PayoutName, countPay, totalMoney; either day
// may be invalid (no condition on that side, so both empty take every payout).
PayoutQuery payoutItemStatQuery(const QDate& first, const QDate& last);
QString payoutItemStatSortText(); // "totalMoney DESC"

// The per-month statement for the grid: TempMonthId, totoalMoney (null for a month
// without payouts), totoalMoney1 (the same, 0 for none), totalCount; one row per
// month the period touches, in order. namePart (trimmed) limits every month to the
// payouts whose name contains it.
PayoutQuery payoutMonthStatQuery(const QDate& first, const QDate& last, const QString& namePart);

struct ItemTotal {
    QString name;
    double money = 0;
    qint64 count = 0;
    bool operator==(const ItemTotal&) const = default;
};
// The same rows read at once (largest sum first), for the chart and the tests.
QList<ItemTotal> payoutItemTotals(const QSqlDatabase& db, const QDate& first, const QDate& last);
QList<MonthTotal> payoutMonthTotals(const QSqlDatabase& db, const QDate& first, const QDate& last,
                                    const QString& namePart);

// The payout list's filter of a drill-down: an item row lists exactly that item's
// payouts of the period; a month row the month's payouts whose name contains the
// month statistic's name part (as its rows were summed).
PayoutFilter itemDrillDown(const QDate& first, const QDate& last, const QString& item);
PayoutFilter monthDrillDown(const QString& monthKey, const QString& namePart);

} // namespace qv::finance
