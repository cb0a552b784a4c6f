#pragma once
// The datagram link to the phone app over the WLAN (PhoneUdpMsg on UDP port 30888),
// owned by the device window TFSmsState. It finds the phones on the network, keeps
// the list of online phones kMT_OnlineMobile, asks a phone to dial, to hang up or to
// hand over its SMS, phone book or call log, and passes call states to the
// registered dialing window (WM_DIAL_* messages) and incoming calls to its owner.
//
// Everything runs on the UI thread; only kMT_OnlineMobile may be read elsewhere
// (under its lock).
//
// Use by the device window:
//   link->setCurrentCode(DM.getRandcode()); link->setPhoneKind(DM.getMobileType());
//   auto r = link->StartService(networkPresent);   // bring-up of a WLAN phone kind
//   if (!r.error.isEmpty()) show r.error in a box;  append r.memo to the status memo
//   connect logLine -> status memo, phoneStatusChanged -> status bars (phone part),
//           incomingCall -> screen pop;
//   at destruction: if (link->wlanReady()) ByeToMobile(); StopService(); SaveMobileHis().
//
// Safety: a datagram that is not cipher text, deciphers to no message of the phone,
// carries another pairing code (or the user set none), has a field that does not fit
// or, other than a hello, comes from an address that is not an online phone's, is
// dropped and counted (droppedCount) without any effect. The pairing code and the
// fields are compared as plain text. A number from the phone reaches the screen pop
// only when qv::isPhoneNumber accepts it; a number to dial is sent only when it does.
#include "OnlineMobiles.h"
#include "PhoneUdpMsg.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <mutex>

class QTimer;
class QUdpSocket;

class TPhoneUdpLink : public QObject {
    Q_OBJECT
public:
    explicit TPhoneUdpLink(QObject* parent = nullptr);
    ~TPhoneUdpLink() override;

    // ---- set-up (defaults are those of the program; tests bind to loopback) ----
    // The address the service binds to: every IPv4 address by default.
    void setBindAddress(const QHostAddress& address) { m_bindAddress = address; }
    // The port the service binds to (30888; 0 takes a free port).
    void setServicePort(quint16 port) { m_servicePort = port; }
    // The port every datagram is sent to (30888).
    void setPhonePort(quint16 port) { m_phonePort = port; }
    quint16 phonePort() const { return m_phonePort; }
    // The current code sent as RAND and required in every message received: the
    // WLAN pairing code of the communication settings.
    void setCurrentCode(const QString& code) { m_code = code; }
    const QString& currentCode() const { return m_code; }
    // The phone link kind ("安卓(Wifi)", "苹果(Wifi)" ...): chooses the dial time-out text.
    void setPhoneKind(const QString& kind) { m_phoneKind = kind; }
    // The datagram key; the user setting (qv::phonelink::datagramKey) by default.
    void setDatagramKey(const QByteArray& key) { m_key = key; }
    // The folder of MobileHis.ini; the program folder by default.
    void setProgramFolder(const QString& folder) { m_folder = folder; }
    QString mobileHisPath() const;

    // The local IPv4 addresses that discovery broadcasts on: by default those of the
    // interfaces that are up, running and not loopback.
    using AddressSource = std::function<QList<QHostAddress>()>;
    void setLocalAddressSource(AddressSource source) { m_addresses = std::move(source); }
    // Writes one datagram; false with the reason on failure. By default through the
    // bound service.
    using DatagramWriter = std::function<bool(const QByteArray& payload, const QHostAddress& to, quint16 port,
                                              QString* error)>;
    void setDatagramWriter(DatagramWriter writer) { m_writer = std::move(writer); }
    bool writeThroughService(const QByteArray& payload, const QHostAddress& to, quint16 port, QString* error);
    // The waits of a dial and of the sends to every phone: the given milliseconds,
    // serving events all the while.
    using Pause = std::function<void(int ms)>;
    void setPause(Pause pause) { m_pause = std::move(pause); }
    // The beep when a phone comes online or goes offline.
    void setBeeper(std::function<void()> beep) { m_beep = std::move(beep); }

    // ---- the service ----
    struct StartReport {
        bool bound = false;
        QString error; // the socket's error, for a message box, when not bound
        QString memo;  // the bring-up's memo text
    };
    // Start of the service for a WLAN phone kind: binds and, with a network, starts
    // discovery (wlanReady).
    StartReport StartService(bool networkPresent);
    bool BindUdpService(quint16 port, QString* error);
    void StopService();
    bool wlanReady() const { return m_wlanReady; }
    bool serviceBound() const;
    quint16 boundPort() const;

    // ---- operations of the device window ----
    void HandToMobile();
    void SendUdpMsg(const QString& AIp, const QString& AUdpMsg);
    void SendCmdToMobile(int ACmd, const QString& AIp, const QString& AMsg);
    void BroadToMobile(int ACmd, const QString& AMsg);
    void ByeToMobile();
    bool DialWifi(const QString& AMobileName, const QString& ANum, QString& ErrMsg);
    bool DirectDialWifi(const QString& AMobileName, const QString& ANum);
    bool EndCallWifi(const QString& AMobileName, QString& ErrMsg);

