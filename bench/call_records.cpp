// links: qv_telephony qv_shell qv_bench_core_main
// The call log at a shop's size: 100,000 customers and 200,000 stored calls over a year.
// A download of 10,000 calls from the phone stored (duplicate test, customer look-up and
// row per call, one transaction), and the call-record list of one month as the window
// opens it (count and first page of the grid, newest first) with its counts and talk
// time; each beside the raw SQLite statements doing the same work.
#include "BenchDb.h"
#include "CallDownload.h"
#include "CallQuery.h"
#include "Db.h"
#include "GridKit.h"
#include "NumberIndex.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <sqlite3.h>

namespace {

constexpr int kCustomers = 100000;
constexpr int kCalls = 200000;
constexpr int kDownload = 10000;

qvbench::TemplateDb& copy()
{
    static const std::unique_ptr<qvbench::TemplateDb> c = qvbench::openTemplateCopy(QStringLiteral("MassNote.emp"));
    return *c;
}

QSqlDatabase& database()
{
    static QSqlDatabase db = [] {
        QSqlDatabase d = copy().db;
        qvbench::setForBulkLoad(d);
        qv::db::Transaction t(d);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        customers.columns = {
            {QStringLiteral("mobileNo"), QStringLiteral("'139' || printf('%08d', i)")},
            {QStringLiteral("ContactTel"), QStringLiteral("'0571-' || printf('%08d', 20000000 + i)")},
        };
        qvbench::makeCustomers(d, kCustomers, customers);
        // a year of calls, every fourth with no customer
        qvbench::exec(copy().raw, QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
            "insert into s_telRecord (customId, userDefField1, userDefField2, UserDefField10, RecordTime, FileName, "
            "userDefField7) select case when i % 4 = 0 then -1 else 1 + i % %2 end, "
            "'139' || printf('%08d', i % %2), case i % 3 when 0 then '手机去电' when 1 then '手机来电' else '未接手机来电' end, "
            "datetime('2023-01-01 08:00:00', '+' || (i * 157) || ' seconds'), "
            "case i % 3 when 1 then '00:0' || (i % 10) || ':1' || (i % 10) else '0' end, '', '1' from n")
                                         .arg(kCalls)
                                         .arg(kCustomers));
        t.commit();
        qv::numbers::catchUp(d);
        qvbench::exec(copy().raw, "analyze");
        return d;
    }();
    return db;
}

const qv::CityTable& cities()
{
    static const qv::CityTable t = qv::CityTable::fromXml(
        QStringLiteral("<全国地级市><Area><区号>0571</区号><城市>杭州</城市></Area></全国地级市>").toUtf8());
    return t;
}

// A download of the phone: numbers of customers, desk numbers and unknown ones, all
// newer than the stored calls (round moves them on so each run stores them all).
QList<qv::calls::PhoneCall> downloaded(int round)
{
    QList<qv::calls::PhoneCall> calls;
    const QDateTime start(QDate(2024, 1, 1).addDays(round * 30), QTime(8, 0));
    for (int i = 0; i < kDownload; ++i) {
        QString number;
        switch (i % 3) {
        case 0: number = QStringLiteral("139%1").arg(i * 7 % kCustomers, 8, 10, QLatin1Char('0')); break;
        case 1: number = QStringLiteral("0571%1").arg(20000000 + i * 11 % kCustomers); break;
        default: number = QStringLiteral("186%1").arg(i, 8, 10, QLatin1Char('0')); break;
        }
        calls << qv::calls::PhoneCall{start.addSecs(i * 120), number, i % 2 ? QStringLiteral("1") : QStringLiteral("2"),
                                      QString::number(i % 300)};
    }
    return calls;
}

void BM_StoreDownload(benchmark::State& st)
{
    database();
    int round = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const QList<qv::calls::PhoneCall> calls = downloaded(round++);
        st.ResumeTiming();
        benchmark::DoNotOptimize(qv::calls::storeDownloadedCalls(database(), calls, cities()));
    }
}

// A raw form with a look-up per call: the duplicate test, the index look-up of the
// number among the customers and the insert, in one transaction.
void BM_RawStoreDownload(benchmark::State& st)
{
    database();
    sqlite3* h = copy().raw;
    int round = 100;
    for (auto _ : st) {
        st.PauseTiming();
        const QList<qv::calls::PhoneCall> calls = downloaded(round++);
        st.ResumeTiming();
        qvbench::exec(h, "begin immediate");
        {
            qvbench::Stmt dup(h, "select 1 from s_telRecord where userDefField1 = ?1 and UserDefField10 >= ?2 and "
                                 "UserDefField10 <= ?3 limit 1");
            qvbench::Stmt who(h, "select CustomId, mobileNo, ContactTel from S_CustomInfo where CustomId in (select rowid "
                                 "from IX_CustomInfo_numbers where IX_CustomInfo_numbers match '\"' || ?1 || '\"')");
            qvbench::Stmt add(h, "insert into s_telRecord (customId, userDefField1, userDefField2, userDefField3, "
                                 "userDefField4, userDefField5, userDefField6, userDefField7, UserDefField10, RecordTime, "
                                 "FileName) values (?1, ?2, '手机来电', '', ?3, '', '', '1', ?4, ?5, '')");
            for (const qv::calls::PhoneCall& c : calls) {
                const QByteArray number = c.number.toUtf8();
                dup.text(1, number);
                dup.text(2, qv::db::toDbText(c.start.addSecs(-67)).toUtf8());
                dup.text(3, qv::db::toDbText(c.start.addSecs(67)).toUtf8());
                const bool stored = dup.step();
                dup.done();
                if (stored)
                    continue;
                who.text(1, number.right(8));
                long long id = -1;
                while (who.step())
                    id = sqlite3_column_int64(who.get(), 0);
                who.done();
                add.num(1, id);
                add.text(2, number);
                add.text(3, number);
                add.text(4, qv::db::toDbText(c.start).toUtf8());
                add.text(5, c.duration.toUtf8());
                add.step();
                add.done();
            }
        }
        qvbench::exec(h, "commit");
    }
}

