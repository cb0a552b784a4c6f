/*
 * Sends dial and hang-up commands to the desk line's devices and the mobile phones, and turns what
 * they report into memo lines and call state for a dialing window. A desk dial passes the string
 * check, then the choice of a route, then AT commands with pauses between them; its result tells
 * the window whether a recording is due. Mobile dials are only prepared here: the string is
 * checked and, for WLAN, a phone chosen, while the dial command is left to the caller. Refusals
 * and device errors go to the memo callback; a call record that cannot be written is logged and
 * shown over the window instead.
 */
#include "DialDevices.h"

#include "CallRecording.h"
#include "DialServices.h"
#include "DialUpRules.h"

#include "Clock.h"
#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WinMessages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

// The hook is a function-local static, built on first use, so it can be set during another file's
// static initialization too. The reference lets setDialPause replace it in place; an empty
// function means the built-in wait.
std::function<void(int)>& dialPauseHook()
{
    static std::function<void(int)> hook;
    return hook;
}

} // namespace

void setDialPause(std::function<void(int ms)> pause) { dialPauseHook() = std::move(pause); }

// ms must not be negative: the cast to unsigned long would make it a huge wait. A hook replaces
// both the event serving and the sleep, so it has to serve events itself where a caller relies on
// them.
void dialPause(int ms)
{
    if (dialPauseHook()) {
        dialPauseHook()(ms);
        return;
    }
    // Pending events run before the sleep because msleep blocks this thread. Their handlers can
    // therefore run in the middle of a dial.
    QCoreApplication::processEvents();
    QThread::msleep(static_cast<unsigned long>(ms));
}

namespace {

// The dial of a checked desk string s through the device kind equip.
DeskDial dialDesk(qv::devicelink::DialServices& dev, const QString& equip, const QString& s, bool offHook,
                  const std::function<void(const QString&)>& memo)
{
    const auto pause = dialPause;
    enum class Via { Library, Fsk, CallerIdBox } via;
    // Without a data module the kind arrives empty and takes this route as well. Only box type 2
    // goes on to dial; the other answers end with their own memo line before a dial command is
    // sent.
    if (equip.isEmpty() || equip == u"USB免驱版专用猫"_s) {
        switch (dev.MyBVCIDGetType()) {
        case 0:
            memo(u"没有检测到来电盒。"_s);
            return DeskDial::Refused;
        case 1:
            memo(u"该来电盒没有拨号功能。"_s);
            return DeskDial::Refused;
        case 3:
            memo(u"该双路来电盒没有拨号功能。"_s);
            return DeskDial::Refused;
        case 2:
            break;
        default:
            memo(u"拨号指令错误。"_s);
            return DeskDial::Refused;
        }
        via = Via::Library;
    } else if (dev.GetFskLinked()) {
        via = Via::Fsk;
    } else if (dev.getCallIdLinked()) {
        via = Via::CallerIdBox;
    } else {
        memo(u"请将专用猫和座机并联后连接至电脑。"_s);
        return DeskDial::Refused;
    }

    switch (via) {
    case Via::Library: {
        if (!offHook) {
            memo(u"请拿起话机或按免提！"_s);
            return DeskDial::NeedsHandset;
        }
        // Four waits of 10 ms make 40 ms, with events served before each one.
        for (int i = 0; i < 4; ++i)
            pause(10);
        const unsigned n = dev.MyBVCIDSendCmd(u"ATDT"_s + s + u'\r');
        // Zero is success here, unlike isOKCallId below, whose answer is true on success.
        if (n != 0) {
            memo(u"拨号指令出错，错误码："_s + QString::number(n));
            return DeskDial::Refused;
        }
        return DeskDial::DoneRecord;
    }
    case Via::CallerIdBox:
        // The box is asked whether it can dial before offHook is looked at, so nobody is told to
        // lift the handset for a box that cannot dial.
        if (!dev.isOKCallId(u"CANDT\r"_s, 6000)) {
            memo(u"该专用猫无拨号功能。"_s);
            return DeskDial::Refused;
        }
        if (!offHook) {
            memo(u"请拿起话机或按免提！"_s);
            return DeskDial::NeedsHandset;
        }
        for (int i = 0; i < 4; ++i)
            pause(10);
        return dev.isOKCallId(u"ATDT"_s + s + u'\r', 6000) ? DeskDial::DoneRecord : DeskDial::Failed;
    // offHook is not looked at on this route: the memo asks for the handset and the dial goes out
    // at once, so NeedsHandset does not come from here.
    case Via::Fsk: {
        memo(u"正在通过Modem进行拨号，请先拿起话机或按免提。"_s);
        // The closing ";" keeps the modem in command mode after dialing, so that it can take the
        // ATH below. The answer is kept in done because the answer to ATH is dropped and must not
        // decide the result.
        const bool done = dev.isOKCallId(u"ATDT"_s + s + u";\r"_s, 15000);
        // Ten waits of 20 ms put 200 ms between the dial's answer and ATH, which is sent after a
        // failed dial too.
        for (int i = 0; i < 10; ++i)
            pause(20);
        // the modem leaves the line to the lifted handset
        dev.isOKCallId(u"ATH\r"_s, 6000);
        return done ? DeskDial::Done : DeskDial::Failed;
    }
    }
    return DeskDial::Failed;
}

} // namespace

