// links: qv_goods qv_shell qv_schema qv_platform qv_bench_dm
// The stock-in bill list, line search and per-goods totals on 20,000 generated bills
// with 200,000 lines over 50,000 goods, each figure beside the plain SQLite work that
// gives the same rows (the floor): the row count, the footer sums and the first page.
//   list       the bill list as it opens: every bill, newest first
//   month      the bill list of one month
//   goods      the line search of one goods
//   year       the per-goods totals of one year
#include "BenchDb.h"
#include "BuyListRules.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "GridKit.h"
#include "UnitDM.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Times the three stock-in queries through the grid's model and again on a plain connection. Both
// sides get the same query and footer columns, so only the way of running them differs. listRun
// takes its order from the program's sort texts, while rawRun takes it from the order constants
// here, and the two have to be kept in step by hand. main generates the data once; the benchmarks
// only query it, so they can run in any order.
constexpr int kGoods = 50000;
constexpr int kBills = 20000;
// With kBills this gives 200,000 lines, numbered through so that each run of ten belongs to one
// bill.
constexpr int kLinesPerBill = 10;
constexpr int kProviders = 200;

struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath()) {}
};

// What a list window does with a filter: the count, the footer sums and the rows on screen.
void listRun(benchmark::State& state, const qv::goods::BuyQuery& q, const QString& sort, const QString& key,
             const QStringList& footer)
{
    // The view is built once, and its key, sort and footer are set before the first setQuery, so
    // the loop times the queries and not the setup.
    qv::grid::GridView g(nullptr, "DBGE_list");
    g.model()->setKeyField(key);
    g.model()->presetSortKeys(qv::grid::parseSortText(sort));
    g.setFooterFields(footer);
    for (auto _ : state) {
        g.model()->setQuery(DM_ADOConn->ADOConn(), q.sql, q.params);
        // Reads up to 40 rows, or fewer if the list is shorter. Asking for each key makes the
        // model supply the row, not just the count.
        for (int r = 0; r < qMin(40, g.model()->rowCount()); ++r)
            benchmark::DoNotOptimize(g.model()->value(r, key));
    }
    state.counters["rows"] = g.model()->rowCount();
    // An empty list would give a very good time for no work, so it counts as a failure.
    if (g.model()->rowCount() == 0)
        qvbench::fail(u"the list is empty"_s);
}

// The same three statements on a plain connection.
void rawRun(benchmark::State& state, const qv::goods::BuyQuery& q, const QString& orderBy, const QStringList& footer)
{
    Raw raw;
    // Gives "total(BuyMoney), total(PAYMONEY), total(NOTPAY)" for the bill list. total() returns 0
    // where sum() would return null, as over no rows.
    QStringList sums;
    for (const QString& f : footer)
        sums << u"total("_s + f + u')';
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + q.sql + u')', q.params));
        benchmark::DoNotOptimize(raw.run(u"select "_s + sums.join(u", "_s) + u" from ("_s + q.sql + u')', q.params));
        // Parameters are bound by position, so limit and offset go behind the query's own. The
        // copy is fresh in each iteration; otherwise the list would grow by two every time.
        QVariantList params = q.params;
        params << 200 << 0;
        benchmark::DoNotOptimize(
            raw.run(u"select * from ("_s + q.sql + u") order by "_s + orderBy + u" limit ? offset ?"_s, params));
    }
}

// The names must be columns of the matching query, as rawRun puts them straight into its SQL.
const QStringList kListFooter{u"BuyMoney"_s, u"PAYMONEY"_s, u"NOTPAY"_s};
const QStringList kLineFooter{u"BuySlaveAmount"_s, u"BuySlaveMoney"_s};
const QStringList kGroupFooter{u"SUMBUYAMOUNT"_s, u"SUMBUYMONEY"_s};
// Each order ends in the key column that listRun gets for the same list, so rows with equal dates
// or names still have one fixed order.
const QString kListOrder = u"BuyDate desc, BuyNo desc, BuyNo"_s;
const QString kLineOrder = u"BuyDate desc, BuyNo desc, BuySlaveID"_s;
const QString kGroupOrder = u"GoodsNo, GoodsName, StrDef1, GoodsLibId"_s;

