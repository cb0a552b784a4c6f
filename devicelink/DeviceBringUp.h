#pragma once
// Bringing the devices up: opening the mobile port and the caller-ID port by the
// communication settings (on the UI thread), then probing them on the bring-up
// thread TInitSetupTrd, which reports one status line and one memo line.
#include "ComSetup.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace qv {

class TMobileDriver;
class TCallerIdPort;
class CallerIdLibrary;

// What the bring-up found, read by the send loops and the public operations.
struct DeviceLinkState {
    std::atomic<bool> phoneDetected{false}; // a phone modem answered on the mobile port
    std::atomic<bool> callerIdBox{false};   // the caller-ID kind is "专用猫" and its port opened
    std::atomic<bool> fskDetected{false};   // an FSK caller-ID modem answered "AT"
    std::atomic<bool> networkPresent{false};  // a local address other than 127.0.0.1
    std::atomic<bool> ringReady{true};        // false while a caller query runs
    // the run state shared with the send loops
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> idle{true};
    std::atomic<bool> refreshRequest{false};
    std::atomic<int> batchSize{0};

    void setIncoming(const QString& number, const QString& kind)
    {
        std::lock_guard l(m_lock);
        m_incomingNumber = number;
        m_incomingKind = kind;
    }
    std::pair<QString, QString> incoming() const
    {
        std::lock_guard l(m_lock);
        return {m_incomingNumber, m_incomingKind};
    }

    ComSetup snapshot() const
    {
        std::lock_guard l(m_lock);
        return m_snapshot;
    }
    void setSnapshot(const ComSetup& s)
    {
        std::lock_guard l(m_lock);
        m_snapshot = s;
    }

private:
    mutable std::mutex m_lock;
    ComSetup m_snapshot;
    QString m_incomingNumber; // the number of the call to pop up
    QString m_incomingKind;   // "手机来电" or "座机来电"
};

// The texts of opening the ports, completed by the bring-up thread.
struct PortTexts {
    QString mobileStatus;
    QString memo;
    QString callerIdStatus;
    QString callerIdMemo;
};

// Opens the ports by the settings: the mobile port "COMn" of Comport at ComRate,
// the caller-ID port of TelPort at TelRate; with no caller-ID port and a device
// kind other than "专用猫" the library (when there is one) names the device.
PortTexts openDevicePorts(const ComSetup& s, TMobileDriver& mobile, TCallerIdPort& callerId, CallerIdLibrary* library);

// The caller-ID port just opened, probed by the device kind equip: "专用猫" is taken as
// it is; an FSK modem must answer "AT" and gets its caller display switched on. Sets
// the state's flag of the kind and gives what the status line adds after the port
// (",检测到来电猫;" ...). sleep(total, every) waits between the steps; stop ends them.
// Waits for the port's answers: for a worker thread.
QString probeCallerIdPort(TCallerIdPort& callerId, const QString& equip, DeviceLinkState& state,
                          const std::function<void(int total, int every)>& sleep, const std::atomic<bool>& stop);
// The caller-ID part of the status line for an open port: "来电猫端口:COMn,波特率:r".
QString callerIdPortStatus(int portNumber, int baud);

class TInitSetupTrd : public QThread {
    Q_OBJECT
public:
    // The texts of the ports; the device status line is mobile + caller-ID status,
    // the memo line memo + caller-ID memo. startPhoneService: a WLAN phone kind,
    // whose service the window starts on its own thread before it shows the report.
    struct Report {
        PortTexts texts;
        bool startPhoneService = false;
        ComSetup settings;
    };
    // dbFile: the database to read the settings from on the thread's own
    // connection; settings: what to use when it cannot be read. report is called
    // on the thread at the end.
    TInitSetupTrd(TMobileDriver& mobile, TCallerIdPort& callerId, DeviceLinkState& state, PortTexts texts,
                  QString dbFile, ComSetup settings, double timeScale, std::function<void(const Report&)> report);
    // Ends the waits between the probes early (the probes end by their ports).
    void requestStop() { m_stop = true; }

protected:
    void run() override;

private:
    void sleepMs(int total, int every);
    ComSetup loadSettings() const;

    TMobileDriver& m_mobile;
    TCallerIdPort& m_callerId;
    DeviceLinkState& m_state;
    PortTexts m_texts;
    QString m_dbFile;
    ComSetup m_settings;
    double m_scale;
    std::function<void(const Report&)> m_report;
    std::atomic<bool> m_stop{false};
};

} // namespace qv
