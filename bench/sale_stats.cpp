// links: qv_finance qv_sales qv_goods qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The sales statistics on 100,000 customers, 50,000 goods, 200,000 sales and
// 1,000,000 sale lines over 2,000 days, each figure beside the plain SQLite work that
// gives the same result (the floor):
//   goods      one year per goods: the lines summed once into the kept rows, then the
//              count, the footer sums, the first page and the three champions; the
//              floor sums the lines once and reads every row
//   area       one year per province: the count, the footer sums, the first page, and
//              the first province's cities
//   customer   one year per customer: the count, the footer sums, the first page
//   month      one year per month
//   hover      the hover panel of a customer with 1,000 sales: the period's ends and
//              the goods rows
#include "BenchDb.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "GridKit.h"
#include "SaleMonthRules.h"
#include "SaleStatRules.h"
#include "UnitDM.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
constexpr int kGoods = 50000;
constexpr int kSales = 200000;
constexpr int kLinesPerSale = 5;
constexpr int kRegular = 7;        // the customer of every 200th sale: 1,000 sales
constexpr int kRegularEvery = 200;

struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath(), true) {}
};

const qv::finance::StatPeriod kYear{QDate(2022, 1, 1), QDate(2022, 12, 31)};

// What a statistic window does: the count, the footer sums and the rows on screen.
int listRun(qv::grid::GridView& g, const qv::finance::StatQuery& q)
{
    g.model()->setQuery(DM_ADOConn->ADOConn(), q.sql, q.params);
    for (int r = 0; r < qMin(40, g.model()->rowCount()); ++r)
        benchmark::DoNotOptimize(g.model()->data(g.model()->index(r, 0)));
    return g.model()->rowCount();
}
qv::grid::GridView* makeGrid(const QString& key, const QString& sort, const QStringList& footer)
{
    auto* g = new qv::grid::GridView(nullptr, "DBG_list");
    g->model()->setKeyField(key);
    g->model()->presetSortKeys(qv::grid::parseSortText(sort));
    g->setFooterFields(footer);
    return g;
}
// The floor of a list: its statement run once, every row read in the grid's order
// (what any program showing the rows must at least do).
void rawList(Raw& raw, const qv::finance::StatQuery& q, const QString& orderBy, const QStringList&)
{
    benchmark::DoNotOptimize(raw.run(u"select * from ("_s + q.sql + u") order by "_s + orderBy, q.params));
}

const QStringList kGoodsFooter{u"SaleSumMoney"_s, u"BenMoney"_s};
const QStringList kAreaFooter{u"CustomCount"_s, u"saleCount"_s, u"thesaleMoney"_s};
const QStringList kCustomFooter{u"SaleSumMoney"_s, u"sumRecieve"_s, u"sumNotRecieve"_s, u"SaleProfit"_s};

