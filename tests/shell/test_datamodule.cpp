// The data module's creation, settings and database checks.
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include "ConnectionTables.h"
#include "Db.h"
#include "IniFile.h"
#include "UnitDM.h"
#include "UserSettings.h"
#include "TestKit.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSqlQuery>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using qv::MbIcon;

// Most tests here follow one pattern: prepare the program folder, call create() and look at its
// result, at lastError() and notices(), and at the files left behind. Where a test needs a second
// start, the first data module sits in its own block, so that it is destroyed before the next one
// opens the same database.
class DataModule : public qvtest::ProgramFolderTest {
protected:
    // Marks the folder as one where the program has started before. create() then no longer brings
    // the shipped template, so a test decides by putTemplate() whether there is one; only the
    // presence of the file matters here, not its content.
    void markInstalled() { writeFile(QStringLiteral(".quorvia-installed"), "x"); }
};

TEST_F(DataModule, FirstStartMovesTheTemplateIntoPlace)
{
    markInstalled();
    putTemplate();
    TDM_ADOConn dm;
    ASSERT_TRUE(dm.create());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("MassNote.mdb"))));
    // The template is used up: a leftover .emp would mean it was copied rather than moved.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MassNote.emp"))));
    EXPECT_EQ(dm.getApplicationPath(), folder());
    EXPECT_EQ(dm.getMobileType(), QStringLiteral("常规"));
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    // The global pointer that the rest of the program uses has to name this object after create().
    EXPECT_EQ(DM_ADOConn, &dm);
}

// The start works the statements of the connection's own tables out on another
// thread while the data module opens the database: the connection has them all.
TEST_F(DataModule, OwnTablesPreparedOnOtherThreadsAreTheConnectionsOwn)
{
    markInstalled();
    putTemplate();
    // Three threads prepare the same statements at once while create() runs below, so the
    // preparation has to stand being called concurrently.
    std::vector<std::jthread> prepare;
    for (int i = 0; i < 3; ++i)
        prepare.emplace_back(&qv::prepareOwnTables);
    TDM_ADOConn dm;
    ASSERT_TRUE(dm.create());
    // Destroying a jthread joins it, so all the preparation is over before the tables are checked.
    prepare.clear();
    for (const char* table : {"Temp_Ready_sms", "s_PrintCoverTemp"})
        EXPECT_TRUE(qv::hasOwnTable(dm.ADOConn(), QString::fromLatin1(table))) << table;
    // A further call after the connection is open must not disturb the tables it already has.
    qv::prepareOwnTables();
    EXPECT_TRUE(qv::hasOwnTable(dm.ADOConn(), QStringLiteral("Temp_Ready_sms")));
}

