// Test programs run offscreen (or on the platform QVTEST_QPA names) with a Chinese
// font, in a fresh program folder. ctest runs a program as shards of one process
// each, so every test begins in the working folder and environment the process
// started with, whatever the tests before it changed.
#include <gtest/gtest.h>

#include "Application.h"
#include "PasswordHash.h"
#include "Report.h"
#include "SecondCounter.h"
#include "TestKit.h"

#include <QDir>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::map<std::string, std::string> environment()
{
    std::map<std::string, std::string> out;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq)
            out.emplace(std::string(*e, std::size_t(eq - *e)), std::string(eq + 1));
    }
    return out;
}

// Puts back, after each test, the working folder and the environment of the
// process's start: a test that changed into its temporary folder, which is gone
// after it, or set a variable would otherwise change what every later test and
// the programs it starts see.
//
// GoogleTest has read the shard variables once an iteration starts; they are
// dropped then, or a test that starts this program again to run one test of it
// as a child would pass them on and the child would shard that test away.
class StartingState : public ::testing::EmptyTestEventListener {
public:
    void OnTestIterationStart(const ::testing::UnitTest&, int) override
    {
        for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
            ::unsetenv(name);
        m_folder = QDir::currentPath();
        m_environment = environment();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        QDir::setCurrent(m_folder);
        const auto now = environment();
        for (const auto& [name, value] : now)
            if (!m_environment.count(name))
                ::unsetenv(name.c_str());
        for (const auto& [name, value] : m_environment) {
            const auto it = now.find(name);
            if (it == now.end() || it->second != value)
                ::setenv(name.c_str(), value.c_str(), 1);
        }
    }

private:
    QString m_folder;
    std::map<std::string, std::string> m_environment;
};

// The CPU time, in clock ticks, that a process and the processes below it have used,
// read from /proc: each process's own (utime and stime) and that of its children it has
// already waited for (cutime and cstime). A process that ended and was waited for moves
// its time into its parent's, so the sum only grows, but for an instant between the
// two reads.
class ProcessTreeCpu {
public:
    // The ticks of the process pid and of every process below it; their ids go to *below.
    static long long ticks(pid_t pid, std::vector<pid_t>* below = nullptr)
    {
        std::map<pid_t, std::vector<pid_t>> children;
        std::map<pid_t, long long> used;
        if (DIR* proc = ::opendir("/proc")) {
            while (const dirent* e = ::readdir(proc)) {
                char* end = nullptr;
                const long id = std::strtol(e->d_name, &end, 10);
                if (id <= 0 || *end)
                    continue;
                Stat st;
                if (read("/proc/" + std::string(e->d_name) + "/stat", st)) {
                    children[st.ppid].push_back(pid_t(id));
                    used[pid_t(id)] = st.own + st.waited;
                }
            }
            ::closedir(proc);
        }
        Stat self;
        long long sum = read("/proc/" + std::to_string(pid) + "/stat", self) ? self.own + self.waited : 0;
        std::vector<pid_t> todo = children[pid];
        for (std::size_t i = 0; i < todo.size(); ++i) {
            const pid_t p = todo[i];
            sum += used[p];
            if (below)
                below->push_back(p);
            const auto it = children.find(p);
            if (it != children.end())
                todo.insert(todo.end(), it->second.begin(), it->second.end());
        }
        return sum;
    }
    // The ticks one thread of this process has used itself.
    static long long threadTicks(pid_t tid)
    {
        Stat st;
        return read("/proc/self/task/" + std::to_string(tid) + "/stat", st) ? st.own : 0;
    }

private:
    struct Stat {
        pid_t ppid = 0;
        long long own = 0;    // utime + stime
        long long waited = 0; // cutime + cstime
    };
    static bool read(const std::string& path, Stat& out)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0)
            return false;
        buf[n] = '\0';
        // the fields after the name, which is in parentheses and may hold anything
        const char* p = std::strrchr(buf, ')');
        if (!p)
            return false;
        std::vector<long long> f;
        for (++p; *p && f.size() < 15;) {
            while (*p == ' ')
                ++p;
            if (!*p)
                break;
            const char* start = p;
            while (*p && *p != ' ')
                ++p;
            f.push_back(std::strtoll(start, nullptr, 10)); // the state letter reads as 0
        }
        if (f.size() < 15)
            return false;
        // after the name: state, ppid, ... utime (14th field of the file), stime, cutime, cstime
        out.ppid = pid_t(f[1]);
        out.own = f[11] + f[12];
        out.waited = f[13] + f[14];
        return true;
    }
};