// The string is checked before the device kind is read, so a refused one reaches no device. The
// closing memo line is written for Failed, Done and DoneRecord; Refused and NeedsHandset have
// already put their own line there.
DeskDial deskDial(qv::devicelink::DialServices& dev, const QString& s, bool offHook,
                  const std::function<void(const QString&)>& memo)
{
    if (const QString refusal = dialStringRefusal(s); !refusal.isEmpty()) {
        memo(refusal);
        return DeskDial::Refused;
    }
    const QString equip = DM_ADOConn ? DM_ADOConn->getEquip() : QString();
    const DeskDial r = dialDesk(dev, equip, s, offHook, memo);
    if (r == DeskDial::Failed)
        memo(u"拨号指令错误。"_s);
    else if (r == DeskDial::Done || r == DeskDial::DoneRecord)
        memo(u"座机拨号指令完成。"_s);
    return r;
}

// reported follows the latest end message: the other codes clear it, so that length() goes by the
// time since begin and not by the seconds of an earlier call.
QString CallState::takeReport(qintptr wParam, qintptr lParam)
{
    if (wParam == qv::kDialEndDeviceLost) {
        reported.reset();
        return u"USB链接已经断开！！"_s;
    }
    if (wParam != 10) {
        reported.reset();
        return {};
    }
    // An lParam of 0 is kept as a report of 0 seconds, which differs from no report at all. A
    // negative one is kept too, but length() then goes by the clock.
    reported = qint64(lParam);
    return reportedLengthLine(lParam);
}

std::optional<QString> startMobileDial(qv::devicelink::DialServices& dev, CallState& call, const QString& text,
                                       const std::function<void(const QString&)>& memo)
{
    // Cleared before the check, so even a refused text leaves no seconds of the earlier call
    // behind.
    call.reported.reset();
    dev.SetDialupHandle(nullptr);
    const QString s = text.trimmed();
    if (const QString refusal = dialStringRefusal(s); !refusal.isEmpty()) {
        memo(refusal);
        return std::nullopt;
    }
    return s;
}

std::optional<QString> wifiDialPhone(qv::devicelink::DialServices& dev, QComboBox* phones,
                                     const std::function<void()>& fill,
                                     const std::function<void(const QString&)>& memo)
{
    if (!dev.GetMobileHandOk()) {
        memo(u"没有手机通过wifi连接到PC。"_s);
        return std::nullopt;
    }
    // fill runs only when nothing is chosen, so a phone the user picked is kept. The text is read
    // again afterwards because fill may have found no phone.
    if (phones->currentText().isEmpty())
        fill();
    const QString phone = phones->currentText();
    if (phone.isEmpty()) {
        memo(u"请选择拨号的手机。"_s);
        return std::nullopt;
    }
    return phone;
}

