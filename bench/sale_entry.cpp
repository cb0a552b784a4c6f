// links: qv_sales qv_goods qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The sale entry on 50,000 generated goods, 100,000 customers and 200,000 sales of
// five lines (1,000,000 sale lines), each figure beside the plain SQLite work that
// gives the same rows (the floor):
//   ScanLookUp      one scan's look-up (the goods of the code, then the goods read for the line)
//   ScanToLine      WM_SALE_BARCODE posted to the window until the line is shown
//   NumberLookUp    a typed goods number's look-up
//   NumberToLine    a goods number typed into column 1 until the line is shown
//   LastPrices      a customer with 500 earlier sales set: the last prices loaded
#include "BenchDb.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "LineGrid.h"
#include "SaleLines.h"
#include "UnitDM.h"
#include "WinMessages.h"

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kGoods = 50000;
constexpr int kCustomers = 100000;
constexpr int kSales = 200000;
constexpr int kRegular = 777;     // the customer with 500 earlier sales
constexpr int kRegularEvery = 400; // 200,000 / 400 = 500 sales
constexpr int kScans = 100;        // one sale of 100 scans

struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath()) {}
};

// The codes and numbers of one sale: 100 different goods spread over the library.
QString code(int i) { return QString::number(6900000000000LL + 1 + (qint64(i) * 487) % kGoods); }
QString number(int i) { return u"G%1"_s.arg(1 + (i * 487) % kGoods, 6, 10, QLatin1Char('0')); }

void BM_ScanLookUp(benchmark::State& state)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    int i = 0;
    for (auto _ : state) {
        const auto l = qv::sales::lookUpBar(db, code(i++ % kScans));
        if (l.kind != qv::sales::LookUp::Kind::Set)
            qvbench::fail(u"a scan found no single goods"_s);
        benchmark::DoNotOptimize(qv::sales::loadSaleGoods(db, l.goodsLibId));
    }
}
BENCHMARK(BM_ScanLookUp)->Unit(benchmark::kMicrosecond)->MinTime(1);

void BM_ScanLookUp_RawFloor(benchmark::State& state)
{
    Raw raw;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.run(u"select * from S_GoodsLib where GoodsBar = ?"_s, {code(i++ % kScans)}));
}
BENCHMARK(BM_ScanLookUp_RawFloor)->Unit(benchmark::kMicrosecond)->MinTime(1);

void BM_NumberLookUp(benchmark::State& state)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    int i = 0;
    for (auto _ : state) {
        const auto l = qv::sales::lookUpNumber(db, number(i++ % kScans));
        if (l.kind != qv::sales::LookUp::Kind::Set)
            qvbench::fail(u"a number found no single goods"_s);
        benchmark::DoNotOptimize(qv::sales::loadSaleGoods(db, l.goodsLibId));
    }
}
BENCHMARK(BM_NumberLookUp)->Unit(benchmark::kMicrosecond)->MinTime(1);

void BM_NumberLookUp_RawFloor(benchmark::State& state)
{
    Raw raw;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.run(u"select * from S_GoodsLib where GoodsNo = ?"_s, {number(i++ % kScans)}));
}
BENCHMARK(BM_NumberLookUp_RawFloor)->Unit(benchmark::kMicrosecond)->MinTime(1);

// A shown new sale; each iteration one scan, a new sale after every 100.
void toLine(benchmark::State& state, bool typed)
{
    auto* w = new TFEditGoodsSale;
    w->SaleAppend(QString());
    w->resize(1100, 720);
    w->show();
    QCoreApplication::processEvents();
    auto* grid = w->lineGrid();
    int i = 0;
    for (auto _ : state) {
        if (i == kScans) {
            state.PauseTiming();
            grid->model()->clearLines();
            grid->model()->appendLine();
            grid->setCurrentCell(0, qv::sales::colGoodsNo);
            i = 0;
            state.ResumeTiming();
        }
        const int before = grid->model()->lineCount();
        if (typed) {
            const int row = grid->model()->lineCount() - 1;
            grid->model()->setData(grid->model()->index(row, qv::sales::colGoodsNo), number(i));
            grid->appendAndGo(qv::sales::colGoodsNo);
        } else {
            qv::postMessage(w, qv::WM_SALE_BARCODE, 0, 0, code(i));
        }
        QCoreApplication::processEvents(); // handled and painted
        ++i;
        if (!typed && grid->model()->lineCount() < before && i > 1)
            qvbench::fail(u"a scan put no line"_s);
    }
    if (grid->model()->value(0, qv::sales::field::goodsId).isNull())
        qvbench::fail(u"no goods reached a line"_s);
    delete w;
}

void BM_ScanToLine(benchmark::State& state) { toLine(state, false); }
BENCHMARK(BM_ScanToLine)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_NumberToLine(benchmark::State& state) { toLine(state, true); }
BENCHMARK(BM_NumberToLine)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_LastPrices(benchmark::State& state)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    qsizetype goods = 0;
    for (auto _ : state) {
        goods = qv::sales::loadLastPrices(db, kRegular).size();
        benchmark::DoNotOptimize(goods);
    }
    state.counters["goods"] = double(goods);
}
BENCHMARK(BM_LastPrices)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_LastPrices_RawFloor(benchmark::State& state)
{
    Raw raw;
    int rows = 0;
    for (auto _ : state) {
        rows = raw.run(u"select S_SaleSlave.GoodsLibId, S_SaleSlave.SaleSlavePrice from S_SaleMaster, S_SaleSlave "
                       u"where S_SaleMaster.SaleNo = S_SaleSlave.SaleNo and S_SaleMaster.CustomID = ? "
                       u"order by S_SaleMaster.SaleDate desc, S_SaleMaster.SaleMasterID desc"_s,
                       {kRegular});
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_LastPrices_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        qvbench::setForBulkLoad(dm.ADOConn());
        qvbench::makeGoods(dm.ADOConn(), kGoods, 500);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        qvbench::makeCustomers(dm.ADOConn(), kCustomers, customers);
        qvbench::makeSales(dm.ADOConn(), {.sales = kSales,
                                          .linesPerSale = 5,
                                          .customers = kCustomers,
                                          .goods = kGoods,
                                          .regular = kRegular,
                                          .regularEvery = kRegularEvery});
        qv::db::run(dm.ADOConn(), u"analyze"_s);
    });
}
