// The dashboard counters on a small fixture, with the clock set to days around
// week and month boundaries; the main window's start-up reads and writes.
#include "Clock.h"
#include "Dashboard.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "MainFrmOps.h"
#include "Statement.h"
#include "UserSettings.h"

#include <QDir>
#include <QSqlQuery>

namespace {

using namespace qv::dashboard;

// One row of each kind at each moment: two in the previous week, the week of
// Monday 2025-06-30 .. Sunday 2025-07-06 across a month's end, the next week, the
// last day of July and the first of August.
const char* const kMoments[] = {
    "2025-06-29 10:00:00", // a: Sunday, the week before, June
    "2025-06-30 00:00:00", // b: Monday, June
    "2025-07-01 00:00:00", // c: Tuesday
    "2025-07-01 15:20:00", // d: Tuesday with a time of day
    "2025-07-06 23:59:59", // e: Sunday, last second of the week
    "2025-07-07 00:00:00", // f: Monday of the next week
    "2025-07-31 12:00:00", // g: last day of July
    "2025-08-01 00:00:00", // h: first of August
};

class Dashboard : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    void fill()
    {
        int n = 0;
        for (const char* m : kMoments) {
            const QString at = QString::fromLatin1(m);
            ++n;
            qv::db::run(db(), QStringLiteral("insert into S_CustomInfo (CustomName, nodeId, curDate) values (?, 1, ?)"),
                        {QStringLiteral("客户%1").arg(n), at});
            qv::db::run(db(), QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime) values (1, ?, ?)"),
                        {QStringLiteral("%1").arg(n, 7, 10, QLatin1Char('0')), at});
            qv::db::run(db(), QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate) values (?, ?)"),
                        {QStringLiteral("S%1").arg(n), at});
            qv::db::run(db(), QStringLiteral("insert into s_smslog (MobileNo, CurTime) values ('13800000000', ?)"), {at});
        }
        // a special reminder and a memo of Tuesday: totals only
        qv::db::run(db(), QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime) values "
                                         "(1, 'notice', '2025-07-01 00:00:00'), (1, 'remark', '2025-07-01 00:00:00')"));
    }
};