std::optional<qint64> writeDialRecord(QWidget* window, std::optional<qint64> customId, const QString& dial,
                                      const QString& direction)
{
    try {
        // Only a DbError becomes none; other exceptions pass to the caller.
        return recordDial(qv::programDb(), customId, dial, direction, qv::Clock::now());
    } catch (const qv::db::DbError& e) {
        qCWarning(lcTelephony).noquote() << "call record not written:" << e.text();
        qv::hintError(u"Error code 004:"_s + e.text(), window);
        return std::nullopt;
    }
}

void serialHangUp(qv::devicelink::DialServices& dev, MobileDialKind kind)
{
    dev.SetDialupHandle(nullptr);
    dev.OnlyAtCmd(kind == MobileDialKind::CdmaDesk ? u"AT+CALLEND\r"_s : u"ATH0\r"_s);
}

bool handsetMessage(int type, bool& offHook, QPushButton* deskDial, const std::function<void()>& dial,
                    const std::function<void()>& onHook)
{
    switch (type) {
    case qv::WM_TEL_OFFHOOK: {
        // the handset lifted, not a repeat of the message: the desk string is dialed
        const bool lifted = !offHook;
        // Set before dial runs, since the box routes of deskDial need a lifted handset. dialPause
        // also serves events, and a repeated WM_TEL_OFFHOOK handled during the dial then finds
        // offHook true and does not dial again.
        offHook = true;
        if (lifted)
            dial();
        deskDial->setEnabled(false);
        return true;
    }
    case qv::WM_TEL_ONHOOK:
        offHook = false;
        deskDial->setEnabled(true);
        onHook();
        return true;
    default:
        return false;
    }
}

WifiHangUp wifiHangUp(qv::devicelink::DialServices& dev, const QString& phone,
                      const std::function<void(const QString&)>& memo)
{
    if (!dev.GetMobileHandOk()) {
        memo(u"没有手机通过wifi连接到PC。"_s);
        return WifiHangUp::Refused;
    }
    if (phone.isEmpty()) {
        memo(u"请选择拨号的手机。"_s);
        return WifiHangUp::Refused;
    }
    // An old app version only gets the hint; the hang-up is still tried and EndCallWifi decides
    // the result.
    const QString version = dev.GetWifiApp();
    if (wifiAppCannotHangUp(version))
        memo(u"手机端工具2.6及以上版本可以点按钮挂断手机，您安装的版本是："_s + version);
    QString error;
    if (!dev.EndCallWifi(phone, error)) {
        memo(error);
        return WifiHangUp::Failed;
    }
    return WifiHangUp::Done;
}

QString reportedLengthLine(qint64 t)
{
    if (t < 0)
        return u"通话时长："_s + QString::number(t);
    if (t > 0)
        return u"通话时长："_s + elapsedText(t, regionalLongTimeFormat());
    return u"未接通。"_s;
}

void appendMemoLine(QPlainTextEdit* memo, const QString& line)
{
    // appendPlainText starts a new paragraph itself, so one closing line break is dropped. It is
    // just one: "a\r\n\r\n" becomes "a\n\n", then "a\n", and still shows an empty line below the
    // a.
    QString l = line;
    l.replace(u"\r\n"_s, u"\n"_s);
    if (l.endsWith(u'\n'))
        l.chop(1);
    memo->appendPlainText(l);
}

void fillWifiMobiles(QComboBox* box, QLabel* label, const QStringList& names, const QString& storedDefault)
{
    if (names.size() == 1) {
        box->clear();
        box->addItem(names.first());
        box->setCurrentIndex(0);
        box->setEnabled(false);
        label->setEnabled(false);
    } else if (names.size() > 1) {
        box->clear();
        box->addItems(names);
        // indexOf gives -1 for a default that is not online, which picks entry 0; with the names
        // A, B, C and the default C it gives 2. The match is exact, case included.
        const qsizetype stored = names.indexOf(storedDefault);
        box->setCurrentIndex(stored >= 0 ? static_cast<int>(stored) : 0);
        box->setEnabled(true);
        label->setEnabled(true);
    }
}

} // namespace qv::tel
