// links: qv_sales qv_shell qv_schema qv_platform qv_bench_dm
// The sales detail query, its per-goods summary and the batch cost correction on
// 100,000 customers, 50,000 goods, 200,000 sales and 1,000,000 sale lines, each figure
// beside the plain SQLite work that gives the same result (the floor):
//   detail     one month's lines: the row count, the footer sums and the first page
//   summary    one month's per-goods totals: the same three
//   correct    the cost of one goods corrected in its 10,000 sales, profits and flags
//              recomputed, in one transaction; the floor is one transaction of three
//              set-based statements
#include "BenchDb.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "GridKit.h"
#include "SaleQueryRules.h"
#include "UnitDM.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
constexpr int kGoods = 50000;
constexpr int kSales = 200000;
constexpr int kLinesPerSale = 5;
constexpr int kCorrected = 1; // the goods whose cost is corrected: a line in every 20th sale

struct Raw : qvbench::RawConnection {
    Raw(bool readOnly = true) : RawConnection(qvbench::databasePath(), readOnly) {}
};

qv::sales::SaleFilter month()
{
    qv::sales::SaleFilter f;
    f.from = QDate(2024, 6, 1);
    f.to = QDate(2024, 6, 30);
    return f;
}

// What the window does with a filter: the count, the footer sums and the rows on screen.
void listRun(benchmark::State& state, const qv::sales::SqlWithParams& q, const QString& sort, const QString& key,
             const QStringList& footer)
{
    qv::grid::GridView g(nullptr, "DBGE_list");
    g.model()->setKeyField(key);
    g.model()->presetSortKeys(qv::grid::parseSortText(sort));
    g.setFooterFields(footer);
    for (auto _ : state) {
        g.model()->setQuery(DM_ADOConn->ADOConn(), q.sql, q.params);
        for (int r = 0; r < qMin(40, g.model()->rowCount()); ++r)
            benchmark::DoNotOptimize(g.model()->value(r, key));
    }
    state.counters["rows"] = g.model()->rowCount();
    if (g.model()->rowCount() == 0)
        qvbench::fail(u"the list is empty"_s);
}

void rawRun(benchmark::State& state, const qv::sales::SqlWithParams& q, const QString& orderBy,
            const QStringList& footer)
{
    Raw raw;
    QStringList sums;
    for (const QString& f : footer)
        sums << u"total("_s + f + u')';
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + q.sql + u')', q.params));
        benchmark::DoNotOptimize(raw.run(u"select "_s + sums.join(u", "_s) + u" from ("_s + q.sql + u')', q.params));
        QVariantList params = q.params;
        params << 200 << 0;
        benchmark::DoNotOptimize(
            raw.run(u"select * from ("_s + q.sql + u") order by "_s + orderBy + u" limit ? offset ?"_s, params));
    }
}

const QStringList kLineFooter{u"SaleSlaveAmount"_s, u"SaleSlaveMoney"_s};
const QStringList kGroupFooter{u"SUMAMOUNT"_s, u"SUMMONEY"_s};

void BM_DetailMonth(benchmark::State& state)
{
    listRun(state, qv::sales::saleLineQuery(month()), qv::sales::saleLineSortText(), u"SaleSlaveID"_s, kLineFooter);
}
BENCHMARK(BM_DetailMonth)->Unit(benchmark::kMillisecond)->MinTime(1);
void BM_DetailMonth_RawFloor(benchmark::State& state)
{
    rawRun(state, qv::sales::saleLineQuery(month()), u"SaleDate desc, SaleSlaveID"_s, kLineFooter);
}
BENCHMARK(BM_DetailMonth_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_SummaryMonth(benchmark::State& state)
{
    listRun(state, qv::sales::saleGroupQuery(month()), qv::sales::saleGroupSortText(), u"GoodsLibId"_s, kGroupFooter);
}
BENCHMARK(BM_SummaryMonth)->Unit(benchmark::kMillisecond)->MinTime(1);
void BM_SummaryMonth_RawFloor(benchmark::State& state)
{
    rawRun(state, qv::sales::saleGroupQuery(month()), u"GoodsNo, GoodsName, StrDef1, GoodsLibId"_s, kGroupFooter);
}
BENCHMARK(BM_SummaryMonth_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_CostCorrection(benchmark::State& state)
{
    double cost = 1;
    int sales = 0;
    for (auto _ : state) {
        cost = cost == 1 ? 2 : 1; // every run writes
        const auto r = qv::sales::correctSaleCost(DM_ADOConn->ADOConn(), kCorrected, {}, {}, cost);
        if (!r.ok)
            qvbench::fail(r.message);
        sales = r.sales;
    }
    state.counters["sales"] = sales;
}
BENCHMARK(BM_CostCorrection)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_CostCorrection_RawFloor(benchmark::State& state)
{
    Raw raw(false);
    double cost = 1;
    for (auto _ : state) {
        cost = cost == 1 ? 2 : 1;
        qvbench::exec(raw.handle(), "begin immediate");
        raw.run(u"update S_SaleSlave set srefDef1 = ? where GoodsLibId = ?"_s, {cost, kCorrected});
        raw.run(u"update S_SaleMaster set mrefDef1 = (select round(total(l.SaleSlaveMoney - l.SaleSlaveAmount * "
                u"coalesce(l.srefDef1, 0)), 2) from S_SaleSlave l where l.SaleNo = S_SaleMaster.SaleNo), "
                u"mintDef1 = case when exists (select 1 from S_SaleSlave l where l.SaleNo = S_SaleMaster.SaleNo "
                u"and (l.srefDef1 = 0 or l.srefDef1 is null)) then 0 else -1 end "
                u"where SaleNo in (select SaleNo from S_SaleSlave where GoodsLibId = ?)"_s,
                {kCorrected});
        qvbench::exec(raw.handle(), "commit");
    }
}
BENCHMARK(BM_CostCorrection_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        qvbench::setForBulkLoad(db);
        qvbench::makeGoods(db, kGoods, 500);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        qvbench::makeCustomers(db, kCustomers, customers);
        qvbench::makeSales(db, {.sales = kSales, .linesPerSale = kLinesPerSale, .customers = kCustomers,
                                .goods = kGoods});
        // the corrected goods in every 20th sale, most lines with a cost
        qv::db::run(db, u"update S_SaleSlave set srefDef1 = 3 where SaleSlaveID % 4 <> 0"_s);
        qv::db::run(db, u"with recursive n(i) as (select 20 union all select i + 20 from n where i <= ? - 20) "
                        u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                        u"SaleSlaveMoney, srefDef1) select printf('2025%08d', i), ?, 2, 10, 20, 1 from n"_s,
                    {kSales, kCorrected});
        qv::db::run(db, u"analyze"_s);
        qv::db::run(db, u"pragma synchronous = full"_s);
    });
}
