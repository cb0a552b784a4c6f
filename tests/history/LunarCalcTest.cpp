// Lunar calendar arithmetic: conversions, the year table, the cycle, texts.
#include "LunarTable.h"
#include "TavoCalendar.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <ctime>
#include <set>

namespace {

using C = TTavoCalendar;

THzDate hz(int y, int m, int d, bool leap = false) { return THzDate{y, m, d, leap}; }

std::string show(const THzDate& h)
{
    return std::to_string(h.Year) + "-" + std::to_string(h.Month) + (h.isLeap ? "L" : "") + "-" +
           std::to_string(h.Day);
}

struct ToLunarCase {
    QDate day;
    THzDate lunar;
};

// Days at the ends of the range, new years, leap months, and month starts where
// the published calendar and the astronomical new moon fall close to midnight.
const ToLunarCase kToLunar[] = {
    {QDate(1900, 1, 31), hz(1900, 1, 1)},
    {QDate(1900, 1, 30), THzDate{}},
    {QDate(1899, 12, 31), THzDate{}},
    {QDate(2101, 1, 1), THzDate{}},
    {QDate(2100, 12, 31), hz(2100, 12, 1)},
    {QDate(2024, 2, 10), hz(2024, 1, 1)},
    {QDate(2024, 2, 9), hz(2023, 12, 30)},
    {QDate(2020, 5, 23), hz(2020, 4, 1, true)},
    {QDate(2020, 6, 20), hz(2020, 4, 29, true)},
    {QDate(2020, 6, 21), hz(2020, 5, 1)},
    {QDate(2033, 12, 22), hz(2033, 11, 1, true)},
    {QDate(2023, 3, 22), hz(2023, 2, 1, true)},
    {QDate(2000, 2, 5), hz(2000, 1, 1)},
    {QDate(2008, 2, 7), hz(2008, 1, 1)},
    {QDate(2025, 1, 29), hz(2025, 1, 1)},
    {QDate(2025, 7, 25), hz(2025, 6, 1, true)},
    // The fourth month of 1906 begins on April 24 (the 29-day month).
    {QDate(1906, 4, 23), hz(1906, 3, 30)},
    {QDate(1906, 4, 24), hz(1906, 4, 1)},
    {QDate(1906, 5, 23), hz(1906, 4, 1, true)},
    {QDate(1906, 6, 21), hz(1906, 4, 30, true)},
    {QDate(1917, 3, 23), hz(1917, 2, 1, true)},
    {QDate(1922, 6, 25), hz(1922, 5, 1, true)},
    {QDate(1954, 2, 3), hz(1954, 1, 1)},
    {QDate(1987, 7, 26), hz(1987, 6, 1, true)},
    {QDate(1999, 1, 17), hz(1998, 12, 1)},
    {QDate(2012, 8, 17), hz(2012, 7, 1)},
    {QDate(2018, 11, 7), hz(2018, 9, 30)},
    {QDate(2018, 11, 8), hz(2018, 10, 1)},
    {QDate(2027, 2, 6), hz(2027, 1, 1)},
    {QDate(2030, 2, 2), hz(2029, 12, 30)},
    {QDate(2070, 3, 12), hz(2070, 2, 1)},
};

TEST(LunarCalc, ToLunarCases)
{
    for (const auto& c : kToLunar)
        EXPECT_EQ(show(C::ToLunar(c.day)), show(c.lunar)) << c.day.toString(Qt::ISODate).toStdString();
    EXPECT_TRUE(C::ToLunar(QDate()).isNull());
    // The time of day does not count.
    EXPECT_EQ(C::ToLunar(QDateTime(QDate(2024, 2, 10), QTime(23, 59))), hz(2024, 1, 1));
}

struct ToGregCase {
    THzDate lunar;
    QDate day;
};

const ToGregCase kToGreg[] = {
    {hz(2000, 1, 1), QDate(2000, 2, 5)},
    {hz(2020, 4, 1, true), QDate(2020, 5, 23)},
    {hz(2020, 4, 1), QDate(2020, 4, 23)},
    {hz(2020, 5, 1), QDate(2020, 6, 21)},
    {hz(2033, 11, 1, true), QDate(2033, 12, 22)},
    {hz(2033, 12, 1), QDate(2034, 1, 20)},
    {hz(1901, 1, 1), QDate(1901, 2, 19)},
    {hz(2099, 12, 30), QDate(2100, 2, 8)},
    // Refused: the table's first and last years, missing leap months and days.
    {hz(1900, 1, 1), C::NoDate()},
    {hz(2100, 1, 1), C::NoDate()},
    {hz(2021, 4, 1, true), C::NoDate()},
    {hz(2024, 1, 30), C::NoDate()},
    {THzDate{}, C::NoDate()},
};

TEST(LunarCalc, ToGregCases)
{
    EXPECT_EQ(C::NoDate(), QDate(1, 1, 1));
    for (const auto& c : kToGreg)
        EXPECT_EQ(C::ToGreg(c.lunar), c.day) << show(c.lunar);
}

struct ChkCase {
    THzDate lunar;
    bool valid;
};

TEST(LunarCalc, ChkHzDate)
{
    const ChkCase cases[] = {
        {hz(2020, 4, 29, true), true},  {hz(2020, 4, 30, true), false},
        {hz(2020, 4, 30), true},        {hz(2021, 4, 1, true), false},
        {hz(2024, 1, 30), false},       {hz(2024, 1, 29), true},
        {hz(2020, 5, 1, true), false},  {hz(1900, 1, 1), false},
        {hz(2100, 1, 1), false},        {hz(1901, 1, 1), true},
        {hz(2099, 1, 1), true},         {hz(2020, 13, 1), false},
        {hz(2020, 0, 1), false},        {hz(2020, 1, 0), false},
        {hz(2020, 1, 31), false},       {hz(2033, 11, 29, true), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(C::ChkHzDate(c.lunar), c.valid) << show(c.lunar);
}

TEST(LunarCalc, MonthAndYearLengths)
{
    EXPECT_EQ(C::DaysOfLunarYear(1900), 384);
    EXPECT_EQ(C::DaysOfLunarYear(2020), 384);
    EXPECT_EQ(C::DaysOfLunarYear(2000), 354);
    EXPECT_EQ(C::leapMonth(2020), 4);
    EXPECT_EQ(C::daysofleapMonth(2020), 29);
    EXPECT_EQ(C::leapMonth(1906), 4);
    EXPECT_EQ(C::daysofleapMonth(1906), 30);
    EXPECT_EQ(C::leapMonth(1907), 0); // its low bits (15) only carry 1906's flag
    EXPECT_EQ(C::leapMonth(2033), 11);
    EXPECT_EQ(C::leapMonth(2021), 0);
    EXPECT_EQ(C::daysofleapMonth(2021), 0);
    EXPECT_EQ(C::Daysofmonth(2020, 4), 30);
    EXPECT_EQ(C::Daysofmonth(2024, 1), 29);
    EXPECT_EQ(C::DaysOfLunarYear(1899), 0);
    EXPECT_EQ(C::DaysOfLunarYear(2101), 0);
}

// The table read as a calendar: sensible year lengths, leap months apart,
// the 15-flag only after a leap year, and the years add up to 2000-02-05.
TEST(LunarCalc, YearTableIsACalendar)
{
    qint64 days = 0;
    const std::set<int> plain = {353, 354, 355}, leap = {383, 384, 385};
    for (int y = 1900; y <= 2100; ++y) {
        const int len = C::DaysOfLunarYear(y);
        if (C::leapMonth(y)) {
            EXPECT_TRUE(leap.count(len)) << y << " " << len;
        } else {
            EXPECT_TRUE(plain.count(len)) << y << " " << len;
        }
        if (y > 1900 && C::leapMonth(y)) {
            EXPECT_EQ(C::leapMonth(y - 1), 0) << y;
        }
        if ((qv::lunar::kYearInfo[y - 1900] & 0xF) == 0xF) {
            EXPECT_NE(C::leapMonth(y - 1), 0) << y;
        }
        if (y < 2000)
            days += len;
    }
    EXPECT_EQ(QDate(1900, 1, 31).addDays(days), QDate(2000, 2, 5));
}

// Every day whose lunar year lies in 1901..2099 converts back to itself, and
// consecutive days are consecutive lunar days.
TEST(LunarCalc, RoundTripEveryDay)
{
    int checked = 0;
    THzDate prev;
    for (QDate d(1900, 1, 31); d <= QDate(2100, 12, 31); d = d.addDays(1)) {
        const THzDate h = C::ToLunar(d);
        ASSERT_FALSE(h.isNull()) << d.toString(Qt::ISODate).toStdString();
        if (!prev.isNull()) {
            const bool nextDay = h.Year == prev.Year && h.Month == prev.Month &&
                                 h.isLeap == prev.isLeap && h.Day == prev.Day + 1;
            const bool nextMonth = h.Day == 1 && (prev.Day == 29 || prev.Day == 30);
            ASSERT_TRUE(nextDay || nextMonth) << show(prev) << " -> " << show(h);
        }
        prev = h;
        if (h.Year < 1901 || h.Year > 2099)
            continue;
        ASSERT_TRUE(C::ChkHzDate(h)) << show(h);
        ASSERT_EQ(C::ToGreg(h), d) << show(h);
        ++checked;
    }
    EXPECT_GT(checked, 72000);
}

// A moment on the calendar's clock, as sTerm gives it.
QDateTime calendarAt(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

std::string showDay(const QDate& d) { return d.toString(Qt::ISODate).toStdString(); }

struct TermCase {
    int year;
    int term;
    QDateTime moment; // on the calendar's clock, to the whole minute
    const char* name;
};

// Term moments, among them days that a mean-motion estimate (a fixed offset per
// term in a mean tropical year) puts on a neighbouring day.
const TermCase kTerms[] = {
    {2023, 11, calendarAt(2023, 6, 21, 22, 57), "夏至"},  // the estimate: 06-22 00:36
    {2024, 15, calendarAt(2024, 8, 22, 22, 55), "处暑"},  // the estimate: 08-23 00:05
    {2023, 19, calendarAt(2023, 10, 24, 0, 20), "霜降"},  // the estimate: 10-23 23:53
    {2023, 20, calendarAt(2023, 11, 8, 0, 35), "立冬"},   // the estimate: 11-07 23:38
    {2020, 22, calendarAt(2020, 12, 7, 0, 9), "大雪"},    // the estimate: 12-06 22:28
    {2022, 3, calendarAt(2022, 2, 19, 0, 43), "雨水"},    // the estimate: 02-18 23:10
    {2022, 16, calendarAt(2022, 9, 7, 23, 32), "白露"},   // the estimate: 09-08 00:24
    {2026, 10, calendarAt(2026, 6, 5, 23, 48), "芒种"},   // the estimate: 06-06 01:01
    {2023, 23, calendarAt(2023, 12, 22, 11, 27), "冬至"},
    {2024, 2, calendarAt(2024, 2, 4, 16, 27), "立春"},
    {2024, 5, calendarAt(2024, 3, 20, 11, 6), "春分"},
    {2024, 11, calendarAt(2024, 6, 21, 4, 50), "夏至"},
    {2024, 23, calendarAt(2024, 12, 21, 17, 20), "冬至"},
    {2025, 2, calendarAt(2025, 2, 3, 22, 10), "立春"},
    {2021, 23, calendarAt(2021, 12, 21, 23, 59), "冬至"}, // 42 s before midnight
    // Before 1929 on Beijing local mean time; UTC+8 would read 09-09 00:05.
    {1927, 16, calendarAt(1927, 9, 8, 23, 51), "白露"},
    {1928, 11, calendarAt(1928, 6, 21, 23, 52), "夏至"},
    // The table's first and last terms.
    {1900, 0, calendarAt(1900, 1, 6, 1, 49), "小寒"},
    {2100, 23, calendarAt(2100, 12, 22, 3, 52), "冬至"},
};

TEST(LunarCalc, SolarTermMoments)
{
    for (const auto& c : kTerms) {
        const std::string what = std::to_string(c.year) + " " + c.name;
        EXPECT_EQ(C::TermName(c.term), QString::fromUtf8(c.name)) << what;
        EXPECT_EQ(C::sTerm(c.year, c.term), c.moment) << what;
        EXPECT_EQ(C::sTerm(c.year, c.term).timeSpec(), Qt::UTC) << what;
        // GetJQ names the term on its day only.
        const QDate day = c.moment.date();
        EXPECT_EQ(C::GetJQ(day), QString::fromUtf8(c.name)) << what;
        EXPECT_EQ(C::GetJQ(QDateTime(day, QTime(0, 0))), QString::fromUtf8(c.name)) << what;
        EXPECT_EQ(C::GetJQ(day.addDays(-1)), QString()) << what;
        EXPECT_EQ(C::GetJQ(day.addDays(1)), QString()) << what;
        // A value with a time of day never matches.
        EXPECT_EQ(C::GetJQ(QDateTime(day, QTime(12, 0))), QString()) << what;
    }
    EXPECT_EQ(C::GetJQ(QDate(2024, 6, 1)), QString());
    EXPECT_EQ(C::GetJQ(QDate()), QString());
    EXPECT_EQ(C::sTerm(2024, 24), QDateTime());
    EXPECT_EQ(C::sTerm(2024, -1), QDateTime());
}

// The month pillar turns at the start of the day of each jie term (even index):
// the day before and the day of the term (as the Debian `lunar` program gives them).
TEST(LunarCalc, MonthPillarTurnsOnTheJieDay)
{
    const struct {
        QDate day; // the term's day
        const char* before;
        const char* on;
    } cases[] = {
        {QDate(2023, 11, 8), "壬戌", "癸亥"}, // 立冬; the estimate said 11-07
        {QDate(2020, 12, 7), "丁亥", "戊子"}, // 大雪; the estimate said 12-06
        {QDate(2022, 9, 7), "戊申", "己酉"},  // 白露; the estimate said 09-08
        {QDate(2026, 6, 5), "癸巳", "甲午"},  // 芒种; the estimate said 06-06
        {QDate(2024, 2, 4), "乙丑", "丙寅"},  // 立春
        {QDate(1927, 9, 8), "戊申", "己酉"},  // 白露, Beijing local time
    };
    for (const auto& c : cases) {
        EXPECT_EQ(C::cyclical(C::GetGZ(c.day.addDays(-1)).Month), QString::fromUtf8(c.before))
            << showDay(c.day);
        EXPECT_EQ(C::cyclical(C::GetGZ(c.day).Month), QString::fromUtf8(c.on)) << showDay(c.day);
        EXPECT_EQ(C::cyclical(C::GetGZ(QDateTime(c.day, QTime(23, 59))).Month),
                  QString::fromUtf8(c.on))
            << showDay(c.day);
        EXPECT_FALSE(C::GetJQ(c.day).isEmpty()) << showDay(c.day);
    }
    // The year turns at the instant of 立春 (16:27 in 2024).
    EXPECT_EQ(C::cyclical(C::GetGZ(calendarAt(2024, 2, 4, 16, 26)).Year), QStringLiteral("癸卯"));
    EXPECT_EQ(C::cyclical(C::GetGZ(calendarAt(2024, 2, 4, 16, 27)).Year), QStringLiteral("甲辰"));
}

// Sets the process's time zone, as on a machine set to that zone, and puts the
// old one back when it goes.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

struct Zone {
    const char* name;
    int offsetJan2000; // seconds east of UTC at 2000-01-01 12:00 local, to see the zone took
};

// Zones whose clocks jump at midnight: Shanghai skipped 00:00 on eight days of
// 1919..1949 (1947-04-15 among them), São Paulo on 2000-10-08 (寒露), Santiago
// and Apia on many days.
const Zone kZones[] = {
    {"UTC", 0},
    {"Asia/Shanghai", 8 * 3600},
    {"America/Sao_Paulo", -2 * 3600},
    {"America/Santiago", -3 * 3600},
    {"Pacific/Apia", -11 * 3600},
};

void expectZoneInEffect(const Zone& z)
{
    ASSERT_EQ(QDateTime(QDate(2000, 1, 1), QTime(12, 0)).offsetFromUtc(), z.offsetJan2000)
        << z.name << ": the zone did not take effect (tzdata missing?)";
}

void PrintTo(const Zone& z, std::ostream* os) { *os << z.name; }

class LunarCalcInZone : public ::testing::TestWithParam<Zone> {};

INSTANTIATE_TEST_SUITE_P(Zones, LunarCalcInZone, ::testing::ValuesIn(kZones),
                         [](const auto& param) {
                             std::string n = param.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

std::string showGz(const TGzDate& g)
{
    return (C::cyclical(g.Year) + QStringLiteral("(") + C::GetAnimal(g.Year) +
            QStringLiteral(")年") + C::cyclical(g.Month) + QStringLiteral("月") +
            C::cyclical(g.Day) + QStringLiteral("日"))
        .toStdString();
}

// The days whose local midnight does not exist in some zone, and every day of
// the lunar range, give what they give under UTC.
TEST_P(LunarCalcInZone, ResultsDoNotDependOnTheTimeZone)
{
    std::vector<TGzDate> gz;
    std::vector<QString> jq;
    {
        ScopedTimeZone utc("UTC");
        for (QDate d(1900, 1, 1); d.year() <= 2100; d = d.addDays(1)) {
            gz.push_back(C::GetGZ(d));
            jq.push_back(C::GetJQ(d));
        }
    }
    ScopedTimeZone zone(GetParam().name);
    expectZoneInEffect(GetParam());

    const struct {
        QDate day;
        const char* cycle;
        const char* term;
    } cases[] = {
        {QDate(1947, 4, 15), "丁亥(猪)年甲辰月甲子日", ""},
        {QDate(2000, 10, 8), "庚辰(龙)年丙戌月己亥日", "寒露"},
    };
    for (const auto& c : cases) {
        const QString cycle = QString::fromUtf8(c.cycle), term = QString::fromUtf8(c.term);
        EXPECT_EQ(showGz(C::GetGZ(c.day)), c.cycle) << showDay(c.day);
        EXPECT_EQ(C::GetJQ(c.day), term) << showDay(c.day);
        // A local midnight the clock skips is still read as the caller wrote it.
        const QDateTime midnight(c.day, QTime(0, 0));
        EXPECT_EQ(showGz(C::GetGZ(midnight)), c.cycle) << showDay(c.day);
        EXPECT_EQ(C::GetJQ(midnight), term) << showDay(c.day);
    }
    EXPECT_EQ(C::sTerm(2000, 18), calendarAt(2000, 10, 8, 7, 38));
    EXPECT_EQ(C::sTerm(2000, 18).date(), QDate(2000, 10, 8));

    size_t i = 0;
    for (QDate d(1900, 1, 1); d.year() <= 2100; d = d.addDays(1), ++i) {
        ASSERT_EQ(C::GetGZ(d), gz[i]) << showDay(d);
        ASSERT_EQ(C::GetJQ(d), jq[i]) << showDay(d);
    }
}

// The whole table read as the Sun's year: 24 terms a year in increasing order,
// about 15.2 days apart (also across the table's ends, where the estimate takes
// over), terms 2m-2 and 2m-1 in month m, and each term's day, and no other day,
// named by GetJQ; in every zone.
TEST_P(LunarCalcInZone, SolarTermTableIsTheSunsYear)
{
    ScopedTimeZone zone(GetParam().name);
    expectZoneInEffect(GetParam());
    QDateTime prev = C::sTerm(1899, 23);
    ASSERT_TRUE(prev.isValid());
    for (int y = 1900; y <= 2101; ++y) {
        for (int n = 0; n < 24; ++n) {
            const QDateTime t = C::sTerm(y, n);
            const std::string what = std::to_string(y) + " " + std::to_string(n);
            ASSERT_TRUE(t.isValid()) << what;
            EXPECT_EQ(t.date().year(), y) << what;
            EXPECT_EQ(t.date().month(), n / 2 + 1) << what;
            const qint64 gap = prev.secsTo(t);
            EXPECT_GT(gap, qint64(14.5 * 86400)) << what;
            EXPECT_LT(gap, qint64(16 * 86400)) << what;
            prev = t;
        }
    }
    int named = 0;
    for (int y = 1900; y <= 2100; ++y) {
        int next = 0;
        for (QDate d(y, 1, 1); d.year() == y; d = d.addDays(1)) {
            const QString name = C::GetJQ(d);
            if (name.isEmpty())
                continue;
            ASSERT_LT(next, 24) << showDay(d);
            EXPECT_EQ(name, C::TermName(next)) << showDay(d);
            EXPECT_EQ(C::sTerm(y, next).date(), d) << showDay(d);
            ++next;
            ++named;
        }
        EXPECT_EQ(next, 24) << y;
    }
    EXPECT_EQ(named, 201 * 24);
}

TEST(LunarCalc, SexagenaryCycle)
{
    EXPECT_EQ(C::GetGZ(QDate(1900, 1, 1)).Day, 10);
    EXPECT_EQ(C::cyclical(10), QStringLiteral("甲戌"));
    EXPECT_EQ(C::GetGZ(QDate(1984, 3, 1)).Year, 120);
    EXPECT_EQ(C::cyclical(120), QStringLiteral("甲子"));
    const TGzDate ny = C::GetGZ(QDate(2024, 2, 10));
    EXPECT_EQ(C::cyclical(ny.Year), QStringLiteral("甲辰"));
    EXPECT_EQ(C::cyclical(ny.Month), QStringLiteral("丙寅"));
    EXPECT_EQ(C::GetAnimal(ny.Year), QStringLiteral("龙"));
    // On the day of 立春 at 00:00 the year is still the old one, the month the new one;
    // after the term's instant the year has turned too.
    const QDateTime term = C::sTerm(2024, 2);
    const TGzDate midnight = C::GetGZ(QDateTime(term.date(), QTime(0, 0)));
    EXPECT_EQ(C::cyclical(midnight.Year), QStringLiteral("癸卯"));
    EXPECT_EQ(C::cyclical(midnight.Month), QStringLiteral("丙寅"));
    const TGzDate after = C::GetGZ(term.addSecs(60));
    EXPECT_EQ(C::cyclical(after.Year), QStringLiteral("甲辰"));
    const TGzDate dayBefore = C::GetGZ(term.date().addDays(-1));
    EXPECT_EQ(C::cyclical(dayBefore.Month), QStringLiteral("乙丑"));
    // January belongs to the previous cycle year.
    EXPECT_EQ(C::GetGZ(QDate(2024, 1, 31)).Year, 2023 - 1864);
    EXPECT_EQ(C::GetGZ(QDate(1899, 12, 31)), TGzDate{});
    // 2020-05-23: 庚子年 辛巳月 丙寅日 (as the Debian lunar program gives it).
    const TGzDate may = C::GetGZ(QDate(2020, 5, 23));
    EXPECT_EQ(C::cyclical(may.Year) + C::cyclical(may.Month) + C::cyclical(may.Day),
              QStringLiteral("庚子辛巳丙寅"));
    EXPECT_EQ(C::cyclical(59), QStringLiteral("癸亥"));
    EXPECT_EQ(C::cyclical(60), QStringLiteral("甲子"));
    EXPECT_EQ(C::cyclical(-1), QStringLiteral("癸亥"));
    EXPECT_EQ(C::GetAnimal(2024 - 1864), QStringLiteral("龙"));
}

TEST(LunarCalc, Texts)
{
    const struct {
        QString got;
        const char* want;
    } cases[] = {
        {C::FormatLunarYear(2024), "二零二四年"},
        {C::FormatLunarYear(2000), "二零零零年"},
        {C::FormatLunarYear(1987), "一九八七年"},
        {C::FormatLunarMonth(4, true), "闰四月"},
        {C::FormatLunarMonth(13, false), "月"},
        {C::FormatLunarMonth(13, true), "闰月"},
        {C::FormatLunarMonth(1, false), "正月"},
        {C::FormatLunarMonth(10, false), "十月"},
        {C::FormatLunarMonth(11, false), "十一月"},
        {C::FormatLunarMonth(12, false), "腊月"},
        {C::FormatLunarDay(0), ""},
        {C::FormatLunarDay(31), ""},
        {C::FormatLunarDay(1), "初一"},
        {C::FormatLunarDay(10), "初十"},
        {C::FormatLunarDay(11), "十一"},
        {C::FormatLunarDay(19), "十九"},
        {C::FormatLunarDay(20), "二十"},
        {C::FormatLunarDay(21), "廿一"},
        {C::FormatLunarDay(29), "廿九"},
        {C::FormatLunarDay(30), "三十"},
        {C::FormatWeekDay(0), "日"},
        {C::FormatWeekDay(6), "六"},
        {C::FormatWeekDay(7), "日"},
        {C::WeekEnName(0, false), "Sun"},
        {C::WeekEnName(3, true), "Wednesday"},
        {C::WeekEnName(7, true), "Sunday"},
        {C::MonthEnName(1, false), "Jan"},
        {C::MonthEnName(12, true), "December"},
        {C::MonthEnName(13, true), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, QString::fromUtf8(c.want));
}

// Each sign on its first day, the previous sign on the day before.
TEST(LunarCalc, StarSigns)
{
    const struct {
        int month;
        int firstDay;
        const char* sign;
        const char* before;
    } cases[] = {
        {1, 20, "水瓶座", "摩羯座"},  {2, 19, "双鱼座", "水瓶座"},  {3, 21, "白羊座", "双鱼座"},
        {4, 20, "金牛座", "白羊座"},  {5, 21, "双子座", "金牛座"},  {6, 22, "巨蟹座", "双子座"},
        {7, 23, "狮子座", "巨蟹座"},  {8, 23, "处女座", "狮子座"},  {9, 23, "天秤座", "处女座"},
        {10, 24, "天蝎座", "天秤座"}, {11, 22, "射手座", "天蝎座"}, {12, 22, "摩羯座", "射手座"},
    };
    for (int year : {2023, 2024}) {
        for (const auto& c : cases) {
            const QDate first(year, c.month, c.firstDay);
            EXPECT_EQ(C::Constellation(first), QString::fromUtf8(c.sign)) << showDay(first);
            EXPECT_EQ(C::Constellation(first.addDays(-1)), QString::fromUtf8(c.before))
                << showDay(first);
        }
    }
    EXPECT_EQ(C::Constellation(QDate(2024, 1, 1)), QStringLiteral("摩羯座"));
    EXPECT_EQ(C::Constellation(QDate(2024, 12, 31)), QStringLiteral("摩羯座"));
    EXPECT_EQ(C::Constellation(QDate()), QString());
}

// Terms and cycles are computed for the years 1..9999 only (1900..9999 for the
// cycle); beyond them the products would overflow, and the results are empty.
TEST(LunarCalc, YearsOutsideTheArithmeticsRange)
{
    const struct {
        int year;
        int term;
        bool valid;
    } terms[] = {
        {1, 0, true},          {9999, 23, true},      {0, 0, false},
        {-1, 12, false},       {10000, 0, false},     {9999999, 5, false},
        {INT_MAX, 23, false},  {INT_MIN, 0, false},
    };
    for (const auto& c : terms) {
        const QDateTime t = C::sTerm(c.year, c.term);
        EXPECT_EQ(t.isValid(), c.valid) << c.year << " " << c.term;
        if (c.valid) {
            EXPECT_EQ(t.date().year(), c.year) << c.year;
            EXPECT_EQ(t.date().month(), c.term / 2 + 1) << c.year;
        }
    }
    // Every day of months far out: no term, no cycle, also through the
    // date-time forms (a UTC date-time carries year 9999999).
    const QDate far[] = {QDate(9999999, 10, 1), QDate(300000000, 3, 1), QDate(10000, 1, 1),
                         QDate(-5000, 6, 1)};
    for (const QDate& first : far) {
        ASSERT_TRUE(first.isValid());
        for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
            EXPECT_EQ(C::GetJQ(d), QString()) << d.year() << "-" << d.month() << "-" << d.day();
            EXPECT_EQ(C::GetGZ(d), TGzDate{}) << d.year() << "-" << d.month() << "-" << d.day();
        }
    }
    const QDateTime farMoment(QDate(9999999, 10, 8), QTime(0, 0), Qt::UTC);
    ASSERT_TRUE(farMoment.isValid());
    EXPECT_EQ(C::GetGZ(farMoment), TGzDate{});
    EXPECT_EQ(C::GetJQ(farMoment), QString());
    // The last year still counts.
    EXPECT_EQ(C::GetGZ(QDate(9999, 12, 31)).Year, 9999 - 1864);
    int named = 0;
    for (QDate d(9999, 1, 1); d.year() == 9999; d = d.addDays(1))
        named += C::GetJQ(d).isEmpty() ? 0 : 1;
    EXPECT_EQ(named, 24);
}

TEST(LunarCalc, WeekOfYear)
{
    const struct {
        QDate day;
        bool iso;
        int week;
    } cases[] = {
        {QDate(2022, 1, 1), false, 1},   {QDate(2022, 1, 2), false, 2},
        {QDate(2022, 12, 31), false, 53}, {QDate(2024, 12, 31), false, 53},
        {QDate(2024, 12, 31), true, 1},  {QDate(2022, 1, 1), true, 52},
        {QDate(2000, 12, 31), false, 54}, // leap year beginning on a Saturday
        {QDate(2023, 1, 1), false, 1},   {QDate(2023, 1, 7), false, 1},
        {QDate(2023, 1, 8), false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(C::WeekOfYear(c.day, c.iso), c.week) << c.day.toString(Qt::ISODate).toStdString();
    TTavoCalendar cal;
    EXPECT_EQ(cal.WeekOfYear(QDate(2024, 12, 31)), 53);
    cal.setUseISO8601(true);
    EXPECT_EQ(cal.WeekOfYear(QDate(2024, 12, 31)), 1);
}

} // namespace
