// links: qv_history qv_platform qv_bench_core_main
// The alarm scan of every minute on a calendar of 200,000 events (birthdays,
// contact reminders, service ends, special reminders), against the raw SQLite
// floor: the same statements stepped through the C interface, reading every
// column of the due rows. A single full-table statement is measured too, to
// show what the index saves.
#include "BenchDb.h"
#include "Db.h"
#include "ScheduleRules.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QRandomGenerator>
#include <QSqlDatabase>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEvents = 200000;
const QDateTime kNow(QDate(2025, 6, 16), QTime(10, 0));

struct Fixture {
    std::unique_ptr<qvbench::TemplateDb> copy;
    QSqlDatabase db;
    int due = 0;
};

Fixture* fixture()
{
    static std::unique_ptr<Fixture> f;
    if (f)
        return f.get();
    f = std::make_unique<Fixture>();
    f->copy = qvbench::openTemplateCopy();
    f->db = f->copy->db;
    QRandomGenerator rng(7);
    qv::db::Transaction t(f->db);
    QSqlQuery q(f->db);
    q.prepare(u"insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, Notes, Category, "
              u"AllDayEvent, AlarmSet, AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, RepeatRangeEnd, "
              u"CustomInterval, UserField0, UserField1, UserField4) values (?, ?, ?, 1, ?, '', 0, ?, ?, ?, ?, "
              u"'1899-12-30 00:00:00', ?, ?, 0, ?, ?, '')"_s);
    for (int i = 1; i <= kEvents; ++i) {
        const int kind = i % 10 < 5 ? 2 : i % 10 < 8 ? 1 : i % 10 < 9 ? 3 : 4 + i % 2;
        // birthdays and yearly reminders: the next occurrence within a year; the
        // others: a year back to a year ahead, the past ones mostly cleared
        const qint64 days = kind == 2 || kind == 5 ? qint64(rng.bounded(365)) : qint64(rng.bounded(730)) - 365;
        const QDateTime start = kNow.addDays(days).addSecs(qint64(rng.bounded(24 * 60)) * 60 - 10 * 3600);
        const bool armed = days >= 0 || rng.bounded(1000) == 0;
        const int advDays = kind == 1 ? 0 : int(rng.bounded(8));
        q.addBindValue(i);
        q.addBindValue(qv::db::toDbText(start));
        q.addBindValue(qv::db::toDbText(start.addSecs(1800)));
        q.addBindValue(u"提醒 %1"_s.arg(i));
        q.addBindValue(kind != 1);
        q.addBindValue(armed);
        q.addBindValue(advDays == 0 ? 15 : advDays);
        q.addBindValue(advDays == 0 ? 0 : 2);
        q.addBindValue(kind == 2 || kind == 5 ? 6 : 0);
        q.addBindValue(kind == 2 || kind == 5 ? u"2055-12-30 00:00:00"_s : u"1899-12-30 00:00:00"_s);
        q.addBindValue(QString::number(kind));
        q.addBindValue(QString::number(i));
        if (!q.exec())
            qvbench::fail(u"insert failed"_s);
    }
    t.commit();
    f->due = int(qv::sched::dueEvents(f->db, 1, kNow).size());
    return f.get();
}

void BM_DueScan(benchmark::State& state)
{
    Fixture* f = fixture();
    size_t n = 0;
    for (auto _ : state) {
        const auto due = qv::sched::dueEvents(f->db, 1, kNow);
        n = due.size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["due"] = double(n);
    state.counters["events"] = kEvents;
}
BENCHMARK(BM_DueScan)->Unit(benchmark::kMillisecond);

// The floor: the same two statements, prepared once, stepped through the C
// interface, every column of each due row read.
void BM_RawDueScanFloor(benchmark::State& state)
{
    Fixture* f = fixture();
    qvbench::RawDueScan scan(qv::db::rawHandle(f->db));
    int n = 0;
    for (auto _ : state) {
        n = scan.run(kNow, 1, [](sqlite3_stmt* rows) {
            for (int c = 0; c < 26; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(rows, c));
        });
    }
    state.counters["due"] = n;
}
BENCHMARK(BM_RawDueScanFloor)->Unit(benchmark::kMillisecond);

// For comparison: one statement over the whole table, the alarm moment computed
// per row (what the scan would cost without the index).
void BM_RawFullTableScan(benchmark::State& state)
{
    Fixture* f = fixture();
    sqlite3* h = qv::db::rawHandle(f->db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "select * from Events where AlarmSet = 1 and ResourceID = 1 and "
                       "datetime(StartTime, '-' || (AlarmAdvance * case AlarmAdvanceType when 2 then 1440 "
                       "when 1 then 60 else 1 end) || ' minutes') <= ?1 and (SnoozeTime is null or SnoozeTime <= ?1)",
                       -1, &st, nullptr);
    const QByteArray nowText = qv::db::toDbText(kNow).toUtf8();
    int n = 0;
    for (auto _ : state) {
        n = 0;
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, nowText.constData(), int(nowText.size()), SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            ++n;
    }
    sqlite3_finalize(st);
    state.counters["due"] = n;
}
BENCHMARK(BM_RawFullTableScan)->Unit(benchmark::kMillisecond);

} // namespace
