// links: qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The customer list on 100,000 generated customers (QUORVIA_BENCH_CUSTOMERS sets another
// number), each figure beside the plain SQLite work that gives the same rows (the floor):
//   open      the window opens and shows its first rows / count + first page
//   criterion one query box / the same statement, count + first page
//   last row  scrolling to the last row / the last page by OFFSET
//   xlsx      every row into an .xlsx file / reading every row
#include "BenchDb.h"
#include "CustomerQuery.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "GridExport.h"
#include "SearchPerson.h"
#include "UnitDM.h"
#include "../tests/fixtures/CustomerGenerator.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// 100,000 customers; QUORVIA_BENCH_CUSTOMERS makes another number (the last-row jump at 1,000,000)
const int kCustomers = [] {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUORVIA_BENCH_CUSTOMERS", &ok);
    return ok && n > 0 ? n : 100000;
}();

// The floor: one statement stepped through on a plain SQLite connection.
struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath()) {}
};

const QString kBase = u"SELECT S_ClassType.NodeName, S_CustomInfo.* from S_CustomInfo,S_ClassType  where "
                      u"S_CustomInfo.NodeId = S_ClassType.ClassId"_s;

void BM_OpenList(benchmark::State& state)
{
    for (auto _ : state) {
        auto* w = new TFSearchPerson(nullptr);
        w->resize(1280, 760);
        w->show();
        qvbench::readFirstRows(*w->model());
        delete w;
    }
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OpenList_RawFloor(benchmark::State& state)
{
    // the statements the window runs when it opens: directories and their counts,
    // the threshold and the two counters, the user captions, the count and first page
    Raw raw;
    const QString today = qv::db::toDbText(QDate::currentDate());
    const QString before = qv::db::toDbText(QDate::currentDate().addDays(-60));
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"SELECT ClassId, prentId, nodeName FROM S_ClassType"_s));
        benchmark::DoNotOptimize(raw.run(u"SELECT NodeId, count(NodeId) from S_CustomInfo group by NodeId"_s));
        benchmark::DoNotOptimize(raw.run(u"select userDefField1 from S_ComSetup"_s));
        benchmark::DoNotOptimize(raw.run(u"SELECT count(*) from S_CustomInfo where alarmDate < ?"_s, {before}));
        benchmark::DoNotOptimize(raw.run(u"SELECT count(*) from S_CustomInfo where Enddate < ?"_s, {today}));
        benchmark::DoNotOptimize(raw.run(u"SELECT MyFieldName, MyFieldShow, IsShow from S_MyField"_s));
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + kBase + u')'));
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + kBase + u") order by CustomId limit 200"_s));
    }
}
BENCHMARK(BM_OpenList_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_CityCriterion(benchmark::State& state)
{
    auto* w = new TFSearchPerson(nullptr);
    w->show();
    w->findChild<QLineEdit*>(u"E_customCity"_s)->setText(u"杭州"_s);
    for (auto _ : state) {
        w->BQueryClick();
        qvbench::readFirstRows(*w->model());
    }
    state.counters["rows"] = w->model()->rowCount();
    delete w;
}
BENCHMARK(BM_CityCriterion)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_CityCriterion_RawFloor(benchmark::State& state)
{
    Raw raw;
    const QString where = u" and CustomCity like ? escape '\\'"_s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + kBase + where + u')', {u"%杭州%"_s}));
        benchmark::DoNotOptimize(
            raw.run(u"select * from ("_s + kBase + where + u") order by CustomId limit 200"_s, {u"%杭州%"_s}));
    }
}
BENCHMARK(BM_CityCriterion_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ScrollToLastRow(benchmark::State& state)
{
    auto* w = new TFSearchPerson(nullptr);
    w->resize(1280, 760);
    w->show();
    QCoreApplication::processEvents();
    QTableView* v = w->grid()->view();
    for (auto _ : state) {
        state.PauseTiming();
        w->model()->reload(); // no page kept from the last round
        v->scrollToTop();
        QCoreApplication::processEvents();
        const int before = w->model()->pageReads();
        state.ResumeTiming();
        v->scrollToBottom();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(v->viewport()->grab());
        state.counters["pages_read"] = w->model()->pageReads() - before;
    }
    state.counters["cached_rows"] = w->model()->cachedPages() * w->model()->pageSize();
    delete w;
}
BENCHMARK(BM_ScrollToLastRow)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ScrollToLastRow_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + kBase + u") order by CustomId limit 200 offset ?"_s,
                                         {kCustomers - 200}));
}
BENCHMARK(BM_ScrollToLastRow_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

// A dashboard month counter's click: the list opened on the customers entered in
// March 2024 (about 1,500 of the 100,000), its first rows shown. The list's first
// statement is the period's (it no longer reads every customer first).
const QDate kMonthFirst(2024, 3, 1);
const QDate kMonthLast(2024, 3, 31);

void BM_MonthCounterList(benchmark::State& state)
{
    qv::customers::CustomerFilter f;
    f.criteria.regFrom = kMonthFirst;
    f.criteria.regTo = kMonthLast;
    for (auto _ : state) {
        auto* w = new TFSearchPerson(nullptr, f); // as the counter's opening makes it
        w->resize(1280, 760);
        w->show();
        qvbench::readFirstRows(*w->model());
        state.PauseTiming(); // closing the window is not part of its opening
        state.counters["rows"] = w->model()->rowCount();
        delete w;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MonthCounterList)->Unit(benchmark::kMillisecond)->MinTime(2);

// Only the list's statement of the period in the open window: the filter applied
// and the first rows shown.
void BM_MonthCounterFilter(benchmark::State& state)
{
    qv::customers::CustomerFilter f;
    f.criteria.regFrom = kMonthFirst;
    f.criteria.regTo = kMonthLast;
    auto* w = new TFSearchPerson(nullptr);
    w->resize(1280, 760);
    w->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        w->presetFilter(f);
        qvbench::readFirstRows(*w->model());
    }
    delete w;
}
BENCHMARK(BM_MonthCounterFilter)->Unit(benchmark::kMillisecond)->MinTime(2);

// The floor: the period's statement on a plain connection, its count and first page.
void BM_MonthCounterList_RawFloor(benchmark::State& state)
{
    Raw raw;
    const QString where = u" and curDate >= ? and curDate <= ?"_s;
    const QVariantList period{qv::db::toDbText(kMonthFirst), kMonthLast.toString(u"yyyy-MM-dd"_s) + u" 23:59:59"_s};
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + kBase + where + u')', period));
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + kBase + where + u") order by CustomId limit 200"_s, period));
    }
}
BENCHMARK(BM_MonthCounterList_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ExportAllXlsx(benchmark::State& state)
{
    auto* w = new TFSearchPerson(nullptr);
    const QString file = qvbench::benchFolder() + u"/all.xlsx"_s;
    for (auto _ : state) {
        const bool done = qv::grid::exportRows(*w->model(), qv::grid::shownColumns(*w->grid()), file);
        benchmark::DoNotOptimize(done);
    }
    state.counters["bytes"] = double(QFile(file).size());
    delete w;
}
BENCHMARK(BM_ExportAllXlsx)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportAllXlsx_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.run(kBase + u" order by CustomId"_s));
}
BENCHMARK(BM_ExportAllXlsx_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        const int a = qvfixture::insertDirectory(db, u"批发客户"_s);
        const int b = qvfixture::insertDirectory(db, u"北区"_s, a);
        const int c = qvfixture::insertDirectory(db, u"零售客户"_s);
        qvfixture::generateCustomers(db, kCustomers, {1, a, b, c});
        qv::db::run(db, u"analyze"_s);
    });
}
