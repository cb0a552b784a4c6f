// links: qv_customers qv_history qv_shell qv_schema qv_platform qv_bench_dm
// The batch edit and the batch birthdays on 100,000 generated customers with
// 18-character ID-card numbers and no birthday yet; each figure beside the plain
// SQLite work that gives the same result (the floor):
//   BirthSave   10,000 rows given a solar reminder, saved with their events /
//               the same updates, event deletes, id counter and inserts in one raw transaction
//   EditSave    10,000 edited memo cells saved / the same updates in one raw transaction
//   OpenEdit    TFBatchEdit opens and shows its first rows / the list's count and first page
//   OpenBirth   TFBatchBirth opens: the fills of every customer written back, the
//               first rows shown / the read, the same updates (values worked out
//               beforehand) in one raw transaction, the count and first page
#include "BatchBirth.h"
#include "BatchBirthRules.h"
#include "BatchEdit.h"
#include "BatchEditRules.h"
#include "BenchDb.h"
#include "CalendarServices.h"
#include "CustomerQuery.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "GridEdit.h"
#include "GridKit.h"
#include "InstallCalendar.h"
#include "ProgramDb.h"
#include "UnitDM.h"
#include "UserSettings.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Times the save and the opening of the two batch windows against hand-written SQLite work on the
// same database file. main fills that file once; the program's saves go through programDb(), and
// each floor opens a Raw connection beside it. Both sides change the shared rows, so a benchmark
// finds what the earlier ones left. The saves are registered ahead of the openings, and
// clearBirthdays empties the birthday columns before each opening of the birthday window. Values a
// floor needs are worked out outside its timing.
constexpr int kCustomers = 100000;
// Tied to kCustomers: the memo saves address CustomId = id * 10, so 10,000 rows reach exactly
// customer 100,000. A larger value would send updates to customers that do not exist. main also
// gives birthdays to this many customers.
constexpr int kSaved = 10000;
// Fixed, so that the reminder dates do not depend on the day the benchmark is run.
const QDate kToday(2025, 1, 10);

// A second connection to the file the program has open. It is read-only unless a floor that writes
// passes false.
struct Raw : qvbench::RawConnection {
    explicit Raw(bool readOnly = true) : RawConnection(qvbench::databasePath(), readOnly) {}
};

// The birthday list's statement for a default filter. The floor wraps it as a subquery, once for
// the read and again for the count and the first page.
qv::customers::SqlText birthListed()
{
    return qv::customers::batchBirthStatement(qv::customers::CustomerFilter{},
                                              qv::customers::loadDirectories(qv::programDb()));
}

// ------------------------------------------------------------ the saves

