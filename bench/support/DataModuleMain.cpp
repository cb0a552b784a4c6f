/*
 * Builds a throwaway program folder, points the program's environment at it, opens the data module
 * on a fresh copy of the template and runs the registered benchmarks there. The folder's path sits
 * in one file-level string that runOnDataModule sets first, so the path functions mean something
 * only while it is running.
 */
#include "DataModuleMain.h"

#include "Application.h"
#include "BenchDb.h"
#include "UnitDM.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace qvbench {

namespace {
QString gFolder;
}

QString benchFolder() { return gFolder; }

QString databasePath() { return gFolder + QStringLiteral("/home/MassNote.mdb"); }

void readFirstRows(const QAbstractItemModel& model)
{
    QCoreApplication::processEvents();
    const int shown = qMin(model.rowCount(), 40);
    for (int r = 0; r < shown; ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            benchmark::DoNotOptimize(model.index(r, c).data());
}

int runOnDataModule(int argc, char** argv, const std::function<void(TDM_ADOConn& dm)>& fill)
{
    // Set before the application object exists, because Qt chooses its platform plugin in that
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before app and dm, so it is destroyed after them and the folder outlives the open
    // database.
    QTemporaryDir dir;
    gFolder = dir.path();
    QDir().mkpath(dir.path() + QStringLiteral("/home"));
    qputenv("QUORVIA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/home")));
    qputenv("QUORVIA_SETTINGS", QFile::encodeName(dir.path() + QStringLiteral("/BVCRM.conf")));
    qputenv("QUORVIA_RUNTIME_DIR", QFile::encodeName(dir.path() + QStringLiteral("/run")));
    qputenv("QUORVIA_LOG_DIR", QFile::encodeName(dir.path() + QStringLiteral("/log")));
    qv::Application app(argc, argv); // the programs' own, with their style
    copyTemplate(databasePath());
    TDM_ADOConn dm;
    if (!dm.create())
        fail(QStringLiteral("data module: ") + dm.lastError());
    fill(dm);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace qvbench
