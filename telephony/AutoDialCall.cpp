// The batch dialer's run: starting and stopping it, the dial timer's tick, dialing
// one number through the device of the communication settings, the call-state
// messages, the hang-up, the finishing of a call (its record and the customer's
// filing), the recorder and the voice file.
#include "AutoDial_p.h"

#include "DialRecording.h"
#include "DialSetupGroup.h"
#include "FilingDialogs.h"
#include "MediaBackend.h"
#include "PlayOgg.h"
#include "Recorder.h"
#include "VoiceFilePane.h"

#include "Clock.h"
#include "Db.h"
#include "DialServices.h"
#include "FieldNumbers.h"
#include "FileChooser.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "GridKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

using namespace Qt::StringLiterals;
using qv::tel::MobileDialKind;
using qv::tel::PhoneLink;

namespace {

// State texts of the dialed list. tmrDialTimer() files a row as kInProgress and finishCall() later
// names that same text as the state to replace, so both must use this constant.
const QString kInProgress = u"进行中"_s;
const QString kFinished = u"结束"_s;
const QString kBadNumber = u"号码包含非法字符"_s;

// Accepts ASCII digits, comma, * and #. QChar::isDigit() is also true for digits of other scripts,
// such as the full-width １, hence the limit below 128. An empty text, a space, a plus sign or a
// hyphen makes the number refused: "10086,1#" passes, "+10086" does not.
bool dialable(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!(c.isDigit() && c.unicode() < 128) && c != u',' && c != u'*' && c != u'#')
            return false;
    return true;
}

} // namespace

// ---- start and stop ----

void TFAutoDial::BB_startClick()
{
    // finishCall() files each customer into one of these directories, so the run does not start
    // without one. After the setup the user has to press the button again.
    if (m_nodes.isEmpty()) {
        qv::showMessage(u"请先设置拨号后自动转入的目录。"_s, this);
        BB_nodeSetupClick();
        return;
    }
    // Tested before m_running: while m_callOn is set the button neither starts nor stops the run,
    // it only asks for the hang-up.
    if (m_callOn) {
        qv::messageBox(this, u"请先挂断！"_s, u"重要提示"_s, qv::MbIcon::Warning);
        return;
    }
    if (m_running) {
        stopRun();
        memo(u"停止自动连续拨打。"_s);
        return;
    }
    if (m_lists->waitingCount() == 0) {
        d->tmrDial->stop();
        memo(u"没有待拨打的号码。"_s);
        return;
    }
    // Only a warning: the run starts all the same with the short pause, and tmrDialTimer() repeats
    // the notice in the memo before a number is dialed.
    if (d->GB_setup->cdmaDeskPhone() && pause() < 4) {
        qv::messageBox(this, u"自动拨号的间隔时间低于4秒可能会出现连续拨号不能正常进行！"_s, u"重要提示"_s,
                       qv::MbIcon::Warning);
        d->SE_interval->setFocus();
    }
    // Set before the timer starts, because a tick that finds m_running false dials nothing. The
    // first number has its own fixed delay; later ones wait for the pause of the settings.
    m_running = true;
    d->BB_start->setText(u"停止自动连续拨打"_s);
    d->tmrDial->setInterval(qv::tel::kFirstDialDelayMs);
    d->tmrDial->start();
    memo(u"开始自动连续拨打......"_s);
    if (d->chkMult->isChecked()) {
        const int phones = d->cbWifiMobile->count();
        if (phones == 1)
            memo(u"您勾选了使用多部手机交替拨号，但是只连接了一部手机。"_s);
        else if (phones > 1)
            memo(u"使用%1部手机交替拨号。"_s.arg(phones));
    }
}

// Ends only the dialing of further numbers. A call that is on stays on, and its end still passes
// through finishCall(), which stores and files it.
void TFAutoDial::stopRun()
{
    m_running = false;
    d->BB_start->setText(u"开始自动连续拨打"_s);
    d->tmrDial->stop();
}

// ---- the dial timer ----

