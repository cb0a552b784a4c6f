#pragma once
// What the dialing windows ask of the device link (the device window TFSmsState and
// its phone-app link) without linking its library: the device window installs its
// implementation while it exists; with none installed every call answers that no
// device is there, so a dialing window works (and refuses) without it.
//
// Every call runs on the UI thread, synchronously, as the dialing window needs the
// answer before it goes on (isOKMobile waits for the modem's OK, DialWifi for the
// phone app's answer, both serving events meanwhile).
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QObject;

namespace qv::devicelink {

// A Bluetooth device paired with this computer.
struct PairedBlue {
    QString name;
    QString address; // "AA:BB:CC:DD:EE:FF"
};

class DialServices {
public:
    virtual ~DialServices() = default;

    // ---- the mobile port (modem, phone or wireless desk phone on the serial port) ----
    virtual bool getMobileLinked() { return false; }
    // Sends the command and waits for OK; false on ERROR, silence or no port.
    virtual bool isOKMobile(const QString& atCommand);
    // How the mobile port answered a dial command (ATD..., AT+CALLOUT=, AT^CRMD...).
    enum class DialAnswer {
        Ok,      // "OK": the call goes on
        Ended,   // a final code in place of OK that ends the call ("BUSY", "NO DIALTONE",
                 // "NO CARRIER", "NO ANSWER"): it was dialed and is over
        Refused, // "ERROR" in place of OK: nothing was dialed
        Silent,  // nothing in time, or no port
    };
    // Sends a dial command and waits for its answer as isOKMobile does.
    virtual DialAnswer dialMobile(const QString& atCommand);
    // Sends the command without waiting for an answer.
    virtual void OnlyAtCmd(const QString& atCommand);

    // ---- the caller-ID side ----
    virtual bool getCallIdLinked() { return false; }
    virtual bool GetFskLinked() { return false; }
    // The caller-ID port: sends the command, waits up to waitMsec for OK.
    virtual bool isOKCallId(const QString& atCommand, int waitMsec);
    // The caller-ID library's box: 0 none, 1 cannot dial, 2 dials, 3 two lines without dialing.
    virtual unsigned MyBVCIDGetType() { return 0; }
    // Sends a command through the library's box; 0 when it went out, else an error code.
    virtual unsigned MyBVCIDSendCmd(const QString& command);

    // ---- the device window ----
    // The window that receives the call-state messages (WM_DIAL_*, WM_FWT_CONNECTED);
    // nullptr unregisters.
    virtual void SetDialupHandle(QObject* window);
    virtual QString getRecordPath() { return {}; }
    // The outbox's "使用电信无线固话发送短信".
    virtual void setFwtSms(bool on);
    // Restarts the device bring-up with the settings the data module holds now.
    virtual void DoInitTrd() {}

    // ---- the phone app over the WLAN ----
    virtual bool GetMobileHandOk() { return false; }
    virtual bool DialWifi(const QString& mobileName, const QString& number, QString& error);
    virtual bool EndCallWifi(const QString& mobileName, QString& error);
    // Asks the phone to dial without waiting for its answer; false when the phone is
    // not online or the number is refused before sending.
    virtual bool DirectDialWifi(const QString& /*mobileName*/, const QString& /*number*/) { return false; }
    // The phone app's version text.
    virtual QString GetWifiApp() { return {}; }
    // The names (MOBILEEQUIP) of the online phones, in the list's order, read under its lock.
    virtual QStringList onlineMobileNames() { return {}; }
    // The address (MOBILEIP) of the online phone of that name, read under the list's
    // lock; nothing when no such phone is online.
    virtual std::optional<QString> onlineMobileAddress(const QString& mobileName);
    // The port the phone app listens on (TCP and UDP): the device window's link's.
    virtual quint16 phoneTcpPort();
    // Asks the phones on the WLAN to answer the handshake (the answers come later).
    virtual void HandToMobile() {}
    // Sends one message text of the phone link (enciphered) to the address by UDP.
    virtual void SendUdpMsg(const QString& ip, const QString& message);
    // The phones' answers to a download request: both flags cleared; a message sent to
    // every online phone; the ready and the refused flag; the address of the phone that
    // answered last.
    virtual void setReadCallsFalse() {}
    virtual void BroadToMobile(int /*command*/, const QString& /*text*/) {}
    virtual bool getEnreadCalls() { return false; }
    virtual bool getDisreadCalls() { return false; }
    // The same answers to the phone-book and the SMS download requests.
    virtual void setReadPbFalse() {}
    virtual bool getEnreadPb() { return false; }
    virtual bool getDisreadPb() { return false; }
    virtual void setReadSmsFalse() {}
    virtual bool getEnreadSms() { return false; }
    virtual bool getDisreadSms() { return false; }
    virtual QString GetLastIp() { return {}; }

    // ---- the phone app over Bluetooth (with no device window: never connected) ----
    virtual bool GetBlueIsConnected() { return false; }
    virtual bool DialBlue(const QString& mobileName, const QString& number, QString& error);
    virtual bool EndCallBlue(QString& error);
    // The devices paired with this computer, the local adapter's name and address
    // (empty where there is no adapter).
    virtual QList<PairedBlue> GetPairedBlues() { return {}; }
    virtual QString GetLocalBlueName() { return {}; }
    virtual QString GetLocalBTAddress() { return {}; }
};

// Installs the services the dialing windows use; nullptr goes back to "no device".
// The installer keeps ownership and uninstalls before it goes.
void install(DialServices* services);
// Uninstalls services when they are the installed ones.
void uninstall(DialServices* services);
DialServices& current();

} // namespace qv::devicelink
