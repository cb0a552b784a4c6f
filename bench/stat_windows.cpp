// links: qv_finance qv_sales qv_goods qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The first opening of the statistics and lists that read a shop's years of sales:
// 100,000 customers, 50,000 goods, 200,000 sales with 1,000,000 lines over 2,000
// days and 100,000 payouts (a third of them of a sale, some of a sale no longer
// there). Each window is made, shown and timed until its result is in and its first
// rows are painted and read; beside it, in the same run, the floor: the plain SQLite
// statements that give the same rows, stepped on a connection of their own. Each
// window's ui_max_ms counter is the longest its UI thread went without a turn of the
// event loop: a statistic summed on its worker leaves the UI thread only the making
// of the window and the taking of its rows.
//   goods     商品销售统计 over all sales: the floor sums the lines per goods once and
//             reads every row in the grid's order; a second floor reads the four
//             columns of every line that any shape of it must read
//   month     月份销售统计 of this year (twelve months): the month rows once
//   payouts   支出管理 over all payouts: the count and the sum, and the first page
//             of 200 rows newest first
//   customer  客户销售统计 over all sales: the customers' rows once, every row read
#include "BenchDb.h"
#include "Clock.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "GridKit.h"
#include "ManPayoutList.h"
#include "PayoutListRules.h"
#include "SaleMonthRules.h"
#include "SaleStatRules.h"
#include "StatCustomSale.h"
#include "StatGoodsSale.h"
#include "StatSaleMonth.h"
#include "UnitDM.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
constexpr int kGoods = 50000;
constexpr int kSales = 200000;
constexpr int kPayouts = 100000;
const QDate kToday(2022, 6, 15); // the month statistic opens on this year: 2022

struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath(), true) {}
};

