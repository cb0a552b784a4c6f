#pragma once
// The dialing steps both dialing windows share (TFDialUp, TFOnlyDial): the desk
// line's dial through the caller-ID device the settings name, the start of a mobile
// dial and its WLAN phone, the call's state, the call record of a dial, the desk
// handset's messages, and the WLAN phone choice filled from the online phones.
#include "DialUpRules.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace qv::devicelink {
class DialServices;
}

namespace qv::tel {

enum class DeskDial {
    Refused,      // no device that dials, or the box refused: the memo says why
    NeedsHandset, // "请拿起话机或按免提！": the boxes dial on a lifted handset only
    Done,         // the modem dialed (not recorded: the handset has the line)
    DoneRecord,   // a box dialed: the recorder starts
    Failed,       // the command was not answered OK
};

// Dials the desk string s (trimmed) of a window: a string dialStringRefusal refuses is
// Refused with its refusal. The caller-ID device kind is the data module's getEquip:
// empty or "USB免驱版专用猫" is the caller-ID library's box, else the FSK modem when
// linked, else the dedicated box when linked. Every refusal goes to memo, and after a
// dial "座机拨号指令完成。" (Done, DoneRecord) or "拨号指令错误。" (Failed); the waits
// between commands go through dialPause.
DeskDial deskDial(qv::devicelink::DialServices& dev, const QString& s, bool offHook,
                  const std::function<void(const QString&)>& memo);

// The state of a dialing window's call: the kind of the last mobile dial
// (FMombileType), the call's start (FMobileBeginTime) and the seconds the device
// reported at its end (FMsgCallTime).
struct CallState {
    MobileDialKind kind = MobileDialKind::None;
    QDateTime begin;
    std::optional<qint64> reported;

    // The end message's report (WM_DIAL_CALLEND): with wParam 10, lParam is the call's
    // seconds; they are kept and their memo line (reportedLengthLine) returned. With
    // kDialEndDeviceLost the device went away: the call's time counts until then, and
    // the line says the link is gone. Any other end forgets the report and returns an
    // empty line.
    QString takeReport(qintptr wParam, qintptr lParam);
    // The call's length up to now; reported seconds (0 or more) win.
    CallLength length(const QDateTime& now) const { return callLength(begin, now, reported); }
};

// The start of a window's mobile dial of text (trimmed): the last reported length
// forgotten, the call-state messages sent to no window, the string checked. The string
// to dial; none when it is refused (the refusal goes to memo).
std::optional<QString> startMobileDial(qv::devicelink::DialServices& dev, CallState& call, const QString& text,
                                       const std::function<void(const QString&)>& memo);

// The phone a WLAN dial goes through: without the phone app's handshake
// "没有手机通过wifi连接到PC。"; else the phone chosen in phones, the list filled first
// (fill) when nothing is chosen; without one "请选择拨号的手机。". None when there is no
// phone to dial through (nothing was sent).
std::optional<QString> wifiDialPhone(qv::devicelink::DialServices& dev, QComboBox* phones,
                                     const std::function<void()>& fill,
                                     const std::function<void(const QString&)>& memo);

// The call record of a window's dial (recordDial): a failure is logged and shown over
// window as "Error code 004:" and the error. The TelRecordID; none when not written.
std::optional<qint64> writeDialRecord(QWidget* window, std::optional<qint64> customId, const QString& dial,
                                      const QString& direction);

// The hang-up of a call dialed through the serial port: "AT+CALLEND" for a CDMA desk
// phone, else "ATH0". The window stops hearing the device first: its answers to the
// hang-up end no call (the window writes the call's end itself).
void serialHangUp(qv::devicelink::DialServices& dev, MobileDialKind kind);

// The desk handset's messages to a dialing window. WM_TEL_OFFHOOK: offHook set, and
// when the handset was down till then, dial (the window's desk dial, as its button
// does: the desk string dialed at once), then the desk dial button off. WM_TEL_ONHOOK:
// offHook cleared, the button on, then onHook (the window stops a running recording).
// False for any other message type.
bool handsetMessage(int type, bool& offHook, QPushButton* deskDial, const std::function<void()>& dial,
                    const std::function<void()>& onHook);

// Serves events, then waits ms: the desk line's devices need the time between
// commands. Tests set their own (serving events without the wait); nullptr goes back.
void dialPause(int ms);
void setDialPause(std::function<void(int ms)> pause);

// The phone app's hang-up through the chosen phone: without the handshake
// "没有手机通过wifi连接到PC。" and without a phone "请选择拨号的手机。" (Refused); the hint of
// the old app versions; EndCallWifi's error text when it fails (Failed).
enum class WifiHangUp { Refused, Failed, Done };
WifiHangUp wifiHangUp(qv::devicelink::DialServices& dev, const QString& phone,
                      const std::function<void(const QString&)>& memo);

// The memo line of the call's seconds the device reported: "通话时长：" and t (below
// zero as a number, else in the regional long time format), or "未接通。" for 0.
QString reportedLengthLine(qint64 t);

// A line of a dialing window's status memo ("\r\n" inside as line breaks).
void appendMemoLine(QPlainTextEdit* memo, const QString& line);

// "默认拨号手机(Wifi)": one online phone is chosen and the choice stays disabled; with
// more, all are listed and the stored default (else the first) chosen; with none
// the list stays as it is.
void fillWifiMobiles(QComboBox* box, QLabel* label, const QStringList& names, const QString& storedDefault);

} // namespace qv::tel