    bool GetMobileHandOk() const { return m_handOk; }
    QString GetLastIp() const { return FLastIp; }
    QString GetWifiApp() const { return FWifiAppver; }
    bool getEnreadSms() const { return GIsDownSmsOk; }
    bool getDisreadSms() const { return GCancelDownSmsOk; }
    bool getEnreadPb() const { return GIsDownPbOk; }
    bool getDisreadPb() const { return GCancelDownPbOk; }
    bool getEnreadCalls() const { return GIsDownCallsOk; }
    bool getDisreadCalls() const { return GCancelDownCallsOk; }
    void setReadSmsFalse() { GIsDownSmsOk = GCancelDownSmsOk = false; }
    void setReadPbFalse() { GIsDownPbOk = GCancelDownPbOk = false; }
    void setReadCallsFalse() { GIsDownCallsOk = GCancelDownCallsOk = false; }

    // The dialing window that receives the call states; nullptr unregisters. The
    // mobile port's reader posts to it too and forgets it after a call end.
    void SetDialupHandle(QObject* window) { FDialupHandle = window; }
    QObject* dialupHandle() const { return FDialupHandle; }

    // The dispatcher of a message text from a phone. AIp is the sender's address;
    // empty for a message of the Bluetooth link, which checks its peer itself.
    void DealUdpMsg(const QString& AIp, const QString& AText);
    // A received datagram payload, as the service's read event hands it on.
    void ReadDatagram(const QByteArray& payload, const QString& senderIp);

    // The online phones, and the phone part of the device status line.
    TOnlineMobileTable kMT_OnlineMobile;
    void AddOnlineMobile(const QString& AIp, const QString& AName);
    void RemoveOnlineMobile(const QString& AName);
    void ShowOnlineMobiles();

    // Known phone addresses (KM_MobileHis, MobileHis.ini).
    void LoadMobileHis();
    void AddMobileHis(const QString& AIp);
    void SaveMobileHis();
    QStringList knownAddresses() const;
    bool mobileHisChanged() const { return FMobileHisChanged; }

    QStringList GetLocalIpList() const;

    // ---- state, for the windows and for tests ----
    int discoveryCount() const { return m_discoveryCount; }
    int testCount() const { return FTestCount; }
    int dialReturnCode() const { return FDialReturnCode; }
    // Before a dial over another link (Bluetooth): no answer yet.
    void resetDialResult()
    {
        FDialReturnCode = 0;
        FDialLastError.clear();
    }
    QString dialLastError() const { return FDialLastError; }
    QString lastHelloIp() const { return m_lastHelloIp; }
    int droppedCount(qv::phonelink::DropReason reason) const { return m_dropped[static_cast<int>(reason)]; }
    int droppedTotal() const;

    QTimer* tmr_Hand = nullptr; // discovery, 2000 ms
    QTimer* TmtBeep = nullptr;  // beep after a phone came or went, 1000 ms

public slots:
    void tmr_HandTimer();
    void TmtBeepTimer();

signals:
    // A line for the status memo of the device window.
    void logLine(const QString& line);
    // The phone part of the device status line ("手机未连接；" or names + "已连接；").
    void phoneStatusChanged(const QString& phonePart);
    // A call arrives on a phone; the number is empty or a phone number.
    void incomingCall(const QString& number);
    void datagramDropped(qv::phonelink::DropReason reason, const QString& senderIp);
    // A message of the Bluetooth handshake or SMS (codes 900, 906, 907, 912, 914),
    // for the Bluetooth link.
    void blueMessage(int code, const QString& argument, const QString& equip);

private slots:
    void IdUDPServer1UDPRead();

private:
    void dispatch(const QString& ip, const qv::phonelink::PhoneUdpMsg& msg);
    void drop(qv::phonelink::DropReason reason, const QString& ip);
    void hello(const QString& ip, const qv::phonelink::PhoneUdpMsg& msg, bool answer);
    void postToDialWindow(int msg, qintptr wParam = 0, qintptr lParam = 0);
    std::optional<QString> findPhone(const QString& name);
    QString dialTimeoutText() const;

    QUdpSocket* IdUDPServer1 = nullptr;
    QHostAddress m_bindAddress{QHostAddress::AnyIPv4};
    quint16 m_servicePort = qv::phonelink::kPhonePort;
    quint16 m_phonePort = qv::phonelink::kPhonePort;
    QString m_code;
    QString m_phoneKind;
    QByteArray m_key;
    QString m_folder;
    AddressSource m_addresses;
    DatagramWriter m_writer;
    Pause m_pause;
    std::function<void()> m_beep;

    bool m_wlanReady = false;
    bool m_handOk = false;
    int m_discoveryCount = 0;
    QString m_lastHelloIp;
    int FTestCount = 0;
    int FDialReturnCode = 0;
    QString FDialLastError;
    QString FLastIp;
    QString FWifiAppver;
    bool GIsDownSmsOk = false, GCancelDownSmsOk = false;
    bool GIsDownPbOk = false, GCancelDownPbOk = false;
    bool GIsDownCallsOk = false, GCancelDownCallsOk = false;
    QPointer<QObject> FDialupHandle;

    mutable std::mutex m_hisLock;
    QStringList KM_MobileHis;
    QString FLastHisIp;
    bool FMobileHisChanged = false;

    std::array<int, qv::phonelink::kDropReasonCount> m_dropped{};
};
