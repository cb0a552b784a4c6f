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
#include <QTemporaryFile>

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

// The store's own lock, ".<store>.lock" beside it: held (flock) by a save from the copy
// of the store to the rename, and by the removal of what a killed save left. It stays
// (removing a lock file others may be opening is a race), hidden; the kernel lets go
// of it when its holder ends however it ends.
class StoreLock {
public:
    StoreLock(const QString& store, bool wait)
    {
        const QFileInfo fi(store);
        const QByteArray path = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() +
                                                  QStringLiteral(".lock"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        int rc;
        while ((rc = ::flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The names of a save's work files: ".<store>.XXXXXX.save", and beside it QSettings'
// new file ".<store>.XXXXXX.save.YYYYYY" and its lock ".<store>.XXXXXX.save.lock".
QRegularExpression workFileNames(const QString& storeName)
{
    return QRegularExpression(QStringLiteral("^\\.") + QRegularExpression::escape(storeName) +
                              QStringLiteral("\\.[A-Za-z0-9]{6}\\.save(\\.[A-Za-z0-9]{6}|\\.lock)?$"));
}

// What a save killed midway left: its work files, removed under the store's lock (no
// save runs meanwhile; one that does keeps them for a later start), the user's own plain
// files of exactly those names only. Once a process, at the first use of the store.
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
    const QRegularExpression work = workFileNames(fi.fileName());
    QStringList left;
    for (const QString& name : dir.entryList({QStringLiteral(".") + fi.fileName() + QStringLiteral(".*.save*")},
                                             QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat st {};
        const QString path = dir.filePath(name);
        if (work.match(name).hasMatch() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            left << path;
    }
    if (!left.isEmpty()) {
        const StoreLock lock(store, false);
        if (lock.held())
            for (const QString& path : std::as_const(left))
                ::unlink(QFile::encodeName(path).constData());
    }
    // the lock an older program's QSettings took: removed when its holder is gone
    if (QFileInfo::exists(store + QStringLiteral(".lock"))) {
        QLockFile old(store + QStringLiteral(".lock"));
        if (old.tryLock(0))
            old.unlock(); // the lock file goes with it
    }
}

// Copies the store into a new hidden work file beside it; its path, or empty.
QString newWorkFile(const QString& store)
{
    const QFileInfo fi(store);
    QTemporaryFile work(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".XXXXXX.save"));
    work.setAutoRemove(false);
    if (!work.open())
        return {};
    QFile from(store);
    bool ok = true;
    if (from.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = from.readAll();
        ok = from.error() == QFileDevice::NoError && work.write(bytes) == bytes.size();
    } else {
        ok = !from.exists();
    }
    ok = work.flush() && ok;
    const QString path = work.fileName();
    work.close();
    if (!ok) {
        QFile::remove(path);
        return {};
    }
    return path;
}
} // namespace

SettingsStore::SettingsStore(const QString& path) : QSettings(path, QSettings::IniFormat) {}

SettingsStore::~SettingsStore()
{
    if (!m_pending.empty())
        sync();
}

const std::optional<QVariant>* SettingsStore::pending(const QString& key) const
{
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it)
        if (it->first == key || (!it->second && key.startsWith(it->first + QLatin1Char('/'))))
            return &it->second;
    return nullptr;
}

void SettingsStore::setValue(QAnyStringView key, const QVariant& value)
{
    m_pending.emplace_back(key.toString(), value);
}

void SettingsStore::remove(QAnyStringView key) { m_pending.emplace_back(key.toString(), std::nullopt); }

QVariant SettingsStore::value(QAnyStringView key, const QVariant& defaultValue) const
{
    const QString k = key.toString();
    if (const std::optional<QVariant>* p = pending(k))
        return *p ? **p : defaultValue;
    return QSettings::value(k, defaultValue);
}

bool SettingsStore::contains(QAnyStringView key) const
{
    const QString k = key.toString();
    if (const std::optional<QVariant>* p = pending(k))
        return p->has_value();
    return QSettings::contains(k);
}

QStringList SettingsStore::allKeys() const
{
    QStringList keys = QSettings::allKeys();
    for (const auto& [key, value] : m_pending)
        if (!keys.contains(key))
            keys << key;
    keys.removeIf([this](const QString& k) {
        const std::optional<QVariant>* p = pending(k);
        return p && !p->has_value();
    });
    return keys;
}

QSettings::Status SettingsStore::status() const
{
    return m_saveStatus != NoError ? m_saveStatus : QSettings::status();
}

void SettingsStore::sync()
{
    if (!m_pending.empty()) {
        const QString store = fileName();
        m_saveStatus = AccessError;
        const StoreLock lock(store, true);
        const QString work = lock.held() ? newWorkFile(store) : QString();
        if (!work.isEmpty()) {
            bool written = false;
            {
                QSettings into(work, QSettings::IniFormat);
                for (const auto& [key, value] : m_pending) {
                    if (value)
                        into.setValue(key, *value);
                    else
                        into.remove(key);
                }
                into.sync();
                written = into.status() == NoError;
            }
            // QSettings synced its file before it gave it the work file's name; the store
            // stays the user's alone
            const QByteArray from = QFile::encodeName(work);
            if (written && ::chmod(from.constData(), 0600) == 0 &&
                ::rename(from.constData(), QFile::encodeName(store).constData()) == 0) {
                m_saveStatus = NoError;
                m_pending.clear();
                if (const int fd = ::open(QFile::encodeName(QFileInfo(store).absolutePath()).constData(),
                                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    fd >= 0) {
                    ::fsync(fd);
                    ::close(fd);
                }
            } else {
                ::unlink(from.constData());
            }
        }
    }
    QSettings::sync(); // reads what was saved
}

std::unique_ptr<SettingsStore> userSettings()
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
    return std::make_unique<SettingsStore>(path);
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