// The generated bills spread over 730 days, about 27 a day, so a month picks some 800 of the
// 20,000.
qv::BuyFilter month()
{
    qv::BuyFilter f;
    f.from = QDate(2026, 6, 1);
    f.to = QDate(2026, 6, 30);
    return f;
}
// The lines pick goods as 1 + (i * 7919) % 50000. 7919 shares no factor with 50,000, so every
// 50,000 lines hit each goods once and this one has exactly four of the 200,000.
qv::BuyFilter oneGoods()
{
    qv::BuyFilter f;
    f.goodsLibId = 31234;
    return f;
}
// The second generated year. Bill i is dated i * 730 / 20000 days after 2025-01-01, so bills
// 10,000 to 19,999 fall in 2026 and the last one on 2027-01-01.
qv::BuyFilter year()
{
    qv::BuyFilter f;
    f.from = QDate(2026, 1, 1);
    f.to = QDate(2026, 12, 31);
    return f;
}

void BM_ListFirstRows(benchmark::State& state)
{
    // The empty filter sets no dates and no goods, so the whole list is asked for.
    listRun(state, qv::goods::buyListQuery({}), qv::goods::buyListSortText(), u"BuyNo"_s, kListFooter);
}
BENCHMARK(BM_ListFirstRows)->Unit(benchmark::kMillisecond)->MinTime(1);
void BM_ListFirstRows_RawFloor(benchmark::State& state)
{
    rawRun(state, qv::goods::buyListQuery({}), kListOrder, kListFooter);
}
BENCHMARK(BM_ListFirstRows_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_ListMonth(benchmark::State& state)
{
    listRun(state, qv::goods::buyListQuery(month()), qv::goods::buyListSortText(), u"BuyNo"_s, kListFooter);
}
BENCHMARK(BM_ListMonth)->Unit(benchmark::kMillisecond)->MinTime(1);
void BM_ListMonth_RawFloor(benchmark::State& state)
{
    rawRun(state, qv::goods::buyListQuery(month()), kListOrder, kListFooter);
}
BENCHMARK(BM_ListMonth_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_LinesOfGoods(benchmark::State& state)
{
    listRun(state, qv::goods::buyLineQuery(oneGoods()), qv::goods::buyLineSortText(), u"BuySlaveID"_s, kLineFooter);
}
BENCHMARK(BM_LinesOfGoods)->Unit(benchmark::kMillisecond)->MinTime(1);
void BM_LinesOfGoods_RawFloor(benchmark::State& state)
{
    rawRun(state, qv::goods::buyLineQuery(oneGoods()), kLineOrder, kLineFooter);
}
BENCHMARK(BM_LinesOfGoods_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_TotalsOfYear(benchmark::State& state)
{
    listRun(state, qv::goods::buyGroupQuery(year()), qv::goods::buyGroupSortText(), u"GoodsLibId"_s, kGroupFooter);
}
BENCHMARK(BM_TotalsOfYear)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_TotalsOfYear_RawFloor(benchmark::State& state)
{
    rawRun(state, qv::goods::buyGroupQuery(year()), kGroupOrder, kGroupFooter);
}
BENCHMARK(BM_TotalsOfYear_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        // Comes first because the lines below refer to goods ids 1 to kGoods.
        qvbench::makeGoods(db, kGoods, 500);
        // Groups the three large inserts into one commit.
        qv::db::Transaction t(db);
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                        u"insert into S_GoodsProvider (GProviderNo, GProviderName) "
                        u"select printf('P%03d', i), '供应商' || i from n"_s,
                    {kProviders});
        // two years of bills, a third of them unpaid
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                        u"insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, GProviderID, BuySubject, BuyRemark, "
                        u"StrDef2, StrDef3, NOTPAY, PAYMONEY) "
                        u"select printf('B%06d', i), datetime('2025-01-01', '+' || (i * 730 / ?) || ' days', "
                        u"'+' || (i % 600) || ' minutes'), 100 + i % 900, 1 + i % ?, '进货' || i, '备注' || (i % 97), "
                        u"case when i % 3 = 0 then null else '2026-01-01' end, '录入员', "
                        u"case when i % 3 = 0 then 100 + i % 900 else 0 end, "
                        u"case when i % 3 = 0 then 0 else 100 + i % 900 end from n"_s,
                    {kBills, kBills, kProviders});
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                        u"insert into S_BuySlave (BuyNo, GoodsLibId, BuySlavePrice, BuySlaveAmount, BuySlaveMoney) "
                        u"select printf('B%06d', 1 + (i - 1) / ?), 1 + (i * 7919) % ?, 2.5, 1 + i % 20, "
                        u"2.5 * (1 + i % 20) from n"_s,
                    {kBills * kLinesPerBill, kLinesPerBill, kGoods});
        t.commit();
        // Run after the commit, so the planner's statistics describe the full tables for both
        // sides.
        qv::db::run(db, u"analyze"_s);
    });
}
