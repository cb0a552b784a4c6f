// links: qv_customers qv_shell qv_bench_core_main
// Duplicate look-ups of a new customer on 100,000 customers (each finding one), beside the same
// statements stepped through SQLite's C interface and the plain LIKE scan.
#include "BenchDb.h"
#include "Db.h"
#include "DuplicateCheck.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <sqlite3.h>

#include <vector>

namespace {

constexpr int kCustomers = 100000;

// Makes the filled copy on the first call and returns the same connection afterwards. copy is
// declared before db because the lambda reads it, and it keeps the template copy alive for as long
// as db is used.
QSqlDatabase& database()
{
    static const std::unique_ptr<qvbench::TemplateDb> copy = qvbench::openTemplateCopy(QStringLiteral("MassNote.emp"));
    static QSqlDatabase db = [] {
        QSqlDatabase d = copy->db;
        qvbench::setForBulkLoad(d);
        qvbench::CustomerOptions customers;
        customers.first = 0;
        customers.nodeId = 0;
        // Both multipliers are odd and no multiple of 5, so the remainders modulo 100,000,000
        // differ for all 100,000 values of i. For i = 54321 the mobile is 54321 * 7919 =
        // 430167999, cut to 30167999 and written 13930167999; the desk number is 5688984009, cut
        // to 88984009. The look-ups below search for these values, so a changed formula needs new
        // ones.
        customers.columns = {
            {QStringLiteral("mobileNo"), QStringLiteral("'139' || printf('%08d', i * 7919 % 100000000)")},
            {QStringLiteral("ContactTel"), QStringLiteral("'020-' || printf('%08d', i * 104729 % 100000000)")},
            {QStringLiteral("ContactEmail"), QStringLiteral("'c' || i || '@example.com'")},
        };
        qvbench::makeCustomers(d, kCustomers, customers);
        return d;
    }();
    return db;
}

void BM_ByName(benchmark::State& s)
{
    auto& db = database();
    for (auto _ : s)
        benchmark::DoNotOptimize(qv::customers::duplicatesByName(db, QStringLiteral("客户54321")));
}
void BM_ByEmail(benchmark::State& s)
{
    auto& db = database();
    for (auto _ : s)
        benchmark::DoNotOptimize(qv::customers::duplicatesByEmail(db, QStringLiteral("c54321@example.com")));
}
void BM_ByMobile(benchmark::State& s)
{
    auto& db = database();
    for (auto _ : s)
        benchmark::DoNotOptimize(qv::customers::duplicatesByMobile(db, QStringLiteral("13930167999")));
}
// The number is given without its '020-' prefix, so this look-up has to find it inside the stored
// text.
void BM_ByDesk(benchmark::State& s)
{
    auto& db = database();
    for (auto _ : s)
        benchmark::DoNotOptimize(qv::customers::duplicatesByDesk(db, QStringLiteral("88984009")));
}
// The raw floors: the same statements stepped through the sqlite3 API, and the plain LIKE
// scan the contained-number look-ups ran before the trigram index.
void rawFloor(benchmark::State& s, const char* sql, std::vector<const char*> params)
{
    // The same connection the rule functions use, so both sides work on one database and one page
    // cache.
    sqlite3* h = qv::db::rawHandle(database());
    sqlite3_stmt* st = nullptr;
    // Prepared once, outside the timing. A statement SQLite rejects marks the benchmark as failed
    // with its message.
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
        s.SkipWithError(sqlite3_errmsg(h));
        return;
    }
    for (auto _ : s) {
        // SQLite numbers placeholders from 1, so params[0] goes to the first one. The texts are
        // literals and outlive the statement.
        for (size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(st, int(i + 1), params[i], -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}
void BM_RawEqualName(benchmark::State& s)
{
    rawFloor(s, "select CustomId from S_CustomInfo where CustomName = ? order by CustomId", {"客户54321"});
}
void BM_RawEqualEmail(benchmark::State& s)
{
    rawFloor(s, "select CustomId from S_CustomInfo where ContactEmail = ? order by CustomId", {"c54321@example.com"});
}
// The match on the index narrows the rows, and the like then confirms the number in the customer's
// own row. The inner quotes make the digits one phrase for the index.
void BM_RawIndexedMobile(benchmark::State& s)
{
    rawFloor(s,
             "select CustomId from S_CustomInfo where CustomId in "
             "(select rowid from IX_CustomInfo_numbers where mobileNo match ?) "
             "and mobileNo like ? escape '\\' order by CustomId",
             {"\"13930167999\"", "%13930167999%"});
}
void BM_RawIndexedDesk(benchmark::State& s)
{
    rawFloor(s,
             "select CustomId from S_CustomInfo where CustomId in "
             "(select rowid from IX_CustomInfo_numbers where ContactTel match ?) "
             "and ContactTel like ? escape '\\' order by CustomId",
             {"\"88984009\"", "%88984009%"});
}
// A pattern that starts with % gives an ordinary index no place to begin, so the whole table is
// read; hence milliseconds below instead of microseconds.
void BM_RawLikeScanMobile(benchmark::State& s)
{
    rawFloor(s, "select CustomId from S_CustomInfo where mobileNo like ? escape '\\'", {"%13930167999%"});
}

// Each look-up is registered right before its floor, which puts the two figures next to each other
// in the report.
BENCHMARK(BM_ByName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawEqualName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByEmail)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawEqualEmail)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByMobile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawIndexedMobile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByDesk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawIndexedDesk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawLikeScanMobile)->Unit(benchmark::kMillisecond);

} // namespace