// Makes the window, shows it and waits until its statistic is in (the hourglass is
// gone), then paints and reads its first rows. ui_max_ms: the longest the UI thread
// went without a turn of its event loop meanwhile (a timer that fires at every turn
// measures the gaps), the making and showing of the window included.
template <class Window>
void openFirst(benchmark::State& state, const char* grid)
{
    int rows = 0;
    double longest = 0;
    QElapsedTimer since;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    for (auto _ : state) {
        turn.start();
        since.start();
        auto w = std::make_unique<Window>();
        w->show();
        while (QApplication::overrideCursor())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        auto* g = w->template findChild<qv::grid::GridView*>(QLatin1StringView(grid));
        qvbench::readFirstRows(*g->model());
        rows = g->model()->rowCount();
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        turn.stop();
        w.reset();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = rows;
    state.counters["ui_max_ms"] = longest;
}

// The floor of a statistic: its statement run once, every row read in the grid's order.
void rawAll(Raw& raw, const QString& sql, const QVariantList& params, const QString& orderBy)
{
    benchmark::DoNotOptimize(raw.run(u"select * from ("_s + sql + u") order by "_s + orderBy, params));
}

void BM_GoodsStatOpen(benchmark::State& state) { openFirst<TFStatGoodsSale>(state, "DBG_list_grid"); }
BENCHMARK(BM_GoodsStatOpen)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
void BM_GoodsStatOpen_RawFloor(benchmark::State& state)
{
    Raw raw;
    const auto q = qv::finance::goodsSaleQuery({});
    for (auto _ : state)
        rawAll(raw, q.sql, q.params, u"saleNum desc, GoodsLibId"_s);
}
BENCHMARK(BM_GoodsStatOpen_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
// the least any shape of the goods statistic reads: the four columns of every line
void BM_GoodsStatOpen_LinesFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            raw.run(u"select count(*), total(GoodsLibId), total(SaleSlaveAmount), total(SaleSlaveMoney), "
                    u"total(srefDef1) from S_SaleSlave"_s,
                    {}));
}
BENCHMARK(BM_GoodsStatOpen_LinesFloor)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_MonthStatOpen(benchmark::State& state) { openFirst<TFStatSaleMonth>(state, "DBGE_list_grid"); }
BENCHMARK(BM_MonthStatOpen)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
void BM_MonthStatOpen_RawFloor(benchmark::State& state)
{
    Raw raw;
    const auto q = qv::finance::saleMonthQuery(QDate(2022, 1, 1), QDate(2022, 12, 31), {});
    for (auto _ : state)
        rawAll(raw, q.sql, q.params, u"TempMonthId"_s);
}
BENCHMARK(BM_MonthStatOpen_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_PayoutListOpen(benchmark::State& state) { openFirst<TFManPayoutList>(state, "DBGE_list_grid"); }
BENCHMARK(BM_PayoutListOpen)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
void BM_PayoutListOpen_RawFloor(benchmark::State& state)
{
    Raw raw;
    // the rows of the list as plain joins: a payout's sale and customer beside it
    const QString sql =
        u"select S_PayoutList.PayoutListID, S_PayoutList.PayoutDate, S_PayoutList.PayoutName, "
        u"S_PayoutList.PayoutMoney, S_PayoutList.PayoutListMemo, S_PayoutList.SaleNo, S_PayoutList.userDefField1, "
        u"S_SaleMaster.SaleNo, S_CustomInfo.CustomID, S_CustomInfo.customName, S_CustomInfo.CustomCompany "
        u"from S_PayoutList left join S_SaleMaster on S_SaleMaster.SaleNo = S_PayoutList.SaleNo "
        u"left join S_CustomInfo on S_CustomInfo.CustomID = S_SaleMaster.CustomID"_s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select count(*), total(PayoutMoney) from ("_s + sql + u")"_s, {}));
        benchmark::DoNotOptimize(raw.run(sql + u" order by S_PayoutList.PayoutDate desc, "
                                               u"S_PayoutList.PayoutListID limit 200"_s,
                                         {}));
    }
}
BENCHMARK(BM_PayoutListOpen_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_CustomerStatOpen(benchmark::State& state) { openFirst<TFStatCustomSale>(state, "DBG_list_grid"); }
BENCHMARK(BM_CustomerStatOpen)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
void BM_CustomerStatOpen_RawFloor(benchmark::State& state)
{
    Raw raw;
    const auto q = qv::finance::customSaleQuery({});
    for (auto _ : state)
        rawAll(raw, q.sql, q.params, u"SaleSumMoney desc, CustomId"_s);
}
BENCHMARK(BM_CustomerStatOpen_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qv::Clock::setFixed(QDateTime(kToday, QTime(10, 0)));
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        qvbench::setForBulkLoad(db);
        qv::db::run(db, u"begin"_s);
        qvbench::makeGoods(db, kGoods, 500);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        qvbench::makeCustomers(db, kCustomers, customers);
        qvbench::makeSales(db, {.sales = kSales, .linesPerSale = 5, .customers = kCustomers, .goods = kGoods});
        qv::db::run(db, u"update S_SaleSlave set srefDef1 = 3 where SaleSlaveID % 4 <> 0"_s);
        // a third of the payouts belong to a sale, one in fifty names a sale no longer there
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, PayoutListMemo, SaleNo, "
                        u"userDefField1) select date('2020-01-01', '+' || (i % 2000) || ' days'), "
                        u"'项目' || (i % 40), 1 + i % 300, '备注' || i, "
                        u"case when i % 50 = 0 then 'X' || i when i % 3 = 0 then printf('2025%08d', 1 + (i * 7) % %2) "
                        u"end, case when i % 10 = 0 then '未支付' else '已支付' end from n"_s.arg(kPayouts).arg(kSales));
        qv::db::run(db, u"commit"_s);
        // the program's connection as the program opens it (the bulk load's cache goes)
        qv::db::run(db, u"pragma cache_size = -2000"_s);
        qv::db::run(db, u"pragma synchronous = full"_s);
    });
}