// A test that makes no progress is hung: the watchdog prints the stack of every thread
// of the process, and of each process it started that still runs, ends those, and
// aborts the test program, so that a deadlock fails in minutes and says where each
// thread waits. Progress is CPU time, not time on the clock, which a machine busy
// with other work stretches without limit: a test is hung when neither its process
// (but for the watchdog itself) nor any process below it used CPU for the idle limit
// (QVTEST_IDLE_TIMEOUT seconds, else 120: less than a hundredth of a core all that
// while), or when it has run far past any honest run on the clock (QVTEST_TEST_TIMEOUT
// seconds, else 45 minutes), which also ends one that spins without end.
class HungTestWatchdog : public ::testing::EmptyTestEventListener {
public:
    HungTestWatchdog() : m_main(::pthread_self())
    {
        m_idle = limitFrom("QVTEST_IDLE_TIMEOUT", std::chrono::seconds(120));
        m_clock = limitFrom("QVTEST_TEST_TIMEOUT", std::chrono::seconds(45 * 60));
        // the kit's own test of the watchdog hears of each wait it let pass
        m_tellWaits = qEnvironmentVariableIsSet("QVTEST_WATCHDOG_TELLS_WAITS");
        // the CPU that counts as progress within the idle limit: a hundredth of it
        m_progressTicks = std::max<long long>(2, m_idle.count() * ::sysconf(_SC_CLK_TCK) / 100);
        installMainStackPrinter();
        m_thread = std::thread([this] { watch(); });
    }
    ~HungTestWatchdog() override
    {
        {
            std::lock_guard l(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        std::lock_guard l(m_lock);
        m_name = std::string(test.test_suite_name()) + "." + test.name();
        m_started = std::chrono::steady_clock::now();
        m_running = true;
        ++m_serial;
        m_wake.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::lock_guard l(m_lock);
        m_running = false;
    }

private:
    static std::chrono::seconds limitFrom(const char* variable, std::chrono::seconds fallback)
    {
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue(variable, &ok);
        return ok && seconds > 0 ? std::chrono::seconds(seconds) : fallback;
    }

    // The CPU the test has used: the process's and its children's, less the watchdog's own.
    long long testTicks() const
    {
        return ProcessTreeCpu::ticks(::getpid()) - ProcessTreeCpu::threadTicks(m_watchdogTid);
    }

    void watch()
    {
        m_watchdogTid = pid_t(::syscall(SYS_gettid));
        // a few looks within the idle limit
        const auto look = std::clamp<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_idle) / 20, std::chrono::milliseconds(100),
            std::chrono::milliseconds(2000));
        std::unique_lock l(m_lock);
        std::uint64_t serial = 0;
        long long markTicks = 0;
        auto markTime = std::chrono::steady_clock::now();
        auto cpuTime = markTime; // the last progress by CPU alone
        while (!m_quit) {
            if (!m_running) {
                m_wake.wait(l);
                continue;
            }
            if (serial != m_serial) {
                // a new test: its progress is measured from its start
                serial = m_serial;
                l.unlock();
                markTicks = testTicks();
                l.lock();
                markTime = m_started;
                cpuTime = m_started;
            }
            m_wake.wait_for(l, look);
            if (m_quit || !m_running || serial != m_serial)
                continue;
            const std::string name = m_name;
            const auto started = m_started;
            l.unlock();
            const long long ticks = testTicks();
            const auto now = std::chrono::steady_clock::now();
            // a wait for another test program's X server is no hang of this one's
            const bool used = ticks >= markTicks + m_progressTicks;
            const bool waiting = qvtest::waitingForAnotherProgram();
            if (used || waiting) {
                markTicks = ticks;
                markTime = now;
            }
            if (used) {
                cpuTime = now;
            } else if (waiting && now - cpuTime >= m_idle) {
                // an idle limit without CPU passed, and a wait kept the test from being hung
                cpuTime = now;
                if (m_tellWaits) {
                    std::fprintf(stderr, "*** %s used no CPU for %lld s while it waited for another program: not hung\n",
                                 name.c_str(), static_cast<long long>(m_idle.count()));
                    std::fflush(stderr);
                }
            }
            std::string why;
            if (now - markTime >= m_idle)
                why = "has used no CPU for " + std::to_string(m_idle.count()) + " s, nor has any process it started";
            else if (now - started >= m_clock)
                why = "has run longer than " + std::to_string(m_clock.count()) + " s";
            l.lock();
            if (!why.empty() && m_running && serial == m_serial) {
                l.unlock();
                hung(name, why);
            }
        }
    }

