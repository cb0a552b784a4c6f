#pragma once
// The Bluetooth link to the phone app (phone kind "安卓蓝牙"), owned by the device
// window TFSmsState beside its datagram link. The messages are those of the WLAN
// (PhoneUdpMsg) in BlueFrame frames; received ones go to the datagram link's
// dispatcher TPhoneUdpLink::DealUdpMsg without a sender address, as this link has
// checked its peer, and the dispatcher hands the Bluetooth codes (900, 906, 907, 912,
// 914) back here through blueMessage.
//
// Everything runs on the UI thread, event-driven: the RFCOMM server reports its
// connections and their bytes; a sender is a queued job. The SMS loop's thread sends
// through SendBlueMsg, which queues the call to the UI thread and waits for its
// answer, never blocking that thread, and gives up once abandonSends is called; the client
// socket is created, used and freed under m_clientLock. The connected flag and the
// SMS result are atomic, as the loop reads them.
//
// Safety: a connection is taken only from the configured phone, and only when BlueZ
// lists it as paired, whatever address its frames claim; a frame naming another
// sender drops the connection.
#include "BlueFrame.h"
#include "BlueStream.h"

#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TPhoneUdpLink;

namespace qv::phonelink {
// The fixed three-digit code of the Bluetooth link (RAND), a user setting whose
// default is the one the phone app expects.
inline constexpr char kBluetoothCodeSetting[] = "PhoneLink/BluetoothCode";
inline constexpr char kDefaultBluetoothCode[] = "369";
// Whether the link asks for an authenticated, encrypted connection (off: the phone
// app's socket is the unsecured kind; the paired-address check guards the link).
inline constexpr char kBluetoothSecureSetting[] = "PhoneLink/BluetoothSecure";
QString bluetoothCode();
bool bluetoothSecure();

// The Bluetooth commands and answers of the phone link.
enum BlueCmd : int {
    BLUE_HANDSHAKE = 900,      // SCMD and CCMD: asks for the handshake
    BLUE_HANDSHAKE_ANSWER = 906, // SCMD and CCMD: answers it
    BLUE_FIRST_REQUEST = 907,  // CCMD: the phone's first request
    BLUE_SEND_SMS = 910,       // SCMD: one SMS
    BLUE_SMS_SENT = 912,       // CCMD
    BLUE_SMS_FAILED = 914,     // CCMD
};
} // namespace qv::phonelink

namespace qv::blue {
// Clears the stored phone address (COMMEMO) when one is stored; true when it did.
// Throws db::DbError.
bool clearStoredPhone(const QSqlDatabase& db);
} // namespace qv::blue

class TBlueLink : public QObject {
    Q_OBJECT
public:
    explicit TBlueLink(TPhoneUdpLink* udp, QObject* parent = nullptr);
    ~TBlueLink() override;

    // The waits of a dial and of a sender's delay: the given milliseconds, serving
    // events all the while (tests advance the clock instead).
    using Pause = std::function<void(int ms)>;
    void setPause(Pause pause) { m_pause = std::move(pause); }
    // The datagram key; the user setting by default.
    void setDatagramKey(const QByteArray& key) { m_key = key; }

    // The bring-up for "安卓蓝牙": configured is the stored phone address (COMMEMO);
    // clearStored clears it (throws db::DbError) and says whether one was stored.
    void InitBluetooth(const QString& configured, const std::function<bool()>& clearStored);
    // Stops the listener and frees the client socket and the accepted connection:
    // not connected.
    void shutDown();
    // Lets go of the other threads' sends that wait for this thread, for an owner
    // that ends while this thread is itself inside a send (sendInProgress).
    void abandonSends() { m_abandonSends = true; }
    bool sendInProgress() const { return m_sendDepth > 0; }

    // ---- public operations of the device window ----
    QList<qv::blue::PairedBlue> GetPairedBlues();
    QString GetLocalBlueName();
    QString GetLocalBTAddress() const { return m_localAddress; }
    bool GetBlueIsConnected() const { return m_connected; }
    bool DialBlue(const QString& AMobileName, const QString& ANum, QString& ErrMsg);
    bool EndCallBlue();

    // ---- internal operations, public for the SMS loop and the tests ----
    bool CheckBlueAdapter();
    bool HasMobileService(const QString& id, const QString& reversedId, int* count);
    // Sends one cipher text in a frame to the phone; any thread.
    bool SendBlueMsg(const QByteArray& cipher);
    // Enciphers a message text (system code page, datagram key).
    QByteArray encipher(const QString& text) const;
    // A sender: the message, after the delay, through the client socket (a
    // running sender is replaced); with setConnected the link is connected once it went.
    void StartBlueSend(const QString& text, bool setConnected, int delayMs);
    // The phone's SMS answer: 0, then 912 or 914.
    int smsResult() const { return m_smsResult; }
    void resetSmsResult() { m_smsResult = 0; }

    QString phoneAddress() const { return m_phoneAddress; }
    QString phoneName() const { return FMobileBlueName; }
    bool listening() const;
    bool hasClientSocket() const;
    bool hasAcceptedConnection() const { return m_accepted != nullptr; }
    qv::blue::BlueStack* stack();

public slots:
    // The Bluetooth codes of the dispatcher.
    void blueMessage(int code, const QString& argument, const QString& equip);

signals:
    // A line for the memo, the first panel of both status bars and the window's hint.
    void logLine(const QString& line);
    // A status text without a memo line.
    void statusText(const QString& text);

private:
    void incoming(std::unique_ptr<qv::blue::BlueStream> stream);
    void readAccepted();
    void lostConnection();
    void dropAccepted();
    void freeClient();
    void runSender();
    bool sendFrameLocked(const QByteArray& frame, bool* connectedNow);
    bool isPairedPhone(const QString& address);

    TPhoneUdpLink* m_udp;
    std::unique_ptr<qv::blue::BlueStack> m_stack;
    Pause m_pause;
    QByteArray m_key;
    bool m_secure = false;

    QString FMyBlueName;
    QString m_localAddress;
    QString m_phoneAddress;
    bool m_hasPairedPhone = false;
    QList<qv::blue::PairedBlue> FPairedDevices;
    QString FMobileBlueName;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_abandonSends{false};
    int m_sendDepth = 0; // SendBlueMsg on this thread, nested when a connection's wait serves events
    std::atomic<int> m_smsResult{0};

    // the accepted connection and its frames
    std::unique_ptr<qv::blue::BlueStream> m_accepted;
    qv::blue::FrameReader m_reader;
    // the client socket
    mutable std::recursive_mutex m_clientLock;
    std::unique_ptr<qv::blue::BlueStream> m_client;
    // the sender
    QTimer m_sender;
    QByteArray m_sendFrame;
    bool m_sendSetsConnected = false;
};
