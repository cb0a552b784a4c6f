#pragma once
// The per-user named guard that keeps a second copy of the program from running;
// the updater looks for the same name.
#include <QByteArrayList>
#include <QString>

#include <thread>
#include <vector>

namespace qv {

// A lock file held with flock while the name is owned: the kernel lets go of it when
// the process ends, however it ends, so a file left behind (empty, unreadable, of an
// earlier boot or of a killed copy) never keeps the program from starting; only a
// process that holds it does. The file is in the folder the lock folder's name leads
// to; the owner also holds a name of the user's own for each name that folder went by
// (the folder's name and every link on the way), so that a copy is seen also after a
// link was pointed at another folder.
class NamedMutex {
public:
    explicit NamedMutex(const QString& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    // True when this process now owns the name; false when another process (or
    // another guard of this one) has it, or when the user has no folder for locks
    // that only he can write to.
    bool acquire();
    void release();
    bool owned() const { return m_fd >= 0; }
    // After acquire() failed: empty when another process holds the name; else what
    // kept this one from taking it and where (a lock folder that cannot be written or
    // is not the user's own), as the user is told it.
    const QString& problem() const { return m_problem; }
    // The lock file; empty when there is no folder for it.
    const QString& path() const { return m_path; }

private:
    bool holdIdentities();
    void dropIdentities();

    QString m_path;
    QString m_problem;
    int m_fd = -1;
    QByteArrayList m_identities;
    std::vector<int> m_held;
    int m_stop = -1;
    std::thread m_drain;
};

// True while some process holds the name (it takes a shared lock for an instant: a
// start at that very instant is turned away as by a running copy).
bool namedMutexExists(const QString& name);
// The lock file of the name in a folder only this user can write to; empty when
// there is none (see SingleInstance.cpp).
QString namedMutexPath(const QString& name);

} // namespace qv
