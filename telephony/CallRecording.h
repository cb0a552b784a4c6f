#pragma once
// The rules of call recordings below the windows: the Record folder, the file
// names, the copy into the settings' recording folder, the texts of the time and
// length labels, and the call record's fields the recorder writes.
#include "CallLog.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace qv::tel {

// <program folder>/Record
QString recordFolder(const QString& programFolder);
// Creates the folder (the user's alone) when missing; false when it cannot be created.
bool ensureRecordFolder(const QString& folder);
// "Cannot create " + folder
QString cannotCreateText(const QString& folder);

// The key as it goes into a file name: only letters and digits (and the minus
// sign of the key "-1") are kept, so a caller's number can never name a file
// outside the folder.
QString fileKey(const QString& key);
// folder/key_YMDhms.ogg with every date and time part written without leading
// zeros. The name is reserved by creating the (empty) file; when it is taken a
// suffix "_2", "_3" ... is added before ".ogg", so no recording overwrites another.
// Empty when no file can be created in the folder.
QString reserveRecordingFile(const QString& folder, const QString& key, const QDateTime& when);

// Result of copying a finished recording into the settings' recording folder.
struct CopyResult {
    QString fileName; // the path the call record keeps
    QString message;  // for the device window's memo; empty when none
};
// Copies without overwriting; a blank copy folder means no copy.
CopyResult copyRecording(const QString& recordingPath, const QString& copyFolder);

// The elapsed-time label in the regional long time format ("H:mm:ss" or
// "HH:mm:ss"): the hours keep counting past 24 ("25:00:03").
QString elapsedText(qint64 seconds, const QString& longTimeFormat = QStringLiteral("H:mm:ss"));
// The program's time format (qv::regionalTimeFormat) reduced to the part the
// label uses: "HH:mm:ss" when its hours have two digits, else "H:mm:ss".
QString regionalLongTimeFormat();
// "录音总时长：" + minutes + "分" + two-digit seconds + "秒"
QString totalLengthText(qint64 seconds);

// The call record of one incoming call (TFRecordCall.appendRecord).
using CallFields = qv::calls::CallFields;
// Appends the row with UserDefField10 = now; returns its TelRecordID. Throws DbError.
inline qint64 appendCallRecord(const QSqlDatabase& db, const CallFields& f, const QDateTime& now)
{
    return qv::calls::appendCall(db, f, now);
}
// At the start of a recording: FileName and UserDefField10.
void recordingStarted(const QSqlDatabase& db, qint64 id, const QString& fileName, const QDateTime& start);
// At its stop: FileName (the copy's path when copied) and RecordTime, and the subject.
void recordingStopped(const QSqlDatabase& db, qint64 id, const QString& fileName, const QString& recordTime);
void storeSubject(const QSqlDatabase& db, qint64 id, const QString& subject);
// The end of a recording as one save: recordingStopped and storeSubject together.
void finishRecording(const QSqlDatabase& db, qint64 id, const QString& fileName, const QString& recordTime,
                     const QString& subject);
// "删除" of the dialing windows: FileName and RecordTime cleared, the file stays.
void clearRecording(const QSqlDatabase& db, qint64 id);

} // namespace qv::tel
