/*
 * Turns the work of a process into a running count of steps and can end the process with SIGKILL
 * at a chosen one. SQLite calls go through a registered VFS whose methods forward to the previous
 * default one; those that change a file first pass through countWrite, which groups them into
 * steps for countStep. Steps reported through the qv::steps listener and by childStep go straight
 * to countStep, so all sources share one counter. countStepsAndDie wires this up and has to run
 * before the connections to be counted are opened, since a connection keeps the VFS it was opened
 * with.
 */
#include "ChildSteps.h"

#include "WorkSteps.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

namespace qvtest {

namespace {

std::atomic<long> g_steps{0};
std::atomic<long> g_writes{0};
long g_killAt = 0; // 0: never
const char* g_killAtNamed = nullptr;
int g_writesPerStep = 1;
bool g_installed = false;

void countStep()
{
    // The atomic increment gives each caller its own number, so one thread at most meets g_killAt.
    // Numbers start at 1, which is why 0 never matches.
    const long n = ++g_steps;
    if (n == g_killAt)
        ::kill(::getpid(), SIGKILL);
}

void countWrite()
{
    // With g_writesPerStep at 3, writes 3, 6 and 9 each make a step; a remainder at the end of the
    // run makes none.
    if (++g_writes % g_writesPerStep == 0)
        countStep();
}

// ---- the counting VFS: SQLite's own default underneath, every write counted first ----

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_counting{};

// base must stay the first member: SQLite passes back a sqlite3_file pointer, and realOf casts it
// to this type.
struct CountingFile {
    sqlite3_file base; // pMethods: g_methods
    sqlite3_file* real; // the real VFS's file, right behind this one
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<CountingFile*>(f)->real; }

int xClose(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    // A real file without methods was never opened, so there is nothing to close.
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return realOf(f)->pMethods->xRead(realOf(f), p, n, at); }
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
{
    // Counted before forwarding, so a kill at this step leaves the write undone.
    countWrite();
    return realOf(f)->pMethods->xWrite(realOf(f), p, n, at);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    countWrite();
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int xSync(sqlite3_file* f, int flags)
{
    countWrite();
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int xLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int xUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), at, n, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), at, p); }

// version 1 to 3 as the real file's methods are; the later members are read only
// when iVersion says they are there
sqlite3_io_methods g_methods[3] = {
    {1, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
     xSectorSize, xDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {2, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
     xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, nullptr, nullptr},
    {3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
     xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch},
};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* mine = reinterpret_cast<CountingFile*>(f);
    mine->base.pMethods = nullptr;
    mine->real = reinterpret_cast<sqlite3_file*>(mine + 1);
    const int rc = g_real->xOpen(g_real, name, mine->real, flags, outFlags);
    // Decided by the real file's methods, not by rc: SQLite calls xClose even after a failed open
    // if pMethods is set, and that call must then reach the real file.
    if (mine->real->pMethods) {
        const int version = mine->real->pMethods->iVersion;
        // Version 2 takes entry 1; anything above 3 is held to entry 2, the last table.
        mine->base.pMethods = &g_methods[version < 1 ? 0 : version > 3 ? 2 : version - 1];
    }
    return rc;
}

// a journal deleted: the commit point of a transaction in the rollback journal's mode
int xDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    countWrite();
    return g_real->xDelete(g_real, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_real->xFullPathname(g_real, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void xDlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void xDlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int xSleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int xCurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int xGetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

void printSteps()
{
    // SIGKILL skips exit handlers, so a killed run never prints this line.
    std::printf("steps %ld\n", g_steps.load());
    std::fflush(stdout);
}

} // namespace

void countStepsAndDie(int writesPerStep)
{
    // A later call changes nothing, not even writesPerStep.
    if (g_installed)
        return;
    g_installed = true;
    // At least 1, because countWrite divides by it.
    g_writesPerStep = writesPerStep < 1 ? 1 : writesPerStep;
    // Text that is not a number gives 0, which means no kill.
    if (const char* at = std::getenv(kKillStepVariable))
        g_killAt = std::atol(at);
    sqlite3_initialize();
    // Looked up before g_counting is registered as the default; afterwards the lookup would return
    // g_counting itself and each call would forward to itself without end.
    g_real = sqlite3_vfs_find(nullptr);
    g_counting.iVersion = 2;
    // SQLite allocates this many bytes per file: the wrapper, then the real VFS's own file, where
    // xOpen places it. A 16-byte wrapper and a 120-byte real file need 136.
    g_counting.szOsFile = int(sizeof(CountingFile)) + g_real->szOsFile;
    g_counting.mxPathname = g_real->mxPathname;
    g_counting.zName = "qv-counting";
    g_counting.xOpen = xOpen;
    g_counting.xDelete = xDelete;
    g_counting.xAccess = xAccess;
    g_counting.xFullPathname = xFullPathname;
    g_counting.xDlOpen = xDlOpen;
    g_counting.xDlError = xDlError;
    g_counting.xDlSym = xDlSym;
    g_counting.xDlClose = xDlClose;
    g_counting.xRandomness = xRandomness;
    g_counting.xSleep = xSleep;
    g_counting.xCurrentTime = xCurrentTime;
    g_counting.xGetLastError = xGetLastError;
    g_counting.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&g_counting, 1);
    g_killAtNamed = std::getenv(kKillAtVariable);
    // The name is compared first and in full, so a kill by name happens before the step is
    // counted.
    qv::steps::listener = [](const char* what) {
        if (g_killAtNamed && std::strcmp(what, g_killAtNamed) == 0)
            ::kill(::getpid(), SIGKILL);
        countStep();
    };
    std::atexit(printSteps);
}

// One call is one whole step, whatever g_writesPerStep is.
void childStep() { countStep(); }

long stepsSoFar() { return g_steps.load(); }

} // namespace qvtest
