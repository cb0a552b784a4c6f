#pragma once
// The schema upgrade chain: brings a database of any version from "3.0" up to the
// program's version "4.2" and then to the program's current schema. Runs on an open
// connection (qv::db::setupConnection), shows nothing and returns what happened; the
// data module shows the texts.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qv::schema {

// The schema version of this program.
QString programVersion();
// The versions of the chain, oldest first: "3.0" ... "4.2".
const QStringList& chainVersions();

enum class VersionKind { Known, Unknown, Newer };
// Known: a version of the chain. Newer: a version number above the program's
// ("4.3", "5.0"). Unknown: anything else, empty included.
VersionKind classifyVersion(const QString& version);

// Reads s_DBInfo.DBVersion of a database file without writing to it; nothing when
// the file holds no such value (no file, not a database, no table, no row).
std::optional<QString> readFileVersion(const QString& path);
// The text refusing a database made by a newer program, empty when the file may be
// opened. The file is only read.
QString newerDatabaseRefusal(const QString& path);
// s_DBInfo.DBVersion read on an open connection; nothing when it cannot be read.
std::optional<QString> readDatabaseVersion(const QSqlDatabase& db);
// The same text for a version already read (classified Newer).
QString newerVersionRefusal(const QString& version);

struct UpgradeOptions {
    // the program folder, where the grid layout files that steps delete are
    QString programFolder;
    // the money rounding of the data fills (the data module's SSWR)
    std::function<double(double)> roundMoney;
    // pinyin initials of goods names (the data module's transGB2PY)
    std::function<QString(const QString&)> pinyin;

    // Told how far the chain is, from before its first change (the safety copy) on:
    // the parts done and the parts to do in all. Not called when there is nothing
    // to do. The start routine shows a progress box with it; nothing here shows one.
    std::function<void(int done, int total)> progress;
    // The free bytes in a folder; unset: the file system's. Tests set it.
    std::function<qint64(const QString& folder)> freeSpace;

    // for tests: no versioned step goes past this version, and the last part
    // (bringing the database to the current schema) does not run
    QString stopAtVersion;
    // for tests: runs inside each step's transaction just before it commits, with the
    // step's name ("3.1" ... "4.2", "rights", "amounts", "discount", "calls",
    // "schema"); throwing makes the step fail
    std::function<void(const QString& step)> beforeCommit;
    // for tests: runs after a versioned step has committed, with the new version
    std::function<void(const QString& version)> afterStep;
};

struct UpgradeResult {
    enum class Status {
        UpToDate,       // nothing to do
        Upgraded,       // every step ran
        Failed,         // a step failed; the database is at the last completed step
        UnknownVersion, // the version is none of the chain: nothing ran
        NewerVersion,   // made by a newer program: nothing ran, the database is refused
    };
    Status status = Status::UpToDate;
    QString startVersion;
    QString version;          // after the chain
    QStringList done;         // steps run, in order ("3.1", "rights", ..., "schema")
    QStringList changes;      // what the last part changed to reach the current schema
    QStringList notes;        // what the user need not be told but the log keeps
    QStringList warnings;     // what the user is told though the chain went on (old events not copied)
    QString failedStep;
    QString message;          // for a box: the warnings, the step's failure text, the error, the safety copy
    bool messageIsInformation = false; // information icon instead of the error icon
    QString backupFile;       // the safety copy taken (or kept from an earlier start) before the first step, if any
    // the database was compared with the program's schema; false when its check mark
    // (s_DBInfo.SchemaCheck) showed that nothing can have changed since the last
    // comparison that found nothing to change, or when the chain did not get that far
    bool schemaChecked = false;
};

UpgradeResult upgradeDatabase(const QSqlDatabase& db, const UpgradeOptions& options);

} // namespace qv::schema
