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
// not hung: here this program holds the server's lock for three idle limits.
TEST(HungTestWatchdogOfTheKit, LeavesATestWaitingForTheXServerAnotherProgramHolds)
{
    QLockFile held(QDir::temp().filePath(QStringLiteral("quorvia-test-xserver.lock")));
    held.setStaleLockTime(0);
    {
        qvtest::WaitForAnotherProgram waiting; // its tests' server, if one runs
        ASSERT_TRUE(held.lock());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVTEST_IDLE_TIMEOUT"), QString::number(kChildIdleSeconds));
    env.remove(QStringLiteral("QVTEST_TEST_TIMEOUT"));
    env.insert(QStringLiteral("TMPDIR"), QDir::tempPath()); // the same lock file
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(testProgram(), childArguments("DISABLED_WaitsForTheXServerAnotherProgramHolds"));
    ASSERT_TRUE(child.waitForStarted());
    std::this_thread::sleep_for(std::chrono::seconds(3 * kChildIdleSeconds));
    held.unlock();
    ASSERT_TRUE(child.waitForFinished(-1));
    const std::string out = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(child.exitCode(), 0) << out;
    EXPECT_EQ(out.find("taken as hung"), std::string::npos) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

} // namespace
