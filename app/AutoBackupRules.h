#pragma once
// The timed backup below the main window: its settings (Autoback.ini), the check
// the window's timer runs every ten minutes, and the backup itself (an archive
// built in TEMP and moved into the backup folder of BackDir.ini).
// The timer is switched off for the rest of the run on a day that is no backup day,
// once the day's backup is done, and before each backup: a failed one is not tried
// again until the next start (or a new save of the settings), so a missing folder
// costs one archive and one message, not one every ten minutes. TEMP holds at most
// one archive of the timed backup (the last one whose move failed).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace qv::autobackup {

struct Settings {
    bool on = false;     // IsNeedAutoHD
    int day = -1;        // AutoDay: 0 every day, 1..7 Monday..Sunday; -1 not read
    int hour = -1;       // AutoTime
    QDateTime last;      // LastTime
};

// Autoback.ini of the program folder as readBackIni reads it: without the file or
// with the setting off, day and hour stay -1.
Settings readSettings(const QString& programFolder);
// The dialog's save: on, day and hour (written also when switching off).
bool writeSettings(const QString& programFolder, bool on, int day, int hour);
// LastTime written as "yyyy-MM-dd HH:mm:ss", a form every reader of the file takes.
bool writeLastTime(const QString& programFolder, const QDateTime& at);

// The default backup folder: the trimmed content of BackDir.ini when the file holds
// one, else the data module's fixed folder.
QString backupFolder(const QString& programFolder);
bool writeBackupFolder(const QString& programFolder, const QString& folder);

// True when the folder lies on a network file system (nfs, cifs, smb3, sshfs):
// several computers may then run the program from it. Tests replace the check.
bool isNetworkFolder(const QString& path);
void setNetworkCheck(std::function<bool(const QString&)> check);

struct RunResult {
    bool ok = false;
    QStringList messages; // shown to the user in this order
    QString leftInTemp;   // the archive left in TEMP after a failed move
};

// Builds the archive in TEMP and moves it into the backup folder.
RunResult RunAutoBackup(const QString& programFolder, const QString& dbFile, const QString& userName,
                        bool isNeedBackHD, const QDateTime& now);
// Moves the archive into folder as "客户资料备份(<user><moment>)": copied beside its
// target and renamed when whole, then removed from TEMP.
bool MoveToBackDir(const QString& archive, const QString& programFolder, const QString& userName,
                   const QDateTime& now, RunResult& result);

// What one tick of the timer found.
enum class Due { Off, NotToday, TooEarly, DoneToday, Waiting, Busy, Done, Failed };

// The check of the timer. The caller provides the backup (run on a worker by the
// window, directly by tests), the messages' display and the settings' re-read.
class Check {
public:
    std::function<Settings()> reread;
    std::function<RunResult()> run;
    std::function<void(const QString&)> show;
    std::function<bool()> network;
    std::function<void(const QDateTime&)> saveLastTime;
    std::function<void()> stopTimer; // the window's timer off for the rest of the run

    Settings settings;
    int remoteTicks = 0; // due ticks waited on a network folder (never reset)

    Due tick(const QDateTime& now);

private:
    bool m_busy = false;
};

} // namespace qv::autobackup
