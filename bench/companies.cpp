// links: qv_customers qv_shell qv_bench_core_main
// Customers by company and the customer statistics on 100,000 customers in ten
// directories (two of them of the same name), 5,000 companies and a tenth of the
// customers without one: the company list, one company's customers in the grid
// (count and first page), and each statistic with and without a date range, each
// beside the raw SQLite statement doing the same work.
#include "BenchDb.h"
#include "CompanyRules.h"
#include "CustomerStatistics.h"
#include "Db.h"
#include "GridKit.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <sqlite3.h>

namespace {

// The count must be a multiple of the directories, as the division into equal shares would drop a
// remainder: 100000 / 10 gives 10,000 customers each.
constexpr int kCustomers = 100000;
constexpr int kDirectories = 10;

// The copy is declared before the handle because the filling uses it, and statics are destroyed in
// reverse order, so the handle goes first. The benchmarks call this once before their loops, which
// keeps the filling out of the measured time.
QSqlDatabase& database()
{
    static const std::unique_ptr<qvbench::TemplateDb> copy = qvbench::openTemplateCopy(QStringLiteral("MassNote.emp"));
    static QSqlDatabase db = [] {
        QSqlDatabase d = copy->db;
        qv::db::Transaction t(d);
        for (int k = 0; k < kDirectories; ++k)
            qv::db::run(d, QStringLiteral("insert into S_ClassType (ClassId, prentId, nodeName) values (?, 1, ?)"),
                        {100 + k, k == 9 ? QStringLiteral("目录8") : QStringLiteral("目录%1").arg(k)});
        const int per = kCustomers / kDirectories;
        for (int k = 0; k < kDirectories; ++k) {
            qvbench::CustomerOptions o;
            // For k = 3 this gives first 30001 and directory 103.
            o.first = 1 + k * per;
            o.nodeId = 100 + k;
            // A missing company is stored in two ways, null when i ends in 0 and empty text when
            // it ends in 5, so queries must treat both alike. The other values of i % 5000 leave
            // 4,000 different names. The dates cover 2,000 days from 2020-01-01.
            o.columns = {
                {QStringLiteral("CustomCompany"),
                 QStringLiteral("case when i % 10 = 0 then null when i % 10 = 5 then '' else '公司' || (i % 5000) end")},
                {QStringLiteral("customType"), QStringLiteral("case when i % 13 = 0 then null else '类型' || (i % 8) end")},
                {QStringLiteral("CUSTOMNATION"), QStringLiteral("'行业' || (i % 40)")},
                {QStringLiteral("CustomCity"), QStringLiteral("'城市' || (i % 300)")},
                {QStringLiteral("CustomProvince"), QStringLiteral("'省份' || (i % 31)")},
                {QStringLiteral("curDate"),
                 QStringLiteral("date('2020-01-01', '+' || (i % 2000) || ' days') || ' 0' || (i % 10) || ':00:00'")},
                {QStringLiteral("mobileNo"), QStringLiteral("'139' || printf('%08d', i)")},
            };
            qvbench::makeCustomers(d, per, o);
        }
        t.commit();
        // Run after the rows are in, so that the query planner's statistics describe the filled
        // tables.
        qv::db::run(d, QStringLiteral("analyze"));
        return d;
    }();
    return db;
}

// A company of the fourth directory.
qv::customers::CompanyRow someCompany()
{
    qv::customers::CompanyRow r;
    r.classId = 103;
    // 1234 ends in 4, so the name is neither null nor empty. It comes up once in every 5,000
    // customers, which makes two in a directory of 10,000.
    r.company = QStringLiteral("公司1234");
    return r;
}

void BM_CompanyList(benchmark::State& st)
{
    database();
    for (auto _ : st) {
        const auto rows = qv::customers::companyRows(database());
        benchmark::DoNotOptimize(rows.size());
    }
}
// The floor: the same grouping and order of the companies per directory, every column read.
void BM_RawCompanyList(benchmark::State& st)
{
    database();
    // coalesce puts null and empty companies into one group per directory, and "noCompany desc"
    // sorts that group first. Names that differ only in ASCII case also share a group, and min
    // picks the spelling shown.
    qvbench::Stmt s(qv::db::rawHandle(database()),
                    "select S_ClassType.ClassId, S_ClassType.nodeName, coalesce(CustomCompany, '') = '' as noCompany, "
                    "min(coalesce(CustomCompany, '')) as company, count(*) from S_CustomInfo join S_ClassType on "
                    "S_CustomInfo.nodeId = S_ClassType.ClassId group by S_ClassType.ClassId, "
                    "coalesce(CustomCompany, '') collate nocase "
                    "order by S_ClassType.nodeName, S_ClassType.ClassId, noCompany desc, company collate nocase");
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.readAll());
        s.done();
    }
}

