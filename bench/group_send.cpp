// links: qv_devicelink qv_bench_core_main
// The group send on 100,000 customers and 300,000 sent-SMS log rows: the candidate
// list's first rows (the count and the first page of the grid model) beside the
// same statement stepped through the sqlite3 API; and confirming 10,000 staged
// recipients with a salutation and their points (texts, blank numbers, the copy
// into the outbox, the staging emptied: one transaction) beside the raw work of
// the same texts inserted into the outbox through prepared statements. The
// database is in TMPDIR.
#include "BenchDb.h"
#include "Db.h"
#include "GridKit.h"
#include "SmsCompose.h"
#include "SmsStaging.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <sqlite3.h>

namespace {

constexpr int kCustomers = 100000;
constexpr int kLogRows = 300000;
constexpr int kRecipients = 10000;
constexpr int kFirstRows = 100;

const QDateTime kNow(QDate(2026, 5, 10), QTime(10, 30));

qvbench::TemplateDb& bench()
{
    static const std::unique_ptr<qvbench::TemplateDb> b = [] {
        auto out = qvbench::openTemplateCopy(QStringLiteral("MassNote.emp"));
        qvbench::CustomerOptions customers;
        customers.columns = {{QStringLiteral("mobileNo"), QStringLiteral("'139' || printf('%08d', i)")},
                             {QStringLiteral("MobileType"), QStringLiteral("case when i % 3 = 0 then '联通' else '移动' end")},
                             {QStringLiteral("CustomSex"), QStringLiteral("case when i % 2 = 0 then '女' else '男' end")},
                             {QStringLiteral("MyField10"), QStringLiteral("case when i % 10 = 0 then '老友' || i else '' end")},
                             {QStringLiteral("NowPoint"), QStringLiteral("i % 1000 + 0.5")}};
        qvbench::makeCustomers(out->db, kCustomers, customers);
        // the log over the last 100 days, one row in 50 within the last day
        qvbench::exec(out->raw, "BEGIN");
        qvbench::exec(out->raw, QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
            "insert into s_smslog (isOk, OperateTime, SmsInfo, MobileNo, MobileType, mobileSend, CurTime) "
            "select '是', 3, '尊敬的会员您好', '139' || printf('%08d', (i * 7919) % %2), '移动', '默认', "
            "strftime('%Y-%m-%d %H:%M:%S', '2026-05-10 10:30:00', '-' || (i % 100) || ' days', "
            "'-' || (i * 37 % 1440) || ' minutes') from n").arg(kLogRows).arg(kCustomers));
        qvbench::exec(out->raw, "COMMIT");
        return out;
    }();
    return *b;
}

QString candidates(QVariantList& params)
{
    return qv::sms::candidateSql({.nodeIds = {}, .carrier = {}, .hours = 24, .now = kNow}, params);
}

// The program: the grid model takes the statement (its count) and the first rows are read.
void BM_CandidateFirstRows(benchmark::State& s)
{
    auto& b = bench();
    QVariantList params;
    const QString sql = candidates(params);
    for (auto _ : s) {
        qv::grid::SqlPageModel model;
        model.setColumns({{QStringLiteral("NodeName"), {}}, {QStringLiteral("CustomName"), {}},
                          {QStringLiteral("mobileNo"), {}}, {QStringLiteral("NowPoint"), {}}});
        model.setKeyField(QStringLiteral("CustomId"));
        model.setQuery(b.db, sql, params);
        for (int r = 0; r < kFirstRows; ++r)
            benchmark::DoNotOptimize(model.value(r, QStringLiteral("CustomName")));
        if (model.rowCount() < kFirstRows)
            s.SkipWithError("too few candidates");
    }
}

// The floor: the same count and the first rows through the sqlite3 API.
void BM_RawCandidateFirstRows(benchmark::State& s)
{
    auto& b = bench();
    QVariantList params;
    const QString sql = candidates(params);
    for (auto _ : s) {
        qvbench::Stmt count(b.raw, QStringLiteral("select count(*) from (") + sql + QStringLiteral(")"));
        count.bindAll(params);
        count.step();
        benchmark::DoNotOptimize(sqlite3_column_int(count.get(), 0));
        qvbench::Stmt rows(b.raw, sql + QStringLiteral(" limit %1").arg(kFirstRows));
        rows.bindAll(params);
        benchmark::DoNotOptimize(rows.readAll());
    }
}

void stage(const QSqlDatabase& db)
{
    QList<qv::staging::Recipient> rows;
    rows.reserve(kRecipients);
    for (int i = 0; i < kRecipients; ++i)
        rows << qv::staging::Recipient{.customId = i,
                                       .mobileNo = QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                                       .nodeName = QStringLiteral("我的朋友"),
                                       .customName = QStringLiteral("客户%1").arg(i),
                                       .mobileType = QStringLiteral("移动"),
                                       .sex = i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                                       .nickname = i % 10 ? QString() : QStringLiteral("老友"),
                                       .points = i * 0.5};
    qv::staging::addRecipients(db, rows);
}

const QString kText = QStringLiteral("?%?您好，您目前的积分为[积分]，本周会员日全场八折，欢迎光临。");

// The program: the confirmation of 10,000 recipients.
void BM_ConfirmGroupSend(benchmark::State& s)
{
    auto& b = bench();
    for (auto _ : s) {
        s.PauseTiming();
        qv::staging::clearStaging(b.db);
        qv::db::run(b.db, QStringLiteral("delete from Ready_sms"));
        stage(b.db);
        s.ResumeTiming();
        const auto r = qv::sms::confirmGroupSend(b.db, kText, 5, true, QStringLiteral("默认"));
        if (r.copied != kRecipients)
            s.SkipWithError("not every recipient was queued");
    }
    s.SetItemsProcessed(s.iterations() * kRecipients);
}

// The floor: the staged rows read, each text built and inserted into the outbox
// through a prepared statement, the staging emptied, in one transaction.
void BM_RawConfirmInserts(benchmark::State& s)
{
    auto& b = bench();
    for (auto _ : s) {
        s.PauseTiming();
        qv::staging::clearStaging(b.db);
        qv::db::run(b.db, QStringLiteral("delete from Ready_sms"));
        stage(b.db);
        s.ResumeTiming();
        qvbench::exec(b.raw, "BEGIN IMMEDIATE");
        {
            qvbench::Stmt read(b.raw, "select MobileNo, NodeName, CustomName, MobileType, CustomName, StrDef2 "
                                      "from Temp_Ready_sms");
            qvbench::Stmt ins(b.raw, "insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType, "
                                     "whoSend) values (?, ?, ?, ?, ?, '默认')");
            while (read.step()) {
                const auto col = [&](int c) {
                    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read.get(), c)));
                };
                QString text = kText;
                text.replace(QStringLiteral("?%?"), col(2).left(1) + QStringLiteral("先生"));
                text.replace(QStringLiteral("[积分]"), col(5));
                ins.text(1, text.toUtf8());
                for (int c = 0; c < 4; ++c)
                    ins.text(c + 2, col(c).toUtf8());
                ins.step();
                ins.done();
            }
        }
        qvbench::exec(b.raw, "delete from Temp_Ready_sms");
        qvbench::exec(b.raw, "COMMIT");
    }
    s.SetItemsProcessed(s.iterations() * kRecipients);
}

} // namespace

BENCHMARK(BM_CandidateFirstRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawCandidateFirstRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConfirmGroupSend)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawConfirmInserts)->Unit(benchmark::kMillisecond)->Iterations(5);
