#pragma once
// The per-user settings store that stands where the program's registry key was,
// and the regional short date and time formats the program checks at start-up.
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv {
// The store file: $QUORVIA_SETTINGS when set, else the user's config folder
// (BVTech/BVCRM.conf). It is readable by the user only.
QString userSettingsPath();

// The store as QSettings reads it, with the program's own save: QSettings would save
// through "<store>.XXXXXX" and "<store>.lock" beside the store, names a user's files may
// bear, which a save killed midway leaves in sight. Changes are kept until sync() (or
// the end of the object), which takes the hidden lock ".<store>.lock", copies the store
// into a hidden work file ".<store>.XXXXXX.save", has QSettings write the changes into
// it (its own files beside it are hidden too) and renames it over the store: the store
// is the old one or the new one whole. Only these functions are the store's: the
// program calls no other writer of QSettings on it.
class SettingsStore : public QSettings {
public:
    explicit SettingsStore(const QString& path);
    ~SettingsStore() override;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    void setValue(QAnyStringView key, const QVariant& value);
    void remove(QAnyStringView key);
    QVariant value(QAnyStringView key, const QVariant& defaultValue = {}) const;
    bool contains(QAnyStringView key) const;
    QStringList allKeys() const;
    // Saves the changes; then reads what other writers saved.
    void sync();
    Status status() const;

private:
    // the change of a key not yet saved, latest last: a value, or none when removed
    const std::optional<QVariant>* pending(const QString& key) const;
    std::vector<std::pair<QString, std::optional<QVariant>>> m_pending;
    Status m_saveStatus = NoError;
};

// The store, made empty when missing. The first use in a process removes, under the
// store's lock, what a save killed midway left (only the hidden names above), and an
// older program's QSettings lock "<store>.lock" that no live writer holds.
std::unique_ptr<SettingsStore> userSettings();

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
