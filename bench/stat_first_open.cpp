// links: qv_finance qv_telephony qv_sales qv_goods qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The first opening of the statistics in a session, as the clerk meets it: each
// repetition starts a fresh process of this program, which opens the data module on
// the shop's file (the load), then opens the window, takes it until its result is in
// and its first rows are painted (the first opening), and then opens it again (the
// reopening); beside it, in another fresh process, the floor: the window's own
// columns read raw on a new plain connection, once and again. The shop: 100,000
// customers, 50,000 goods, 200,000 sales with 1,000,000 lines over 2,000 days, a
// receipt per sale, 100,000 payouts and 20,000 other incomes, without ANALYZE (a
// shop's file has no statistics).
//   goods     商品销售统计 over all sales; floor: the four columns of every line
//   customer  客户销售统计 over all sales; floor: its statement, every row read
//   month     月份销售统计 of this year; floor: its statement
//   gain      利润分析 opened on today, then run over all dates (both boxes empty);
//             floor: its plain statements over all dates
//   tel       去电统计 over every call (both boxes empty) of 300,000 calls, two in three
//             outgoing; floor: its statement
// Counters per statistic: first_ms and reopen_ms (to the rows), first_made_ms and
// reopen_made_ms (of which the making and showing of the window), their floors
// floor_first_ms and floor_reopen_ms and the ratios first_x and reopen_x, load_ms
// (process start to the data module open), ui_max_ms (the longest the UI thread went
// without a turn of its event loop, over both openings, to within the 1 ms of the
// timer that measures it), first_peak_mb and
// reopen_peak_mb (the most the resident memory rose above what it was just before the
// opening, the making of the window included) and floor_peak_mb.
// The repetitions: QUORVIA_BENCH_REPS (3). Run on two cores:
//   taskset -c 0,1 build/bench/bench_stat_first_open
#include "BenchDb.h"
#include "Clock.h"
#include "DataModuleMain.h"
#include "Application.h"
#include "DateBox.h"
#include "Db.h"
#include "GainStat.h"
#include "GridKit.h"
#include "SaleMonthRules.h"
#include "SaleStatRules.h"
#include "StatCustomSale.h"
#include "StatGoodsSale.h"
#include "StatSaleMonth.h"
#include "StatTel.h"
#include "CallQuery.h"
#include "UnitDM.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
constexpr int kGoods = 50000;
constexpr int kSales = 200000;
constexpr int kPayouts = 100000;
constexpr int kIncomes = 20000;
constexpr int kCalls = 300000;
const QDate kToday(2022, 6, 15); // the month statistic opens on this year: 2022

