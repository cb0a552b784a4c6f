// links: qv_devicelink qv_bench_core_main
// The send loop's own work per message (claim, the part marks, record in the log,
// removal from the queue, the customers' date) with a device that answers at once, on an outbox
// of 200 messages among 20,000 customers; beside the raw SQLite floor of the same
// writes through the sqlite3 API: the one log/dequeue/date transaction alone,
// that transaction after the claim (two transactions, as at-most-once sending
// needs), and with the two part marks between them (handed over, confirmed), as
// the two-stage mark writes for a message in one part. items_per_second is
// messages per second. The database is in TMPDIR.
//
// The WLAN run: the same loop in its Wlan kind through three phone apps on
// loopback (127.0.0.2 to 127.0.0.4) that answer every line at once, beside the
// floor of the claim, the two marks and the record transaction plus one raw
// loopback line and its "OK" per message.
#include "BenchDb.h"
#include "Db.h"
#include "DeviceBringUp.h"
#include "SmsSendLoop.h"
#include "WifiSms.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <functional>
#include <sqlite3.h>
#include <thread>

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

// The loop of that kind over the whole queue, on the device makeDevice gives for
// each run.
void loopOverQueue(benchmark::State& s, qv::TSMSTrd::Kind kind,
                   const std::function<std::unique_ptr<qv::SmsDevice>(qv::SendLoopHost&)>& makeDevice)
{
    Bench& b = bench();
    QuietHost host;
    for (auto _ : s) {
        s.PauseTiming();
        fillQueue(b.db);
        const std::unique_ptr<qv::SmsDevice> device = makeDevice(host);
        qv::DeviceLinkState state;
        qv::TSMSTrd::Settings set;
        set.kind = kind;
        set.databaseFile = b.file;
        qv::TSMSTrd loop(set, *device, host, state);
        loop.setSleeper([](int) {});
        s.ResumeTiming();
        loop.runLoop();
        if (loop.messagesHandled() != kMessages)
            s.SkipWithError("not every message was handled");
    }
    s.SetItemsProcessed(s.iterations() * kMessages);
}

// The program: the modem loop over the whole queue.
void BM_SendLoopPerMessage(benchmark::State& s)
{
    loopOverQueue(s, qv::TSMSTrd::Kind::Modem, [](qv::SendLoopHost&) { return std::make_unique<InstantDevice>(); });
}

// A phone app that answers every line at once: line 1 with its version, the end
// line with "bye", every other line with "OK". One thread a connection.
class InstantPhones {
public:
    InstantPhones()
    {
        for (int i = 0; i < 3; ++i) {
            auto server = std::make_unique<Server>(this);
            if (!server->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 2)), port))
                return;
            port = server->serverPort();
            m_servers.push_back(std::move(server));
        }
        m_accept = std::thread([this] {
            while (!m_stop)
                for (auto& srv : m_servers)
                    srv->waitForNewConnection(5);
        });
    }
    ~InstantPhones()
    {
        m_stop = true;
        m_accept.join();
        for (auto& t : m_peers)
            t.join();
    }
    bool ok() const { return m_servers.size() == 3; }
    quint16 port = 0;

private:
    class Server : public QTcpServer {
    public:
        explicit Server(InstantPhones* owner) : m_owner(owner) {}

    protected:
        void incomingConnection(qintptr fd) override { m_owner->m_peers.emplace_back([fd] { answer(fd); }); }

    private:
        InstantPhones* m_owner;
    };
    static void answer(qintptr fd)
    {
        QTcpSocket s;
        s.setSocketDescriptor(fd);
        bool first = true;
        while (s.state() == QAbstractSocket::ConnectedState) {
            if (!s.canReadLine() && !s.waitForReadyRead(2000))
                break;
            while (s.canReadLine()) {
                const QByteArray line = s.readLine().trimmed();
                s.write(first ? QByteArray("2.1\r\n") : line == "<quit>quit</quit>" ? QByteArray("bye\r\n") : QByteArray("OK\r\n"));
                s.flush();
                first = false;
            }
        }
    }
    std::vector<std::unique_ptr<Server>> m_servers;
    std::vector<std::thread> m_peers;
    std::thread m_accept;
    std::atomic_bool m_stop{false};
};

InstantPhones& phones()
{
    static InstantPhones p;
    return p;
}

// The program: the WLAN loop over the whole queue, the phones in turn.
void BM_WlanLoopPerMessage(benchmark::State& s)
{
    if (!phones().ok()) {
        s.SkipWithError("no loopback phones");
        return;
    }
    loopOverQueue(s, qv::TSMSTrd::Kind::Wlan, [](qv::SendLoopHost& host) {
        QList<qv::WifiSmsDevice::Phone> list;
        for (int i = 0; i < 3; ++i)
            list << qv::WifiSmsDevice::Phone{QStringLiteral("phone%1").arg(i + 1), QStringLiteral("127.0.0.%1").arg(i + 2)};
        return std::make_unique<qv::WifiSmsDevice>(list, host, qv::QuerySmsSetup{}, phones().port);
    });
}

// The raw floor: per message the same writes through prepared statements (and,
// when given, the exchange with the device between the claim and the record).
void rawFloor(benchmark::State& s, bool claim, bool partMarks = false, const std::function<bool()>& device = {})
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
                    if (*sent && device && !device()) {
                        s.SkipWithError("the phone did not answer");
                        return;
                    }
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

// The WLAN floor: the claim, the marks and the record, with one raw loopback line
// and its "OK" between the marks.
void BM_RawWlanClaimLineThenLogDequeue(benchmark::State& s)
{
    if (!phones().ok()) {
        s.SkipWithError("no loopback phones");
        return;
    }
    QTcpSocket sock;
    sock.connectToHost(QStringLiteral("127.0.0.2"), phones().port);
    if (!sock.waitForConnected(2000)) {
        s.SkipWithError("no connection");
        return;
    }
    auto line = [&sock](const QByteArray& text) {
        sock.write(text);
        sock.waitForBytesWritten(2000);
        while (!sock.canReadLine())
            if (!sock.waitForReadyRead(2000))
                return false;
        return !sock.readLine().isEmpty();
    };
    line("job\r\n");
    rawFloor(s, true, true, [&] {
        return line("%3Cphone%3E13900000001%3C%2Fphone%3E%3Cmsgbody%3E%E5%B0%8A%E6%95%AC%3C%2Fmsgbody%3E\r\n");
    });
}

} // namespace

BENCHMARK(BM_SendLoopPerMessage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawLogDequeue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawClaimThenLogDequeue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawClaimMarksThenLogDequeue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WlanLoopPerMessage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawWlanClaimLineThenLogDequeue)->Unit(benchmark::kMillisecond)->Iterations(5);