void TFAutoDial::tmrDialTimer()
{
    if (FShowCustoming)
        return;
    // One tick dials one number. The timer stays stopped while the call lasts and is started again
    // by finishCall(), or below when the number was refused.
    d->tmrDial->stop();
    // finishCall() restarts the timer without asking whether the run was stopped meanwhile. This
    // test is what keeps that last tick from dialing another customer.
    if (!m_running)
        return;
    if (d->GB_setup->cdmaDeskPhone() && pause() < 4)
        memo(u"间隔时间低于4秒可能无法连续拨号！"_s);
    // The previous call's reported value must not reach this call's record, as finishCall() copies
    // it from m_call.
    m_call.reported.reset();
    std::optional<qv::tel::AutoDialRow> row;
    try {
        row = m_lists->firstWaiting();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, QString(), e);
        stopRun();
        return;
    }
    if (!row) {
        memo(u"结束。"_s);
        stopRun();
        return;
    }
    // Stays empty when the number is no mobile number or its origin is not found; autoDialString()
    // gets it in either case.
    std::optional<qv::tel::MobileOrigin> origin;
    // the first number of the text, as its digits; one with a letter in it stays as
    // written, and the dial refuses it
    QString number = row->mobileNo.trimmed();
    if (const QList<qv::FieldNumber> found = qv::numbersInField(number); !found.isEmpty() && !found.first().letters)
        number = found.first().digits();
    if (qv::tel::isMobileNumber(number)) {
        if (const auto where = qv::tel::mobileWhere(number))
            origin = where->origin();
    }
    const QString s = qv::tel::autoDialString(d->GB_setup->setup(), number, origin);
    QString error;
    // Held only around dialNumber(), since a device may serve events while it dials and a customer
    // notice could otherwise change the waiting row in use.
    m_dialingKey = row->key;
    const Dial r = dialNumber(row->theNo, s, error);
    m_dialingKey = 0;
    // The row is not moved in this case: it stays in the waiting list, so a new start takes it up
    // again once the device is ready.
    if (r == Dial::HardFailure) {
        memo(u"异常停止。"_s);
        stopRun();
        return;
    }
    // Must be set before finishCall() can run for this call, which uses it to find the dialed row
    // and to store the record.
    FCurrentCustomID = row->customId;
    try {
        // The error text is filled only for a refused number, so the row shows either that reason
        // or kInProgress.
        m_lists->moveToDialed(*row, error.isEmpty() ? kInProgress : error);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, QString(), e);
    }
    showLists();
    showCounts();
    if (r == Dial::Refused) {
        // nothing was dialed: the run goes on with the next number after the pause
        d->tmrDial->setInterval(qv::tel::nextDialDelayMs(pause()));
        d->tmrDial->start();
        return;
    }
    // callEnded() does not finish a call whose dial command is still out, so it is done here. The
    // row is already in the dialed list by now, where finishCall() marks it as finished.
    if (r == Dial::Ended) {
        finishCall();
        clearConnection();
        return;
    }
    // The timed start of the recording is for links where m_callOn is set. A GSM desk phone is
    // left out because it reports the connection itself, and connected() then starts the
    // recording.
    if (phoneLink() != PhoneLink::IphoneWifi) {
        if (m_call.kind != MobileDialKind::GsmDesk)
            d->tmrAutoRec->start();
    } else {
        d->tmrAutoRec->stop();
    }
    // Posted, not called, so that this tick is over before event() shows the customer.
    if (d->chkShowCustom->isChecked())
        qv::postMessage(this, qv::WM_AUTODIAL_SHOWCUSTOM, qintptr(FCurrentCustomID));
}

// ---- dialing one number ----

