// links: qv_telephony qv_shell qv_bench_core_main
// The look-up of a grabbed number on 100,000 customers: a mobile number (its mobile field
// equal to it, or the desk field holding it) and a landline (the desk field holding it),
// beside the same statements on the number index stepped through SQLite's C interface.
#include "BenchDb.h"
#include "Db.h"
#include "NumberGrabRules.h"
#include "NumberIndex.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <sqlite3.h>

#include <vector>

namespace {

constexpr int kCustomers = 100000;
// customer 54321's numbers
const char* const kMobile = "13930167999";
const char* const kLandline = "88984009";

QSqlDatabase& database()
{
    static const std::unique_ptr<qvbench::TemplateDb> copy = qvbench::openTemplateCopy(QStringLiteral("MassNote.emp"));
    static QSqlDatabase db = [] {
        QSqlDatabase d = copy->db;
        qvbench::setForBulkLoad(d);
        qvbench::CustomerOptions customers;
        customers.first = 0;
        customers.nodeId = 0;
        customers.columns = {
            {QStringLiteral("mobileNo"), QStringLiteral("'139' || printf('%08d', i * 7919 % 100000000)")},
            {QStringLiteral("ContactTel"), QStringLiteral("'021-' || printf('%08d', i * 104729 % 100000000)")},
        };
        qvbench::makeCustomers(d, kCustomers, customers);
        // the index catches up before the first look-up, not inside the measure
        qv::numbers::catchUp(d);
        return d;
    }();
    return db;
}

void lookUp(benchmark::State& s, const qv::tel::GrabbedNumber& n)
{
    auto& db = database();
    for (auto _ : s) {
        const QList<int> ids = qv::tel::customersWithGrabbedNumber(db, n);
        if (ids.size() != 1)
            s.SkipWithError("the customer was not found once");
        benchmark::DoNotOptimize(ids);
    }
}
void BM_GrabbedMobile(benchmark::State& s)
{
    lookUp(s, {qv::tel::mobileKind(), QString(), QString::fromLatin1(kMobile)});
}
void BM_GrabbedLandline(benchmark::State& s)
{
    lookUp(s, {qv::tel::landlineKind(), QStringLiteral("021"), QString::fromLatin1(kLandline)});
}

// The floor: the statements stepped through the sqlite3 API.
struct Raw {
    const char* sql;
    std::vector<QByteArray> params;
};
void rawFloor(benchmark::State& s, const std::vector<Raw>& statements)
{
    sqlite3* h = qv::db::rawHandle(database());
    std::vector<sqlite3_stmt*> st(statements.size());
    for (size_t k = 0; k < statements.size(); ++k)
        if (sqlite3_prepare_v2(h, statements[k].sql, -1, &st[k], nullptr) != SQLITE_OK) {
            s.SkipWithError(sqlite3_errmsg(h));
            return;
        }
    for (auto _ : s) {
        for (size_t k = 0; k < statements.size(); ++k) {
            for (size_t i = 0; i < statements[k].params.size(); ++i)
                sqlite3_bind_text(st[k], int(i + 1), statements[k].params[i].constData(), -1, SQLITE_STATIC);
            while (sqlite3_step(st[k]) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int(st[k], 0));
            sqlite3_reset(st[k]);
        }
    }
    for (sqlite3_stmt* x : st)
        sqlite3_finalize(x);
}
const char* const kRawDesk = "select CustomId from S_CustomInfo where CustomId in "
                             "(select rowid from IX_CustomInfo_numbers where ContactTel match ?) "
                             "and ContactTel like ? escape '\\' order by CustomId";
void BM_RawMobile(benchmark::State& s)
{
    const QByteArray n(kMobile);
    rawFloor(s, {{kRawDesk, {'"' + n + '"', '%' + n + '%'}},
                 {"select CustomId from S_CustomInfo where mobileNo = ? order by CustomId", {n}}});
}
void BM_RawLandline(benchmark::State& s)
{
    const QByteArray n(kLandline);
    rawFloor(s, {{kRawDesk, {'"' + n + '"', '%' + n + '%'}}});
}

BENCHMARK(BM_GrabbedMobile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawMobile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrabbedLandline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawLandline)->Unit(benchmark::kMicrosecond);

} // namespace