TEST_F(DataModule, AFreshFolderGetsTheShippedTemplate)
{
    // Neither marker nor template: a first start has to supply the template itself and then use it
    // up as in the test above.
    TDM_ADOConn dm;
    ASSERT_TRUE(dm.create());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("MassNote.mdb"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MassNote.emp"))));
}

TEST_F(DataModule, AFreshProgramFolderAndItsDatabaseAreTheUsersAlone)
{
    // Under this mask a plain create gives 0755 for folders and 0644 for files, so the 0700 and
    // 0600 expected below can only come from the program's own care.
    const mode_t oldMask = ::umask(022); // the usual mask leaves new files readable by all
    // Two levels are missing, fresh and quorvia, and both must come out private, not just the last
    // one.
    const QString home = m_dir->path() + QStringLiteral("/fresh/quorvia");
    // Set before the data module exists, since it decides which folder create() works in.
    qputenv("QUORVIA_HOME", home.toLocal8Bit());
    // The mask 07777 drops the file type and keeps the permission bits. A path that cannot be
    // examined gives -1, which equals no expected mode.
    const auto mode = [](const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    TDM_ADOConn dm;
    ASSERT_TRUE(dm.create());
    ::umask(oldMask);
    EXPECT_EQ(mode(m_dir->path() + QStringLiteral("/fresh")), 0700);
    EXPECT_EQ(mode(home), 0700);
    // the database and the files its writes leave beside it
    qv::db::run(dm.ADOConn(), QStringLiteral("update S_CompanyName set CompanyName = 'x'"));
    QStringList seen;
    // Hidden entries are included, as the marker's name begins with a dot.
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        EXPECT_EQ(mode(p), it.fileInfo().isDir() ? 0700 : 0600) << p.toStdString();
        seen << it.fileName();
    }
    // Makes sure the walk really met the database; an empty folder would pass the loop without a
    // single check.
    EXPECT_TRUE(seen.contains(QStringLiteral("MassNote.mdb"))) << seen.join(u' ').toStdString();
}

TEST_F(DataModule, NoDatabaseAndNoTemplateEndsTheProgram)
{
    // The marker rules out the shipped template, and none is put there, so no source for a
    // database is left.
    markInstalled();
    TDM_ADOConn dm;
    EXPECT_FALSE(dm.create());
    EXPECT_TRUE(dm.failed());
    // The cause goes to the notices and the consequence to lastError(); the data module itself
    // opens no box.
    EXPECT_EQ(dm.notices(), QStringList{QStringLiteral("不存在原表文件")});
    EXPECT_EQ(dm.lastError(), QStringLiteral("建立数据库文件出错，您需要以管理员身份登录Windows系统。"));
    EXPECT_TRUE(boxes->calls().empty());
    // SQLite creates a missing file when it opens one for writing, so a failed start must not
    // leave an empty database behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MassNote.mdb"))));
}

TEST_F(DataModule, ATextFileAsDatabaseIsReportedAndLeftAlone)
{
    markInstalled();
    const QByteArray text = "not a database\r\n";
    writeFile(QStringLiteral("MassNote.mdb"), text);
    TDM_ADOConn dm;
    EXPECT_FALSE(dm.create());
    EXPECT_TRUE(dm.lastError().startsWith(QStringLiteral("连接数据库出错。")));
    // Longer than the bare prefix, meaning that a reason follows it.
    EXPECT_GT(dm.lastError().size(), QStringLiteral("连接数据库出错。").size());
    QFile f(path(QStringLiteral("MassNote.mdb")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
}

TEST_F(DataModule, DaysWithoutContactBecomeAnInteger)
{
    struct Case {
        QVariant stored;
        QString expected;
    };
    // Text that is no number, an empty value and NULL all become 60; a usable number such as 90
    // stays as stored.
    const std::vector<Case> cases = {
        {QStringLiteral("abc"), QStringLiteral("60")},
        {QStringLiteral(""), QStringLiteral("60")},
        {QVariant(), QStringLiteral("60")},
        {QStringLiteral("90"), QStringLiteral("90")},
    };
    markInstalled();
    putTemplate();
    for (const Case& c : cases) {
        {
            // This start only stores the raw value. The correction belongs to create(), so it
            // shows at the second start below.
            TDM_ADOConn dm;
            ASSERT_TRUE(dm.create());
            // Bound as a parameter, so the empty QVariant arrives as NULL and not as text.
            qv::db::run(dm.ADOConn(), QStringLiteral("update s_comSetup set userDefField1 = ?"), {c.stored});
        }
        TDM_ADOConn dm;
        ASSERT_TRUE(dm.create());
        EXPECT_EQ(qv::db::scalar(dm.ADOConn(), QStringLiteral("select userDefField1 from s_comSetup")).toString(),
                  c.expected)
            << c.stored.toString().toStdString();
    }
}

TEST_F(DataModule, DefaultSortComesFromTheIniFile)
{
    markInstalled();
    putTemplate();
    {
        TDM_ADOConn dm;
        ASSERT_TRUE(dm.create());
        // Without an ini file there is no sort field, and both types are 0.
        EXPECT_EQ(dm.getSortFieldName1(), QString());
        EXPECT_EQ(dm.getSortType1(), 0);
        EXPECT_EQ(dm.getSortFieldName2(), QString());
        EXPECT_EQ(dm.getSortType2(), 0);
    }
    qv::IniFile ini(path(QStringLiteral("defaultsort.ini")));
    ini.writeString(QStringLiteral("SORT1"), QStringLiteral("FIELDNAME"), QStringLiteral("CustomName"));
    ini.writeInteger(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE"), 1);
    ini.writeString(QStringLiteral("SORT2"), QStringLiteral("FIELDNAME"), QStringLiteral("mobileNo"));
    // A new object, because the file is read during create().
    TDM_ADOConn dm;
    ASSERT_TRUE(dm.create());
    EXPECT_EQ(dm.getSortFieldName1(), QStringLiteral("CustomName"));
    EXPECT_EQ(dm.getSortType1(), 1);
    EXPECT_EQ(dm.getSortFieldName2(), QStringLiteral("mobileNo"));
    // SORT2 was written without a SORTTYPE, so the default 0 applies.
    EXPECT_EQ(dm.getSortType2(), 0);
}

TEST_F(DataModule, MissingSettingsRowIsReported)
{
    markInstalled();
    putTemplate();
    TDM_ADOConn dm;
    ASSERT_TRUE(dm.create());
    // Removed only after a good start, so that the direct call to SelectComSetup() below is what
    // meets the empty table.
    qv::db::run(dm.ADOConn(), QStringLiteral("delete from S_ComSetup"));
    EXPECT_FALSE(dm.SelectComSetup());
    EXPECT_EQ(dm.lastError(), QStringLiteral("请进行通讯设置。"));
    EXPECT_EQ(dm.getMobileType(), QStringLiteral("常规")); // kept as it was
}

TEST_F(DataModule, ChangeDbOkTestsAFileAndStaysOnTheOldOne)
{
    markInstalled();
    putTemplate();
    TDM_ADOConn dm;
    ASSERT_TRUE(dm.create());
    const QString mdb = path(QStringLiteral("MassNote.mdb"));
    writeFile(QStringLiteral("other.txt"), "plain text\n");
    // The first argument is the file to test, the second the one to return to. The result speaks
    // of the first only.
    EXPECT_FALSE(dm.ChangeDbOk(path(QStringLiteral("other.txt")), mdb));
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_EQ(dm.databaseFile(), mdb);
    // The old connection is not just named but usable again: a query on it still finds users.
    EXPECT_EQ(qv::db::scalar(dm.ADOConn(), QStringLiteral("select count(*) from S_User")).toInt() > 0, true);

    putTemplate(QStringLiteral("second.mdb"));
    EXPECT_TRUE(dm.ChangeDbOk(path(QStringLiteral("second.mdb")), mdb));
    EXPECT_EQ(dm.databaseFile(), mdb);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("nothing.mdb"))));
    // Testing a name that does not exist must answer no without creating the file, hence the check
    // for it before and after.
    EXPECT_FALSE(dm.ChangeDbOk(path(QStringLiteral("nothing.mdb")), mdb));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("nothing.mdb"))));
}

