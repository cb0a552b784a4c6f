#include "UserSettings.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString regionalShortDateFormat()
{
    return userSettings()->value(QStringLiteral("International/sShortDate"), QStringLiteral("yyyy-M-d")).toString();
}

QString regionalTimeFormat()
{
    return userSettings()->value(QStringLiteral("International/sTimeFormat"), QStringLiteral("H:mm:ss")).toString();
}

void setRegionalShortDateFormat(const QString& fmt)
{
    auto s = userSettings();
    s->setValue(QStringLiteral("International/sShortDate"), fmt);
    s->sync();
}

void setRegionalTimeFormat(const QString& fmt)
{
    auto s = userSettings();
    s->setValue(QStringLiteral("International/sTimeFormat"), fmt);
    s->sync();
}

QString formatShortDate(const QDate& d) { return d.toString(regionalShortDateFormat()); }
QString formatTime(const QTime& t) { return t.toString(regionalTimeFormat()); }
QString formatDateTime(const QDateTime& dt)
{
    return formatShortDate(dt.date()) + QLatin1Char(' ') + formatTime(dt.time());
}

} // namespace qv
