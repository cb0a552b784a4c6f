// The test main's hung-test watchdog, seen from outside: this test program run again
// as a child, one of the child tests below at a time, with a short idle limit. A test
// that waits forever on a lock is ended with the stacks of its threads; one that works
// past the idle limit, itself or through a process it started, is left to finish.
#include "TestKit.h"
#include "XServer.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// The idle limit the children run with, in seconds.
constexpr int kChildIdleSeconds = 2;

QString testProgram() { return qvtest::binDir() + QStringLiteral("/test_platform"); }

QStringList childArguments(const char* test)
{
    return {QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=WatchdogChild.") + QString::fromLatin1(test)};
}

// Uses CPU all the while until three idle limits have passed on the clock.
void spinPastTheIdleLimit()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3 * kChildIdleSeconds);
    volatile unsigned long turns = 0;
    while (std::chrono::steady_clock::now() < end)
        turns = turns + 1;
}

// ---- the children: run only by the test below, as a program of their own ----

TEST(WatchdogChild, DISABLED_WaitsForeverOnALock)
{
    std::mutex held;
    std::promise<void> taken;
    std::promise<void> never;
    std::thread holder([&] {
        const std::lock_guard lock(held);
        taken.set_value();
        never.get_future().wait();
    });
    taken.get_future().wait();
    const std::lock_guard lock(held); // waits for the holder, which never lets go
    holder.join();
}

TEST(WatchdogChild, DISABLED_WorksPastTheIdleLimit) { spinPastTheIdleLimit(); }

// Waits, using no CPU itself, for a process that works past the idle limit.
TEST(WatchdogChild, DISABLED_WaitsForAChildThatWorks)
{
    QProcess worker;
    worker.start(testProgram(), childArguments("DISABLED_WorksPastTheIdleLimit"));
    ASSERT_TRUE(worker.waitForStarted());
    ASSERT_TRUE(worker.waitForFinished(-1));
    EXPECT_EQ(worker.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(worker.exitCode(), 0);
}

// Waits, using no CPU, for the private X server that another test program holds.
TEST(WatchdogChild, DISABLED_WaitsForTheXServerAnotherProgramHolds) { qvtest::XServer x; }

// A real-X test as the kit's real-X tests begin.
TEST(WatchdogChild, DISABLED_RealXTest)
{
    const auto x = qvtest::XServer::forRealXTest();
    if (!x)
        GTEST_SKIP() << qvtest::kRealXTestsNotAsked;
    EXPECT_FALSE(x->display().isEmpty());
}

// This program holds the private X server's lock while it lives.
class HeldXServerLock {
public:
    HeldXServerLock() : m_lock(qvtest::XServer::lockPath())
    {
        m_lock.setStaleLockTime(0);
        qvtest::WaitForAnotherProgram waiting; // its tests' server, if one runs
        m_taken = m_lock.lock();
    }
    bool taken() const { return m_taken; }
    void release() { m_lock.unlock(); }

private:
    QLockFile m_lock;
    bool m_taken = false;
};

// The child's environment: a short idle limit, the kit's clock limit, this program's
// lock file.
QProcessEnvironment watchdogChildEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVTEST_IDLE_TIMEOUT"), QString::number(kChildIdleSeconds));
    env.remove(QStringLiteral("QVTEST_TEST_TIMEOUT"));
    env.insert(QStringLiteral("TMPDIR"), QDir::tempPath()); // the same lock file
    return env;
}

// ---- the test ----

TEST(HungTestWatchdogOfTheKit, EndsATestWithoutProgressAndLeavesOneThatWorks)
{
    struct Case {
        const char* test;
        int clockLimit;     // QVTEST_TEST_TIMEOUT; 0: the kit's own
        const char* told;   // what the watchdog says of the test; null: it is left alone
        const char* waitIn; // a frame of the stack it prints (when gdb prints them)
    };
    const Case cases[] = {
        {"DISABLED_WaitsForeverOnALock", 0, "has used no CPU for 2 s, nor has any process it started",
         "pthread_mutex_lock"},
        {"DISABLED_WorksPastTheIdleLimit", 0, nullptr, nullptr},
        {"DISABLED_WaitsForAChildThatWorks", 0, nullptr, nullptr},
        {"DISABLED_WorksPastTheIdleLimit", 1, "has run longer than 1 s", "spinPastTheIdleLimit"},
    };
    const bool gdb = !QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.test) + (c.clockLimit ? " with a clock limit" : ""));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QVTEST_IDLE_TIMEOUT"), QString::number(kChildIdleSeconds));
        if (c.clockLimit)
            env.insert(QStringLiteral("QVTEST_TEST_TIMEOUT"), QString::number(c.clockLimit));
        else
            env.remove(QStringLiteral("QVTEST_TEST_TIMEOUT"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(testProgram(), childArguments(c.test));
        ASSERT_TRUE(child.waitForStarted());
        // no limit of its own: a child the watchdog misses waits without CPU, and this
        // test's own watchdog ends it
        ASSERT_TRUE(child.waitForFinished(-1));
        const std::string out = child.readAll().toStdString();
        const std::string hung = std::string("*** WatchdogChild.") + c.test + " ";
        if (c.told) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << out;
            EXPECT_EQ(child.exitCode(), SIGABRT) << out;
            EXPECT_NE(out.find(hung + c.told + ": it is taken as hung"), std::string::npos) << out;
            if (gdb) {
                EXPECT_NE(out.find(c.waitIn), std::string::npos) << out;
            }
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
            EXPECT_EQ(child.exitCode(), 0) << out;
            EXPECT_EQ(out.find("taken as hung"), std::string::npos) << out;
            EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        }
    }
}

