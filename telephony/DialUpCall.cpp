// The dialing window's calls: the desk-line dial, the mobile dial through the
// device of the communication settings, the call-state messages, the hang-up, the
// end of the call with its writes, the recorder and the voice file.
#include "DialUp_p.h"
#include "FileChooser.h"
#include "ProgramDb.h"
#include "MediaBackend.h"
#include "PrivateFiles.h"

#include "CallRecording.h"
#include "DialDevices.h"
#include "DialRecording.h"
#include "DialSetupGroup.h"
#include "PlayOgg.h"
#include "Recorder.h"
#include "VoiceFilePane.h"

#include "AppPaths.h"
#include "CodePage.h"
#include "Clock.h"
#include "Db.h"
#include "MsgBox.h"
#include "Report.h"
#include "WinMessages.h"
#include "DeviceLinkHooks.h"
#include "DialServices.h"
#include "MainFrameHooks.h"
#include "UnitDM.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;
using qv::tel::MobileDialKind;
using qv::tel::PhoneLink;

void TFDialUp::setPause(Pause p) { qv::tel::setDialPause(std::move(p)); }

// ---- the desk line ----

void TFDialUp::BB_deskDialClick()
{
    // The text is read once, so the string that is dialed and the string filed by recordDial are
    // the same even if the field changes meanwhile.
    const QString s = d->E_deskDial->text().trimmed();
    const qv::tel::DeskDial r =
        qv::tel::deskDial(qv::devicelink::current(), s, m_offHook, [this](const QString& line) { memo(line); });
    if (r == qv::tel::DeskDial::Refused)
        return;
    // Nothing was dialed yet, so no record is written and the button stays usable; the handset
    // message handled in event calls this method again once the handset is lifted.
    if (r == qv::tel::DeskDial::NeedsHandset) {
        d->BB_deskDial->setEnabled(true);
        return;
    }
    // Done and DoneRecord both file the call; they differ only in whether a recording starts with
    // it.
    const bool done = r == qv::tel::DeskDial::Done || r == qv::tel::DeskDial::DoneRecord;
    const bool record = r == qv::tel::DeskDial::DoneRecord;
    d->BB_deskDial->setEnabled(false);
    if (done) {
        // This has to come before startRecording: it sets m_telRecordId, which the recording is
        // started with, and tells the recorder that a new call begins.
        recordDial(s, u"座机去电"_s);
        // the recording belongs to the call record just written
        if (record) {
            d->btnRecord->setEnabled(true);
            startRecording();
        }
    } else {
        d->btnRecord->setEnabled(false);
    }
    d->BB_deskDial->setEnabled(true);
}

// ---- the mobile side ----

