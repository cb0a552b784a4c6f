// links: qv_customers qv_history qv_platform qv_bench_core_main
// The reminder events a customer's save writes (birthday and service end, each
// replacing the customer's old one), on a calendar of 200,000 events, against the
// raw SQLite floor: the same deletes, id counter and inserts stepped through the
// C interface in one transaction.
#include "BenchDb.h"
#include "BirthdayRules.h"
#include "CustomerRecord.h"
#include "Db.h"
#include "InstallCalendar.h"
#include "ScheduleRules.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Measures what one customer's save costs in reminder events when the calendar is already large.
// fixture() fills a template copy on its first call, and all the benchmarks share it, the floor
// through the raw handle of the same connection. Each iteration takes the next customer and
// replaces the events in a transaction of its own, so the commit is part of the figure. The
// customers wrap around after the last one, which keeps every delete on a customer the fixture has
// filled.
constexpr int kCustomers = 100000; // two events each
// Fixed, so the event dates are the same on every run.
const QDate kToday(2026, 3, 4);

using Fixture = qvbench::TemplateDb;

// Returns a pointer that the static unique_ptr owns until the program ends; callers must not
// delete it.
Fixture* fixture()
{
    static std::unique_ptr<Fixture> f;
    if (f)
        return f.get();
    f = qvbench::openTemplateCopy();
    qv::sched::installCalendarServices();
    // One transaction for all 200,000 inserts; without it each insert would be committed
    // separately.
    qv::db::Transaction t(f->db);
    const int resource = qv::sched::adminResourceId(f->db);
    QSqlQuery q(f->db);
    q.prepare(u"insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, Notes, Category, "
              u"AllDayEvent, AlarmSet, AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, RepeatRangeEnd, "
              u"CustomInterval, UserField0, UserField1, UserField4) values (?, ?, ?, ?, ?, '', 0, 1, 1, 15, 0, "
              u"'1899-12-30 00:00:00', ?, ?, 0, ?, ?, '')"_s);
    // Record ids run without gaps: customer c gets 2c - 1 and 2c, so customer 3 has events 5 and
    // 6.
    qint64 id = 0;
    for (int c = 1; c <= kCustomers; ++c) {
        // Kind 2 is the birthday and kind 3 the service end. Kind and customer number are stored
        // as text in UserField0 and UserField1, the pair by which the floor's delete finds an
        // event.
        for (int kind = 2; kind <= 3; ++kind) {
            // Spreads the events over 365 days. Customer 1 gets 2026-03-05 at 00:01 and at 07:01,
            // each lasting 1740 seconds, or 29 minutes.
            const QDateTime start(kToday.addDays(c % 365), QTime(kind == 2 ? 0 : 7, 1));
            q.addBindValue(++id);
            q.addBindValue(qv::db::toDbText(start));
            q.addBindValue(qv::db::toDbText(start.addSecs(1740)));
            q.addBindValue(resource);
            q.addBindValue(u"客户 %1"_s.arg(c));
            q.addBindValue(kind == 2 ? 6 : 0);
            q.addBindValue(kind == 2 ? u"2056-12-30 00:00:00"_s : u"1899-12-30 00:00:00"_s);
            q.addBindValue(QString::number(kind));
            q.addBindValue(QString::number(c));
            if (!q.exec())
                qvbench::fail(u"insert failed"_s);
        }
    }
    // Drops the template's counter, so seedRecordIds starts from an empty table once the events
    // are committed. It has to run before the floor, which reads its ids from there.
    qv::db::run(f->db, u"delete from RecordIDS"_s);
    t.commit();
    qv::sched::seedRecordIds(f->db);
    return f.get();
}

// Derives everything from the id, so a customer is the same each time round. Customer 1 is born
// 1971-02-02 and ends service on 2026-03-05. Days stay within 1 to 28, so no date is invalid.
qv::customers::CustomerRecord customer(int id, bool lunar)
{
    qv::customers::CustomerRecord r;
    r.customId = id;
    r.customName = u"客户 %1"_s.arg(id);
    r.customBirth = QDateTime(QDate(1970 + id % 40, 1 + id % 12, 1 + id % 28), QTime(0, 0));
    r.userDefField5 = lunar ? u"农历提醒"_s : u"公历提醒"_s;
    r.userDefField4 = u"3"_s;
    r.endDate = QDateTime(kToday.addDays(id % 700), QTime(0, 0));
    return r;
}

void postEvents(benchmark::State& state, bool lunar)
{
    Fixture* f = fixture();
    int id = 0;
    for (auto _ : state) {
        // The remainder runs from 0 to 99,999 and the 1 shifts it to the ids in use: after
        // customer 100,000 comes customer 1.
        const auto r = customer(1 + (id++ % kCustomers), lunar);
        qv::db::Transaction t(f->db);
        qv::customers::postCustomerReminders(f->db, r, true, true, kToday);
        t.commit();
    }
    // The size of the calendar, not the number of events written.
    state.counters["events"] = 2 * kCustomers;
}

