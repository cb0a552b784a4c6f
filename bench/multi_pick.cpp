// links: qv_sales qv_goods qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The goods multi-pick on 50,000 generated goods and the quick customer chooser on
// 100,000 customers, each figure beside the plain SQLite work it stands for (the
// floor):
//   PickOpen          the window made and shown: goods and types read, the tree,
//                     the list sorted by name, its first rows painted / the plain
//                     reads of S_GoodsLib and S_GoodsType on the SQLite handle
//   PickKeystroke     one key in the search box until the list holds the matches /
//                     the same match as one SQL statement
//   PickTick          one goods ticked or unticked with the result list made again /
//                     one UPDATE of a row
//   QuickSecondOpen   the chooser opened again (its table kept) / the customers' read
//                     it no longer makes
//   QuickKeystroke    one key in the chooser / the same match as one SQL statement
#include "BenchDb.h"
#include "DataModuleMain.h"
#include "NewMTBatch.h"
#include "QuickSCustom.h"
#include "QuickTable.h"
#include "UnitDM.h"
#include "../tests/fixtures/CustomerGenerator.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kGoods = 50000;
constexpr int kCustomers = 100000;

struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath()) {}
};

// typed keys: a number's part (many goods), a bar code's end, initials, nothing found
const char16_t* const kPickKeys[] = {u"G01", u"0123", u"S", u"zzz"};
const char16_t* const kQuickKeys[] = {u"K", u"C00123", u"ZZZ"};

void BM_PickOpen(benchmark::State& state)
{
    for (auto _ : state) {
        auto* w = new TFNewMTBatch;
        w->show();
        qvbench::readFirstRows(*w->listModel());
        benchmark::DoNotOptimize(w->listModel()->rowCount());
        delete w;
    }
}
BENCHMARK(BM_PickOpen)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_PickOpen_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"SELECT * FROM S_GoodsLib"_s));
        benchmark::DoNotOptimize(raw.run(u"SELECT GoodsTypeId, TypeName, PARENTID FROM S_GoodsType"_s));
    }
}
BENCHMARK(BM_PickOpen_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

TFNewMTBatch* pickWindow()
{
    static TFNewMTBatch* w = [] {
        auto* p = new TFNewMTBatch;
        p->show();
        return p;
    }();
    return w;
}

void BM_PickKeystroke(benchmark::State& state)
{
    TFNewMTBatch* w = pickWindow();
    auto* box = w->findChild<QLineEdit*>(u"edtAll"_s);
    const QString typed = QString::fromUtf16(kPickKeys[state.range(0)]);
    for (auto _ : state) {
        box->setText(typed);
        qvbench::readFirstRows(*w->listModel());
        state.PauseTiming();
        box->clear();
        state.ResumeTiming();
    }
    box->setText(typed);
    state.counters["rows"] = w->listModel()->rowCount();
    state.SetLabel(typed.toStdString());
    box->clear();
}
BENCHMARK(BM_PickKeystroke)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_PickKeystroke_RawFloor(benchmark::State& state)
{
    Raw raw;
    const QString key = QString::fromUtf16(kPickKeys[state.range(0)]).toUpper();
    const QString sql = u"SELECT * FROM S_GoodsLib WHERE instr(upper(GOODSPY), ?1) > 0 OR instr(upper(GoodsNo), ?1) > 0 "
                        u"OR substr(upper(GoodsBar), -length(?1)) = ?1"_s;
    int rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = raw.run(sql, {key}));
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PickKeystroke_RawFloor)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_PickTick(benchmark::State& state)
{
    TFNewMTBatch* w = pickWindow();
    int row = 0;
    for (auto _ : state) {
        w->tickListRow(row);
        row = (row + 7) % 1000;
    }
    state.counters["ticked"] = w->resultModel()->rowCount();
}
BENCHMARK(BM_PickTick)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_PickTick_RawFloor(benchmark::State& state)
{
    qvbench::RawConnection raw(qvbench::databasePath(), false);
    int id = 1;
    for (auto _ : state) {
        raw.run(u"UPDATE S_GoodsLib SET IntDef3 = coalesce(IntDef3, 0) + 1 WHERE GoodsLibId = ?"_s, {id}, false);
        id = id % kGoods + 1;
    }
}
BENCHMARK(BM_PickTick_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_QuickSecondOpen(benchmark::State& state)
{
    { TFQuickSCustom first; } // the first opening reads the table
    for (auto _ : state) {
        TFQuickSCustom w;
        benchmark::DoNotOptimize(w.kmt_List()->rowCount());
    }
    state.counters["reads"] = qv::quick::sharedTableReads();
}
BENCHMARK(BM_QuickSecondOpen)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_QuickSecondOpen_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.run(u"SELECT CUSTOMID, CUSTOMNO, CUSTOMNAME, CUSTOMCOMPANY, CUSTOMCITY from S_CUSTOMINFO"_s));
}
BENCHMARK(BM_QuickSecondOpen_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_QuickKeystroke(benchmark::State& state)
{
    static TFQuickSCustom* w = new TFQuickSCustom;
    auto* box = w->findChild<QLineEdit*>(u"edtPY"_s);
    const QString typed = QString::fromUtf16(kQuickKeys[state.range(0)]);
    for (auto _ : state) {
        box->setText(typed);
        state.PauseTiming();
        box->clear();
        state.ResumeTiming();
    }
    box->setText(typed);
    state.counters["rows"] = w->kmt_List()->rowCount();
    state.SetLabel(typed.toStdString());
}
BENCHMARK(BM_QuickKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_QuickKeystroke_RawFloor(benchmark::State& state)
{
    Raw raw;
    const QString key = QString::fromUtf16(kQuickKeys[state.range(0)]);
    // the stored columns only: the database holds no initials, so this does less
    const QString sql = u"SELECT CUSTOMID, CUSTOMNO, CUSTOMNAME, CUSTOMCOMPANY, CUSTOMCITY from S_CUSTOMINFO "
                        u"where instr(upper(CUSTOMNO), ?1) > 0"_s;
    int rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = raw.run(sql, {key}));
    state.counters["rows"] = rows;
}
BENCHMARK(BM_QuickKeystroke_RawFloor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        qvbench::makeGoods(db, kGoods, 40);
        const int a = qvfixture::insertDirectory(db, u"批发客户"_s);
        qvfixture::generateCustomers(db, kCustomers, {1, a});
    });
}