void BM_GoodsYear(benchmark::State& state)
{
    std::unique_ptr<qv::grid::GridView> g(makeGrid(u"GoodsLibId"_s, qv::finance::goodsSaleSortText(), kGoodsFooter));
    int rows = 0;
    for (auto _ : state) {
        qv::finance::backfillBuyNowPrice(DM_ADOConn->ADOConn());
        const auto q = qv::finance::keepGoodsSale(DM_ADOConn->ADOConn(), kYear);
        rows = listRun(*g, q);
        benchmark::DoNotOptimize(qv::finance::goodsChampions(DM_ADOConn->ADOConn(), q));
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_GoodsYear)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_GoodsYear_RawFloor(benchmark::State& state)
{
    Raw raw;
    const auto q = qv::finance::goodsSaleQuery(kYear);
    // the floor: the year's lines summed once, every row read in the grid's order
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + q.sql + u") order by saleNum desc, GoodsLibId"_s,
                                         q.params));
}
BENCHMARK(BM_GoodsYear_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_AreaYear(benchmark::State& state)
{
    std::unique_ptr<qv::grid::GridView> p(makeGrid(u"province"_s, qv::finance::areaSortText(), kAreaFooter));
    std::unique_ptr<qv::grid::GridView> c(makeGrid(u"city"_s, qv::finance::areaSortText(), kAreaFooter));
    int rows = 0;
    for (auto _ : state) {
        const QSqlDatabase db = DM_ADOConn->ADOConn();
        using qv::finance::KeptRows;
        rows = listRun(*p, qv::finance::keepStatRows(db, KeptRows::Province, qv::finance::areaProvinceQuery(kYear)));
        listRun(*c, qv::finance::keepStatRows(
                        db, KeptRows::City,
                        qv::finance::areaCityQuery(kYear, p->model()->value(0, u"province"_s).toString())));
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_AreaYear)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_AreaYear_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state) {
        rawList(raw, qv::finance::areaProvinceQuery(kYear), u"thesaleMoney desc, province"_s, kAreaFooter);
        rawList(raw, qv::finance::areaCityQuery(kYear, u"省1"_s), u"thesaleMoney desc, city"_s, kAreaFooter);
    }
}
BENCHMARK(BM_AreaYear_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_CustomerYear(benchmark::State& state)
{
    std::unique_ptr<qv::grid::GridView> g(makeGrid(u"CustomId"_s, qv::finance::customSaleSortText(), kCustomFooter));
    int rows = 0;
    for (auto _ : state)
        rows = listRun(*g, qv::finance::customSaleQuery(kYear));
    state.counters["rows"] = rows;
}
BENCHMARK(BM_CustomerYear)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_CustomerYear_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        rawList(raw, qv::finance::customSaleQuery(kYear), u"SaleSumMoney desc, CustomId"_s, kCustomFooter);
}
BENCHMARK(BM_CustomerYear_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_MonthYear(benchmark::State& state)
{
    std::unique_ptr<qv::grid::GridView> g(
        makeGrid(u"TempMonthId"_s, u"TempMonthId"_s, {u"totoalMoney1"_s, u"totalCount"_s}));
    int rows = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::finance::saleMonthGoodsExists(DM_ADOConn->ADOConn(), {}));
        rows = listRun(*g, qv::finance::saleMonthQuery(kYear.from, kYear.to, {}));
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_MonthYear)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_MonthYear_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        rawList(raw, qv::finance::saleMonthQuery(kYear.from, kYear.to, {}), u"TempMonthId"_s,
                {u"totoalMoney1"_s, u"totalCount"_s});
}
BENCHMARK(BM_MonthYear_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_HoverPanel(benchmark::State& state)
{
    std::unique_ptr<qv::grid::GridView> g(makeGrid(u"goodsNo"_s, u"goodsNo,saleSlavePrice"_s,
                                                   {u"mySumAmount"_s, u"mySumMoney"_s}));
    int rows = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::finance::customerSalePeriod(DM_ADOConn->ADOConn(), kRegular, {}));
        rows = listRun(*g, qv::finance::customerGoodsQuery(kRegular, {}));
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_HoverPanel)->Unit(benchmark::kMillisecond)->MinTime(1);
void BM_HoverPanel_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select min(SaleDate) from S_SaleMaster where CustomId = ?"_s, {kRegular}));
        benchmark::DoNotOptimize(raw.run(u"select max(SaleDate) from S_SaleMaster where CustomId = ?"_s, {kRegular}));
        rawList(raw, qv::finance::customerGoodsQuery(kRegular, {}), u"goodsNo, saleSlavePrice"_s,
                {u"mySumAmount"_s, u"mySumMoney"_s});
    }
}
BENCHMARK(BM_HoverPanel_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        qvbench::setForBulkLoad(db);
        qvbench::makeGoods(db, kGoods, 500);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        customers.columns = {{u"CustomProvince"_s, u"'省' || (i % 31)"_s}, {u"CustomCity"_s, u"'市' || (i % 400)"_s}};
        qvbench::makeCustomers(db, kCustomers, customers);
        qvbench::makeSales(db, {.sales = kSales, .linesPerSale = kLinesPerSale, .customers = kCustomers,
                                .goods = kGoods, .regular = kRegular, .regularEvery = kRegularEvery});
        qv::db::run(db, u"update S_SaleSlave set srefDef1 = 3 where SaleSlaveID % 4 <> 0"_s);
        qv::db::run(db, u"analyze"_s);
    });
}
