// Test programs run offscreen (or on the platform QVTEST_QPA names) with a Chinese
// font, in a fresh program folder. ctest runs a program as shards of one process
// each, so every test begins in the working folder and environment the process
// started with, whatever the tests before it changed.
#include <gtest/gtest.h>

#include "Application.h"
#include "PasswordHash.h"
#include "Report.h"
#include "SecondCounter.h"

#include <QDir>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <chrono>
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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// A test that runs longer than the limit is hung: the watchdog prints the stack of
// every thread of the process and aborts it, so that a deadlock fails its test
// program in minutes and says where each thread waits. The limit is
// QVTEST_TEST_TIMEOUT seconds, else 300, which the slowest test under the
// sanitizers on a loaded machine stays well within.
class HungTestWatchdog : public ::testing::EmptyTestEventListener {
public:
    HungTestWatchdog() : m_main(::pthread_self())
    {
        const QByteArray env = qgetenv("QVTEST_TEST_TIMEOUT");
        bool ok = false;
        const int seconds = env.toInt(&ok);
        m_limit = std::chrono::seconds(ok && seconds > 0 ? seconds : 300);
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
        m_wake.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::lock_guard l(m_lock);
        m_running = false;
    }

private:
    void watch()
    {
        std::unique_lock l(m_lock);
        while (!m_quit) {
            if (!m_running) {
                m_wake.wait(l);
                continue;
            }
            const auto deadline = m_started + m_limit;
            if (std::chrono::steady_clock::now() < deadline) {
                m_wake.wait_until(l, deadline);
                continue;
            }
            const std::string name = m_name;
            l.unlock();
            std::fprintf(stderr, "\n*** %s has run longer than %lld s: it is taken as hung. The stacks:\n",
                         name.c_str(), static_cast<long long>(m_limit.count()));
            std::fflush(stderr);
            if (!printAllStacks())
                printMainStack();
            std::fprintf(stderr, "*** %s hung; the test program is aborted.\n", name.c_str());
            std::fflush(stderr);
            std::abort();
        }
    }

    // Every thread's stack through gdb, when it is installed and may attach.
    static bool printAllStacks()
    {
        // a child of this process may attach to it where only ancestors may trace
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const std::string pid = std::to_string(::getpid());
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            ::dup2(2, 1);
            const char* argv[] = {"gdb", "-p", pid.c_str(), "-batch", "-nx", "-q",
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
    std::chrono::seconds m_limit{300};
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::string m_name;
    std::chrono::steady_clock::time_point m_started;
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
