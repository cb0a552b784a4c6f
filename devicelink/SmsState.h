#pragma once
// The device and outbox window "待发箱": alive from the login to the end of the
// program, hidden until the user opens the outbox. It owns the phone modem port
// and the caller-ID port, the caller-ID device library, the device bring-up and
// the state the send loops and the other windows read; its grid and send
// controls hold the outbox.
#include "DeviceBringUp.h"
#include "IncomingCall.h"
#include "MobileDriver.h"
#include "SmsSendLoop.h"

#include <QApplication>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class TBlueLink;
class TOnlineMobileTable;
class TPhoneUdpLink;

namespace qv {
class CallerIdLibrary;
class TCallerIdPort;
struct OpenCustomerList;
} // namespace qv

class TFSmsState : public QWidget, private qv::DriverHost {
    Q_OBJECT
public:
    explicit TFSmsState(QWidget* parent = nullptr);
    ~TFSmsState() override;

    // The datagram link to the phone app over the WLAN (with its discovery timer
    // tmr_Hand), and its list of online phones.
    TPhoneUdpLink* PhoneLink = nullptr;
    TOnlineMobileTable& kMT_OnlineMobile();
    // The link to the phone app over Bluetooth (phone kind "安卓蓝牙"); its messages
    // go through PhoneLink's dispatcher.
    TBlueLink* BlueLink = nullptr;

    // ---- fields ----
    bool gChangedSms = false;
    int gWaitMin = 0;
    QString gWaitText;
    QPointer<QObject> FDialupHandle;
    std::array<int, 3> FArrHWState{0, 0, 0};
    bool FHwIsAutoRec = false;
    bool FMobileHisChanged = false;

    // ---- public operations ----
    // Restarts the device bring-up with the current settings.
    void DoInitTrd();
    // Registers the window that receives the call-state messages; nullptr unregisters.
    void SetDialupHandle(QObject* ADialFrmHandle);
    // The mobile port answered OK to the registered window's dial command: from now on
    // an "ERROR" that comes by itself ends the call as not reached, and a modem's dial
    // (ATD) is followed through AT+CLCC until a connect line or the call's end.
    void dialAccepted(const QString& command);
    // The modem has listed the dialed call in an answer to AT+CLCC.
    bool dialedCallListed() const { return m_dialListed; }
    // Whether the dialing window's call was heard answered (a connect line, or listed active).
    bool dialedCallConnected() const { return m_dialConnected; }
    QString getRecordPath() const { return m_state.snapshot().recordPath; }
    bool getMobileLinked() const { return m_state.phoneDetected; }
    bool getCallIdLinked() const { return m_state.callerIdBox; }
    bool GetFskLinked() const { return m_state.fskDetected; }

    bool isOKMobile(const QString& atStr) { return m_mobile->isOKMobile(atStr); }
    // A dial command: 1 OK, 0 a final code that ends the call, -1 no answer.
    int dialMobile(const QString& atStr) { return m_mobile->dialMobile(atStr); }
    void OnlyAtCmd(const QString& ACmdStr) { m_mobile->OnlyAtCmd(ACmdStr); }
    bool LinkCom() { return m_mobile->LinkCom(); }
    bool ComInit(int portNum) { return m_mobile->ComInit(portNum); }
    bool CaIsOk() { return m_mobile->CaIsOk(); }
    bool sendMessage(const QString& num, const QString& sMessage, int onlyFlag, int TotalSms, int NowSeq)
    {
        return m_mobile->sendMessage(num, sMessage, onlyFlag, TotalSms, NowSeq);
    }
    bool isOKCallId(const QString& atStr, int waitMsec);
    bool TryLinkOK();
    unsigned MyBVCIDGetType();
    unsigned MyBVCIDSendCmd(const QString& ACmd);
    void setHwRecrd(bool AisAutoRec) { FHwIsAutoRec = AisAutoRec; }
    // Sends through the wireless desk phone (chkFwtSms ticked) or not.
    void setFwtSms(bool on);
    bool GetMobileHandOk() const;

