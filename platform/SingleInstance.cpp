#include "SingleInstance.h"

#include "AppPaths.h"
#include "PrivateFiles.h"

#include <QDir>
#include <QLockFile>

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

NamedMutex::NamedMutex(const QString& name) : m_path(namedMutexPath(name))
{
    if (m_path.isEmpty())
        return;
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
}

NamedMutex::~NamedMutex() { release(); }

bool NamedMutex::acquire()
{
    if (!m_owned && m_lock)
        m_owned = m_lock->tryLock(0);
    return m_owned;
}

void NamedMutex::release()
{
    if (m_owned) {
        m_lock->unlock();
        m_owned = false;
    }
}

bool namedMutexExists(const QString& name)
{
    const QString path = namedMutexPath(name);
    if (path.isEmpty())
        return false; // nobody can hold a lock there
    QLockFile probe(path);
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return true;
}

} // namespace qv
