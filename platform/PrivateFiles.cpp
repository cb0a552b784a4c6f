#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {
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

bool copyPrivateFile(const QString& from, const QString& to, QString* error)
{
    QFile src(from);
    if (!src.open(QIODevice::ReadOnly)) {
        if (error)
            *error = src.errorString();
        return false;
    }
    QFile dst(to);
    if (!dst.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile)) {
        if (error)
            *error = dst.errorString();
        return false;
    }
    bool ok = dst.setPermissions(kPrivateFile); // exactly 0600, whatever the umask
    char buf[64 * 1024];
    while (ok) {
        const qint64 n = src.read(buf, sizeof buf);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        ok = dst.write(buf, n) == n;
    }
    ok = ok && dst.flush();
    if (!ok && error)
        *error = dst.error() != QFileDevice::NoError ? dst.errorString() : src.errorString();
    dst.close();
    if (!ok)
        dst.remove();
    return ok;
}

bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (isNew && !f.setPermissions(kPrivateFile)) {
        f.cancelWriting();
        return false;
    }
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace qv