TEST_F(DataModule, ChangeDbOkReportsWhenTheOldFileCannotBeReopened)
{
    markInstalled();
    putTemplate();
    TDM_ADOConn dm;
    ASSERT_TRUE(dm.create());
    putTemplate(QStringLiteral("second.mdb"));
    const QString gone = path(QStringLiteral("gone.mdb"));
    // Still true, because the tested file is good. That the old one could not be reopened shows
    // only in lastError() and in the empty databaseFile(), so a caller has to look there as well.
    EXPECT_TRUE(dm.ChangeDbOk(path(QStringLiteral("second.mdb")), gone));
    EXPECT_TRUE(dm.lastError().startsWith(QStringLiteral("连接数据库出错。")));
    EXPECT_TRUE(dm.databaseFile().isEmpty());
}

TEST_F(DataModule, RegistryValuesAreWrittenAtEveryStart)
{
    markInstalled();
    putTemplate();
    // An older value to be overwritten; without it the test could not tell a rewrite from a first
    // entry.
    qv::userSettings()->setValue(QStringLiteral("ver"), QStringLiteral("3.6.0"));
    TDM_ADOConn dm;
    ASSERT_TRUE(dm.create());
    auto s = qv::userSettings();
    EXPECT_EQ(s->value(QStringLiteral("ver")).toString(), QStringLiteral("3.7.5"));
    EXPECT_EQ(s->value(QStringLiteral("dbver")).toString(), QStringLiteral("3.1"));
    EXPECT_EQ(s->value(QStringLiteral("path")).toString(), folder());
}

