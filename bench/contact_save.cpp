// links: qv_history qv_platform qv_bench_core_main
// Saving a new contact record with its next-contact reminder on a database of
// 300,000 contact records, 5,000 customers and 100,000 reminder events: the serial
// (old serials checked, the largest read), the row, the customer's last contact
// date, the company, and the reminder event replaced, in one transaction. The
// raw SQLite floor runs the same statements, prepared once, through the C
// interface in one transaction.
#include "BenchDb.h"
#include "ContactRecords.h"
#include "Db.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRecords = 300000;
constexpr int kCustomers = 5000;
constexpr int kEvents = 100000;

using Fixture = qvbench::TemplateDb;

// Passes a failed insert to qvbench::fail, so that no timing is taken on a half-filled database
// without notice.
void must(QSqlQuery& q)
{
    if (!q.exec())
        qvbench::fail(u"fixture insert failed"_s);
}

// Filled once and shared by both benchmarks. The records and events they save are not removed, so
// the one that runs second works on larger tables.
Fixture* fixture()
{
    static std::unique_ptr<Fixture> f;
    if (f)
        return f.get();
    f = qvbench::openTemplateCopy();
    qv::db::Transaction t(f->db);
    qvbench::CustomerOptions customers;
    customers.numberIsId = true;
    customers.columns = {{u"CustomCompany"_s, u"'公司' || (i % 700)"_s}};
    qvbench::makeCustomers(f->db, kCustomers, customers);
    QSqlQuery h(f->db);
    h.prepare(u"insert into S_CustomHistory (CustomId, recNo, recTime, recSubject, nextTime) values (?, ?, ?, ?, ?)"_s);
    const QDate day0(2020, 1, 1);
    for (int i = 1; i <= kRecords; ++i) {
        // Customers 1 to 5000 take turns, which gives each 60 records.
        h.addBindValue(1 + i % kCustomers);
        // Every 50th record has a word in place of a serial: i = 50 gives "remark", i = 100
        // "notice", i = 51 "0000051". The largest serial is therefore "0299999", as 300000 falls
        // on "notice".
        h.addBindValue(i % 50 == 0 ? (i % 100 == 0 ? u"notice"_s : u"remark"_s) : u"%1"_s.arg(i, 7, 10, QLatin1Char('0')));
        // 200 records a day, so the last one is dated 1,500 days after the first of January 2020,
        // on 2024-02-09, before the day used by the saves.
        h.addBindValue(qv::db::toDbText(day0.addDays(i / 200)));
        h.addBindValue(u"回访"_s);
        h.addBindValue(qv::db::toDbText(QDateTime(day0.addDays(i / 200 + 7), QTime(9, 0))));
        must(h);
    }
    QSqlQuery e(f->db);
    e.prepare(u"insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, AlarmSet, AlarmAdvance, "
              u"AlarmAdvanceType, UserField0, UserField1) values (?, ?, ?, 1, '提醒', 1, 15, 0, '1', ?)"_s);
    for (int i = 1; i <= kEvents; ++i) {
        e.addBindValue(i);
        e.addBindValue(qv::db::toDbText(QDateTime(day0.addDays(i / 60), QTime(9, 0))));
        e.addBindValue(qv::db::toDbText(QDateTime(day0.addDays(i / 60), QTime(9, 30))));
        // The keys are the multiples of 3 up to 300000, stored as text like the record ids that
        // the saves put there.
        e.addBindValue(QString::number(i * 3));
        must(e);
    }
    qv::db::run(f->db, u"insert or ignore into Resources (ResourceID, Description, ResourceActive) values (1, 'Admin', 1)"_s);
    // The table is emptied first so that it holds exactly one counter row. It starts at the last
    // event id used, and the first save gets 100001.
    qv::db::run(f->db, u"delete from RecordIDS"_s);
    qv::db::run(f->db, u"insert into RecordIDS (ResourceID, EventID) values (1, ?)"_s, {kEvents});
    t.commit();
    return f.get();
}

void BM_SaveNewContact(benchmark::State& state)
{
    Fixture* f = fixture();
    int n = 0;
    for (auto _ : state) {
        qv::history::ContactRecord r;
        // Goes round the customers: n = 4999 gives 5000 and n = 5000 gives 1 again.
        r.CustomId = 1 + n % kCustomers;
        r.whoDo = u"admin"_s;
        r.recTime = QDate(2024, 3, 1);
        r.recSubject = u"报价"_s;
        r.nextTime = QDateTime(QDate(2024, 3, 8), QTime(9, 0));
        r.NextContent = u"回访"_s;
        qv::history::SaveRequest req;
        // Both flags are set so that the save has a new record to insert and a reminder to write.
        req.isNew = req.reminderChanged = true;
        req.shownName = u"客户"_s;
        req.today = QDate(2024, 3, 1);
        benchmark::DoNotOptimize(qv::history::saveContactRecord(f->db, r, req));
        ++n;
    }
}
BENCHMARK(BM_SaveNewContact)->Unit(benchmark::kMicrosecond);

using Raw = qvbench::Stmt;

