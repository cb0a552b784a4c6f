// links: qv_finance qv_sales qv_goods qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// Writes while a statistic counts, on a shop of 100,000 customers, 50,000 goods and
// 200,000 sales with 1,000,000 lines over 2,000 days (no ANALYZE, as in a shop's file).
// Each statistic's window runs as the user starts it; meanwhile the clerk writes a
// call's record on the program's connection from the UI thread, and a second counter
// writes one on a connection of its own from a thread, each about every 50 ms. Every
// write's wait (how long its call took) is kept:
//   ui_*      the clerk's writes: max, 50th, 90th and 99th percentile in ms, and their count
//   second_*  the second counter's writes, the same
//   unsteady  1 when the window's figures came with the note that the data changed
//             while it counted (every run saw the second counter's writes)
// Each window's line goes with Arg 0 (no writers: the statistic's total alone) and
// Arg 1 (both writers); the floor beside it runs the statistic's plain SQLite
// statement once, every row read, on a connection of its own. BM_WritesAlone gives
// the same writes with no statistic running. With --waits, each write's wait is
// printed to stderr, one line per run.
//   goods         商品销售统计 over all sales (as the window opens)
//   goods_year    商品销售统计 of 2022
//   customer      客户销售统计 over all sales (as the window opens)
//   customer_year 客户销售统计 of 2022
//   month         月份销售统计 of 2022 to 2026 (five years: sixty months)
//   gain          利润分析 over all dates (both boxes empty), as the user runs it after
//                 it opened on today; floor: its plain statements over all dates
// Run it on two cores too: taskset -c 0,1 build/bench/bench_stat_writes
#include "BenchDb.h"
#include "BusyWait.h"
#include "CallLog.h"
#include "DataModuleMain.h"
#include "DateBox.h"
#include "Db.h"
#include "GainStat.h"
#include "SaleMonthRules.h"
#include "SaleStatRules.h"
#include "StatCustomSale.h"
#include "StatGoodsSale.h"
#include "StatSaleMonth.h"
#include "UnitDM.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
constexpr int kGoods = 50000;
constexpr int kSales = 200000;
constexpr int kWriteEveryMs = 50;
bool g_printWaits = false;

struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath(), true) {}
};

// The waits of one kind of write, in ms.
struct Waits {
    std::mutex lock;
    std::vector<double> ms;
    void add(double v)
    {
        const std::lock_guard g(lock);
        ms.push_back(v);
    }
    void report(benchmark::State& state, const char* name)
    {
        const std::lock_guard g(lock);
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double p) {
            return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
        };
        const std::string n(name);
        state.counters[n + "_max_ms"] = sorted.empty() ? 0.0 : sorted.back();
        state.counters[n + "_p50_ms"] = at(0.5);
        state.counters[n + "_p90_ms"] = at(0.9);
        state.counters[n + "_p99_ms"] = at(0.99);
        state.counters[n + "_writes"] = double(sorted.size());
    }
    void print(const char* what, const char* name)
    {
        const std::lock_guard g(lock);
        if (!g_printWaits || ms.empty())
            return;
        std::fprintf(stderr, "%s %s waits (ms):", what, name);
        for (double v : ms)
            std::fprintf(stderr, " %.1f", v);
        std::fprintf(stderr, "\n");
    }
};

