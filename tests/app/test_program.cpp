// The built program, run as its own process.
#include "LoadedRow.h"
#include "SecondCounter.h"
#include "SingleInstance.h"
#include "TestKit.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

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

} // namespace
