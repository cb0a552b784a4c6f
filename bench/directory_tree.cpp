// links: qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The directory tree on 2,000 generated directories (20 top ones, 9 below each,
// 10 below each of those) and 100,000 customers, each figure beside the plain
// SQLite work that gives the same rows (the floor):
//   open window   TFManContact created and shown / its statements stepped through;
//                 and the same window over no directories, its controls' own cost
//   open reads    the rule functions the window calls when it opens / the same floor
//   branch        a top directory with everything below it, as the list filter
//                 collects it / a recursive query giving the same ids
//   branch count  the list filter's count of that branch's customers / the same
//                 statement stepped through SQLite's C interface
#include "BenchDb.h"
#include "CustomerQuery.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "DirectoryRules.h"
#include "DirTree.h"
#include "ManContact.h"
#include "UnitDM.h"
#include "../tests/fixtures/CustomerGenerator.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
TDM_ADOConn* gDm = nullptr;
int gTop = 0; // the first top directory

// The floor: the statements stepped through on a plain SQLite connection.
struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath()) {}
    double count(const QString& sql, const QVariantList& params) { return number(sql, params); }
};

QSqlDatabase db() { return gDm->ADOConn(); }

// The window made, shown with its first painting, and destroyed, as often as the state asks.
void openManContact(benchmark::State& state)
{
    for (auto _ : state) {
        auto* w = new TFManContact;
        w->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w->findChild<TDirTree*>(u"DBTreeView1"_s)->topLevelItemCount());
        delete w;
    }
}

void BM_OpenManContact(benchmark::State& state) { openManContact(state); }
BENCHMARK(BM_OpenManContact)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same window over no directories and no rules (emptied inside a transaction that is
// rolled back afterwards): what the window's own controls cost to make, show, paint and
// destroy, whatever the tree holds.
void BM_OpenManContact_NoDirectories(benchmark::State& state)
{
    qv::db::Transaction t(db());
    qv::db::run(db(), u"delete from S_AUTOCLASSSETUP"_s);
    qv::db::run(db(), u"delete from S_ClassType"_s);
    openManContact(state);
    // not committed: the directories are back when the transaction ends
}
BENCHMARK(BM_OpenManContact_NoDirectories)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OpenManContactReads(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::customers::loadDirectories(db(), false).rows().size());
        benchmark::DoNotOptimize(qv::customers::directoryName(db(), gTop));
        benchmark::DoNotOptimize(qv::customers::loadRefilingRules(db()).size());
    }
}
BENCHMARK(BM_OpenManContactReads)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OpenManContact_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"SELECT ClassId, prentId, nodeName FROM S_ClassType"_s));
        benchmark::DoNotOptimize(raw.run(u"select nodeName from S_ClassType where ClassId = ?"_s, {gTop}));
        benchmark::DoNotOptimize(raw.run(
            u"select S_AUTOCLASSSETUP.AUTOCLASSID, S_AUTOCLASSSETUP.CLASSID, S_AUTOCLASSSETUP.SALEMONEY_LOW, "
            u"S_ClassType.NodeName from S_AUTOCLASSSETUP, S_ClassType where S_AUTOCLASSSETUP.CLASSID = "
            u"S_ClassType.ClassId order by S_AUTOCLASSSETUP.SALEMONEY_LOW desc"_s));
    }
}
BENCHMARK(BM_OpenManContact_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_CollectBranch(benchmark::State& state)
{
    for (auto _ : state) {
        const qv::customers::DirectoryTree tree = qv::customers::loadDirectories(db());
        qv::customers::CustomerFilter f;
        f.directory = gTop;
        const qv::customers::SqlText s = qv::customers::filterConditions(f, tree);
        benchmark::DoNotOptimize(s.params.size());
        state.counters["ids"] = double(s.params.size() - 1);
    }
}
BENCHMARK(BM_CollectBranch)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_CollectBranch_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            raw.run(u"with recursive b(id) as (select ? union all select ClassId from S_ClassType, b "
                    u"where prentId = b.id and ClassId <> prentId) select id from b"_s,
                    {gTop}));
}
BENCHMARK(BM_CollectBranch_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

qv::customers::SqlText branchCount()
{
    qv::customers::CustomerFilter f;
    f.directory = gTop;
    const qv::customers::SqlText s = qv::customers::listStatement(f, qv::customers::loadDirectories(db()));
    return {u"select count(*) from ("_s + s.sql + u')', s.params};
}

void BM_BranchCount(benchmark::State& state)
{
    for (auto _ : state) {
        const qv::customers::SqlText s = branchCount();
        state.counters["customers"] = qv::db::scalar(db(), s.sql, s.params).toDouble();
    }
}
BENCHMARK(BM_BranchCount)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_BranchCount_RawFloor(benchmark::State& state)
{
    Raw raw;
    qv::customers::SqlText s = branchCount();
    // a plain connection has no Jet instr: SQLite's own gives the same binary match
    s.sql.replace(u"instr(1,MyDbField3,?,0)"_s, u"instr(MyDbField3,?)"_s);
    for (auto _ : state)
        state.counters["customers"] = raw.count(s.sql, s.params);
}
BENCHMARK(BM_BranchCount_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        gDm = &dm;
        const QSqlDatabase db = dm.ADOConn();
        QList<int> all;
        {
            qv::db::Transaction t(db);
            for (int a = 0; a < 20; ++a) {
                const int top = qv::customers::addDirectory(db, std::nullopt, u"%1 客户组"_s.arg(a, 2, 10, QChar(u'0')));
                if (a == 0)
                    gTop = top;
                all << top;
                for (int b = 0; b < 9; ++b) {
                    const int mid = qv::customers::addDirectory(db, top, u"分组 %1-%2"_s.arg(a).arg(b));
                    all << mid;
                    for (int c = 0; c < 10; ++c)
                        all << qv::customers::addDirectory(db, mid, u"小组 %1-%2-%3"_s.arg(a).arg(b).arg(c));
                }
            }
            t.commit();
        }
        qvfixture::generateCustomers(db, kCustomers, all);
        // one customer in ten also filed in another directory
        qv::db::run(db, u"update S_CustomInfo set MyDbField3 = '\"' || ((CustomId * 7) % 2000 + 2) || '\",' "
                        u"where CustomId % 10 = 0"_s);
        qv::customers::addRefilingRule(db, all.at(1), 10000);
        qv::customers::addRefilingRule(db, all.at(2), 0);
        qv::customers::writeDefaultDirectory(dm.getApplicationPath(), gTop);
        qv::db::run(db, u"analyze"_s);
        fprintf(stderr, "%d directories, %d customers\n", int(all.size()), kCustomers);
    });
}