// A first start on a full disk says why the template could not be copied and
// leaves the folder unmarked, so the start after room was made succeeds.
TEST_F(DataModule, AFirstStartOnAFullDiskTriesAgainLater)
{
    const QString home = QDir(folder()).absolutePath();
    // execute() returns the exit code, or a negative number if the command could not run, so
    // anything but 0 counts as not mounted.
    auto mount = [&](const QString& options) {
        return QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                                  QStringLiteral("tmpfs"), home}) == 0;
    };
    // 64k is too small for the copy of the template. The mode matters too: a tmpfs is open to
    // everybody by default, and create() refuses such a folder before it copies anything.
    if (!mount(QStringLiteral("size=64k,mode=0700")))
        GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
    // Unmounts on each way out, a failed ASSERT included. Locals are destroyed in reverse order,
    // so the data module declared further down closes its database before the file system goes.
    struct Unmount {
        QString dir;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {dir}); }
    } unmount{home};

    {
        TDM_ADOConn dm;
        EXPECT_FALSE(dm.create());
        EXPECT_TRUE(dm.lastError().startsWith(QStringLiteral("无法复制原表文件。"))) << dm.lastError().toStdString();
        EXPECT_TRUE(dm.lastError().contains(QStringLiteral("MassNote.emp"))) << dm.lastError().toStdString();
        // the system's reason, not a guess
        EXPECT_TRUE(dm.lastError().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << dm.lastError().toStdString();
        // The template exists, it just did not fit; reporting it as missing would send the user
        // the wrong way.
        EXPECT_FALSE(dm.notices().contains(QStringLiteral("不存在原表文件")));
        // The marker is what would keep the next start from fetching the template again.
        EXPECT_FALSE(QFile::exists(path(QStringLiteral(".quorvia-installed"))));
    }
    // room is made
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"),
                                {QStringLiteral("-o"), QStringLiteral("remount,size=32m"), home}),
              0);
    // A remount keeps the contents, so whatever the failed attempt left in the folder is still
    // there and must not get in the way.
    TDM_ADOConn dm;
    EXPECT_TRUE(dm.create()) << dm.lastError().toStdString();
    EXPECT_TRUE(dm.notices().isEmpty()) << dm.notices().join(u'|').toStdString();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("MassNote.mdb"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral(".quorvia-installed"))));
}

// Files that must not be opened for writing: each is refused with the connection
// error and its reason, and left exactly as it was.
TEST_F(DataModule, DamagedOrEmptyDatabasesAreRefusedAndLeftAlone)
{
    QFile tpl(qvtest::builtTemplatePath());
    ASSERT_TRUE(tpl.open(QIODevice::ReadOnly));
    // The sound bytes from which the damaged variants are made.
    const QByteArray good = tpl.readAll();
    // a damaged page in a table no start step reads: the customer table's root page
    int rootPage = 0, pageSize = 0;
    {
        QString error;
        ASSERT_TRUE(qv::db::openForCheck(QStringLiteral("tpl"), qvtest::builtTemplatePath(), &error));
        // The false keeps Qt from opening the connection on its own; openForCheck has already done
        // that.
        auto db = QSqlDatabase::database(QStringLiteral("tpl"), false);
        // SQLite lists for each table the page where its tree begins. Damage there is certain to
        // hit the table.
        rootPage = qv::db::scalar(db, QStringLiteral("select rootpage from sqlite_master where name = 'S_CustomInfo'")).toInt();
        pageSize = qv::db::scalar(db, QStringLiteral("pragma page_size")).toInt();
        db.close();
        QSqlDatabase::removeDatabase(QStringLiteral("tpl"));
    }
    // 0 would mean the query found nothing, and page 1 holds the file header and the schema, whose
    // damage is a different case.
    ASSERT_GT(rootPage, 1);
    QByteArray lastPage = good;
    // SQLite counts pages from 1, so page n starts at byte (n - 1) * pageSize. With pages of 4096
    // bytes, root page 5 would cover bytes 16384 to 20479.
    for (qsizetype i = qsizetype(rootPage - 1) * pageSize; i < qsizetype(rootPage) * pageSize; ++i)
        lastPage[i] = static_cast<char>(0xA5);
    QByteArray header = good;
    // A SQLite file begins with the words "SQLite format 3"; one wrong letter and it is no
    // database any more.
    header[0] = 'X';
    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason;
    };
    // The empty file needs its own reason: SQLite itself would accept it as a new database without
    // tables, and the customers would seem to have vanished.
    const std::vector<Case> cases = {
        {"empty file", QByteArray(), QStringLiteral("数据库文件是空的")},
        {"no header", header, QStringLiteral("文件不是数据库")},
        {"text", QByteArray("plain text, not a database\n"), QStringLiteral("文件不是数据库")},
        {"damaged page", lastPage, QStringLiteral("数据库文件已经损坏")},
    };
    markInstalled();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("MassNote.mdb"), c.bytes);
        {
            // In its own block, so the data module is gone before the file is read back.
            TDM_ADOConn dm;
            EXPECT_FALSE(dm.create());
            EXPECT_TRUE(dm.lastError().startsWith(QStringLiteral("连接数据库出错。") + c.reason))
                << dm.lastError().toStdString();
            // The message also names the backup folder, where a replacement may be found.
            EXPECT_TRUE(dm.lastError().contains(TDM_ADOConn::getBACKDIR()));
        }
        QFile f(path(QStringLiteral("MassNote.mdb")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == c.bytes);
        // A journal beside the file would betray an attempt to write.
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("MassNote.mdb-journal"))));
    }
    EXPECT_TRUE(boxes->calls().empty());
}

