/*
 * Records a call into a file and keeps the call's database row up to date. appendRecord() creates
 * the row and remembers its id and number; btnRecordClick() reserves a file, starts the recorder
 * and notes the start in the row; btnStopClick() ends the recording, copies the file and stores
 * name, length and subject. Buttons, telephone messages in event() and the recorder's own finished
 * signal all lead to these same two methods, and m_recording decides whether they have anything to
 * do. Without a row (m_id not above 0) the recording still runs, but nothing is written to the
 * database.
 */
#include "RecordCall.h"
#include "BoxColumns.h"
#include "ProgramDb.h"

#include "CallRecording.h"
#include "CallSubjects.h"
#include "PlayOgg.h"
#include "Recorder.h"

#include "AppPaths.h"
#include "Clock.h"
#include "Db.h"
#include "ListFile.h"
#include "MsgBox.h"
#include "Report.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "DeviceLinkHooks.h"
#include "HowSendList.h"
#include "MainFrameHooks.h"
#include "UnitDM.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The current pane for the rest of the program: set by the constructor, null again once that pane
// is gone.
QPointer<TFRecordCall> FRecordCall;

namespace {
const QColor kPaneSkyBlue(0xA6, 0xCA, 0xF0);

} // namespace

TFRecordCall::TFRecordCall(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"FRecordCall"_s);
    setWindowTitle(u"录音"_s);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    FRecordCall = this;

    pnlRecord = qv::ui::make<QWidget>(this, "pnlRecord");
    pnlRecord->setAutoFillBackground(true);
    btnSubject = qv::ui::make<QPushButton>(pnlRecord, "btnSubject", u"通话摘要"_s);
    cbSubject = qv::ui::make<QComboBox>(pnlRecord, "cbSubject");
    cbSubject->setEditable(true);
    cbSubject->setMinimumWidth(160);
    qv::ui::bindColumn(cbSubject, u"s_telRecord"_s, u"userDefField6"_s, u"通话摘要"_s);
    btnRecord = qv::ui::make<QPushButton>(pnlRecord, "btnRecord", u"开始录音"_s);
    btnStop = qv::ui::make<QPushButton>(pnlRecord, "btnStop", u"停止"_s);
    btnPlay = qv::ui::make<QPushButton>(pnlRecord, "btnPlay", u"播放"_s);
    btnStop->setEnabled(false);
    btnPlay->setEnabled(false);
    lblTime = qv::ui::make<QLabel>(pnlRecord, "lblTime", u"0:00:00"_s);
    lblTime->setMinimumWidth(70);
    pbLevel = qv::ui::make<QProgressBar>(pnlRecord, "pbLevel");
    pbLevel->setOrientation(Qt::Vertical);
    pbLevel->setRange(0, 40);
    pbLevel->setValue(0);
    pbLevel->setTextVisible(false);
    pbLevel->setFixedWidth(12);
    // Hidden until a recording starts; btnStopClick() hides it again.
    pbLevel->setVisible(false);
    chkAutoRec = qv::ui::make<QCheckBox>(pnlRecord, "chkAutoRec", u"无线座机自动录音"_s);
    tmrDisplay = new QTimer(this);
    tmrDisplay->setObjectName(u"tmrDisplay"_s);
    tmrDisplay->setInterval(100);

    auto* subjectRow = new QHBoxLayout;
    subjectRow->addWidget(btnSubject);
    subjectRow->addWidget(cbSubject, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(btnRecord);
    buttonRow->addWidget(btnStop);
    buttonRow->addWidget(btnPlay);
    buttonRow->addWidget(lblTime);
    buttonRow->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(subjectRow);
    left->addLayout(buttonRow);
    left->addWidget(chkAutoRec);
    auto* panel = new QHBoxLayout(pnlRecord);
    panel->addLayout(left, 1);
    panel->addWidget(pbLevel);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addWidget(pnlRecord);

    // the recorder; a capture device that cannot be used leaves the pane silent
    m_recorder = new qv::tel::CallRecorder(this);
    connect(m_recorder, &qv::tel::CallRecorder::finished, this, &TFRecordCall::recorderFinished);

    qv::tel::loadCallSubjects(cbSubject);
    // The existence of the marker file is the setting; its content is not read here. setChecked()
    // does not emit clicked, so chkAutoRecClick() is not run by this.
    chkAutoRec->setChecked(QFile::exists(programFile(u"fwtautorec.ini"_s)));

    connect(btnRecord, &QPushButton::clicked, this, &TFRecordCall::btnRecordClick);
    connect(btnStop, &QPushButton::clicked, this, &TFRecordCall::btnStopClick);
    connect(btnPlay, &QPushButton::clicked, this, &TFRecordCall::btnPlayClick);
    connect(btnSubject, &QPushButton::clicked, this, &TFRecordCall::btnSubjectClick);
    connect(chkAutoRec, &QCheckBox::clicked, this, &TFRecordCall::chkAutoRecClick);
    // Connected after loadCallSubjects(), so filling the list does not count as a change by the
    // user.
    connect(cbSubject, &QComboBox::currentTextChanged, this, [this] { m_subjectChanged = true; });
    connect(tmrDisplay, &QTimer::timeout, this, &TFRecordCall::tmrDisplayTimer);
}

