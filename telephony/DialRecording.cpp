/*
 * Runs one recording at a time for a dialing window and keeps the pane's buttons, time label and
 * level bar in step with it. start reserves a file, starts the recorder and links the file to the
 * call record; a timer then refreshes the pane until stop ends the recorder, copies the file and
 * writes the record. m_recording tells whether there is something to stop, and m_offAsked stands
 * in for it when there is no capture device. Database errors are shown but do not undo the
 * recording.
 */
#include "DialRecording.h"

#include "CallRecording.h"
#include "Recorder.h"

#include "AppPaths.h"
#include "Clock.h"
#include "Db.h"
#include "DialServices.h"
#include "MsgBox.h"
#include "ProgramDb.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace qv::tel {

DialRecording::DialRecording(QWidget* owner, const RecordingPane& pane, std::function<void(const QString&)> memo)
    : QObject(owner), m_owner(owner), m_pane(pane), m_memo(std::move(memo))
{
    m_recorder = new CallRecorder(owner);
    // Passed on only while m_recording holds, so a message that comes after stop is dropped. The
    // pane is not touched here: the owner has to call stop.
    connect(m_recorder, &CallRecorder::finished, this, [this](const QString& message) {
        if (m_recording)
            emit finishedByItself(message);
    });
    if (m_recorder->audioError()) {
        // Decided once for the life of the object: m_off is not cleared later, so start keeps
        // refusing.
        m_off = true;
        m_memo(u"声卡驱动没有正确安装，座机将无法录音：\r\n"_s + m_recorder->audioErrorText());
    }
    m_display = new QTimer(owner);
    m_display->setObjectName(u"tmrDisplay"_s);
    m_display->setInterval(100);
    connect(m_display, &QTimer::timeout, this, &DialRecording::showProgress);
}

void DialRecording::start(const QString& key, qint64 telRecordId)
{
    if (m_recording)
        stop(telRecordId);
    if (m_off) {
        // no capture device: every start says that nothing is recorded, and why
        m_offAsked = true;
        sayOff();
        return;
    }
    const QString folder = recordFolder(qv::programFolder());
    const QDateTime now = qv::Clock::now();
    QString file;
    if (ensureRecordFolder(folder))
        file = reserveRecordingFile(folder, key, now);
    if (file.isEmpty()) {
        m_memo(cannotCreateText(folder));
        return;
    }
    QString why;
    if (!m_recorder->start(file, &why)) {
        // The name was already reserved; removing the file keeps a failed start from leaving one
        // behind.
        QFile::remove(file);
        m_memo(why);
        return;
    }
    // Set only once the recorder runs, so the failure returns above leave the buttons, m_file and
    // the timer alone.
    m_recording = true;
    m_file = file;
    m_start = now;
    m_pane.record->setEnabled(false);
    m_pane.stop->setEnabled(true);
    m_pane.play->setEnabled(false);
    m_pane.del->setEnabled(false);
    m_pane.time->setText(elapsedText(0, regionalLongTimeFormat()));
    m_pane.level->setValue(0);
    m_display->start();
    m_memo(u"正在录音......"_s);
    if (telRecordId > 0) {
        // A failed link is only shown: the recording goes on, and stop hands the file name to the
        // record again.
        try {
            recordingStarted(qv::programDb(), telRecordId, file, now);
        } catch (const qv::db::DbError& e) {
            qv::hintError(e.text(), m_owner);
        }
    }
}

void DialRecording::sayOff()
{
    m_memo(u"声卡驱动没有正确安装，座机将无法录音。"_s);
    if (const QString why = m_recorder->audioErrorText(); !why.isEmpty())
        m_memo(why);
}

bool DialRecording::stop(qint64 telRecordId, const std::optional<QString>& subject)
{
    if (!m_recording) {
        // and so does the stop of a start without a capture device
        if (m_offAsked) {
            m_offAsked = false;
            sayOff();
        }
        return false;
    }
    showProgress(); // the label shows the whole length
    m_display->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString failure = m_recorder->stop();
    QApplication::restoreOverrideCursor();
    m_recording = false;
    m_pane.level->setValue(0);
    m_pane.stop->setEnabled(false);
    m_pane.record->setEnabled(true);
    // From here on m_file is the name copyRecording returned. The copy has to come before the
    // database write, which stores that name.
    const CopyResult copy = copyRecording(m_file, qv::devicelink::current().getRecordPath());
    if (!copy.message.isEmpty())
        m_memo(copy.message);
    m_file = copy.fileName;
    m_pane.play->setEnabled(true);
    m_pane.del->setEnabled(telRecordId > 0);
    bool written = false;
    // The length is read back from the time label, so the showProgress call above decides what the
    // record gets: with a last tick just before second 10 it would otherwise say 9.
    if (telRecordId > 0) {
        try {
            if (subject)
                finishRecording(qv::programDb(), telRecordId, m_file, m_pane.time->text(), *subject);
            else
                recordingStopped(qv::programDb(), telRecordId, m_file, m_pane.time->text());
            written = true;
        } catch (const qv::db::DbError& e) {
            qv::hintError(e.text(), m_owner);
        }
    }
    m_memo(u"录音完成。"_s);
    if (!failure.isEmpty())
        m_memo(failure);
    // False also for a recording that ended well but had no call record or met a DbError.
    return written;
}

void DialRecording::clear(qint64 telRecordId)
{
    if (telRecordId <= 0)
        return;
    // The buttons go off only after the database took the change, so after an error they still
    // match the record.
    try {
        clearRecording(qv::programDb(), telRecordId);
    } catch (const qv::db::DbError& e) {
        qv::hintError(e.text(), m_owner);
        return;
    }
    m_pane.del->setEnabled(false);
    m_pane.play->setEnabled(false);
}

void DialRecording::newCall()
{
    m_pane.del->setEnabled(false);
    m_pane.play->setEnabled(false);
}

void DialRecording::showProgress()
{
    m_pane.level->setValue(m_recorder->level());
    m_pane.time->setText(elapsedText(m_start.secsTo(qv::Clock::now()), regionalLongTimeFormat()));
}

} // namespace qv::tel
