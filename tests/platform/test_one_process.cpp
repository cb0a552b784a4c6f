// The tests of a program share one process (ctest runs each program as a few
// shards), so the test main puts back the working folder and the environment of
// the start after every test, and keeps the shard variables from the programs
// a test starts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

bool inStartingStateChild() { return qEnvironmentVariableIsSet("QVTEST_STARTING_STATE_CHILD"); }

} // namespace

// The first of two tests run together by StartingState: it leaves the process in a
// folder that is gone after it, with a variable set and one of the start's removed.
TEST(StartingStateChild, LeavesAGoneFolderAndChangedVariables)
{
    if (!inStartingStateChild())
        GTEST_SKIP() << "run by StartingState.EveryTestBeginsWithTheStartsFolderAndVariables";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    qputenv("QVTEST_LEFT_BEHIND", "1");
    qputenv("QVTEST_KEPT", "changed");
    qunsetenv("QVTEST_REMOVED");
}

TEST(StartingStateChild, BeginsWithTheStartsFolderAndVariables)
{
    if (!inStartingStateChild())
        GTEST_SKIP() << "run by StartingState.EveryTestBeginsWithTheStartsFolderAndVariables";
    EXPECT_EQ(QDir::currentPath().toStdString(), qEnvironmentVariable("QVTEST_START_FOLDER").toStdString());
    EXPECT_FALSE(qEnvironmentVariableIsSet("QVTEST_LEFT_BEHIND"));
    EXPECT_EQ(qgetenv("QVTEST_KEPT"), QByteArray("start"));
    EXPECT_EQ(qgetenv("QVTEST_REMOVED"), QByteArray("start"));
    // and what it starts can start: the working folder exists
    QProcess child;
    child.start(u"/bin/pwd"_s, {});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().toStdString(), QDir::currentPath().toStdString());
}

TEST(StartingState, EveryTestBeginsWithTheStartsFolderAndVariables)
{
    // this process runs as a shard in the suite, and has forgotten its shard here
    EXPECT_FALSE(qEnvironmentVariableIsSet("GTEST_TOTAL_SHARDS"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("GTEST_SHARD_INDEX"));

    QTemporaryDir start;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QVTEST_STARTING_STATE_CHILD"_s, u"1"_s);
    env.insert(u"QVTEST_START_FOLDER"_s, QDir(start.path()).canonicalPath());
    env.insert(u"QVTEST_KEPT"_s, u"start"_s);
    env.insert(u"QVTEST_REMOVED"_s, u"start"_s);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(start.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=StartingStateChild.*"_s});
    ASSERT_TRUE(child.waitForFinished(180000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 2 tests.")) << out.constData();
}