TFRecordCall::~TFRecordCall()
{
    if (m_subjectChanged) {
        qv::tel::keepTypedCallSubject(cbSubject);
        if (m_id > 0) {
            // The error is only logged: an exception must not leave a destructor, and a message
            // box would be out of place while the window goes.
            try {
                qv::tel::storeSubject(qv::programDb(), m_id, cbSubject->currentText());
            } catch (const qv::db::DbError& e) {
                qCWarning(lcTelephony).noquote() << "call subject not stored:" << e.text();
            }
        }
    }
    // a running recording ends, so the file is complete and the row holds its length
    if (m_recording)
        btnStopClick();
    // A newer pane may have taken over the global pointer, which must then stay as it is.
    if (FRecordCall == this)
        FRecordCall = nullptr;
}

QString TFRecordCall::programFile(const QString& name) const { return qv::programFolder() + name; }

bool TFRecordCall::audioError() const { return m_recorder->audioError(); }

void TFRecordCall::appendRecord(const QString& sCustomId, const QString& sPostCode, const QString& sTelNo,
                                const QString& sMobileNo, const QString& sIncall, const QString& sFromTo)
{
    // Set before the insert, so btnRecordClick() has the number for the file even when the row
    // cannot be saved.
    m_number = sIncall;
    try {
        m_id = qv::tel::appendCallRecord(qv::programDb(), {sCustomId, sPostCode, sTelNo, sMobileNo, sIncall, sFromTo},
                                         qv::Clock::now());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, u"无法保存。"_s, e);
        return;
    }
}

void TFRecordCall::btnRecordClick()
{
    // A running recording is finished first, so its file and row are completed before m_fileName
    // is replaced.
    if (m_recording)
        btnStopClick();
    const QString folder = qv::tel::recordFolder(qv::programFolder());
    // One time is used for the file, the display and the row, so the three agree.
    const QDateTime now = qv::Clock::now();
    QString file;
    if (qv::tel::ensureRecordFolder(folder))
        file = qv::tel::reserveRecordingFile(folder, m_number, now);
    // Covers both a folder that cannot be made and a file that cannot be reserved; the pane's
    // state has not been touched yet.
    if (file.isEmpty()) {
        qv::hintError(qv::tel::cannotCreateText(folder), this);
        return;
    }
    m_fileName = file;
    // Set even if the capture does not start below: the pane then runs through the same states,
    // and Stop brings it back to rest.
    m_recording = true;
    bool started = false;
    if (!audioError()) {
        QString why;
        started = m_recorder->start(file, &why);
        if (!started)
            qCWarning(lcTelephony).noquote() << "recording not started:" << why;
    }
    if (!started)
        QFile::remove(file); // nothing was written: no empty file stays behind

    btnRecord->setEnabled(false);
    btnStop->setEnabled(true);
    btnPlay->setEnabled(false);
    m_start = now;
    lblTime->setText(qv::tel::elapsedText(0, qv::tel::regionalLongTimeFormat()));
    tmrDisplay->start();
    pbLevel->setValue(0);
    pbLevel->setVisible(true);
    // The start is stored at once, not only at the end, so the row already names the file while
    // the recording runs.
    if (m_id > 0) {
        try {
            qv::tel::recordingStarted(qv::programDb(), m_id, m_fileName, now);
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcTelephony, this, u"无法保存。"_s, e);
        }
    }
    QPalette pal = pnlRecord->palette();
    pal.setColor(QPalette::Window, kPaneSkyBlue);
    pnlRecord->setPalette(pal);
    // Telephone messages can start a recording while the pane is hidden; focus is moved only when
    // the user can see it.
    if (isVisible())
        btnStop->setFocus();
}

