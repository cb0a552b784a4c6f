// links: qv_devicelink qv_bench_core_main
// The send loop's own work per message (claim, the part marks, record in the log,
// removal from the queue, the customers' date) with a device that answers at once, on an outbox
// of 200 messages among 20,000 customers; beside the raw SQLite floor of the same
// writes through the sqlite3 API: the one log/dequeue/date transaction alone,
// that transaction after the claim (two transactions, as at-most-once sending
// needs), and with the two part marks between them (handed over, confirmed), as
// the two-stage mark writes for a message in one part. items_per_second is
// messages per second. The database is in TMPDIR.
#include "BenchDb.h"
#include "Db.h"
#include "DeviceBringUp.h"
#include "SmsSendLoop.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <sqlite3.h>

namespace {

constexpr int kCustomers = 20000;
constexpr int kMessages = 200;

using Bench = qvbench::TemplateDb;

Bench& bench()
{
    static const std::unique_ptr<Bench> b = [] {
        auto out = qvbench::openTemplateCopy(QStringLiteral("MassNote.emp"));
        qvbench::CustomerOptions customers;
        customers.first = 0;
        customers.nodeId = 0;
        customers.columns = {{QStringLiteral("mobileNo"), QStringLiteral("'139' || printf('%08d', i)")}};
        qvbench::makeCustomers(out->db, kCustomers, customers);
        return out;
    }();
    return *b;
}

void fillQueue(const QSqlDatabase& db)
{
    qv::db::Transaction t(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType) values (?, ?, '客户', ?, '移动')"));
    for (int i = 0; i < kMessages; ++i) {
        q.addBindValue(QStringLiteral("尊敬的会员您好，本店春季新品已到，欢迎光临选购。%1").arg(i));
        q.addBindValue(QStringLiteral("139%1").arg(i * 97 % kCustomers, 8, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("客户%1").arg(i));
        q.exec();
    }
    t.commit();
}

class InstantDevice : public qv::SmsDevice {
public:
    bool sendPart(const QString&, const QString&, int, int, int, const Handover& handedOver) override
    {
        return !handedOver || handedOver();
    }
    bool sendDeskPhone(const QString&, const QString&, const Handover& handedOver) override
    {
        return !handedOver || handedOver();
    }
};

class QuietHost : public qv::SendLoopHost {
public:
    void memoLine(const QString&) override {}
    void memoAdd(const QString&) override {}
    void reload() override {}
    void handled(int) override {}
    void beep() override {}
};

// The program: the modem loop over the whole queue.
void BM_SendLoopPerMessage(benchmark::State& s)
{
    Bench& b = bench();
    InstantDevice device;
    QuietHost host;
    for (auto _ : s) {
        s.PauseTiming();
        fillQueue(b.db);
        qv::DeviceLinkState state;
        qv::TSMSTrd::Settings set;
        set.databaseFile = b.file;
        qv::TSMSTrd loop(set, device, host, state);
        loop.setSleeper([](int) {});
        s.ResumeTiming();
        loop.runLoop();
        if (loop.messagesHandled() != kMessages)
            s.SkipWithError("not every message was handled");
    }
    s.SetItemsProcessed(s.iterations() * kMessages);
}

// The raw floor: per message the same writes through prepared statements.
void rawFloor(benchmark::State& s, bool claim, bool partMarks = false)
{
    Bench& b = bench();
    sqlite3* h = qv::db::rawHandle(b.db);
    qvbench::Stmt first(h, "select readySmsId, SmsInfo, MobileNo, NodeName, CustomName, MobileType from Ready_sms where sendMark is null order by readySmsId limit 1");
    qvbench::Stmt mark(h, "update Ready_sms set sendMark = 'bench' where readySmsId = ?");
    qvbench::Stmt log(h, "insert into s_smslog(isOk, OperateTime, SmsInfo, MobileNo, nodeName, CustomName, MobileType, mobileSend, CurTime) values ('是', 0, substr(?, 1, 200), ?, ?, ?, ?, '默认', '2026-03-02 09:00:00')");
    qvbench::Stmt del(h, "delete from Ready_sms where readySmsId = ?");
    qvbench::Stmt stamp(h, "update S_CustomInfo set LastSmsDate = '2026-03-02', AlarmDate = '2026-03-02' where mobileNo = ?");
    qvbench::Stmt parts(h, "update Ready_sms set sendDevice = 'modem', sendRef = 0, sendParts = 1, partsHanded = '1', "
                           "partsSent = ? where readySmsId = ? and sendMark = 'bench'");
    for (auto _ : s) {
        s.PauseTiming();
        fillQueue(b.db);
        s.ResumeTiming();
        for (int i = 0; i < kMessages; ++i) {
            if (claim)
                qvbench::exec(h, "BEGIN IMMEDIATE");
            if (!first.step()) {
                s.SkipWithError("queue empty");
                break;
            }
            const int id = sqlite3_column_int(first.get(), 0);
            sqlite3_bind_text(log.get(), 1, reinterpret_cast<const char*>(sqlite3_column_text(first.get(), 1)), -1, SQLITE_TRANSIENT);
            for (int c = 2; c <= 5; ++c)
                sqlite3_bind_text(log.get(), c, reinterpret_cast<const char*>(sqlite3_column_text(first.get(), c)), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stamp.get(), 1, reinterpret_cast<const char*>(sqlite3_column_text(first.get(), 2)), -1, SQLITE_TRANSIENT);
            first.done();
            if (claim) {
                sqlite3_bind_int(mark.get(), 1, id);
                mark.step();
                mark.done();
                qvbench::exec(h, "COMMIT");
            }
            if (partMarks) {
                // handed over after the prompt, then confirmed: one statement each
                for (const char* sent : {"", "1"}) {
                    sqlite3_bind_text(parts.get(), 1, sent, -1, SQLITE_STATIC);
                    sqlite3_bind_int(parts.get(), 2, id);
                    parts.step();
                    parts.done();
                }
            }
            qvbench::exec(h, "BEGIN IMMEDIATE");
            log.step();
            log.done();
            sqlite3_bind_int(del.get(), 1, id);
            del.step();
            del.done();
            stamp.step();
            stamp.done();
            qvbench::exec(h, "COMMIT");
        }
    }
    s.SetItemsProcessed(s.iterations() * kMessages);
}

void BM_RawLogDequeue(benchmark::State& s) { rawFloor(s, false); }
void BM_RawClaimThenLogDequeue(benchmark::State& s) { rawFloor(s, true); }
void BM_RawClaimMarksThenLogDequeue(benchmark::State& s) { rawFloor(s, true, true); }

} // namespace

BENCHMARK(BM_SendLoopPerMessage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawLogDequeue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawClaimThenLogDequeue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawClaimMarksThenLogDequeue)->Unit(benchmark::kMillisecond)->Iterations(5);
