// links: qv_app qv_sim_modem
// From a ring on the phone modem (RING and +CLIP on the simulated port) to the
// customer editor shown with the caller's record, in a database of 100,000
// customers; beside the raw SQLite work the same pop needs (the look-up of the
// number in the substring index of both phone fields and the read of the caller's row).
#include "AppPaths.h"
#include "Application.h"
#include "BenchDb.h"
#include "Db.h"
#include "ModemSim.h"
#include "NumberIndex.h"
#include "Openers.h"
#include "SmsState.h"
#include "UnitDM.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCustomers = 100000;

QSqlDatabase db() { return DM_ADOConn->ADOConn(); }

// The mobile number of customer i (1-based).
QByteArray mobileOf(int i) { return "139" + QByteArray::number(i * 7919 % 100000000).rightJustified(8, '0'); }

void fill()
{
    qvbench::CustomerOptions customers;
    customers.nodeId = 0;
    // The first expression must give the same digits as mobileOf, or the benchmarks would ring
    // numbers that no customer has. For customer 100,000 both give 791,900,000 % 100,000,000 =
    // 91,900,000, so 13991900000.
    customers.columns = {
        {u"mobileNo"_s, u"'139' || printf('%08d', i * 7919 % 100000000)"_s},
        {u"ContactTel"_s, u"'021-' || printf('%08d', i * 104729 % 100000000)"_s},
    };
    qvbench::makeCustomers(db(), kCustomers, customers);
}

// bounded() gives 0 to 99,999; the added 1 moves that to the 1-based customer numbers.
int randomCustomer() { return 1 + int(QRandomGenerator::global()->bounded(kCustomers)); }

TFSmsState* g_window = nullptr;
// Borrowed from main, where the simulator lives on the stack.
qvsim::ModemSimulator* g_modem = nullptr;

// Recognises the pop-up by its exact window title among the visible top-level windows, so a
// changed title would make each ring time out. Null means that it is not shown yet.
QWidget* popEditor()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == u"来电显示客户信息"_s && w->isVisible())
            return w;
    return nullptr;
}

void BM_RingToEditor(benchmark::State& state)
{
    for (auto _ : state) {
        const QByteArray number = mobileOf(randomCustomer());
        g_modem->ring(number);
        QWidget* editor = nullptr;
        QElapsedTimer limit;
        limit.start();
        // No exec() runs here, so the window's events are handled by this loop. After five seconds
        // without an editor it ends with a null pointer, which the check below reports as an
        // error.
        while (!(editor = popEditor()) && limit.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        auto* mobile = editor ? editor->findChild<QLineEdit*>(u"DBE_mobilenum"_s) : nullptr;
        if (!mobile || mobile->text() != QString::fromLatin1(number)) {
            state.SkipWithError("the editor did not show the caller");
            break;
        }
        // The clean-up is not timed, but it is needed: popEditor would find an editor left open at
        // once, and the next ring would be measured against the old window.
        state.PauseTiming();
        delete editor;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The floor: the index look-up of both phone fields and the read of the row found.
void BM_RawLookUpAndRow(benchmark::State& state)
{
    sqlite3* h = qv::db::rawHandle(db());
    sqlite3_stmt* scan = nullptr;
    sqlite3_stmt* row = nullptr;
    // The quotes put around the bound number make it one phrase for the match. The rowid of the
    // index stands for the CustomId.
    sqlite3_prepare_v2(h,
                       "select CustomId from S_CustomInfo where CustomId in (select rowid from IX_CustomInfo_numbers "
                       "where IX_CustomInfo_numbers match '\"' || ?1 || '\"')",
                       -1, &scan, nullptr);
    sqlite3_prepare_v2(h, "select * from S_CustomInfo where CustomId = ?", -1, &row, nullptr);
    for (auto _ : state) {
        const QByteArray number = mobileOf(randomCustomer());
        // SQLite takes its own copy, as the binding outlives the local number.
        sqlite3_bind_text(scan, 1, number.constData(), -1, SQLITE_TRANSIENT);
        int id = 0;
        // Stepped to the end, so the last hit counts; without a hit the id stays 0.
        while (sqlite3_step(scan) == SQLITE_ROW)
            id = sqlite3_column_int(scan, 0);
        // A statement that has been stepped must be reset before it can be bound again in the next
        // iteration.
        sqlite3_reset(scan);
        sqlite3_bind_int(row, 1, id);
        size_t bytes = 0;
        if (sqlite3_step(row) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(row); ++c) {
                // Asking for the text first makes the byte count below that of the UTF-8 form, for
                // numeric columns too.
                sqlite3_column_text(row, c);
                bytes += size_t(sqlite3_column_bytes(row, c));
            }
        sqlite3_reset(row);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(scan);
    sqlite3_finalize(row);
}

// Wall time, because much of a ring can be spent waiting for events, which CPU time would leave
// out.
BENCHMARK(BM_RingToEditor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawLookUpAndRow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // The environment has to be set before the application object exists: Qt picks its platform
    // plugin while that is constructed. Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVIA_HOME", home.path().toUtf8());
    qputenv("QUORVIA_SETTINGS", (home.path() + u"/settings.conf"_s).toUtf8());
    qputenv("QUORVIA_RUNTIME_DIR", home.path().toUtf8());
    qputenv("QUORVIA_LOG_DIR", home.path().toUtf8());
    qv::Application app(argc, argv); // the programs' own, with their style
    // Declared before the window, so it is destroyed after it and the port outlives its user.
    qvsim::ModemSimulator modem;
    if (!modem.start()) {
        fprintf(stderr, "no pseudo-terminal for the modem\n");
        return 1;
    }
    g_modem = &modem;
    // Maps COM7 to the simulator's pseudo-terminal. The name must match the Comport value written
    // to S_ComSetup below.
    QFile map(qv::programFolder() + u"ComPorts.ini"_s);
    map.open(QIODevice::WriteOnly);
    map.write("[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() + "\r\n");
    map.close();
    QFile::copy(QCoreApplication::applicationDirPath() + u"/../share/quorvia/city.xml"_s,
                qv::programFolder() + u"city.xml"_s);
    TDM_ADOConn dm;
    if (!dm.create()) {
        fprintf(stderr, "data module: %s\n", qPrintable(dm.lastError()));
        return 1;
    }
    fill();
    qv::numbers::catchUp(db()); // a shop's index is up to date when a call comes
    qv::db::run(db(), u"update S_ComSetup set Comport = 'COM7', userDefField4 = '否'"_s);
    dm.SelectComSetup();
    qv::registerWindowOpeners();
    // A static default, so it is set before the window is constructed.
    TFSmsState::setDefaultTimeScale(0.02, 0.25);
    TFSmsState window;
    g_window = &window;
    // Bring-up needs the event loop; the benchmarks may start only when it has ended with a linked
    // modem.
    while (window.bringUpRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!window.getMobileLinked()) {
        fprintf(stderr, "the simulated modem was not found\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
