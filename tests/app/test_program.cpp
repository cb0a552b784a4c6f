// The built program, run as its own process.
#include "ChildSteps.h"
#include "LoadedRow.h"
#include "SecondCounter.h"
#include "SingleInstance.h"
#include "TestKit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Program : public qvtest::ProgramFolderTest {
protected:
    // Runs quorvia with every message box logged and answered Ok/No; returns the exit code.
    int runProgram(QStringList* boxesShown)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVIA_MSGBOX_LOG"), path(QStringLiteral("../boxes.log")));
        env.insert(QStringLiteral("QUORVIA_LOG_DIR"), path(QStringLiteral("../log")));
        p.setProcessEnvironment(env);
        p.start(qvtest::binDir() + QStringLiteral("/quorvia"), {});
        EXPECT_TRUE(p.waitForFinished(30000));
        QFile log(path(QStringLiteral("../boxes.log")));
        if (boxesShown && log.open(QIODevice::ReadOnly))
            *boxesShown = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

TEST_F(Program, EndsWithAnErrorCodeWhenTheDatabaseIsNotOne)
{
    writeFile(QStringLiteral(".quorvia-installed"), "x");
    writeFile(QStringLiteral("MassNote.mdb"), "some text, not a database\n");
    QStringList shown;
    EXPECT_NE(runProgram(&shown), 0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("提示\t连接数据库出错。"))) << shown[0].toStdString();
    EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
}

TEST_F(Program, EndsWithAnErrorCodeWithoutDatabaseAndTemplate)
{
    writeFile(QStringLiteral(".quorvia-installed"), "x");
    QStringList shown;
    EXPECT_NE(runProgram(&shown), 0);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("提示\t不存在原表文件"),
                                  QStringLiteral("提示\t建立数据库文件出错，您需要以管理员身份登录Windows系统。")}));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MassNote.mdb"))));
}

