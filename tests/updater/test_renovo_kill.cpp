// The install killed anywhere in its unpack and swap, before a call that changes a
// file of the tree as counted from outside the program: after the next start, which
// settles what the killed install left, the tree is the old version or the new one,
// never a mix. While the updater holds the lock the main program refuses to
// start.
#include "ReleaseKit.h"
#include "TestKit.h"
#include "UpdatePackage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QMap<QString, QByteArray> installedFiles(const QString& root)
{
    auto s = relkit::snapshot(root);
    // the updater's own folder is no part of either version
    s.removeIf([](const auto& it) { return it.key().startsWith(u".quorvia-update"_s); });
    return s;
}

class RenovoKill : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        relkit::testPublicKey();
        old = path(u"old"_s);
        update = path(u"update"_s);
        root = path(u"tree"_s);
        relkit::makeOldTree(old);
        relkit::writeRelease(update, relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s));
    }
    void freshTree()
    {
        QDir(root).removeRecursively();
        relkit::copyTree(old, root);
    }
    // Runs the child whole, or killed before its killAt-th call that changes a file of
    // the tree, counted from outside it by a preloaded library (file_call_kill.c); the
    // calls it made go to calls.log, one a line. Its exit code, or -1 when a signal
    // ended it; *killed tells whether that was the kill.
    int runChild(long killAt, bool* killed = nullptr, QByteArray* output = nullptr)
    {
        QFile::remove(callLog());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString preload = env.value(u"LD_PRELOAD"_s);
        env.insert(u"LD_PRELOAD"_s, preload.isEmpty() ? callCounter : callCounter + u':' + preload);
        // the library compares paths as the kernel names them
        env.insert(u"QV_FILE_CALL_DIRS"_s, QFileInfo(root).canonicalFilePath());
        env.insert(u"QV_FILE_CALL_LOG"_s, callLog());
        if (killAt > 0)
            env.insert(u"QV_FILE_CALL_KILL"_s, QString::number(killAt));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(qvtest::binDir() + u"/renovo_install_child"_s,
                {root, update, QString::fromLatin1(relkit::testPublicKey().toHex()), u"step"_s, u"0"_s});
        // no limit on the clock: a child that stops working is found by the test's watchdog
        EXPECT_TRUE(p.waitForFinished(-1));
        if (output)
            *output = p.readAll();
        if (killed)
            *killed = p.exitStatus() == QProcess::CrashExit && p.exitCode() == SIGKILL;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString callLog() const { return path(u"calls.log"_s); }
    QStringList calls() const
    {
        QFile f(callLog());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }
    QString old, update, root;
    const QString callCounter = qvtest::binDir() + u"/file_call_kill.so"_s;
};

// The install killed before each of a spread of its calls that change a file of the
// tree, and before the commit (the rename of the journal that says "committed") and
// the call after it: a kill up to the commit leaves the old version after the next
// start, one after it the new.
TEST_F(RenovoKill, KilledBeforeItsFileCallsTheTreeIsOldOrNewNeverAMix)
{
    ASSERT_TRUE(QFileInfo::exists(callCounter)) << callCounter.toStdString();
    const auto oldSet = installedFiles(old);
    // the whole install once, counted: its calls, where it commits, the new version
    freshTree();
    QByteArray out;
    ASSERT_EQ(runChild(0, nullptr, &out), 0) << out.toStdString();
    const QStringList whole = calls();
    const auto newSet = installedFiles(root);
    ASSERT_NE(newSet, oldSet);
    QList<long> journalRenames;
    for (const QString& line : whole)
        if (line.section(u' ', 1, 1) == u"rename"_s && line.section(u' ', 2).endsWith(u"/.quorvia-update/journal.tmp"_s))
            journalRenames << line.section(u' ', 0, 0).toLong();
    // the journal of the swap, then the one that commits it
    ASSERT_EQ(journalRenames.size(), 2) << whole.join(u'\n').toStdString();
    const long commit = journalRenames.last();
    const long total = long(whole.size());
    ASSERT_LT(commit, total); // the tidying after the commit changes files too

    // the kill points: a spread over the whole install, and the commit and the call after it
    const int rounds = qvtest::killRounds(200);
    QList<long> points{commit, commit + 1};
    for (int i = 0; i + 2 < rounds; ++i)
        points << 1 + long(qint64(i) * total / (rounds - 2));
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());

    int endedOld = 0, endedNew = 0;
    for (const long n : points) {
        SCOPED_TRACE("killed before call " + std::to_string(n) + " of " + std::to_string(total) + ": " +
                     whole[n - 1].toStdString());
        freshTree();
        bool killed = false;
        runChild(n, &killed, &out);
        ASSERT_TRUE(killed) << out.toStdString();
        // the next start of either program settles the tree first
        EXPECT_NE(qv::update::recoverInterruptedSwap(root), qv::update::Recovery::Failed);
        const auto now = installedFiles(root);
        if (now == oldSet)
            ++endedOld;
        else if (now == newSet)
            ++endedNew;
        else
            ADD_FAILURE() << "a mix of versions";
        EXPECT_EQ(now == newSet, n > commit) << (n > commit ? "killed after the commit" : "killed before the commit");
        EXPECT_FALSE(QFileInfo::exists(qv::update::workFolder(root) + u"/journal"_s));
        EXPECT_FALSE(QFileInfo::exists(qv::update::stagingFolder(root)));
    }
    std::printf("RenovoKill: a whole install makes %ld file calls, the commit is call %ld; %lld kill points, %d ended "
                "old, %d new\n",
                total, commit, static_cast<long long>(points.size()), endedOld, endedNew);
    std::fflush(stdout);
    EXPECT_GT(endedOld, 0);
    EXPECT_GT(endedNew, 0);
}

TEST_F(RenovoKill, TheMainProgramRefusesToStartWhileTheUpdaterSwaps)
{
    freshTree();
    QProcess child;
    child.start(qvtest::binDir() + u"/renovo_install_child"_s,
                {root, update, QString::fromLatin1(relkit::testPublicKey().toHex()), u"pause"_s, u"4"_s});
    ASSERT_TRUE(child.waitForReadyRead(30000));
    ASSERT_EQ(child.readLine().trimmed(), "paused");

    QProcess quorvia;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"QUORVIA_MSGBOX_LOG"_s, path(u"boxes.log"_s));
    env.insert(u"QUORVIA_INSTALL_ROOT"_s, root);
    quorvia.setProcessEnvironment(env);
    quorvia.start(qvtest::binDir() + u"/quorvia"_s, {});
    ASSERT_TRUE(quorvia.waitForFinished(30000));
    EXPECT_EQ(quorvia.exitCode(), 1);
    QFile log(path(u"boxes.log"_s));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(u"系统 已经启动！"_s));
    // the swap under way was left alone
    EXPECT_TRUE(QFileInfo::exists(qv::update::workFolder(root) + u"/journal"_s));

    child.write("go\n");
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);
}

} // namespace