TFAutoDial::Dial TFAutoDial::dialNumber(int k, const QString& s, QString& error)
{
    memo(u"正在拨打第"_s + QString::number(k) + u"个号码："_s + s);
    // Has to come before the dial: dialSerial() sets FEnConnectedSXM for the new call, and
    // clearing it later would make event() ignore WM_FWT_CONNECTED.
    clearConnection();
    FCurrentMobileNo = s;
    // Checked before the device is touched. This is the one failure that costs a single number and
    // not the whole run, and the only one that fills error.
    if (!dialable(s)) {
        memo(u"拨打的号码只能为数字，逗号，*，#"_s);
        error = kBadNumber;
        return Dial::Refused;
    }
    auto& dev = qv::devicelink::current();
    dev.SetDialupHandle(this);
    const PhoneLink link = phoneLink();
    Dial r = Dial::HardFailure;
    switch (link) {
    case PhoneLink::Serial:
        r = dialSerial(s);
        break;
    case PhoneLink::AndroidBluetooth: {
        m_call.kind = MobileDialKind::Bluetooth;
        if (!dev.GetBlueIsConnected()) {
            memo(u"您选择了安卓蓝牙连接，但是PC和手机没有连接，请确认蓝牙配对成功，并且手机APP已打开。"_s);
            return Dial::HardFailure;
        }
        QString why;
        if (!dev.DialBlue(QString(), s, why)) {
            memo(u"拨号错误："_s + why);
            return Dial::HardFailure;
        }
        r = Dial::Dialed;
        break;
    }
    case PhoneLink::AndroidWifi:
    case PhoneLink::IphoneWifi:
        r = dialWifi(s);
        break;
    case PhoneLink::Unsupported:
        memo(u"手机拨号支持安卓wifi连接，苹果wifi连接，安卓蓝牙连接，无线固话这四种类型，请在通讯设置里正确设置"_s);
        return Dial::HardFailure;
    }
    if (r == Dial::HardFailure)
        return r;
    if (r == Dial::Dialed) {
        // Over the iPhone link m_callOn stays false, so there is no hang-up button, and
        // callEnded() finishes such a call without looking at the flag.
        if (link != PhoneLink::IphoneWifi) {
            setCallOn(true);
            d->BB_hangUp->setFocus();
        } else {
            setCallOn(false);
        }
    }
    // A provisional start, the moment of dialing. connected() and startRecording() replace it with
    // a later one when they run.
    m_call.begin = qv::Clock::now();
    return r;
}

// Dials through the serial port. Without a linked device the run stops; a final answer from the
// device gives Ended, and the run goes on. With NotDialed the call still counts as on, so the run
// waits for its end or for the hang-up.
TFAutoDial::Dial TFAutoDial::dialSerial(const QString& s)
{
    auto& dev = qv::devicelink::current();
    if (!dev.getMobileLinked()) {
        memo(u"您没有连接手机或者无线话机。"_s);
        return Dial::HardFailure;
    }
    const bool cdma = d->GB_setup->cdmaDeskPhone();
    const bool gsm = d->GB_setup->gsmDeskPhone();
    if (!cdma && !gsm)
        memo(u"如果是通过usb连接无线固话，请勾选本窗口右下角CDMA无线固话或者GSM无线固话复选框。"_s);
    const qv::tel::SerialDial dial = qv::tel::serialDial(s, cdma, gsm);
    if (!dial.memo.isEmpty())
        memo(dial.memo);
    m_call.kind = dial.kind;
    // Opens the way for WM_FWT_CONNECTED, which event() heeds only while this flag is set.
    FEnConnectedSXM = dial.kind == MobileDialKind::GsmDesk;
    // While this is true callEnded() only notes the end in m_endedDuringDial. The flag is cleared
    // before each command so that an earlier call's end does not count for this one.
    m_dialOut = true;
    m_endedDuringDial = false;
    const auto answer = dev.dialMobile(dial.command);
    m_dialOut = false;
    using Answer = qv::devicelink::DialServices::DialAnswer;
    if (answer == Answer::Ended || answer == Answer::Refused || m_endedDuringDial) {
        // busy, no dial tone, refused ...: over before it began; the run goes on after it is finished
        if (!m_endedDuringDial)
            memo(u"未接通。"_s);
        // Sets a reported value of zero, which differs from the empty one left by reset(). It also
        // replaces whatever takeReport() stored while the command was out.
        m_call.reported = 0;
        dev.SetDialupHandle(nullptr);
        return Dial::Ended;
    }
    // the call can be hung up whatever the answer
    setCallOn(true);
    return answer == qv::devicelink::DialServices::DialAnswer::Ok ? Dial::Dialed : Dial::NotDialed;
}

