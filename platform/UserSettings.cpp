#include "UserSettings.h"

#include "PrivateFiles.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace qv {

QString userSettingsPath()
{
    const QByteArray env = qgetenv("QUORVIA_SETTINGS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/BVTech/BVCRM.conf");
}

std::unique_ptr<QSettings> userSettings()
{
    const QString path = userSettingsPath();
    makePrivateDir(QFileInfo(path).absolutePath());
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