// A database on a read-only file system would take no write: refused at start.
TEST_F(DataModule, AReadOnlyDatabaseIsRefused)
{
    // Kept to point QUORVIA_HOME back at the end.
    const QString home = QDir(folder()).absolutePath();
    putTemplate();
    {
        // Run without the marker, so this start also writes it; the copy below relies on that.
        TDM_ADOConn first;
        ASSERT_TRUE(first.create()); // makes MassNote.mdb
    }
    QDir().mkpath(path(QStringLiteral("ro")));
    const QString ro = path(QStringLiteral("ro"));
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                     QStringLiteral("mode=0700"), QStringLiteral("tmpfs"), ro}) != 0)
        GTEST_SKIP() << "no file system can be mounted here (needs root)";
    // Declared before the data module, which is therefore destroyed first and holds no file open
    // at the unmount.
    struct Unmount {
        QString dir;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {dir}); }
    } unmount{ro};
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("MassNote.mdb")), ro + QStringLiteral("/MassNote.mdb")));
    // Without the marker the read-only folder would look like a first start, and the test would
    // meet a different failure.
    ASSERT_TRUE(QFile::copy(path(QStringLiteral(".quorvia-installed")), ro + QStringLiteral("/.quorvia-installed")));
    // Only now, since the two copies had to be written first.
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), ro}), 0);
    qputenv("QUORVIA_HOME", QFile::encodeName(ro));
    TDM_ADOConn dm;
    EXPECT_FALSE(dm.create());
    EXPECT_TRUE(dm.lastError().startsWith(QStringLiteral("连接数据库出错。数据库文件是只读的"))) << dm.lastError().toStdString();
    EXPECT_TRUE(dm.databaseFile().isEmpty());
    qputenv("QUORVIA_HOME", QFile::encodeName(home));
}

// The file the program made is plain SQLite: another tool writes customers and
// SMS log rows into it, also with an untrusted schema, and it uses the rollback journal.
TEST_F(DataModule, TheDatabaseIsPlainSqliteForOtherTools)
{
    putTemplate();
    {
        // The block closes the program's connection before the other tool opens the file.
        TDM_ADOConn dm;
        ASSERT_TRUE(dm.create());
        qv::db::run(dm.ADOConn(), QStringLiteral("insert into S_CustomInfo (nodeId, CustomName) values (1, ?)"),
                    {QStringLiteral("程序")});
    }
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    ASSERT_FALSE(shell.isEmpty()) << "the sqlite3 command is not installed";
    QProcess p;
    // With -bail the shell stops at the first error and returns a nonzero code, so a refused
    // insert cannot hide behind later output.
    p.start(shell, {QStringLiteral("-bail"), path(QStringLiteral("MassNote.mdb"))});
    // An untrusted schema may not call functions that SQLite does not regard as harmless, so the
    // inserts would fail if the tables depended on the program's own. CurTime is not given; it has
    // to be filled in by the database, in the 19 characters the pattern asks for.
    p.write("pragma trusted_schema=OFF;\n"
            "insert into S_CustomInfo (nodeId, CustomName, mobileNo) values (1, 'shell', '13800000000');\n"
            "insert into s_smslog (isOk, SmsInfo, MobileNo) values ('是', 'hi', '13800000000');\n"
            "insert into Ready_sms (SmsInfo, MobileNo) values ('hi', '13800000000');\n"
            "select count(*) from S_CustomInfo where CustomName in ('shell', '程序');\n"
            "select count(*) from s_smslog where CurTime like '____-__-__ __:__:__';\n"
            "pragma journal_mode;\n");
    // The end of input is what makes the shell finish.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Two customers, one from each side, then one log row with a proper time, then the rollback
    // journal mode, which SQLite calls delete.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("delete")}));
}

