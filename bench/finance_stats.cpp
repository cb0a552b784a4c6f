// links: qv_finance qv_bench_core_main
// The one-year statistics of the finance windows on the generated shop (100,000
// customers, 1,000,000 sale lines, 100,000 payouts): payouts per item, payouts per
// month, and the profit analysis, each beside the raw SQLite statements doing the
// same work on the same handle (the floor).
#include "BenchDb.h"
#include "Db.h"
#include "GainStatRules.h"
#include "PayoutStatRules.h"
#include "ShopData.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

// Both days count, which makes 365. They stand above kFrom and kTo because those are computed from
// them, and variables of one source file are initialized in the order they are written.
const QDate kFirst(2024, 7, 1), kLast(2025, 6, 30);

// Built once, on the first call, ahead of the timed loops. The money is added after the shop is
// filled.
qvbench::TemplateDb& shop()
{
    static std::unique_ptr<qvbench::TemplateDb> s = [] {
        auto p = qvbench::openTemplateCopy();
        qvbench::fillShop(p->raw);
        qvbench::addShopMoney(p->raw);
        return p;
    }();
    return *s;
}

// The period as text, from the first second of kFirst to the last second of kLast. They live until
// the program ends, so rawRows can bind them without a copy.
const std::string kFrom = qvbench::dayText(kFirst, "00:00:00"), kTo = qvbench::dayText(kLast, "23:59:59");

// Steps the statement with the period bound (twice for each ? pair when asked) and
// reads every column of every row.
long long rawRows(sqlite3* h, const char* sql, int periods)
{
    qvbench::Stmt st(h, sql);
    // Pass 0 binds placeholders 1 and 2, pass 1 binds 3 and 4. With periods at 0 nothing is bound,
    // for a statement that has no dates.
    for (int i = 0; i < periods; ++i) {
        sqlite3_bind_text(st.get(), 2 * i + 1, kFrom.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st.get(), 2 * i + 2, kTo.c_str(), -1, SQLITE_STATIC);
    }
    long long n = 0;
    while (st.step()) {
        // Columns are read as numbers whatever they hold; SQLite turns a name into 0 and a null
        // sum into 0.0.
        for (int c = 0; c < sqlite3_column_count(st.get()); ++c)
            benchmark::DoNotOptimize(sqlite3_column_double(st.get(), c));
        ++n;
    }
    return n;
}

void BM_PayoutsPerItemYear(benchmark::State& state)
{
    auto& s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::finance::payoutItemTotals(s.db, kFirst, kLast));
}
BENCHMARK(BM_PayoutsPerItemYear)->Unit(benchmark::kMillisecond);

// Grouping and sorting by sum are done inside SQLite, so the floor includes both.
void BM_PayoutsPerItemYearFloor(benchmark::State& state)
{
    auto& s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(rawRows(s.raw,
                                         "select PayoutName, count(*), sum(PayoutMoney) as m from S_PayoutList "
                                         "where PayoutDate >= ? and PayoutDate <= ? group by PayoutName order by m desc",
                                         1));
}
BENCHMARK(BM_PayoutsPerItemYearFloor)->Unit(benchmark::kMillisecond);

void BM_PayoutsPerMonthYear(benchmark::State& state)
{
    auto& s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::finance::payoutMonthTotals(s.db, kFirst, kLast, QStringLiteral("项目1")));
}
BENCHMARK(BM_PayoutsPerMonthYear)->Unit(benchmark::kMillisecond);

// The first seven characters of the date are the month, '2024-07' for a day in July 2024, so
// sorting them as text gives calendar order and the year yields at most 12 rows. The like takes
// any name containing 项目1, such as 项目10.
void BM_PayoutsPerMonthYearFloor(benchmark::State& state)
{
    auto& s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(rawRows(s.raw,
                                         "select substr(PayoutDate, 1, 7) as k, sum(PayoutMoney), count(*) "
                                         "from S_PayoutList where PayoutDate >= ? and PayoutDate <= ? "
                                         "and PayoutName like '%项目1%' group by k order by k",
                                         1));
}
BENCHMARK(BM_PayoutsPerMonthYearFloor)->Unit(benchmark::kMillisecond);

void BM_ProfitAnalysisYear(benchmark::State& state)
{
    auto& s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::finance::gainFigures(s.db, kFirst, kLast, true));
}
BENCHMARK(BM_ProfitAnalysisYear)->Unit(benchmark::kMillisecond);

// Five statements make up one analysis. Their row counts are dropped here, as rawRows already
// keeps the values it reads from being optimized away.
void BM_ProfitAnalysisYearFloor(benchmark::State& state)
{
    auto& s = shop();
    for (auto _ : state) {
        rawRows(s.raw, "select sum(RECIEVEMONEY) from S_RECIEVELIST where RECIEVEDATE >= ? and RECIEVEDATE <= ?", 1);
        // The date and SendDate belong to the sale, not to its lines, so the lines are joined to
        // it by SaleNo. Lines of a sale with no SendDate stay out of both sums.
        rawRows(s.raw,
                "select sum(S_SaleSlave.srefDef1 * S_SaleSlave.SaleSlaveAmount), sum(S_SaleSlave.SaleSlaveMoney) "
                "from S_SaleSlave join S_SaleMaster on S_SaleSlave.SaleNo = S_SaleMaster.SaleNo "
                "where S_SaleMaster.SaleDate >= ? and S_SaleMaster.SaleDate <= ? and S_SaleMaster.SendDate is not null",
                1);
        rawRows(s.raw, "select sum(IncomeMoney) from S_IncomeList where IncomeDate >= ? and IncomeDate <= ?", 1);
        rawRows(s.raw, "select sum(PayoutMoney) from S_PayoutList where PayoutDate >= ? and PayoutDate <= ?", 1);
        // Stock is valued as it stands now, so this statement has no period and passes 0.
        rawRows(s.raw, "select sum(GoodsStock * LastPrice) from S_GoodsLib", 0);
    }
}
BENCHMARK(BM_ProfitAnalysisYearFloor)->Unit(benchmark::kMillisecond);

} // namespace