// The system's monotonic clock, the same in every process: the load is timed from the
// parent's start of the child.
qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The resident memory now and at its peak since the last reset, in MB.
double statusMb(const char* field)
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
// From here on the peak is measured afresh.
void resetPeak()
{
    QFile f(u"/proc/self/clear_refs"_s);
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// ---- the child: one statistic in a fresh process ----

struct Opening {
    double ms = 0, madeMs = 0, uiMaxMs = 0, peakMb = 0;
};

// Waits, turning the event loop, until the run under the hourglass has ended.
void waitForRun()
{
    while (QApplication::overrideCursor())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Makes the window and shows it until its statistic is in and its first rows are read,
// timing it, the longest stretch of the UI thread without a turn of its loop, and the
// peak memory above what it was before.
template <class Window>
Opening openWindow(const std::function<void(Window&)>& then)
{
    Opening o;
    double longest = 0;
    QElapsedTimer since;
    // a timer of 1 ms measures the gaps between the turns of the loop; one of 0 ms
    // would keep a core busy, which two cores cannot spare the worker
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    QCoreApplication::processEvents();
    resetPeak();
    const double before = statusMb("VmRSS");
    QElapsedTimer total;
    total.start();
    turn.start();
    since.start();
    {
        auto w = std::make_unique<Window>();
        w->show();
        o.madeMs = double(total.nsecsElapsed()) / 1e6; // its run is on the worker meanwhile
        waitForRun();
        then(*w);
        o.ms = double(total.nsecsElapsed()) / 1e6;
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        turn.stop();
        o.peakMb = statusMb("VmHWM") - before;
    }
    QCoreApplication::processEvents();
    o.uiMaxMs = longest;
    return o;
}

template <class Window>
std::function<Opening()> gridWindow(const char* grid)
{
    return [grid] {
        return openWindow<Window>([grid](Window& w) {
            auto* g = w.template findChild<qv::grid::GridView*>(QLatin1StringView(grid));
            if (!g)
                qvbench::fail(u"no grid"_s);
            qvbench::readFirstRows(*g->model());
            if (g->model()->rowCount() == 0)
                qvbench::fail(u"no rows"_s);
        });
    };
}

Opening openGain()
{
    return openWindow<TFGainStat>([](TFGainStat& w) {
        for (const char* box : {"DTP_begin", "DTP_end"})
            w.findChild<qv::ui::DateBox*>(QLatin1StringView(box))->setDate({});
        w.findChild<QPushButton*>(u"BB_stat"_s)->click();
        waitForRun();
        QCoreApplication::processEvents();
        if (w.findChild<QLineEdit*>(u"E_sale"_s)->text() == u"0.00"_s)
            qvbench::fail(u"no sales summed"_s);
    });
}

Opening openTel()
{
    return openWindow<TFStatTel>([](TFStatTel& w) {
        w.findChild<QPushButton*>(u"BB_stat"_s)->click();
        while (w.isRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        auto* g = w.findChild<qv::grid::GridView*>(u"DBGE_stat_grid"_s);
        if (!g)
            qvbench::fail(u"no grid"_s);
        qvbench::readFirstRows(*g->model());
        if (g->model()->rowCount() == 0)
            qvbench::fail(u"no rows"_s);
    });
}

// The floor of each statistic: its own columns read raw on a new plain connection.
double floorMs(const QString& what)
{
    QElapsedTimer t;
    t.start();
    // the parent's program folder, handed down in the environment
    qvbench::RawConnection raw(qEnvironmentVariable("QUORVIA_HOME") + u"/MassNote.mdb"_s, true);
    if (what == u"goods"_s) {
        benchmark::DoNotOptimize(raw.run(u"select count(*), total(GoodsLibId), total(SaleSlaveAmount), "
                                         u"total(SaleSlaveMoney), total(srefDef1) from S_SaleSlave"_s));
    } else if (what == u"customer"_s) {
        const auto q = qv::finance::customSaleQuery({});
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + q.sql + u") order by SaleSumMoney desc, CustomId"_s,
                                         q.params));
    } else if (what == u"month"_s) {
        const auto q = qv::finance::saleMonthQuery(QDate(kToday.year(), 1, 1), QDate(kToday.year(), 12, 31), {});
        benchmark::DoNotOptimize(raw.run(u"select * from ("_s + q.sql + u") order by TempMonthId"_s, q.params));
    } else if (what == u"tel"_s) {
        qv::db::registerJetFunctions(raw.handle()); // its talk time through hmsSeconds
        const auto q = qv::calls::outgoingStatsQuery({}, {});
        benchmark::DoNotOptimize(raw.run(q.sql + u" order by 1"_s, q.params));
    } else {
        for (const QString& sql :
             {u"select sum(RECIEVEMONEY) from S_RECIEVELIST"_s,
              u"select sum(S_SaleSlave.srefDef1 * S_SaleSlave.SaleSlaveAmount), sum(S_SaleSlave.SaleSlaveMoney) "
              u"from S_SaleSlave join S_SaleMaster on S_SaleSlave.SaleNo = S_SaleMaster.SaleNo"_s,
              u"select sum(IncomeMoney) from S_IncomeList"_s, u"select sum(PayoutMoney) from S_PayoutList"_s,
              u"select sum(GoodsStock * LastPrice) from S_GoodsLib"_s})
            benchmark::DoNotOptimize(raw.run(sql));
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// "--child <window|floor> <statistic> <launch ns>": prints one line of figures.
int childMain(int argc, char** argv)
{
    const QString mode = QString::fromLatin1(argv[2]), what = QString::fromLatin1(argv[3]);
    const qint64 launched = QByteArray(argv[4]).toLongLong();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qv::Clock::setFixed(QDateTime(kToday, QTime(10, 0)));
    if (mode == u"floor"_s) {
        QCoreApplication app(argc, argv);
        resetPeak();
        const double before = statusMb("VmRSS");
        const double first = floorMs(what), again = floorMs(what);
        std::printf("figures first_ms=%.3f reopen_ms=%.3f peak_mb=%.3f load_ms=%.3f\n", first, again,
                    statusMb("VmHWM") - before, 0.0);
        return 0;
    }
    qv::Application app(argc, argv);
    TDM_ADOConn dm;
    if (!dm.create())
        qvbench::fail(u"data module: "_s + dm.lastError());
    const double loadMs = double(monotonicNs() - launched) / 1e6;
    const QMap<QString, std::function<Opening()>> windows{
        {u"goods"_s, gridWindow<TFStatGoodsSale>("DBG_list_grid")},
        {u"customer"_s, gridWindow<TFStatCustomSale>("DBG_list_grid")},
        {u"month"_s, gridWindow<TFStatSaleMonth>("DBGE_list_grid")},
        {u"gain"_s, openGain},
        {u"tel"_s, openTel}};
    const Opening first = windows[what](), again = windows[what]();
    std::printf("figures first_ms=%.3f reopen_ms=%.3f first_made_ms=%.3f reopen_made_ms=%.3f first_ui_ms=%.3f "
                "reopen_ui_ms=%.3f first_peak_mb=%.3f reopen_peak_mb=%.3f load_ms=%.3f\n",
                first.ms, again.ms, first.madeMs, again.madeMs, first.uiMaxMs, again.uiMaxMs, first.peakMb,
                again.peakMb, loadMs);
    std::fflush(stdout);
    return 0;
}

// ---- the parent: the shop, and a fresh process per repetition ----

QMap<QString, double> runChild(const QString& mode, const QString& what)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList args{u"--child"_s, mode, what, QString::number(monotonicNs())};
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        qvbench::fail(u"the child process of "_s + mode + u' ' + what + u" failed"_s);
    QMap<QString, double> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("figures "))
            for (const QByteArray& pair : line.mid(8).split(' ')) {
                const QList<QByteArray> kv = pair.split('=');
                if (kv.size() == 2)
                    out.insert(QString::fromLatin1(kv[0]), kv[1].toDouble());
            }
    if (out.isEmpty())
        qvbench::fail(u"no figures from "_s + mode + u' ' + what);
    return out;
}

void firstOpening(benchmark::State& state, const QString& what)
{
    double firstMade = 0, reopenMade = 0;
    double first = 0, reopen = 0, floorFirst = 0, floorReopen = 0, load = 0, ui = 0, firstPeak = 0, reopenPeak = 0,
           floorPeak = 0;
    int n = 0;
    for (auto _ : state) {
        const auto floor = runChild(u"floor"_s, what);
        const auto w = runChild(u"window"_s, what);
        state.SetIterationTime(w[u"first_ms"_s] / 1000);
        first += w[u"first_ms"_s];
        reopen += w[u"reopen_ms"_s];
        load += w[u"load_ms"_s];
        firstMade += w[u"first_made_ms"_s];
        reopenMade += w[u"reopen_made_ms"_s];
        floorFirst += floor[u"first_ms"_s];
        floorReopen += floor[u"reopen_ms"_s];
        ui = std::max({ui, w[u"first_ui_ms"_s], w[u"reopen_ui_ms"_s]});
        firstPeak = std::max(firstPeak, w[u"first_peak_mb"_s]);
        reopenPeak = std::max(reopenPeak, w[u"reopen_peak_mb"_s]);
        floorPeak = std::max(floorPeak, floor[u"peak_mb"_s]);
        ++n;
    }
    if (n == 0)
        return;
    state.counters["first_ms"] = first / n;
    state.counters["reopen_ms"] = reopen / n;
    state.counters["floor_first_ms"] = floorFirst / n;
    state.counters["floor_reopen_ms"] = floorReopen / n;
    state.counters["first_x"] = first / floorFirst;
    state.counters["reopen_x"] = reopen / floorReopen;
    state.counters["load_ms"] = load / n;
    state.counters["first_made_ms"] = firstMade / n;
    state.counters["reopen_made_ms"] = reopenMade / n;
    state.counters["ui_max_ms"] = ui;
    state.counters["first_peak_mb"] = firstPeak;
    state.counters["reopen_peak_mb"] = reopenPeak;
    state.counters["floor_peak_mb"] = floorPeak;
}

int repetitions() { return std::max(1, qEnvironmentVariableIntValue("QUORVIA_BENCH_REPS")); }

void BM_FirstOpen_Goods(benchmark::State& state) { firstOpening(state, u"goods"_s); }
void BM_FirstOpen_Customer(benchmark::State& state) { firstOpening(state, u"customer"_s); }
void BM_FirstOpen_Month(benchmark::State& state) { firstOpening(state, u"month"_s); }
void BM_FirstOpen_Gain(benchmark::State& state) { firstOpening(state, u"gain"_s); }
void BM_FirstOpen_Tel(benchmark::State& state) { firstOpening(state, u"tel"_s); }

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    const int reps = qEnvironmentVariableIsSet("QUORVIA_BENCH_REPS") ? repetitions() : 3;
    for (auto* b : {benchmark::RegisterBenchmark("BM_FirstOpen_Goods", BM_FirstOpen_Goods),
                    benchmark::RegisterBenchmark("BM_FirstOpen_Customer", BM_FirstOpen_Customer),
                    benchmark::RegisterBenchmark("BM_FirstOpen_Month", BM_FirstOpen_Month),
                    benchmark::RegisterBenchmark("BM_FirstOpen_Gain", BM_FirstOpen_Gain),
                    benchmark::RegisterBenchmark("BM_FirstOpen_Tel", BM_FirstOpen_Tel)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(reps);
    qv::Clock::setFixed(QDateTime(kToday, QTime(10, 0)));
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        qvbench::setForBulkLoad(db);
        qv::db::run(db, u"begin"_s);
        qvbench::makeGoods(db, kGoods, 500);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        qvbench::makeCustomers(db, kCustomers, customers);
        qvbench::makeSales(db, {.sales = kSales, .linesPerSale = 5, .customers = kCustomers, .goods = kGoods});
        qv::db::run(db, u"update S_SaleSlave set srefDef1 = 3 where SaleSlaveID % 4 <> 0"_s);
        qv::db::run(db, u"update S_SaleMaster set SendDate = SaleDate where SaleMasterID % 4 <> 0"_s);
        qv::db::run(db, u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) "
                        u"select SaleNo, SaleDate, 50 from S_SaleMaster"_s);
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                        u"select date('2020-01-01', '+' || (i % 2000) || ' days'), '项目' || (i % 40), 1 + i % 300 "
                        u"from n"_s.arg(kPayouts));
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) "
                        u"select date('2020-01-01', '+' || (i % 2000) || ' days'), '利息', 1 + i % 100 from n"_s
                            .arg(kIncomes));
        // calls of the customers over the same days, two in three outgoing, one in five not connected
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        u"insert into s_telRecord (customId, userDefField1, userDefField2, UserDefField10, RecordTime) "
                        u"select 1 + i % %2, '139' || i, case i % 3 when 0 then '手机来电' else '手机去电' end, "
                        u"datetime('2020-01-01', '+' || (i % 2000) || ' days', '+' || (i % 80000) || ' seconds'), "
                        u"case when i % 5 = 0 then '0' else '0:0' || (i % 6) || ':' || (10 + i % 50) end from n"_s
                            .arg(kCalls)
                            .arg(kCustomers));
        qv::db::run(db, u"commit"_s);
        qv::db::run(db, u"pragma cache_size = -2000"_s);
        qv::db::run(db, u"pragma synchronous = full"_s);
    });
}
