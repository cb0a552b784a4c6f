// links: qv_telephony qv_bench_core_main
// The writes of one dialed call on a log of 100,000 calls and 20,000 customers: the
// call record and the customer's last contact at the dial (one transaction), the
// call's length and the customer's again at its end (another); and the reading of one customer's contact records out
// of 200,000. Beside each, the same statements prepared, bound and stepped on the
// SQLite handle directly (the floor).
#include "DialUpRules.h"
#include "Db.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The fill below repeats this number as a literal in its SQL, so the two have to change together.
constexpr int kCustomers = 20000;

// dir is declared first and so destroyed last, since the database file lies inside it and goes
// with it. raw is borrowed from db and is not closed here.
struct Shop {
    QTemporaryDir dir;
    QSqlDatabase db;
    sqlite3* raw = nullptr;
};

// Ends the process on any error, so a failed fill, begin or commit cannot pass for a timing.
void exec(sqlite3* raw, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(raw, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err ? err : "?");
        std::abort();
    }
}

// Filled on the first call and shared by the four benchmarks. The two dialing ones commit their
// writes, so the call log grows beyond its 100,000 rows as they run, and a later benchmark meets
// the longer log.
Shop& shop()
{
    static std::unique_ptr<Shop> s = [] {
        auto p = std::make_unique<Shop>();
        // The template is found relative to the executable's directory, so the program has to run
        // from a tree with that layout.
        const QString tmpl = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quorvia/MassNote.emp");
        const QString file = p->dir.filePath(QStringLiteral("MassNote.mdb"));
        if (!QFile::copy(tmpl, file)) {
            std::fprintf(stderr, "no template at %s\n", qPrintable(tmpl));
            std::abort();
        }
        // QFile::copy carries the source's permissions over, so a copy of a read-only template
        // could not be written without this.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        if (!qv::db::openFile(QStringLiteral("bench"), file, false, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::abort();
        }
        p->db = QSqlDatabase::database(QStringLiteral("bench"));
        p->raw = qv::db::rawHandle(p->db);
        // One transaction around the 320,000 inserted rows, so they are committed once instead of
        // statement by statement.
        exec(p->raw, "BEGIN");
        // customers, one statement
        exec(p->raw,
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
             "insert into S_CustomInfo (nodeId, CustomName, mobileNo) "
             "select (select min(ClassId) from S_ClassType), 'customer ' || i, '138' || (10000000 + i) from n");
        // 100,000 calls over 20,000 ids give five to each: i = 20000 falls to id 1, i = 20001 to
        // id 2.
        exec(p->raw,
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
             "insert into s_telRecord (customId, userDefField1, userDefField2, userDefField10, RecordTime) "
             "select 1 + i % 20000, '138' || (10000000 + i), '手机去电', '2025-06-01 10:00:00', '00:01:05' from n");
        // The records go to customers 1 to 4000, 50 each. As 4000 is a multiple of 10, a
        // customer's records are either all 'notice' or all numbered: customer 1 gets i = 4000,
        // 8000 and so on, all notices, while customer 2 gets i = 1, 4001 and so on, numbered
        // '0000001', '0004001'.
        exec(p->raw,
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200000) "
             "insert into S_CustomHistory (CustomId, recNo, recTime, recSubject, whoDo, isDone) "
             "select 1 + i % 4000, case when i % 10 = 0 then 'notice' else substr('000000' || i, -7) end, "
             "'2025-' || substr('0' || (1 + i % 12), -2) || '-15 10:00:00', '回访', 'admin', i % 2 from n");
        exec(p->raw, "COMMIT");
        return p;
    }();
    return *s;
}

void BM_DialedCall(benchmark::State& state)
{
    Shop& s = shop();
    const QDateTime now(QDate(2025, 7, 1), QTime(9, 30, 0));
    qint64 customer = 1;
    for (auto _ : state) {
        const qint64 id =
            qv::tel::recordDial(s.db, customer, QStringLiteral("913810000077"), QStringLiteral("手机去电"), now);
        // The length is given as text and as seconds, and the end is the dial plus the same 75
        // seconds, 09:31:15, which the floor writes as a literal.
        qv::tel::recordCallEnd(s.db, id, customer, {QStringLiteral("00:01:15"), 75}, now.addSecs(75));
        customer = customer % kCustomers + 1;
    }
}
BENCHMARK(BM_DialedCall)->Unit(benchmark::kMicrosecond);