    [[noreturn]] void hung(const std::string& name, const std::string& why)
    {
        std::fprintf(stderr, "\n*** %s %s: it is taken as hung. The stacks:\n", name.c_str(), why.c_str());
        std::fflush(stderr);
        std::vector<pid_t> below;
        ProcessTreeCpu::ticks(::getpid(), &below);
        if (!printAllStacks(::getpid()))
            printMainStack();
        for (const pid_t p : below) {
            std::fprintf(stderr, "*** the stacks of process %d, which the test started:\n", int(p));
            std::fflush(stderr);
            printAllStacks(p);
        }
        // what it started goes with it
        for (const pid_t p : below)
            ::kill(p, SIGKILL);
        std::fprintf(stderr, "*** %s hung; the test program is aborted.\n", name.c_str());
        std::fflush(stderr);
        std::abort();
    }

    // Every thread's stack of a process through gdb, when it is installed and may attach.
    static bool printAllStacks(pid_t pid)
    {
        // a child of this process may attach to it where only ancestors may trace
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const std::string id = std::to_string(pid);
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            ::dup2(2, 1);
            const char* argv[] = {"gdb", "-p", id.c_str(), "-batch", "-nx", "-q",
                                  "-ex", "set pagination off", "-ex", "thread apply all bt", nullptr};
            ::execvp("gdb", const_cast<char* const*>(argv));
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Without gdb: the main thread prints its own stack from a signal handler.
    static void installMainStackPrinter()
    {
        struct sigaction sa {};
        sa.sa_handler = [](int) {
            void* frames[128];
            const int n = ::backtrace(frames, 128);
            static const char title[] = "The main thread:\n";
            [[maybe_unused]] const ssize_t w = ::write(2, title, sizeof title - 1);
            ::backtrace_symbols_fd(frames, n, 2);
            s_printed = 1;
        };
        ::sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR2, &sa, nullptr);
        // backtrace loads its unwinder the first time: not in the handler
        void* warm[1];
        ::backtrace(warm, 1);
    }
    void printMainStack()
    {
        s_printed = 0;
        ::pthread_kill(m_main, SIGUSR2);
        // the handler runs as soon as the main thread is scheduled
        for (int i = 0; i < 200 && !s_printed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    static inline volatile std::sig_atomic_t s_printed = 0;
    pthread_t m_main;
    std::chrono::seconds m_idle{120};
    std::chrono::seconds m_clock{45 * 60};
    long long m_progressTicks = 2;
    bool m_tellWaits = false;
    pid_t m_watchdogTid = 0;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::string m_name;
    std::chrono::steady_clock::time_point m_started;
    std::uint64_t m_serial = 0;
    bool m_running = false;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

int main(int argc, char** argv)
{
    // a test that needs a real X server runs its part on it as a child of itself,
    // named by QVTEST_QPA
    const QByteArray platform = qgetenv("QVTEST_QPA");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    ::testing::InitGoogleTest(&argc, argv);
    qv::Application app(argc, argv);
    // hashes at the lowest cost: a login in a test takes milliseconds
    qv::setPasswordHashCost(qv::HashCost::Minimal);
    // started again by a test as the other counter on its database file
    if (qvtest::isSecondCounter(argc, argv))
        return qvtest::runSecondCounter(argc, argv);
    // the log of this test program goes to a folder of its own
    QTemporaryDir logDir;
    qv::installLogFile(logDir.path());
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) {
        std::fprintf(stderr, "No Chinese font is installed; install fonts-wqy-zenhei.\n");
        return 2;
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new StartingState);
    ::testing::UnitTest::GetInstance()->listeners().Append(new HungTestWatchdog);
    // A program whose skipped tests ctest must show as skipped, not passed, names the
    // exit code its test's SKIP_RETURN_CODE holds (QVTEST_SKIP_RETURN_CODE): a run that
    // failed nothing but skipped a test ends with it.
    bool skipCodeSet = false;
    const int skipCode = qEnvironmentVariableIntValue("QVTEST_SKIP_RETURN_CODE", &skipCodeSet);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && skipCodeSet && skipCode > 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return skipCode;
    return result;
}
