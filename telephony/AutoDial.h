#pragma once
// "批量连续自动拨号": dials the waiting customers' mobile numbers one after another
// through the device the communication settings name (the phone or wireless desk
// phone on the serial port, the phone app over the WLAN, optionally taking turns
// over several phones, or over Bluetooth). After each call it stores the call
// record and files the customer into one of the chosen directories (asking with a
// count-down when there are several), then dials the next number after the pause.
// It records calls and plays a voice file into them on request.
//
// Shown without modality, owned by the application, and freed when closed; the
// screen pop finds it by its class name and caption and stops its run with
// WM_AUTODIAL_INCALL. Closing is never refused. retCode() is 1 once a call was
// stored, else 2.
#include "AutoDialLists.h"
#include "AutoDialRules.h"
#include "DialDevices.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QTimer;

namespace qv {
struct ChangeBatch;
}
namespace qv::tel {
class CallRecorder;
class DialRecording;
class VoiceFilePane;
} // namespace qv::tel

class TFAutoDial : public QDialog {
    Q_OBJECT
public:
    explicit TFAutoDial(QWidget* parent = nullptr);
    ~TFAutoDial() override;

    // The opener's rows: appended to the waiting list (THENO and "未拨打" as given).
    void addWaiting(const QList<qv::tel::AutoDialRow>& rows);

    // ---- state, for the opener and tests ----
    int retCode() const { return FRetCode; }
    bool running() const { return m_running; }
    const qv::tel::AutoDialLists& lists() const { return *m_lists; }
    QList<qv::tel::FilingNode> filingNodes() const { return m_nodes; }
    int chooserDelay() const { return FDealySelec; }
    qv::tel::MobileDialKind dialKind() const { return m_call.kind; }
    qint64 currentCustomId() const { return FCurrentCustomID; }
    QTimer* dialTimer() const;
    QTimer* autoRecordTimer() const;
    qv::tel::CallRecorder* recorder() const;
    bool isRecording() const;
    bool voicePlaying() const;
    static QString helpPage();

public slots:
    void BB_startClick();
    void BB_hangUpClick();
    void BB_nodeSetupClick();
    void BB_helpClick();
    void tmrDialTimer();
    void tmrAutoRecTimer();
    void btnRecordClick();
    void btnStopClick();
    void done(int r) override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Ended: the device answered the dial with a final code (busy, no dial tone ...),
    // or reported the call's end while the dial command was still out: the call is over.
    enum class Dial { Dialed, NotDialed, Refused, HardFailure, Ended };

    void buildControls();
    void memo(const QString& line);
    qv::tel::PhoneLink phoneLink() const;
    // settings
    void readSetup();
    void writeSetup();
    void loadFiling();
    void fillWifiMobiles();
    int pause() const;
    void pauseChanged();
    void rotationChanged();
    // lists
    void showLists();
    void showCounts();
    void showCustomer(qint64 customId);
    // The rows follow their customers as stored (renamed, deleted) after a notice.
    void customersChanged(const qv::ChangeBatch& b);
    // the run
    void stopRun();
    Dial dialNumber(int k, const QString& s, QString& error);
    Dial dialSerial(const QString& s);
    Dial dialWifi(const QString& s);
    void connected(bool fromDeskPhone);
    void callEnded(qintptr wParam, qintptr lParam);
    void finishCall();
    void clearConnection();
    void finishClosing();
    // recorder
    void startRecording();
    void stopRecording();

    std::unique_ptr<qv::tel::AutoDialLists> m_lists;
    QList<qv::tel::FilingNode> m_nodes;
    int FDealySelec = 6;
    // the run and its call
    bool m_running = false;
    qint64 FCurrentCustomID = 0;
    QString FCurrentMobileNo;
    qv::tel::CallState m_call; // FMombileType, FMobileBeginTime, FMsgCallTime
    // A call of this window is on: "挂机" is enabled. Kept here, not read from the
    // button, which the interface lock disables while the call goes on.
    bool m_callOn = false;
    // Whether the voice file may play into this link's calls ("自动放音" shown).
    bool m_autoPlayOffered = false;
    void setCallOn(bool on);
    bool FIphoneConnected = false;
    bool FEnConnectedSXM = false;
    bool FHwGsmConnected = false;
    int FCurrDialedNum = 0;
    // the waiting row whose number is being dialed: it stays until it moves to the
    // dialed list, whatever its customer's notices say
    qint64 m_dialingKey = 0;
    // the dial command is out (the device serves events meanwhile), and the end of the
    // call reported before it came back
    bool m_dialOut = false;
    bool m_endedDuringDial = false;
    bool FShowCustoming = false;
    int FRetCode = 2;
    bool m_shownOnce = false;
    bool m_layoutChanged = false;
    bool m_closed = false;
    // recorder and voice file
    qv::tel::DialRecording* m_rec = nullptr;
    qv::tel::VoiceFilePane* m_voice = nullptr;

    struct Controls;
    std::unique_ptr<Controls> d;
};
