/*
 * Counts rows of the customer, contact, sales, SMS and call tables for the main window's figures.
 * The period counters share one path: a public function picks a statement, countPeriods asks it
 * for month, week and today, and countIn binds the first and last second of each period as text.
 * Totals and the outbox go straight to count(). Nothing is cached between calls, and rewardIcons
 * works on a number alone, without the database.
 */
#include "Dashboard.h"

#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>

namespace qv::dashboard {

namespace {

// Every period counter compares the stored date text with the first moment of the
// first day and the last second of the last day, so that a value carrying a time
// of day still counts for its day (an import may bring one), and the look-up runs
// on the column's index.
const db::Statement kCustomersInPeriod{"dashboard.customersInPeriod",
    u"select count(*) as recNum from s_CustomInfo where curDate >= ? and curDate <= ?"};
// In SQL a NULL recNo makes both comparisons NULL, so such a row is left out here, while
// kTotalContacts counts it.
const db::Statement kContactsInPeriod{"dashboard.contactsInPeriod",
    u"select count(*) as recNum from S_CustomHistory where recTime >= ? and recTime <= ?"
    u" and S_CustomHistory.recNo <> 'notice' and recNo <> 'remark'"};
const db::Statement kSalesInPeriod{"dashboard.salesInPeriod",
    u"select count(*) as recNum from S_SaleMaster where SaleDate >= ? and SaleDate <= ?"};
const db::Statement kSmsInPeriod{"dashboard.smsInPeriod",
    u"select count(*) as recNum from S_SmsLog where CurTime >= ? and CurTime <= ?"};

const db::Statement kTotalCustomers{"dashboard.totalCustomers", u"select count(*) as recNum from s_CustomInfo"};
const db::Statement kTotalContacts{"dashboard.totalContacts", u"select count(*) as recNum from S_CustomHistory"};
const db::Statement kTotalSales{"dashboard.totalSales", u"select count(*) as recNum from S_SaleMaster"};
const db::Statement kTotalSms{"dashboard.totalSms", u"select count(*) as recNum from S_SmsLog"};

// Incoming calls match any text containing the word; the outgoing statement accepts two exact
// values. A new kind of outgoing call must be added there to be counted.
const db::Statement kIncomingCalls{"dashboard.incomingCalls",
    u"select count(*) as incallnum from s_telRecord where (userDefField2 like '%来电%')"
    u" and userDefField10 >= ? and userDefField10 <= ?"};
const db::Statement kOutgoingCalls{"dashboard.outgoingCalls",
    u"select count(*) as outcallnum from s_telRecord where (userDefField2 = '手机去电' or userDefField2 = '座机去电')"
    u" and userDefField10 >= ? and userDefField10 <= ?"};

const db::Statement kOutboxRows{"dashboard.outboxRows", u"select count(*) from Ready_sms"};

qint64 count(const QSqlDatabase& db, const db::Statement& st, const QVariantList& params = {})
{
    return db::scalar(db, st, params).toLongLong();
}

qint64 countIn(const QSqlDatabase& db, const db::Statement& st, const Period& p)
{
    // The bounds are bound in the order of the two placeholders, so each period statement must
    // name its lower bound first.
    return count(db, st, {dates::firstSecondText(p.first), dates::lastSecondText(p.last)});
}

PeriodCounts countPeriods(const QSqlDatabase& db, const db::Statement& st, const QDate& today)
{
    PeriodCounts c;
    c.month = countIn(db, st, monthPeriod(today));
    c.week = countIn(db, st, weekPeriod(today));
    // An empty week answers for today without a third query: month 12 and week 0 give today 0.
    // This holds while todayPeriod lies inside weekPeriod for the same date.
    c.today = c.week > 0 ? countIn(db, st, todayPeriod(today)) : 0;
    return c;
}

} // namespace

PeriodCounts countNewCustomers(const QSqlDatabase& db, const QDate& today)
{
    return countPeriods(db, kCustomersInPeriod, today);
}
PeriodCounts countContacts(const QSqlDatabase& db, const QDate& today)
{
    return countPeriods(db, kContactsInPeriod, today);
}
PeriodCounts countSales(const QSqlDatabase& db, const QDate& today) { return countPeriods(db, kSalesInPeriod, today); }
PeriodCounts countSentSms(const QSqlDatabase& db, const QDate& today) { return countPeriods(db, kSmsInPeriod, today); }

Totals countTotals(const QSqlDatabase& db)
{
    Totals t;
    t.customers = count(db, kTotalCustomers);
    t.contacts = count(db, kTotalContacts);
    t.sales = count(db, kTotalSales);
    t.sms = count(db, kTotalSms);
    return t;
}

TodayCalls countTodayCalls(const QSqlDatabase& db, const QDate& today)
{
    // Both statements get the same day at both ends, from its first to its last second.
    return {count(db, kIncomingCalls, {dates::firstSecondText(today), dates::lastSecondText(today)}),
            count(db, kOutgoingCalls, {dates::firstSecondText(today), dates::lastSecondText(today)})};
}

qint64 countOutbox(const QSqlDatabase& db) { return count(db, kOutboxRows); }

std::array<RewardIcon, kRewardPlaces> rewardIcons(qint64 monthSales)
{
    std::array<RewardIcon, kRewardPlaces> icons{};
    icons.fill(RewardIcon::None);
    if (monthSales <= 0)
        return icons;
    // Diamonds fill the first places and coins run from there up to coinsEnd. 13 sales give 2
    // diamonds and coinsEnd 2 + 3 = 5, so places 2 to 4 hold coins. 88 sales give 17 diamonds and
    // 17 + 3 = 20, cut to 18, which leaves room for one coin. Both limits are capped, so neither
    // loop leaves the array.
    const qint64 diamonds = std::min<qint64>(monthSales / 5, kRewardPlaces);
    const qint64 coinsEnd = std::min<qint64>(monthSales / 5 + monthSales % 5, kRewardPlaces);
    for (qint64 i = 0; i < diamonds; ++i)
        icons[size_t(i)] = RewardIcon::Diamond;
    for (qint64 i = diamonds; i < coinsEnd; ++i)
        icons[size_t(i)] = RewardIcon::Coin;
    return icons;
}

} // namespace qv::dashboard
