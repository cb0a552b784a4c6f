#include "SingleInstance.h"

#include "AppPaths.h"
#include "PrivateFiles.h"

#include "Report.h"
#include "WorkSteps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {
// The folder that dir names for the locks, made for the user alone when it is missing
// and make is set; empty, with the reason in *why, when it cannot hold them: only this
// user may write there, or another user could make the lock first and keep the
// program from starting. A link in its place is followed when it is the user's own
// (others could point it elsewhere): the folder it names is judged and used.
QString usableLockFolder(const QString& dir, bool make, QString* why)
{
    QString shown = QDir::toNativeSeparators(dir);
    const auto refuse = [&](const QString& text) {
        if (why)
            *why = text.arg(shown);
        return QString();
    };
    const QString notOwn = QStringLiteral("运行锁的文件夹 %1 不是本用户专用的：它属于其他用户，或其他用户也可以写入。");
    QString folder = dir;
    struct stat st {};
    if (::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (st.st_uid != ::geteuid())
            return refuse(notOwn);
        folder = QFileInfo(dir).canonicalFilePath();
        if (folder.isEmpty())
            return refuse(QStringLiteral("运行锁的文件夹 %1 是一个链接，它指向的 %2 不存在。")
                              .arg(QStringLiteral("%1"), QDir::toNativeSeparators(QFileInfo(dir).symLinkTarget())));
        shown = QStringLiteral("%1（链接到 %2）").arg(shown, QDir::toNativeSeparators(folder));
    }
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        return refuse(S_ISREG(st.st_mode) ? QStringLiteral("运行锁的文件夹 %1 是一个文件，不是文件夹。")
                                          : QStringLiteral("运行锁的文件夹 %1 不是文件夹。"));
    if (make && !makePrivateDir(folder)) {
        const QString reason = QString::fromLocal8Bit(::strerror(errno));
        return refuse(QStringLiteral("运行锁的文件夹 %1 无法建立（%2）。").arg(QStringLiteral("%1"), reason));
    }
    return isPrivateFolder(folder) ? folder : refuse(notOwn);
}

// The folder of the user's locks: $QUORVIA_RUNTIME_DIR when set, else the session's
// runtime folder ($XDG_RUNTIME_DIR) when it is the user's own, else a folder of the
// program in the user's state folder ($XDG_STATE_HOME, else ~/.local/state). Empty
// when there is no such folder; why then is told in why.
QString lockFolder(QString* why = nullptr)
{
    const QString own = QString::fromLocal8Bit(qgetenv("QUORVIA_RUNTIME_DIR"));
    if (!own.isEmpty())
        return usableLockFolder(own, true, why);
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        const QString folder = usableLockFolder(runtime, false, nullptr);
        if (!folder.isEmpty())
            return folder;
    }
    return usableLockFolder(userStateFolder(), true, why);
}

// What keeps the lock file from being made or locked in its folder, with the system's reason.
QString lockFileProblem(const QString& path, int error)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    const QString reason = QString::fromLocal8Bit(::strerror(error));
    if (error == EACCES || error == EPERM || error == EROFS)
        return QStringLiteral("运行锁的文件夹 %1 不能写入（%2）。").arg(folder, reason);
    return QStringLiteral("运行锁 %1 无法建立（%2）。").arg(QDir::toNativeSeparators(path), reason);
}
} // namespace

QString namedMutexPath(const QString& name)
{
    const QString dir = lockFolder();
    if (dir.isEmpty())
        return {};
    return dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

NamedMutex::NamedMutex(const QString& name)
{
    const QString dir = lockFolder(&m_problem);
    if (!dir.isEmpty())
        m_path = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

NamedMutex::~NamedMutex() { release(); }

bool NamedMutex::acquire()
{
    if (m_fd >= 0)
        return true;
    if (m_path.isEmpty())
        return false; // m_problem tells why
    m_problem.clear();
    const QByteArray name = QFile::encodeName(m_path);
    // a few turns: the file a turn locked may have been removed in between by the
    // release of its holder or by a start that took it for unusable
    for (int turn = 0; turn < 4; ++turn) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            // what no copy of the program can hold (it makes its lock a file the user
            // may read and write): a file made unreadable, a link, a fifo; the folder is
            // the user's alone, so nobody else put it there
            const int openError = errno;
            if (openError != EACCES && openError != ELOOP && openError != ENXIO && openError != EISDIR) {
                m_problem = lockFileProblem(m_path, openError);
                return false;
            }
            if (::unlink(name.constData()) == 0)
                continue;
            if (errno == ENOENT) {
                // no file there to be unreadable: the folder refused to make it (or the
                // file went in between, and the next turn makes it)
                m_problem = lockFileProblem(m_path, openError);
                continue;
            }
            if (::rmdir(name.constData()) != 0) {
                // neither made nor removed: the folder takes no change
                m_problem = lockFileProblem(m_path, openError);
                return false;
            }
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            ::unlink(name.constData());
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int lockError = errno;
            ::close(fd);
            if (lockError == EWOULDBLOCK)
                return false; // a running copy holds it
            m_problem = lockFileProblem(m_path, lockError);
            continue;
        }
        if (!lockPartFile(fd, m_path)) { // already flocked: this checks the name still names it
            ::close(fd);
            continue;
        }
        steps::step("single-instance lock made");
        // its holder, as QLockFile writes it ("pid", program, computer, a line each), for
        // the updaters of earlier versions, which read the file rather than its lock
        const QByteArray holder = QByteArray::number(qint64(::getpid())) + '\n' +
                                  QCoreApplication::applicationName().toUtf8() + '\n' +
                                  QSysInfo::machineHostName().toUtf8() + '\n';
        if (::ftruncate(fd, 0) != 0 || ::write(fd, holder.constData(), size_t(holder.size())) != holder.size())
            qCWarning(lcApp) << "single-instance lock" << m_path << "not written:" << ::strerror(errno);
        m_fd = fd;
        m_problem.clear();
        return true;
    }
    if (m_problem.isEmpty())
        m_problem = QStringLiteral("运行锁 %1 无法建立：它在建立时一再被移走。").arg(QDir::toNativeSeparators(m_path));
    return false;
}

void NamedMutex::release()
{
    if (m_fd < 0)
        return;
    // removed while still held: a start that opened it meanwhile finds, once it has
    // the lock, that the name no longer names its file, and makes a new one
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

bool namedMutexExists(const QString& name)
{
    const QString path = namedMutexPath(name);
    if (path.isEmpty())
        return false; // nobody can hold a lock there
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false; // no file, or none a copy of the program could hold
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace qv
