// An export over a file that exists, killed before each call that changes a file of
// its folder or of the temporary folder, counted from outside the program by a preloaded library
// (tests/crash/file_call_kill.c). After every kill the chosen name holds the old file
// as it was or the new one whole, in every kind of export; what the killed export left
// beside it is hidden, and the next export removes it, as well as anything the
// spreadsheet library left in the temporary folder.
#include "Db.h"
#include "Spreadsheet.h"
#include "TestKit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class ExportOverAFileKill : public qvtest::ProgramFolderTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(QFileInfo::exists(library)) << library.toStdString();
        ASSERT_TRUE(QFileInfo::exists(child)) << child.toStdString();
        // the library compares paths as the kernel names them
        out = QFileInfo(folder()).canonicalFilePath() + u"/out"_s;
        ASSERT_TRUE(QDir().mkpath(out));
        tmp = QFileInfo(folder()).canonicalFilePath() + u"/tmp"_s;
        ASSERT_TRUE(QDir().mkpath(tmp));
        dbFile = path(u"list.db"_s);
        QString error;
        ASSERT_TRUE(qv::db::openFile(u"exportkill"_s, dbFile, true, &error)) << error.toStdString();
        {
            const QSqlDatabase db = QSqlDatabase::database(u"exportkill"_s, false);
            qv::db::run(db, u"create table t (id INTEGER PRIMARY KEY, name TEXT, tel TEXT, amount REAL)"_s);
            for (int i = 1; i <= 60; ++i)
                qv::db::run(db, u"insert into t values (?, ?, ?, ?)"_s,
                            {i, u"客户%1, \"引号\""_s.arg(i), u"1380013%1"_s.arg(i, 4, 10, QChar(u'0')), i * 10.25});
        }
        QSqlDatabase::database(u"exportkill"_s, false).close();
        QSqlDatabase::removeDatabase(u"exportkill"_s);
    }

    // One export of rows into the file; killAt > 0 kills it before that counted call.
    // Whether it was killed there; a run that is not must end as done.
    bool exportOnce(int rows, const QString& file, long killAt)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString preload = env.value(u"LD_PRELOAD"_s);
        env.insert(u"LD_PRELOAD"_s, preload.isEmpty() ? library : library + u':' + preload);
        // the temporary folder too: the spreadsheet library makes and removes its files there
        env.insert(u"QV_FILE_CALL_DIRS"_s, out + u':' + tmp);
        env.insert(u"QV_FILE_CALL_LOG"_s, path(u"calls.log"_s));
        env.insert(u"TMPDIR"_s, tmp);
        if (killAt > 0)
            env.insert(u"QV_FILE_CALL_KILL"_s, QString::number(killAt));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(child, {dbFile, QString::number(rows), file});
        if (!p.waitForStarted() || !p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the export did not end";
            return false;
        }
        if (p.exitStatus() == QProcess::CrashExit && p.exitCode() == SIGKILL)
            return true;
        const QByteArray said = p.readAll();
        EXPECT_TRUE(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && said.contains("done"))
            << said.toStdString();
        return false;
    }

    static QByteArray bytesOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // What a reader finds in the file: the cells of a workbook (whose parts carry the
    // time they were written), the bytes of a text; "(none)" when there is no file and
    // "(unreadable: ...)" when a workbook cannot be read.
    static QString contentOf(const QString& file)
    {
        if (!QFileInfo::exists(file))
            return u"(none)"_s;
        if (!file.endsWith(u".xls"_s) && !file.endsWith(u".xlsx"_s))
            return QString::fromLatin1(bytesOf(file).toBase64());
        try {
            const qv::sheet::Workbook book = qv::sheet::openWorkbook(file);
            QString cells;
            for (int s = 0; s < book.sheetNames.size(); ++s) {
                const std::optional<qv::sheet::Sheet> sheet = qv::sheet::readSheet(book, s);
                if (!sheet)
                    return u"(unreadable: cancelled)"_s;
                for (int r = 0; r <= sheet->lastRow; ++r) {
                    for (int c = 0; c <= sheet->lastColumn; ++c)
                        cells += sheet->cell(r, c) + u'\t';
                    cells += u'\n';
                }
            }
            return cells;
        } catch (const qv::sheet::SheetError& e) {
            return u"(unreadable: "_s + e.text() + u')';
        }
    }

    const QString child = qvtest::binDir() + u"/grid_export_child"_s;
    const QString library = qvtest::binDir() + u"/file_call_kill.so"_s;
    // The names below the folder, hidden ones too.
    static QStringList namesBelow(const QString& dir)
    {
        QStringList names;
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(dir).relativeFilePath(it.next());
        names.sort();
        return names;
    }

    QString out;
    QString tmp;
    QString dbFile;
};

TEST_P(ExportOverAFileKill, TheNameHoldsTheOldFileOrTheNewOneWhole)
{
    const QString file = out + u"/客户列表."_s + QString::fromLatin1(GetParam());
    const QString scratch = out + u"/whole."_s + QString::fromLatin1(GetParam());
    // what a whole export of the new rows and one of the old rows leave
    ASSERT_FALSE(exportOnce(40, scratch, 0));
    const QString whole = contentOf(scratch);
    ASSERT_FALSE(exportOnce(3, scratch, 0));
    const QByteArray oldBytes = bytesOf(scratch);
    const QString old = contentOf(scratch);
    ASSERT_NE(old, whole);
    ASSERT_TRUE(QFile::remove(scratch));

    int kills = 0;
    bool ended = false;
    for (long call = 1; call < 100000 && !ended && !HasFailure(); ++call) {
        SCOPED_TRACE(call);
        // the old file as it was, nothing else in the folder
        QDir(out).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out));
        writeFile(u"out/客户列表."_s + QString::fromLatin1(GetParam()), oldBytes);
        const bool killed = exportOnce(40, file, call);
        ended = !killed;
        kills += killed ? 1 : 0;
        const QString now = contentOf(file);
        if (now != old && now != whole) {
            ADD_FAILURE() << "killed before call " << call << ": " << bytesOf(path(u"calls.log"_s)).right(400).toStdString()
                          << "\nthe file holds " << now.left(200).toStdString();
        }
        if (ended) {
            EXPECT_EQ(now, whole);
        }
        // nothing the user sees beside the file, and after the next export nothing at all
        const QString name = QFileInfo(file).fileName();
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList{name})
            << "killed before call " << call;
        if (killed) {
            ASSERT_FALSE(exportOnce(40, file, 0));
        }
        EXPECT_EQ(namesBelow(out), QStringList{name}) << "killed before call " << call;
        QStringList inTmp = namesBelow(tmp);
        inTmp.removeAll(u"quorvia-%1"_s.arg(::getuid())); // the user's own temporary folder, empty
        EXPECT_EQ(inTmp.join(u' ').toStdString(), "") << "killed before call " << call;
    }
    EXPECT_TRUE(ended);
    EXPECT_GT(kills, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ExportOverAFileKill, ::testing::Values("xlsx", "xls", "csv", "txt", "htm"));

} // namespace