// The raw floor of a long download: every customer's numbers read once, then per call
// the duplicate test, for a desk number the area test of its customer, and the insert,
// in one transaction.
void BM_RawStoreDownloadOnePass(benchmark::State& st)
{
    database();
    sqlite3* h = copy().raw;
    int round = 200;
    for (auto _ : st) {
        st.PauseTiming();
        const QList<qv::calls::PhoneCall> calls = downloaded(round++);
        st.ResumeTiming();
        qvbench::exec(h, "begin immediate");
        {
            qvbench::Stmt all(h, "select CustomId, mobileNo, ContactTel from S_CustomInfo order by CustomId");
            std::size_t bytes = 0;
            while (all.step())
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(all.get(), 1) + sqlite3_column_bytes(all.get(), 2));
            benchmark::DoNotOptimize(bytes);
            qvbench::Stmt dup(h, "select 1 from s_telRecord where userDefField1 = ?1 and UserDefField10 >= ?2 and "
                                 "UserDefField10 <= ?3 limit 1");
            qvbench::Stmt area(h, "select 1 from S_CustomInfo where CustomId = ?1 and trim(userDefField3) = ?2");
            qvbench::Stmt add(h, "insert into s_telRecord (customId, userDefField1, userDefField2, userDefField3, "
                                 "userDefField4, userDefField5, userDefField6, userDefField7, UserDefField10, RecordTime, "
                                 "FileName) values (-1, ?1, '手机来电', '', ?2, '', '', '1', ?3, ?4, '')");
            int i = 0;
            for (const qv::calls::PhoneCall& c : calls) {
                if (i++ % 3 == 1) { // the desk numbers of downloaded(): customer i * 11 % kCustomers
                    area.num(1, (i - 1) * 11 % kCustomers);
                    area.text(2, QByteArrayLiteral("0571"));
                    benchmark::DoNotOptimize(area.step());
                    area.done();
                }
                const QByteArray number = c.number.toUtf8();
                dup.text(1, number);
                dup.text(2, qv::db::toDbText(c.start.addSecs(-67)).toUtf8());
                dup.text(3, qv::db::toDbText(c.start.addSecs(67)).toUtf8());
                const bool stored = dup.step();
                dup.done();
                if (stored)
                    continue;
                add.text(1, number);
                add.text(2, number);
                add.text(3, qv::db::toDbText(c.start).toUtf8());
                add.text(4, c.duration.toUtf8());
                add.step();
                add.done();
            }
        }
        qvbench::exec(h, "commit");
    }
}

qv::calls::CallFilter oneMonth()
{
    qv::calls::CallFilter f;
    f.first = QDate(2023, 6, 1);
    f.last = QDate(2023, 6, 30);
    return f;
}

// The window's query: the grid (count and first page newest first) and the totals.
void BM_MonthList(benchmark::State& st)
{
    database();
    const qv::calls::CallFilter f = oneMonth();
    for (auto _ : st) {
        const qv::calls::CallQuery q = qv::calls::callListQuery(f);
        qv::grid::SqlPageModel model;
        model.setKeyField(QStringLiteral("TelRecordID"));
        model.presetSortKeys({{QStringLiteral("UserDefField10"), true}, {QStringLiteral("TelRecordID"), true}});
        model.setQuery(database(), q.sql, q.params);
        benchmark::DoNotOptimize(model.value(0, QStringLiteral("TelRecordID")));
        benchmark::DoNotOptimize(qv::calls::callTotals(database(), f));
    }
}

// The raw floor: the count, the first 200 rows newest first and the talk-time sum of
// the month, stepped through the C interface.
void BM_RawMonthList(benchmark::State& st)
{
    database();
    sqlite3* h = copy().raw;
    const qv::calls::CallQuery q = qv::calls::callListQuery(oneMonth());
    for (auto _ : st) {
        qvbench::Stmt c(h, QStringLiteral("select count(*) from (") + q.sql + QStringLiteral(")"));
        c.bindAll(q.params);
        c.readAll();
        qvbench::Stmt p(h, QStringLiteral("select * from (") + q.sql +
                               QStringLiteral(") order by UserDefField10 desc, TelRecordID desc limit 200 offset 0"));
        p.bindAll(q.params);
        p.readAll();
        qvbench::Stmt s(h, "select count(*), sum(case when RecordTime like '%:%:%' then 1 else 0 end), "
                           "sum(case when RecordTime like '%:%:%' then (substr(RecordTime, 1, 2) * 3600 + "
                           "substr(RecordTime, 4, 2) * 60 + substr(RecordTime, 7, 2)) else 0 end) from s_telRecord "
                           "where UserDefField10 >= ?1 and UserDefField10 <= ?2");
        s.bindAll(q.params);
        s.readAll();
    }
}

BENCHMARK(BM_StoreDownload)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawStoreDownload)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawStoreDownloadOnePass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MonthList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawMonthList)->Unit(benchmark::kMillisecond);

} // namespace