void BM_SaveEventsSolar(benchmark::State& state) { postEvents(state, false); }
BENCHMARK(BM_SaveEventsSolar)->Unit(benchmark::kMicrosecond);
void BM_SaveEventsLunar(benchmark::State& state) { postEvents(state, true); }
BENCHMARK(BM_SaveEventsLunar)->Unit(benchmark::kMicrosecond);

// The floor: one transaction, per event the delete by kind and key, the id
// counter, and the insert of every column, through prepared C statements.
void BM_RawSaveEventsFloor(benchmark::State& state)
{
    Fixture* f = fixture();
    // The handle still belongs to the Qt connection, so it is used here but not closed.
    sqlite3* h = qv::db::rawHandle(f->db);
    sqlite3_stmt *del = nullptr, *next = nullptr, *read = nullptr, *ins = nullptr;
    sqlite3_prepare_v2(h, "delete from Events where UserField0 = ? and UserField1 = ?", -1, &del, nullptr);
    sqlite3_prepare_v2(h, "update RecordIDS set EventID = EventID + 1", -1, &next, nullptr);
    sqlite3_prepare_v2(h, "select EventID from RecordIDS", -1, &read, nullptr);
    sqlite3_prepare_v2(h,
                       "insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, Notes, Category, "
                       "AllDayEvent, DingPath, AlarmSet, AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, "
                       "RepeatRangeEnd, CustomInterval, UserField0, UserField1, UserField2, UserField3, UserField4, "
                       "UserField5, UserField6, UserField7, UserField8, UserField9) values (?, ?, ?, 1, ?, ?, 0, 1, "
                       "'', 1, ?, ?, '1899-12-30 00:00:00', ?, ?, 0, ?, ?, '', '', '', '', '', '', '', '')",
                       -1, &ins, nullptr);
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the bind. The callers pass temporaries
    // that are gone before the statement is stepped.
    const auto text = [](sqlite3_stmt* s, int i, const QByteArray& v) {
        sqlite3_bind_text(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    };
    int id = 0;
    for (auto _ : state) {
        const int c = 1 + (id++ % kCustomers);
        const QByteArray key = QByteArray::number(c);
        sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int kind = 2; kind <= 3; ++kind) {
            const QByteArray k = QByteArray::number(kind);
            // A statement that has been stepped must be reset before it can be bound again. Doing
            // it ahead of each use also covers the first round, where it has no effect.
            sqlite3_reset(del);
            text(del, 1, k);
            text(del, 2, key);
            sqlite3_step(del);
            sqlite3_reset(next);
            sqlite3_step(next);
            sqlite3_reset(read);
            sqlite3_step(read);
            // Read after the update above, so it is the raised counter: 41 becomes 42 and the
            // event gets 42.
            const sqlite3_int64 rid = sqlite3_column_int64(read, 0);
            // Kind 2 runs from 00:01 to 00:30, kind 3 from 07:00 to 07:29.
            const QDateTime start(kToday.addDays(c % 365), QTime(kind == 2 ? 0 : 7, kind == 2 ? 1 : 0));
            sqlite3_reset(ins);
            sqlite3_bind_int64(ins, 1, rid);
            text(ins, 2, qv::db::toDbText(start).toUtf8());
            text(ins, 3, qv::db::toDbText(start.addSecs(1740)).toUtf8());
            text(ins, 4, QStringLiteral("客户 %1:生日快乐").arg(c).toUtf8());
            text(ins, 5, kind == 2 ? QByteArray("生日快乐！") : QByteArray());
            // Parameters 6 to 9 depend on the kind: 3, 2, 6 and the 2056 end date for kind 2, and
            // 15, 0, 0 and the 1899 date for kind 3.
            sqlite3_bind_int(ins, 6, kind == 2 ? 3 : 15);
            sqlite3_bind_int(ins, 7, kind == 2 ? 2 : 0);
            sqlite3_bind_int(ins, 8, kind == 2 ? 6 : 0);
            text(ins, 9, kind == 2 ? QByteArray("2056-12-30 00:00:00") : QByteArray("1899-12-30 00:00:00"));
            text(ins, 10, k);
            text(ins, 11, key);
            sqlite3_step(ins);
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    }
    // The connection outlives this function, and SQLite would not close it while statements are
    // still open on it.
    sqlite3_finalize(del);
    sqlite3_finalize(next);
    sqlite3_finalize(read);
    sqlite3_finalize(ins);
    state.counters["events"] = 2 * kCustomers;
}
BENCHMARK(BM_RawSaveEventsFloor)->Unit(benchmark::kMicrosecond);

} // namespace
