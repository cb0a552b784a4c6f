// links: qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The query by user fields on 100,000 generated customers: one user-field text and
// both age bounds, shown in the customer list (count and first rows on screen),
// beside the same statement with the same values stepped on plain SQLite (count
// and first page): the floor.
#include "BenchDb.h"
#include "Clock.h"
#include "CustomerQuery.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "SearchPerson.h"
#include "UnitDM.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

namespace {

constexpr int kCustomers = 100000;

CustomerFilter fieldQuery()
{
    CustomerFilter f;
    f.fields = UserFieldCriteria{};
    f.fields->myFields = QStringList(9, QString());
    f.fields->myFields[2] = u"等级7"_s;
    f.fields->olderThan = 20;
    f.fields->youngerThan = 40;
    return f;
}

void BM_UserFieldQuery(benchmark::State& state)
{
    auto* w = new TFSearchPerson(nullptr);
    w->resize(1280, 760);
    w->show();
    QCoreApplication::processEvents();
    const CustomerFilter f = fieldQuery();
    for (auto _ : state) {
        w->presetFilter(f);
        qvbench::readFirstRows(*w->model());
    }
    state.counters["rows"] = w->model()->rowCount();
    delete w;
}
BENCHMARK(BM_UserFieldQuery)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_UserFieldQuery_RawFloor(benchmark::State& state)
{
    qvbench::RawConnection raw(qvbench::databasePath());
    const SqlText s = listStatement(fieldQuery(), DirectoryTree{});
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + s.sql + u')', s.params));
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + s.sql + u") order by CustomId limit 200"_s, s.params));
    }
}
BENCHMARK(BM_UserFieldQuery_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        qvbench::CustomerOptions o;
        o.columns = {
            {u"MyField3"_s, u"'等级' || (i % 10)"_s},
            {u"CustomBirth"_s, u"printf('%04d-%02d-15 00:00:00', 1950 + i % 60, 1 + i % 12)"_s},
            {u"mobileNo"_s, u"'139' || printf('%08d', i)"_s},
        };
        qvbench::makeCustomers(db, kCustomers, o);
        qv::db::run(db, u"analyze"_s);
    });
}
