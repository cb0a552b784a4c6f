#pragma once
// The database switch below its windows: the history of chosen files (ListDB.ini),
// the marker that brings the switch up at every start (ChangDBFlag.ini), the checks
// of a chosen file and the switch of the data module's connection to it.
//
// A shared database is a SQLite file on a path every computer of the shop can
// reach (a network mount). SQLite needs the share's byte-range locks (NFS with its
// lock service, SMB with POSIX locks) and the rollback journal, which it writes
// beside the file: the file and its folder must be writable. WAL is never used.
//
// Nothing here shows a box: the functions return the texts the windows show.
#include <QString>
#include <QStringList>

class TDM_ADOConn;

namespace qv::dbswitch {

// ---- the history of chosen files ----
QString historyFile(); // ListDB.ini in the program folder
// The lines of ListDB.ini (system code page); empty when the file is missing.
QStringList loadHistory();
bool saveHistory(const QStringList& files);
// Appends file unless the list holds it already; true when it was added.
bool addToHistory(QStringList& files, const QString& file);

// ---- the start-up marker ----
QString markerFile(); // ChangDBFlag.ini in the program folder
bool markerExists();
// Creates the empty marker (on) or deletes it (off); false when that failed.
bool setMarker(bool on);

// ---- the checks of the dialog's 确定(&O), in order ----
enum class Refusal {
    None,
    Empty,    // "请选择文件"
    Zipped,   // "该文件已压缩，请先解压。"
    Missing,  // "该文件不存在……"
    Newer,    // a database of a newer program (the schema's own text)
    NotUsable // "该文件不是有效的数据库……"
};
struct Check {
    Refusal refusal = Refusal::None;
    QString file; // the trimmed name
    QString text; // the warning to show; empty when accepted
};
// Runs the checks on the typed name, the file's on a check connection of their own
// (fileRefusal): the data module's connection, and the TEMP tables it holds, are
// never touched.
Check checkChoice(const QString& typed);

// Why the program cannot work on a file, each check run once and the file only
// read: a link of another user, a database of a newer program (Newer), a damaged
// file, no database of this program, a file or folder it could not write
// (NotUsable, with the reason). Refusal::None when it can. The dialog's check and
// the switch both ask it.
struct FileRefusal {
    Refusal refusal = Refusal::None;
    QString text;
};
FileRefusal fileRefusal(const QString& file);

// Whether the program can work on the file without writing to it: the file and the
// folder that takes its journal writable, the file system not read-only. Empty
// when it can, else the reason.
QString writeRefusal(const QString& file);

// ---- the switch of the connection ----
struct SwitchResult {
    bool ok = false;
    // The refusal or failure (newer database, damaged, cannot connect, read-only,
    // upgrade failed); the connection is then back on the file it was on.
    QString error;
    // What the upgrade of the file and the reload of the settings want shown,
    // though the switch went ahead.
    QStringList notices;
    bool noticesAreInformation = false;
};
// Makes file the data module's database as the start does: a newer database is
// refused before anything opens it for writing, a damaged one is refused, the file
// is connected, checked writable, brought to the current schema, and the shop's
// name, the communication settings and the default sort are loaded again. Any
// refusal or failure leaves the connection on the file it was on (or, when that
// no longer opens, on the program folder's MassNote.mdb).
SwitchResult switchTo(TDM_ADOConn& dm, const QString& file);

// The program folder's own database.
QString localDatabase();

} // namespace qv::dbswitch