// The floor: the same statements stepped through the C interface.
void BM_RawSaveNewContactFloor(benchmark::State& state)
{
    Fixture* f = fixture();
    sqlite3* h = qv::db::rawHandle(f->db);
    // All statements are prepared before the loop, even the begin and commit, so only binding and
    // stepping are measured.
    Raw begin(h, "BEGIN IMMEDIATE"), commit(h, "COMMIT");
    // The count is not used; the statement is stepped because its cost belongs to the save.
    Raw oldSerials(h, "select count(*) from S_CustomHistory where length(recNo) = 12");
    // The two words must be left out: letters sort after digits, so max would otherwise return
    // "remark", which converts to 0.
    Raw maxSerial(h, "select max(recNo) from S_CustomHistory where recNo <> 'notice' and recNo <> 'remark'");
    Raw insert(h, "insert into S_CustomHistory (CustomId, recNo, whoDo, recTime, recSubject, howDo, recContent, "
                  "isDone, nextTime, NextContent) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Raw lastTrace(h, "update S_CustomInfo set LastTraceDate = ?, alarmDate = ? where customId = ?");
    Raw company(h, "select customCompany from S_CustomInfo where customId = ?");
    Raw delEvent(h, "delete from Events where UserField0 = ? and UserField1 = ?");
    Raw resource(h, "select ResourceID from Resources where Description = 'Admin' order by ResourceID limit 1");
    Raw nextId(h, "update RecordIDS set EventID = EventID + 1");
    Raw readId(h, "select EventID from RecordIDS");
    Raw addEvent(h, "insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, Notes, Category, "
                    "AllDayEvent, DingPath, AlarmSet, AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, "
                    "RepeatRangeEnd, CustomInterval, UserField0, UserField1, UserField4) values "
                    "(?, ?, ?, ?, ?, ?, 0, 0, '', 1, 15, 0, '1899-12-30 00:00:00', 0, '1899-12-30 00:00:00', 0, '1', ?, '')");
    int n = 0;
    for (auto _ : state) {
        const int customer = 1 + n % kCustomers;
        begin.step();
        begin.done();
        oldSerials.step();
        oldSerials.done();
        maxSerial.step();
        // The number is taken before done(), because SQLite's text pointer does not survive a
        // reset. With no serial at all the result is 0 and the first serial becomes "0000001".
        const qint64 max = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(maxSerial.get(), 0))).toLongLong();
        maxSerial.done();
        // Padding to seven digits makes text order equal number order, which max(recNo) relies on:
        // 299999 + 1 becomes "0300000". This holds up to 9999999.
        const QByteArray serial = QByteArray::number(max + 1).rightJustified(7, '0');
        insert.num(1, customer);
        insert.text(2, serial);
        insert.text(3, "admin");
        insert.text(4, "2024-03-01 00:00:00");
        insert.text(5, "报价");
        insert.text(6, "");
        insert.text(7, "");
        insert.num(8, 1);
        insert.text(9, "2024-03-08 09:00:00");
        insert.text(10, "回访");
        insert.step();
        insert.done();
        // Must be read before the event is inserted, since that insert would replace the value.
        const sqlite3_int64 historyId = sqlite3_last_insert_rowid(h);
        lastTrace.text(1, "2024-03-01 00:00:00");
        lastTrace.text(2, "2024-03-01 00:00:00");
        lastTrace.num(3, customer);
        lastTrace.step();
        lastTrace.done();
        company.num(1, customer);
        company.step();
        // QByteArray copies the text, so the name stays valid after the statement is done; a null
        // company becomes empty text.
        const QByteArray co(reinterpret_cast<const char*>(sqlite3_column_text(company.get(), 0)));
        company.done();
        const QByteArray key = QByteArray::number(historyId);
        // The delete comes before the insert so that a record keeps one reminder. A new record's
        // id lies above the fixture's keys, so here it looks and finds nothing.
        delEvent.text(1, "1");
        delEvent.text(2, key);
        delEvent.step();
        delEvent.done();
        resource.step();
        const sqlite3_int64 res = sqlite3_column_int64(resource.get(), 0);
        resource.done();
        // Raising the counter before reading it yields an id not yet used. The write lock from
        // BEGIN IMMEDIATE keeps other connections from taking the same one in between.
        nextId.step();
        nextId.done();
        readId.step();
        const sqlite3_int64 eventId = sqlite3_column_int64(readId.get(), 0);
        readId.done();
        addEvent.num(1, eventId);
        addEvent.text(2, "2024-03-08 09:00:00");
        // Half an hour after the start, like the fixture's events.
        addEvent.text(3, "2024-03-08 09:30:00");
        addEvent.num(4, res);
        addEvent.text(5, co + "客户：提醒您联系");
        addEvent.text(6, "回访");
        addEvent.text(7, key);
        addEvent.step();
        addEvent.done();
        commit.step();
        commit.done();
        ++n;
    }
}
BENCHMARK(BM_RawSaveNewContactFloor)->Unit(benchmark::kMicrosecond);

} // namespace
