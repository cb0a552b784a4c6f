// links: qv_app qv_bench_core_main
// Recounting every dashboard counter on a shop of 100,000 customers, 200,000
// sales with 1,000,000 sale lines, 300,000 contact records, 300,000 sent SMS and
// 100,000 calls over three years, beside the same count queries run on the
// SQLite handle directly (the floor).
#include "BenchDb.h"
#include "ShopData.h"
#include "Dashboard.h"
#include "Db.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QRandomGenerator>
#include <QSqlDatabase>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The month and week bounds in BM_RawSqliteFloor are written out as dates, so they fit this day
// only while it lies both in July 2025 and in the week from 30 June to 6 July.
const QDate kToday = qvbench::kShopToday;
using qvbench::dayText;

using Shop = qvbench::TemplateDb;

// Builds the shop on the first call and hands the same one to both benchmarks. Each calls it ahead
// of its timed loop, so the fill stays out of the figures.
Shop& shop()
{
    static std::unique_ptr<Shop> s = [] {
        auto p = qvbench::openTemplateCopy();
        qvbench::fillShop(p->raw);
        return p;
    }();
    return *s;
}

void BM_RecountAllCounters(benchmark::State& state)
{
    Shop& s = shop();
    using namespace qv::dashboard;
    for (auto _ : state) {
        benchmark::DoNotOptimize(countNewCustomers(s.db, kToday));
        benchmark::DoNotOptimize(countContacts(s.db, kToday));
        benchmark::DoNotOptimize(countSales(s.db, kToday));
        benchmark::DoNotOptimize(countSentSms(s.db, kToday));
        benchmark::DoNotOptimize(countTotals(s.db));
        benchmark::DoNotOptimize(countTodayCalls(s.db, kToday));
    }
}
BENCHMARK(BM_RecountAllCounters)->Unit(benchmark::kMillisecond);

// The floor: the same eighteen count queries prepared, bound and stepped on the
// SQLite handle, nothing else.
void BM_RawSqliteFloor(benchmark::State& state)
{
    Shop& s = shop();
    // Both ends of the period are included. A contact record whose recNo is null fails the <>
    // tests as well and is not counted.
    const char* periodSql[] = {
        "select count(*) from s_CustomInfo where curDate >= ? and curDate <= ?",
        "select count(*) from S_CustomHistory where recTime >= ? and recTime <= ? and recNo <> 'notice' and recNo <> 'remark'",
        "select count(*) from S_SaleMaster where SaleDate >= ? and SaleDate <= ?",
        "select count(*) from s_smslog where CurTime >= ? and CurTime <= ?",
    };
    const char* totalSql[] = {
        "select count(*) from s_CustomInfo", "select count(*) from S_CustomHistory",
        "select count(*) from S_SaleMaster", "select count(*) from s_smslog",
    };
    // The brackets keep the two outgoing kinds together: "and" binds tighter than "or", so without
    // them the day would limit just the second kind.
    const char* callSql[] = {
        "select count(*) from s_telRecord where (userDefField2 like '%来电%') and userDefField10 >= ? and userDefField10 <= ?",
        "select count(*) from s_telRecord where (userDefField2 = '手机去电' or userDefField2 = '座机去电') and "
        "userDefField10 >= ? and userDefField10 <= ?",
    };
    const std::string monthFirst = dayText(QDate(2025, 7, 1), "00:00:00"), monthLast = dayText(QDate(2025, 7, 31), "23:59:59");
    const std::string weekFirst = dayText(QDate(2025, 6, 30), "00:00:00"), weekLast = dayText(QDate(2025, 7, 6), "23:59:59");
    const std::string dayFirst = dayText(kToday, "00:00:00"), dayLast = dayText(kToday, "23:59:59");
    // A null a stands for a statement without placeholders; a and b are given together.
    // SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so the strings must outlive
    // the statement, as those declared above do.
    auto count = [&](const char* sql, const std::string* a, const std::string* b) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s.raw, sql, -1, &st, nullptr);
        if (a) {
            sqlite3_bind_text(st, 1, a->c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, b->c_str(), -1, SQLITE_STATIC);
        }
        sqlite3_step(st);
        const sqlite3_int64 n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    };
    // One pass runs 4 tables x 3 periods = 12 counts, then 4 totals and 2 call counts: 18.
    for (auto _ : state) {
        for (const char* sql : periodSql) {
            benchmark::DoNotOptimize(count(sql, &monthFirst, &monthLast));
            // The day lies within the week, so an empty week means an empty day and the third
            // count is skipped.
            if (count(sql, &weekFirst, &weekLast) > 0)
                benchmark::DoNotOptimize(count(sql, &dayFirst, &dayLast));
        }
        for (const char* sql : totalSql)
            benchmark::DoNotOptimize(count(sql, nullptr, nullptr));
        for (const char* sql : callSql)
            benchmark::DoNotOptimize(count(sql, &dayFirst, &dayLast));
    }
}
BENCHMARK(BM_RawSqliteFloor)->Unit(benchmark::kMillisecond);

} // namespace
