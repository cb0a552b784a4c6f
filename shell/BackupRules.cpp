#include "BackupRules.h"

#include "AppPaths.h"
#include "Db.h"
#include "PrivateFiles.h"
#include "Report.h"
#include "Upgrade.h"
#include "WorkSteps.h"
#include "ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>
#include <QUrl>

#include <memory>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace qv::backup {

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A plain SQLite handle, closed at the end of its scope.
struct Handle {
    sqlite3* h = nullptr;
    Handle(const QString& path, int flags)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, flags, nullptr) == SQLITE_OK)
            sqlite3_busy_timeout(h, 5000);
    }
    ~Handle() { sqlite3_close_v2(h); }
    bool ok() const { return h && sqlite3_errcode(h) == SQLITE_OK; }
    QString error() const { return h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory"); }
    bool exec(const char* sql) { return sqlite3_exec(h, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

bool syncPath(const QString& path, int flags = O_RDONLY)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Copies from into a new temporary file beside to and renames it over to; the
// copy is synced first, so to is the old file or the whole new one.
bool replaceFile(const QString& from, const QString& to, QString* error, const SwapHook& hook = {},
                 const std::function<bool(QString*)>& beforeRename = {})
{
    qv::PartFile tmp(to);
    QString why;
    if (!tmp.open(&why))
        return fail(error, why);
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, from + QStringLiteral(": ") + in.errorString());
    QByteArray buf(1 << 20, Qt::Uninitialized);
    bool halfway = false;
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0)
            return fail(error, from + QStringLiteral(": ") + in.errorString());
        if (n == 0)
            break;
        qv::steps::step("copied block");
        if (tmp.device().write(buf.constData(), n) != n)
            return fail(error, tmp.partPath() + QStringLiteral(": ") + tmp.device().errorString());
        if (hook && !halfway) {
            halfway = true;
            if (auto* file = qobject_cast<QFileDevice*>(&tmp.device()))
                file->flush();
            hook(1); // part of the copy written
        }
    }
    if (!tmp.sync(&why))
        return fail(error, why);
    if (hook)
        hook(2); // the copy whole and synced
    if (beforeRename && !beforeRename(error))
        return false;
    // the new file takes the mode of the one it replaces
    if (!tmp.commit(&why))
        return fail(error, why);
    if (hook)
        hook(4); // renamed
    return true;
}

QStringList dataFiles(const QString& folder)
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    const QDir d(folder);
    for (const QFileInfo& f : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name))
        out << f.absoluteFilePath();
    return out;
}

// Removes everything inside folder; links are removed, never followed.
bool emptyFolder(const QString& folder)
{
    QDir d(folder);
    bool ok = true;
    for (const QFileInfo& f : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (f.isDir() && !f.isSymLink())
            ok = QDir(f.absoluteFilePath()).removeRecursively() && ok;
        else
            ok = QFile::remove(f.absoluteFilePath()) && ok;
    }
    return ok;
}

} // namespace

QString databaseName() { return QStringLiteral("MassNote.mdb"); }

bool copyWhole(const QString& from, const QString& to, QString* error) { return replaceFile(from, to, error); }

bool isZipFile(const QString& sFileName) { return qv::zip::hasArchiveSignature(sFileName); }