// Dials over the WLAN with the phone chosen in the box, after moving on to the next phone when its
// turn has come. Each failure here stops the run, as the next number would meet the same missing
// phone or connection.
TFAutoDial::Dial TFAutoDial::dialWifi(const QString& s)
{
    auto& dev = qv::devicelink::current();
    m_call.kind = MobileDialKind::Wifi;
    if (!dev.GetMobileHandOk()) {
        memo(u"没有手机通过wifi连接到PC。"_s);
        return Dial::HardFailure;
    }
    const int phones = d->cbWifiMobile->count();
    const qv::tel::PhoneTurn turn = qv::tel::nextPhoneTurn(FCurrDialedNum, d->chkMult->isChecked(),
                                                           d->SE_numEvery->value(), phones,
                                                           d->cbWifiMobile->currentIndex());
    if (turn.switched) {
        d->cbWifiMobile->setCurrentIndex(turn.index);
        memo(u"已拨打"_s + QString::number(turn.dialedBefore) + u"通电话，连接下一部手机："_s +
             d->cbWifiMobile->currentText());
    }
    // An empty choice gets one refill of the list; the text is then read again, and the run stops
    // if it is still empty.
    if (d->cbWifiMobile->currentText().isEmpty())
        fillWifiMobiles();
    const QString phone = d->cbWifiMobile->currentText();
    if (phone.isEmpty()) {
        memo(u"请选择拨号的手机。"_s);
        return Dial::HardFailure;
    }
    QString error;
    if (!dev.DialWifi(phone, s, error)) {
        memo(u"拨号错误，请确保手机已和PC握手并且没有断开："_s + error);
        return Dial::HardFailure;
    }
    d->GB_setup->takeDialedMobile(phone);
    return Dial::Dialed;
}

// ---- the call-state messages ----

bool TFAutoDial::event(QEvent* e)
{
    const auto type = static_cast<int>(e->type());
    if (type < QEvent::User)
        return QDialog::event(e);
    // Null when the event is of another class, so each use of the parameters below tests it first.
    const auto* m = dynamic_cast<qv::WinMessageEvent*>(e);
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
    // Stops the run but does not hang up or finish the call this window may have on.
    case qv::WM_AUTODIAL_INCALL:
        stopRun();
        memo(u"有来电，停止自动连续拨打。"_s);
        return true;
    case qv::WM_AUTODIAL_SHOWCUSTOM:
        if (m && m->wParam != 0)
            showCustomer(qint64(m->wParam));
        return true;
    default:
        return QDialog::event(e);
    }
}

// Restamps the start, so that the time of ringing is not counted from here on. The voice file is
// started only if it is not playing yet, so a second report does not begin it anew.
void TFAutoDial::connected(bool fromDeskPhone)
{
    if (fromDeskPhone)
        FHwGsmConnected = true;
    m_call.begin = qv::Clock::now();
    FIphoneConnected = true;
    if (d->chkAutoRec->isChecked())
        startRecording();
    if (m_autoPlayOffered && d->chkAutoPlay->isChecked() && !m_voice->playing())
        m_voice->start();
    memo(u"接通。"_s);
}

void TFAutoDial::setCallOn(bool on)
{
    m_callOn = on;
    d->BB_hangUp->setEnabled(on);
}

// Starts the recording when no connected message has done so by now. The isRecording() test
// matters: startRecording() would stop a running recording and begin another.
void TFAutoDial::tmrAutoRecTimer()
{
    d->tmrAutoRec->stop();
    if (d->chkAutoRec->isChecked() && m_callOn && !m_rec->isRecording())
        startRecording();
}

// The report is taken first, even while the dial command is out. m_callOn makes sure a call is
// finished once: after BB_hangUpClick() has cleared it, a late end report only clears the
// connection.
void TFAutoDial::callEnded(qintptr wParam, qintptr lParam)
{
    if (const QString line = m_call.takeReport(wParam, lParam); !line.isEmpty())
        memo(line);
    if (m_dialOut) {
        // the device ended the call before the dial command came back: finished then
        m_endedDuringDial = true;
        return;
    }
    if (phoneLink() != PhoneLink::IphoneWifi) {
        if (m_callOn) {
            setCallOn(false);
            finishCall();
        }
    } else {
        finishCall();
    }
    clearConnection();
    qv::devicelink::current().SetDialupHandle(nullptr);
}

void TFAutoDial::BB_hangUpClick()
{
    auto& dev = qv::devicelink::current();
    // Cleared before the device is told to hang up, so that an end reported during the command
    // does not run finishCall() a second time beside the one below.
    setCallOn(false);
    switch (m_call.kind) {
    case MobileDialKind::Wifi:
        qv::tel::wifiHangUp(dev, d->cbWifiMobile->currentText(), [this](const QString& l) { memo(l); });
        break;
    case MobileDialKind::Bluetooth: {
        QString error;
        if (!dev.EndCallBlue(error))
            memo(u"挂断出错。"_s);
        break;
    }
    default:
        qv::tel::serialHangUp(dev, m_call.kind);
        break;
    }
    finishCall();
}

