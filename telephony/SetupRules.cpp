/*
 * Supplies the lists, presets and checks for the communication settings, and looks up addresses
 * and serial ports on this machine. Kinds and ports are compared as text with the shared
 * constants, so the lists, presetFor and checkForSave must keep using the same ones. An address
 * typed for the phone is parsed by phoneAddress and can then be held against each entry of
 * localAddresses with sameNetwork, or tried with tcpProbe. The replaceable address source is the
 * one setting kept here between calls.
 */
#include "SetupRules.h"

#include "ComPortMap.h"

#include <QEventLoop>
#include <QHash>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace qv::tel::setup {

QStringList portItems()
{
    QStringList items{kClosed};
    for (int n = 1; n <= 100; ++n)
        items << u"COM"_s + QString::number(n);
    return items;
}

QStringList rateItems()
{
    return {u"1200"_s, u"2400"_s, u"4800"_s, u"9600"_s, u"19200"_s, u"38400"_s, u"57600"_s, u"115200"_s};
}

QStringList mobileKinds() { return {kKindNormal, kKindAndroidWifi, kKindIphoneWifi, kKindBluetooth}; }

QStringList equipKinds() { return {kEquipDedicated, kEquipFsk, kEquipMultiLine, kEquipUsb}; }

EquipPreset presetFor(const QString& equip)
{
    if (equip == kEquipDedicated)
        return {u"1200"_s, std::nullopt};
    if (equip == kEquipFsk)
        return {u"57600"_s, std::nullopt};
    // An empty rate is a preset value, unlike nullopt, which means that nothing is preset. An
    // unknown kind falls through to two nullopts.
    if (equip == kEquipMultiLine)
        return {QString(), std::nullopt};
    if (equip == kEquipUsb)
        return {QString(), kClosed};
    return {};
}

std::optional<Refusal> checkForSave(ComSetup& v, bool blueChosen, const QString& localBtAddress)
{
    if (v.mobileType == kKindAndroidWifi && v.randCode.trimmed().isEmpty())
        return Refusal{u"您选择的手机类型为安卓(Wifi)，请设置Wifi认证码 。"_s, MbIcon::Information, u"edtRandCode"_s};
    // This runs before the port and device checks, so the address is already cleared in v even if
    // one of those then refuses.
    if (v.mobileType != kKindBluetooth) {
        v.blueAddress.clear();
    } else {
        if (!blueChosen)
            return Refusal{u"您选择的手机类型为安卓蓝牙，请设置要配对的蓝牙（手机） 。"_s, MbIcon::Warning,
                           u"cbbBlueList"_s};
        if (v.blueAddress.isEmpty())
            return Refusal{u"您选择的手机类型为安卓蓝牙，但是手机蓝牙地址为空 。"_s, MbIcon::Warning,
                           u"cbbBlueList"_s};
        // The prefix is 15 characters long and in upper case, hence left(15) and toUpper. An
        // unknown, empty adapter address skips the check.
        if (!localBtAddress.isEmpty() && localBtAddress.left(15).toUpper() == kSharedBluePrefix)
            return Refusal{u"您使用的USB蓝牙适配器地址不唯一，请用蓝牙地址修改软件修改！"_s, MbIcon::Warning, {}};
    }
    // Two ports that are both empty or both "关闭" may be equal; COM3 chosen twice is refused.
    if (v.comport == v.comport2 && !v.comport.isEmpty() && v.comport != kClosed)
        return Refusal{u"手机连接端口和座机来电端口是不同的资源，不能相同。"_s, MbIcon::Warning, {}};
    if (v.equip == kEquipMultiLine)
        return Refusal{u"该版本不支持多路接收盒。"_s, MbIcon::Warning, u"cbbEquip"_s};
    if (v.equip == kEquipDedicated && v.rate2 != u"1200"_s)
        return Refusal{u"专用猫的速率请选择1200。"_s, MbIcon::Warning, u"cbbTelRate"_s};
    // Reached only when every check has passed. A path of several blanks also shrinks to one.
    if (v.recordPath.trimmed().isEmpty())
        v.recordPath = u" "_s;
    return std::nullopt;
}

// ---- addresses ----

namespace {

QList<LocalAddress> systemAddresses()
{
    QList<LocalAddress> out;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // An interface with two IPv4 addresses gives two entries; IPv6 ones are dropped.
        for (const QNetworkAddressEntry& e : nic.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                out.push_back({e.ip().toString(), e.prefixLength()});
    }
    return out;
}

LocalAddressSource& sourceSlot()
{
    // Returned by reference, so the setter and the reader share this one object. It starts empty,
    // which makes localAddresses ask the system.
    static LocalAddressSource source;
    return source;
}

} // namespace

void setLocalAddressSource(LocalAddressSource source) { sourceSlot() = std::move(source); }

QList<LocalAddress> localAddresses() { return sourceSlot() ? sourceSlot()() : systemAddresses(); }

QStringList noteLines(const QList<LocalAddress>& addresses)
{
    QStringList lines{u"如果连接手机，手机和本"_s, u"机必须是同一网段，也就"_s, u"是本机的IP的第三位和手"_s,
                      u"机IP的第三位必须是相同"_s, u"的。本机IP："_s};
    for (const LocalAddress& a : addresses)
        lines << a.ip;
    return lines;
}

std::optional<QHostAddress> phoneAddress(const QString& text)
{
    static const QRegularExpression pattern(uR"(^(\d{1,3}\.\d{1,3}\.\d{1,3}\.)\d+$)"_s);
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QHostAddress a(text);
    if (a.isNull() || a.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return a;
}

bool sameNetwork(const QHostAddress& phone, const LocalAddress& local)
{
    const QHostAddress mine(local.ip);
    if (mine.protocol() != QAbstractSocket::IPv4Protocol || phone.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const int bits = local.prefixLength >= 0 && local.prefixLength <= 32 ? local.prefixLength : 24;
    return phone.isInSubnet(mine, bits);
}

QString tcpProbe(const QHostAddress& address, quint16 port, int timeoutMs)
{
    QTcpSocket socket;
    // The local loop lets the call wait while events are still handled, so other slots of the
    // calling thread can run before it returns.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QString error;
    bool done = false;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&] {
        error = socket.errorString();
        done = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        error = u"Connection timed out"_s;
        loop.quit();
    });
    socket.connectToHost(address, port);
    // A failure may be signalled inside connectToHost, and a quit before exec has no effect; done
    // prevents waiting for the timeout in that case.
    if (socket.state() != QAbstractSocket::ConnectedState && !done) {
        timer.start(timeoutMs);
        loop.exec();
    }
    socket.abort();
    return error;
}

// ---- serial devices ----

QList<SerialDevice> serialDevices()
{
    QHash<QString, QString> names; // device -> the first COM name given to it
    // Counting down makes the lowest number win, since insert overwrites: a device mapped to both
    // COM12 and COM3 ends as COM3.
    for (int n = 100; n >= 1; --n)
        if (const QString device = comPortDevice(n); !device.isEmpty())
            names.insert(device, u"COM"_s + QString::number(n));
    QList<SerialDevice> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialDevice d;
        d.path = info.systemLocation();
        // The lookup needs exactly the same path text; a device without a mapping gets an empty
        // name but is still listed.
        d.comName = names.value(d.path);
        QStringList about;
        if (!info.description().isEmpty())
            about << info.description();
        if (!info.manufacturer().isEmpty())
            about << info.manufacturer();
        d.description = about.join(u", "_s);
        out.push_back(d);
    }
    return out;
}

} // namespace qv::tel::setup