void BM_CompanyCustomers(benchmark::State& st)
{
    database();
    const auto q = qv::customers::companyCustomersQuery(someCompany());
    for (auto _ : st) {
        // A new model on each pass, so no rows held from the pass before can shorten the work.
        // Reading the key of row 0 asks for the first page.
        qv::grid::SqlPageModel model;
        model.setKeyField(q.keyField);
        model.setQuery(database(), q.sql, q.params);
        benchmark::DoNotOptimize(model.value(0, q.keyField));
    }
}
void BM_RawCompanyCustomers(benchmark::State& st)
{
    database();
    sqlite3* h = qv::db::rawHandle(database());
    // Count and page are two statements, like the grid's own two steps, and the page stops at 200
    // rows.
    qvbench::Stmt count(h, "select count(*) from S_CustomInfo where nodeId = ? and CustomCompany = ?");
    qvbench::Stmt page(h, "select * from S_CustomInfo where nodeId = ? and CustomCompany = ? order by CustomId limit 200");
    // These values must stay equal to those of someCompany(), or the two benchmarks would read
    // different customers.
    const QVariantList params{103, QStringLiteral("公司1234")};
    for (auto _ : st) {
        count.bindAll(params);
        benchmark::DoNotOptimize(count.readAll());
        count.done();
        page.bindAll(params);
        benchmark::DoNotOptimize(page.readAll());
        page.done();
    }
}

// arg 0: the kind; arg 1: 1 with a date range of a year
void BM_Statistic(benchmark::State& st)
{
    database();
    // The argument is a position in statKinds(), so the list needs at least four entries for the
    // values 0 to 3 registered below.
    const auto kind = qv::customers::statKinds().at(int(st.range(0))).kind;
    const bool range = st.range(1) != 0;
    for (auto _ : st) {
        // Null dates stand for no range.
        const auto r = qv::customers::customerStatistic(database(), kind, range ? QDate(2021, 1, 1) : QDate(),
                                                        range ? QDate(2021, 12, 31) : QDate());
        benchmark::DoNotOptimize(r.total);
    }
}
void BM_RawStatistic(benchmark::State& st)
{
    database();
    // A column name cannot be bound as a parameter, so it is put into the SQL text. It is taken
    // from the same position as in BM_Statistic, which keeps the pairs comparable.
    const QString column = qv::customers::statKinds().at(int(st.range(0))).column;
    // Comparing as text works because year, month, day and time stand in falling order at fixed
    // width. The year 2021 covers the values 366 to 730 of i % 2000, so about 18,250 of the
    // 100,000 customers remain.
    const QString where = st.range(1) != 0
                              ? QStringLiteral(" where curDate >= '2021-01-01 00:00:00' and curDate <= '2021-12-31 23:59:59'")
                              : QString();
    // "group by 1" groups by the coalesced value, so null and empty count as one; the largest
    // group comes first.
    qvbench::Stmt s(qv::db::rawHandle(database()),
                    QStringLiteral("select coalesce(%1, '') collate nocase, count(*) from S_CustomInfo%2 group by 1 "
                                   "order by 2 desc")
                        .arg(column, where));
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.readAll());
        s.done();
    }
}

BENCHMARK(BM_CompanyList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCompanyList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompanyCustomers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCompanyCustomers)->Unit(benchmark::kMillisecond);
// Four kinds with and without a range make eight runs. The raw benchmark needs the same product so
// that each run has its counterpart.
BENCHMARK(BM_Statistic)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawStatistic)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
