// links: qv_telephony qv_bench_core_main
// The call row's writes of one recorded call on a log of 100,000 calls: the row
// appended for the incoming call, then at the stop its file name, length and
// subject in one transaction. Beside it the same statements prepared, bound and
// stepped on the SQLite handle directly (the floor).
#include "BenchDb.h"
#include "CallRecording.h"
#include "Db.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QSqlDatabase>

#include <memory>
#include <string>

namespace {

using Log = qvbench::TemplateDb;

// Builds the log on the first call and hands the same one to both benchmarks. Neither deletes the
// rows it appends, so the log grows with each iteration and whichever runs second starts from the
// larger table.
Log& callLog()
{
    static std::unique_ptr<Log> s = [] {
        auto p = qvbench::openTemplateCopy();
        // One transaction holds all 100,000 inserts; without it SQLite would commit after each row
        // and the filling would take far longer.
        qvbench::exec(p->raw, "BEGIN");
        qvbench::Stmt st(p->raw,
                         "insert into s_telRecord (customId, userDefField1, userDefField2, userDefField10, "
                         "RecordTime, FileName) values (?, ?, '座机来电', '2025-06-01 10:00:00', '0:01:05', ?)");
        for (int i = 0; i < 100000; ++i) {
            // Each call has its own number: i = 0 gives 057188000000 and i = 99999 gives
            // 057188099999.
            const QByteArray n = "0571" + QByteArray::number(88000000 + i);
            // Customer ids run from 0 to 4999, so each has twenty calls.
            st.num(1, i % 5000);
            st.text(2, n);
            st.text(3, "/p/Record/" + n + "_2025611000.ogg");
            st.step();
            st.done();
        }
        qvbench::exec(p->raw, "COMMIT");
        return p;
    }();
    return *s;
}

void BM_RecordedCall(benchmark::State& state)
{
    Log& l = callLog();
    // A fixed time instead of the clock, so each pass writes the same text.
    const QDateTime now(QDate(2025, 7, 1), QTime(9, 30, 0));
    for (auto _ : state) {
        const qint64 id = qv::tel::appendCallRecord(
            l.db, {QStringLiteral("7"), QStringLiteral("0571"), QStringLiteral("88001234"), QString(),
                   QStringLiteral("057188001234"), QStringLiteral("座机来电")},
            now);
        qv::tel::recordingStarted(l.db, id, QStringLiteral("/p/Record/057188001234_20257193000.ogg"), now);
        // Only the two writes at the stop share this transaction. The append and the file name at
        // the start come before it, as they do in the floor.
        qv::db::Transaction t(l.db);
        qv::tel::recordingStopped(l.db, id, QStringLiteral("/p/Record/057188001234_20257193000.ogg"),
                                  QStringLiteral("0:01:05"));
        qv::tel::storeSubject(l.db, id, QStringLiteral("报价"));
        t.commit();
    }
}
BENCHMARK(BM_RecordedCall)->Unit(benchmark::kMicrosecond);

// The four statements are prepared before the loop, so parsing and planning stay out of the
// measured time. The insert and the start update each commit on their own, the last two updates
// together: three commits per call.
void BM_RecordedCallFloor(benchmark::State& state)
{
    Log& l = callLog();
    sqlite3_stmt *ins = nullptr, *start = nullptr, *stop = nullptr, *subject = nullptr;
    sqlite3_prepare_v2(l.raw,
                       "insert into s_telRecord (customId, userDefField1, userDefField2, userDefField3, userDefField4, "
                       "userDefField5, userDefField10) values (?, ?, ?, ?, ?, ?, ?)",
                       -1, &ins, nullptr);
    sqlite3_prepare_v2(l.raw, "update s_telRecord set FileName = ?, userDefField10 = ? where TelRecordID = ?", -1,
                       &start, nullptr);
    sqlite3_prepare_v2(l.raw, "update s_telRecord set FileName = ?, RecordTime = ? where TelRecordID = ?", -1, &stop,
                       nullptr);
    sqlite3_prepare_v2(l.raw, "update s_telRecord set userDefField6 = ? where TelRecordID = ?", -1, &subject, nullptr);
    const char* file = "/p/Record/057188001234_20257193000.ogg";
    for (auto _ : state) {
        // SQLITE_STATIC makes SQLite keep the pointer and take no copy. That holds here because
        // the bound texts are literals that outlive the statement; a temporary buffer would need
        // SQLITE_TRANSIENT.
        sqlite3_bind_text(ins, 1, "7", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, "057188001234", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, "座机来电", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 4, "0571", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 5, "88001234", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 6, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 7, "2025-07-01 09:30:00", -1, SQLITE_STATIC);
        sqlite3_step(ins);
        // A stepped statement must be reset before it can be bound again on the next pass.
        sqlite3_reset(ins);
        // Read right after the insert, because another insert on this connection would replace the
        // value. The three updates find their row by it.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(l.raw);
        sqlite3_bind_text(start, 1, file, -1, SQLITE_STATIC);
        sqlite3_bind_text(start, 2, "2025-07-01 09:30:00", -1, SQLITE_STATIC);
        sqlite3_bind_int64(start, 3, id);
        sqlite3_step(start);
        sqlite3_reset(start);
        // IMMEDIATE takes the write lock at once, not at the first update.
        sqlite3_exec(l.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(stop, 1, file, -1, SQLITE_STATIC);
        sqlite3_bind_text(stop, 2, "0:01:05", -1, SQLITE_STATIC);
        sqlite3_bind_int64(stop, 3, id);
        sqlite3_step(stop);
        sqlite3_reset(stop);
        sqlite3_bind_text(subject, 1, "报价", -1, SQLITE_STATIC);
        sqlite3_bind_int64(subject, 2, id);
        sqlite3_step(subject);
        sqlite3_reset(subject);
        sqlite3_exec(l.raw, "COMMIT", nullptr, nullptr, nullptr);
    }
    // The log outlives this function, so the statements must be released here and not left to the
    // closing of the connection.
    for (sqlite3_stmt* s : {ins, start, stop, subject})
        sqlite3_finalize(s);
}
BENCHMARK(BM_RecordedCallFloor)->Unit(benchmark::kMicrosecond);

} // namespace