bool snapshotDatabase(const QString& dbFile, const QString& copyPath, QString* error)
{
    if (!QFileInfo(dbFile).isFile())
        return fail(error, dbFile + QStringLiteral(": no such file"));
    // the copy is made empty and private (0600) before SQLite writes into it
    QString why;
    if (!writePrivateFile(copyPath, {}, &why))
        return fail(error, copyPath + QStringLiteral(": ") + why);
    // read-write without create: a reader may have to roll back a crashed writer's
    // journal, as the program's own connection would
    Handle src(dbFile, SQLITE_OPEN_READWRITE);
    if (!src.ok())
        return fail(error, dbFile + QStringLiteral(": ") + src.error());
    Handle dst(copyPath, SQLITE_OPEN_READWRITE);
    if (!dst.ok())
        return fail(error, copyPath + QStringLiteral(": ") + dst.error());
    // The read lock is taken first, retried at short intervals: a writer that
    // commits without pause holds its exclusive lock most of the time, and SQLite's
    // own waiting (growing sleeps) would rarely meet a gap. Once held, writers wait
    // until the copy is done, and one step over every page copies one moment.
    struct Deadline {
        QElapsedTimer t;
    } wait;
    wait.t.start();
    sqlite3_busy_handler(
        src.h,
        [](void* p, int) -> int {
            if (static_cast<Deadline*>(p)->t.elapsed() > 60000)
                return 0;
            ::usleep(200);
            return 1;
        },
        &wait);
    if (!src.exec("BEGIN") || !src.exec("SELECT count(*) FROM sqlite_master"))
        return fail(error, dbFile + QStringLiteral(": ") + src.error());
    sqlite3_backup* b = sqlite3_backup_init(dst.h, "main", src.h, "main");
    if (!b) {
        src.exec("ROLLBACK");
        return fail(error, copyPath + QStringLiteral(": ") + dst.error());
    }
    const int rc = sqlite3_backup_step(b, -1);
    const int fin = sqlite3_backup_finish(b);
    src.exec("ROLLBACK");
    if (rc != SQLITE_DONE || fin != SQLITE_OK)
        return fail(error, dbFile + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errstr(rc != SQLITE_DONE ? rc : fin)));
    return true;
}

QString scratchFolder() { return QDir(programFolder()).filePath(QStringLiteral("TEMP")); }

namespace {

// The lock a backup holds on its snapshot: the file "<snapshot>.lock", made before the
// snapshot and held with flock while the backup runs, so that the kernel lets go of it
// when the process ends, however it ends. It names its holder as QLockFile does ("pid",
// program, computer, a line each), so that a cleaner on another computer of a shared
// program folder leaves it alone, and so do the cleaners of earlier versions.
class SnapshotLock {
public:
    SnapshotLock() = default;
    SnapshotLock(const SnapshotLock&) = delete;
    SnapshotLock& operator=(const SnapshotLock&) = delete;
    ~SnapshotLock()
    {
        if (m_fd >= 0) {
            ::unlink(QFile::encodeName(m_path).constData());
            ::close(m_fd);
        }
    }
    // False when the file exists, cannot be made, or a cleaner took it between its
    // making and its lock.
    bool take(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        if (!lockPartFile(fd, path)) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_path = path;
        qv::steps::step("snapshot lock made");
        const QByteArray holder = QByteArray::number(qint64(::getpid())) + '\n' +
                                  QCoreApplication::applicationName().toUtf8() + '\n' +
                                  QSysInfo::machineHostName().toUtf8() + '\n';
        if (::write(fd, holder.constData(), size_t(holder.size())) == holder.size())
            return true;
        ::unlink(name.constData());
        ::close(fd);
        m_fd = -1;
        return false;
    }

private:
    int m_fd = -1;
    QString m_path;
};

// Whether the backup of a snapshot lock may still run: the lock is held (by a process
// of this computer, or of another where the file system shares flock), or it names
// another computer and is less than a day old. A lock nobody holds that names this
// computer, no computer (empty: its backup ended between making it and writing it) or
// cannot be read is stale. held: the lock, open and flocked by the caller while stale.
bool snapshotLockLive(const QString& path, int* held)
{
    *held = -1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT && errno != ELOOP; // a link is never a lock of ours
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return true;
    }
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text);
    const QList<QByteArray> lines = QByteArray(text, n > 0 ? int(n) : 0).split('\n');
    struct stat st {};
    const bool dayOld = ::fstat(fd, &st) == 0 && ::time(nullptr) - st.st_mtime > 24 * 3600;
    if (lines.size() >= 3 && !lines[2].isEmpty() && lines[2] != QSysInfo::machineHostName().toUtf8() && !dayOld) {
        ::close(fd);
        return true;
    }
    *held = fd;
    return false;
}

} // namespace

