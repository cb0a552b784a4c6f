#include "UserSettings.h"

#include "PrivateFiles.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

QString userSettingsPath()
{
    const QByteArray env = qgetenv("QUORVIA_SETTINGS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/BVTech/BVCRM.conf");
}

namespace {
// QSettings writes the store under a QLockFile, "<store>.lock", which its writer makes,
// locks (flock) and then fills with its process. A writer killed between the making and
// the filling leaves an empty lock that names nobody: QLockFile takes it as held until it
// is half a minute old, and every start in between would hang that long at its first
// saved setting. Such a lock, which no live writer holds, is removed as QLockFile removes
// a stale one: under the lock itself.
void removeEmptySettingsLock(const QString& store)
{
    const QByteArray lock = QFile::encodeName(store + QStringLiteral(".lock"));
    struct stat named {};
    if (::lstat(lock.constData(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_size != 0 ||
        named.st_uid != ::geteuid())
        return;
    const int fd = ::open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_size == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlink(lock.constData());
    ::close(fd);
}

// QSettings saves the store as a new file "<store>.XXXXXX" renamed over it, under the
// lock "<store>.lock". A save killed midway leaves the new file for good and the lock
// until the next save. The first use of the store in a process (a start) removes both
// under the lock itself, so that a save running meanwhile keeps its file; only names
// of exactly that form, the user's own plain files.
void removeSettingsLeftovers(const QString& store)
{
    static std::mutex once;
    static QString cleaned;
    {
        std::lock_guard l(once);
        if (cleaned == store)
            return;
        cleaned = store;
    }
    const QFileInfo fi(store);
    const QDir dir = fi.absoluteDir();
    const QRegularExpression saved(QLatin1Char('^') + QRegularExpression::escape(fi.fileName()) +
                                   QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const auto ownFile = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
               st.st_uid == ::geteuid();
    };
    QStringList left;
    for (const QString& name : dir.entryList({fi.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden))
        if (saved.match(name).hasMatch() && ownFile(dir.filePath(name)))
            left << dir.filePath(name);
    const QString lockName = store + QStringLiteral(".lock");
    if (left.isEmpty() && !ownFile(lockName))
        return;
    QLockFile lock(lockName);
    if (!lock.tryLock(0))
        return; // a save holds it (or one of another computer may): left for a later start
    for (const QString& path : std::as_const(left))
        ::unlink(QFile::encodeName(path).constData());
    lock.unlock(); // the lock file goes with it
}
} // namespace

std::unique_ptr<QSettings> userSettings()
{
    const QString path = userSettingsPath();
    makePrivateDir(QFileInfo(path).absolutePath());
    removeEmptySettingsLock(path);
    removeSettingsLeftovers(path);
    if (!QFile::exists(path))
        writePrivateFile(path, {});
    // the store holds the remembered login: it stays the user's alone, also when an
    // older build left it readable
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

namespace {
// The formats are read on every date the SQL functions convert: they are kept in
// memory, keyed by the store they came from (tests switch stores).
struct FormatCache {
    std::mutex lock;
    QString path;
    QString date;
    QString time;
};

FormatCache& cache()
{
    static FormatCache c;
    return c;
}

void loadFormats(FormatCache& c)
{
    const QString path = userSettingsPath();
    if (c.path == path)
        return;
    auto s = userSettings();
    c.date = s->value(QStringLiteral("International/sShortDate"), QStringLiteral("yyyy-M-d")).toString();
    c.time = s->value(QStringLiteral("International/sTimeFormat"), QStringLiteral("H:mm:ss")).toString();
    c.path = path;
}

void writeFormat(const QString& key, const QString& fmt)
{
    auto s = userSettings();
    s->setValue(key, fmt);
    s->sync();
    std::lock_guard l(cache().lock);
    cache().path.clear();
}
} // namespace

QString regionalShortDateFormat()
{
    std::lock_guard l(cache().lock);
    loadFormats(cache());
    return cache().date;
}

QString regionalTimeFormat()
{
    std::lock_guard l(cache().lock);
    loadFormats(cache());
    return cache().time;
}

void setRegionalShortDateFormat(const QString& fmt) { writeFormat(QStringLiteral("International/sShortDate"), fmt); }
void setRegionalTimeFormat(const QString& fmt) { writeFormat(QStringLiteral("International/sTimeFormat"), fmt); }

QString formatShortDate(const QDate& d) { return d.toString(regionalShortDateFormat()); }
QString formatTime(const QTime& t) { return t.toString(regionalTimeFormat()); }
QString formatDateTime(const QDateTime& dt)
{
    return formatShortDate(dt.date()) + QLatin1Char(' ') + formatTime(dt.time());
}

} // namespace qv