// The clerk on the program's connection (a call's record from the UI thread, by a
// timer of its event loop) and a second counter on a connection of its own (the same
// record from a thread), each about every kWriteEveryMs.
class Writers {
public:
    Writers()
    {
        if (sqlite3_open_v2(qvbench::databasePath().toUtf8().constData(), &m_second, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK)
            qvbench::fail(u"the second counter's connection"_s);
        qv::db::waitWhileBusy(m_second, qv::db::kBusyWaitMs); // as the program's connection waits
        m_timer.setInterval(kWriteEveryMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QElapsedTimer t;
            t.start();
            qv::calls::appendCall(DM_ADOConn->ADOConn(),
                                  {u"-1"_s, {}, {}, u"13900000001"_s, u"13900000001"_s, u"手机来电"_s},
                                  QDateTime::currentDateTime());
            ui.add(double(t.nsecsElapsed()) / 1e6);
        });
    }
    ~Writers()
    {
        stop();
        sqlite3_close(m_second);
    }
    void start()
    {
        ui.ms.clear();
        second.ms.clear();
        m_stop = false;
        m_timer.start();
        m_thread = std::thread([this] {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(m_second,
                               "insert into s_telRecord (customId, userDefField1, userDefField3, userDefField4, "
                               "userDefField5) values (-1, datetime('now', 'localtime'), '13900000002', "
                               "'13900000002', '手机来电')",
                               -1, &st, nullptr);
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kWriteEveryMs));
                const auto t0 = std::chrono::steady_clock::now();
                const int rc = sqlite3_step(st);
                sqlite3_reset(st);
                second.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                if (rc != SQLITE_DONE)
                    ++failed;
            }
            sqlite3_finalize(st);
        });
    }
    void stop()
    {
        m_timer.stop();
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    Waits ui, second;
    std::atomic<int> failed{0};

private:
    sqlite3* m_second = nullptr;
    QTimer m_timer;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

template <class Window>
void waitForRun(Window* w)
{
    if (!w->isRunning())
        return;
    QEventLoop loop;
    QObject::connect(w, &Window::statDone, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window made and shown; for a period its first run is left to end, the dates set
// (invalid: the box emptied) and 统计 pressed. Timed from the run's start to its rows in the window, the writers
// writing meanwhile when state.range(0) is 1.
template <class Window>
void runWindow(benchmark::State& state, const char* name, std::optional<std::pair<QDate, QDate>> period)
{
    Writers writers;
    const bool writing = state.range(0) == 1;
    int unsteady = 0;
    for (auto _ : state) {
        auto w = std::make_unique<Window>();
        w->show();
        QElapsedTimer t;
        t.start();
        if (period) {
            waitForRun(w.get());
            w->template findChild<qv::ui::DateBox*>(u"DTP_begin"_s)->setDate(period->first);
            w->template findChild<qv::ui::DateBox*>(u"DTP_end"_s)->setDate(period->second);
            if (writing)
                writers.start();
            t.restart();
            w->template findChild<QPushButton*>(u"BB_stat"_s)->click();
        } else if (writing) {
            writers.start();
        }
        waitForRun(w.get());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        writers.stop();
        const auto* note = w->template findChild<QLabel*>(u"L_dataChanged"_s);
        unsteady = note && note->isVisibleTo(w.get()) ? 1 : 0;
        w.reset();
        QCoreApplication::processEvents();
        writers.ui.print(name, "ui");
        writers.second.print(name, "second");
    }
    if (writing) {
        writers.ui.report(state, "ui");
        writers.second.report(state, "second");
        state.counters["unsteady"] = unsteady;
        state.counters["failed"] = double(writers.failed.load());
    }
}

const std::pair<QDate, QDate> kYear{QDate(2022, 1, 1), QDate(2022, 12, 31)};
const std::pair<QDate, QDate> kFiveYears{QDate(2022, 1, 1), QDate(2026, 12, 31)};

void rawAll(Raw& raw, const qv::finance::StatQuery& q, const QString& orderBy)
{
    benchmark::DoNotOptimize(raw.run(u"select * from ("_s + q.sql + u") order by "_s + orderBy, q.params));
}

void BM_WritesAlone(benchmark::State& state)
{
    Writers writers;
    for (auto _ : state) {
        writers.start();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        writers.stop();
        writers.ui.print("alone", "ui");
        writers.second.print("alone", "second");
    }
    writers.ui.report(state, "ui");
    writers.second.report(state, "second");
}
BENCHMARK(BM_WritesAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Goods(benchmark::State& state) { runWindow<TFStatGoodsSale>(state, "goods", std::nullopt); }
BENCHMARK(BM_Goods)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
void BM_Goods_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        rawAll(raw, qv::finance::goodsSaleQuery({}), u"saleNum desc, GoodsLibId"_s);
}
BENCHMARK(BM_Goods_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GoodsYear(benchmark::State& state) { runWindow<TFStatGoodsSale>(state, "goods_year", kYear); }
BENCHMARK(BM_GoodsYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
void BM_GoodsYear_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        rawAll(raw, qv::finance::goodsSaleQuery({kYear.first, kYear.second}), u"saleNum desc, GoodsLibId"_s);
}
BENCHMARK(BM_GoodsYear_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Customer(benchmark::State& state) { runWindow<TFStatCustomSale>(state, "customer", std::nullopt); }
BENCHMARK(BM_Customer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
void BM_Customer_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        rawAll(raw, qv::finance::customSaleQuery({}), u"SaleSumMoney desc, CustomId"_s);
}
BENCHMARK(BM_Customer_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CustomerYear(benchmark::State& state) { runWindow<TFStatCustomSale>(state, "customer_year", kYear); }
BENCHMARK(BM_CustomerYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
void BM_CustomerYear_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        rawAll(raw, qv::finance::customSaleQuery({kYear.first, kYear.second}), u"SaleSumMoney desc, CustomId"_s);
}
BENCHMARK(BM_CustomerYear_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Month(benchmark::State& state) { runWindow<TFStatSaleMonth>(state, "month", kFiveYears); }
BENCHMARK(BM_Month)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
void BM_Month_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        rawAll(raw, qv::finance::saleMonthQuery(kFiveYears.first, kFiveYears.second, {}), u"TempMonthId"_s);
}
BENCHMARK(BM_Month_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Gain(benchmark::State& state) { runWindow<TFGainStat>(state, "gain", std::pair{QDate(), QDate()}); }
BENCHMARK(BM_Gain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
void BM_Gain_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state)
        for (const QString& sql :
             {u"select sum(RECIEVEMONEY) from S_RECIEVELIST"_s,
              u"select sum(S_SaleSlave.srefDef1 * S_SaleSlave.SaleSlaveAmount), sum(S_SaleSlave.SaleSlaveMoney) "
              u"from S_SaleSlave join S_SaleMaster on S_SaleSlave.SaleNo = S_SaleMaster.SaleNo"_s,
              u"select sum(IncomeMoney) from S_IncomeList"_s, u"select sum(PayoutMoney) from S_PayoutList"_s,
              u"select sum(GoodsStock * LastPrice) from S_GoodsLib"_s})
            benchmark::DoNotOptimize(raw.run(sql, {}));
}
BENCHMARK(BM_Gain_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        if (qstrcmp(argv[i], "--waits") == 0)
            g_printWaits = true;
        else
            args.push_back(argv[i]);
    int n = int(args.size());
    return qvbench::runOnDataModule(n, args.data(), [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        qvbench::setForBulkLoad(db);
        qv::db::run(db, u"begin"_s);
        qvbench::makeGoods(db, kGoods, 500);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        qvbench::makeCustomers(db, kCustomers, customers);
        qvbench::makeSales(db, {.sales = kSales, .linesPerSale = 5, .customers = kCustomers, .goods = kGoods});
        qv::db::run(db, u"update S_SaleSlave set srefDef1 = 3 where SaleSlaveID % 4 <> 0"_s);
        qv::db::run(db, u"commit"_s);
        // the program's connection as the program opens it (the bulk load's cache goes)
        qv::db::run(db, u"pragma cache_size = -2000"_s);
        qv::db::run(db, u"pragma synchronous = full"_s);
    });
}
