// links: qv_devicelink qv_shell qv_bench_core_main
// Whose call is it: the screen pop's look-up of an incoming number among 100,000 customers,
// beside the raw SQLite statements doing the same work: the look-up in the substring index
// of both phone fields.
#include "BenchDb.h"
#include "Db.h"
#include "IncomingCall.h"
#include "NumberIndex.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <sqlite3.h>

namespace {

constexpr int kCustomers = 100000;

QSqlDatabase& database()
{
    static const std::unique_ptr<qvbench::TemplateDb> copy = qvbench::openTemplateCopy(QStringLiteral("MassNote.emp"));
    static QSqlDatabase db = [] {
        QSqlDatabase d = copy->db;
        qvbench::CustomerOptions customers;
        customers.first = 0;
        customers.nodeId = 0;
        customers.columns = {
            {QStringLiteral("mobileNo"), QStringLiteral("'139' || printf('%08d', i * 7919 % 100000000)")},
            {QStringLiteral("ContactTel"), QStringLiteral("'021-' || printf('%08d', i * 104729 % 100000000)")},
        };
        qvbench::makeCustomers(d, kCustomers, customers);
        qv::numbers::catchUp(d); // a shop's index is up to date when a call comes
        return d;
    }();
    return db;
}

const qv::CityTable& cities()
{
    static const qv::CityTable t = qv::CityTable::fromXml(
        QStringLiteral("<全国地级市><Area><区号>021</区号><城市>上海</城市></Area></全国地级市>").toUtf8());
    return t;
}

void lookUp(benchmark::State& s, const QString& number)
{
    auto& db = database();
    const auto shape = qv::device::shapeIncomingNumber(number, cities());
    for (auto _ : s)
        benchmark::DoNotOptimize(qv::device::customersOfNumber(db, shape));
}
void BM_MobileCall(benchmark::State& s) { lookUp(s, QStringLiteral("013900012345")); }
void BM_DeskCall(benchmark::State& s) { lookUp(s, QStringLiteral("02188776655")); }
void BM_ShortNumber(benchmark::State& s) { lookUp(s, QStringLiteral("110")); }

// The raw floors through the sqlite3 API: the index look-up of both fields.
void rawFloor(benchmark::State& s, const char* sql, const char* number)
{
    sqlite3* h = qv::db::rawHandle(database());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
    for (auto _ : s) {
        sqlite3_bind_text(st, 1, number, -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}
void BM_RawIndexMobile(benchmark::State& s)
{
    rawFloor(s,
             "select CustomId, mobileNo, ContactTel from S_CustomInfo where CustomId in (select rowid from "
             "IX_CustomInfo_numbers where IX_CustomInfo_numbers match '\"' || ?1 || '\"')",
             "13900012345");
}
void BM_RawIndexShort(benchmark::State& s)
{
    rawFloor(s,
             "select CustomId, mobileNo, ContactTel from S_CustomInfo where CustomId in (select rowid from "
             "IX_CustomInfo_numbers where IX_CustomInfo_numbers match '\"' || ?1 || '\"')",
             "110");
}

BENCHMARK(BM_MobileCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawIndexMobile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawIndexShort)->Unit(benchmark::kMillisecond);

} // namespace
