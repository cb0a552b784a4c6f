// links: qv_goods qv_shell qv_schema qv_platform qv_bench_dm
// The goods library on 50,000 generated goods in 500 types, each figure beside the
// plain SQLite work that gives the same rows (the floor):
//   bar code, number, pinyin   the exact look-ups of the sale and stock-in lines
//   name                       a contained name search (count and first page, as the list shows it)
//   open                       the window with its tree counts / the types and the grouped count
//   open, bars drawn anew      the same with no scroll bar drawn before, as at a session's first opening
//   open, tree read            the opening's own statements alone, beside the same floor
//   open, no goods             the window over an empty library: its controls' own cost
//   open, own statements       a second floor: the opening's own two statements, stepped raw
#include "BenchDb.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "GoodsFilter.h"
#include "GoodsLibRules.h"
#include "GridKit.h"
#include "ManGoodsLib.h"
#include "RetailConfig.h"
#include "ScrollBarCache.h"
#include "UnitDM.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kGoods = 50000;
constexpr int kTypes = 500;

struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath()) {}
};

const QString kList = u"select *, (LastPrice * GoodsStock) as stockMoney from S_GoodsLib"_s;

// One exact look-up through the filter: the goods ids, as the lines read them.
void lookUp(benchmark::State& state, const qv::GoodsFilter& f)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    int found = 0;
    for (auto _ : state) {
        found = int(qv::goods::goodsIds(db, f).size());
        benchmark::DoNotOptimize(found);
    }
    if (found != 1)
        qvbench::fail(u"an exact look-up found %1 goods"_s.arg(found));
}

void rawLookUp(benchmark::State& state, const QString& column, const QVariant& value)
{
    Raw raw;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.run(u"select GoodsLibId from ("_s + kList + u" where "_s + column
                                             + u" = ?) order by GoodsNo, GoodsName, GoodsLibId"_s,
                                         {value}));
}

void BM_ByBarCode(benchmark::State& state) { lookUp(state, {.exactBar = u"6900000031234"_s}); }
BENCHMARK(BM_ByBarCode)->Unit(benchmark::kMillisecond)->MinTime(1);
void BM_ByBarCode_RawFloor(benchmark::State& state) { rawLookUp(state, u"GoodsBar"_s, u"6900000031234"_s); }
BENCHMARK(BM_ByBarCode_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_ByNumber(benchmark::State& state) { lookUp(state, {.exactNo = u"G031234"_s}); }
BENCHMARK(BM_ByNumber)->Unit(benchmark::kMillisecond)->MinTime(1);
void BM_ByNumber_RawFloor(benchmark::State& state) { rawLookUp(state, u"GoodsNo"_s, u"G031234"_s); }
BENCHMARK(BM_ByNumber_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_ByPinyin(benchmark::State& state) { lookUp(state, {.exactPy = u"sp31234"_s}); }
BENCHMARK(BM_ByPinyin)->Unit(benchmark::kMillisecond)->MinTime(1);
void BM_ByPinyin_RawFloor(benchmark::State& state) { rawLookUp(state, u"GOODSPY"_s, u"sp31234"_s); }
BENCHMARK(BM_ByPinyin_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

// A contained name search as the list shows it: its count and its first page.
void BM_NameContains(benchmark::State& state)
{
    qv::grid::SqlPageModel m;
    m.setKeyField(u"GoodsLibId"_s);
    m.presetSortKeys(qv::grid::parseSortText(qv::goods::goodsSortText()));
    const auto q = qv::goods::goodsListQuery({.name = u"1234"_s});
    for (auto _ : state) {
        m.setQuery(DM_ADOConn->ADOConn(), q.sql, q.params);
        benchmark::DoNotOptimize(m.value(0, u"GoodsName"_s));
    }
    state.counters["rows"] = m.rowCount();
}
BENCHMARK(BM_NameContains)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_NameContains_RawFloor(benchmark::State& state)
{
    Raw raw;
    const QString where = u" where GoodsName like ? escape '\\'"_s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + kList + where + u')', {u"%1234%"_s}));
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + kList + where
                                             + u") order by GoodsNo, GoodsName, GoodsLibId limit 200"_s,
                                         {u"%1234%"_s}));
    }
}
BENCHMARK(BM_NameContains_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

// The library opening: the tree with its counts built, shown (each time after `before`).
void openLibrary(benchmark::State& state, const std::function<void()>& before = {})
{
    for (auto _ : state) {
        if (before)
            before();
        auto* w = new TFManGoodsLib(nullptr);
        w->resize(1200, 700);
        w->show();
        QCoreApplication::processEvents();
        delete w;
    }
}

void BM_OpenLibrary(benchmark::State& state) { openLibrary(state); }
BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond)->MinTime(2);

// The opening as the first one of a session meets it: no scroll bar has been drawn yet, so
// each bar is drawn anew instead of from the picture an earlier opening left.
void BM_OpenLibrary_BarsDrawnAnew(benchmark::State& state)
{
    auto* style = qobject_cast<qv::ui::ScrollBarCacheStyle*>(QApplication::style());
    if (!style)
        qvbench::fail(u"the program's style keeps no scroll bars"_s);
    openLibrary(state, [style] { style->forget(); });
}
BENCHMARK(BM_OpenLibrary_BarsDrawnAnew)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same window over no goods and no types (emptied inside a transaction that is rolled
// back afterwards): what the window's own controls cost to make, show, paint and destroy.
void BM_OpenLibrary_NoGoods(benchmark::State& state)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    qv::db::Transaction t(db);
    qv::db::run(db, u"delete from S_GoodsLib"_s);
    qv::db::run(db, u"delete from S_GoodsType"_s);
    openLibrary(state);
    // not committed: the goods are back when the transaction ends
}
BENCHMARK(BM_OpenLibrary_NoGoods)->Unit(benchmark::kMillisecond)->MinTime(2);

// The opening's own statements alone (the tree and its counts, no window): what is left of
// the opening's time beyond them is the window's building, painting and destroying.
void BM_OpenLibrary_TypeTreeRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::goods::loadTypeTree(DM_ADOConn->ADOConn()).rootCount);
}
BENCHMARK(BM_OpenLibrary_TypeTreeRead)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OpenLibrary_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select GoodsTypeId, TypeName, PARENTID, TypeNo from S_GoodsType "
                                         u"order by TypeNo, GoodsTypeId"_s));
        benchmark::DoNotOptimize(raw.run(u"select S_GoodsLib.GoodsTypeId, count(*) from S_GoodsLib join S_GoodsType "
                                         u"on S_GoodsLib.GoodsTypeId = S_GoodsType.GoodsTypeId "
                                         u"group by S_GoodsLib.GoodsTypeId"_s));
    }
}
BENCHMARK(BM_OpenLibrary_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

// A second floor: the window's own two statements (the types, and the counts over the type
// index alone, whose counts of types no longer there the reader leaves out), stepped raw.
void BM_OpenLibrary_OwnStatementsRawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select GoodsTypeId, TypeName, PARENTID, TypeNo from S_GoodsType "
                                         u"order by TypeNo, GoodsTypeId"_s));
        benchmark::DoNotOptimize(raw.run(u"select GoodsTypeId, count(*) from S_GoodsLib group by GoodsTypeId"_s));
    }
}
BENCHMARK(BM_OpenLibrary_OwnStatementsRawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        qvbench::makeGoods(dm.ADOConn(), kGoods, kTypes);
        qv::goods::writeProfitChk(dm.getApplicationPath(), true);
        qv::db::run(dm.ADOConn(), u"analyze"_s);
    });
}
