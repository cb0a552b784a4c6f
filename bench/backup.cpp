// links: qv_shell qv_bench_core_main z
// A backup of a shop with 100,000 customers and 1,000,000 sale lines, beside its
// floor: SQLite's online backup into a temporary file and that file deflated with
// zlib at the same level, without the zip container.
#include "BackupRules.h"
#include "BenchDb.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <zlib.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using qvbench::exec;

// Fills one shop database and times two ways of backing it up: ZipFiles, and a bare SQLite copy
// that is then deflated by hand. shop() builds the database on its first call and keeps it, so
// both benchmarks read the same source and either can run alone. Each writes its own output into
// the shared temporary directory, again for every iteration.
constexpr int kCustomers = 100000;
constexpr int kSaleLines = 1000000;

struct Shop {
    QTemporaryDir dir;
    QString db;
};

Shop& shop()
{
    // The library may call a benchmark function several times while it settles the iteration
    // count; the static keeps the rows from being generated again.
    static Shop s = [] {
        Shop made;
        made.db = made.dir.filePath(QStringLiteral("MassNote.mdb"));
        qvbench::copyTemplate(made.db);
        sqlite3* h = nullptr;
        sqlite3_open(QFile::encodeName(made.db).constData(), &h);
        exec(h, "begin");
        // One arg() call fills only the lowest marker, %1, and leaves printf's %08d as it is.
        exec(h, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                               "insert into S_CustomInfo (CustomName, mobileNo, CompanyAddress, curDate) "
                               "select '客户' || i, '139' || printf('%08d', i), '地址 ' || (i % 997) || ' 号', "
                               "'2026-01-01 00:00:00' from n")
                    .arg(kCustomers));
        // Integer division puts five lines on one sale: i = 10 gives S00000002, price 15, amount 4
        // and money 60.
        exec(h, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                               "insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlavePrice, SaleSlaveAmount, "
                               "SaleSlaveMoney) select 'S' || printf('%08d', i / 5), i % 5000, (i % 300) * 1.5, "
                               "1 + i % 7, (i % 300) * 1.5 * (1 + i % 7) from n")
                    .arg(kSaleLines));
        exec(h, "commit");
        sqlite3_close(h);
        return made;
    }();
    return s;
}

void BM_Backup(benchmark::State& state)
{
    Shop& s = shop();
    const QString archive = s.dir.filePath(QStringLiteral("backup.zip"));
    for (auto _ : state) {
        QString why;
        if (!qv::backup::ZipFiles(archive, s.db, QString(), &why))
            qvbench::fail(why);
    }
    state.counters["archive_MB"] = double(QFile(archive).size()) / 1e6;
}
// Wall time, because waiting for the disk would not show in CPU time.
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the online backup and deflating its file, nothing else.
void BM_BackupFloor(benchmark::State& state)
{
    Shop& s = shop();
    const QByteArray copy = QFile::encodeName(s.dir.filePath(QStringLiteral("floor.db")));
    const QByteArray out = QFile::encodeName(s.dir.filePath(QStringLiteral("floor.gz")));
    for (auto _ : state) {
        // Each copy starts from a missing file, not from the pages of the last one.
        QFile::remove(QString::fromLocal8Bit(copy));
        sqlite3 *src = nullptr, *dst = nullptr;
        sqlite3_open(QFile::encodeName(s.db).constData(), &src);
        sqlite3_open(copy.constData(), &dst);
        sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
        sqlite3_backup_step(b, -1);
        // Must come before the closes: SQLite refuses to close a connection with an unfinished
        // backup.
        sqlite3_backup_finish(b);
        sqlite3_close(dst);
        sqlite3_close(src);
        // raw deflate at zlib's default level, as the archive's entry
        FILE* in = std::fopen(copy.constData(), "rb");
        FILE* o = std::fopen(out.constData(), "wb");
        z_stream z{};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::vector<unsigned char> ib(1 << 20), ob(1 << 20);
        int flush = Z_NO_FLUSH;
        do {
            const size_t n = std::fread(ib.data(), 1, ib.size(), in);
            // A short read ends the input. A file of exactly 2 MiB takes a third, empty read to
            // get there.
            flush = n < ib.size() ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = ib.data();
            z.avail_in = uInt(n);
            // A full output buffer may mean that more is pending, so deflate runs again until it
            // leaves room.
            do {
                z.next_out = ob.data();
                z.avail_out = uInt(ob.size());
                deflate(&z, flush);
                std::fwrite(ob.data(), 1, ob.size() - z.avail_out, o);
            } while (z.avail_out == 0);
        } while (flush != Z_FINISH);
        deflateEnd(&z);
        std::fclose(in);
        // fsync covers only what has left the stdio buffer, so the flush comes first.
        std::fflush(o);
        ::fsync(fileno(o));
        std::fclose(o);
    }
}
BENCHMARK(BM_BackupFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
