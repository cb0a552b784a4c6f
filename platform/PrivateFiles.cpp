#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <string_view>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {
// True when path, not followed, names the file open on fd.
bool namesOpenFile(int fd, const QByteArray& path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool makeOneDir(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0)
        return errno == EEXIST;
    // the mode is set as such: the process's umask has no say
    return ::chmod(path.constData(), 0700) == 0;
}
} // namespace

bool makePrivateDir(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    // the missing folders, outermost first
    QStringList missing;
    for (QString p = clean; !p.isEmpty() && !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    for (const QString& p : missing)
        if (!makeOneDir(QFile::encodeName(p)))
            return false;
    return QFileInfo(clean).isDir();
}

namespace {
// Syncs what a folder names (a file renamed into it), so that a power cut after the
// rename cannot leave the name without the file.
void syncFolderNames(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Makes the part ".<name>.XXXXXX.part" beside target, new (never through a link), 0600,
// and locks it (lockPartFile). A cleaner of another process may remove a part between
// its making and its lock, taking it for one a killed writer left: then another is made.
int makePartFile(const QFileInfo& target, QByteArray* part)
{
    static const char kTokenChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int turn = 0; turn < 100; ++turn) {
        QByteArray token(6, 'x');
        for (char& c : token)
            c = kTokenChars[QRandomGenerator::global()->bounded(int(sizeof kTokenChars - 1))];
        *part = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) + '.' + token +
                ".part";
        const int fd = ::open(part->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return fd;
        if (lockPartFile(fd, QFile::decodeName(*part)))
            return fd;
        ::close(fd); // removed before it was locked (or, unlinked, no longer this name)
    }
    errno = EEXIST;
    return -1;
}

// Gives a whole part its final name, never over a file that exists (nor a link in
// its place). Where the file system cannot rename without replacing, the part is
// linked under the name and its own name removed.
int publishPart(const QByteArray& part, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, part.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(part.constData(), target.constData()) != 0)
        return errno;
    ::unlink(part.constData());
    return 0;
}
} // namespace

bool copyPrivateFile(const QString& from, const QString& to, QString* error)
{
    // plain system calls, so that a failure keeps the system's reason ("No space
    // left on device") rather than a buffered writer's guess
    auto failed = [&](int err) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(err));
        return false;
    };
    const QByteArray target = QFile::encodeName(to);
    struct stat st {};
    // never through a link, never over a file that exists
    if (::lstat(target.constData(), &st) == 0)
        return failed(EEXIST);
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failed(errno);
    // written whole under a part name beside the target and only then renamed: a copy
    // cut off at any point leaves no file under the target's name, so the next start
    // copies it again (and removeAbandonedParts clears the part)
    const QFileInfo fi(to);
    const QByteArray folder = QFile::encodeName(fi.absolutePath());
    QByteArray part;
    const int out = makePartFile(fi, &part);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return failed(err);
    }
    int err = ::fchmod(out, 0600) != 0 ? errno : 0; // exactly 0600, whatever the umask
    char buf[64 * 1024];
    while (err == 0) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n && err == 0;) {
            const ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                err = errno;
            else if (w > 0)
                done += w;
        }
    }
    if (err == 0 && ::fsync(out) != 0 && errno != EINVAL)
        err = errno;
    ::close(in);
    if (err == 0)
        err = publishPart(part, target);
    // the lock goes with the descriptor, after the rename (the bytes are synced)
    ::close(out);
    if (err != 0) {
        ::unlink(part.constData());
        return failed(err);
    }
    syncFolderNames(folder);
    return true;
}

bool isForeignSymlink(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISLNK(st.st_mode) && st.st_uid != ::geteuid();
}

QFileDevice::Permissions replacementPermissions(const QString& path)
{
    return QFileInfo::exists(path) ? QFile::permissions(path) : kPrivateFile;
}

PartFile::PartFile(const QString& target) : m_target(target)
{
    // a link of the user's own is written through, as to the file it names
    const QFileInfo fi(target);
    if (fi.isSymLink() && !isForeignSymlink(target))
        m_target = fi.symLinkTarget();
}

PartFile::~PartFile()
{
    m_file.reset();
    if (m_fd >= 0) {
        ::unlink(m_part.constData());
        ::close(m_fd);
    }
}

