#pragma once
// Where a customer goes after a call: the filing directories of the batch dialer,
// kept in AUTODIALSETUP1.ini, section DIAL: NODE = "," + the directory ids joined by
// "," in list order (",12,15"), DELAY = the seconds the chooser waits.
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace qv::tel {

struct FilingNode {
    int id = 0;
    QString name;
    bool operator==(const FilingNode&) const = default;
};

struct FilingSetup {
    QList<FilingNode> nodes; // in list order; the same directory may come twice
    int delay = 6;
};

constexpr int kMaxFilingNodes = 6;

QString filingSetupFile(); // programFolder() + "AUTODIALSETUP1.ini"

// The saved setup: every id of NODE that is an integer and still a directory, with its
// name; DELAY (6 when absent). A missing file gives no directories and 6 seconds.
FilingSetup readFilingSetup(const QSqlDatabase& db, const QString& path);
// Writes NODE and DELAY; false when the file could not be written.
bool writeFilingSetup(const QString& path, const QList<FilingNode>& nodes, int delay);
QString filingNodeText(const QList<FilingNode>& nodes); // ",12,15"

// The position text of a row of the setup list: "1(默认)" for the first, else its number.
QString filingPositionText(int row);

// The directories of the directory tree: id, parent id, name; sorted by name when
// byName, else in table order.
struct DirectoryRow {
    int id = 0;
    int parentId = 0;
    QString name;
};
QList<DirectoryRow> directoryRows(const QSqlDatabase& db, bool byName);
// The tree's sort setting: DIRSETUP.ini, section DIRSEC, key DIRNAME.
bool directoriesSortedByName();

} // namespace qv::tel
