#include "SingleInstance.h"

#include "AppPaths.h"
#include "PrivateFiles.h"

#include "Report.h"
#include "WorkSteps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {
// The folder of the user's locks. Only this user may write there: in a folder that
// others can write to, another user could make the lock first and keep the program
// from starting. $QUORVIA_RUNTIME_DIR when set, else the session's runtime folder
// ($XDG_RUNTIME_DIR) when it is the user's own, else a folder of the program in the
// user's state folder ($XDG_STATE_HOME, else ~/.local/state). A folder that is made
// is made for the user alone; one that exists must be the user's and writable by
// him only. Empty when there is no such folder.
QString lockFolder()
{
    const QString own = QString::fromLocal8Bit(qgetenv("QUORVIA_RUNTIME_DIR"));
    if (!own.isEmpty())
        return makePrivateDir(own) && isPrivateFolder(own) ? own : QString();
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return runtime;
    const QString dir = userStateFolder();
    return makePrivateDir(dir) && isPrivateFolder(dir) ? dir : QString();
}
} // namespace

QString namedMutexPath(const QString& name)
{
    const QString dir = lockFolder();
    if (dir.isEmpty())
        return {};
    return dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

NamedMutex::NamedMutex(const QString& name) : m_path(namedMutexPath(name)) {}

NamedMutex::~NamedMutex() { release(); }

bool NamedMutex::acquire()
{
    if (m_fd >= 0)
        return true;
    if (m_path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(m_path);
    // a few turns: the file a turn locked may have been removed in between by the
    // release of its holder or by a start that took it for unusable
    for (int turn = 0; turn < 4; ++turn) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            // what no copy of the program can hold (it makes its lock a file the user
            // may read and write): a file made unreadable, a link, a fifo; the folder is
            // the user's alone, so nobody else put it there
            if (errno != EACCES && errno != ELOOP && errno != ENXIO && errno != EISDIR)
                return false;
            if (::unlink(name.constData()) != 0 && errno != ENOENT && ::rmdir(name.constData()) != 0)
                return false;
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            ::unlink(name.constData());
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            ::close(fd);
            if (held)
                return false; // a running copy holds it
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
        return true;
    }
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
