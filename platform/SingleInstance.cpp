#include "SingleInstance.h"

#include "AppPaths.h"
#include "PrivateFiles.h"

#include "Report.h"
#include "WorkSteps.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {
// The folder that dir names for the locks, made for the user alone when it is missing
// and make is set; empty, with the reason in *why, when it cannot hold them: only this
// user may write there, or another user could make the lock first and keep the
// program from starting. A link in its place is followed when it and every link it
// leads through are the user's own (others could point them elsewhere): the folder the
// chain ends in is judged and used. *names gets the names the folder went by: dir and
// each link on the way (a copy that runs answers to each of them, however they are
// pointed later).
QString usableLockFolder(const QString& dir, bool make, QString* why, QStringList* names = nullptr)
{
    QString shown = QDir::toNativeSeparators(dir);
    const auto refuse = [&](const QString& text) {
        if (why)
            *why = text.arg(shown);
        return QString();
    };
    const QString notOwn = QStringLiteral("运行锁的文件夹 %1 不是本用户专用的：它属于其他用户，或其他用户也可以写入。");
    QString folder = dir;
    QStringList chain{QDir::cleanPath(QDir(dir).absolutePath())};
    struct stat st {};
    bool linked = false;
    for (int hop = 0; ::lstat(QFile::encodeName(chain.constLast()).constData(), &st) == 0 && S_ISLNK(st.st_mode); ++hop) {
        if (st.st_uid != ::geteuid())
            return refuse(QStringLiteral("运行锁的文件夹 %1 经过的链接 %2 属于其他用户。")
                              .arg(QStringLiteral("%1"), QDir::toNativeSeparators(chain.constLast())));
        if (hop == 40)
            break; // a loop: canonicalFilePath below finds nothing
        linked = true;
        chain << QDir::cleanPath(QFileInfo(chain.constLast()).symLinkTarget());
    }
    if (linked) {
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
    if (!isPrivateFolder(folder))
        return refuse(notOwn);
    if (names) {
        *names = chain;
        names->removeDuplicates();
    }
    return folder;
}

// The folder of the user's locks: $QUORVIA_RUNTIME_DIR when set, else the session's
// runtime folder ($XDG_RUNTIME_DIR) when it is the user's own, else a folder of the
// program in the user's state folder ($XDG_STATE_HOME, else ~/.local/state). Empty
// when there is no such folder; why then is told in why.
QString lockFolder(QString* why = nullptr, QStringList* names = nullptr)
{
    const QString own = QString::fromLocal8Bit(qgetenv("QUORVIA_RUNTIME_DIR"));
    if (!own.isEmpty())
        return usableLockFolder(own, true, why, names);
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        const QString folder = usableLockFolder(runtime, false, nullptr, names);
        if (!folder.isEmpty())
            return folder;
    }
    return usableLockFolder(userStateFolder(), true, why, names);
}

// The lock file alone would not see a copy that took it in a folder whose name now
// leads elsewhere (a link pointed at another folder while the copy runs). So a copy
// also holds, for each name its lock folder went by, a name of the user's own that no
// folder decides: a socket in the abstract name space, named after the user, the
// folder's name and the lock's. The kernel lets go of it when the process ends, as of
// the lock. Any user may take any such name, so a name is held by a copy of the user's
// only when the process that listens on it is the user's.
QByteArray identityAddress(const QString& folderName, const QString& name)
{
    const QByteArray key = QFile::encodeName(folderName) + '\n' + name.toUtf8();
    return QByteArrayLiteral("quorvia-lock/") + QByteArray::number(quint64(::geteuid())) + '/' +
           QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
}

sockaddr_un abstractAddress(const QByteArray& name, socklen_t* length)
{
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    // a leading NUL: the abstract name space, no file
    const auto n = std::min<std::size_t>(std::size_t(name.size()), sizeof a.sun_path - 1);
    std::memcpy(a.sun_path + 1, name.constData(), n);
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

enum class Holder { Nobody, User, Other };

// Who listens on the name: a process of this user, of another, or nobody.
Holder identityHolder(const QByteArray& name)
{
    socklen_t length = 0;
    const sockaddr_un a = abstractAddress(name, &length);
    // a few turns: a holder that has bound the name but not yet listened refuses
    for (int turn = 0; turn < 8; ++turn) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s < 0)
            return Holder::Nobody;
        if (::connect(s, reinterpret_cast<const sockaddr*>(&a), length) == 0) {
            ucred cred {};
            socklen_t size = sizeof cred;
            const bool known = ::getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0;
            ::close(s);
            return known && cred.uid == ::geteuid() ? Holder::User : Holder::Other;
        }
        const int error = errno;
        ::close(s);
        if (error != ECONNREFUSED)
            return Holder::Other; // a full queue: a copy of the user's takes its callers off it
        ::sched_yield();
    }
    return Holder::Nobody; // nobody listens: not bound, or bound by someone who never listens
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
    QStringList names;
    const QString dir = lockFolder(&m_problem, &names);
    if (dir.isEmpty())
        return;
    m_path = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
    for (const QString& folderName : names)
        m_identities << identityAddress(folderName, name);
}

bool NamedMutex::holdIdentities()
{
    for (const QByteArray& identity : std::as_const(m_identities)) {
        socklen_t length = 0;
        const sockaddr_un a = abstractAddress(identity, &length);
        for (int turn = 0; turn < 4; ++turn) {
            const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (s < 0)
                break;
            if (::bind(s, reinterpret_cast<const sockaddr*>(&a), length) == 0) {
                if (::listen(s, SOMAXCONN) == 0)
                    m_held.push_back(s);
                else
                    ::close(s);
                break;
            }
            const int bindError = errno;
            ::close(s);
            if (bindError != EADDRINUSE)
                break; // no name to be had here: the lock file still guards this folder
            const Holder holder = identityHolder(identity);
            if (holder == Holder::User) {
                dropIdentities();
                return false;
            }
            if (holder == Holder::Other)
                break; // taken by someone else: the lock file still guards this folder
            // gone in between: bound again on the next turn
        }
    }
    if (!m_held.empty()) {
        // those who ask connect and go; their connections are taken off the queue so
        // that it never fills
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        std::vector<int> held = m_held;
        const int stop = m_stop;
        m_drain = std::thread([held, stop] {
            std::vector<pollfd> fds;
            for (int s : held)
                fds.push_back({s, POLLIN, 0});
            fds.push_back({stop, POLLIN, 0});
            for (;;) {
                if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR)
                    return;
                if (fds.back().revents)
                    return;
                for (std::size_t i = 0; i + 1 < fds.size(); ++i)
                    if (fds[i].revents)
                        for (int c; (c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                            ::close(c);
            }
        });
    }
    return true;
}

void NamedMutex::dropIdentities()
{
    if (m_drain.joinable()) {
        const quint64 one = 1;
        (void)!::write(m_stop, &one, sizeof one);
        m_drain.join();
    }
    if (m_stop >= 0)
        ::close(m_stop);
    m_stop = -1;
    for (int s : m_held)
        ::close(s);
    m_held.clear();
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
        if (!holdIdentities()) {
            ::close(fd);
            return false; // a running copy answers to a name of this folder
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
    dropIdentities();
}

bool namedMutexExists(const QString& name)
{
    QStringList names;
    const QString dir = lockFolder(nullptr, &names);
    if (dir.isEmpty())
        return false; // nobody can hold a lock there
    for (const QString& folderName : std::as_const(names))
        if (identityHolder(identityAddress(folderName, name)) == Holder::User)
            return true;
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false; // no file, or none a copy of the program could hold
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace qv
