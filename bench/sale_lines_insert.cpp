// links: qv_platform qv_bench_core_main
// 1,000,000 sale lines inserted in one transaction by one prepared statement on the
// program's connection (RawStatement, as the program's loops write many rows), each with
// its sale number, goods, amount, price, remark and two texts of the columns with
// declared lengths, so each row's texts are held to their lengths; beside the same rows
// on a plain SQLite connection to the same file (the floor), and on the program's
// connection with the declared lengths not held. Each run is rolled back (not timed).
// Run it on two cores too: taskset -c 0,1 build/bench/bench_sale_lines_insert
#include "BenchDb.h"
#include "Db.h"
#include "RawStatement.h"
#include "WriteLengths.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLines = 1000000;
constexpr const char* kInsert = "insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                                "SaleSlaveMoney, SaleSlaveRemark, StrDef1, StrDef2) values (?, ?, ?, ?, ?, ?, ?, ?)";

qvbench::TemplateDb& shop()
{
    static std::unique_ptr<qvbench::TemplateDb> db = [] {
        auto d = qvbench::openTemplateCopy();
        qvbench::setForBulkLoad(d->db);
        return d;
    }();
    return *db;
}

std::string saleNo(int i) { return "2025" + std::to_string(10000000 + i / 5); }

void insertOnProgramConnection(benchmark::State& state)
{
    qvbench::TemplateDb& s = shop();
    for (auto _ : state) {
        auto work = std::make_unique<qv::db::Transaction>(s.db);
        {
            qv::db::RawStatement add(s.db, QString::fromLatin1(kInsert));
            for (int i = 0; i < kLines; ++i) {
                const std::string no = saleNo(i);
                add.bindUtf8(1, no.data(), qsizetype(no.size()));
                add.bindInt64(2, 1 + i % 5000);
                add.bindInt64(3, 1 + i % 3);
                add.bindDouble(4, 10.5);
                add.bindDouble(5, 10.5 * (1 + i % 3));
                add.bindText(6, u"箱");
                add.bindText(7, u"大号");
                add.bindText(8, u"红色");
                add.step();
                add.reset();
            }
        }
        state.PauseTiming();
        work.reset(); // rolled back
        state.ResumeTiming();
    }
    state.counters["rows"] = kLines;
}

void BM_InsertSaleLines(benchmark::State& state) { insertOnProgramConnection(state); }
BENCHMARK(BM_InsertSaleLines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The program's connection without its length triggers: what holding to the declared
// lengths costs is the difference to the one above.
void BM_InsertSaleLinesLengthsNotHeld(benchmark::State& state)
{
    qv::db::setHoldingTextLengths(shop().db, false);
    insertOnProgramConnection(state);
    qv::db::setHoldingTextLengths(shop().db, true);
}
BENCHMARK(BM_InsertSaleLinesLengthsNotHeld)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: the same rows by the same statement on a plain connection.
void BM_RawSqliteInsertSaleLines(benchmark::State& state)
{
    qvbench::TemplateDb& s = shop();
    qvbench::RawConnection raw(s.file, false);
    qvbench::exec(raw.handle(), "PRAGMA synchronous = OFF");
    qvbench::exec(raw.handle(), "PRAGMA cache_size = -262144");
    const QByteArray box = u"箱"_s.toUtf8();
    const QByteArray big = u"大号"_s.toUtf8();
    const QByteArray red = u"红色"_s.toUtf8();
    for (auto _ : state) {
        qvbench::exec(raw.handle(), "BEGIN");
        {
            qvbench::Stmt add(raw.handle(), kInsert);
            for (int i = 0; i < kLines; ++i) {
                const std::string no = saleNo(i);
                sqlite3_bind_text(add.get(), 1, no.data(), int(no.size()), SQLITE_STATIC);
                sqlite3_bind_int64(add.get(), 2, 1 + i % 5000);
                sqlite3_bind_int64(add.get(), 3, 1 + i % 3);
                sqlite3_bind_double(add.get(), 4, 10.5);
                sqlite3_bind_double(add.get(), 5, 10.5 * (1 + i % 3));
                sqlite3_bind_text(add.get(), 6, box.constData(), int(box.size()), SQLITE_STATIC);
                sqlite3_bind_text(add.get(), 7, big.constData(), int(big.size()), SQLITE_STATIC);
                sqlite3_bind_text(add.get(), 8, red.constData(), int(red.size()), SQLITE_STATIC);
                add.step();
                add.done();
            }
        }
        state.PauseTiming();
        qvbench::exec(raw.handle(), "ROLLBACK");
        state.ResumeTiming();
    }
    state.counters["rows"] = kLines;
}
BENCHMARK(BM_RawSqliteInsertSaleLines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