void TFDialUp::BB_mobileDialClick()
{
    auto& dev = qv::devicelink::current();
    // From here on the checked string is used in place of the field's text, for the device as well
    // as for the record.
    const auto checked =
        qv::tel::startMobileDial(dev, m_call, d->E_mobileDial->text(), [this](const QString& line) { memo(line); });
    if (!checked)
        return;
    const QString& s = *checked;
    // Flags left from an earlier call would make writeCallEnd take this one for connected, so they
    // are cleared before any command goes out.
    clearConnection();
    d->btnRecord->setEnabled(false);

    const PhoneLink link = phoneLink();
    bool dialed = false;
    bool endedAtOnce = false; // dialed, and over in place of the dial's OK (busy ...)
    QString error;
    // whatever comes from here on is about this dial, never the end of an earlier call
    m_telRecordId = 0;
    switch (link) {
    case PhoneLink::Serial: {
        if (!dev.getMobileLinked()) {
            memo(u"您没有连接手机或者无线话机。"_s);
            return;
        }
        if (!d->GB_setup->cdmaDeskPhone() && !d->GB_setup->gsmDeskPhone())
            memo(u"如果是通过usb连接无线固话，请勾选本窗口右下角CDMA无线固话或者GSM无线固话复选框。"_s);
        const qv::tel::SerialDial dial = qv::tel::serialDial(s, d->GB_setup->cdmaDeskPhone(), d->GB_setup->gsmDeskPhone());
        if (!dial.memo.isEmpty())
            memo(dial.memo);
        m_call.kind = dial.kind;
        // Only a GSM desk phone's dial lets WM_FWT_CONNECTED count as a connection; event swallows
        // that message for the other kinds.
        FEnConnectedSXM = dial.kind == MobileDialKind::GsmDesk;
        // The window is registered ahead of the dial, so the handle is already in place while the
        // dial runs. A failed dial, a dial that ended at once, and callEnded set it back to null.
        dev.SetDialupHandle(this);
        const auto answer = dev.dialMobile(dial.command);
        dialed = answer == qv::devicelink::DialServices::DialAnswer::Ok;
        endedAtOnce = answer == qv::devicelink::DialServices::DialAnswer::Ended;
        break;
    }
    case PhoneLink::AndroidBluetooth:
        // The kind is stored before the connection check because BB_hangUpClick picks its way of
        // hanging up by it.
        m_call.kind = MobileDialKind::Bluetooth;
        if (!dev.GetBlueIsConnected()) {
            memo(u"您选择了安卓蓝牙连接，但是PC和手机没有连接，请确认蓝牙配对成功，并且手机APP已打开。"_s);
            return;
        }
        dev.SetDialupHandle(this);
        dialed = dev.DialBlue(QString(), s, error);
        if (!dialed)
            memo(u"拨号错误："_s + error);
        break;
    case PhoneLink::AndroidWifi:
    case PhoneLink::IphoneWifi: {
        m_call.kind = MobileDialKind::Wifi;
        const auto phone = qv::tel::wifiDialPhone(
            dev, d->cbWifiMobile, [this] { fillWifiMobiles(); }, [this](const QString& line) { memo(line); });
        if (!phone)
            return;
        dev.SetDialupHandle(this);
        dialed = dev.DialWifi(*phone, s, error);
        if (dialed)
            d->GB_setup->takeDialedMobile(*phone);
        else
            memo(u"拨号错误："_s + error);
        break;
    }
    case PhoneLink::Unsupported:
        memo(u"手机拨号支持安卓wifi连接，苹果wifi连接，安卓蓝牙连接，无线固话这四种类型，请在通讯设置里正确设置"_s);
        return;
    }

    // Three outcomes follow: a running call is filed and its end awaited, a call over at once is
    // filed together with its end, and a failed dial writes nothing and leaves m_telRecordId at 0.
    if (dialed) {
        recordDial(s, u"手机去电"_s);
        d->btnSubject->setEnabled(true);
        d->cbSubject->setEnabled(true);
        // This start is provisional: connected sets it again when a connect message comes, so the
        // ringing time then drops out of the length.
        m_call.begin = qv::Clock::now();
        if (link != PhoneLink::IphoneWifi) {
            memo(u"手机拨号指令完成。"_s);
            // A GSM desk phone reports its connection, and connected starts the recording then;
            // the other kinds here also get the timer, which starts it after a fixed delay.
            if (m_call.kind != MobileDialKind::GsmDesk)
                d->tmrAutoRec->start();
            setCallOn(true);
            d->BB_hangUp->setFocus();
        } else {
            // the phone app reports the end of the call itself
            memo(u"iPhone拨号指令发送。"_s);
            // With the call marked off the hang-up button is disabled, and callEnded lets the end
            // message through because of the link, not because of m_callOn.
            setCallOn(false);
        }
    } else if (endedAtOnce) {
        // the modem dialed and the call ended at once: filed without talk time
        recordDial(s, u"手机去电"_s);
        dev.SetDialupHandle(nullptr);
        setCallOn(false);
        m_call.begin = qv::Clock::now();
        // A reported 0 wins over the clock in callLength, and it also keeps unconfirmedModemCall
        // from adding a second "未接通。" line for a modem call.
        m_call.reported = 0;
        memo(u"未接通。"_s);
        writeCallEnd();
    } else {
        memo(u"手机拨号指令错误。"_s);
        dev.SetDialupHandle(nullptr);
        setCallOn(false);
    }
}

// Keeps the flag and the hang-up button in step. callEnded and tmrAutoRecTimer rely on the flag,
// so it should change only through here.
void TFDialUp::setCallOn(bool on)
{
    m_callOn = on;
    d->BB_hangUp->setEnabled(on);
}

// The box and the call are tested when the timer fires, not when it was started, so clearing the
// box during the delay prevents the recording.
void TFDialUp::tmrAutoRecTimer()
{
    d->tmrAutoRec->stop();
    if (d->chkAutoRec->isChecked() && m_callOn)
        startRecording();
}

