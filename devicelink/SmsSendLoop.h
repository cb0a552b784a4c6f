#pragma once
// The send loops of the outbox over the serial port: TSMSTrd through the phone
// modem, and the same thread in its desk-phone kind through the wireless desk
// phone. One thread per run, on its own database connection. Each message is
// claimed in the queue before it goes to the device and recorded (log row,
// removal, customers' dates) in one transaction after it, so that a message goes
// out at most once even when the program is killed in between.
//
// The loop reads the stop request between two messages and during the waits; a
// message in progress, all its parts included, is always finished and recorded.
#include "SmsOutbox.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

namespace qv {

struct DeviceLinkState;

// The device: one SMS or one part of a long one. handedOver is called once the
// device has taken the command and is about to get the text (after its prompt);
// when it answers false nothing goes out and the send fails.
class SmsDevice {
public:
    using Handover = std::function<bool()>;
    virtual ~SmsDevice() = default;
    // The modem: reference 0 for a message in one part.
    virtual bool sendPart(const QString& number, const QString& text, int reference, int total, int part,
                          const Handover& handedOver) = 0;
    // The wireless desk phone: one independent SMS.
    virtual bool sendDeskPhone(const QString& number, const QString& text, const Handover& handedOver) = 0;

    // ---- a device of several phones that take whole messages (the WLAN phones) ----
    // Called on the loop's thread before the first message; false ends the run
    // (the device wrote why).
    virtual bool beginRun() { return true; }
    // Chooses the phone of the next message; false when no phone is left.
    virtual bool nextPhone() { return true; }
    // What goes out before message k (from 1) of the run through its phone; true
    // when something went out, so that the wait before the message is waited again.
    virtual bool beforeMessage(int /*k*/) { return false; }
    // One whole message through the chosen phone; sender is the name for the log.
    virtual bool sendWhole(const QString& /*number*/, const QString& /*text*/, const Handover& /*handedOver*/,
                           QString* /*sender*/)
    {
        return false;
    }
    // Called on the loop's thread when the run ends, for any reason.
    virtual void endRun() {}
};

class TMobileDriver;
// The phone modem and the wireless desk phone on the mobile port.
class DriverSmsDevice : public SmsDevice {
public:
    explicit DriverSmsDevice(TMobileDriver& driver) : m_driver(driver) {}
    bool sendPart(const QString& number, const QString& text, int reference, int total, int part,
                  const Handover& handedOver) override;
    bool sendDeskPhone(const QString& number, const QString& text, const Handover& handedOver) override;

private:
    TMobileDriver& m_driver;
};

// What the loop shows; called on the loop's thread (the window marshals).
class SendLoopHost {
public:
    virtual ~SendLoopHost() = default;
    // A new line in the status memo.
    virtual void memoLine(const QString& text) = 0;
    // Text added to the memo's last line.
    virtual void memoAdd(const QString& text) = 0;
    // The outbox is reloaded (the refresh request was set).
    virtual void reload() = 0;
    // A message was handled and is out of the queue: the grid drops the row, the
    // counts and the progress follow.
    virtual void handled(int readySmsId) = 0;
    // The warning sound (beeping on errors).
    virtual void beep() = 0;
};

class TSMSTrd : public QThread {
    Q_OBJECT
public:
    // Wlan: the phone apps over the WLAN, in turn (WifiSms); Bluetooth: the one phone
    // app over Bluetooth (BlueSms), a stop seen in a wait written "停止发送。".
    enum class Kind { Modem, DeskPhone, Wlan, Bluetooth };
    enum class End {
        QueueEmpty,  // "发送完毕。"
        Stopped,     // the stop request
        Batch,       // the batch is complete: pause
        Errors,      // more than 3 failed messages in a row: pause
        DatabaseFailed, // the queue could not be read or a claim failed
        NoDevice,    // the device did not begin the run ("连接手机失败。")
        PhonesGone,  // every phone left the run: "所有手机都断开了连接." (Bluetooth: "手机蓝牙已经断开。")
    };

    struct Settings {
        Kind kind = Kind::Modem;
        QString databaseFile;
        QString carrier = QStringLiteral("全部");
        int batchSize = 0;      // 0: no batch pause
        int shortestWait = 0;   // seconds
        int longestWait = 0;
        bool beepOnError = false;
        QString sender = QStringLiteral("默认");
        QString waitMinText;    // the pause box, for the memo
        QString runMark;        // empty: a new one
        int runTotal = 0;       // the outbox count at the start, for "(k/n)"; 0: counted by the loop
    };

    TSMSTrd(Settings s, SmsDevice& device, SendLoopHost& host, DeviceLinkState& state, QObject* parent = nullptr);
    ~TSMSTrd() override;

    // Waits in seconds, then returns (the loop sleeps through it in steps of one
    // second). Tests replace it to advance the settable clock instead.
    using Sleeper = std::function<void(int milliseconds)>;
    void setSleeper(Sleeper s) { m_sleep = std::move(s); }
    void setRandomSeed(quint32 seed) { m_rng.seed(seed); }

    End end() const { return m_end; }
    QString runMark() const { return m_s.runMark; }
    int messagesHandled() const { return m_handled; }
    // The waits drawn, in seconds, in order (for the tests).
    QList<int> waits() const;
    QString failure() const { return m_failure; }

    // Runs the loop on the calling thread (what run() does).
    void runLoop();

protected:
    void run() override;

private:
    bool waitSeconds(int seconds);
    bool stopSeen();
    void releaseClaim(const QSqlDatabase& db, int id);
    bool sendOne(const QSqlDatabase& db, const sms::OutboxRow& row, const QString& number);
    bool sendWhole(const QSqlDatabase& db, const sms::OutboxRow& row, const QString& number, QString* sender);

    Settings m_s;
    SmsDevice& m_device;
    SendLoopHost& m_host;
    DeviceLinkState& m_state;
    Sleeper m_sleep;
    QRandomGenerator m_rng;
    End m_end = End::Stopped;
    int m_handled = 0;
    QList<int> m_waits;
    QString m_failure;
    QString m_connection;
};

} // namespace qv
