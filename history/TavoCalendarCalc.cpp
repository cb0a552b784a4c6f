// Lunar calendar arithmetic: lunar dates 1900..2100, solar terms, the
// sexagenary cycle, star signs, week numbers and the date texts.
#include "LunarTable.h"
#include "SolarTermTable.h"
#include "TavoCalendar.h"

#include <array>
#include <cmath>

namespace {

using qv::lunar::kFirstYear;
using qv::lunar::kLastYear;
using qv::lunar::kYearInfo;

const QString kStems[10] = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁"), QStringLiteral("戊"), QStringLiteral("己"), QStringLiteral("庚"), QStringLiteral("辛"), QStringLiteral("壬"), QStringLiteral("癸")};
const QString kBranches[12] = {QStringLiteral("子"), QStringLiteral("丑"), QStringLiteral("寅"), QStringLiteral("卯"), QStringLiteral("辰"), QStringLiteral("巳"),
                               QStringLiteral("午"), QStringLiteral("未"), QStringLiteral("申"), QStringLiteral("酉"), QStringLiteral("戌"), QStringLiteral("亥")};
const QString kAnimals[12] = {QStringLiteral("鼠"), QStringLiteral("牛"), QStringLiteral("虎"), QStringLiteral("兔"), QStringLiteral("龙"), QStringLiteral("蛇"),
                              QStringLiteral("马"), QStringLiteral("羊"), QStringLiteral("猴"), QStringLiteral("鸡"), QStringLiteral("狗"), QStringLiteral("猪")};
// Index 0 doubles as the Sunday word.
const QString kNumerals[11] = {QStringLiteral("日"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五"),
                               QStringLiteral("六"), QStringLiteral("七"), QStringLiteral("八"), QStringLiteral("九"), QStringLiteral("十")};
const QString kTermNames[24] = {QStringLiteral("小寒"), QStringLiteral("大寒"), QStringLiteral("立春"), QStringLiteral("雨水"), QStringLiteral("惊蛰"), QStringLiteral("春分"), QStringLiteral("清明"), QStringLiteral("谷雨"),
                                QStringLiteral("立夏"), QStringLiteral("小满"), QStringLiteral("芒种"), QStringLiteral("夏至"), QStringLiteral("小暑"), QStringLiteral("大暑"), QStringLiteral("立秋"), QStringLiteral("处暑"),
                                QStringLiteral("白露"), QStringLiteral("秋分"), QStringLiteral("寒露"), QStringLiteral("霜降"), QStringLiteral("立冬"), QStringLiteral("小雪"), QStringLiteral("大雪"), QStringLiteral("冬至")};
// Minutes of each term after 小寒 within a tropical year, for the mean-motion
// estimate of the years outside the computed table.
const qint64 kTermMinutes[24] = {0,      21208,  42467,  63836,  85337,  107014,
                                 128867, 150921, 173149, 195551, 218072, 240693,
                                 263343, 285989, 308563, 331033, 353350, 375494,
                                 397447, 419210, 440795, 462224, 483532, 504758};
// Star signs by the month in which each begins, and the day it begins on.
const QString kSigns[12] = {QStringLiteral("水瓶座"), QStringLiteral("双鱼座"), QStringLiteral("白羊座"), QStringLiteral("金牛座"), QStringLiteral("双子座"), QStringLiteral("巨蟹座"),
                            QStringLiteral("狮子座"), QStringLiteral("处女座"), QStringLiteral("天秤座"), QStringLiteral("天蝎座"), QStringLiteral("射手座"), QStringLiteral("摩羯座")};
const int kSignStart[12] = {20, 19, 21, 20, 21, 22, 23, 23, 23, 24, 22, 22};
const char* const kWeekShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kWeekLong[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char* const kMonthShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[12] = {"January", "February", "March",     "April",
                                    "May",     "June",     "July",      "August",
                                    "September", "October", "November", "December"};

constexpr qint64 kMsPerDay = 86400000;

int posMod(int a, int n)
{
    const int r = a % n;
    return r < 0 ? r + n : r;
}

bool inTable(int y) { return y >= kFirstYear && y <= kLastYear; }

// Julian day numbers of the days the lunar years 1900..2101 begin on.
struct YearStarts {
    std::array<qint64, kLastYear - kFirstYear + 2> jd{};
    YearStarts()
    {
        jd[0] = QDate(1900, 1, 31).toJulianDay();
        for (int y = kFirstYear; y <= kLastYear; ++y)
            jd[size_t(y - kFirstYear + 1)] =
                jd[size_t(y - kFirstYear)] + TTavoCalendar::DaysOfLunarYear(y);
    }
};

const YearStarts& yearStarts()
{
    static const YearStarts starts;
    return starts;
}

// Date-times as the wall clock reads them: milliseconds since 1899-12-30 00:00,
// counted on plain days and minutes so that no time zone takes part.
constexpr qint64 kJd18991230 = 2415019; // QDate(1899, 12, 30).toJulianDay()

// The years the term and cycle arithmetic accepts; beyond them the products
// would leave the 64-bit and 32-bit ranges.
constexpr int kMinCalcYear = 1;
constexpr int kMaxCalcYear = 9999;

bool calcYear(int y) { return y >= kMinCalcYear && y <= kMaxCalcYear; }

qint64 wallMs(const QDate& d, int msOfDay)
{
    return (d.toJulianDay() - kJd18991230) * kMsPerDay + msOfDay;
}

// The date and time fields of a date-time as they read, whatever its timeSpec.
// A local time that a daylight-saving jump skips makes the value invalid for Qt,
// but its fields still hold the reading the caller meant.
bool wallFields(const QDateTime& dt, QDate& d, int& msOfDay)
{
    d = dt.date();
    const QTime t = dt.time();
    if (!d.isValid() || !t.isValid())
        return false;
    msOfDay = t.msecsSinceStartOfDay();
    return true;
}

qint64 floorDayMs(qint64 ms) { return (ms >= 0 ? ms / kMsPerDay : (ms - kMsPerDay + 1) / kMsPerDay) * kMsPerDay; }

// The moment of term n of year y, as the wall clock reads it.
//
// For 1900..2100 it comes from the computed table (history/SolarTermTable.cpp,
// made by scripts/gen_solar_terms.py): the moment the Sun's apparent longitude
// reaches the term's degree, to the minute, on the calendar's clock (UTC+8 from
// 1929, Beijing local mean time before). Fixed offsets within a mean tropical
// year cannot give these days: the perihelion moves and the Moon and the planets
// pull the Earth to and fro, so such an estimate is up to three hours off and
// puts about one term in 26 on a neighbouring day. Years outside the table keep
// the estimate: 1900-01-06 02:05:00 plus the years' and the term's share, formed
// in extended precision, kept as a double and rounded half to even. The year
// must lie in 1..9999 and n in 0..23.
qint64 termMs(int y, int n)
{
    using qv::lunar::kSolarTerms;
    using qv::lunar::kTermFirstYear;
    using qv::lunar::kTermLastYear;
    if (y >= kTermFirstYear && y <= kTermLastYear) {
        // Minutes after 00:00 on the first day of the term's month, n / 2 + 1.
        const qint64 monthStart = QDate(y, n / 2 + 1, 1).toJulianDay() - kJd18991230;
        return monthStart * kMsPerDay + qint64(kSolarTerms[y - kTermFirstYear][n]) * 60000;
    }
    const long double product = 31556925974.7L * (long double)(y - 1900)
                                + (long double)kTermMinutes[n] * 60000.0L;
    const double asDouble = double(product);
    double whole = std::floor(asDouble);
    const double frac = asDouble - whole;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    const qint64 m = qint64(whole);
    const qint64 base = 7 * kMsPerDay + (2 * 60 + 5) * 60000LL;
    return base + m;
}

} // namespace

int TTavoCalendar::leapMonth(int y)
{
    if (!inTable(y))
        return 0;
    const int n = kYearInfo[y - kFirstYear] & 0xF;
    return n == 0xF ? 0 : n;
}

int TTavoCalendar::daysofleapMonth(int y)
{
    if (leapMonth(y) == 0)
        return 0;
    // The leap month's length sits in the next year's low four bits; 2100,
    // the last year, has no leap month.
    return y < kLastYear && (kYearInfo[y - kFirstYear + 1] & 0xF) == 0xF ? 30 : 29;
}

int TTavoCalendar::Daysofmonth(int y, int m)
{
    if (!inTable(y))
        return 0;
    const int bit = m < 1 ? 15 : 16 - m;
    if (bit < 0)
        return 29;
    return (kYearInfo[y - kFirstYear] >> bit) & 1 ? 30 : 29;
}

int TTavoCalendar::DaysOfLunarYear(int y)
{
    if (!inTable(y))
        return 0;
    int sum = 348;
    for (int bit = 15; bit >= 4; --bit)
        sum += (kYearInfo[y - kFirstYear] >> bit) & 1;
    return sum + daysofleapMonth(y);
}

THzDate TTavoCalendar::ToLunar(const QDate& TheDate)
{
    static const qint64 first = QDate(1900, 1, 31).toJulianDay();
    static const qint64 end = QDate(2101, 1, 1).toJulianDay();
    if (!TheDate.isValid())
        return {};
    const qint64 jd = TheDate.toJulianDay();
    if (jd < first || jd >= end)
        return {};
    const auto& starts = yearStarts().jd;
    // The lunar year: the last one beginning on or before the day.
    int lo = 0, hi = int(starts.size()) - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (starts[size_t(mid)] <= jd ? lo : hi) = mid;
    }
    THzDate r;
    r.Year = kFirstYear + lo;
    int offset = int(jd - starts[size_t(lo)]);
    const int leap = leapMonth(r.Year);
    for (int m = 1; m <= 12; ++m) {
        const int len = Daysofmonth(r.Year, m);
        if (offset < len) {
            r.Month = m;
            r.Day = offset + 1;
            return r;
        }
        offset -= len;
        if (m == leap) {
            const int leapLen = daysofleapMonth(r.Year);
            if (offset < leapLen) {
                r.Month = m;
                r.Day = offset + 1;
                r.isLeap = true;
                return r;
            }
            offset -= leapLen;
        }
    }
    return {}; // not reached: every day of the range lies in a month of its year
}

bool TTavoCalendar::ChkHzDate(const THzDate& d)
{
    // The table's first and last years are refused; months and days below 1 too.
    if (d.Year < kFirstYear + 1 || d.Year > kLastYear - 1)
        return false;
    if (d.Month < 1 || d.Month > 12 || d.Day < 1 || d.Day > 30)
        return false;
    if (!d.isLeap)
        return d.Day <= Daysofmonth(d.Year, d.Month);
    return d.Month == leapMonth(d.Year) && d.Day <= daysofleapMonth(d.Year);
}

QDate TTavoCalendar::ToGreg(const THzDate& d)
{
    if (!ChkHzDate(d))
        return NoDate();
    const int leap = leapMonth(d.Year);
    qint64 days = 0;
    for (int m = 1; m < d.Month; ++m) {
        days += Daysofmonth(d.Year, m);
        if (m == leap)
            days += daysofleapMonth(d.Year);
    }
    days += d.Day - 1;
    if (d.isLeap && d.Month == leap)
        days += Daysofmonth(d.Year, d.Month);
    return QDate::fromJulianDay(yearStarts().jd[size_t(d.Year - kFirstYear)] + days);
}

QDateTime TTavoCalendar::sTerm(int y, int n)
{
    if (n < 0 || n > 23 || !calcYear(y))
        return {};
    const qint64 ms = termMs(y, n);
    const qint64 day = floorDayMs(ms) / kMsPerDay;
    return QDateTime(QDate::fromJulianDay(kJd18991230 + day),
                     QTime::fromMSecsSinceStartOfDay(int(ms - day * kMsPerDay)), Qt::UTC);
}

namespace {

QString termOn(const QDate& d, int msOfDay)
{
    const int y = d.year();
    if (!calcYear(y))
        return {};
    const qint64 ms = wallMs(d, msOfDay);
    const int m = d.month();
    for (int n : {2 * m - 2, 2 * m - 1}) {
        if (ms == floorDayMs(termMs(y, n)))
            return TTavoCalendar::TermName(n);
    }
    return {};
}

TGzDate cycleOf(const QDate& d, int msOfDay)
{
    TGzDate r;
    const int y = d.year();
    const int m = d.month();
    if (y < 1900 || y > kMaxCalcYear)
        return r;
    const qint64 ms = wallMs(d, msOfDay);
    const qint64 t = termMs(y, 2 * m - 2); // the month's first term
    // The year turns at the instant of 立春, the month at the start of the day
    // of its first term.
    r.Year = (m == 1 || (m == 2 && ms < t)) ? y - 1865 : y - 1864;
    r.Month = (y - 1900) * 12 + m + 11 + (ms >= floorDayMs(t) ? 1 : 0);
    r.Day = int(d.toJulianDay() - QDate(1900, 1, 1).toJulianDay()) + 10;
    return r;
}

} // namespace

QString TTavoCalendar::GetJQ(const QDate& TheDate)
{
    return TheDate.isValid() ? termOn(TheDate, 0) : QString();
}

QString TTavoCalendar::GetJQ(const QDateTime& TheDate)
{
    QDate d;
    int ms = 0;
    return wallFields(TheDate, d, ms) ? termOn(d, ms) : QString();
}

TGzDate TTavoCalendar::GetGZ(const QDate& TheDate)
{
    return TheDate.isValid() ? cycleOf(TheDate, 0) : TGzDate{};
}

TGzDate TTavoCalendar::GetGZ(const QDateTime& TheDate)
{
    QDate d;
    int ms = 0;
    return wallFields(TheDate, d, ms) ? cycleOf(d, ms) : TGzDate{};
}

QString TTavoCalendar::cyclical(int num)
{
    return kStems[posMod(num, 10)] + kBranches[posMod(num, 12)];
}

QString TTavoCalendar::GetAnimal(int y) { return kAnimals[posMod(y, 12)]; }

QString TTavoCalendar::FormatLunarYear(int year)
{
    QString s = kNumerals[posMod(year / 1000, 10)];
    for (int div : {100, 10, 1}) {
        const int digit = posMod(year / div, 10);
        s += digit == 0 ? QStringLiteral("零") : kNumerals[digit];
    }
    return s + QStringLiteral("年");
}

QString TTavoCalendar::FormatLunarMonth(int month, bool isLeap)
{
    QString s;
    if (month == 1)
        s = QStringLiteral("正");
    else if (month >= 2 && month <= 10)
        s = kNumerals[month];
    else if (month == 11)
        s = QStringLiteral("十一");
    else if (month == 12)
        s = QStringLiteral("腊");
    if (isLeap)
        s.prepend(QStringLiteral("闰"));
    return s + QStringLiteral("月");
}

QString TTavoCalendar::FormatLunarDay(int day)
{
    if (day >= 1 && day <= 10)
        return QStringLiteral("初") + kNumerals[day];
    if (day >= 11 && day <= 19)
        return QStringLiteral("十") + kNumerals[day - 10];
    if (day == 20)
        return QStringLiteral("二十");
    if (day >= 21 && day <= 29)
        return QStringLiteral("廿") + kNumerals[day - 20];
    if (day == 30)
        return QStringLiteral("三十");
    return {};
}

QString TTavoCalendar::FormatWeekDay(int WeekDay) { return kNumerals[posMod(WeekDay, 7)]; }

QString TTavoCalendar::Constellation(const QDate& TheDate)
{
    if (!TheDate.isValid())
        return {};
    const int m = TheDate.month() - 1;
    if (TheDate.day() >= kSignStart[m])
        return kSigns[m];
    return kSigns[(m + 11) % 12];
}

int TTavoCalendar::WeekOfYear(const QDate& TheDate, bool useISO8601)
{
    if (!TheDate.isValid())
        return 0;
    if (useISO8601)
        return TheDate.weekNumber();
    const QDate jan1(TheDate.year(), 1, 1);
    const int jan1Weekday = jan1.dayOfWeek() % 7; // Sunday = 0
    return (TheDate.dayOfYear() - 1 + jan1Weekday) / 7 + 1;
}

QString TTavoCalendar::WeekEnName(int aWeekDay, bool longNameFormat)
{
    const int i = posMod(aWeekDay, 7);
    return QString::fromLatin1(longNameFormat ? kWeekLong[i] : kWeekShort[i]);
}

QString TTavoCalendar::MonthEnName(int aMonth, bool longNameFormat)
{
    if (aMonth < 1 || aMonth > 12)
        return {};
    return QString::fromLatin1(longNameFormat ? kMonthLong[aMonth - 1] : kMonthShort[aMonth - 1]);
}

QString TTavoCalendar::TermName(int n) { return n >= 0 && n < 24 ? kTermNames[n] : QString(); }
