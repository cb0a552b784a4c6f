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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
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
    return RUN_ALL_TESTS();
}
