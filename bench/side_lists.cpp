// links: qv_customers qv_history qv_shell qv_bench_core_main
// The customer editor's lower lists on 20,000 customers with 200,000 history rows
// and 60,000 sale lines: opening a list (count and first page of the grid) and
// deleting a contact record with its reminder event, each beside the raw SQLite
// statements doing the same work.
#include "BenchDb.h"
#include "CustomerSideLists.h"
#include "Db.h"
#include "GridKit.h"
#include "InstallCalendar.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <sqlite3.h>

namespace {

constexpr int kCustomers = 20000;
constexpr int kHistoryPerCustomer = 10;
constexpr int kCustomer = 777;       // the customer the editor shows
constexpr int kHisOfCustomer = 3000; // its contact records
// The setup adds twice this number, one block for each of the two delete benchmarks.
constexpr int kDeletable = 1000;     // further contact records of it, deleted one per iteration

// Fills the database on the first call and returns the same connection afterwards. The benchmarks
// call it before their loops to keep the filling out of the timing. Code inside the initialiser
// must use d, as a call to database() there would re-enter a static still being initialised.
QSqlDatabase& database()
{
    // Declared before db, which is built from it and is therefore destroyed first.
    static const std::unique_ptr<qvbench::TemplateDb> copy = qvbench::openTemplateCopy(QStringLiteral("MassNote.emp"));
    static QSqlDatabase db = [] {
        QSqlDatabase d = copy->db;
        qv::sched::installCalendarServices(); // a record's reminder event goes through the calendar
        // One transaction around all the inserts; otherwise each row would be committed on its
        // own.
        qv::db::Transaction t(d);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        // 2,000 company names, each shared by ten customers.
        customers.columns = {{QStringLiteral("CustomCompany"), QStringLiteral("'公司' || (i % 2000)")}};
        qvbench::makeCustomers(d, kCustomers, customers);
        QSqlQuery h(d);
        h.prepare(QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime, recSubject) values (?, ?, ?, ?)"));
        auto his = [&](int customId, const QString& recNo, int n) {
            h.addBindValue(customId);
            h.addBindValue(recNo);
            // The day stays within 1 to 28, so it is valid in each month: n = 200,000 gives
            // 2025-09-25. The dates repeat every 84 rows, so many records tie on recTime and the
            // lists need a second sort key.
            h.addBindValue(QStringLiteral("2025-%1-%2 10:00:00").arg(1 + n % 12, 2, 10, QLatin1Char('0')).arg(1 + n % 28, 2, 10, QLatin1Char('0')));
            h.addBindValue(QStringLiteral("摘要%1").arg(n));
            h.exec();
        };
        int n = 0;
        // Of a customer's ten rows, k = 3 and 8 become notices, 4 and 9 remarks, and the other six
        // numbered contact records. n runs on through both loops, so no number is used twice.
        for (int i = 1; i <= kCustomers; ++i)
            for (int k = 0; k < kHistoryPerCustomer; ++k, ++n)
                his(i, k % 5 == 3 ? QStringLiteral("notice") : k % 5 == 4 ? QStringLiteral("remark") : QString::number(n).rightJustified(7, QLatin1Char('0')), n);
        // Inserted last, so these 5,000 rows get the highest ids, from which deletableId counts
        // down. With its six from above the customer has 5,006 contact records.
        for (int k = 0; k < kHisOfCustomer + 2 * kDeletable; ++k, ++n)
            his(kCustomer, QString::number(n).rightJustified(7, QLatin1Char('0')), n);
        QSqlQuery e(d);
        e.prepare(QStringLiteral("insert into Events (RecordID, StartTime, EndTime, UserField0, UserField1) values (?, '2026-01-01 00:00:00', '2026-01-02 00:00:00', '1', ?)"));
        // Odd ids only, so of consecutive record ids every second one has a reminder event, and
        // the deletes meet both cases. UserField1 holds the id as text.
        for (int id = 1; id <= n; id += 2) {
            e.addBindValue(id);
            e.addBindValue(QString::number(id));
            e.exec();
        }
        QSqlQuery g(d);
        g.prepare(QStringLiteral("insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName) values (?, 1, ?, ?)"));
        for (int i = 1; i <= 500; ++i) {
            g.addBindValue(i);
            g.addBindValue(QStringLiteral("G%1").arg(i));
            g.addBindValue(QStringLiteral("商品%1").arg(i));
            g.exec();
        }
        QSqlQuery m(d), s(d);
        m.prepare(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, CustomID) values (?, ?, 10, ?)"));
        s.prepare(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney) values (?, ?, 1, 10)"));
        for (int i = 0; i < 30000; ++i) {
            const QString no = QStringLiteral("S%1").arg(i);
            m.addBindValue(no);
            m.addBindValue(QStringLiteral("2025-01-01 10:00:00"));
            // The customer shown gets the first 300 sales, and i = 776 and 20,776 fall to it as
            // well: 302 sales with 604 lines, more than one page of 200.
            m.addBindValue(i < 300 ? kCustomer : 1 + i % kCustomers);
            m.exec();
            for (int k = 0; k < 2; ++k) {
                s.addBindValue(no);
                // Stays within 1 to 500, the ids of the goods inserted above, so the join with
                // S_GoodsLib drops no line.
                s.addBindValue(1 + (i + k) % 500);
                s.exec();
            }
        }
        t.commit();
        return d;
    }();
    return db;
}

// The grid's work: count, then the first page in the list's order.
void openGrid(const qv::customers::SideQuery& q)
{
    // A new model for each call, so no page or count is carried over from the iteration before.
    qv::grid::SqlPageModel model;
    model.setKeyField(q.keyField);
    model.presetSortKeys(qv::grid::parseSortText(q.order));
    model.setQuery(database(), q.sql, q.params);
    benchmark::DoNotOptimize(model.value(0, q.keyField));
}

// Both statements must take the customer as their first parameter. They are prepared and finalized
// on each call, so the time includes preparing them, and no reset is needed.
void rawOpen(const char* countSql, const char* pageSql)
{
    sqlite3* h = qv::db::rawHandle(database());
    sqlite3_stmt* c = nullptr;
    sqlite3_stmt* p = nullptr;
    sqlite3_prepare_v2(h, countSql, -1, &c, nullptr);
    sqlite3_prepare_v2(h, pageSql, -1, &p, nullptr);
    sqlite3_bind_int(c, 1, kCustomer);
    while (sqlite3_step(c) == SQLITE_ROW)
        benchmark::DoNotOptimize(sqlite3_column_int(c, 0));
    sqlite3_bind_int(p, 1, kCustomer);
    while (sqlite3_step(p) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(p); ++i)
            benchmark::DoNotOptimize(sqlite3_column_value(p, i));
    sqlite3_finalize(c);
    sqlite3_finalize(p);
}

void BM_OpenContactRecords(benchmark::State& st)
{
    database();
    for (auto _ : st)
        openGrid(qv::customers::contactRecordsQuery(kCustomer));
}
void BM_RawOpenContactRecords(benchmark::State& st)
{
    database();
    for (auto _ : st)
        rawOpen("select count(*) from S_CustomHistory where recNo <> 'notice' and recNo <> 'remark' and CustomId = ?",
                "select * from S_CustomHistory where recNo <> 'notice' and recNo <> 'remark' and CustomId = ? "
                "order by recTime desc, CHistoryID limit 200");
}
void BM_OpenSaleLines(benchmark::State& st)
{
    database();
    for (auto _ : st)
        openGrid(qv::customers::saleLinesQuery(kCustomer));
}
void BM_RawOpenSaleLines(benchmark::State& st)
{
    database();
    for (auto _ : st)
        rawOpen("select count(*) from S_SaleMaster m, S_SaleSlave s, S_GoodsLib g where m.SaleNo = s.SaleNo "
                "and s.GoodsLibId = g.GoodsLibId and m.CustomID = ?",
                "select s.SaleSlaveID, m.SaleNo, m.SaleDate, g.GoodsNo, g.GoodsName, g.StrDef1, s.SaleSlaveAmount, "
                "s.SaleSlavePrice, s.SaleSlaveDisCount, s.SaleSlaveMoney, m.SendDate from S_SaleMaster m, "
                "S_SaleSlave s, S_GoodsLib g where m.SaleNo = s.SaleNo and s.GoodsLibId = g.GoodsLibId "
                "and m.CustomID = ? order by m.SaleDate desc, s.SaleSlaveID limit 200");
}

// The rows deleted: the customer's last contact records, one per iteration.
qint64 deletableId(int i)
{
    // Read once, before the first delete, and shared by both delete benchmarks. Were the maximum
    // read anew, it would sink with each delete while i grows: after 205,000 is gone, 204,999 - 1
    // would skip a row.
    static const qint64 last = qv::db::scalar(database(), QStringLiteral("select max(CHistoryID) from S_CustomHistory")).toLongLong();
    return last - i;
}

void BM_DeleteContactRecord(benchmark::State& st)
{
    database();
    int i = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(qv::customers::deleteContactRecord(database(), kCustomer, deletableId(i++)));
}
void BM_RawDeleteContactRecord(benchmark::State& st)
{
    database();
    // The handle belongs to the connection of database(), so it is not closed here; only the two
    // statements are finalized.
    sqlite3* h = qv::db::rawHandle(database());
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* ev = nullptr;
    sqlite3_prepare_v2(h, "delete from S_CustomHistory where CHistoryID = ? and CustomId = ? and recNo <> 'notice' and recNo <> 'remark'", -1, &row, nullptr);
    sqlite3_prepare_v2(h, "delete from Events where UserField0 = '1' and UserField1 = ?", -1, &ev, nullptr);
    // Starts behind the block that BM_DeleteContactRecord uses up, so it finds rows that still
    // exist.
    int i = kDeletable;
    for (auto _ : st) {
        const qint64 id = deletableId(i++);
        // Takes the write lock at the start, and joins the record and its event in one commit.
        sqlite3_exec(h, "begin immediate", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(row, 1, id);
        sqlite3_bind_int(row, 2, kCustomer);
        sqlite3_step(row);
        sqlite3_reset(row);
        // The key is bound as decimal text, the form in which the setup stored it in UserField1.
        const QByteArray key = QByteArray::number(id);
        sqlite3_bind_text(ev, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_step(ev);
        sqlite3_reset(ev);
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(row);
    sqlite3_finalize(ev);
}

// By default the benchmarks run in the order registered, so the lists are opened before the
// deletes shorten them.
BENCHMARK(BM_OpenContactRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawOpenContactRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSaleLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawOpenSaleLines)->Unit(benchmark::kMicrosecond);
// The fixed count matches the rows set aside. With a count chosen by the library, the function
// could be run several times, each time starting again at ids already deleted, or run past its
// block.
BENCHMARK(BM_DeleteContactRecord)->Unit(benchmark::kMicrosecond)->Iterations(kDeletable);
BENCHMARK(BM_RawDeleteContactRecord)->Unit(benchmark::kMicrosecond)->Iterations(kDeletable);

} // namespace
