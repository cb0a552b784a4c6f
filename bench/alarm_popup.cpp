// links: qv_history qv_shell qv_bench_dm
// The minute's alarm scan with its pop-up on a calendar of 10,000 events, 3,000 of
// them due and not cleared: the schedule window's engine finds the due events,
// keeps them in the due list and fills the reminder pop-up once. Then one due event
// deleted and one edited with the due list full. The floor, in the
// same run: the raw SQLite due statements stepped through the C interface plus a
// bare table widget filled with the same rows.
#include "BenchDb.h"
#include "Clock.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "MySch.h"
#include "NoticeWin.h"
#include "ScheduleRules.h"
#include "UnitDM.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QHeaderView>
#include <QSqlQuery>
#include <QTableWidget>


using namespace Qt::StringLiterals;

namespace {

constexpr int kEvents = 10000;
constexpr int kDue = 3000;
const QDateTime kNow(QDate(2025, 6, 16), QTime(10, 0));

void fill(TDM_ADOConn& dm)
{
    const QSqlDatabase db = dm.ADOConn();
    qv::db::Transaction t(db);
    QSqlQuery q(db);
    q.prepare(u"insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, Notes, Category, "
              u"AllDayEvent, AlarmSet, AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, RepeatRangeEnd, "
              u"CustomInterval, UserField0, UserField1, UserField4) values (?, ?, ?, 1, ?, '', 0, ?, 1, ?, ?, "
              u"'1899-12-30 00:00:00', ?, ?, 0, ?, ?, '')"_s);
    for (int i = 1; i <= kEvents; ++i) {
        const int kind = 1 + i % 5;
        // the first kDue are due (a day to a month back), the others lie ahead
        const QDateTime start = i <= kDue ? kNow.addDays(-1 - i % 30).addSecs(-(i % 600) * 60)
                                          : kNow.addDays(2 + i % 300).addSecs((i % 600) * 60);
        const bool yearly = kind == 2 || kind == 5;
        q.addBindValue(i);
        q.addBindValue(qv::db::toDbText(start));
        q.addBindValue(qv::db::toDbText(start.addSecs(1800)));
        q.addBindValue(kind == 2 ? u"客户%1的生日"_s.arg(i) : u"提醒事项 %1"_s.arg(i));
        q.addBindValue(kind != 1);
        q.addBindValue(kind == 1 ? 15 : 1);
        q.addBindValue(kind == 1 ? 0 : 2);
        q.addBindValue(yearly ? 6 : 0);
        q.addBindValue(yearly ? u"2055-12-30 00:00:00"_s : u"1899-12-30 00:00:00"_s);
        q.addBindValue(QString::number(kind));
        q.addBindValue(QString::number(i));
        if (!q.exec())
            qvbench::fail(u"insert failed"_s);
    }
    t.commit();
}

// The schedule window on the data module, its pop-up hook showing the real
// pop-up; the program clock at kNow.
TFMySch* schedule()
{
    static TFMySch* w = [] {
        qv::Clock::setFixed(kNow);
        TFMySch::NoticeHook hook;
        hook.exists = [] { return FNoticeWin != nullptr; };
        hook.show = [](const QList<QStringList>& rows, bool rebuild) { TFNoticeWin::present(rows, rebuild); };
        TFMySch::setNoticeHook(hook);
        auto* s = new TFMySch;
        s->engine()->stop();
        return s;
    }();
    return w;
}

// A scan as the minute's timer runs it: the due events, the due list, the pop-up
// filled once. The due list is already full, as it is from the second minute on.
void BM_AlarmScanWithPopup(benchmark::State& state)
{
    TFMySch* w = schedule();
    w->engine()->tick();
    int due = 0;
    for (auto _ : state) {
        due = w->engine()->tick();
        QCoreApplication::processEvents();
    }
    if (due != kDue || !FNoticeWin || FNoticeWin->reminderCount() != kDue)
        state.SkipWithError("the pop-up does not show every due reminder");
    state.counters["due"] = due;
    state.counters["events"] = kEvents;
}
BENCHMARK(BM_AlarmScanWithPopup)->Unit(benchmark::kMillisecond);

// The first scan: the due list starts empty and the pop-up is made.
void BM_FirstAlarmScanWithPopup(benchmark::State& state)
{
    TFMySch* w = schedule();
    for (auto _ : state) {
        state.PauseTiming();
        w->engine()->clearDueList();
        delete FNoticeWin;
        state.ResumeTiming();
        w->engine()->tick();
        QCoreApplication::processEvents();
    }
    state.counters["due"] = double(w->dueList().size());
}
BENCHMARK(BM_FirstAlarmScanWithPopup)->Unit(benchmark::kMillisecond);

// The floor: the same due statements prepared once and stepped through the C
// interface, every column read, and a bare table widget filled with the rows'
// texts (seven columns, as the pop-up's grid).
void BM_RawDueScanAndTableFloor(benchmark::State& state)
{
    schedule();
    qvbench::RawDueScan scan(qv::db::rawHandle(DM_ADOConn->ADOConn()));
    QTableWidget table;
    table.setColumnCount(7);
    table.resize(560, 360);
    table.show();
    int n = 0;
    for (auto _ : state) {
        QList<QStringList> texts;
        scan.run(kNow, 1, [&](sqlite3_stmt* rows) {
            auto text = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, c))); };
            texts << QStringList{text(0), text(4), text(1), text(16), text(17), text(1), QString()};
        });
        table.clearContents();
        table.setRowCount(int(texts.size()));
        for (int r = 0; r < texts.size(); ++r)
            for (int c = 0; c < 7; ++c)
                table.setItem(r, c, new QTableWidgetItem(texts[r][c]));
        QCoreApplication::processEvents();
        n = int(texts.size());
    }
    state.counters["due"] = n;
}
BENCHMARK(BM_RawDueScanAndTableFloor)->Unit(benchmark::kMillisecond);

