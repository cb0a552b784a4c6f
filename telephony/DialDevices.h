#pragma once
// The dialing steps both dialing windows share (TFDialUp, TFOnlyDial): the desk
// line's dial through the caller-ID device the settings name, and the WLAN phone
// choice filled from the online phones.
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;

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

// Dials the checked desk string s. equip is the caller-ID device kind (getEquip):
// empty or "USB免驱版专用猫" is the caller-ID library's box, else the FSK modem when
// linked, else the dedicated box when linked. Every refusal goes to memo; the waits
// between commands go through dialPause.
DeskDial deskDial(qv::devicelink::DialServices& dev, const QString& equip, const QString& s, bool offHook,
                  const std::function<void(const QString&)>& memo);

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
