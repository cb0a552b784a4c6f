#pragma once
// The rules of the communication settings window below it: the lists it offers,
// the presets of the caller-ID device kinds, the checks before a save, the local
// addresses and whether a phone is in the same network as this computer, the TCP
// probe of the iPhone test, and the serial devices of this machine.
#include "ComSetup.h"
#include "MsgBox.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv::tel::setup {

inline const QString kClosed = QStringLiteral("关闭");
inline const QString kKindNormal = QStringLiteral("常规");
inline const QString kKindAndroidWifi = QStringLiteral("安卓(Wifi)");
inline const QString kKindIphoneWifi = QStringLiteral("苹果(Wifi)");
inline const QString kKindBluetooth = QStringLiteral("安卓蓝牙");
inline const QString kEquipDedicated = QStringLiteral("专用猫");
inline const QString kEquipFsk = QStringLiteral("普通FSK猫");
inline const QString kEquipMultiLine = QStringLiteral("多路接收盒");
inline const QString kEquipUsb = QStringLiteral("USB免驱版专用猫");
// The adapter address prefix that many USB Bluetooth adapters share.
inline const QString kSharedBluePrefix = QStringLiteral("00:1A:7D:DA:71:");

// "关闭", then "COM1" ... "COM100".
QStringList portItems();
// "1200" ... "115200".
QStringList rateItems();
QStringList mobileKinds();
QStringList equipKinds();

// What choosing a caller-ID device kind presets: the rate and the port, where set.
struct EquipPreset {
    std::optional<QString> rate;
    std::optional<QString> port;
};
EquipPreset presetFor(const QString& equip);

// A refused save: the message, its icon and the control (object name) to focus.
struct Refusal {
    QString text;
    MbIcon icon = MbIcon::Warning;
    QString focus;
};
// The checks before a save, in their order. Passing, the values are made ready to
// write: the Bluetooth address cleared for every phone kind but "安卓蓝牙", an empty
// recording folder made one blank. blueChosen: a paired device is chosen in the
// list; localBtAddress: the local adapter's address (empty when unknown).
std::optional<Refusal> checkForSave(ComSetup& values, bool blueChosen, const QString& localBtAddress);

// ---- addresses ----

// A local IPv4 address with the prefix length of its network (-1: not known).
struct LocalAddress {
    QString ip;
    int prefixLength = -1;
};
using LocalAddressSource = std::function<QList<LocalAddress>()>;
// The machine's addresses: those of the interfaces that are up and not loopback;
// a replaced source (tests) until reset with nullptr.
void setLocalAddressSource(LocalAddressSource source);
QList<LocalAddress> localAddresses();

// The note of the settings window: its fixed lines, then one line a local address.
QStringList noteLines(const QList<LocalAddress>& addresses);

// The phone's address when the text is one ("192.168.1.5"); nullopt when it is not.
std::optional<QHostAddress> phoneAddress(const QString& text);
// Whether the phone is in the network of the local address: the leading bits of
// the local address's prefix length agree (/24 when the length is not known).
bool sameNetwork(const QHostAddress& phone, const LocalAddress& local);

// Connects by TCP to the address and port and disconnects at once; the socket's
// error text when it did not connect within timeoutMs, else empty.
QString tcpProbe(const QHostAddress& address, quint16 port, int timeoutMs);

// ---- serial devices ----

struct SerialDevice {
    QString comName;     // "COM3" when ComPorts.ini (or its defaults) names the device, else empty
    QString path;        // "/dev/ttyUSB2"
    QString description; // the system's description and maker
};
// The serial devices of this machine, each with the COM name it has in the settings.
QList<SerialDevice> serialDevices();

} // namespace qv::tel::setup
