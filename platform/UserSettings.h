#pragma once
// The per-user settings store that stands where the program's registry key was,
// and the regional short date and time formats the program checks at start-up.
#include <QSettings>
#include <QString>
#include <memory>

namespace qv {
// The store file: $QUORVIA_SETTINGS when set, else the user's config folder
// (BVTech/BVCRM.conf). It is readable by the user only.
QString userSettingsPath();
// The store, made empty when missing. An empty write lock beside it that no writer
// holds (one killed between making and filling it) is removed first: QSettings would
// wait half a minute for it at the next write.
std::unique_ptr<QSettings> userSettings();

// Regional formats in Windows notation ("yyyy-M-d", "H:mm:ss"). Absent values read
// as the year-first forms.
QString regionalShortDateFormat();
QString regionalTimeFormat();
void setRegionalShortDateFormat(const QString& fmt);
void setRegionalTimeFormat(const QString& fmt);

// Dates and times written in the user's formats, as the SQL text of the windows
// and the date boxes show them.
QString formatShortDate(const QDate& d);
QString formatTime(const QTime& t);
QString formatDateTime(const QDateTime& dt);
} // namespace qv
