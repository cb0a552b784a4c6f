/*
 * Decides when the timed backup is due and carries it out, with its settings kept in two small
 * files of the program folder. A timer calls Check::tick, which tests weekday, hour and last run
 * and, when a backup is due, calls the run callback; in the main window that leads to
 * RunAutoBackup on a worker thread. RunAutoBackup zips the database and the Data folder into TEMP,
 * then hands the archive to MoveToBackDir. The outcome returns in a RunResult, from which tick
 * records the time or shows the messages. Check knows no window or thread: those come in through
 * callbacks, which may be left empty.
 */
#include "AutoBackupRules.h"

#include "BackupRules.h"
#include "CodePage.h"
#include "Db.h"
#include "IniFile.h"
#include "PrivateFiles.h"
#include "Report.h"
#include "UnitDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cstdio>

namespace qv::autobackup {

namespace {

QString iniPath(const QString& programFolder) { return QDir(programFolder).filePath(QStringLiteral("Autoback.ini")); }

// Holds the replacement for the file system test, shared by isNetworkFolder and setNetworkCheck.
// While it is empty the real test is used.
std::function<bool(const QString&)>& networkCheck()
{
    static std::function<bool(const QString&)> check;
    return check;
}

// Fourteen digits, so 2024-03-05 14:07:09 becomes 20240305140709. The clean-up pattern in
// RunAutoBackup has fourteen question marks for it; change both together.
QString moment(const QDateTime& at) { return at.toString(QStringLiteral("yyyyMMddHHmmss")); }

} // namespace

Settings readSettings(const QString& programFolder)
{
    Settings s;
    // 1970 stands for "no backup yet": its date cannot equal today's, so the day's backup counts
    // as still to be done.
    s.last = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
    const QString file = iniPath(programFolder);
    if (!QFile::exists(file))
        return s;
    const qv::IniFile ini(file);
    s.on = ini.readBool(QStringLiteral("IsAuto"), QStringLiteral("IsNeedAutoHD"), false);
    // Leaving here keeps day at -1, which tick also takes as switched off.
    if (!s.on)
        return s;
    s.day = ini.readInteger(QStringLiteral("AutoBackup"), QStringLiteral("AutoDay"), 0);
    s.hour = ini.readInteger(QStringLiteral("AutoBackup"), QStringLiteral("AutoTime"), 3);
    // both the written form and the short-date form of older files are read
    const QDateTime last =
        qv::db::parseDateTime(ini.readString(QStringLiteral("LastBackup"), QStringLiteral("LastTime"), QStringLiteral("1970-1-1")));
    // An unreadable LastTime keeps the 1970 value, so the backup runs once too often rather than
    // not at all.
    if (last.isValid())
        s.last = last;
    return s;
}

bool writeSettings(const QString& programFolder, bool on, int day, int hour)
{
    // True means that all three values were written. LastTime is left alone, so saving the dialog
    // does not by itself make a finished day due again.
    qv::IniFile ini(iniPath(programFolder));
    return ini.writeBool(QStringLiteral("IsAuto"), QStringLiteral("IsNeedAutoHD"), on) &&
           ini.writeInteger(QStringLiteral("AutoBackup"), QStringLiteral("AutoDay"), day) &&
           ini.writeInteger(QStringLiteral("AutoBackup"), QStringLiteral("AutoTime"), hour);
}

bool writeLastTime(const QString& programFolder, const QDateTime& at)
{
    qv::IniFile ini(iniPath(programFolder));
    return ini.writeString(QStringLiteral("LastBackup"), QStringLiteral("LastTime"),
                           at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString backupFolder(const QString& programFolder)
{
    // In spite of its extension BackDir.ini has no sections or keys: the whole content is the
    // path, in the program's code page. A missing, unreadable or blank file leads to the fixed
    // folder.
    QFile f(QDir(programFolder).filePath(QStringLiteral("BackDir.ini")));
    if (f.open(QIODevice::ReadOnly)) {
        const QString text = qv::fromCodePage(f.readAll()).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return TDM_ADOConn::getBACKDIR();
}

bool writeBackupFolder(const QString& programFolder, const QString& folder)
{
    return qv::writePrivateFile(QDir(programFolder).filePath(QStringLiteral("BackDir.ini")), qv::toCodePage(folder));
}

bool isNetworkFolder(const QString& path)
{
    if (networkCheck())
        return networkCheck()(path);
    // A type not in this list counts as local, and tick then runs without waiting for other
    // computers.
    const QByteArray type = QStorageInfo(path).fileSystemType();
    return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "fuse.sshfs";
}

void setNetworkCheck(std::function<bool(const QString&)> check) { networkCheck() = std::move(check); }

RunResult RunAutoBackup(const QString& programFolder, const QString& dbFile, const QString& userName,
                        bool isNeedBackHD, const QDateTime& now)
{
    RunResult r;
    const QString temp = QDir(programFolder).filePath(QStringLiteral("TEMP"));
    const QString bad = qv::foreignFolderBelow(programFolder, QStringLiteral("TEMP"));
    // Checked before TEMP is made or written to, so nothing is put below a folder that was
    // refused.
    if (!bad.isEmpty()) {
        r.messages << qv::foreignFolderMessage(bad);
        return r;
    }
    if (!qv::makePrivateDir(temp)) {
        r.messages << QStringLiteral("Cannot create ") + temp;
        return r;
    }
    const QString archive =
        QDir(temp).filePath(userName + QStringLiteral("客户数据压缩备份") + moment(now) + QStringLiteral(".zip"));
    QString why;
    if (!qv::backup::ZipFiles(archive, dbFile, QDir(programFolder).filePath(QStringLiteral("Data")), &why)) {
        qCWarning(lcApp) << "timed backup:" << why;
        r.messages << QStringLiteral("压缩失败！");
        return r;
    }
    // TEMP keeps one archive of the timed backup: the one a failed move left before
    // goes once the new one is whole
    const QString kept = QFileInfo(archive).fileName();
    // The leading star takes in the archives of every user name, not just this one's. A failed
    // ZipFiles returns above, so an earlier archive survives it.
    for (const QString& name : QDir(temp).entryList({QStringLiteral("*客户数据压缩备份??????????????.zip")}, QDir::Files))
        if (name != kept)
            QFile::remove(QDir(temp).filePath(name));
    if (!isNeedBackHD) {
        r.leftInTemp = archive;
        return r;
    }
    r.ok = MoveToBackDir(archive, programFolder, userName, now, r);
    return r;
}

// Returns true once the archive stands in the backup folder. On false, leftInTemp names the
// archive that is still in TEMP, and a missing folder also adds a message; a failed copy is just
// logged here, and tick's closing message tells the user.
bool MoveToBackDir(const QString& archive, const QString& programFolder, const QString& userName,
                   const QDateTime& now, RunResult& result)
{
    const QString folder = backupFolder(programFolder);
    if (!QFileInfo(folder).isDir()) {
        result.leftInTemp = archive;
        result.messages << (isNetworkFolder(programFolder)
                                ? QStringLiteral("主机设置了定时备份，但是本地文件夹不存在，请手工备份！")
                                : QStringLiteral("您设置了定时备份，但是文件夹不存在，请检查！\r\n") + folder);
        return false;
    }
    const QString target =
        QDir(folder).filePath(QStringLiteral("客户资料备份(") + userName + moment(now) + QStringLiteral(")"));
    // a rename where the folder lies on the same file system; else a copy written
    // beside the target and renamed when whole
    QString why;
    // The system's rename replaces an existing target in one step, where QFile::rename would
    // refuse. Across file systems it fails, which leads to the copy below.
    auto rename = [](const QString& from, const QString& to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    if (!rename(archive, target)) {
        if (!qv::backup::copyWhole(archive, target, &why)) {
            qCWarning(lcApp) << "timed backup: move to" << target << "failed:" << why;
            result.leftInTemp = archive;
            return false;
        }
        // Comes after copyWhole has succeeded, so a whole archive exists at each moment. If the
        // removal fails, the next run's clean-up takes the file.
        QFile::remove(archive);
    }
    return true;
}

// The tests run from cheap to costly: switch, weekday, hour, last run, then the network wait.
// Results that cannot change during this run stop the timer; TooEarly, Waiting and Busy leave it
// running for another tick.
Due Check::tick(const QDateTime& now)
{
    // The run callback may keep an event loop going, so a tick can arrive in the middle of a
    // backup.
    if (m_busy)
        return Due::Busy;
    auto off = [&](Due why) {
        if (stopTimer)
            stopTimer();
        return why;
    };
    if (!settings.on || settings.day < 0)
        return off(Due::Off);
    // Qt counts Monday as 1 and Sunday as 7, the same as AutoDay. Day 0 skips this test and so
    // means every day.
    if (settings.day >= 1 && settings.day <= 7 && now.date().dayOfWeek() != settings.day)
        return off(Due::NotToday);
    if (now.time().hour() < settings.hour)
        return Due::TooEarly;
    // The hour counts as well as the date: with a last run at 03:10, hour 3 is done, but after a
    // change to hour 5 the backup is due again that day. The settings are captured by reference,
    // so the second call below sees the re-read ones.
    auto doneToday = [&] { return settings.last.date() == now.date() && settings.last.time().hour() >= settings.hour; };
    if (doneToday())
        return off(Due::DoneToday);
    if (network && network()) {
        // another computer of the shared folder may do the work meanwhile; the
        // re-read switches the timer on again
        if (reread)
            settings = reread();
        // Due ticks 1 and 2 wait and tick 3 goes on to the backup, unless a re-read shows that
        // another computer has done it. As the count is kept, later due ticks do not wait again.
        ++remoteTicks;
        if (doneToday())
            return off(Due::DoneToday);
        if (remoteTicks <= 2)
            return Due::Waiting;
    }
    // off before the run: neither a success nor a failure is tried again in this run
    if (stopTimer)
        stopTimer();
    m_busy = true;
    // Without a run callback the empty result has ok false and is handled as a failure.
    const RunResult r = run ? run() : RunResult{};
    m_busy = false;
    if (r.ok) {
        // The time at which the tick began is recorded, not the end of the backup. A run from
        // 23:55 to 00:05 thus counts for the day on which it was due.
        settings.last = now;
        if (saveLastTime)
            saveLastTime(now);
        return Due::Done;
    }
    if (show) {
        for (const QString& m : r.messages)
            show(m);
        show(QStringLiteral("自动定时备份失败，请手工备份！"));
    }
    return Due::Failed;
}

} // namespace qv::autobackup
