#pragma once
// The dashboard counters of the main window: new customers, contact records,
// sales and sent SMS of today, this week and this month; the all-time totals;
// today's calls; the reward strip of this month's sales. Plain functions on a
// connection, given the program clock's today, so tests and benchmarks call them
// without the window.
#include "DateRange.h"

#include <QDate>
#include <QSqlDatabase>
#include <array>

namespace qv::dashboard {

// The periods are the date-range buttons' own (platform/DateRange).
using qv::dates::monthPeriod;
using qv::dates::Period;
using qv::dates::todayPeriod;
using qv::dates::weekPeriod;

struct PeriodCounts {
    qint64 today = 0;
    qint64 week = 0;
    qint64 month = 0;
    bool operator==(const PeriodCounts&) const = default;
};

// Each counts the month, then the week; today only when the week has any (today
// lies inside the week). Throw db::DbError.
PeriodCounts countNewCustomers(const QSqlDatabase& db, const QDate& today);
// Contact records only: special reminders ('notice') and memos ('remark') are left out.
PeriodCounts countContacts(const QSqlDatabase& db, const QDate& today);
PeriodCounts countSales(const QSqlDatabase& db, const QDate& today);
PeriodCounts countSentSms(const QSqlDatabase& db, const QDate& today);

struct Totals {
    qint64 customers = 0;
    qint64 contacts = 0; // every row of the contact table, reminders and memos included
    qint64 sales = 0;
    qint64 sms = 0;
    bool operator==(const Totals&) const = default;
};
Totals countTotals(const QSqlDatabase& db);

struct TodayCalls {
    qint64 incoming = 0;
    qint64 outgoing = 0;
    bool operator==(const TodayCalls&) const = default;
};
TodayCalls countTodayCalls(const QSqlDatabase& db, const QDate& today);

// The messages in the outbox, claimed by a run or not: the main window's 待发短信.
qint64 countOutbox(const QSqlDatabase& db);

// The reward strip: every 5 sales of the month earn a diamond, the remaining 1 to
// 4 show as coins, at most 18 places.
enum class RewardIcon { None, Diamond, Coin };
constexpr int kRewardPlaces = 18;
std::array<RewardIcon, kRewardPlaces> rewardIcons(qint64 monthSales);

} // namespace qv::dashboard
