// links: qv_devicelink qv_bench_core_main
// The send loop's own work per message (claim, record in the log, removal from
// the queue, the customers' date) with a device that answers at once, on an outbox
// of 200 messages among 20,000 customers; beside the raw SQLite floor of the same
// writes through the sqlite3 API: the one log/dequeue/date transaction alone, and
// that transaction after the claim (two transactions, as at-most-once sending
// needs). items_per_second is messages per second. The database is in TMPDIR.
#include "Db.h"
#include "DeviceBringUp.h"
#include "SmsSendLoop.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

constexpr int kCustomers = 20000;
constexpr int kMessages = 200;

struct Bench {
    QTemporaryDir dir;
    QString file;
    QSqlDatabase db;
};

Bench& bench()
{
    static Bench b = [] {
        Bench out;
        out.file = out.dir.path() + QStringLiteral("/MassNote.emp");
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quorvia/MassNote.emp"), out.file);
        QFile::setPermissions(out.file, QFile::ReadOwner | QFile::WriteOwner);
        QString err;
        qv::db::openExisting(QStringLiteral("bench"), out.file, &err);
        out.db = QSqlDatabase::database(QStringLiteral("bench"));
        qv::db::Transaction t(out.db);
        QSqlQuery q(out.db);
        q.prepare(QStringLiteral("insert into S_CustomInfo (nodeId, CustomName, mobileNo) values (0, ?, ?)"));
        for (int i = 0; i < kCustomers; ++i) {
            q.addBindValue(QStringLiteral("客户%1").arg(i));
            q.addBindValue(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
            q.exec();
        }
        t.commit();
        return out;
    }();
    return b;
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
    bool sendPart(const QString&, const QString&, int, int, int) override { return true; }
    bool sendDeskPhone(const QString&, const QString&) override { return true; }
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

sqlite3_stmt* prepare(sqlite3* h, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
    return st;
}

void exec(sqlite3* h, const char* sql) { sqlite3_exec(h, sql, nullptr, nullptr, nullptr); }

// The raw floor: per message the same writes through prepared statements.
void rawFloor(benchmark::State& s, bool claim)
{
    Bench& b = bench();
    sqlite3* h = qv::db::rawHandle(b.db);
    sqlite3_stmt* first = prepare(h, "select readySmsId, SmsInfo, MobileNo, NodeName, CustomName, MobileType from Ready_sms where sendMark is null order by readySmsId limit 1");
    sqlite3_stmt* mark = prepare(h, "update Ready_sms set sendMark = 'bench' where readySmsId = ?");
    sqlite3_stmt* log = prepare(h, "insert into s_smslog(isOk, OperateTime, SmsInfo, MobileNo, nodeName, CustomName, MobileType, mobileSend, CurTime) values ('是', 0, substr(?, 1, 200), ?, ?, ?, ?, '默认', '2026-03-02 09:00:00')");
    sqlite3_stmt* del = prepare(h, "delete from Ready_sms where readySmsId = ?");
    sqlite3_stmt* stamp = prepare(h, "update S_CustomInfo set LastSmsDate = '2026-03-02', AlarmDate = '2026-03-02' where mobileNo = ?");
    for (auto _ : s) {
        s.PauseTiming();
        fillQueue(b.db);
        s.ResumeTiming();
        for (int i = 0; i < kMessages; ++i) {
            if (claim)
                exec(h, "BEGIN IMMEDIATE");
            if (sqlite3_step(first) != SQLITE_ROW) {
                s.SkipWithError("queue empty");
                break;
            }
            const int id = sqlite3_column_int(first, 0);
            sqlite3_bind_text(log, 1, reinterpret_cast<const char*>(sqlite3_column_text(first, 1)), -1, SQLITE_TRANSIENT);
            for (int c = 2; c <= 5; ++c)
                sqlite3_bind_text(log, c, reinterpret_cast<const char*>(sqlite3_column_text(first, c)), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stamp, 1, reinterpret_cast<const char*>(sqlite3_column_text(first, 2)), -1, SQLITE_TRANSIENT);
            sqlite3_reset(first);
            if (claim) {
                sqlite3_bind_int(mark, 1, id);
                sqlite3_step(mark);
                sqlite3_reset(mark);
                exec(h, "COMMIT");
            }
            exec(h, "BEGIN IMMEDIATE");
            sqlite3_step(log);
            sqlite3_reset(log);
            sqlite3_bind_int(del, 1, id);
            sqlite3_step(del);
            sqlite3_reset(del);
            sqlite3_step(stamp);
            sqlite3_reset(stamp);
            exec(h, "COMMIT");
        }
    }
    for (sqlite3_stmt* st : {first, mark, log, del, stamp})
        sqlite3_finalize(st);
    s.SetItemsProcessed(s.iterations() * kMessages);
}

void BM_RawLogDequeue(benchmark::State& s) { rawFloor(s, false); }
void BM_RawClaimThenLogDequeue(benchmark::State& s) { rawFloor(s, true); }

} // namespace

BENCHMARK(BM_SendLoopPerMessage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawLogDequeue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawClaimThenLogDequeue)->Unit(benchmark::kMillisecond)->Iterations(5);
