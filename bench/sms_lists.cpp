// links: qv_devicelink qv_shell qv_schema qv_platform qv_bench_dm
// The received-SMS list and the sent-SMS log, each opened on 300,000 generated rows
// to its first page on screen (the window made, its query counted and its first page
// read and painted, its count running behind it), beside the plain SQLite work that
// gives the same figures (the floor): the count and the first page of 200 rows,
// newest first. A received list opened on one number (the customer editor's
// opening) runs its statement once.
#include "BenchDb.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "GridKit.h"
#include "LogQry.h"
#include "ParentSms.h"
#include "UnitDM.h"

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRows = 300000;

struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath()) {}
};

template <class Window>
void openList(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        auto* w = new Window(nullptr);
        w->show();
        auto* view = w->template findChild<QTableView*>(u"DBGE_list"_s);
        qvbench::readFirstRows(*view->model());
        // the count runs behind the first page; it is checked outside the timing
        state.PauseTiming();
        auto* model = qobject_cast<qv::grid::SqlPageModel*>(view->model());
        model->waitForCount();
        rows = w->rowCount();
        state.ResumeTiming();
        delete w;
    }
    if (rows != kRows)
        qvbench::fail(u"the list shows %1 rows"_s.arg(rows));
}

void rawFirstPage(benchmark::State& state, const QString& table, const QString& order)
{
    Raw raw;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select count(*) from (select * from "_s + table + u')'));
        benchmark::DoNotOptimize(raw.run(u"select * from (select * from "_s + table + u") order by "_s + order
                                         + u" limit 200"_s));
    }
}

void BM_ReceivedList(benchmark::State& state) { openList<TFRecieveSms>(state); }
BENCHMARK(BM_ReceivedList)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_ReceivedList_RawFloor(benchmark::State& state)
{
    rawFirstPage(state, u"receive_Sms"_s, u"sms_time desc, sms_id"_s);
}
BENCHMARK(BM_ReceivedList_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ReceivedListOnANumber(benchmark::State& state)
{
    for (auto _ : state) {
        auto* w = new TFRecieveSms(nullptr, u"13900000007"_s);
        w->show();
        qvbench::readFirstRows(*w->template findChild<QTableView*>(u"DBGE_list"_s)->model());
        delete w;
    }
}
BENCHMARK(BM_ReceivedListOnANumber)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SentLog(benchmark::State& state) { openList<TFLogQry>(state); }
BENCHMARK(BM_SentLog)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_SentLog_RawFloor(benchmark::State& state) { rawFirstPage(state, u"s_smslog"_s, u"CurTime desc, SmsLogID"_s); }
BENCHMARK(BM_SentLog_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                        u"insert into receive_Sms (MobileNo, sms_time, sms_content, MobileType, nodeName, CustomName, "
                        u"CustomCompany, isRead) select '139' || printf('%08d', i % 50000), "
                        u"datetime('2024-01-01', '+' || (i * 97) || ' seconds'), '收到的短信内容' || i, '移动', "
                        u"'客户', '客户' || (i % 50000), '未知', i % 3 = 0 from n"_s,
                    {kRows});
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                        u"insert into s_smslog (isOk, OperateTime, SmsInfo, MobileNo, nodeName, CustomName, MobileType, "
                        u"mobileSend, CurTime, SmsText) select case when i % 10 = 0 then '否' else '是' end, 3, "
                        u"'尊敬的会员您好，本店新品已到。' || i, '139' || printf('%08d', i % 50000), '客户', "
                        u"'客户' || (i % 50000), '移动', '默认', datetime('2024-01-01', '+' || (i * 97) || ' seconds'), "
                        u"'尊敬的会员您好，本店新品已到。' || i from n"_s,
                    {kRows});
        qv::db::run(db, u"analyze"_s);
    });
}