void TFDialUp::BB_hangUpClick()
{
    auto& dev = qv::devicelink::current();
    // Stopped first, or the timer could still start a recording for a call that is being ended.
    d->tmrAutoRec->stop();
    // Cleared before the device is told, so that an end message caused by this hang-up is dropped
    // in callEnded and the end is not filed twice.
    setCallOn(false);
    switch (m_call.kind) {
    case MobileDialKind::Wifi:
        // a failed hang-up is told and the call's end still written
        if (qv::tel::wifiHangUp(dev, d->cbWifiMobile->currentText(), [this](const QString& l) { memo(l); }) ==
            qv::tel::WifiHangUp::Refused)
            return;
        break;
    case MobileDialKind::Bluetooth: {
        QString error;
        if (!dev.EndCallBlue(error))
            memo(u"挂断出错。"_s);
        break;
    }
    // The serial kinds end here, and so does None, when no mobile dial has set a kind.
    default:
        qv::tel::serialHangUp(dev, m_call.kind);
        break;
    }
    memo(u"通话结束。"_s);
    // Must run before clearConnection, because it reads FHwGsmConnected and FIphoneConnected to
    // tell whether the call got through.
    writeCallEnd();
    stopVoice();
    if (d->chkAutoRec->isChecked() && m_rec->stopDue())
        stopRecording();
    clearConnection();
}

// ---- the call-state messages ----

bool TFDialUp::event(QEvent* e)
{
    const auto type = static_cast<int>(e->type());
    // Qt's own events all lie below QEvent::User; the messages handled further down are numbered
    // from there on.
    if (type < QEvent::User)
        return QDialog::event(e);
    // Null when the event carries no message parameters; callEnded is then given zeros.
    const auto* m = dynamic_cast<qv::WinMessageEvent*>(e);
    // lifting the handset dials the desk string at once
    if (qv::tel::handsetMessage(type, m_offHook, d->BB_deskDial, [this] { BB_deskDialClick(); }, [this] {
            if (m_rec->stopDue())
                stopRecording();
        }))
        return true;
    switch (type) {
    case qv::WM_DIAL_CONNECTED:
        connected(false);
        return true;
    case qv::WM_FWT_CONNECTED:
        if (FEnConnectedSXM)
            connected(true);
        return true;
    case qv::WM_DIAL_DIALING:
        memo(u"拨号中......"_s);
        return true;
    case qv::WM_DIAL_CALLEND:
        callEnded(m ? m->wParam : 0, m ? m->lParam : 0);
        return true;
    default:
        return QDialog::event(e);
    }
}

void TFDialUp::connected(bool fromDeskPhone)
{
    if (fromDeskPhone)
        FHwGsmConnected = true;
    // The length counts from the connection. Dialed at 10:00:00, connected at 10:00:12 and ended
    // at 10:01:12, a call without a reported length is filed with 60 seconds.
    m_call.begin = qv::Clock::now();
    // Set for each kind of link, not only for an iPhone: unconfirmedModemCall reads it for modem
    // calls and callEnded for iPhone calls.
    FIphoneConnected = true;
    if (d->chkAutoRec->isChecked()) {
        if (m_rec->isRecording())
            stopRecording();
        startRecording();
    }
    if (m_autoPlayOffered && d->chkAutoPlay->isChecked() && !m_voice->playing())
        startVoice();
    memo(u"接通。"_s);
}

void TFDialUp::callEnded(qintptr wParam, qintptr lParam)
{
    // the device's word about a call the hang-up here already ended and filed (the phone
    // app's calls are ended by that word alone)
    if (!m_callOn && phoneLink() != PhoneLink::IphoneWifi)
        return;
    d->tmrAutoRec->stop();
    memo(u"通话结束。"_s);
    // The report is taken before writeCallEnd, which works out the length from m_call.
    if (const QString line = m_call.takeReport(wParam, lParam); !line.isEmpty())
        memo(line);
    qv::devicelink::current().SetDialupHandle(nullptr);
    setCallOn(false);
    // An iPhone call that never connected keeps its dial record without an end. For the other
    // links writeCallEnd itself decides what is written.
    if (phoneLink() != PhoneLink::IphoneWifi || FIphoneConnected)
        writeCallEnd();
    else
        memo(u"未接通。"_s);
    stopVoice();
    if (d->chkAutoRec->isChecked() && m_rec->stopDue())
        stopRecording();
    clearConnection();
}

