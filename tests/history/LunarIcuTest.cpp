// The lunar year table against ICU's Chinese calendar, day by day for the
// lunar years 1901..2099. ICU is loaded at run time (Qt on Debian brings it),
// so the build needs nothing extra.
#include "TavoCalendar.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

// ICU's C calendar interface, resolved by name with the library's version suffix.
class IcuChinese {
public:
    IcuChinese()
    {
        for (int v = 99; v >= 50 && !m_lib; --v) {
            const std::string name = "libicui18n.so." + std::to_string(v);
            m_lib = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (m_lib)
                m_suffix = "_" + std::to_string(v);
        }
        if (!m_lib)
            return;
        m_open = reinterpret_cast<OpenFn>(sym("ucal_open"));
        m_close = reinterpret_cast<CloseFn>(sym("ucal_close"));
        m_setMillis = reinterpret_cast<SetMillisFn>(sym("ucal_setMillis"));
        m_get = reinterpret_cast<GetFn>(sym("ucal_get"));
        if (!m_open || !m_close || !m_setMillis || !m_get)
            return;
        static const char16_t utc[] = u"UTC";
        int status = 0;
        m_cal = m_open(utc, 3, "zh@calendar=chinese", 0 /* UCAL_TRADITIONAL */, &status);
        if (status > 0)
            m_cal = nullptr;
    }
    ~IcuChinese()
    {
        if (m_cal)
            m_close(m_cal);
        if (m_lib)
            dlclose(m_lib);
    }
    bool ok() const { return m_cal != nullptr; }

    THzDate lunar(const QDate& d)
    {
        int status = 0;
        const double ms = double(d.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400000.0 +
                          43200000.0;
        m_setMillis(m_cal, ms, &status);
        // UCAL_EXTENDED_YEAR 19 (the lunar year + 2637), UCAL_MONTH 2, UCAL_DATE 5,
        // UCAL_IS_LEAP_MONTH 22.
        THzDate h;
        h.Year = m_get(m_cal, 19, &status) - 2637;
        h.Month = m_get(m_cal, 2, &status) + 1;
        h.Day = m_get(m_cal, 5, &status);
        h.isLeap = m_get(m_cal, 22, &status) != 0;
        return status > 0 ? THzDate{} : h;
    }

private:
    using OpenFn = void* (*)(const char16_t*, int32_t, const char*, int, int*);
    using CloseFn = void (*)(void*);
    using SetMillisFn = void (*)(void*, double, int*);
    using GetFn = int32_t (*)(const void*, int, int*);
    void* sym(const char* name) { return dlsym(m_lib, (name + m_suffix).c_str()); }

    void* m_lib = nullptr;
    std::string m_suffix;
    void* m_cal = nullptr;
    OpenFn m_open = nullptr;
    CloseFn m_close = nullptr;
    SetMillisFn m_setMillis = nullptr;
    GetFn m_get = nullptr;
};

struct Span {
    QDate from, to;
    const char* why;
};

// Where ICU's Chinese calendar is known to part from the real one. ICU finds
// new moons to within some minutes and takes UTC+8 for every year; the real
// calendar (the published table, confirmed by the Debian `lunar` program and
// by the astronomical new moons, scripts/gen_lunar_table.py) differs on these.
const Span kIcuDiffers[] = {
    {QDate(1917, 3, 23), QDate(1917, 5, 20), "leap month 2, Beijing local time (ICU: leap 3)"},
    {QDate(1922, 6, 25), QDate(1922, 8, 22), "leap month 5, Beijing local time (ICU: leap 6)"},
    {QDate(1954, 2, 3), QDate(1954, 3, 4), "new moon 23:55"},
    {QDate(1955, 2, 22), QDate(1955, 3, 23), "new moon 23:54"},
    {QDate(1987, 7, 26), QDate(1987, 9, 22), "leap month 6 (ICU: leap 7)"},
    {QDate(1999, 1, 17), QDate(1999, 2, 15), "new moon 23:46"},
    {QDate(2012, 8, 17), QDate(2012, 9, 15), "new moon 23:54"},
    {QDate(2018, 11, 7), QDate(2018, 12, 6), "new moon 00:02"},
    {QDate(2027, 2, 6), QDate(2027, 3, 7), "new moon 23:56"},
    {QDate(2030, 2, 2), QDate(2030, 3, 3), "new moon 00:07"},
    {QDate(2070, 3, 12), QDate(2070, 4, 10), "new moon 23:52"},
};

// Months whose new moon lies within a minute of midnight: no computation here
// settles them, so nothing is asserted for their days.
const Span kUnsettled[] = {
    {QDate(2057, 9, 28), QDate(2057, 10, 27), "new moon 2057-09-28 about 24:00"},
    {QDate(2097, 8, 6), QDate(2097, 9, 5), "new moon 2097-08-07 about 23:59"},
};

bool within(const Span* spans, size_t n, const QDate& d)
{
    for (size_t i = 0; i < n; ++i) {
        if (d >= spans[i].from && d <= spans[i].to)
            return true;
    }
    return false;
}

TEST(LunarIcu, TableAgreesWithIcuWhereIcuIsRight)
{
    IcuChinese icu;
    if (!icu.ok())
        GTEST_SKIP() << "ICU's Chinese calendar is not available";
    const QDate first = TTavoCalendar::ToGreg(THzDate{1901, 1, 1, false});
    const QDate last = TTavoCalendar::ToGreg(THzDate{2099, 12, 1, false}).addDays(
        TTavoCalendar::Daysofmonth(2099, 12) - 1);
    ASSERT_EQ(first, QDate(1901, 2, 19));
    int compared = 0;
    std::vector<std::string> unexpected;
    // ICU is slow: compare the first and last day of every lunar month, which
    // settles every month length and leap month of the table.
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        if (within(kUnsettled, std::size(kUnsettled), d))
            continue;
        const THzDate ours = TTavoCalendar::ToLunar(d);
        if (ours.Day != 1 && TTavoCalendar::ToLunar(d.addDays(1)).Day != 1)
            continue;
        const THzDate theirs = icu.lunar(d);
        const bool listed = within(kIcuDiffers, std::size(kIcuDiffers), d);
        ++compared;
        if (ours == theirs)
            continue;
        if (listed)
            continue;
        if (unexpected.size() < 20)
            unexpected.push_back(d.toString(Qt::ISODate).toStdString());
    }
    EXPECT_TRUE(unexpected.empty()) << "first differing days: " << [&] {
        std::string s;
        for (const auto& u : unexpected)
            s += u + " ";
        return s;
    }();
    EXPECT_GT(compared, 4800); // two days of each of the 2,461 months
}

} // namespace