void BM_BirthSave(benchmark::State& state)
{
    // Built once ahead of the loop, so every iteration saves the same two cells for customers 1 to
    // 10,000.
    qv::grid::GridEdits edits;
    for (int id = 1; id <= kSaved; ++id)
        edits.changed.append({id, {{u"userDefField5"_s, u"公历提醒"_s}, {u"userDefField4"_s, u"3"_s}}});
    int events = 0;
    for (auto _ : state)
        events = qv::customers::saveBatchBirthdays(qv::programDb(), edits, kToday);
    state.counters["events"] = events;
}
BENCHMARK(BM_BirthSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BirthSave_RawFloor(benchmark::State& state)
{
    // the events worked out beforehand: per row its two cells, the delete of its old
    // event, the id counter and the insert of the new one
    struct Row {
        QByteArray key, start, end, description;
    };
    // Date arithmetic and text formatting happen here, ahead of the loop, which leaves only SQLite
    // work in the floor's figure.
    std::vector<Row> rows;
    {
        // The block ends the reading connection before the writing one is opened.
        Raw raw;
        qvbench::Stmt q(raw.handle(), "select CustomId, CustomName, CustomBirth from S_CustomInfo where CustomId <= ?");
        q.num(1, kSaved);
        while (q.step()) {
            const int id = sqlite3_column_int(q.get(), 0);
            const QDate birth = qv::db::parseDateTime(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 2)))).date();
            const QDate day = qv::customers::nextSolarBirthday(birth, kToday);
            // The event lasts from 00:01 to 00:30 on the reminder day. Customer 1, born 1951-02-02
            // by the data main writes, gets a description with that date in the brackets after the
            // name.
            rows.push_back({QByteArray::number(id), qv::db::toDbText(QDateTime(day, QTime(0, 1))).toUtf8(),
                            qv::db::toDbText(QDateTime(day, QTime(0, 30))).toUtf8(),
                            (QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1)))
                             + u":生日快乐[公历"_s + qv::formatShortDate(birth) + u"]"_s)
                                .toUtf8()});
        }
    }
    Raw raw(false);
    sqlite3* h = raw.handle();
    for (auto _ : state) {
        // Takes the write lock at once instead of at the first update, so no other connection can
        // write between the counter's update and its read.
        qvbench::exec(h, "begin immediate");
        {
            // The six statements are prepared once per iteration, inside the timing, and then
            // reused for all rows. The braces around them end their lifetime before the commit.
            qvbench::Stmt kind(h, "update S_CustomInfo set userDefField5 = ? where CustomId = ?");
            qvbench::Stmt ahead(h, "update S_CustomInfo set userDefField4 = ? where CustomId = ?");
            // Matches the UserField0 and UserField1 values that the insert below writes. From the
            // second iteration on it removes the event of the one before, so the table does not
            // grow with the iterations.
            qvbench::Stmt del(h, "delete from Events where UserField0 = '2' and UserField1 = ?");
            // The counter is raised first and read afterwards, so the new value is the event's id:
            // 41 becomes 42 and the event gets 42. This relies on RecordIDS holding a single row.
            qvbench::Stmt next(h, "update RecordIDS set EventID = EventID + 1");
            qvbench::Stmt read(h, "select EventID from RecordIDS");
            qvbench::Stmt ins(h,
                              "insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, Notes, "
                              "Category, AllDayEvent, DingPath, AlarmSet, AlarmAdvance, AlarmAdvanceType, SnoozeTime, "
                              "RepeatCode, RepeatRangeEnd, CustomInterval, UserField0, UserField1, UserField2, "
                              "UserField3, UserField4, UserField5, UserField6, UserField7, UserField8, UserField9) "
                              "values (?, ?, ?, 1, ?, '生日快乐！', 0, 1, '', 1, 3, 2, '1899-12-30 00:00:00', 6, "
                              "'2056-12-30 00:00:00', 0, '2', ?, '', '', '', '', '', '', '', '')");
            for (const Row& r : rows) {
                // Each cell has its own update, so a row costs two updates of S_CustomInfo, not
                // one that sets both columns.
                kind.text(1, QByteArray("公历提醒"));
                kind.text(2, r.key);
                kind.step();
                kind.done();
                ahead.text(1, QByteArray("3"));
                ahead.text(2, r.key);
                ahead.step();
                ahead.done();
                del.text(1, r.key);
                del.step();
                del.done();
                next.step();
                next.done();
                read.step();
                // Fetched before done(), while the statement still stands on its row.
                const sqlite3_int64 rid = sqlite3_column_int64(read.get(), 0);
                read.done();
                ins.num(1, rid);
                ins.text(2, r.start);
                ins.text(3, r.end);
                ins.text(4, r.description);
                ins.text(5, r.key);
                ins.step();
                ins.done();
            }
        }
        qvbench::exec(h, "commit");
    }
    state.counters["events"] = double(rows.size());
}
BENCHMARK(BM_BirthSave_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EditSave(benchmark::State& state)
{
    // Goes into the memo text so that every iteration changes the stored value: customer 10 gets
    // "备注 1 0" first and "备注 1 1" next.
    int round = 0;
    int cells = 0;
    for (auto _ : state) {
        // Building the 10,000 edits is kept out of the figure.
        state.PauseTiming();
        qv::grid::GridEdits edits;
        for (int id = 1; id <= kSaved; ++id)
            edits.changed.append({id * 10, {{u"CustomMemo"_s, u"备注 %1 %2"_s.arg(id).arg(round)}}});
        ++round;
        state.ResumeTiming();
        cells = qv::customers::saveBatchEdit(qv::programDb(), edits);
    }
    state.counters["cells"] = cells;
}
BENCHMARK(BM_EditSave)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EditSave_RawFloor(benchmark::State& state)
{
    Raw raw(false);
    sqlite3* h = raw.handle();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The "r" before the round keeps these texts different from those BM_EditSave leaves
        // behind, so the first iteration changes every cell too.
        std::vector<QByteArray> memos;
        for (int id = 1; id <= kSaved; ++id)
            memos.push_back(u"备注 %1 r%2"_s.arg(id).arg(round).toUtf8());
        ++round;
        state.ResumeTiming();
        qvbench::exec(h, "begin immediate");
        {
            qvbench::Stmt u(h, "update S_CustomInfo set CustomMemo = ? where CustomId = ?");
            for (int id = 1; id <= kSaved; ++id) {
                // memos counts from 0 and id from 1: id 1 takes memos[0] and writes it to customer
                // 10.
                u.text(1, memos[size_t(id - 1)]);
                u.num(2, id * 10);
                u.step();
                u.done();
            }
        }
        qvbench::exec(h, "commit");
    }
    state.counters["cells"] = kSaved;
}
BENCHMARK(BM_EditSave_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

// ------------------------------------------------------------ the openings

void BM_OpenEdit(benchmark::State& state)
{
    const auto tree = qv::customers::loadDirectories(qv::programDb()); // the maintenance window's own
    for (auto _ : state) {
        // On the heap so that the delete can be placed where the timer is stopped.
        auto* w = new TFBatchEdit(nullptr);
        w->SetAdoSql(qv::customers::CustomerFilter{}, tree);
        w->resize(1100, 600);
        w->show();
        // show() by itself does not paint, as painting waits for the event loop. Asking the model
        // for the rows puts their loading into the figure.
        qvbench::readFirstRows(*w->editModel());
        state.PauseTiming(); // closing the window is not part of its opening
        delete w;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEdit)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OpenEdit_RawFloor(benchmark::State& state)
{
    const qv::customers::SqlText s = qv::customers::batchEditStatement(qv::customers::CustomerFilter{},
                                                                       qv::customers::loadDirectories(qv::programDb()));
    Raw raw;
    for (auto _ : state) {
        // The list's statement becomes a subquery, so its own parameters serve the count and the
        // page unchanged. DoNotOptimize keeps the results from being discarded as unused.
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + s.sql + u')', s.params));
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + s.sql + u") order by CustomId limit 200"_s, s.params));
    }
}
BENCHMARK(BM_OpenEdit_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

// Resets every customer, including the 10,000 that main gave birthdays and the reminder cells the
// saves wrote. Without it only the first opening would find birthdays to fill in. The connection
// is local, so it is gone before the caller goes on.
void clearBirthdays()
{
    Raw raw(false);
    qvbench::exec(raw.handle(), "update S_CustomInfo set CustomBirth = null, CnBirthYear = null, CnBirthMonth = null, "
                                "CnBirthDay = null, userDefField5 = null, userDefField4 = null");
}

void BM_OpenBirth(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearBirthdays();
        state.ResumeTiming();
        auto* w = new TFBatchBirth(nullptr);
        // The directories are loaded inside the timing here, while BM_OpenEdit loads them once
        // before its loop.
        w->setBirthSql(qv::customers::CustomerFilter{}, qv::customers::loadDirectories(qv::programDb()));
        w->resize(1100, 600);
        w->show();
        qvbench::readFirstRows(*w->editModel());
        // The timer is running, so unlike in BM_OpenEdit this figure includes destroying the
        // window.
        delete w;
    }
}
BENCHMARK(BM_OpenBirth)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenBirth_RawFloor(benchmark::State& state)
{
    const qv::customers::SqlText s = birthListed();
    // the fills worked out beforehand: the birthday and lunar fields of every number
    struct Fill {
        // The key and the new values of one update: the birthday as database text, and the lunar
        // year, month and day as numbers.
        int id;
        QByteArray birth;
        int y, m, d;
    };
    std::vector<Fill> fills;
    {
        Raw raw;
        // No condition, so every customer gets a prepared fill whether or not the list would show
        // it.
        qvbench::Stmt q(raw.handle(), "select CustomId, PersonId from S_CustomInfo");
        while (q.step()) {
            const QDate b = qv::customers::idCardBirthday(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1))));
            const auto l = qv::customers::lunarFields(b);
            fills.push_back({sqlite3_column_int(q.get(), 0), qv::db::toDbText(b).toUtf8(), l.year, l.month, l.day});
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        clearBirthdays();
        // Opened after the reset and with the timer stopped, so neither the clearing nor the
        // connecting is timed.
        Raw raw(false);
        sqlite3* h = raw.handle();
        state.ResumeTiming();
        qvbench::exec(h, "begin immediate");
        {
            // The rows are read only for the cost of reading them: the updates take their values
            // from fills. The read is finished before the first update changes the table it reads.
            qvbench::Stmt read(h, u"select CustomId, PersonId, CustomBirth, CnBirthYear, CnBirthMonth, CnBirthDay "
                                  u"from ("_s + s.sql + u')');
            read.bindAll(s.params);
            read.readAll();
            qvbench::Stmt u(h, "update S_CustomInfo set CustomBirth = ?, CnBirthYear = ?, CnBirthMonth = ?, "
                               "CnBirthDay = ? where CustomId = ?");
            for (const Fill& f : fills) {
                u.text(1, f.birth);
                u.num(2, f.y);
                u.num(3, f.m);
                u.num(4, f.d);
                u.num(5, f.id);
                u.step();
                u.done();
            }
        }
        qvbench::exec(h, "commit");
        // Runs after the commit, so the count and the page see the filled birthdays.
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + s.sql + u')', s.params));
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + s.sql + u") order by CustomId limit 200"_s, s.params));
    }
}
BENCHMARK(BM_OpenBirth_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        qv::sched::installCalendarServices();
        const QSqlDatabase db = dm.ADOConn();
        // The benchmarks address customers directly by CustomId, from 1 up to kCustomers, so the
        // generated ids have to cover that range without gaps.
        qvbench::CustomerOptions o;
        o.nodeId = 1;
        o.numberIsId = true;
        // SQL expressions over the row number i. Row 1 gets mobile number 13000000001 and ID
        // number 11010519510202001X. Days stop at 28, so each one exists in every month.
        o.columns = {
            {u"mobileNo"_s, u"'13' || printf('%09d', i)"_s},
            {u"PersonId"_s, u"'110105' || (1950 + i % 50) || printf('%02d', 1 + i % 12) || printf('%02d', 1 + i % 28) "
                            "|| '001X'"_s},
        };
        qvbench::makeCustomers(db, kCustomers, o);
        // the saved rows have their birthdays
        qv::db::run(db, u"update S_CustomInfo set CustomBirth = (1950 + CustomId % 50) || printf('-%02d-%02d', "
                        "1 + CustomId % 12, 1 + CustomId % 28) || ' 00:00:00' where CustomId <= ?"_s,
                    {kSaved});
        // Gathers the planner's statistics once the rows are in place, so queries are planned for
        // the real table sizes.
        qv::db::run(db, u"analyze"_s);
    });
}
