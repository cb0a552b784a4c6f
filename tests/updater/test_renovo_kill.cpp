// The install killed anywhere in its unpack and swap: after the next start, which
// settles what the killed install left, the tree is the old version or the new
// one, never a mix. While the updater holds the lock the main program refuses to
// start.
#include "ReleaseKit.h"
#include "TestKit.h"
#include "UpdatePackage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <random>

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
    // runs the child; its standard output
    QByteArray runChild(const char* how, long n, int* exitStatus = nullptr)
    {
        QProcess p;
        p.start(qvtest::binDir() + u"/renovo_install_child"_s,
                {root, update, QString::fromLatin1(relkit::testPublicKey().toHex()), QString::fromLatin1(how),
                 QString::number(n)});
        EXPECT_TRUE(p.waitForFinished(30000));
        if (exitStatus)
            *exitStatus = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return p.readAllStandardOutput();
    }
    QString old, update, root;
};

TEST_F(RenovoKill, KilledAtRandomPointsTheTreeIsOldOrNewNeverAMix)
{
    const auto oldSet = installedFiles(old);
    // the whole install once: its steps, its time, the new version
    freshTree();
    int status = 0;
    const QByteArray out = runChild("step", 0, &status);
    ASSERT_EQ(status, 0) << out.toStdString();
    const long steps = out.trimmed().split(' ').last().toLong();
    ASSERT_GT(steps, 5);
    const auto newSet = installedFiles(root);
    ASSERT_NE(newSet, oldSet);
    qint64 micros = 0;
    {
        freshTree();
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(qv::update::installPackage({root, update, u"3.7.5"_s, {}, {}}).ok);
        micros = std::max<qint64>(t.nsecsElapsed() / 1000, 1000);
    }

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    int endedOld = 0, endedNew = 0;
    for (int i = 0; i < qvtest::killRounds(200); ++i) {
        freshTree();
        const bool byStep = i % 2 == 0;
        const long n = byStep ? std::uniform_int_distribution<long>(1, steps)(rng)
                              : std::uniform_int_distribution<long>(0, long(micros * 3 / 2))(rng);
        SCOPED_TRACE(std::string(byStep ? "step " : "after us ") + std::to_string(n));
        runChild(byStep ? "step" : "time", n);
        // the next start of either program settles the tree first
        EXPECT_NE(qv::update::recoverInterruptedSwap(root), qv::update::Recovery::Failed);
        const auto now = installedFiles(root);
        if (now == oldSet)
            ++endedOld;
        else if (now == newSet)
            ++endedNew;
        else
            ADD_FAILURE() << "a mix of versions";
        EXPECT_FALSE(QFileInfo::exists(qv::update::workFolder(root) + u"/journal"_s));
        EXPECT_FALSE(QFileInfo::exists(qv::update::stagingFolder(root)));
    }
    // the kills fell before and after the commit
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