bool PartFile::open(QString* error)
{
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        if (m_fd >= 0) {
            ::unlink(m_part.constData());
            ::close(m_fd);
            m_fd = -1;
        }
        return false;
    };
    if (isForeignSymlink(m_target))
        return failed(QStringLiteral("%1 是其他用户的符号链接，不会通过它写入。").arg(m_target));
    const QFileInfo target(m_target);
    removeAbandonedParts(target.absolutePath());
    m_fd = makePartFile(target, &m_part);
    if (m_fd < 0)
        return failed(m_target + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (::fchmod(m_fd, 0600) != 0)
        return failed(QFile::decodeName(m_part) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    m_file = std::make_unique<QFile>();
    if (!m_file->open(m_fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return failed(m_file->errorString());
    return true;
}

QIODevice& PartFile::device() { return *m_file; }

bool PartFile::sync(QString* error)
{
    int err = 0;
    if (m_fd < 0)
        err = EBADF;
    else if (!m_file->flush())
        err = EIO;
    else if (::fsync(m_fd) != 0 && errno != EINVAL)
        err = errno;
    if (err != 0 && error)
        *error = QFile::decodeName(m_part) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    return err == 0;
}

QString PartFile::partPath() const { return QFile::decodeName(m_part); }

bool PartFile::commit(QString* error)
{
    int err = 0;
    if (m_fd < 0)
        err = EBADF;
    else if (!m_file->flush())
        err = EIO;
    if (m_file)
        m_file->close();
    // the new file is the user's alone; one it replaces keeps its mode
    struct stat st {};
    const QByteArray target = QFile::encodeName(m_target);
    if (err == 0 && ::stat(target.constData(), &st) == 0 && ::fchmod(m_fd, st.st_mode & 07777) != 0)
        err = errno;
    // on the disk before its name is: the rename then shows the old file or the new
    // one whole, never an empty name
    if (err == 0 && ::fsync(m_fd) != 0 && errno != EINVAL)
        err = errno;
    if (err == 0 && ::rename(m_part.constData(), target.constData()) != 0)
        err = errno;
    if (err != 0) {
        if (error)
            *error = m_target + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
        if (m_fd >= 0) {
            ::unlink(m_part.constData());
            ::close(m_fd);
            m_fd = -1;
        }
        return false;
    }
    // the lock goes with the descriptor, after the rename
    ::close(m_fd);
    m_fd = -1;
    syncFolderNames(QFile::encodeName(QFileInfo(m_target).absolutePath()));
    return true;
}

bool writePrivateFileBy(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error)
{
    PartFile f(path);
    if (!f.open(error))
        return false;
    if (!write(f.device())) {
        if (error)
            *error = f.device().errorString();
        return false;
    }
    return f.commit(error);
}

bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error)
{
    return writePrivateFileBy(path, [&bytes](QIODevice& f) { return f.write(bytes) == bytes.size(); }, error);
}

bool appendPrivateFile(const QString& path, const QByteArray& bytes, QString* error)
{
    if (isForeignSymlink(path)) {
        if (error)
            *error = QStringLiteral("%1 是其他用户的符号链接，不会通过它写入。").arg(path);
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        done += n;
    }
    return ::close(fd) == 0;
}

namespace {
QString userTempFolderPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
        .filePath(QStringLiteral("quorvia-%1").arg(::getuid()));
}
} // namespace

QString userTempFolder()
{
    const QString dir = userTempFolderPath();
    if (!makePrivateDir(dir) || !isPrivateFolder(dir))
        return {};
    return dir;
}

namespace {
const QRegularExpression& scratchName()
{
    static const QRegularExpression name(QStringLiteral("^scratch-[A-Za-z0-9]{6}$"));
    return name;
}

// Empties and removes a scratch folder whose lock fd holds; only while path still names it.
void removeHeldScratch(int fd, const QByteArray& path)
{
    if (!namesOpenFile(fd, path))
        return;
    if (const int list = ::dup(fd); list >= 0) {
        if (DIR* d = ::fdopendir(list)) {
            ::rewinddir(d);
            while (const dirent* e = ::readdir(d)) {
                const std::string_view name(e->d_name);
                if (name != "." && name != "..")
                    ::unlinkat(fd, e->d_name, 0); // the library's files; never a folder's contents
            }
            ::closedir(d);
        } else {
            ::close(list);
        }
    }
    ::rmdir(path.constData());
}

} // namespace

ScratchFolder::ScratchFolder()
{
    const QString parent = userTempFolder();
    if (parent.isEmpty())
        return;
    removeAbandonedScratch();
    for (int turn = 0; turn < 100; ++turn) {
        QByteArray made = QFile::encodeName(parent + QStringLiteral("/scratch-XXXXXX"));
        if (!::mkdtemp(made.data()))
            return;
        const int fd = ::open(made.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // held before another process's cleaner takes it for one left behind: else another
        if (fd >= 0 && lockPartFile(fd, QFile::decodeName(made))) {
            m_fd = fd;
            m_path = QFile::decodeName(made);
            return;
        }
        if (fd >= 0)
            ::close(fd);
    }
}

ScratchFolder::~ScratchFolder()
{
    if (m_fd < 0)
        return;
    removeHeldScratch(m_fd, QFile::encodeName(m_path));
    ::close(m_fd);
}

void removeAbandonedScratch()
{
    const QString parent = userTempFolderPath();
    if (!isPrivateFolder(parent))
        return;
    const QDir d(parent);
    for (const QString& name : d.entryList({QStringLiteral("scratch-*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
        if (!scratchName().match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(d.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // the user's own; one a live process holds stays
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeHeldScratch(fd, path);
        ::close(fd);
    }
}

QString foreignFolderBelow(const QString& root, const QString& relative)
{
    QString at = QDir::cleanPath(root);
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        at += QLatin1Char('/') + part;
        struct stat st {};
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0)
            return errno == ENOENT ? QString() : at;
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return at; // a link (never followed), a file, or another user's folder
    }
    return {};
}

bool lockPartFile(int fd, const QString& path)
{
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    // a cleaner may have removed the part between its making and the lock
    return namesOpenFile(fd, QFile::encodeName(path));
}

void removeAbandonedParts(const QString& folder)
{
    static const QRegularExpression partName(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}\\.part$"));
    static const QRegularExpression journalName(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}\\.part-journal$"));
    const QDir d(folder);
    // after the parts below: the journal SQLite left beside a part it filled (by its name)
    // when it was killed; a part's writer makes the part before its journal and removes the
    // journal before the part, so one without its part has no writer
    const auto removeJournals = qScopeGuard([&] {
        for (const QString& name :
             d.entryList({QStringLiteral(".*.part-journal")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            struct stat st {}, part {};
            const QByteArray path = QFile::encodeName(d.filePath(name));
            if (journalName.match(name).hasMatch() && ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == ::geteuid() && ::lstat(path.chopped(8).constData(), &part) != 0 && errno == ENOENT)
                ::unlink(path.constData());
        }
    });
    for (const QString& name : d.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (!partName.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(d.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // only the user's own parts; one whose writer still holds it stays, and so does
        // what the name came to name meanwhile (a whole file renamed away, a new part)
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && namesOpenFile(fd, path))
            ::unlink(path.constData());
        ::close(fd);
    }
}

QString foreignFolderMessage(const QString& path)
{
    return QStringLiteral("%1 不是当前用户自己的文件夹（可能是链接或属于其他用户），操作已停止，未做任何改动。")
        .arg(QDir::toNativeSeparators(path));
}

bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    // the folder itself, never what a link in its place points to
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isWritableFolder(const QString& path)
{
    return !path.isEmpty() && ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString programFolderRefusal(const QString& path, bool sharedGroup)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {}; // a folder that is not there yet is made for the user alone
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(path));
    const bool own = st.st_uid == ::geteuid();
    const bool groupWrites = (st.st_mode & S_IWGRP) != 0;
    const bool inGroup = [&] {
        if (st.st_gid == ::getegid())
            return true;
        gid_t groups[256];
        const int n = ::getgroups(256, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] == st.st_gid)
                return true;
        return false;
    }();
    const QString fix = QStringLiteral("请把文件夹改为只有您能写入（例如 chmod 700 \"%1\"），或在设置文件中打开 "
                                       "Security/SharedGroupFolder，允许组内用户共享的程序文件夹。")
                            .arg(shown);
    // a folder everybody may write to is refused even with the sticky bit: anyone
    // could still plant a file or a link there under a name the program uses
    if ((st.st_mode & S_IWOTH) != 0)
        return QStringLiteral("程序文件夹 %1 所有用户都可以写入，其他用户可借此读取或改写您的数据。").arg(shown) + fix;
    if (sharedGroup)
        return own || (groupWrites && inGroup)
                   ? QString()
                   : QStringLiteral("程序文件夹 %1 不属于当前用户，也不是您所在组共享的文件夹。").arg(shown) + fix;
    if (!own)
        return QStringLiteral("程序文件夹 %1 不属于当前用户。").arg(shown) + fix;
    if (groupWrites)
        return QStringLiteral("程序文件夹 %1 组内其他用户可以写入，其他用户可借此读取或改写您的数据。").arg(shown) + fix;
    return {};
}

} // namespace qv