// A test that waits while another test program holds the private X server is waiting,
// not hung: here this program holds the server's lock until the child's watchdog has
// let three idle limits without CPU pass for that wait.
TEST(HungTestWatchdogOfTheKit, LeavesATestWaitingForTheXServerAnotherProgramHolds)
{
    HeldXServerLock held;
    ASSERT_TRUE(held.taken());
    QProcess child;
    QProcessEnvironment env = watchdogChildEnvironment();
    env.insert(QStringLiteral("QVTEST_WATCHDOG_TELLS_WAITS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(testProgram(), childArguments("DISABLED_WaitsForTheXServerAnotherProgramHolds"));
    ASSERT_TRUE(child.waitForStarted());
    // no limit of its own: a child whose watchdog never says so waits without CPU, and
    // this test's own watchdog ends it
    const std::string passed = "used no CPU for " + std::to_string(kChildIdleSeconds) +
                               " s while it waited for another program: not hung";
    std::string out;
    const auto told = [&] {
        size_t n = 0;
        for (size_t at = out.find(passed); at != std::string::npos; at = out.find(passed, at + 1))
            ++n;
        return n;
    };
    while (told() < 3 && child.state() == QProcess::Running && out.find("taken as hung") == std::string::npos) {
        child.waitForReadyRead(-1);
        out += child.readAll().toStdString();
    }
    EXPECT_GE(told(), 3u) << out;
    held.release();
    ASSERT_TRUE(child.waitForFinished(-1));
    out += child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(child.exitCode(), 0) << out;
    EXPECT_EQ(out.find("taken as hung"), std::string::npos) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// A wait for the private X server ends at its limit on one holder, and the failure
// names the holder: here this program, which keeps the lock all the while. The wait
// counted as progress meanwhile: the watchdog did not take the test as hung.
TEST(HungTestWatchdogOfTheKit, AWaitForTheXServerEndsAtItsLimitNamingTheHolder)
{
    HeldXServerLock held;
    ASSERT_TRUE(held.taken());
    QProcessEnvironment env = watchdogChildEnvironment();
    env.insert(QStringLiteral("QVTEST_XSERVER_WAIT"), QString::number(2 * kChildIdleSeconds));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(testProgram(), childArguments("DISABLED_WaitsForTheXServerAnotherProgramHolds"));
    ASSERT_TRUE(child.waitForStarted());
    // no limit of its own: a child that waited without end is ended by this test's watchdog
    ASSERT_TRUE(child.waitForFinished(-1));
    const std::string out = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(child.exitCode(), 1) << out;
    EXPECT_EQ(out.find("taken as hung"), std::string::npos) << out;
    // the holder's process and its command line, which names this program
    const std::string named = "is still held after " + std::to_string(2 * kChildIdleSeconds) + " s by process "
                              + std::to_string(::getpid()) + " (";
    const size_t at = out.find(named);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find("test_platform", at + named.size()), std::string::npos) << out;
}

// A real-X test that is going to skip (real-X tests not asked for) decides so before
// it waits for the private X server: while this program holds the lock it skips at
// once; with them asked for, it waits for the lock (here until its limit).
TEST(HungTestWatchdogOfTheKit, ARealXTestThatSkipsDoesNotWaitForTheXServer)
{
    HeldXServerLock held;
    ASSERT_TRUE(held.taken());
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "real X tests asked for" : "real X tests not asked for");
        QProcessEnvironment env = watchdogChildEnvironment();
        // a child that waits for the lock fails after this rather than skipping
        env.insert(QStringLiteral("QVTEST_XSERVER_WAIT"), QStringLiteral("1"));
        if (asked)
            env.insert(QStringLiteral("QUORVIA_REAL_X_TESTS"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("QUORVIA_REAL_X_TESTS"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(testProgram(), childArguments("DISABLED_RealXTest"));
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForFinished(-1));
        const std::string out = child.readAll().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
        EXPECT_EQ(child.exitCode(), asked ? 1 : 0) << out;
        EXPECT_EQ(out.find("is still held after 1 s by process " + std::to_string(::getpid())) != std::string::npos,
                  asked)
            << out;
        EXPECT_EQ(out.find("[  SKIPPED ] 1 test") != std::string::npos, !asked) << out;
    }
}

} // namespace
