// Backup archives and the restore's checks and swap, below the windows.
#include "AppPaths.h"
#include "BackupRules.h"
#include "ChildSteps.h"
#include "PrivateFiles.h"
#include "TestKit.h"
#include "ZipArchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// An unreadable or missing file gives the same empty bytes as an empty file, so tests that care
// about existence ask QFileInfo as well.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. A failed open ends this helper with a recorded fatal failure, but
// the calling test goes on. The bytes reach the file when f closes on return, so a readAll
// straight after sees them.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs SQL on a database file through a plain handle; returns the first column of
// the first row.
QString sql(const QString& db, const char* statement)
{
    // sqlite3_open makes a missing file on the first write, which is how the tests create a
    // database from nothing. The ten seconds let a read wait while the writer child holds the
    // lock.
    sqlite3* h = nullptr;
    sqlite3_open(QFile::encodeName(db).constData(), &h);
    sqlite3_busy_timeout(h, 10000);
    sqlite3_stmt* st = nullptr;
    QString out;
    // Prepares the first statement of the text and no more. An insert or update gives no row, so
    // the single step below runs it to its end, even one that adds 30000 rows.
    if (sqlite3_prepare_v2(h, statement, -1, &st, nullptr) == SQLITE_OK) {
        // No row, or a first column that is NULL, leaves the result empty.
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    } else {
        // The text makes a failed comparison readable. A caller that uses toInt() gets 0 from it,
        // so a polling loop simply tries again.
        out = u"error: "_s + QString::fromUtf8(sqlite3_errmsg(h));
    }
    sqlite3_close(h);
    return out;
}