// Another counter holds the shared file past the busy time-out while the program
// starts: the program's busy text in the box, SQLite's own words in the log only.
TEST_F(Program, StartWhileAnotherCounterHoldsTheDatabaseSaysItIsBusy)
{
    writeFile(QStringLiteral(".quorvia-installed"), "x");
    putTemplate(QStringLiteral("MassNote.mdb"));
    qvtest::SecondCounter other(path(QStringLiteral("MassNote.mdb")));
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.lockExclusive(), QString());
    QStringList shown;
    EXPECT_NE(runProgram(&shown), 0);
    EXPECT_EQ(shown, QStringList{QStringLiteral("提示\t连接数据库出错。") + qv::db::busyText()});
    for (const QString& box : shown)
        EXPECT_FALSE(box.contains(QStringLiteral("locked"), Qt::CaseInsensitive)) << box.toStdString();
    QFile log(path(QStringLiteral("../log/quorvia.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("database is locked"));
    EXPECT_EQ(other.release(), QString());
}

TEST_F(Program, SecondCopyShowsTheRunningBoxAndEnds)
{
    qv::NamedMutex first(QStringLiteral("m_APP_NAME"));
    ASSERT_TRUE(first.acquire());
    QStringList shown;
    EXPECT_NE(runProgram(&shown), 0);
    EXPECT_EQ(shown, QStringList{QStringLiteral("提示\t系统 已经启动！\\r\\r系统 已经运行！")});
    EXPECT_TRUE(first.owned());
}

// The lock folder as the start finds it. One it cannot use (one it may not write to: a
// folder of mode 0500, a read-only mount; one others may write to; one of another user;
// a file in its place, a link of another user on the way): no copy runs, the start says
// what is wrong and where, never that the program runs already, and ends. A link in its
// place is followed: the folder it names is judged, and the lock is taken there (a copy
// that holds it there keeps this start out, as does a copy that took it through the
// same link before the link was pointed at another folder). Run as root, the folder of mode 0500 is tried by a start as another
// user (root writes into any folder), the read-only mount in a mount name space of the
// start's own.
TEST_F(Program, ALockFolderThatCannotBeUsedIsNamed)
{
    const bool root = ::geteuid() == 0;
    constexpr uid_t kOther = 65534;
    // the folder itself, a file in its place, a link to the folder, a link to it through
    // a link of another user, a link to it pointed at another folder while a copy runs
    enum class Place { Folder, File, Link, ChainWithOthersLink, Repointed };
    struct Case {
        const char* name;
        int mode;
        bool otherOwner;    // the folder given away (root only)
        bool readOnlyMount; // a read-only file system mounted over the folder (root only)
        Place place;
        const char* told;   // what the start says after the folder's name; null: it uses the folder
    };
    const Case cases[] = {
        {"a folder of mode 0500", 0500, false, false, Place::Folder, "不能写入（"},
        {"a read-only mount", 0700, false, true, Place::Folder, "不能写入（"},
        {"a folder others may write to", 0777, false, false, Place::Folder, "不是本用户专用的"},
        {"a folder of another user", 0700, true, false, Place::Folder, "不是本用户专用的"},
        {"a file in place of the folder", 0600, false, false, Place::File, "是一个文件，不是文件夹。"},
        {"a link to the user's own folder", 0700, false, false, Place::Link, nullptr},
        {"a link to a folder others may write to", 0777, false, false, Place::Link, "不是本用户专用的"},
        {"a link to a folder of another user", 0700, true, false, Place::Link, "不是本用户专用的"},
        {"a link to a file", 0600, false, false, Place::Link, "是一个文件，不是文件夹。"},
        {"a link through a link of another user", 0700, false, false, Place::ChainWithOthersLink, "经过的链接 "},
        {"a link pointed at another folder while a copy runs", 0700, false, false, Place::Repointed, nullptr},
    };
    const QString program = qvtest::binDir() + QStringLiteral("/quorvia");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!root && (c.otherOwner || c.readOnlyMount || c.place == Place::ChainWithOthersLink))
            continue; // only root mounts and gives folders away
        // the start as another user when root runs the tests: everything of it his
        const bool asOther = root && c.mode == 0500;
        QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/qv-lockfolder-XXXXXX"));
        ASSERT_TRUE(scratch.isValid());
        const QString top = scratch.path();
        const QString locks = top + QStringLiteral("/locks");
        for (const char* sub : {"home", "log", "settings", "state"})
            ASSERT_TRUE(QDir().mkpath(top + QLatin1Char('/') + QLatin1StringView(sub)));
        // what the name of the lock folder leads to: the folder (or file) the start judges
        const bool linked = c.place != Place::Folder && c.place != Place::File;
        const QString target = linked ? top + QStringLiteral("/real") : locks;
        if (c.mode == 0600) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        } else {
            ASSERT_TRUE(QDir().mkpath(target));
        }
        QString named = QDir::toNativeSeparators(locks);
        const QString middle = top + QStringLiteral("/middle");
        if (c.place == Place::ChainWithOthersLink) {
            ASSERT_TRUE(QFile::link(target, middle));
            ASSERT_TRUE(QFile::link(middle, locks));
            ASSERT_EQ(::lchown(QFile::encodeName(middle).constData(), kOther, gid_t(-1)), 0);
        } else if (linked) {
            ASSERT_TRUE(QFile::link(target, locks));
            named += QStringLiteral("（链接到 %1）").arg(QDir::toNativeSeparators(QFileInfo(target).canonicalFilePath()));
        }
        const QString boxesLog = top + QStringLiteral("/boxes.log");
        if (asOther) {
            ASSERT_TRUE(QFile(boxesLog).open(QIODevice::WriteOnly));
            for (const QString& f : QDir(top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
                ASSERT_EQ(::chown(QFile::encodeName(top + QLatin1Char('/') + f).constData(), kOther, kOther), 0);
            ASSERT_EQ(::chown(QFile::encodeName(top).constData(), kOther, kOther), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode_t(c.mode)), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(QFile::encodeName(target).constData(), kOther, gid_t(-1)), 0);
        }
        // a folder the start may use: a copy of the program holds the lock there
        std::optional<qv::NamedMutex> running;
        if (!c.told) {
            // the copy that runs took it through the name the start uses when it is
            // pointed elsewhere afterwards
            qputenv("QUORVIA_RUNTIME_DIR", QFile::encodeName(c.place == Place::Repointed ? locks : target));
            running.emplace(QStringLiteral("m_APP_NAME"));
            qunsetenv("QUORVIA_RUNTIME_DIR");
            ASSERT_TRUE(running->acquire()) << running->problem().toStdString();
        }
        if (c.place == Place::Repointed) {
            const QString elsewhere = top + QStringLiteral("/elsewhere");
            ASSERT_TRUE(QDir().mkpath(elsewhere));
            ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
            ASSERT_TRUE(QFile::remove(locks));
            ASSERT_TRUE(QFile::link(elsewhere, locks));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVIA_MSGBOX_LOG"), boxesLog);
        env.insert(QStringLiteral("QUORVIA_LOG_DIR"), top + QStringLiteral("/log"));
        env.insert(QStringLiteral("QUORVIA_RUNTIME_DIR"), locks);
        if (asOther) {
            env.insert(QStringLiteral("HOME"), top + QStringLiteral("/home"));
            env.insert(QStringLiteral("QUORVIA_HOME"), top + QStringLiteral("/home"));
            env.insert(QStringLiteral("QUORVIA_SETTINGS"), top + QStringLiteral("/settings/BVCRM.conf"));
            env.insert(QStringLiteral("XDG_STATE_HOME"), top + QStringLiteral("/state"));
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        }
        p.setProcessEnvironment(env);
        if (c.readOnlyMount) {
            const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
            if (unshare.isEmpty()
                || QProcess::execute(unshare, {QStringLiteral("-m"), QStringLiteral("--"), QStringLiteral("mount"),
                                               QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                               QStringLiteral("ro"), QStringLiteral("qvtest"), locks})
                       != 0) {
                std::fprintf(stderr, "no mount name space here: the read-only mount is not tried\n");
                continue;
            }
            p.start(unshare, {QStringLiteral("-m"), QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                              QStringLiteral("mount -t tmpfs -o ro,mode=0700 qvtest \"$0\" && exec \"$1\""), locks,
                              program});
        } else if (asOther) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty()) {
                std::fprintf(stderr, "no setpriv here: the folder of mode 0500 is not tried as root\n");
                continue;
            }
            p.start(setpriv, {QStringLiteral("--reuid=%1").arg(kOther), QStringLiteral("--regid=%1").arg(kOther),
                              QStringLiteral("--clear-groups"), QStringLiteral("--"), program});
        } else {
            p.start(program, {});
        }
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(p.exitCode(), 0);
        QFile log(boxesLog);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QStringList shown = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
        if (c.told) {
            EXPECT_TRUE(shown[0].startsWith(QStringLiteral("提示\t系统无法启动：运行锁的文件夹 ") + named
                                            + QLatin1Char(' ') + QString::fromUtf8(c.told)))
                << shown[0].toStdString();
            EXPECT_FALSE(shown[0].contains(QStringLiteral("已经运行"))) << shown[0].toStdString();
            if (c.mode != 0600) {
                EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
            }
        } else {
            EXPECT_EQ(shown, QStringList{QStringLiteral("提示\t系统 已经启动！\\r\\r系统 已经运行！")})
                << shown.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(running->owned());
        }
        running.reset();
        // the scratch folder goes with its owner back to the test's user
        EXPECT_EQ(::chown(QFile::encodeName(target).constData(), ::geteuid(), gid_t(-1)), 0);
        ::chmod(QFile::encodeName(target).constData(), 0700);
    }
}