// Checking another database (before a switch) leaves its bytes and journal as they were.
TEST_F(DataModule, ChangeDbOkLeavesTheOtherFileUntouched)
{
    putTemplate();
    TDM_ADOConn dm;
    ASSERT_TRUE(dm.create());
    putTemplate(QStringLiteral("other.mdb"));
    const QString other = path(QStringLiteral("other.mdb"));
    // WAL mode is recorded in the file itself, so a check that switched the journal to the
    // program's own mode would change the bytes.
    QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                      {other, QStringLiteral("pragma journal_mode=WAL;")});
    auto hash = [&] {
        QFile f(other);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    // Taken after the switch to WAL, so only ChangeDbOk() lies between the two hashes.
    const QByteArray before = hash();
    EXPECT_TRUE(dm.ChangeDbOk(other, path(QStringLiteral("MassNote.mdb"))));
    EXPECT_EQ(hash(), before);
    QProcess p;
    // Asked after the second hash, because this opens the file once more.
    p.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")), {other, QStringLiteral("pragma journal_mode;")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("wal"));
    EXPECT_EQ(dm.databaseFile(), path(QStringLiteral("MassNote.mdb")));
}

} // namespace

namespace {

// The folder holds the customers: one that others may write to is refused at
// start, before anything is copied or opened, unless the user allows a folder that
// a group shares (and never one everybody may write to).
TEST_F(DataModule, AProgramFolderOthersMayWriteIsRefusedAtStart)
{
    const QByteArray home = QFile::encodeName(QDir(folder()).absolutePath());
    struct Case {
        int mode;
        bool shared;
        bool refused;
    };
    // The order counts: the refused modes come first, as the loop expects no database after them,
    // and the first accepted case creates it. Group write, 0770, passes only with the setting;
    // 0777 is refused even then.
    const Case cases[] = {{0777, false, true}, {0770, false, true}, {0777, true, true}, {0770, true, false},
                          {0700, false, false}};
    for (const Case& c : cases) {
        // The trace prints the mode in decimal: 0777 appears as 511, 0770 as 504 and 0700 as 448.
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.shared);
        ASSERT_EQ(::chmod(home.constData(), mode_t(c.mode)), 0);
        qv::userSettings()->setValue(QStringLiteral("Security/SharedGroupFolder"), c.shared);
        TDM_ADOConn dm;
        EXPECT_EQ(dm.create(), !c.refused) << dm.lastError().toStdString();
        if (c.refused) {
            EXPECT_TRUE(dm.lastError().contains(QDir(folder()).absolutePath())) << dm.lastError().toStdString();
            // The message has to name both the folder and the command that puts it right.
            EXPECT_TRUE(dm.lastError().contains(QStringLiteral("chmod 700"))) << dm.lastError().toStdString();
            EXPECT_FALSE(QFile::exists(path(QStringLiteral("MassNote.mdb"))));
        }
    }
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("MassNote.mdb"))));
}

TEST_F(DataModule, ADatabaseThatIsAnotherUsersLinkIsNotOpened)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    putTemplate();
    {
        TDM_ADOConn first;
        ASSERT_TRUE(first.create());
    }
    // The target stays a good database made by the program, so nothing but the link can be the
    // reason for the refusal.
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("MassNote.mdb")), path(QStringLiteral("theirs.mdb"))));
    const QByteArray link = QFile::encodeName(path(QStringLiteral("MassNote.mdb")));
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("theirs.mdb"))).constData(), link.constData()), 0);
    // lchown changes the owner of the link itself; chown would follow it and change the database
    // instead.
    ASSERT_EQ(::lchown(link.constData(), 65534, 65534), 0);
    TDM_ADOConn dm;
    EXPECT_FALSE(dm.create());
    EXPECT_TRUE(dm.lastError().contains(QStringLiteral("符号链接"))) << dm.lastError().toStdString();
    EXPECT_TRUE(dm.databaseFile().isEmpty());
}

// A folder of mode 0500 with a writable database file: SQLite could not make its
// journal, so the first save would fail. Root writes anywhere: skipped for root.
TEST_F(DataModule, AProgramFolderTheProgramCannotWriteIsReportedAtStart)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write to any folder (the rule itself is tested as another user in test_platform)";
    putTemplate();
    {
        TDM_ADOConn first;
        ASSERT_TRUE(first.create());
    }
    const QByteArray home = QFile::encodeName(QDir(folder()).absolutePath());
    // Read and enter but not write: the database can be opened, yet no file can be created beside
    // it.
    ASSERT_EQ(::chmod(home.constData(), 0500), 0);
    TDM_ADOConn dm;
    // The result is kept and the mode restored before anything is asserted, so the folder can be
    // cleaned up whatever the outcome.
    const bool created = dm.create();
    ::chmod(home.constData(), 0700);
    EXPECT_FALSE(created);
    EXPECT_TRUE(dm.lastError().contains(QStringLiteral("程序文件夹不能写入"))) << dm.lastError().toStdString();
}

} // namespace