    // ---- incoming calls ----
    // The screen pop for an incoming number: the caller's editor, a new customer's
    // editor or the customer list, and the call record. The phone app's incoming
    // call, WM_INCALL_POPUP and the ring query come here, on the UI thread.
    // distinctCall: the source tells each call once (the phone app), so the number again
    // while its list is open is another call, logged; the ports repeat it at every ring.
    void screenPop(const QString& number, bool distinctCall = false);
    // Ring handling (WM_MOBILE_RING): asks the phone who calls (AT+CLCC).
    void ringQuery();
    // The lines of the two ports as they arrive (also the caller-ID library's texts).
    void mobileBytesArrived();
    void callerIdBytesArrived();
    // Calls that came while the most screen-pop editors were open: logged, not shown.
    int popsNotShown() const { return m_popsNotShown; }
    void HandToMobile();
    bool DirectDialWifi(const QString& AMobileName, const QString& ANum);

    // ---- the device link ----
    qv::TMobileDriver* mobile() const { return m_mobile.get(); }
    qv::TCallerIdPort* callerId() const { return m_callerId.get(); }
    const qv::DeviceLinkState& linkState() const { return m_state; }
    int libraryHandle() const { return m_libraryHandle; }
    // True while a bring-up thread runs.
    bool bringUpRunning() const;
    // True while a send run is active (started and not yet ended or stopped; a stop
    // asked for counts as active until the loop has ended). The window keeps it itself:
    // the interface lock disables the window and its buttons, and the outbox keeps
    // sending then.
    bool sendRunActive() const { return m_runActive; }
    // "停止发送" as the user clicks it: asks for the stop, which ends when the loop
    // reports that it ended.
    void stopSendRun();
    // The same, returning once the run has ended (a plain wait for the message in
    // progress; the loop never waits for this thread): for a database switch.
    void stopSendRunAndWait();
    // "开始发送" as the user clicks it, when no run is active.
    void startSendRun();
    // Raises the refresh request of the send loops (rows were added to the outbox).
    void setAddFlag() { m_state.refreshRequest = true; }
    // The carrier filter of the outbox ("全部", "联通", "移动") and the outbox ids shown in red.
    QString carrierFilter() const;
    QList<int> duplicateIds;

