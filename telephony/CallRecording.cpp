/*
 * Names and reserves the files of recorded calls, copies a finished one to a second folder,
 * formats the time labels and writes the recorder's fields of s_telRecord. The row is written in
 * two steps: recordingStarted sets the path and start time, finishRecording the final path,
 * duration and subject. copyRecording hands back the path to keep, whether or not a copy was made.
 */
#include "CallRecording.h"

#include "Db.h"
#include "PrivateFiles.h"
#include "Statement.h"
#include "UserSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {
// The start replaces userDefField10, the column the call log's date filter and period statistics
// read.
const qv::db::Statement kRecordingStarted{"telrecord.recordingStarted",
    u"update s_telRecord set FileName = ?, userDefField10 = ? where TelRecordID = ?"};
const qv::db::Statement kRecordingStopped{"telrecord.recordingStopped",
    u"update s_telRecord set FileName = ?, RecordTime = ? where TelRecordID = ?"};
const qv::db::Statement kStoreSubject{"telrecord.storeSubject",
    u"update s_telRecord set userDefField6 = ? where TelRecordID = ?"};
// With RecordTime empty the call log counts the call as not connected.
const qv::db::Statement kClearRecording{"telrecord.clearRecording",
    u"update s_telRecord set FileName = '', RecordTime = '' where TelRecordID = ?"};
} // namespace

QString recordFolder(const QString& programFolder)
{
    QString f = programFolder;
    if (!f.endsWith(u'/'))
        f += u'/';
    return f + u"Record"_s;
}

bool ensureRecordFolder(const QString& folder) { return qv::makePrivateDir(folder); }

QString cannotCreateText(const QString& folder) { return u"Cannot create "_s + folder; }

QString fileKey(const QString& key)
{
    QString out;
    // The minus is kept only ahead of the first kept character: -1 stays -1, while 010-1234
    // becomes 0101234. Slashes and dots drop out.
    for (QChar c : key)
        if (c.isLetterOrNumber() || (c == u'-' && out.isEmpty()))
            out += c;
    return out;
}

QString reserveRecordingFile(const QString& folder, const QString& key, const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // Without leading zeros 5 January 2024, 09:03:07 gives 202415937, and two dates can give the
    // same digits: 11 January and 1 November both begin 2024111. The numbered suffix below keeps
    // such files apart.
    const QString stem = folder + u'/' + fileKey(key) + u'_' + QString::number(d.year())
                         + QString::number(d.month()) + QString::number(d.day()) + QString::number(t.hour())
                         + QString::number(t.minute()) + QString::number(t.second());
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? stem + u".ogg"_s : stem + u'_' + QString::number(n) + u".ogg"_s;
        // the user's alone: a recording holds both sides of a call
        QFile f(name);
        // NewOnly makes the existence test and the creation one step, so two reservations cannot
        // get the same name. A failed open with no such file is no name clash, and trying further
        // numbers would not help.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return name;
        if (!f.exists())
            return {}; // the folder refuses files
    }
    return {};
}

CopyResult copyRecording(const QString& recordingPath, const QString& copyFolder)
{
    // The result starts with the original path and changes only after a successful copy, so each
    // early return still names the recording where it was made.
    CopyResult r{recordingPath, {}};
    const QString folder = copyFolder.trimmed();
    if (folder.isEmpty())
        return r;
    if (!QFileInfo(folder).isDir()) {
        r.message = u"录音文件夹不存在："_s + folder + u"，录音文件将保存至默认文件夹。"_s;
        return r;
    }
    QString target = folder;
    if (!target.endsWith(u'/') && !target.endsWith(u'\\'))
        target += u'/';
    target += QFileInfo(recordingPath).fileName();
    if (QFile::exists(target) || !QFile::copy(recordingPath, target)) {
        r.message = u"复制录音文件出错，目标文件夹："_s + folder + u"可能没有写权限，录音文件将保存至默认文件夹。"_s;
        return r;
    }
    r.fileName = target;
    return r;
}

QString elapsedText(qint64 seconds, const QString& longTimeFormat)
{
    if (seconds < 0)
        seconds = 0;
    // 3725 seconds give 1, 02 and 05; the minutes wrap at 60, the hours do not.
    const qint64 h = seconds / 3600;
    const int m = int(seconds / 60 % 60);
    const int s = int(seconds % 60);
    const bool padHours = longTimeFormat.startsWith(u"HH"_s) || longTimeFormat.startsWith(u"hh"_s);
    QString hours = QString::number(h);
    if (padHours && h < 10)
        hours.prepend(u'0');
    return hours + u':' + QStringLiteral("%1").arg(m, 2, 10, QChar(u'0')) + u':' + QStringLiteral("%1").arg(s, 2, 10, QChar(u'0'));
}

QString regionalLongTimeFormat()
{
    // the program's own time format, whatever the system's locale says
    const QString f = qv::regionalTimeFormat();
    return f.startsWith(u"HH"_s) || f.startsWith(u"hh"_s) ? u"HH:mm:ss"_s : u"H:mm:ss"_s;
}

QString totalLengthText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Minutes do not turn into hours: 3725 seconds show as 62 minutes and 05 seconds.
    const qint64 sec = seconds % 60;
    const QString secText = sec < 10 ? u'0' + QString::number(sec) : QString::number(sec);
    return u"录音总时长："_s + QString::number(seconds / 60) + u'分' + secText + u'秒';
}

void recordingStarted(const QSqlDatabase& db, qint64 id, const QString& fileName, const QDateTime& start)
{
    qv::db::run(db, kRecordingStarted, {fileName, qv::db::toDbText(start), id});
}

void recordingStopped(const QSqlDatabase& db, qint64 id, const QString& fileName, const QString& recordTime)
{
    qv::db::run(db, kRecordingStopped, {fileName, recordTime, id});
}

void storeSubject(const QSqlDatabase& db, qint64 id, const QString& subject)
{
    qv::db::run(db, kStoreSubject, {subject, id});
}

void finishRecording(const QSqlDatabase& db, qint64 id, const QString& fileName, const QString& recordTime,
                     const QString& subject)
{
    // Both updates commit together, so the row cannot keep the new duration without its subject.
    qv::db::Transaction t(db);
    recordingStopped(db, id, fileName, recordTime);
    storeSubject(db, id, subject);
    t.commit();
}

void clearRecording(const QSqlDatabase& db, qint64 id) { qv::db::run(db, kClearRecording, {id}); }

} // namespace qv::tel
