// The month list of the month statistics: the keys of every month a period touches,
// and the same list inside a statement, whose month rows add up to the rows the
// period's date condition selects.
#include "DatabaseTest.h"
#include "DateRange.h"
#include "Db.h"
#include "MonthList.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;
using namespace qv::finance;

namespace {

// One period with the month keys expected for it, in ascending order; an empty list stands for a
// period that touches no month.
struct MonthCase {
    const char* name;
    QDate first, last;
    QStringList keys;
};

class MonthListTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    void pay(const QString& at, double money)
    {
        qv::db::run(db(), u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values (?, 'A', ?)"_s,
                    {at, money});
    }
    // the month rows of a period over the payouts, as a month statistic reads them
    QList<MonthTotal> months(const QDate& first, const QDate& last)
    {
        // The month list is the left side of the join and the date condition sits inside the
        // subquery, so a month without payouts keeps its row and coalesce turns its nulls into 0.
        // The two sides meet on the first seven characters of the stored date: 2026-01-31 18:00:00
        // gives 2026-01.
        const QString sql =
            QString::fromUtf16(QV_MONTH_LIST_WITH) +
            u"select MonthList.MonthKey, coalesce(b.money, 0), coalesce(b.n, 0) from MonthList left join "
            u"(select substr(PayoutDate, 1, 7) as showMonth, sum(PayoutMoney) as money, count(*) as n "
            u"from S_PayoutList where PayoutDate >= ? and PayoutDate <= ? group by substr(PayoutDate, 1, 7)) as b "
            u"on MonthList.MonthKey = b.showMonth order by MonthList.MonthKey"_s;
        // Values are bound by position: the month list's come first because its WITH clause opens
        // the statement, then the two bounds of the subquery.
        QVariantList p = monthListParams(first, last);
        p << qv::dates::firstSecondText(first) << qv::dates::lastSecondText(last);
        QList<MonthTotal> out;
        qv::db::readRows(db(), sql, p, [&](const qv::db::RowView& v) {
            out.append({v.toString(0), v.toDouble(1), v.toInt64(2)});
        });
        return out;
    }
    // Sums with the same two bounds as months() but without grouping, so a payout that the month
    // rows lose or count twice shows up as a difference.
    double detail(const QDate& first, const QDate& last)
    {
        return qv::db::scalar(db(), u"select coalesce(sum(PayoutMoney), 0) from S_PayoutList "
                                    u"where PayoutDate >= ? and PayoutDate <= ?"_s,
                              {qv::dates::firstSecondText(first), qv::dates::lastSecondText(last)})
            .toDouble();
    }
};

const MonthCase kCases[] = {
    {"touching three months", QDate(2026, 1, 15), QDate(2026, 3, 10), {u"2026-01"_s, u"2026-02"_s, u"2026-03"_s}},
    {"a single day", QDate(2026, 5, 20), QDate(2026, 5, 20), {u"2026-05"_s}},
    {"over the year's end", QDate(2025, 12, 1), QDate(2026, 2, 28), {u"2025-12"_s, u"2026-01"_s, u"2026-02"_s}},
    {"end of January to end of February", QDate(2026, 1, 31), QDate(2026, 2, 28), {u"2026-01"_s, u"2026-02"_s}},
    {"end before begin", QDate(2026, 3, 1), QDate(2026, 2, 1), {}},
};

TEST_F(MonthListTest, KeysCoverEveryMonthTouchedAndTheStatementAddsUpToTheDetail)
{
    // The amounts are powers of two, so a sum tells which payouts went into it. The first case
    // must reach 4 + 8 + 16 + 32 = 60; an extra 2 or 64 would point to the bound that let it in.
    pay(u"2025-12-31 23:59:59"_s, 1);
    pay(u"2026-01-14 12:00:00"_s, 2); // before the first case's first day
    pay(u"2026-01-15 00:00:00"_s, 4);
    pay(u"2026-01-31 18:00:00"_s, 8);
    pay(u"2026-02-28 23:59:59"_s, 16);
    pay(u"2026-03-10 18:00:00"_s, 32); // the first case's last day, late
    pay(u"2026-03-11 00:00:00"_s, 64);
    pay(u"2026-05-20 09:00:00"_s, 128);
    for (const MonthCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(monthKeys(c.first, c.last), c.keys);
        const QList<MonthTotal> rows = months(c.first, c.last);
        QStringList keys;
        double sum = 0;
        for (const MonthTotal& r : rows) {
            keys << r.month;
            sum += r.money;
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_DOUBLE_EQ(sum, c.last < c.first ? 0 : detail(c.first, c.last));
    }
    const QList<MonthTotal> q = months(QDate(2026, 1, 15), QDate(2026, 3, 10));
    // January is 4 + 8 = 12 from two payouts; the 2 paid on 14 January is in the same month but
    // before the period.
    EXPECT_EQ(q, (QList<MonthTotal>{{u"2026-01"_s, 12, 2}, {u"2026-02"_s, 16, 1}, {u"2026-03"_s, 32, 1}}));
}

TEST_F(MonthListTest, AWholeYearHasTwelveMonthsAndEmptyMonthsShowZero)
{
    pay(u"2026-07-04 10:00:00"_s, 50);
    const QList<MonthTotal> rows = months(QDate(2026, 1, 1), QDate(2026, 12, 31));
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows.first().month, u"2026-01"_s);
    EXPECT_EQ(rows.last().month, u"2026-12"_s);
    // The rows run by key from January at index 0, so July is index 6 and June, without a payout,
    // index 5.
    EXPECT_EQ(rows[6], (MonthTotal{u"2026-07"_s, 50, 1}));
    EXPECT_EQ(rows[5], (MonthTotal{u"2026-06"_s, 0, 0}));
}

TEST(MonthDays, AKeyGivesItsFirstAndLastDay)
{
    EXPECT_EQ(monthFirstDay(u"2024-02"_s), QDate(2024, 2, 1));
    // 2024 is a leap year, so the last day has to come from the calendar and not from a fixed 28.
    EXPECT_EQ(monthLastDay(u"2024-02"_s), QDate(2024, 2, 29));
    EXPECT_EQ(monthLastDay(u"2026-12"_s), QDate(2026, 12, 31));
    // A text that is no month key, like an empty one, gives an invalid date instead of some
    // default day.
    EXPECT_FALSE(monthFirstDay(u"合计"_s).isValid());
    EXPECT_FALSE(monthLastDay(QString()).isValid());
}

} // namespace
