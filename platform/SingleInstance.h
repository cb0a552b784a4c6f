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
    // True when this process now owns the name; false when another process has it.
    bool acquire();
    void release();
    bool owned() const { return m_owned; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_owned = false;
};

// True while some process holds the name.
bool namedMutexExists(const QString& name);
QString namedMutexPath(const QString& name);

} // namespace qv