void removeStaleSnapshots(const QString& folder)
{
    const QDir d(folder);
    const auto names = d.entryList({QStringLiteral(".snapshot-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name.endsWith(QLatin1String(".lock")) || name.endsWith(QLatin1String("-journal")))
            continue;
        // a snapshot without its lock is one of an earlier version, or its lock went
        // with its backup's end
        const QString snap = d.filePath(name);
        int held = -1;
        if (snapshotLockLive(snap + QStringLiteral(".lock"), &held))
            continue;
        QFile::remove(snap + QStringLiteral("-journal"));
        QFile::remove(snap);
        if (held >= 0) {
            QFile::remove(snap + QStringLiteral(".lock"));
            ::close(held);
        }
    }
    // journals whose snapshot went with its backup's end, and the locks of backups
    // that ended before their snapshot was made
    for (const QString& name : d.entryList({QStringLiteral(".snapshot-*-journal")}, QDir::Files | QDir::Hidden))
        if (!d.exists(name.chopped(8)))
            QFile::remove(d.filePath(name));
    for (const QString& name : d.entryList({QStringLiteral(".snapshot-*.lock")}, QDir::Files | QDir::Hidden)) {
        if (d.exists(name.chopped(5)))
            continue;
        int held = -1;
        if (snapshotLockLive(d.filePath(name), &held) || held < 0)
            continue;
        QFile::remove(d.filePath(name));
        ::close(held);
    }
}

bool ZipFiles(const QString& archive, const QString& dbFile, const QString& dataFolder, QString* error)
{
    const QFileInfo target(archive);
    const QString scratch = scratchFolder();
    const QString bad = foreignFolderBelow(programFolder(), QStringLiteral("TEMP"));
    if (!bad.isEmpty())
        return fail(error, foreignFolderMessage(bad));
    if (!makePrivateDir(scratch))
        return fail(error, QStringLiteral("Cannot create ") + scratch);
    removeStaleSnapshots(scratch);
    // earlier versions made the snapshot beside the archive
    removeStaleSnapshots(target.absolutePath());
    // the lock is taken before the snapshot exists: a cleaner never sees it unheld; a
    // name a cleaner took in the instant between the lock's making and its flock is
    // given up for another
    QString snapPath;
    SnapshotLock held;
    for (int attempt = 0;; ++attempt) {
        snapPath = scratch + QStringLiteral("/.snapshot-") + QString::number(QRandomGenerator::global()->generate64(), 36);
        if (held.take(snapPath + QStringLiteral(".lock")))
            break;
        if (attempt == 4)
            return fail(error, snapPath + QStringLiteral(".lock: cannot be taken"));
    }
    auto drop = qScopeGuard([&] {
        QFile::remove(snapPath + QStringLiteral("-journal"));
        QFile::remove(snapPath);
    });
    if (!snapshotDatabase(dbFile, snapPath, error))
        return false;
    std::vector<qv::zip::Entry> entries{{snapPath, databaseName()}};
    for (const QString& f : dataFiles(dataFolder))
        entries.push_back({f, QStringLiteral("Data/") + QFileInfo(f).fileName()});
    if (!qv::zip::writeArchive(archive, entries, Z_DEFAULT_COMPRESSION, error)) {
        qCWarning(lcShell) << "backup" << archive << "failed:" << (error ? *error : QString());
        return false;
    }
    return true;
}

QString SaveBackLast(const QString& programFolder, const QDateTime& now)
{
    const QString bad = foreignFolderBelow(programFolder, QStringLiteral("BackLast"));
    if (!bad.isEmpty())
        return foreignFolderMessage(bad);
    const QString folder = QDir(programFolder).filePath(QStringLiteral("BackLast"));
    if (!makePrivateDir(folder))
        return QStringLiteral("Cannot create ") + folder;
    const QString db = QDir(programFolder).filePath(databaseName());
    if (!QFileInfo::exists(db))
        return {}; // nothing to keep
    QString why;
    if (!ZipFiles(QDir(folder).filePath(now.toString(QStringLiteral("yyyyMMddhhmmss"))), db, QString(), &why)) {
        qCWarning(lcShell) << "safety copy failed:" << why;
        return QStringLiteral("code:009");
    }
    return {};
}

bool UnzipTo(const QString& folder, const QString& archive, QString* error)
{
    if (!QFileInfo(folder).isDir()) {
        if (!makePrivateDir(folder))
            return fail(error, QStringLiteral("Cannot create ") + folder);
    } else if (!emptyFolder(folder)) {
        return fail(error, QStringLiteral("删除失败"));
    }
    if (!QFileInfo::exists(archive))
        return fail(error, archive + QStringLiteral(": no such file"));
    return qv::zip::extractAll(archive, folder, error);
}

QString checkCandidate(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.read(16) != QByteArray("SQLite format 3\0", 16))
        return QStringLiteral("not a SQLite database");
    f.close();
    const QString basic = qv::db::checkDatabaseFile(path, 0);
    if (!basic.isEmpty())
        return basic;
    {
        Handle h(QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/")) +
                     QStringLiteral("?mode=ro"),
                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        if (!h.ok())
            return h.error();
        sqlite3_stmt* st = nullptr;
        QString result;
        if (sqlite3_prepare_v2(h.h, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
            return h.error();
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            if (line != QStringLiteral("ok"))
                result += line + QLatin1Char('\n');
        }
        const int rc = sqlite3_finalize(st);
        if (rc != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errstr(rc));
        if (!result.isEmpty())
            return result.trimmed();
        bool hasVersionTable = false;
        if (sqlite3_prepare_v2(h.h, "select 1 from sqlite_master where type = 'table' and name = 's_DBInfo' collate nocase",
                               -1, &st, nullptr) == SQLITE_OK) {
            hasVersionTable = sqlite3_step(st) == SQLITE_ROW;
            sqlite3_finalize(st);
        }
        if (!hasVersionTable)
            return QStringLiteral("no table s_DBInfo");
    }
    return qv::schema::newerDatabaseRefusal(path);
}

bool replaceDatabase(const QString& candidate, const QString& target, QString* error, const SwapHook& hook)
{
    // the lock is taken once the copy is whole, and held over the rename: no other
    // connection is mid-write when the file changes under it
    std::unique_ptr<Handle> lock;
    auto takeLock = [&](QString* why) {
        if (!QFileInfo::exists(target))
            return true;
        lock = std::make_unique<Handle>(target, SQLITE_OPEN_READWRITE);
        if (!lock->ok() || !lock->exec("BEGIN EXCLUSIVE"))
            return fail(why, target + QStringLiteral(": ") + lock->error());
        if (hook)
            hook(3); // locked
        return true;
    };
    const bool ok = replaceFile(candidate, target, error, hook, takeLock);
    if (lock)
        lock->exec("ROLLBACK");
    return ok;
}

bool copyDataFiles(const QString& from, const QString& to, QString* error)
{
    if (!makePrivateDir(to))
        return fail(error, QStringLiteral("Cannot create ") + to);
    for (const QString& f : dataFiles(from))
        if (!replaceFile(f, QDir(to).filePath(QFileInfo(f).fileName()), error))
            return false;
    return true;
}

RestorePlan prepareRestore(const QString& chosenFile, const QString& programFolder, const QDateTime& now)
{
    RestorePlan plan;
    auto stop = [&](const QString& text, const QString& caption) {
        plan.message = text;
        plan.caption = caption;
        return plan;
    };
    // every folder the restore empties or writes into, before anything is written
    for (const char* sub : {"BackLast", "tempUnzip", "Data", "TEMP"}) {
        const QString bad = foreignFolderBelow(programFolder, QLatin1String(sub));
        if (!bad.isEmpty())
            return stop(foreignFolderMessage(bad), QStringLiteral("警告"));
    }
    // a failed safety copy stops the restore: without it there is no way back
    const QString saved = SaveBackLast(programFolder, now);
    if (!saved.isEmpty())
        return stop(saved, QStringLiteral("提示"));
    plan.safetyCopy = QDir(programFolder).filePath(QStringLiteral("BackLast/") + now.toString(QStringLiteral("yyyyMMddhhmmss")));
    const QString unzip = QDir(programFolder).filePath(QStringLiteral("tempUnzip"));
    if (isZipFile(chosenFile)) {
        QString why;
        if (!UnzipTo(unzip, chosenFile, &why)) {
            qCWarning(lcShell) << "restore: archive refused:" << chosenFile << why;
            return stop(QStringLiteral("该压缩文件无效！"), QStringLiteral("警告"));
        }
        plan.candidate = QDir(unzip).filePath(databaseName());
        if (!QFileInfo(plan.candidate).isFile())
            return stop(QStringLiteral("该压缩文件不存在MassNote.mdb文件！"), QStringLiteral("警告"));
        // the old program's archives may name the folder in any case
        for (const QString& name : QDir(unzip).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (name.compare(QStringLiteral("Data"), Qt::CaseInsensitive) == 0)
                plan.dataFolder = QDir(unzip).filePath(name);
    } else {
        // a copy the restore keeps, should it have to be finished at the next start
        plan.candidate = QDir(unzip).filePath(databaseName());
        QString why;
        if ((QFileInfo(unzip).isDir() ? !emptyFolder(unzip) : !makePrivateDir(unzip)) ||
            !copyPrivateFile(chosenFile, plan.candidate, &why)) {
            qCWarning(lcShell) << "restore: the file cannot be copied:" << chosenFile << why;
            return stop(QStringLiteral("该数据库无效！"), QStringLiteral("警告"));
        }
    }
    const QString why = checkCandidate(plan.candidate);
    if (!why.isEmpty()) {
        qCWarning(lcShell) << "restore: database refused:" << plan.candidate << why;
        return stop(QStringLiteral("该数据库无效！"), QStringLiteral("警告"));
    }
    return plan;
}

namespace {

// The swap and the Data files; empty on success, else the text to show.
QString swapIn(const RestorePlan& plan, const QString& programFolder, const SwapHook& hook)
{
    QString why;
    const QString bad = foreignFolderBelow(programFolder, QStringLiteral("Data"));
    if (!bad.isEmpty()) {
        qCWarning(lcShell) << "restore refused:" << foreignFolderMessage(bad);
        return QStringLiteral("恢复数据库出错！");
    }
    if (!replaceDatabase(plan.candidate, QDir(programFolder).filePath(databaseName()), &why, hook)) {
        qCWarning(lcShell) << "restore failed:" << why;
        return QStringLiteral("恢复数据库出错！");
    }
    if (!plan.dataFolder.isEmpty() &&
        !copyDataFiles(plan.dataFolder, QDir(programFolder).filePath(QStringLiteral("Data")), &why)) {
        qCWarning(lcShell) << "restore: Data files:" << why;
        return QStringLiteral("复制data目录失败！");
    }
    return {};
}

QByteArray markerText(const RestorePlan& plan)
{
    return "candidate=" + plan.candidate.toUtf8() + "\ndata=" + plan.dataFolder.toUtf8() + "\nsafety=" +
           plan.safetyCopy.toUtf8() + "\n";
}

RestorePlan readMarker(const QString& path)
{
    RestorePlan plan;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return plan;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "candidate")
            plan.candidate = value;
        else if (key == "data")
            plan.dataFolder = value;
        else if (key == "safety")
            plan.safetyCopy = value;
    }
    return plan;
}

// What stands in place of the scratch folder at path that the way back may not
// unpack through, for the user: a link, a file, or another user's folder.
QString rollbackScratchCause(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("无法读取临时文件夹 %1：%2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("临时文件夹 %1 是一个链接，不是程序自己的文件夹").arg(shown);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("临时文件夹 %1 是一个文件，不是文件夹").arg(shown);
    return QStringLiteral("临时文件夹 %1 属于其他用户（用户号 %2）").arg(shown).arg(st.st_uid);
}

} // namespace

QString restoreMarkerPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral(".restore-pending"));
}

QString finishRestore(const RestorePlan& plan, const QString& programFolder, const SwapHook& hook)
{
    const QString marker = restoreMarkerPath(programFolder);
    QString why;
    if (!writePrivateFile(marker, markerText(plan), &why)) {
        qCWarning(lcShell) << "restore: the marker cannot be written:" << why;
        return QStringLiteral("恢复数据库出错！");
    }
    syncPath(QFileInfo(marker).absolutePath(), O_RDONLY | O_DIRECTORY);
    const QString failure = swapIn(plan, programFolder, hook);
    // a swap that failed left the old database; the Data files stay for the start
    if (failure.isEmpty() || failure == QStringLiteral("恢复数据库出错！"))
        QFile::remove(marker);
    return failure;
}

ResumeResult resumeRestore(const QString& programFolder)
{
    ResumeResult r;
    const QString marker = restoreMarkerPath(programFolder);
    if (!QFileInfo::exists(marker))
        return r;
    const RestorePlan plan = readMarker(marker);
    // the candidate kept in tempUnzip: the restore is done again, whole
    if (!plan.candidate.isEmpty() && QFileInfo(plan.candidate).isFile() && checkCandidate(plan.candidate).isEmpty() &&
        swapIn(plan, programFolder, {}).isEmpty()) {
        QFile::remove(marker);
        r.outcome = Resume::Finished;
        r.message = QStringLiteral("上次恢复数据库时程序意外中断，现已完成恢复，使用的是恢复后的数据库。");
        return r;
    }
    // else the database from before the restore, out of the safety copy
    QString why;
    const QString badScratch = foreignFolderBelow(programFolder, QStringLiteral("TEMP"));
    if (!badScratch.isEmpty()) {
        // nothing is unpacked through a planted link
        why = rollbackScratchCause(badScratch) + QStringLiteral("，请移走它后重新启动程序。");
    } else if (plan.safetyCopy.isEmpty() || !QFileInfo(plan.safetyCopy).isFile()) {
        why = QStringLiteral("恢复前的数据库备份 %1 不存在。").arg(QDir::toNativeSeparators(plan.safetyCopy));
    } else if (!makePrivateDir(scratchFolder())) {
        // TEMP is made first: a lost one must not stop the way back
        why = QStringLiteral("无法建立临时文件夹 %1。").arg(QDir::toNativeSeparators(scratchFolder()));
    } else {
        QTemporaryDir out(scratchFolder() + QStringLiteral("/.rollback-XXXXXX"));
        const QString old = out.filePath(databaseName());
        const QString copy = QDir::toNativeSeparators(plan.safetyCopy);
        if (!out.isValid())
            why = out.errorString();
        else if (!qv::zip::extractAll(plan.safetyCopy, out.path(), &why))
            why = QStringLiteral("无法解开恢复前的数据库备份 %1：").arg(copy) + why;
        else if (!QFileInfo(old).isFile())
            why = QStringLiteral("恢复前的数据库备份 %1 中没有 %2。").arg(copy, databaseName());
        else if (replaceDatabase(old, QDir(programFolder).filePath(databaseName()), &why)) {
            QFile::remove(marker);
            r.outcome = Resume::RolledBack;
            r.message = QStringLiteral("上次恢复数据库时程序意外中断，无法完成恢复，已退回恢复前的数据库。");
            return r;
        }
    }
    qCWarning(lcShell) << "unfinished restore neither finished nor rolled back:" << why;
    r.outcome = Resume::Failed;
    r.message = QStringLiteral("上次恢复数据库时程序意外中断，无法完成也无法退回，请重新恢复数据库！\r\n\r\n"
                               "无法退回的原因：") +
                why;
    return r;
}

} // namespace qv::backup
