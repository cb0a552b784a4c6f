#pragma once
// Backup and restore of the database below the windows. A backup is a zip archive
// of a consistent copy of the database (SQLite's online backup, never the live
// file, which another counter may be writing) stored as "MassNote.mdb", and the
// files directly inside the program folder's "Data" folder as "Data/<name>".
// A restore unpacks such an archive (or takes a bare database file), checks the
// candidate without touching the program's connection, keeps a safety copy of
// the current database and swaps the candidate in so that the database file is at
// every moment either the old or the new one, whole.
// Nothing here shows a box: the functions return the texts the windows show.
#include <QDateTime>
#include <QString>
#include <functional>

namespace qv::backup {

// The database's name in the program folder and at the top of an archive.
QString databaseName();
// Copies from to a part beside to (".<name>.XXXXXX.part", locked while written) and
// renames it over to when whole and synced: to is the old file or the whole copy.
// Parts that killed copies left in that folder go first.
bool copyWhole(const QString& from, const QString& to, QString* error = nullptr);

// True when the file begins like a zip ("PK") or RAR ("Rar!") archive.
bool isZipFile(const QString& sFileName);

// Copies the database consistently into copyPath (a new file, 0600) through
// SQLite's online backup on a connection of its own: the copy holds whole
// transactions only, whatever other connections write meanwhile.
bool snapshotDatabase(const QString& dbFile, const QString& copyPath, QString* error = nullptr);

// Builds the archive: a snapshot of dbFile as "MassNote.mdb" and, when dataFolder
// is given, the files directly inside it under "Data/". The archive appears (or
// replaces an older one) only when whole; a failure leaves the older one. The
// snapshot is made in the scratch folder and removed afterwards; those a killed
// backup left there (or beside the archive) are removed first.
bool ZipFiles(const QString& archive, const QString& dbFile, const QString& dataFolder, QString* error = nullptr);

// The program folder's own place for scratch files ("TEMP"): snapshots and the
// archives of the timed backup are made there.
QString scratchFolder();
// Removes the snapshots in folder that no backup works on any more (their backup
// was killed): each is held through a lock file while its backup runs, flocked, so
// that the lock of a process that died, whenever it died, is free at once. Such
// locks go too, also one left empty by a backup killed between the lock file's
// making and its writing; a lock that names another computer stays for a day.
void removeStaleSnapshots(const QString& folder);

// The safety copy before a restore: "BackLast/<yyyyMMddhhmmss>" in the program
// folder holding the program folder's MassNote.mdb. Empty on success (also when
// there is no database to keep), else the text to show: "Cannot create <folder>"
// or "code:009".
QString SaveBackLast(const QString& programFolder, const QDateTime& now);

// Empties folder (making it when missing) and unpacks the archive into it. An
// archive with an entry that would leave the folder, or a link, is refused before
// anything is written.
bool UnzipTo(const QString& folder, const QString& archive, QString* error = nullptr);

// Why the file cannot be restored as the program's database, empty when it can:
// not SQLite, damaged (a full integrity check), no version table s_DBInfo, or a
// database of a newer program. The file is only read.
QString checkCandidate(const QString& path);

// Puts candidate in place of target: copied beside target, synced, and renamed over
// it while target's write lock is held, so no other connection is mid-write. A
// failure (or a crash at any point) leaves the old file whole. hook, when given,
// is called at each stage (tests end the process there).
using SwapHook = std::function<void(int stage)>;
bool replaceDatabase(const QString& candidate, const QString& target, QString* error = nullptr,
                     const SwapHook& hook = {});

// Copies the files directly inside from into to (made when missing), each written
// beside its target and renamed over it.
bool copyDataFiles(const QString& from, const QString& to, QString* error = nullptr);

// What a restore found before the swap: the candidate file and the unpacked Data
// folder (empty when none), both in "tempUnzip", and the safety copy.
struct RestorePlan {
    QString candidate;
    QString dataFolder;
    QString safetyCopy;
    QString message; // non-empty: the restore stops with this text
    QString caption;
};

// Steps before the swap, on any thread: the safety copy, the unpacking of an
// archive (or the copy of a bare database file) into "tempUnzip", the checks of the
// candidate. Nothing of the program's database or Data files is changed. The
// folders the restore writes into ("BackLast", "tempUnzip", "Data", "TEMP") must be
// real folders of the user: a link or another user's folder stops it first.
RestorePlan prepareRestore(const QString& chosenFile, const QString& programFolder, const QDateTime& now);

// The swap and the Data files of a prepared restore. Empty on success, else the
// text to show ("恢复数据库出错！", "复制data目录失败！"). A marker in the program
// folder names the plan from before the swap until the Data files are in place, so
// that a restore the process did not live to finish is finished at the next start.
QString finishRestore(const RestorePlan& plan, const QString& programFolder, const SwapHook& hook = {});

// The marker of a restore under way.
QString restoreMarkerPath(const QString& programFolder);

// What the start found of a restore that did not finish.
enum class Resume { None, Finished, RolledBack, Failed };
struct ResumeResult {
    Resume outcome = Resume::None;
    QString message; // what the start shows; empty for None
};
// Run at the start before the database is opened: a marker left by a killed
// restore is finished from "tempUnzip" when the candidate there is whole, else the
// safety copy's database is put back; the marker goes once either is done.
ResumeResult resumeRestore(const QString& programFolder);

} // namespace qv::backup