    // ---- the outbox and its sending ----
    // Removes exact duplicates and reloads the grid, the counts and the duplicate list.
    void refreshGrid();
    // "开始发送", "停止发送"; the ticks of the pause and timed-send timers.
    void BB_DealSmsClick();
    // The run through the phone apps over the WLAN: discovery, the phone choice, then
    // the loop (which connects the phones on its own thread).
    void StartWifiSms();
    // The run through the phone app over Bluetooth (the link is connected).
    void StartBlueSms();
    void BB_stopClick();
    void tmrWaitMinTimer();
    void Tm_SendTimer();
    // Rows a run that ended abnormally left marked as being sent: the user decides
    // whether they go out again (yes) or leave the outbox (no). Asked at creation.
    void askAboutInterrupted();
    // The running send loop, or nullptr.
    qv::TSMSTrd* sendLoop() const { return m_loop.get(); }
    // The mark of this program's runs in the outbox.
    QString runMark() const { return m_runMark; }
    // For tests: how the loops wait (default: they sleep).
    void setLoopSleeper(qv::TSMSTrd::Sleeper s) { m_loopSleeper = std::move(s); }
    // The pauses of the device link multiplied by pauses, its time-outs for an
    // answer by waits; setDefaultTimeScale for the windows created afterwards (tests).
    void setTimeScale(double pauses, double waits);
    static void setDefaultTimeScale(double pauses, double waits);
    // The machine's local addresses, for the network test (tests replace it).
    static void setLocalAddressLister(std::function<QStringList()> lister);

protected:
    void closeEvent(QCloseEvent* e) override;
    // the memo lines and the automatic-recording switch of other windows
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The editor of the newest screen pop (FEditPerson's window), for the call states,
    // and the one that receives them while the wireless desk phone records the call.
    QPointer<QWidget> popEditor;
    QPointer<QWidget> FHWCidHandle;

    // what the driver shows
    void appendMemo(const QString& line) override;
    void setDeviceStatus(const QString& text) override;
    QString deviceStatus() const override;
    void setMainStatus(const QString& text) override;
    void setWaitCursor(bool on) override;
    void warn(const QString& text) override;
    void message(const QString& text) override;
    QString askSmsCentre(const QString& prompt, const QString& initial) override;

    void buildControls();
    void connectCalls();
    void applyCallerIdLine(const QString& text);
    void showNumber(const QString& number, const std::optional<QString>& kind);
    void callStateToHandset(int msg);
    void recordCallDirectly(const QString& customId, const QString& number, const QString& kind,
                            const QString& areaCode, const QString& deskNumber, const QString& mobileNumber,
                            const QDateTime& at = {});
    void openPopList(qv::OpenCustomerList open, const qv::device::IncomingNumber& shape, const QDateTime& at);
    // The dialed call's state as the modem lists it (AT+CLCC, asked on a worker thread).
    void askDialedCall();
    void dialedCallAnswered(int generation, qv::DialedCall state, const qv::DialedCallKey& key);
    // One line of a list of calls the modem said with no command in flight: the call
    // dialed here, or an incoming call that pops up.
    void callListedByModem(const QByteArray& line);
    void stopDialWatch();
    // The mobile port went away (a USB modem pulled out): the dialed call ends then,
    // the phone counts as not linked, and the device is brought up again once its
    // device file is back (portPlaceChanged).
    void mobilePortLost(const QString& why);
    void callerIdPortLost(const QString& why);
    // Watches the folder of a device that went away, to find it again.
    void watchPortPlace(const QString& device);
    void portPlaceChanged();
    // The caller-ID port's device is back: the port opens and is probed again.
    void reopenCallerIdPort();
    void callerIdPortProbed(int opening, const QString& statusTail);
    void buildOutbox();
    void showCounts();
    // An outbox notice: the rows again, the current one kept while it waits.
    void outboxChanged();
    void rebuildDuplicates();
    void startLoop(qv::TSMSTrd::Kind kind, std::unique_ptr<qv::SmsDevice> device = {});
    void loopEnded();
    void pauseRun();
    void setRunButtons(bool running);
    void waitForLoop();
    void finishStop();
    // A call on the mobile port stops a running send as "停止发送" does and says so;
    // false when no run was active or its stop was already asked for.
    bool stopRunForCall();
    void memoAdd(const QString& text);
    void rowHandled(int id);
    void gridMenu(const QPoint& at);
    class LoopHost;
    void setMainStatus(const QString& text, bool hint);
    void applyBringUp(const qv::TInitSetupTrd::Report& r);
    void showDeviceStatus(const QString& line);
    void waitForBringUp();
    // Runs f on the UI thread: at once there, else queued behind what the thread
    // handed over before. A worker never waits for the UI thread, which may be
    // waiting for that worker; the calls of one worker keep their order.
    template <typename F>
    void toUiThread(F f)
    {
        if (QThread::currentThread() == thread())
            f();
        else
            QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    }
    // The stop of a run through the serial port ends when its thread reports that
    // it ended (loopEnded); the line said then, when a call stopped it.
    // A run started and its end not yet handled here: the loop's thread may have
    // ended while its last lines and its end are still queued for this thread.
    bool m_loopActive = false;
    // A send run is active: "开始发送" is disabled and "停止发送" enabled (both disabled
    // while a stop waits for the loop).
    bool m_runActive = false;
    bool m_stopping = false;
    QString m_stopAdd;  // added to the memo's last line then
    QString m_stopLine; // a line of its own after it
    // A reload asked for by the running loop is on its way to the UI thread.
    std::atomic<bool> m_reloadPosted{false};

    std::unique_ptr<qv::TMobileDriver> m_mobile;
    std::unique_ptr<qv::TCallerIdPort> m_callerId;
    std::unique_ptr<qv::CallerIdLibrary> m_library;
    std::unique_ptr<qv::TInitSetupTrd> m_bringUp;
    qv::DeviceLinkState m_state;
    int m_libraryHandle = 0;
    QString m_callerIdStatus; // the caller-ID part of the device status line
    QString m_mobileStatus;   // the part before it, of the mobile port or the phone
    double m_timeScale = 1.0;
    double m_waitScale = 1.0; // the phone apps' read time-outs
    // the send runs
    std::unique_ptr<LoopHost> m_loopHost;
    std::unique_ptr<qv::SmsDevice> m_device;
    std::unique_ptr<qv::TSMSTrd> m_loop;
    qv::TSMSTrd::Sleeper m_loopSleeper;
    QString m_runMark;
    bool m_loopIsPhoneApp = false;
    // incoming calls
    bool m_ringPosted = false; // WM_MOBILE_RING is on its way
    // the marks of what the call rules last read from the ports' buffers: a clear takes
    // that and leaves what arrived since, which the rules have yet to read
    quint64 m_mobileReadUpTo = 0;
    quint64 m_callerIdReadUpTo = 0;
    int m_callerIdRings = 0;   // "RING" and "ATLINKOK" in the caller-ID buffer, already in the memo
    int m_callerIdLinks = 0;
    int m_popsNotShown = 0;    // calls beyond the screen-pop bound, logged without a window
    // The screen pop's windows of a number: the editors of a call, the lists of a number
    // several customers hold (a list's window is null while it is about to open).
    struct PopWindow {
        QString number;
        QPointer<QWidget> window;
        // a list's call ended on the mobile port: the number's next ring is another call
        bool callEnded = false;
    };
    QList<PopWindow> m_popEditors;
    QList<PopWindow> m_popLists;
    void popListClosed(const QString& number, bool callLogged, const qv::device::IncomingNumber& shape,
                       const QString& kind, const QDateTime& at);
    bool m_dialConnected = false; // the dialing window's call was answered (^CONN, or AT+CLCC)
    // the registered window's dial was answered OK and its call goes on
    bool m_dialAlive = false;
    bool m_dialListed = false;    // the modem listed it in an answer to AT+CLCC
    qv::DialedCallKey m_dialKey;  // its number, and its index in the modem's list once listed
    bool m_dialErrorUnlisted = false; // an ERROR answered the list before the call was in it
    int m_dialGeneration = 0;     // a new dial or registration makes older answers stale
    QTimer* m_dialWatch = nullptr;
    std::unique_ptr<QThread> m_dialQuery;
    std::atomic<bool> m_dialAsking{false}; // AT+CLCC of the dialed call is out
    QString m_lostDevice;                   // the mobile port's device that went away, until found again
    QString m_lostCallerIdDevice;           // the caller-ID port's, likewise
    QFileSystemWatcher* m_portPlace = nullptr; // their folders, while they are away
    std::unique_ptr<QThread> m_callerIdProbe;  // probes the caller-ID port found again
    int m_callerIdOpening = 0;                 // a bring-up makes the probe's answer stale
    std::atomic<bool> m_closing{false};
    // a bring-up is being started (DoInitTrd serves the queue before its thread runs)
    bool m_bringUpStarting = false;
    qv::device::CallStateHistory m_callStates; // FArrHWState is its copy

    // The controls (SmsState_p.h), found by their object names from outside.
    struct Controls;
    std::unique_ptr<Controls> d;
};

// What a loop shows, carried to the UI thread without waiting for it.
class TFSmsState::LoopHost : public qv::SendLoopHost {
public:
    explicit LoopHost(TFSmsState* w) : m_w(w) {}
    void memoLine(const QString& text) override { m_w->appendMemo(text); }
    void memoAdd(const QString& text) override
    {
        m_w->toUiThread([w = m_w, text] { w->memoAdd(text); });
    }
    void reload() override
    {
        // the loop asks at every message until the reload has cleared the request
        if (m_w->m_reloadPosted.exchange(true))
            return;
        m_w->toUiThread([w = m_w] {
            w->m_reloadPosted = false;
            w->refreshGrid();
        });
    }
    void handled(int id) override
    {
        m_w->toUiThread([w = m_w, id] { w->rowHandled(id); });
    }
    void beep() override
    {
        m_w->toUiThread([] { QApplication::beep(); });
    }

private:
    TFSmsState* m_w;
};


extern TFSmsState* FSmsState;
