// links: qv_history qv_shell qv_bench_core_main
// The contact-history query on 100,000 customers with 500,000 contact records, with
// no criterion, and with a customer-name criterion and a month of record dates:
//   FirstRows   the list as the window opens it: the first page shown, the count
//               running behind it / the raw first page
//   CountIn     the same until "总共记录数：" is in (the count on its worker)
//   (no suffix) the grid counting before it shows anything / raw count + first page
#include "BenchDb.h"
#include "Db.h"
#include "GridKit.h"
#include "HistoryQuery.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <sqlite3.h>

namespace {

constexpr int kCustomers = 100000;
constexpr int kRecords = 500000;

QSqlDatabase& database()
{
    static const std::unique_ptr<qvbench::TemplateDb> copy = qvbench::openTemplateCopy(QStringLiteral("MassNote.emp"));
    static QSqlDatabase db = [] {
        QSqlDatabase d = copy->db;
        qvbench::setForBulkLoad(d);
        qv::db::Transaction t(d);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        customers.columns = {{QStringLiteral("CustomCompany"), QStringLiteral("'公司' || (i % 5000)")},
                             {QStringLiteral("mobileNo"), QStringLiteral("'139' || (10000000 + i)")}};
        qvbench::makeCustomers(d, kCustomers, customers);
        // every tenth row a special reminder or a memo; records spread over five years
        qvbench::exec(copy->raw, QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
            "insert into S_CustomHistory (CustomId, recNo, recTime, nextTime, recSubject, NextContent, whoDo, isDone) "
            "select 1 + (i * 7919) % %2, case i % 10 when 3 then 'notice' when 7 then 'remark' else substr('000000' || i, -7, 7) end, "
            "date('2020-01-01', '+' || (i % 1826) || ' days') || ' 00:00:00', "
            "date('2020-01-01', '+' || (i % 1826 + 30) || ' days') || ' 09:00:00', '摘要' || (i % 100), '回访', 'admin', "
            "i % 3 <> 0 from n")
                                     .arg(kRecords + kRecords / 4)
                                     .arg(kCustomers));
        t.commit();
        qvbench::exec(copy->raw, "analyze");
        return d;
    }();
    return db;
}

qv::history::HistoryFilter textAndMonth()
{
    qv::history::HistoryFilter f;
    f.customName = QStringLiteral("客户12");
    f.from = QDate(2023, 3, 1);
    f.to = QDate(2023, 3, 31);
    return f;
}

// The grid's work: count, then the first page in the list's order.
void openGrid(const qv::history::ListQuery& q)
{
    qv::grid::SqlPageModel model;
    model.setKeyField(q.keyField);
    model.presetSortKeys(qv::grid::parseSortText(q.order));
    model.setQuery(database(), q.sql, q.params);
    benchmark::DoNotOptimize(model.value(0, q.keyField));
}

// As the window opens it: the first page read, the count on its worker. The model
// is dropped outside the timing (dropping it stops a running count).
std::unique_ptr<qv::grid::SqlPageModel> openGridFirstRows(const qv::history::ListQuery& q, bool waitForCount)
{
    auto model = std::make_unique<qv::grid::SqlPageModel>();
    model->setCountInBackground(true);
    model->setKeyField(q.keyField);
    model->presetSortKeys(qv::grid::parseSortText(q.order));
    model->setQuery(database(), q.sql, q.params);
    benchmark::DoNotOptimize(model->value(0, q.keyField));
    if (waitForCount) {
        model->waitForCount();
        if (model->rowCount() <= model->pageSize())
            qvbench::fail(QStringLiteral("the count did not come in"));
    }
    return model;
}

void firstRows(benchmark::State& st, const qv::history::ListQuery& q, bool waitForCount)
{
    database();
    for (auto _ : st) {
        auto model = openGridFirstRows(q, waitForCount);
        st.PauseTiming();
        model.reset();
        st.ResumeTiming();
    }
}

// The same statements stepped through the C interface: the count (unless only the
// first page) and the first 200 rows newest first, every value read.
void rawOpen(const qv::history::ListQuery& q, bool count = true)
{
    sqlite3* h = qv::db::rawHandle(database());
    auto bind = [&q](sqlite3_stmt* s) {
        for (int i = 0; i < q.params.size(); ++i) {
            const QByteArray v = q.params.at(i).toString().toUtf8();
            sqlite3_bind_text(s, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
    };
    if (count) {
        qvbench::Stmt c(h, QStringLiteral("select count(*) from (") + q.sql + QStringLiteral(")"));
        bind(c.get());
        while (sqlite3_step(c.get()) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(c.get(), 0));
    }
    qvbench::Stmt p(h, QStringLiteral("select * from (") + q.sql +
                           QStringLiteral(") order by recTime desc, CHistoryID desc, CHistoryID limit 200 offset 0"));
    bind(p.get());
    while (sqlite3_step(p.get()) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(p.get()); ++i)
            benchmark::DoNotOptimize(sqlite3_column_value(p.get(), i));
}

void BM_HistoryQueryNoCriterion(benchmark::State& st)
{
    database();
    for (auto _ : st)
        openGrid(qv::history::contactHistoryQuery({}));
}
void BM_RawHistoryQueryNoCriterion(benchmark::State& st)
{
    database();
    for (auto _ : st)
        rawOpen(qv::history::contactHistoryQuery({}));
}
void BM_HistoryQueryTextAndMonth(benchmark::State& st)
{
    database();
    for (auto _ : st)
        openGrid(qv::history::contactHistoryQuery(textAndMonth()));
}
void BM_RawHistoryQueryTextAndMonth(benchmark::State& st)
{
    database();
    for (auto _ : st)
        rawOpen(qv::history::contactHistoryQuery(textAndMonth()));
}

void BM_HistoryQueryNoCriterion_FirstRows(benchmark::State& st)
{
    firstRows(st, qv::history::contactHistoryQuery({}), false);
}
void BM_RawHistoryQueryNoCriterion_FirstPage(benchmark::State& st)
{
    database();
    for (auto _ : st)
        rawOpen(qv::history::contactHistoryQuery({}), false);
}
void BM_HistoryQueryNoCriterion_CountIn(benchmark::State& st)
{
    firstRows(st, qv::history::contactHistoryQuery({}), true);
}
void BM_HistoryQueryTextAndMonth_FirstRows(benchmark::State& st)
{
    firstRows(st, qv::history::contactHistoryQuery(textAndMonth()), false);
}
void BM_RawHistoryQueryTextAndMonth_FirstPage(benchmark::State& st)
{
    database();
    for (auto _ : st)
        rawOpen(qv::history::contactHistoryQuery(textAndMonth()), false);
}

BENCHMARK(BM_HistoryQueryNoCriterion_FirstRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawHistoryQueryNoCriterion_FirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryQueryNoCriterion_CountIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryQueryTextAndMonth_FirstRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawHistoryQueryTextAndMonth_FirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryQueryNoCriterion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawHistoryQueryNoCriterion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryQueryTextAndMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawHistoryQueryTextAndMonth)->Unit(benchmark::kMillisecond);

} // namespace
