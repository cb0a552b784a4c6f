// links: qv_app qv_shell qv_schema qv_platform qv_bench_dm
// The quick customer search on 100,000 generated customers, each figure beside the
// plain SQLite work that gives the same rows (the floor):
//   load       reading every customer into the in-memory table (with the initials of
//              name and company) / the same SELECT stepped through on the SQLite handle
//   keystroke  one key's filter of the whole table and the new match list / the same
//              match as one SQL statement (instr over the stored columns; it has no
//              initials to look in, so it does less than the filter)
#include "BenchDb.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "QuickSearch.h"
#include "UnitDM.h"
#include "../tests/fixtures/CustomerGenerator.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
TDM_ADOConn* gDm = nullptr;

// The floor: the statements stepped through on a plain SQLite connection.
struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath()) {}
};

const char* const kLoadSql = "SELECT CUSTOMID, CUSTOMNO, CUSTOMNAME, CUSTOMCOMPANY, CUSTOMCITY, MOBILENO, CONTACTTEL, "
                             "userDefField1 as CUSTOMQQ from S_CUSTOMINFO";
const char* const kMatchSql =
    "SELECT CUSTOMID, CUSTOMNO, CUSTOMNAME, CUSTOMCOMPANY, CUSTOMCITY, MOBILENO, CONTACTTEL, userDefField1 "
    "from S_CUSTOMINFO where instr(upper(CUSTOMNO), ?1) > 0 or instr(CONTACTTEL, ?1) > 0 or instr(MOBILENO, ?1) > 0 "
    "or instr(userDefField1, ?1) > 0 or instr(trim(CUSTOMNAME), ?1) > 0 or instr(trim(CUSTOMCOMPANY), ?1) > 0";

// The typed texts: a surname (a sixth of all rows), initials, part of a mobile
// number (many rows), a customer number (one row), nothing found.
const char16_t* const kKeys[] = {u"王", u"wkh", u"1381", u"c00123", u"zzz"};

void BM_QuickLoad(benchmark::State& state)
{
    for (auto _ : state) {
        qv::quick::Table t = qv::quick::loadTable(gDm->ADOConn());
        benchmark::DoNotOptimize(t.size());
    }
}
BENCHMARK(BM_QuickLoad)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_QuickLoad_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.run(QString::fromUtf8(kLoadSql)));
}
BENCHMARK(BM_QuickLoad_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_QuickKeystroke(benchmark::State& state)
{
    static const qv::quick::Table all = qv::quick::loadTable(gDm->ADOConn());
    qv::quick::ListModel list;
    const QString typed = QString::fromUtf16(kKeys[state.range(0)]);
    for (auto _ : state) {
        list.setRows(&all, qv::quick::filter(all, qv::quick::keyOf(typed)));
        benchmark::DoNotOptimize(list.rowCount());
    }
    state.counters["rows"] = list.rowCount();
    state.SetLabel(typed.toStdString());
}
BENCHMARK(BM_QuickKeystroke)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_QuickKeystroke_RawFloor(benchmark::State& state)
{
    Raw raw;
    const QString key = qv::quick::keyOf(QString::fromUtf16(kKeys[state.range(0)]));
    const QString sql = QString::fromUtf8(kMatchSql);
    int rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = raw.run(sql, {key}));
    state.counters["rows"] = rows;
    state.SetLabel(QString::fromUtf16(kKeys[state.range(0)]).toStdString());
}
BENCHMARK(BM_QuickKeystroke_RawFloor)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        gDm = &dm;
        const QSqlDatabase db = dm.ADOConn();
        const int a = qvfixture::insertDirectory(db, u"批发客户"_s);
        qvfixture::generateCustomers(db, kCustomers, {1, a});
        // QQ numbers for a third of the customers
        qv::db::run(db, u"update S_CustomInfo set userDefField1 = cast(100000 + CustomId * 7 as text) "
                        u"where CustomId % 3 = 0"_s);
    });
}
