// links: qv_customers qv_shell qv_bench_core_main
// Duplicate look-ups of a new customer on 100,000 customers, beside the raw SQLite query.
#include "Db.h"
#include "DuplicateCheck.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

constexpr int kCustomers = 100000;

QSqlDatabase& database()
{
    static QTemporaryDir dir;
    static QSqlDatabase db = [] {
        const QString file = dir.path() + QStringLiteral("/MassNote.emp");
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quorvia/MassNote.emp"), file);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        d.setDatabaseName(file);
        d.open();
        QString err;
        qv::db::setupConnection(d, &err);
        qv::db::Transaction t(d);
        QSqlQuery q(d);
        q.prepare(QStringLiteral("insert into S_CustomInfo (nodeId, CustomName, mobileNo, ContactTel, ContactEmail) values (0, ?, ?, ?, ?)"));
        for (int i = 0; i < kCustomers; ++i) {
            q.addBindValue(QStringLiteral("客户%1").arg(i));
            q.addBindValue(QStringLiteral("139%1").arg(i * 7919 % 100000000, 8, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("020-%1").arg(i * 104729 % 100000000, 8, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("c%1@example.com").arg(i));
            q.exec();
        }
        t.commit();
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
        benchmark::DoNotOptimize(qv::customers::duplicatesByMobile(db, QStringLiteral("13900012345")));
}
void BM_ByDesk(benchmark::State& s)
{
    auto& db = database();
    for (auto _ : s)
        benchmark::DoNotOptimize(qv::customers::duplicatesByDesk(db, QStringLiteral("88776655")));
}
// The raw floor: the plain LIKE scan through the sqlite3 API.
void BM_RawLikeScan(benchmark::State& s)
{
    sqlite3* h = qv::db::rawHandle(database());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "select CustomId from S_CustomInfo where mobileNo like ? escape '\\'", -1, &st, nullptr);
    for (auto _ : s) {
        sqlite3_bind_text(st, 1, "%13900012345%", -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}
void BM_RawEqualName(benchmark::State& s)
{
    sqlite3* h = qv::db::rawHandle(database());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "select CustomId from S_CustomInfo where CustomName = ?", -1, &st, nullptr);
    for (auto _ : s) {
        sqlite3_bind_text(st, 1, "客户54321", -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

BENCHMARK(BM_ByName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawEqualName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByEmail)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByMobile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByDesk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLikeScan)->Unit(benchmark::kMillisecond);

} // namespace