// One due event deleted in the calendar (the rules' delete, then the views and the
// due list as the window has them after it) while 3,000 reminders are due and the
// pop-up shows them: that event's entry alone is read again and the pop-up refilled.
// Between runs the event is put back, unmeasured.
void BM_DeleteOneOfManyDueEvents(benchmark::State& state)
{
    TFMySch* w = schedule();
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    w->engine()->tick();
    qv::db::run(db, u"create temp table if not exists EventKept as select * from Events where 0"_s);
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 id = w->dueList()[w->dueList().size() / 2].id.toLongLong();
        qv::db::run(db, u"insert into EventKept select * from Events where RecordID = ?"_s, {id});
        state.ResumeTiming();
        qv::sched::deleteEvent(db, id);
        w->eventChanged(id);
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (w->engine()->indexOf(QString::number(id)) >= 0)
            state.SkipWithError("the deleted event stays in the due list");
        qv::db::run(db, u"insert into Events select * from EventKept"_s);
        qv::db::run(db, u"delete from EventKept"_s);
        w->engine()->alert({*qv::sched::loadEvent(db, id)});
        state.ResumeTiming();
    }
    state.counters["due"] = double(w->dueList().size());
}
BENCHMARK(BM_DeleteOneOfManyDueEvents)->Unit(benchmark::kMillisecond);

// One due event edited (its text changed and saved by the rules), then the views
// and its due-list entry read again and the pop-up refilled.
void BM_EditOneOfManyDueEvents(benchmark::State& state)
{
    TFMySch* w = schedule();
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    w->engine()->tick();
    int n = 0;
    for (auto _ : state) {
        const qint64 id = w->dueList()[w->dueList().size() / 3].id.toLongLong();
        auto ev = qv::sched::loadEvent(db, id);
        ev->Description = u"改过的提醒 %1"_s.arg(++n);
        qv::sched::updateEvent(db, *ev);
        w->eventChanged(id);
        QCoreApplication::processEvents();
    }
    if (!FNoticeWin || FNoticeWin->reminderCount() != int(w->dueList().size()))
        state.SkipWithError("the pop-up does not show the due list");
    state.counters["due"] = double(w->dueList().size());
}
BENCHMARK(BM_EditOneOfManyDueEvents)->Unit(benchmark::kMillisecond);

// The floor of both: the raw statements of one change stepped through the C
// interface (the event read, its row deleted and put back, or updated), and the
// one row read again.
void BM_RawOneEventChangeFloor(benchmark::State& state)
{
    schedule();
    sqlite3* h = qv::db::rawHandle(DM_ADOConn->ADOConn());
    qvbench::exec(h, "create temp table if not exists EventRaw as select * from Events where 0");
    qvbench::Stmt read(h, "select * from Events where RecordID = ?");
    qvbench::Stmt keep(h, "insert into EventRaw select * from Events where RecordID = ?");
    qvbench::Stmt remove(h, "delete from Events where RecordID = ?");
    qvbench::Stmt back(h, "insert into Events select * from EventRaw");
    qvbench::Stmt forget(h, "delete from EventRaw");
    qvbench::Stmt update(h, "update Events set Description = ? where RecordID = ?");
    const long long id = kDue / 2;
    int n = 0;
    const auto step = [](qvbench::Stmt& st, long long bound, bool rows) {
        if (bound >= 0)
            st.num(1, bound);
        st.readAll(rows);
        st.done();
    };
    for (auto _ : state) {
        step(read, id, true);
        step(keep, id, false);
        step(remove, id, false);
        step(back, -1, false);
        step(forget, -1, false);
        update.text(1, QByteArray("改过的提醒 ") + QByteArray::number(++n));
        update.num(2, id);
        update.readAll(false);
        update.done();
        step(read, id, true);
    }
}
BENCHMARK(BM_RawOneEventChangeFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, fill);
}