void TFAutoDial::clearConnection()
{
    FIphoneConnected = false;
    FEnConnectedSXM = false;
    FHwGsmConnected = false;
}

// ---- finishing a call ----

void TFAutoDial::finishCall()
{
    // No recording may begin once the call is being finished.
    d->tmrAutoRec->stop();
    try {
        m_lists->setDialedState(FCurrentCustomID, kInProgress, kFinished);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, QString(), e);
    }
    showLists();

    qv::tel::FinishedCall call;
    call.kind = m_call.kind;
    call.iphone = phoneLink() == PhoneLink::IphoneWifi;
    call.connected = FIphoneConnected;
    call.gsmConnected = FHwGsmConnected;
    call.begin = m_call.begin;
    call.reported = m_call.reported;
    if (m_rec->isRecording()) {
        stopRecording();
        call.recorded = true;
        call.recordingTime = d->lblTime->text();
        call.recordingFile = m_rec->fileName();
    } else if (m_rec->stopDue()) {
        stopRecording(); // says why nothing was recorded
    }
    // Taken before the chooser opens, so the seconds it waits for an answer do not enter the
    // call's values. The storing below reads the clock again.
    const QDateTime now = qv::Clock::now();
    const qv::tel::CallRecordValues values = qv::tel::finishedCallRecord(call, now);
    for (const QString& line : values.memo)
        memo(line);

    // the directory first (the chooser may wait), then the call and the filing together
    int chosen = -1;
    if (m_nodes.size() > 1) {
        QStringList names;
        for (const auto& n : m_nodes)
            names << n.name;
        // The chooser runs its own event loop, in which this window can be destroyed. The pointer
        // is null then, and the method leaves without touching a member.
        QPointer<TFAutoDial> self(this);
        qv::ui::Modal<TFSelectMoveNode> chooser(this);
        chooser->setEntries(names);
        chooser->SetDelay(FDealySelec);
        chooser.exec();
        if (!self)
            return;
        if (chooser)
            chosen = chooser->chosenIndex();
    }
    // With a single directory no chooser is shown and chosen stays -1; the same holds when the
    // chooser is gone after exec().
    const auto target = qv::tel::filingTarget(m_nodes, chosen);
    bool stored = false;
    // Without a target, or when the storing fails, no completion is noted and FRetCode keeps its
    // value, but the run still goes on below.
    if (target) {
        try {
            qv::tel::storeAutoDialCall(qv::programDb(), FCurrentCustomID, FCurrentMobileNo, values, target->id,
                                       qv::Clock::now());
            stored = true;
            FRetCode = 1;
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcTelephony, this, u"出错，请联系软件开发商！"_s, e);
        }
    }
    if (stored) {
        memo(u"完成，并将该客户移动到目录：%1"_s.arg(target->name));
        memo(QString());
    }
    // Only now, because the connection flags were copied into the call's values above.
    clearConnection();
    if (m_lists->waitingCount() == 0) {
        memo(u"自动连续拨打全部结束。"_s);
        stopRun();
    } else if (!d->tmrDial->isActive()) {
        // The pause counts from here, after the filing, not from the end of the call. A timer that
        // is already active is left alone.
        d->tmrDial->setInterval(qv::tel::nextDialDelayMs(pause()));
        d->tmrDial->start();
    }
    m_voice->stop();
}

// ---- the recorder ----

bool TFAutoDial::voicePlaying() const { return m_voice->playing(); }

bool TFAutoDial::isRecording() const { return m_rec->isRecording(); }

qv::tel::CallRecorder* TFAutoDial::recorder() const { return m_rec->recorder(); }

// Replaces a recording that is running. The call's start moves to this moment, so the stored call
// and its recording begin together.
void TFAutoDial::startRecording()
{
    if (m_rec->isRecording())
        m_rec->stop(0);
    m_call.begin = qv::Clock::now();
    m_rec->start(QString::number(FCurrentCustomID), 0);
}

void TFAutoDial::stopRecording() { m_rec->stop(0); }

void TFAutoDial::btnRecordClick() { startRecording(); }

void TFAutoDial::btnStopClick() { stopRecording(); }