TEST_F(Dashboard, PeriodsRunMondayToSundayAndOverTheMonth)
{
    struct Case {
        QDate today;
        Period week, month;
    } cases[] = {
        {{2025, 7, 1}, {{2025, 6, 30}, {2025, 7, 6}}, {{2025, 7, 1}, {2025, 7, 31}}},
        {{2025, 6, 30}, {{2025, 6, 30}, {2025, 7, 6}}, {{2025, 6, 1}, {2025, 6, 30}}},
        {{2025, 7, 6}, {{2025, 6, 30}, {2025, 7, 6}}, {{2025, 7, 1}, {2025, 7, 31}}},
        {{2024, 2, 29}, {{2024, 2, 26}, {2024, 3, 3}}, {{2024, 2, 1}, {2024, 2, 29}}},
        {{2026, 12, 31}, {{2026, 12, 28}, {2027, 1, 3}}, {{2026, 12, 1}, {2026, 12, 31}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(todayPeriod(c.today), (Period{c.today, c.today}));
        EXPECT_EQ(weekPeriod(c.today), c.week);
        EXPECT_EQ(monthPeriod(c.today), c.month);
    }
}

TEST_F(Dashboard, EachCounterAtWeekAndMonthBoundaries)
{
    fill();
    struct Case {
        QDate today;
        PeriodCounts expected; // today, week, month: the same for all four kinds
    } cases[] = {
        {{2025, 6, 30}, {1, 4, 2}},  // Monday: b; week b..e; June a, b
        {{2025, 7, 1}, {2, 4, 5}},   // Tuesday the 1st: Monday of June counts for the week, not the month
        {{2025, 7, 6}, {1, 4, 5}},   // Sunday: its last second is still today
        {{2025, 7, 7}, {1, 1, 5}},   // next Monday
        {{2025, 7, 15}, {0, 0, 5}},  // a week without any: today not asked
        {{2025, 7, 31}, {1, 2, 5}},  // week runs into August
        {{2025, 8, 1}, {1, 2, 1}},   // the first of August
        {{2025, 9, 10}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(countNewCustomers(db(), c.today), c.expected);
        EXPECT_EQ(countContacts(db(), c.today), c.expected);
        EXPECT_EQ(countSales(db(), c.today), c.expected);
        EXPECT_EQ(countSentSms(db(), c.today), c.expected);
    }
    // the totals count everything, reminders and memos too
    EXPECT_EQ(countTotals(db()), (Totals{8, 10, 8, 8}));
}

TEST_F(Dashboard, TodaysCallsByDirection)
{
    const char* rows[][2] = {
        {"手机来电", "2025-07-01 00:00:00"}, {"座机来电", "2025-07-01 23:59:59"}, {"未接来电", "2025-07-01 12:00:00"},
        {"手机去电", "2025-07-01 10:00:00"}, {"座机去电", "2025-07-01 11:00:00"}, {"座机去电", "2025-06-30 23:59:59"},
        {"手机去电", "2025-07-02 00:00:00"}, {"手机来电", "2025-07-02 08:00:00"}, {"去电", "2025-07-01 09:00:00"},
    };
    for (const auto& r : rows)
        qv::db::run(db(), QStringLiteral("insert into s_telRecord (customId, userDefField2, userDefField10) values (1, ?, ?)"),
                    {QString::fromUtf8(r[0]), QString::fromLatin1(r[1])});
    EXPECT_EQ(countTodayCalls(db(), {2025, 7, 1}), (TodayCalls{3, 2}));
    EXPECT_EQ(countTodayCalls(db(), {2025, 7, 2}), (TodayCalls{1, 1}));
    EXPECT_EQ(countTodayCalls(db(), {2025, 7, 3}), (TodayCalls{0, 0}));
}

TEST_F(Dashboard, RewardStrip)
{
    struct Case {
        qint64 sales;
        int diamonds, coins;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {4, 0, 4}, {5, 1, 0}, {14, 2, 4}, {89, 17, 1}, {73, 14, 3}, {90, 18, 0}, {94, 18, 0}, {95, 18, 0}, {-3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sales);
        const auto icons = rewardIcons(c.sales);
        int i = 0;
        for (; i < c.diamonds; ++i)
            EXPECT_EQ(icons[size_t(i)], RewardIcon::Diamond);
        for (; i < c.diamonds + c.coins; ++i)
            EXPECT_EQ(icons[size_t(i)], RewardIcon::Coin);
        for (; i < kRewardPlaces; ++i)
            EXPECT_EQ(icons[size_t(i)], RewardIcon::None);
    }
}

TEST_F(Dashboard, CountersUseTheirIndexes)
{
    const std::pair<const char*, const char*> uses[] = {
        {"dashboard.customersInPeriod", "IX_CustomInfo_curDate"},
        {"dashboard.contactsInPeriod", "IX_CustomHistory_recTime"},
        {"dashboard.salesInPeriod", "INDEX_THEMASTERSALEDATE"},
        {"dashboard.smsInPeriod", "IX_smslog_CurTime"},
        {"dashboard.incomingCalls", "IX_telRecord_userDefField10"},
        {"dashboard.outgoingCalls", "IX_telRecord_userDefField10"},
    };
    for (const auto& [name, index] : uses) {
        SCOPED_TRACE(name);
        const qv::db::Statement* st = nullptr;
        for (const qv::db::Statement* s : qv::db::Statement::all())
            if (qstrcmp(s->name(), name) == 0)
                st = s;
        ASSERT_TRUE(st);
        QSqlQuery q = qv::db::run(db(), QStringLiteral("explain query plan ") + st->sql(),
                                  {QStringLiteral("2025-07-01 00:00:00"), QStringLiteral("2025-07-01 23:59:59")});
        QString plan;
        while (q.next())
            plan += q.value(3).toString() + u'\n';
        EXPECT_TRUE(plan.contains(QLatin1StringView(index))) << plan.toStdString();
    }
}

// ---- the main window's start-up reads and writes ----

TEST_F(Dashboard, SaleNumberLockIsCleared)
{
    qv::db::run(db(), QStringLiteral("update S_EMailSetup set isSign = 1 where portNum = -1"));
    EXPECT_TRUE(qv::mainfrm::clearSaleNumberLock(db()));
    EXPECT_EQ(qv::db::scalar(db(), QStringLiteral("select isSign from S_EMailSetup where portNum = -1")).toInt(), 0);
    EXPECT_FALSE(qv::mainfrm::clearSaleNumberLock(db()));
}

TEST_F(Dashboard, VersionReminderDates)
{
    using R = qv::mainfrm::VersionReminder;
    const QDate today(2025, 7, 1);
    struct Case {
        QVariant stored;
        R::Kind kind;
        qint64 days;
        bool rewritten;
    } cases[] = {
        {QVariant(), R::WroteToday, 0, true},
        {QStringLiteral("  "), R::WroteToday, 0, true},
        {QStringLiteral("不是日期"), R::WroteToday, 0, true},
        {QStringLiteral("2025-7-1"), R::NotDue, 0, false},
        {qv::formatShortDate(today.addDays(-99)), R::NotDue, 99, false},
        {qv::formatShortDate(today.addDays(-100)), R::Ask, 100, true},
        {QStringLiteral(" 2024-1-5 "), R::Ask, 543, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        qv::db::run(db(), QStringLiteral("update s_DBInfo set UserDefField1 = ?"), {c.stored});
        const R r = qv::mainfrm::checkVersionReminder(db(), today);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.days, c.days);
        const QString now = qv::db::scalar(db(), QStringLiteral("select UserDefField1 from s_DBInfo")).toString();
        EXPECT_EQ(now == QStringLiteral("2025-7-1"), c.rewritten || c.stored == QStringLiteral("2025-7-1"));
    }
    qv::db::run(db(), QStringLiteral("delete from s_DBInfo"));
    EXPECT_EQ(qv::mainfrm::checkVersionReminder(db(), today).kind, R::NoRow);
}

TEST_F(Dashboard, DefaultDirectoryFromNodeIdIni)
{
    const int classId = qv::db::scalar(db(), QStringLiteral("select min(ClassId) from S_ClassType")).toInt();
    const QString name = qv::db::scalar(db(), QStringLiteral("select nodeName from S_ClassType where ClassId = ?"), {classId}).toString();
    using K = qv::mainfrm::DefaultClass;
    struct Case {
        std::optional<QByteArray> file;
        K::Kind kind;
    } cases[] = {
        {std::nullopt, K::None},
        {QByteArray(), K::None},
        {QByteArray("abc\r\n"), K::None},
        {QByteArray("-1\r\n"), K::None},
        {QByteArray("999999\r\n"), K::None},
        {QByteArray::number(classId) + "\r\n5\r\n", K::Found},
    };
    for (const Case& c : cases) {
        QFile::remove(path(QStringLiteral("nodeid.ini")));
        if (c.file)
            writeFile(QStringLiteral("nodeid.ini"), *c.file);
        const K r = qv::mainfrm::defaultClass(db(), folder());
        EXPECT_EQ(r.kind, c.kind) << (c.file ? c.file->constData() : "(none)");
        if (r.kind == K::Found) {
            EXPECT_EQ(r.classId, classId);
            EXPECT_EQ(r.nodeName, name);
        }
    }
    // a file that cannot be read
    QFile::remove(path(QStringLiteral("nodeid.ini")));
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("nodeid.ini")));
    EXPECT_EQ(qv::mainfrm::defaultClass(db(), folder()).kind, K::Unreadable);
}

} // namespace
