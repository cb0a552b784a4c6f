#include "SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace qv {

QString namedMutexPath(const QString& name)
{
    QString dir = QString::fromLocal8Bit(qgetenv("QUORVIA_RUNTIME_DIR"));
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

NamedMutex::NamedMutex(const QString& name) : m_lock(std::make_unique<QLockFile>(namedMutexPath(name)))
{
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
}

NamedMutex::~NamedMutex() { release(); }

bool NamedMutex::acquire()
{
    if (!m_owned)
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
    QLockFile probe(namedMutexPath(name));
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return true;
}

} // namespace qv