// ---- the start killed at its own steps ----

class KilledStart : public Program {
protected:
    void SetUp() override
    {
        Program::SetUp();
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVIA_MSGBOX_LOG"), path(QStringLiteral("../boxes.log")));
        env.insert(QStringLiteral("QUORVIA_LOG_DIR"), path(QStringLiteral("../log")));
    }
    // The boxes shown since the last call.
    QStringList boxesShown()
    {
        QFile log(path(QStringLiteral("../boxes.log")));
        QStringList shown;
        if (log.open(QIODevice::ReadOnly))
            shown = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        log.remove();
        return shown;
    }
    // A program folder as the installer leaves it: nothing of a start in it yet.
    void freshFolder()
    {
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    // The steps of a start up to its main window, from its output; -1 when it did not get there.
    static long mainWindowStep(const QByteArray& output)
    {
        static const QRegularExpression re(QStringLiteral("main window at step (\\d+)"));
        const auto m = re.match(QString::fromUtf8(output));
        return m.hasMatch() ? m.captured(1).toLong() : -1;
    }
    QString lockFile() const { return qv::namedMutexPath(QStringLiteral("m_APP_NAME")); }

    const QString child = qvtest::binDir() + QStringLiteral("/app_start_child");
    QProcessEnvironment env;
};

// The first start in a new program folder, killed at each of its steps up to its main
// window (the lock file made and not yet written, each write of the files it copies and
// of the database): the next start runs to its main window without a box, whatever
// the killed one left behind.
TEST_F(KilledStart, TheNextStartRunsAfterAStartKilledAtAnyOfItsSteps)
{
    freshFolder();
    const qvtest::StepRun whole = qvtest::runToStep(child, {}, 0, env);
    ASSERT_TRUE(whole.ended);
    const long steps = mainWindowStep(whole.output);
    ASSERT_GT(steps, 0) << whole.output.toStdString();
    EXPECT_EQ(boxesShown(), QStringList());
    EXPECT_FALSE(QFile::exists(lockFile())) << "an ended start leaves no lock";

    // killed between making its lock and writing into it: an empty lock is left
    freshFolder();
    QProcessEnvironment atLock = env;
    atLock.insert(QString::fromLatin1(qvtest::kKillAtVariable), QStringLiteral("single-instance lock made"));
    ASSERT_TRUE(qvtest::runToStep(child, {}, 0, atLock).killed);
    QFile left(lockFile());
    ASSERT_TRUE(left.exists());
    EXPECT_EQ(left.size(), 0);
    const qvtest::StepRun after = qvtest::runToStep(child, {}, 0, env);
    EXPECT_TRUE(after.ended && mainWindowStep(after.output) > 0) << after.output.toStdString();
    EXPECT_EQ(boxesShown(), QStringList());

    // every step, or under the sanitizers every fourth (each start is several times slower there)
    const long stride = qvtest::kSanitized ? 4 : 1;
    qvtest::StepKills record;
    for (long step = 1; step <= steps; step += stride) {
        SCOPED_TRACE(step);
        freshFolder();
        const qvtest::StepRun killed = qvtest::runToStep(child, {}, step, env);
        if (!killed.killed && step > 1) {
            // the main window may come a few steps earlier than in the first whole start
            // (steps of the background work fall before or after it on a busy machine): a
            // point past this start's main window is not reached, and this start must have
            // been whole
            const long shown = mainWindowStep(killed.output);
            ASSERT_TRUE(killed.ended && shown > 0 && shown < step)
                << "the start ended before step " << step << "\n" << killed.output.toStdString();
            break;
        }
        record.add(step, killed);
        ASSERT_TRUE(killed.killed) << "the start ended before step " << step;
        boxesShown();
        const qvtest::StepRun next = qvtest::runToStep(child, {}, 0, env);
        ASSERT_TRUE(next.ended);
        EXPECT_GT(mainWindowStep(next.output), 0) << next.output.toStdString();
        EXPECT_EQ(boxesShown(), QStringList());
    }
    qvtest::printStepKills("start up to the main window", record, steps, steps);
}

// A start beside a running copy is turned away with the running box and leaves the
// copy alone; once that copy is killed, a start runs.
TEST_F(KilledStart, ASecondStartBesideARunningCopyIsRefusedAndAKilledCopyHoldsNothing)
{
    freshFolder();
    QProcess running;
    running.setProcessEnvironment(env);
    running.start(child, {QStringLiteral("hold")});
    ASSERT_TRUE(running.waitForStarted());
    QByteArray said;
    while (!said.contains("running\n") && running.state() == QProcess::Running) {
        running.waitForReadyRead(1000);
        said += running.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("running\n")) << said.toStdString();
    boxesShown();

    // the built program, and a second start of the same kind
    QStringList shown;
    EXPECT_EQ(runProgram(&shown), 1);
    const QString refused = QStringLiteral("提示\t系统 已经启动！\\r\\r系统 已经运行！");
    EXPECT_EQ(shown, QStringList{refused});
    boxesShown();
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(child);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(mainWindowStep(second.readAllStandardOutput()), -1);
    EXPECT_EQ(boxesShown(), QStringList{refused});
    EXPECT_EQ(running.state(), QProcess::Running);
    EXPECT_TRUE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));

    // the power cut: killed, it holds nothing
    ::kill(pid_t(running.processId()), SIGKILL);
    ASSERT_TRUE(running.waitForFinished(60000));
    EXPECT_TRUE(QFile::exists(lockFile()));
    EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
    const qvtest::StepRun next = qvtest::runToStep(child, {}, 0, env);
    EXPECT_TRUE(next.ended && mainWindowStep(next.output) > 0) << next.output.toStdString();
    EXPECT_EQ(boxesShown(), QStringList());
}

} // namespace
