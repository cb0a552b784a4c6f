#pragma once
// The per-user named guard that keeps a second copy of the program from running;
// the updater looks for the same name.
#include <QString>
#include <memory>

class QLockFile;

namespace qv {

class NamedMutex {
public:
    explicit NamedMutex(const QString& name);
    ~NamedMutex();
    // True when this process now owns the name; false when another process has it,
    // or when the user has no folder for locks that only he can write to.
    bool acquire();
    void release();
    bool owned() const { return m_owned; }
    // The lock file; empty when there is no folder for it.
    const QString& path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_owned = false;
};

// True while some process holds the name.
bool namedMutexExists(const QString& name);
// The lock file of the name in a folder only this user can write to; empty when
// there is none (see SingleInstance.cpp).
QString namedMutexPath(const QString& name);

} // namespace qv
