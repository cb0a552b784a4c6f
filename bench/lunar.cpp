// links: qv_history qv_platform
// Converting every day of 1901..2099 to its lunar date and back.
#include "TavoCalendar.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<QDate> everyDay()
{
    std::vector<QDate> days;
    for (QDate d(1901, 1, 1); d <= QDate(2099, 12, 31); d = d.addDays(1))
        days.push_back(d);
    return days;
}

void BM_ToLunarEveryDay(benchmark::State& state)
{
    const auto days = everyDay();
    for (auto _ : state) {
        for (const QDate& d : days)
            benchmark::DoNotOptimize(TTavoCalendar::ToLunar(d));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(days.size()));
}
BENCHMARK(BM_ToLunarEveryDay)->Unit(benchmark::kMillisecond);

void BM_ToGregEveryDay(benchmark::State& state)
{
    std::vector<THzDate> lunar;
    for (const QDate& d : everyDay())
        lunar.push_back(TTavoCalendar::ToLunar(d));
    for (auto _ : state) {
        for (const THzDate& h : lunar)
            benchmark::DoNotOptimize(TTavoCalendar::ToGreg(h));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lunar.size()));
}
BENCHMARK(BM_ToGregEveryDay)->Unit(benchmark::kMillisecond);

void BM_BothWaysEveryDay(benchmark::State& state)
{
    const auto days = everyDay();
    for (auto _ : state) {
        int same = 0;
        for (const QDate& d : days)
            same += TTavoCalendar::ToGreg(TTavoCalendar::ToLunar(d)) == d;
        benchmark::DoNotOptimize(same);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(days.size()));
}
BENCHMARK(BM_BothWaysEveryDay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