void TFRecordCall::tmrDisplayTimer()
{
    pbLevel->setValue(m_recorder->level());
    // Measured from the start time instead of counting ticks, so late or lost ticks do not falsify
    // the length.
    lblTime->setText(qv::tel::elapsedText(m_start.secsTo(qv::Clock::now()), qv::tel::regionalLongTimeFormat()));
}

void TFRecordCall::btnStopClick()
{
    // Makes a second stop do nothing, which event() and the destructor rely on.
    if (!m_recording)
        return;
    // finishRecording() below stores this label's text as the length, so it has to be brought up
    // to date first.
    tmrDisplayTimer(); // the label shows the whole length
    btnStop->setEnabled(false);
    pbLevel->setVisible(false);
    QString failure;
    // After an audio error the recorder is not asked to stop, but the pane and the row are still
    // brought to their end.
    if (!audioError()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        failure = m_recorder->stop();
        QApplication::restoreOverrideCursor();
    }
    btnRecord->setEnabled(true);
    tmrDisplay->stop();
    m_recording = false;
    btnPlay->setEnabled(true);

    // Without a data connection the record path is empty. The name that comes back replaces
    // m_fileName, so the row and the Play button both use it.
    const qv::tel::CopyResult copy =
        qv::tel::copyRecording(m_fileName, DM_ADOConn ? DM_ADOConn->getRecordPath() : QString());
    if (!copy.message.isEmpty())
        qv::devicelink::appendStatusMemo(copy.message);
    m_fileName = copy.fileName;
    if (m_id > 0) {
        try {
            qv::tel::finishRecording(qv::programDb(), m_id, m_fileName, lblTime->text(), cbSubject->currentText());
            // Cleared only after a successful store; after an error the destructor tries once more
            // to save the subject.
            m_subjectChanged = false;
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcTelephony, this, u"无法保存。"_s, e);
        }
    }
    pnlRecord->setPalette(palette());
    // Shown last, when the row is written and the buttons are set, so an open message box holds up
    // none of it.
    if (!failure.isEmpty())
        qv::hintWarning(failure, this);
}

void TFRecordCall::recorderFinished(const QString& message)
{
    // the recording ended by itself: the length limit, a full disk, a lost device
    if (!m_recording)
        return;
    // The recording is closed and stored before the message waits for the user.
    btnStopClick();
    if (!message.isEmpty())
        qv::hintWarning(message, this);
}

void TFRecordCall::btnPlayClick()
{
    TFPlayOgg::play(this, m_fileName);
}

void TFRecordCall::btnSubjectClick()
{
    qv::tel::editCallSubjects(this, cbSubject);
}

void TFRecordCall::chkAutoRecClick()
{
    if (!isVisible())
        return;
    const QString marker = programFile(u"fwtautorec.ini"_s);
    if (chkAutoRec->isChecked()) {
        // An existing marker is left as it is. A failed write is only logged, and automatic
        // recording is still switched on for this run.
        if (!QFile::exists(marker) && !qv::saveListFile(marker, {u"自动"_s, u"录音"_s}))
            qCWarning(lcTelephony) << "fwtautorec.ini not written";
        qv::devicelink::setHwRecrd(true);
    } else {
        qv::devicelink::setHwRecrd(false);
        if (QFile::exists(marker))
            QFile::remove(marker);
    }
}

bool TFRecordCall::event(QEvent* e)
{
    // the handset and the call start and stop the recording as the two buttons do,
    // whether or not the window takes input now (the interface lock disables it)
    if (qv::isMessage(e, qv::WM_TEL_OFFHOOK) || qv::isMessage(e, qv::WM_FWT_CONNECTED)) {
        // One call can bring both messages; the second must not end the running recording and
        // begin a new one.
        if (!m_recording)
            btnRecordClick();
        return true;
    }
    if (qv::isMessage(e, qv::WM_TEL_ONHOOK) || qv::isMessage(e, qv::WM_DIAL_HANGUP)) {
        // No test is needed here, as btnStopClick() returns at once when nothing is being
        // recorded.
        btnStopClick();
        return true;
    }
    return QWidget::event(e);
}

void TFRecordCall::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only a show by the program clears the flag, so text filled in before the pane appears is not
    // saved as typed. Spontaneous events come from the window system, such as restoring a
    // minimized window, and must not discard what the user has entered.
    if (!e->spontaneous())
        m_subjectChanged = false;
}