void TFDialUp::clearConnection()
{
    FIphoneConnected = false;
    FEnConnectedSXM = false;
    FHwGsmConnected = false;
}

// ---- the writes ----

void TFDialUp::recordDial(const QString& dial, const QString& direction)
{
    m_telRecordId = 0; // none while a failure is shown
    m_dialed = dial;
    const auto customer = qv::tel::customerId(m_customId);
    const auto id = qv::tel::writeDialRecord(this, customer, dial, direction);
    // After a failed write the id stays 0, so the end of this call later writes nothing instead of
    // changing another call's record.
    m_telRecordId = id.value_or(0);
    if (id && customer)
        FModalCode = 1;
    m_rec->newCall();
}

void TFDialUp::writeCallEnd()
{
    // The dial record of a GSM desk call that never connected is left as it is, with no
    // RecordTime.
    if (m_call.kind == MobileDialKind::GsmDesk && !FHwGsmConnected) {
        memo(u"未接通。"_s);
        return;
    }
    // a call end that belongs to no dial of this window writes nothing
    if (m_telRecordId <= 0)
        return;
    // This can set m_call.reported to 0 through its reference, so it has to stay ahead of
    // m_call.length.
    if (qv::tel::unconfirmedModemCall(m_call.kind, FIphoneConnected, m_call.reported))
        memo(u"未接通。"_s);
    const QDateTime now = qv::Clock::now();
    const qv::tel::CallLength len = m_call.length(now);
    if (m_call.kind == MobileDialKind::GsmDesk || phoneLink() == PhoneLink::IphoneWifi) {
        // A missing start, or a clock set back during the call, gives 0 and never a negative time.
        const qint64 since = m_call.begin.isValid() ? std::max<qint64>(0, m_call.begin.secsTo(now)) : 0;
        memo(u"通话时长："_s + qv::tel::elapsedText(since, qv::tel::regionalLongTimeFormat()));
    }
    const auto customer = qv::tel::customerId(m_customId);
    try {
        qv::tel::recordCallEnd(qv::programDb(), m_telRecordId, customer, len, now);
        if (customer)
            FModalCode = 1;
    } catch (const qv::db::DbError& e) {
        // The error is shown but not passed on, so the callers still stop the voice file and the
        // recording.
        qCWarning(lcTelephony).noquote() << "end of the call not written:" << e.text();
        qv::hintError(u"Error code 004:"_s + e.text(), this);
    }
}

// ---- the recorder ----

bool TFDialUp::isRecording() const { return m_rec->isRecording(); }

qv::tel::CallRecorder* TFDialUp::recorder() const { return m_rec->recorder(); }

void TFDialUp::startRecording()
{
    // A running recording is closed through stopRecording first, so it is stopped with the current
    // subject before the new one begins.
    if (m_rec->isRecording())
        stopRecording();
    // the recording is named after the customer
    m_rec->start(m_customId.trimmed(), m_telRecordId);
}

void TFDialUp::stopRecording()
{
    // The subject counts as unsaved until a stop succeeds; after a failed one the mark remains.
    if (m_rec->stop(m_telRecordId, d->cbSubject->currentText()))
        m_subjectChanged = false;
}

void TFDialUp::recorderFinished(const QString& message)
{
    stopRecording();
    if (!message.isEmpty())
        memo(message);
}

void TFDialUp::btnRecordClick() { startRecording(); }

void TFDialUp::btnStopClick() { stopRecording(); }

void TFDialUp::btnPlayClick()
{
    TFPlayOgg::play(this, m_rec->fileName(), Qt::WindowStaysOnTopHint);
}

void TFDialUp::btnDeleteClick() { m_rec->clear(m_telRecordId); }

// ---- the voice file ----

bool TFDialUp::voicePlaying() const { return m_voice->playing(); }

bool TFDialUp::startVoice() { return m_voice->start(); }

void TFDialUp::stopVoice() { m_voice->stop(); }

void TFDialUp::tmrVoiceTimer() { m_voice->showProgress(); }

void TFDialUp::btnVoicePlayClick() { m_voice->toggle(); }

void TFDialUp::btnVoiceFileClick() { m_voice->choose(); }