void BM_DialedCallFloor(benchmark::State& state)
{
    Shop& s = shop();
    sqlite3_stmt *ins = nullptr, *cust = nullptr, *end = nullptr;
    // The three statements are prepared once, ahead of the loop, so the floor holds no parsing.
    sqlite3_prepare_v2(s.raw,
                       "insert into s_telRecord (customId, userDefField1, userDefField2, userDefField10) "
                       "values (?, ?, ?, ?)",
                       -1, &ins, nullptr);
    sqlite3_prepare_v2(s.raw,
                       "update s_custominfo set LastTraceDate = ?, AlarmDate = ?, MyInt2 = ? where CustomID = ?", -1,
                       &cust, nullptr);
    sqlite3_prepare_v2(s.raw, "update s_telRecord set RecordTime = ? where TelRecordID = ?", -1, &end, nullptr);
    // Runs twice for each call: with 0 seconds at the dial, then with the real length at the end.
    // The reset makes the statement ready for new values.
    const auto customerUpdate = [&](sqlite3_int64 customer, int seconds, const char* at) {
        sqlite3_bind_text(cust, 1, at, -1, SQLITE_STATIC);
        sqlite3_bind_text(cust, 2, at, -1, SQLITE_STATIC);
        sqlite3_bind_int(cust, 3, seconds);
        sqlite3_bind_int64(cust, 4, customer);
        sqlite3_step(cust);
        sqlite3_reset(cust);
    };
    sqlite3_int64 customer = 1;
    for (auto _ : state) {
        exec(s.raw, "BEGIN IMMEDIATE");
        sqlite3_bind_int64(ins, 1, customer);
        sqlite3_bind_text(ins, 2, "913810000077", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, "手机去电", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 4, "2025-07-01 09:30:00", -1, SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
        // This becomes the key of the closing update, so it is read before another insert on this
        // connection can replace it.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(s.raw);
        customerUpdate(customer, 0, "2025-07-01 09:30:00");
        exec(s.raw, "COMMIT");
        // A second transaction, as a call's end comes later than its dial. Joining the two would
        // save a commit and make the floor too low.
        exec(s.raw, "BEGIN IMMEDIATE");
        sqlite3_bind_text(end, 1, "00:01:15", -1, SQLITE_STATIC);
        sqlite3_bind_int64(end, 2, id);
        sqlite3_step(end);
        sqlite3_reset(end);
        customerUpdate(customer, 75, "2025-07-01 09:31:15");
        exec(s.raw, "COMMIT");
        customer = customer % kCustomers + 1;
    }
    for (sqlite3_stmt* st : {ins, cust, end})
        sqlite3_finalize(st);
}
BENCHMARK(BM_DialedCallFloor)->Unit(benchmark::kMicrosecond);

void BM_ContactRecords(benchmark::State& state)
{
    Shop& s = shop();
    qint64 customer = 1;
    for (auto _ : state) {
        const auto rows = qv::tel::contactRecords(s.db, customer);
        benchmark::DoNotOptimize(rows.size());
        // Wraps at 4000, not kCustomers, because the fill gives contact records to those ids
        // alone. One in ten of them has nothing but notices, which the floor's query filters out.
        customer = customer % 4000 + 1;
    }
}
BENCHMARK(BM_ContactRecords)->Unit(benchmark::kMicrosecond);

void BM_ContactRecordsFloor(benchmark::State& state)
{
    Shop& s = shop();
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(s.raw,
                       "select CHistoryID, recTime, whoDo, recSubject, howDo, isDone, nextTime, NextContent, recNo "
                       "from s_customHistory where recNo <> 'notice' and recNo <> 'remark' and customId = ? "
                       "order by recTime desc, CHistoryID desc",
                       -1, &q, nullptr);
    sqlite3_int64 customer = 1;
    for (auto _ : state) {
        sqlite3_bind_int64(q, 1, customer);
        size_t n = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            // 9 is the number of columns in the select above and has to follow it.
            for (int c = 0; c < 9; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(q, c));
            ++n;
        }
        // SQLite refuses new bindings on a stepped statement until it is reset, so the next
        // customer's id depends on this.
        sqlite3_reset(q);
        benchmark::DoNotOptimize(n);
        customer = customer % 4000 + 1;
    }
    sqlite3_finalize(q);
}
BENCHMARK(BM_ContactRecordsFloor)->Unit(benchmark::kMicrosecond);

} // namespace
