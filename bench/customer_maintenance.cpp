// links: qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The customer maintenance window and its duplicate finder on 100,000 generated
// customers, a tenth of them sharing their mobile number, telephone, name and
// e-mail with another one; each figure beside the plain SQLite work that gives
// the same result (the floor):
//   kind/n    a kind of the finder chosen, count and first rows / the same statement's count and first page
//   open      the window opens and shows its first rows / the statements it runs
//   carrier   the carrier fill of every customer / the same updates in one raw transaction
//   notice    one customer renamed elsewhere: the open window heard of it and shows the name /
//             the update with the statements its reload runs (the red customers, the
//             not-contacted count, the list's count and first page); apart, the update with
//             the one row read back, what a refresh of that row alone would need
#include "BenchDb.h"
#include "CustomerMaintenance.h"
#include "CustomerQuery.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "ManPerson.h"
#include "ProgramDb.h"
#include "TextOps.h"
#include "UnitDM.h"
#include "ViewRepeat.h"

#include <QApplication>
#include <QRadioButton>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using qv::customers::RepeatKind;

namespace {

constexpr int kCustomers = 100000;

struct Raw : qvbench::RawConnection {
    explicit Raw(bool readOnly = true) : RawConnection(qvbench::databasePath(), readOnly) {}
};

const char* const kRadios[] = {"RB_mobile", "RB_nameTel", "RB_name", "RB_tel", "RB_email"};

void BM_Kind(benchmark::State& state)
{
    const int k = int(state.range(0));
    auto* w = new TFViewRepeat(nullptr);
    w->resize(1000, 620);
    w->show();
    QCoreApplication::processEvents();
    // another kind first, so that each round chooses this one anew
    const auto other = w->findChild<QRadioButton*>(QLatin1StringView(kRadios[(k + 1) % 5]));
    const auto mine = w->findChild<QRadioButton*>(QLatin1StringView(kRadios[k]));
    for (auto _ : state) {
        state.PauseTiming();
        other->setChecked(true);
        state.ResumeTiming();
        mine->setChecked(true);
        qvbench::readFirstRows(*w->model());
    }
    state.counters["rows"] = w->model()->rowCount();
    delete w;
}
BENCHMARK(BM_Kind)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Kind_RawFloor(benchmark::State& state)
{
    const auto kind = qv::customers::kRepeatKinds[state.range(0)];
    const QString sql = qv::customers::repeatStatement(kind);
    const QString page = u"select * from ("_s + sql + u") order by "_s + qv::customers::repeatSortText(kind) +
                         u",CustomId limit 200"_s;
    Raw raw;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + sql + u')'));
        benchmark::DoNotOptimize(raw.run(page));
    }
}
BENCHMARK(BM_Kind_RawFloor)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OpenWindow(benchmark::State& state)
{
    for (auto _ : state) {
        auto* w = new TFManPerson(nullptr);
        w->resize(1280, 760);
        w->show();
        qvbench::readFirstRows(*w->model());
        delete w;
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OpenWindow_RawFloor(benchmark::State& state)
{
    // the statements the window runs as it opens: the directories, the threshold and
    // its count, the red customers, the user captions, the list's count and first page
    const QString base = qv::customers::listBase();
    const QString before = qv::db::toDbText(QDate::currentDate().addDays(-60));
    Raw raw;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"SELECT ClassId, prentId, nodeName FROM S_ClassType"_s));
        benchmark::DoNotOptimize(raw.run(u"select userDefField1 from S_ComSetup"_s));
        benchmark::DoNotOptimize(raw.run(u"SELECT count(*) from S_CustomInfo where alarmDate < ?"_s, {before}));
        benchmark::DoNotOptimize(raw.run(
            u"select CustomId from ("_s + qv::customers::repeatStatement(RepeatKind::Mobile) + u')', {}, false));
        benchmark::DoNotOptimize(raw.run(u"SELECT MyFieldName, MyFieldShow, IsShow from S_MyField"_s));
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + base + u')'));
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + base + u") order by CustomId limit 200"_s));
    }
}
BENCHMARK(BM_OpenWindow_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

// A customer renamed through the program's connection (another window, a rule): the
// database layer's notice reaches the open window, which reloads keeping its row.
void BM_NoticeOfOneCustomer(benchmark::State& state)
{
    auto* w = new TFManPerson(nullptr);
    w->resize(1280, 760);
    w->show();
    qvbench::readFirstRows(*w->model());
    const QSqlDatabase db = qv::programDb();
    const int id = qv::db::scalar(db, u"select min(CustomId) from S_CustomInfo"_s).toInt();
    const int nameAt = w->model()->columnOf(u"CustomName"_s);
    int round = 0;
    for (auto _ : state) {
        const QString name = u"改名%1"_s.arg(++round);
        qv::db::run(db, u"update S_CustomInfo set CustomName = ? where CustomId = ?"_s, {name, id});
        while (w->model()->index(0, nameAt).data().toString() != name)
            QCoreApplication::processEvents();
    }
    delete w;
}
BENCHMARK(BM_NoticeOfOneCustomer)->Unit(benchmark::kMillisecond)->MinTime(2);

// The first customer renamed on a plain connection, as the window's round does.
void renameFirstCustomer(Raw& raw, int round)
{
    benchmark::DoNotOptimize(raw.run(
        u"update S_CustomInfo set CustomName = ? where CustomId = (select min(CustomId) from S_CustomInfo)"_s,
        {u"改名%1"_s.arg(round)}, false));
}

void BM_NoticeOfOneCustomer_RawFloor(benchmark::State& state)
{
    const QString base = qv::customers::listBase();
    const QString before = qv::db::toDbText(QDate::currentDate().addDays(-60));
    Raw raw(false);
    int round = 0;
    for (auto _ : state) {
        renameFirstCustomer(raw, ++round);
        // what the window shows of every customer: the red ones, the not-contacted count
        benchmark::DoNotOptimize(raw.run(
            u"select CustomId from ("_s + qv::customers::repeatStatement(RepeatKind::Mobile) + u')', {}, false));
        benchmark::DoNotOptimize(raw.run(u"SELECT count(*) from S_CustomInfo where alarmDate < ?"_s, {before}));
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + base + u')'));
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + base + u") order by CustomId limit 200"_s));
    }
}
BENCHMARK(BM_NoticeOfOneCustomer_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_NoticeOfOneCustomer_RowFloor(benchmark::State& state)
{
    const QString base = qv::customers::listBase();
    Raw raw(false);
    int round = 0;
    for (auto _ : state) {
        renameFirstCustomer(raw, ++round);
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + base +
                                         u") where CustomId = (select min(CustomId) from S_CustomInfo)"_s));
    }
}
BENCHMARK(BM_NoticeOfOneCustomer_RowFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void clearCarriers()
{
    Raw raw(false);
    qvbench::exec(raw.handle(), "update S_CustomInfo set MobileType = null");
}

void BM_CarrierFill(benchmark::State& state)
{
    const QSqlDatabase db = qv::programDb();
    const auto tree = qv::customers::loadDirectories(db);
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearCarriers();
        state.ResumeTiming();
        changed = qv::customers::fillCarriers(db, qv::customers::CustomerFilter{}, tree);
    }
    state.counters["changed"] = changed;
}
BENCHMARK(BM_CarrierFill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CarrierFill_RawFloor(benchmark::State& state)
{
    // the carriers worked out beforehand: only the updates, in one transaction
    std::vector<std::pair<int, QByteArray>> rows;
    {
        Raw raw;
        qvbench::Stmt q(raw.handle(), "select CustomId, mobileNo from S_CustomInfo where length(mobileNo) > 6");
        while (q.step())
            rows.emplace_back(sqlite3_column_int(q.get(), 0),
                              GetMobileCarrier(QString::fromUtf8(reinterpret_cast<const char*>(
                                                   sqlite3_column_text(q.get(), 1))))
                                  .toUtf8());
    }
    for (auto _ : state) {
        state.PauseTiming();
        clearCarriers();
        Raw raw(false);
        state.ResumeTiming();
        qvbench::exec(raw.handle(), "begin immediate");
        {
            qvbench::Stmt u(raw.handle(), "update S_CustomInfo set MobileType = ? where CustomId = ?");
            for (const auto& [id, carrier] : rows) {
                u.text(1, carrier);
                u.num(2, id);
                u.step();
                u.done();
            }
        }
        qvbench::exec(raw.handle(), "commit");
    }
    state.counters["changed"] = double(rows.size());
}
BENCHMARK(BM_CarrierFill_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        // customer i with i % 10 == 0 takes the number, name, telephone and e-mail of customer i + 1
        const QString twin = u"(case when i % 10 = 0 then i + 1 else i end)"_s;
        qvbench::CustomerOptions o;
        o.nodeId = 1;
        o.numberIsId = true;
        o.columns = {
            {u"mobileNo"_s, u"'1' || (30 + "_s + twin + u" % 10) || printf('%08d', "_s + twin + u")"_s},
            {u"ContactTel"_s, u"'020-' || printf('%08d', "_s + twin + u")"_s},
            {u"ContactEmail"_s, u"'c' || "_s + twin + u" || '@example.com'"_s},
            {u"AlarmDate"_s, u"printf('2025-%02d-%02d 00:00:00', 1 + i % 12, 1 + i % 28)"_s},
        };
        qvbench::makeCustomers(db, kCustomers, o);
        qv::db::run(db, u"update S_CustomInfo set CustomName = '客户' || (CustomId + 1) where CustomId % 10 = 0"_s);
        qv::db::run(db, u"analyze"_s);
    });
}