// A zip written by hand, so tests can hold entries the program never writes
// (links, names leaving the folder, '\' separators).
struct RawEntry {
    // Raw bytes that go into the archive unchecked, so '..' parts, a leading '/' and '\' survive
    // as written.
    QByteArray name;
    // The file's content, or for a link the path it points to.
    QByteArray data;
    bool link = false;
};
// The checksum a zip stores for its entries, worked out bit by bit with the reflected polynomial.
// Empty data gives 0: the start value of all ones is inverted at the end with nothing mixed in
// between.
quint32 crc32Of(const QByteArray& data)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) {
        c ^= quint8(ch);
        // 0 - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}
// Writes the entries one after another without compression and gathers the central directory in
// dir meanwhile, then appends the directory and the end record. Lengths and counts are cut to the
// field widths of the format, so names and the number of entries must fit 16 bits.
QByteArray rawZip(const std::vector<RawEntry>& entries)
{
    QByteArray out, dir;
    // Zip fields are little-endian whatever the machine, so the bytes are appended one at a time:
    // 0x0102 becomes 02 01. le32 builds on this with the low half first.
    auto le16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto le32 = [&](QByteArray& b, quint32 v) {
        le16(b, quint16(v & 0xffff));
        le16(b, quint16(v >> 16));
    };
    for (const RawEntry& e : entries) {
        const quint32 crc = crc32Of(e.data);
        // Taken before the local header is appended, because the directory record of this entry
        // must point to the header's first byte.
        const quint32 at = quint32(out.size());
        out.append("PK\x03\x04", 4);
        // Version 1.0, no flags, method 0 (stored), then time and date. The date 0x21 is
        // 1980-01-01: year offset 0, month 1 shifted by 5, day 1, so 32 + 1 = 33.
        le16(out, 10), le16(out, 0), le16(out, 0), le16(out, 0), le16(out, 0x21);
        // The packed and unpacked sizes are equal because the data is stored as it is.
        le32(out, crc), le32(out, quint32(e.data.size())), le32(out, quint32(e.data.size()));
        le16(out, quint16(e.name.size())), le16(out, 0);
        out.append(e.name).append(e.data);
        dir.append("PK\x01\x02", 4);
        // The high byte 3 names Unix as the maker. It makes readers take the upper half of the
        // external attributes as a file mode, without which the link entry would be an ordinary
        // file.
        le16(dir, (3 << 8) | 20), le16(dir, 10), le16(dir, 0), le16(dir, 0), le16(dir, 0), le16(dir, 0x21);
        le32(dir, crc), le32(dir, quint32(e.data.size())), le32(dir, quint32(e.data.size()));
        le16(dir, quint16(e.name.size())), le16(dir, 0), le16(dir, 0), le16(dir, 0), le16(dir, 0);
        // 0120777 is a symbolic link and 0100644 a regular file; the shift by 16 puts the mode
        // into the upper half of the field.
        le32(dir, (e.link ? 0120777u : 0100644u) << 16);
        le32(dir, at);
        dir.append(e.name);
    }
    // The directory begins where the last entry's data ends, so the position is read before dir is
    // appended.
    const quint32 dirAt = quint32(out.size());
    out.append(dir);
    out.append("PK\x05\x06", 4);
    // Two disk numbers, then the entry count for this disk and for the whole archive, which agree
    // in an archive of one piece.
    le16(out, 0), le16(out, 0), le16(out, quint16(entries.size())), le16(out, quint16(entries.size()));
    le32(out, quint32(dir.size())), le32(out, dirAt), le16(out, 0);
    return out;
}

// Gives each test a program folder with a fresh database and one Data file, and remembers their
// bytes so that a refused or broken restore can be compared with the start. The scratch directory
// m_dir and the helpers path() and folder() come from the base fixture.
class BackupTest : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        QDir().mkpath(folder());
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // without its database.
        ASSERT_TRUE(QFile::copy(qvtest::builtTemplatePath(), db()));
        // QFile::copy carries the permissions of the source over; the tests must be able to write
        // even if the template is read-only.
        QFile::setPermissions(db(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QDir().mkpath(path(u"Data"_s));
        writeAll(path(u"Data/notes.txt"_s), "local notes");
        // Read back from the disk rather than kept from the literals, so the comparison is between
        // two states of the same files.
        oldDb = readAll(db());
        oldData = readAll(path(u"Data/notes.txt"_s));
    }
    // An SQLite file in spite of its ending; sql() opens it directly.
    QString db() const { return path(u"MassNote.mdb"_s); }
    // A database like the program's with one marked customer.
    QString newDatabase(const QString& name, const char* customer = "restored")
    {
        // QFile::copy refuses to overwrite, so a file of that name from an earlier call in the
        // same test has to go first.
        const QString p = m_dir->filePath(name);
        QFile::remove(p);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(QFile::copy(qvtest::builtTemplatePath(), p));
        QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The name is pasted into the statement unescaped, so it must hold no single quote.
        const QByteArray s = "insert into S_CustomInfo (CustomName) values ('" + QByteArray(customer) + "')";
        sql(p, s.constData());
        return p;
    }
    // Compares the database and the one Data file byte for byte. Other things a refused restore
    // may leave, such as an empty scratch folder, do not fail it.
    void expectUnchanged()
    {
        EXPECT_EQ(readAll(db()), oldDb) << "the database changed";
        EXPECT_EQ(readAll(path(u"Data/notes.txt"_s)), oldData) << "a Data file changed";
    }
    // A restore of a bare database whose process ends right after the swap, before it
    // could finish: the marker stays for the next start.
    void restoreEndedAfterTheSwap()
    {
        // The chosen file is a bare database, so the plan swaps the database and leaves Data
        // alone.
        const auto plan = qv::backup::prepareRestore(newDatabase(u"bare.mdb"_s), folder(), now);
        ASSERT_TRUE(plan.message.isEmpty()) << plan.message.toStdString();
        EXPECT_THROW(qv::backup::finishRestore(plan, folder(),
                                               [](int stage) {
                                                   // Stage 4 is the one at which the new database is
                                                   // already in place; KilledSwapLeavesOldOrNewDatabase
                                                   // checks that stages 1 to 3 still show the old one.
                                                   // Throwing here leaves the program folder as an
                                                   // ended process would, while the test itself lives
                                                   // on.
                                                   if (stage == 4)
                                                       throw std::runtime_error("ended here");
                                               }),
                     std::runtime_error);
    }
    // The bytes of the database and of Data/notes.txt at the end of SetUp.
    QByteArray oldDb, oldData;
    // A fixed time makes the name of the safety copy predictable: 2026-12-14 09:30:05 becomes
    // BackLast/20261214093005.
    const QDateTime now{QDate(2026, 12, 14), QTime(9, 30, 5)};
};

TEST_F(BackupTest, ArchiveHoldsTheDatabaseAtTheTopAndTheDataFiles)
{
    // A name outside ASCII has to come back from the archive's listing unchanged.
    writeAll(path(u"Data/客户.xml"_s), "<x/>");
    const QString archive = m_dir->filePath(u"out.zip"_s);
    QString why;
    ASSERT_TRUE(qv::backup::ZipFiles(archive, db(), path(u"Data"_s), &why)) << why.toStdString();
    EXPECT_TRUE(qv::backup::isZipFile(archive));
    QStringList names;
    for (const auto& e : qv::zip::listEntries(archive))
        names << e.name;
    // The order of the entries is not part of what is checked, so both lists are compared sorted.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Data/notes.txt"_s, u"Data/客户.xml"_s, u"MassNote.mdb"_s}));
    // The raw mode bits are read, because the archive holds the whole database and must be open to
    // its owner alone.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // no snapshot or part file stays beside it
    EXPECT_EQ(QDir(m_dir->path()).entryList({u".*"_s}, QDir::Files | QDir::Hidden), QStringList());
}

// The source file is called shared.db, yet its entry must be MassNote.mdb: that is the name
// prepareRestore looks for at the top of an archive, and it refuses one without it. The null data
// folder makes an archive of the database alone.
TEST_F(BackupTest, SharedDatabaseIsStoredUnderTheProgramName)
{
    const QString shared = newDatabase(u"shared.db"_s, "shared");
    const QString archive = m_dir->filePath(u"shared.zip"_s);
    ASSERT_TRUE(qv::backup::ZipFiles(archive, shared, QString()));
    const QString out = m_dir->filePath(u"x"_s);
    QDir().mkpath(out);
    ASSERT_TRUE(qv::zip::extractAll(archive, out));
    EXPECT_EQ(sql(out + u"/MassNote.mdb"_s, "select count(*) from S_CustomInfo where CustomName = 'shared'"), u"1"_s);
}

// Backs up twice to the same path, the second time from a database that does not exist. The
// failure must come before the target is touched, and it must leave no hidden helper file beside
// it.
TEST_F(BackupTest, FailedBackupKeepsTheOlderArchive)
{
    const QString archive = m_dir->filePath(u"keep.zip"_s);
    ASSERT_TRUE(qv::backup::ZipFiles(archive, db(), QString()));
    const QByteArray before = readAll(archive);
    // the database to back up is gone: the older archive must stay whole
    EXPECT_FALSE(qv::backup::ZipFiles(archive, m_dir->filePath(u"missing.mdb"_s), QString()));
    EXPECT_EQ(readAll(archive), before);
    EXPECT_EQ(QDir(m_dir->path()).entryList({u".*"_s}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(BackupTest, SignatureTest)
{
    struct Case {
        QByteArray head;
        bool archive;
    };
    // The check goes by the first bytes, and case counts: 'RAR!' is refused where 'Rar!' is taken.
    // Heads shorter than a signature are refused too. A rar file passes as an archive here and is
    // turned down later by prepareRestore, as the rar.rar case shows.
    const std::vector<Case> cases{{"PK\x03\x04rest", true}, {"Rar!\x1a\x07", true}, {"SQLite format 3", false},
                                  {"P", false}, {"", false}, {"RAR!", false}};
    for (const Case& c : cases) {
        writeAll(path(u"sig"_s), c.head);
        EXPECT_EQ(qv::backup::isZipFile(path(u"sig"_s)), c.archive) << c.head.constData();
    }
    EXPECT_FALSE(qv::backup::isZipFile(path(u"no such file"_s)));
}

TEST_F(BackupTest, BareDatabaseFileIsRestoredDirectly)
{
    const QString chosen = newDatabase(u"bare.mdb"_s);
    // prepareRestore does the checks and makes the safety copy without touching the live files; an
    // empty message means that finishRestore may follow.
    const auto plan = qv::backup::prepareRestore(chosen, folder(), now);
    ASSERT_TRUE(plan.message.isEmpty()) << plan.message.toStdString();
    // An empty dataFolder tells that the plan holds no Data files, which is why notes.txt keeps
    // its old bytes below.
    EXPECT_TRUE(plan.dataFolder.isEmpty());
    // An empty string is success; otherwise the text is the message for the user.
    EXPECT_EQ(qv::backup::finishRestore(plan, folder()), QString());
    EXPECT_EQ(readAll(db()), readAll(chosen));
    EXPECT_EQ(readAll(path(u"Data/notes.txt"_s)), oldData);
    // the safety copy holds the old database
    const QString copy = path(u"BackLast/20261214093005"_s);
    ASSERT_TRUE(QFileInfo::exists(copy));
    const QString out = m_dir->filePath(u"safety"_s);
    QDir().mkpath(out);
    ASSERT_TRUE(qv::zip::extractAll(copy, out));
    // The template has no customer and the restored database has one, so a count of 0 shows that
    // the copy was taken from the database before the swap.
    EXPECT_EQ(sql(out + u"/MassNote.mdb"_s, "select count(*) from S_CustomInfo"), u"0"_s);
}

TEST_F(BackupTest, ArchiveWithDataFilesRestoresBoth)
{
    // Of the two archived Data files notes.txt exists in the program folder and more.ini does not,
    // so the restore has to both replace and add.
    const QString src = newDatabase(u"other.mdb"_s);
    const QString data = m_dir->filePath(u"otherData"_s);
    QDir().mkpath(data);
    writeAll(data + u"/notes.txt"_s, "archived notes");
    writeAll(data + u"/more.ini"_s, "[a]\r\nb=1\r\n");
    const QString archive = m_dir->filePath(u"full.zip"_s);
    ASSERT_TRUE(qv::backup::ZipFiles(archive, src, data));
    const auto plan = qv::backup::prepareRestore(archive, folder(), now);
    ASSERT_TRUE(plan.message.isEmpty()) << plan.message.toStdString();
    EXPECT_EQ(qv::backup::finishRestore(plan, folder()), QString());
    EXPECT_EQ(sql(db(), "select count(*) from S_CustomInfo where CustomName = 'restored'"), u"1"_s);
    EXPECT_EQ(readAll(path(u"Data/notes.txt"_s)), QByteArray("archived notes"));
    EXPECT_EQ(readAll(path(u"Data/more.ini"_s)), QByteArray("[a]\r\nb=1\r\n"));
}

TEST_F(BackupTest, OldProgramsArchiveWithBackslashesRestores)
{
    // rawZip stores the database bytes untouched, so the restored file can be compared byte for
    // byte. The entry 'Data\notes.txt' must land in the Data folder and not become a file with a
    // backslash in its name.
    const QByteArray dbBytes = readAll(newDatabase(u"old.mdb"_s));
    writeAll(m_dir->filePath(u"old.zip"_s), rawZip({{"MassNote.mdb", dbBytes}, {"Data\\notes.txt", "old notes"}}));
    const auto plan = qv::backup::prepareRestore(m_dir->filePath(u"old.zip"_s), folder(), now);
    ASSERT_TRUE(plan.message.isEmpty()) << plan.message.toStdString();
    EXPECT_EQ(qv::backup::finishRestore(plan, folder()), QString());
    EXPECT_EQ(readAll(path(u"Data/notes.txt"_s)), QByteArray("old notes"));
    EXPECT_EQ(readAll(db()), dbBytes);
}

TEST_F(BackupTest, RefusedChoicesChangeNothing)
{
    const QByteArray good = readAll(newDatabase(u"good.mdb"_s));
    // damaged pages: the head of every page after the first overwritten
    QByteArray damaged = good;
    const int pageSize = sql(m_dir->filePath(u"good.mdb"_s), "pragma page_size").toInt();
    ASSERT_GT(pageSize, 0);
    // Starts at the second page, so the file header stays intact and the file still looks like a
    // database; it takes a look at the pages to find the damage. With a page size of 4096 the
    // first bytes overwritten are 4096 to 4111. A database file is a whole number of pages, so
    // page + 16 stays inside it.
    for (qsizetype page = pageSize; page < damaged.size(); page += pageSize)
        for (qsizetype i = page; i < page + 16; ++i)
            damaged[i] = char(0x5a);
    const QString foreign = m_dir->filePath(u"foreign.db"_s);
    // Opening makes the file, so this is a sound SQLite database that lacks the program's tables.
    sql(foreign, "create table t (a)");
    const QString newer = newDatabase(u"newer.mdb"_s);
    // Has the right tables and sound pages; the version in s_DBInfo is what gets it refused.
    sql(newer, "update s_DBInfo set DBVersion = '5.0'");
    QByteArray access(4096, '\0');
    // Four bytes and the 15 letters of the Access signature make 19. The length is given because
    // the literal holds zero bytes, at which a plain conversion would stop.
    access.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    writeAll(m_dir->filePath(u"damaged.mdb"_s), damaged);
    writeAll(m_dir->filePath(u"access.mdb"_s), access);
    writeAll(m_dir->filePath(u"rar.rar"_s), QByteArray("Rar!\x1a\x07\x00", 7) + QByteArray(100, 'x'));
    // A good database is inside, but in a subfolder; it counts only at the top of the archive.
    writeAll(m_dir->filePath(u"nodb.zip"_s), rawZip({{"Data/notes.txt", "x"}, {"sub/MassNote.mdb", good}}));
    writeAll(m_dir->filePath(u"dots.zip"_s), rawZip({{"MassNote.mdb", good}, {"../evil", "evil"}}));
    // With '\' read as a separator this name climbs two levels from Data, one above the folder it
    // is unpacked into.
    writeAll(m_dir->filePath(u"dotsback.zip"_s), rawZip({{"MassNote.mdb", good}, {"Data\\..\\..\\evil", "evil"}}));
    writeAll(m_dir->filePath(u"abs.zip"_s), rawZip({{"MassNote.mdb", good}, {"/tmp/evil-quorvia", "evil"}}));
    // The first entry makes Data a link to the program folder, so the last entry would be written
    // through it into the live folder if links were unpacked.
    writeAll(m_dir->filePath(u"link.zip"_s),
             rawZip({{"Data", QFile::encodeName(folder()), true}, {"MassNote.mdb", good}, {"Data/notes.txt", "evil"}}));
    struct Case {
        const char* file;
        QString message;
    };
    const std::vector<Case> cases{
        {"rar.rar", u"该压缩文件无效！"_s},          {"nodb.zip", u"该压缩文件不存在MassNote.mdb文件！"_s},
        {"access.mdb", u"该数据库无效！"_s},         {"damaged.mdb", u"该数据库无效！"_s},
        {"foreign.db", u"该数据库无效！"_s},         {"newer.mdb", u"该数据库无效！"_s},
        {"dots.zip", u"该压缩文件无效！"_s},         {"dotsback.zip", u"该压缩文件无效！"_s},
        {"abs.zip", u"该压缩文件无效！"_s},          {"link.zip", u"该压缩文件无效！"_s},
    };
    // The cases share one program folder, and no plan is carried on to finishRestore. A refusal
    // must therefore come with the message alone, before the live database or Data is touched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto plan = qv::backup::prepareRestore(m_dir->filePath(QString::fromLatin1(c.file)), folder(), now);
        EXPECT_EQ(plan.message, c.message);
        EXPECT_EQ(plan.caption, u"警告"_s);
        expectUnchanged();
    }
    // nothing was written outside the scratch folder
    EXPECT_FALSE(QFileInfo::exists(m_dir->filePath(u"evil"_s)));
    EXPECT_FALSE(QFileInfo::exists(folder() + u"../evil"_s));
    EXPECT_FALSE(QFileInfo::exists(u"/tmp/evil-quorvia"_s));
    // Even the entries unpacked before the refusal must be gone from the scratch folder.
    EXPECT_TRUE(QDir(path(u"tempUnzip"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
}

TEST_F(BackupTest, UnwritableSafetyCopyFolderStopsTheRestore)
{
    QDir().mkpath(path(u"BackLast"_s));
    // Root writes past the permission bits, so for root the folder is made immutable instead. If
    // chattr is missing or the file system does not support the flag, the exit code is not 0 and
    // the test is skipped.
    const bool root = ::geteuid() == 0;
    if (root) {
        // the owner of everything: only an immutable folder refuses writing
        if (QProcess::execute(u"chattr"_s, {u"+i"_s, path(u"BackLast"_s)}) != 0)
            GTEST_SKIP() << "chattr cannot make the folder read-only here";
    } else {
        QFile::setPermissions(path(u"BackLast"_s), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    const auto plan = qv::backup::prepareRestore(newDatabase(u"x.mdb"_s), folder(), now);
    // The folder is made writable again before the expectations, so that a failure here cannot
    // keep the fixture from deleting it.
    if (root)
        QProcess::execute(u"chattr"_s, {u"-i"_s, path(u"BackLast"_s)});
    QFile::setPermissions(path(u"BackLast"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The safety copy is made in prepareRestore, so its failure stops the restore while the live
    // files are still the old ones.
    EXPECT_EQ(plan.message, u"code:009"_s);
    expectUnchanged();
}

// A child process: writes a customer and a sale line in one transaction, again
// and again, until its stop file appears.
TEST(BackupChild, WriterLoop)
{
    // The variable is set only by the parent test. In an ordinary run of the whole program this
    // test skips itself.
    const QString target = qEnvironmentVariable("QV_BACKUP_WRITER_DB");
    if (target.isEmpty())
        GTEST_SKIP() << "run by BackupTest.BackupsOfABusyDatabaseHoldWholeTransactions";
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(target).constData(), &h), SQLITE_OK);
    sqlite3_busy_timeout(h, 20000);
    const QString stop = target + u".stop"_s;
    // The bound on i ends the loop even if the parent dies and never writes the stop file.
    for (int i = 0; !QFileInfo::exists(stop) && i < 2000000; ++i) {
        const QByteArray n = QByteArray::number(i);
        // begin immediate takes the write lock at once, so waiting for another holder happens at
        // the start of the transaction. Both rows carry the same mark: for i = 7 the customer is
        // 'w7' and the sale number is 'w7', which lets the parent match them.
        const QByteArray s = "begin immediate; insert into S_CustomInfo (CustomName) values ('w" + n +
                             "'); insert into S_SaleSlave (SaleNo, GoodsLibId) values ('w" + n + "', " + n +
                             "); commit;";
        // sqlite3_exec stops at the first statement that fails and may leave the transaction open;
        // the rollback closes it, so the next begin can work. The failed number is then missing
        // from both tables.
        if (sqlite3_exec(h, s.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
    }
    sqlite3_close(h);
}

TEST_F(BackupTest, BackupsOfABusyDatabaseHoldWholeTransactions)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QV_BACKUP_WRITER_DB"_s, db());
    child.setProcessEnvironment(env);
    // Starts this same test program again, narrowed to the writer; the variable in its environment
    // keeps that test from skipping.
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=BackupChild.WriterLoop"_s});
    ASSERT_TRUE(child.waitForStarted());
    // the writer is under way before the first backup
    QElapsedTimer t;
    t.start();
    // Waits for 20 sale lines or 20 seconds. Running out of time is no failure here, but a writer
    // that adds nothing is caught by the check of lastCount at the end.
    while (sql(db(), "select count(*) from S_SaleSlave").toInt() < 20 && t.elapsed() < 20000)
        QThread::msleep(5);
    int lastCount = 0;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const QString archive = m_dir->filePath(u"busy%1.zip"_s.arg(i));
        QString why;
        ASSERT_TRUE(qv::backup::ZipFiles(archive, db(), QString(), &why)) << why.toStdString();
        const QString out = m_dir->filePath(u"busy%1"_s.arg(i));
        QDir().mkpath(out);
        ASSERT_TRUE(qv::zip::extractAll(archive, out));
        const QString copy = out + u"/MassNote.mdb"_s;
        EXPECT_EQ(sql(copy, "pragma integrity_check"), u"ok"_s);
        // The marks starting with 'w' pick out the writer's rows in both tables.
        const int customers = sql(copy, "select count(*) from S_CustomInfo where CustomName like 'w%'").toInt();
        EXPECT_EQ(customers, sql(copy, "select count(*) from S_SaleSlave where SaleNo like 'w%'").toInt());
        // Equal counts alone could hide rows that do not belong together, so the pairs are checked
        // by name as well. A backup taken in the middle of a transaction would show a customer
        // without its sale line.
        EXPECT_EQ(sql(copy, "select count(*) from S_CustomInfo c where CustomName like 'w%' and not exists "
                            "(select 1 from S_SaleSlave s where s.SaleNo = c.CustomName)"),
                  u"0"_s);
        // The writer only adds rows, so a later backup cannot hold fewer than an earlier one.
        EXPECT_GE(customers, lastCount);
        lastCount = customers;
    }
    // The writer looks for this file before each transaction and leaves its loop when it appears.
    writeAll(db() + u".stop"_s, "");
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_GT(lastCount, 0);
    EXPECT_EQ(sql(db(), "pragma integrity_check"), u"ok"_s);
}

// ---- folders the restore and the backup write into ----

// Names and contents of everything below folder (links not followed), hashed.
QByteArray folderHash(const QString& folder)
{
    // The hash stands for the whole state of the folder: a file added, removed, renamed or
    // rewritten gives another value.
    QCryptographicHash h(QCryptographicHash::Sha256);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList names;
    while (it.hasNext())
        names << it.next();
    // The iterator gives no fixed order, so the names are sorted to make two hashes of the same
    // folder equal.
    names.sort();
    for (const QString& n : names) {
        h.addData(QFile::encodeName(QDir(folder).relativeFilePath(n)));
        // A folder cannot be read as a file and adds no bytes here, so it counts by its name
        // alone.
        h.addData(readAll(n));
    }
    return h.result();
}

TEST_F(BackupTest, PlantedLinksAndForeignFoldersStopTheRestoreAndTheBackup)
{
    const bool root = ::geteuid() == 0;
    const QString archive = m_dir->filePath(u"full.zip"_s);
    {
        // The archive is made before anything is planted, since a backup refuses to run with a
        // planted TEMP.
        const QString data = m_dir->filePath(u"archivedData"_s);
        QDir().mkpath(data);
        writeAll(data + u"/notes.txt"_s, "archived notes");
        ASSERT_TRUE(qv::backup::ZipFiles(archive, newDatabase(u"other.mdb"_s), data));
    }
    // the folders a link may point to: one of this user, one of another user
    struct Target {
        const char* name;
        bool otherUser;
    };
    const std::vector<Target> targets{{"mine", false}, {"theirs", true}};
    for (const Target& t : targets) {
        const QString dir = m_dir->filePath(QString::fromLatin1(t.name));
        QDir().mkpath(dir + u"/sub"_s);
        writeAll(dir + u"/MassNote.mdb"_s, "keep me");
        writeAll(dir + u"/sub/notes.txt"_s, "keep me too");
        if (t.otherUser && root) {
            // Giving files to another user takes root. Without root the cases of the other user
            // are left out further down.
            ASSERT_EQ(QProcess::execute(u"chown"_s, {u"-R"_s, u"65534:65534"_s, dir}), 0);
        }
    }
    enum class Op { Restore, Backup };
    struct Case {
        const char* planted; // below the program folder
        Op op;
    };
    // TEMP appears twice because both the restore and the backup work in it; the other three
    // folders are tried with the restore.
    const std::vector<Case> cases{
        {"tempUnzip", Op::Restore}, {"Data", Op::Restore}, {"BackLast", Op::Restore},
        {"TEMP", Op::Restore},      {"TEMP", Op::Backup},
    };
    for (const Case& c : cases) {
        for (const Target& t : targets) {
            if (t.otherUser && !root)
                continue; // another user's folder needs root to make
            for (const bool asLink : {true, false}) {
                if (!asLink && !t.otherUser)
                    continue; // a real folder of this user is the normal case
                SCOPED_TRACE(testing::Message() << c.planted << (c.op == Op::Restore ? " restore " : " backup ")
                                                << t.name << (asLink ? " link" : " folder"));
                const QString planted = path(QString::fromLatin1(c.planted));
                const QString dir = m_dir->filePath(QString::fromLatin1(t.name));
                // At this point the path is a real folder or nothing at all, because the end of
                // each round takes away what it planted. A link here would let the recursive
                // removal reach into the folder behind it.
                QDir(planted).removeRecursively();
                QFile::remove(planted);
                if (asLink) {
                    ASSERT_TRUE(QFile::link(dir, planted));
                } else {
                    ASSERT_TRUE(QDir().mkpath(planted));
                    writeAll(planted + u"/notes.txt"_s, "theirs");
                    ASSERT_EQ(QProcess::execute(u"chown"_s, {u"-R"_s, u"65534:65534"_s, planted}), 0);
                }
                // For a link the folder it points to is watched, for a planted folder the folder
                // itself.
                const QByteArray before = folderHash(asLink ? dir : planted);
                // With Data planted as a link, the path to notes.txt leads into the target, which
                // the hash covers already, so there is nothing to compare separately.
                const QByteArray dataBefore = asLink && QLatin1String(c.planted) == u"Data"_s ? QByteArray() : readAll(path(u"Data/notes.txt"_s));
                if (c.op == Op::Restore) {
                    const auto plan = qv::backup::prepareRestore(archive, folder(), now);
                    // The message names the path in the program folder, not the place a link leads
                    // to, and is the same text for a restore and a backup.
                    EXPECT_EQ(plan.message, qv::foreignFolderMessage(planted));
                    EXPECT_EQ(plan.caption, u"警告"_s);
                } else {
                    QString why;
                    EXPECT_FALSE(qv::backup::ZipFiles(m_dir->filePath(u"out.zip"_s), db(), path(u"Data"_s), &why));
                    EXPECT_EQ(why, qv::foreignFolderMessage(planted));
                    EXPECT_FALSE(QFileInfo::exists(m_dir->filePath(u"out.zip"_s)));
                }
                EXPECT_EQ(folderHash(asLink ? dir : planted), before) << "the folder behind changed";
                EXPECT_EQ(readAll(db()), oldDb) << "the database changed";
                if (!dataBefore.isEmpty()) {
                    EXPECT_EQ(readAll(path(u"Data/notes.txt"_s)), dataBefore);
                }
                // A restore refused this early must leave no marker, or the next start would try
                // to finish it.
                EXPECT_FALSE(QFileInfo::exists(qv::backup::restoreMarkerPath(folder())));
                // The link goes first. Removing recursively while it is still there would empty
                // the folder behind it. For a real folder this call fails and the next line does
                // the work.
                QFile::remove(planted);
                QDir(planted).removeRecursively();
                // Data has to be there again with its old file for the rounds that follow; the
                // other folders may stay missing.
                if (QLatin1String(c.planted) == u"Data"_s) {
                    QDir().mkpath(planted);
                    writeAll(planted + u"/notes.txt"_s, oldData);
                }
            }
        }
    }
    // with the folders real again the same restore goes through
    const auto plan = qv::backup::prepareRestore(archive, folder(), now);
    ASSERT_TRUE(plan.message.isEmpty()) << plan.message.toStdString();
    EXPECT_EQ(qv::backup::finishRestore(plan, folder()), QString());
    EXPECT_EQ(readAll(path(u"Data/notes.txt"_s)), QByteArray("archived notes"));
}

// ---- killed restores and backups ----

// A child process: a whole restore of QV_RESTORE_ARCHIVE into the program folder,
// killed at the step of its work the parent chose (ChildSteps.h): a hundred of the
// database's writes, a block of an archive, of an unpacked file or of a copy, each
// stage of the swap.
TEST(BackupChild, RestoreUntilKilled)
{
    const QString archive = qEnvironmentVariable("QV_RESTORE_ARCHIVE");
    if (archive.isEmpty())
        GTEST_SKIP() << "run by BackupTest.RestoreKilledAnywhereIsFinishedAtTheNextStart";
    // Must come before the restore begins, so that its first writes are counted too.
    qvtest::countStepsAndDie(100);
    const QString home = qv::programFolder();
    const auto plan = qv::backup::prepareRestore(archive, home, QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    ASSERT_TRUE(plan.message.isEmpty()) << plan.message.toStdString();
    // The callback makes each stage of the swap a step of its own, so a kill can also fall between
    // two stages.
    ASSERT_EQ(qv::backup::finishRestore(plan, home, [](int) { qvtest::childStep(); }), QString());
}

// A child process: one backup into QV_BACKUP_ARCHIVE, killed at the step of its work the
// parent chose, as the restore above.
TEST(BackupChild, BackupUntilKilled)
{
    const QString archive = qEnvironmentVariable("QV_BACKUP_ARCHIVE");
    if (archive.isEmpty())
        GTEST_SKIP() << "run by BackupTest.BackupKilledAnywhereLeavesNoSnapshotAfterTheNext";
    qvtest::countStepsAndDie(100);
    QString why;
    ASSERT_TRUE(qv::backup::ZipFiles(archive, qv::programFolder() + u"MassNote.mdb"_s, qv::programFolder() + u"Data"_s, &why))
        << why.toStdString();
}

// Runs the child test with the variable set, killed at the step given (none: 0) or at
// the step named killAt.
qvtest::StepRun runBackupChild(const char* test, const char* variable, const QString& value, long step,
                               const char* killAt = nullptr)
{
    // Starts from a copy of the parent's environment and adds the variable that wakes the child
    // test. With step 0 and no killAt the child runs to its end and its steps are counted.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), value);
    if (killAt)
        env.insert(QString::fromLatin1(qvtest::kKillAtVariable), QString::fromLatin1(killAt));
    return qvtest::runToStep(QCoreApplication::applicationFilePath(),
                             {u"--gtest_filter=BackupChild."_s + QString::fromLatin1(test)}, step, env);
}

// Every file below folder by its relative name.
std::map<QString, QByteArray> filesIn(const QString& folder)
{
    // Lists the files directly in the folder, without hidden ones or subfolders. That is enough
    // for the tests here, whose Data files lie directly in Data. The map makes two folders
    // comparable regardless of listing order.
    std::map<QString, QByteArray> out;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        out[f.fileName()] = readAll(f.absoluteFilePath());
    return out;
}

TEST_F(BackupTest, RestoreKilledAnywhereIsFinishedAtTheNextStart)
{
    // a database and Data files of some size, so that kills land inside each step
    auto fill = [](const QString& file, const char* tag) {
        // Adds 30000 rows with 120 characters of random hex each, about 3.6 MB of memo text, in
        // one statement.
        const QByteArray s = "with recursive n(i) as (select 1 union all select i + 1 from n where i < 30000) "
                             "insert into S_CustomInfo (CustomName, CustomMemo) select '" +
                             QByteArray(tag) + "' || i, hex(randomblob(60)) from n";
        sql(file, s.constData());
    };
    fill(db(), "old");
    const QString newDb = newDatabase(u"new.mdb"_s);
    fill(newDb, "new");
    const QString newData = m_dir->filePath(u"newData"_s);
    QDir().mkpath(newData);
    std::map<QString, QByteArray> oldFiles, newFiles;
    for (int i = 0; i < 12; ++i) {
        const QString name = u"f%1.bin"_s.arg(i);
        // Old and new files share names and sizes and differ in content alone: f0.bin is all 'a'
        // before the restore and all 'A' after it. A folder with some files of both kinds matches
        // neither map.
        oldFiles[name] = QByteArray(200000, char('a' + i));
        newFiles[name] = QByteArray(200000, char('A' + i));
        writeAll(path(u"Data/"_s + name), oldFiles[name]);
        writeAll(newData + u"/"_s + name, newFiles[name]);
    }
    // Data must hold exactly the files of oldFiles, or the comparison with the map could not
    // succeed.
    QFile::remove(path(u"Data/notes.txt"_s));
    const QString archive = m_dir->filePath(u"new.zip"_s);
    ASSERT_TRUE(qv::backup::ZipFiles(archive, newDb, newData));
    const QByteArray oldBytes = readAll(db());
    const QString peek = m_dir->filePath(u"peek"_s);
    QDir().mkpath(peek);
    ASSERT_TRUE(qv::zip::extractAll(archive, peek));
    // Read from the archive and not from newDb, because the archive's entry is what a restore puts
    // in place.
    const QByteArray newBytes = readAll(peek + u"/MassNote.mdb"_s);
    ASSERT_NE(oldBytes, newBytes);

    // Brings back the state before a restore, whatever the last round left. The new Data files
    // have the same names as the old ones, so writing the old ones covers them. Without removing
    // the marker the next round would begin with an unfinished restore.
    auto reset = [&] {
        writeAll(db(), oldBytes);
        for (const auto& [name, bytes] : oldFiles)
            writeAll(path(u"Data/"_s + name), bytes);
        QDir(path(u"tempUnzip"_s)).removeRecursively();
        QFile::remove(qv::backup::restoreMarkerPath(folder()));
    };
    reset();
    // Step 0 kills nothing; the run gives the number of steps to choose from.
    const qvtest::StepRun whole = runBackupChild("RestoreUntilKilled", "QV_RESTORE_ARCHIVE", archive, 0);
    ASSERT_TRUE(whole.ended);
    const long steps = whole.steps;
    ASSERT_GT(steps, 10);
    // The fixed seed gives the same sequence of random numbers in each run of the test.
    QRandomGenerator rng(20261214);
    qvtest::StepKills k;
    int olds = 0, finished = 0;
    for (int round = 0; round < qvtest::killRounds(30); ++round) {
        SCOPED_TRACE(round);
        reset();
        // bounded() gives 0 to steps - 1, so the sum is a step from 1 to the last.
        const long step = 1 + long(rng.bounded(quint32(steps)));
        SCOPED_TRACE("step " + std::to_string(step));
        const qvtest::StepRun run = runBackupChild("RestoreUntilKilled", "QV_RESTORE_ARCHIVE", archive, step);
        k.add(step, run);
        ASSERT_TRUE(run.killed || run.ended);
        const bool killed = run.killed;
        // the next start
        const auto resumed = qv::backup::resumeRestore(folder());
        // Database and Data files must come from the same side. A new database with old Data files
        // fails both comparisons.
        const bool isOld = readAll(db()) == oldBytes && filesIn(path(u"Data"_s)) == oldFiles;
        const bool isNew = readAll(db()) == newBytes && filesIn(path(u"Data"_s)) == newFiles;
        ASSERT_TRUE(isOld || isNew) << "the program folder is neither the old nor the restored one";
        EXPECT_FALSE(QFileInfo::exists(qv::backup::restoreMarkerPath(folder())));
        // The old folder can remain only when the kill came before the swap had begun for good;
        // there was then no marker, and the start has nothing to report.
        if (isOld) {
            ++olds;
            EXPECT_TRUE(killed);
            EXPECT_EQ(resumed.outcome, qv::backup::Resume::None);
        } else if (resumed.outcome == qv::backup::Resume::Finished) {
            // The kill fell after the marker was written, and the start completed the restore from
            // the unpacked files.
            ++finished;
            EXPECT_TRUE(killed);
            EXPECT_EQ(resumed.message, u"上次恢复数据库时程序意外中断，现已完成恢复，使用的是恢复后的数据库。"_s);
        } else {
            // The new folder is there with nothing left to do: the child ended normally, or the
            // kill came once the work was done.
            EXPECT_EQ(resumed.outcome, qv::backup::Resume::None);
            EXPECT_TRUE(resumed.message.isEmpty());
        }
        EXPECT_EQ(sql(db(), "pragma integrity_check"), u"ok"_s);
    }
    qvtest::printStepKills("RestoreKilledAnywhere", k, steps, steps);
    std::printf("restore kills: %d left the old folder, %d were finished at the start\n", olds, finished);
}

TEST_F(BackupTest, UnfinishedRestoreWithoutItsCandidateGoesBackToTheSafetyCopy)
{
    // the process ends right after the swap, and the scratch folder is lost meanwhile
    restoreEndedAfterTheSwap();
    // These two lines make sure that the starting point is right: the new database in place, and
    // the marker still waiting.
    ASSERT_NE(readAll(db()), oldDb);
    ASSERT_TRUE(QFileInfo::exists(qv::backup::restoreMarkerPath(folder())));
    // The candidate was in this folder. With it gone the restore cannot be finished, and the
    // safety copy in BackLast is the only way to a known state.
    QDir(path(u"tempUnzip"_s)).removeRecursively();
    const auto resumed = qv::backup::resumeRestore(folder());
    EXPECT_EQ(resumed.outcome, qv::backup::Resume::RolledBack);
    EXPECT_EQ(resumed.message, u"上次恢复数据库时程序意外中断，无法完成恢复，已退回恢复前的数据库。"_s);
    EXPECT_EQ(sql(db(), "select count(*) from S_CustomInfo where CustomName = 'restored'"), u"0"_s);
    EXPECT_EQ(sql(db(), "pragma integrity_check"), u"ok"_s);
    EXPECT_FALSE(QFileInfo::exists(qv::backup::restoreMarkerPath(folder())));
    // nothing further at the start after
    EXPECT_EQ(qv::backup::resumeRestore(folder()).outcome, qv::backup::Resume::None);
}

TEST_F(BackupTest, BackupKilledAnywhereLeavesNoSnapshotAfterTheNext)
{
    sql(db(), "with recursive n(i) as (select 1 union all select i + 1 from n where i < 30000) "
              "insert into S_CustomInfo (CustomName, CustomMemo) select 'c' || i, hex(randomblob(60)) from n");
    // A folder of its own for the archives, so that the listings below show nothing but what the
    // backups leave.
    const QString backups = m_dir->filePath(u"stick"_s);
    QDir().mkpath(backups);
    const QString archive = backups + u"/backup.zip"_s;
    const qvtest::StepRun whole = runBackupChild("BackupUntilKilled", "QV_BACKUP_ARCHIVE", archive, 0);
    ASSERT_TRUE(whole.ended);
    const long steps = whole.steps;
    ASSERT_GT(steps, 5);
    // Looks both in the scratch folder, where snapshots are made, and beside the archives.
    auto snapshots = [&] {
        QStringList out;
        for (const QString& d : {qv::backup::scratchFolder(), backups})
            out += QDir(d).entryList({u".snapshot-*"_s}, QDir::Files | QDir::Hidden | QDir::System);
        return out;
    };
    // the partial archives of killed backups, on the user's backup folder
    auto parts = [&] { return QDir(backups).entryList({u"*.part"_s}, QDir::Files | QDir::Hidden | QDir::System); };
    // what the user sees in the backup folder (no hidden names), and every name there
    auto shown = [&] { return QDir(backups).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).join(u' '); };
    auto all = [&] {
        return QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).join(u' ');
    };
    // a whole backup and the next one leave their archives, nothing else
    ASSERT_TRUE(qv::backup::ZipFiles(backups + u"/next.zip"_s, db(), path(u"Data"_s)));
    ASSERT_EQ(all().toStdString(), "backup.zip next.zip");
    QRandomGenerator rng(20261214);
    qvtest::StepKills k;
    int leftByKill = 0, partsByKill = 0;
    for (int round = 0; round < qvtest::killRounds(30); ++round) {
        SCOPED_TRACE(round);
        const long step = 1 + long(rng.bounded(quint32(steps)));
        SCOPED_TRACE("step " + std::to_string(step));
        const qvtest::StepRun run = runBackupChild("BackupUntilKilled", "QV_BACKUP_ARCHIVE", archive, step);
        k.add(step, run);
        ASSERT_TRUE(run.killed || run.ended);
        // Leftovers of a kill are allowed and merely counted for the report; what must hold is
        // that the next backup clears them.
        if (!snapshots().isEmpty())
            ++leftByKill;
        if (!parts().isEmpty())
            ++partsByKill;
        // what the killed backup left beside the archives is hidden
        EXPECT_EQ(shown().toStdString(), "backup.zip next.zip");
        // the next backup
        QString why;
        // Run in this process, not in a child, after the killed one is gone, so the locks of the
        // dead backup no longer have a holder.
        ASSERT_TRUE(qv::backup::ZipFiles(backups + u"/next.zip"_s, db(), path(u"Data"_s), &why)) << why.toStdString();
        EXPECT_EQ(snapshots(), QStringList());
        EXPECT_EQ(parts(), QStringList());
        EXPECT_EQ(all().toStdString(), "backup.zip next.zip");
    }
    qvtest::printStepKills("BackupKilledAnywhere", k, steps, steps);
    std::printf("backup kills that left a snapshot behind: %d, a partial archive: %d, of %d\n", leftByKill,
                partsByKill, k.kills);
    // a stale one of an earlier version beside the archive goes too
    writeAll(backups + u"/.snapshot-AbC123"_s, "old");
    writeAll(backups + u"/.snapshot-AbC123-journal"_s, "old");
    ASSERT_TRUE(qv::backup::ZipFiles(backups + u"/next.zip"_s, db(), QString()));
    EXPECT_EQ(snapshots(), QStringList());
}

// A backup killed between its lock file's making and the writing of its holder leaves
// the lock empty; the next backup takes it for the lock of a backup that is gone and
// removes it. The lock of a backup that runs stays with its snapshot, written or still
// empty, until its holder is gone; so does one that names another computer.
TEST_F(BackupTest, ALockLeftEmptyByAKilledBackupGoesWithTheNext)
{
    const QString stick = m_dir->filePath(u"stick"_s);
    QDir().mkpath(stick);
    const qvtest::StepRun killed =
        runBackupChild("BackupUntilKilled", "QV_BACKUP_ARCHIVE", stick + u"/backup.zip"_s, 0, "snapshot lock made");
    ASSERT_TRUE(killed.killed);
    const QDir scratch(qv::backup::scratchFolder());
    auto snapshots = [&] {
        return scratch.entryList({u".snapshot-*"_s}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name)
            .join(u' ')
            .toStdString();
    };
    const QStringList left =
        scratch.entryList({u".snapshot-*"_s}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // One file, the lock, and no snapshot: the lock is made first, so a snapshot has its lock from
    // the beginning.
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    ASSERT_TRUE(left[0].endsWith(u".lock"_s));
    EXPECT_EQ(QFileInfo(scratch.filePath(left[0])).size(), 0);

    // backups that run: one with its holder written and its snapshot, one between the
    // making of its lock and the writing
    const QString self = QString::number(::getpid()) + u"\nquorvia\n"_s + QSysInfo::machineHostName() + u"\n"_s;
    writeAll(scratch.filePath(u".snapshot-running"_s), "snapshot");
    writeAll(scratch.filePath(u".snapshot-running.lock"_s), self.toUtf8());
    writeAll(scratch.filePath(u".snapshot-starting.lock"_s), QByteArray());
    QFile writtenLock(scratch.filePath(u".snapshot-running.lock"_s));
    QFile emptyLock(scratch.filePath(u".snapshot-starting.lock"_s));
    // Both files have to stay open through the next backup, because the locks taken on their
    // handles last as long as the handles do.
    ASSERT_TRUE(writtenLock.open(QIODevice::ReadOnly));
    ASSERT_TRUE(emptyLock.open(QIODevice::ReadOnly));
    ASSERT_TRUE(qv::lockPartFile(writtenLock.handle(), writtenLock.fileName()));
    ASSERT_TRUE(qv::lockPartFile(emptyLock.handle(), emptyLock.fileName()));
    // one of another computer of a shared program folder, whose lock does not reach here
    writeAll(scratch.filePath(u".snapshot-elsewhere"_s), "snapshot");
    // The process number means nothing on this computer, so the name in the third line is what
    // keeps the lock and its snapshot from being removed.
    writeAll(scratch.filePath(u".snapshot-elsewhere.lock"_s), "4242\nquorvia\nanother-counter\n");

    QString why;
    ASSERT_TRUE(qv::backup::ZipFiles(stick + u"/next.zip"_s, db(), path(u"Data"_s), &why)) << why.toStdString();
    // Listed in the order of QDir::Name, in which the snapshot comes before its own lock, so the
    // joined texts can be compared directly.
    const QStringList others{u".snapshot-elsewhere"_s, u".snapshot-elsewhere.lock"_s};
    const QStringList running{u".snapshot-running"_s, u".snapshot-running.lock"_s, u".snapshot-starting.lock"_s};
    EXPECT_EQ(snapshots(), (others + running).join(u' ').toStdString());
    // their holders gone, they go with the next backup
    writtenLock.close();
    emptyLock.close();
    ASSERT_TRUE(qv::backup::ZipFiles(stick + u"/next.zip"_s, db(), path(u"Data"_s), &why)) << why.toStdString();
    EXPECT_EQ(snapshots(), others.join(u' ').toStdString());
}

TEST_F(BackupTest, ThePartOfABackupStillBeingWrittenStaysAndOthersGo)
{
    const QString stick = m_dir->filePath(u"stick"_s);
    QDir().mkpath(stick);
    // a part whose writer still holds it, one left by a killed writer, and files
    // of the user's that only look alike
    const QString live = stick + u"/.a.zip.AbC123.part"_s;
    const QString dead = stick + u"/.b.zip.XyZ789.part"_s;
    writeAll(live, "writing");
    writeAll(dead, "killed");
    writeAll(stick + u"/notes.part"_s, "mine");
    writeAll(stick + u"/.plan.part"_s, "mine");
    QFile held(live);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    // Stands in for a writer at work; the lock is the one difference between this file and the
    // abandoned one.
    ASSERT_TRUE(qv::lockPartFile(held.handle(), live));
    ASSERT_TRUE(qv::backup::ZipFiles(stick + u"/next.zip"_s, db(), QString()));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(stick + u"/notes.part"_s));
    EXPECT_TRUE(QFileInfo::exists(stick + u"/.plan.part"_s));
    held.close();
    // The same file that survived the backup is removed once its lock is gone.
    qv::removeAbandonedParts(stick);
    EXPECT_FALSE(QFileInfo::exists(live));
}

TEST_F(BackupTest, RollbackThatCannotRunNamesTheScratchFolderAndWhyAndWritesNothingThroughIt)
{
    const QString scratch = path(u"TEMP"_s);
    const QString elsewhere = m_dir->filePath(u"elsewhere"_s);
    QDir().mkpath(elsewhere);
    // The first part of the message is the same in all three cases; the cause of each case and the
    // advice to move the folder away follow it.
    const QString failed = u"上次恢复数据库时程序意外中断，无法完成也无法退回，请重新恢复数据库！\r\n\r\n无法退回的原因：临时文件夹 "_s
                           + QDir::toNativeSeparators(scratch);
    const struct {
        const char* name;
        // Puts the obstacle in the place of the scratch folder.
        std::function<bool()> plant; // false: cannot be made here
        QString cause;
    } cases[] = {
        {"a link to a folder elsewhere", [&] { return QFile::link(elsewhere, scratch); },
         u" 是一个链接，不是程序自己的文件夹"_s},
        {"a file",
         [&] {
             writeAll(scratch, "x");
             return true;
         },
         u" 是一个文件，不是文件夹"_s},
        {"another user's folder",
         [&] { return QDir().mkdir(scratch) && ::chown(QFile::encodeName(scratch).constData(), 65534, 65534) == 0; },
         u" 属于其他用户（用户号 65534）"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an unfinished restore of its own, since the last line of the loop rolls
        // the one before back. It has to come before the planting, because a restore does not
        // start with such a TEMP.
        restoreEndedAfterTheSwap();
        // Without the candidate the next start has to roll back, and rolling back needs the
        // scratch folder.
        QDir(path(u"tempUnzip"_s)).removeRecursively();
        QDir(scratch).removeRecursively();
        QFile::remove(scratch);
        if (!c.plant()) {
            std::printf("not tried here: %s\n", c.name);
            QDir(scratch).removeRecursively();
            QFile::remove(scratch);
        } else {
            // The database that the swap put in place; a rollback that cannot run must leave it as
            // it is.
            const QByteArray restored = readAll(db());
            const auto resumed = qv::backup::resumeRestore(folder());
            EXPECT_EQ(resumed.outcome, qv::backup::Resume::Failed);
            EXPECT_EQ(resumed.message, failed + c.cause + u"，请移走它后重新启动程序。"_s);
            EXPECT_EQ(readAll(db()), restored);
            EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
            // the marker stays, so a start with the folder gone rolls back
            EXPECT_TRUE(QFileInfo::exists(qv::backup::restoreMarkerPath(folder())));
            // In this order for the same reason as in the planted links test: the link itself goes
            // first, so nothing behind it is touched.
            QFile::remove(scratch);
            QDir(scratch).removeRecursively();
        }
        // Reached in untried cases as well. With the obstacle gone, the same marker and safety
        // copy are enough to return to the old database.
        EXPECT_EQ(qv::backup::resumeRestore(folder()).outcome, qv::backup::Resume::RolledBack);
        EXPECT_EQ(sql(db(), "select count(*) from S_CustomInfo where CustomName = 'restored'"), u"0"_s);
    }
}

TEST_F(BackupTest, RollbackWithoutItsSafetyCopyNamesTheCopy)
{
    restoreEndedAfterTheSwap();
    QDir(path(u"tempUnzip"_s)).removeRecursively();
    // BackLast holds the one copy this restore made. With an empty list value(0) gives an empty
    // entry, which the next line catches.
    const QString copy = QDir(path(u"BackLast"_s)).entryInfoList(QDir::Files).value(0).absoluteFilePath();
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(QFile::remove(copy));
    const auto resumed = qv::backup::resumeRestore(folder());
    EXPECT_EQ(resumed.outcome, qv::backup::Resume::Failed);
    EXPECT_EQ(resumed.message, u"上次恢复数据库时程序意外中断，无法完成也无法退回，请重新恢复数据库！\r\n\r\n无法退回的原因："
                               u"恢复前的数据库备份 "_s + QDir::toNativeSeparators(copy) + u" 不存在。"_s);
}

// A child process: the swap of a restore, ended at a stage (QV_SWAP_STAGE) or killed at
// a step of its work (ChildSteps.h: a block of the copy, a stage).
TEST(BackupChild, SwapAndDie)
{
    const QString target = qEnvironmentVariable("QV_SWAP_TARGET");
    if (target.isEmpty())
        GTEST_SKIP() << "run by BackupTest.KilledSwapLeavesOldOrNewDatabase";
    // Without an argument here, unlike the whole restore and backup above.
    qvtest::countStepsAndDie();
    const int stage = qEnvironmentVariableIntValue("QV_SWAP_STAGE");
    // Only the candidate is filled in, so the run is the swap of the database alone, without the
    // checks, the safety copy or Data files.
    qv::backup::RestorePlan plan;
    plan.candidate = qEnvironmentVariable("QV_SWAP_CANDIDATE");
    qv::backup::finishRestore(plan, QFileInfo(target).absolutePath(), [stage](int at) {
        // SIGKILL cannot be caught, so no destructor or exit handler tidies up. With QV_SWAP_STAGE
        // at 0 no stage matches, and the child is left to the step counter.
        if (at == stage)
            ::kill(::getpid(), SIGKILL);
        qvtest::childStep();
    });
}

TEST_F(BackupTest, KilledSwapLeavesOldOrNewDatabase)
{
    // a database of some size, so that the copy takes several blocks
    const QString candidate = newDatabase(u"big.mdb"_s);
    // 60000 rows of 120 characters are over 7 MB of text.
    sql(candidate, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 60000) "
                   "insert into S_CustomInfo (CustomName, CustomMemo) select 'c' || i, hex(randomblob(60)) from n");
    const QByteArray newBytes = readAll(candidate);
    auto envFor = [&](int stage) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QV_SWAP_TARGET"_s, db());
        env.insert(u"QV_SWAP_CANDIDATE"_s, candidate);
        env.insert(u"QV_SWAP_STAGE"_s, QString::number(stage));
        return env;
    };
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList filter{u"--gtest_filter=BackupChild.SwapAndDie"_s};
    // Any kill must leave one of the two whole databases. For a known stage the side is fixed as
    // well: up to 3 the old one, at 4 the new one. Stage 0 means that the place of the kill is not
    // known, and either will do.
    auto check = [&](int stage) {
        const QByteArray after = readAll(db());
        EXPECT_TRUE(after == oldDb || after == newBytes) << "neither the old nor the new database";
        EXPECT_EQ(sql(db(), "pragma integrity_check"), u"ok"_s);
        if (stage >= 1 && stage <= 3) {
            EXPECT_EQ(after, oldDb);
        }
        if (stage == 4) {
            EXPECT_EQ(after, newBytes);
        }
        // unfinished copies beside the database are never taken for it
        for (const QString& part : QDir(folder()).entryList({u".MassNote.mdb.*"_s}, QDir::Files | QDir::Hidden))
            QFile::remove(path(part));
    };
    // ended at each stage
    for (int stage = 1; stage <= 4; ++stage) {
        SCOPED_TRACE(stage);
        writeAll(db(), oldDb);
        QProcess child;
        child.setProcessEnvironment(envFor(stage));
        child.start(self, filter);
        EXPECT_TRUE(child.waitForFinished(60000));
        // Proof that the child was killed at its stage; a child that skipped the test or ran
        // through would end normally and the check would say nothing.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        check(stage);
    }
    // killed at every step of the swap
    writeAll(db(), oldDb);
    // A full run first, to learn the number of steps; it leaves the new database behind, so each
    // round below writes the old one back.
    const long steps = qvtest::stepsOfWholeRun(self, filter, envFor(0));
    // The four stages make four steps, so more than four means that blocks of the copy are counted
    // too.
    ASSERT_GT(steps, 4);
    check(0);
    qvtest::StepKills k;
    // The swap is short enough to try each step in turn, where the restore and backup tests draw
    // theirs at random.
    for (long step = 1; step <= steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        writeAll(db(), oldDb);
        const qvtest::StepRun run = qvtest::runToStep(self, filter, step, envFor(0));
        k.add(step, run);
        // The same files are copied each time, so a step within the counted range must be reached.
        EXPECT_TRUE(run.killed);
        check(0);
    }
    qvtest::printStepKills("KilledSwap", k, steps, steps);
}

} // namespace
