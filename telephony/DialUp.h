#pragma once
// "自动拨号": dials one customer. It lists the numbers of the customer's mobile and
// desk fields, shapes the chosen one into the desk line's and the mobile side's dial
// strings, dials through the device the communication settings name (the caller-ID
// box or modem on the desk line; the modem, phone or wireless desk phone on the
// serial port, or the phone app over the WLAN on the mobile side), follows the call
// through the device link's call-state messages, writes the call record and the
// customer's last-contact dates, records the call on request and can play a
// prepared voice file. The device link finds the window by its class name.
//
// Run modally after setTelNo; exec() answers 1 when a dial wrote its customer update
// or the directory changed, else 2.
#include "DialDevices.h"
#include "DialSetup.h"
#include "DialUpRules.h"

#include <memory>
#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace qv::tel {
class CallRecorder;
class DialRecording;
class FilePlayer;
class VoiceFilePane;
class TDialSetupGroup;
} // namespace qv::tel

class TFDialUp : public QDialog {
    Q_OBJECT
public:
    explicit TFDialUp(QWidget* parent = nullptr);
    ~TFDialUp() override;

    // Fills the window for one customer before it is shown.
    void setTelNo(const QString& scustomName, const QString& sPostion, const QString& sCompany, const QString& sSex,
                  const QString& sCustomId, const QString& sTelNo, const QString& sMobileNo, const QString& sTelCode,
                  const QString& ANodeID);
    // "更改" is there for the customer list only.
    void setNodeChangeable(bool on);

    // ---- state, for the openers and tests ----
    int modalCode() const { return FModalCode; }
    // The customer was moved to another directory here.
    bool directoryChanged() const { return m_directoryChanged; }
    qv::tel::MobileDialKind mobileKind() const { return m_call.kind; }
    bool offHook() const { return m_offHook; }
    bool isRecording() const;
    qint64 telRecordId() const { return m_telRecordId; }
    QString customerAreaCode() const { return m_areaCode; }
    QString nodeId() const { return m_nodeId; }
    qv::tel::CallRecorder* recorder() const;
    bool voicePlaying() const;

    // The waits between the desk line's commands ("ms" milliseconds, serving events);
    // tests replace it.
    using Pause = std::function<void(int ms)>;
    static void setPause(Pause pause);
    static QString helpPage();

public slots:
    void BB_deskDialClick();
    void BB_mobileDialClick();
    void BB_hangUpClick();
    void LB_numbersClick();
    void tmrAutoRecTimer();
    void BB_changeNodeClick();
    void BB_addHisClick();
    void BB_viewCustomClick();
    void BB_smsClick();
    void BB_helpClick();
    void DBG_hisDblClick();
    void btnSubjectClick();
    void btnRecordClick();
    void btnStopClick();
    void btnPlayClick();
    void btnDeleteClick();
    void btnVoicePlayClick();
    void btnVoiceFileClick();
    void tmrVoiceTimer();
    void done(int r) override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildControls();
    void readSetup();
    void writeSetup();
    void setupChanged();
    void fillWifiMobiles();
    void shape(const QString& number);
    void loadContactRecords(qint64 current = 0);
    void memo(const QString& line);
    // the call
    // the call record and the customer's last contact, in one transaction
    void recordDial(const QString& dial, const QString& direction);
    void writeCallEnd();
    void connected(bool fromDeskPhone);
    void callEnded(qintptr wParam, qintptr lParam);
    void clearConnection();
    void stopVoice();
    bool startVoice();
    qv::tel::PhoneLink phoneLink() const;
    // the recorder
    void startRecording();
    void stopRecording();
    void recorderFinished(const QString& message);

    // customer
    QString m_customId;
    QString m_customName;
    QString m_mobileNo;
    QString m_areaCode;
    QString m_nodeId;
    // call state
    qv::tel::CallState m_call; // the mobile dial's kind, the call's start and reported seconds
    // A call of this window is on: "挂机" is enabled. Kept here, not read from the
    // button, which the interface lock disables while the call goes on.
    bool m_callOn = false;
    // Whether the voice file may play into this link's calls ("自动放音" shown).
    bool m_autoPlayOffered = false;
    void setCallOn(bool on);
    bool FIphoneConnected = false;
    bool FEnConnectedSXM = false;
    bool FHwGsmConnected = false;
    bool m_offHook = false;
    int FModalCode = 2;
    bool m_directoryChanged = false;
    bool m_subjectChanged = false;
    bool m_closing = false;
    // the call record and its recording
    qint64 m_telRecordId = 0;
    QString m_dialed; // the number of the current call record, for the recording's file name
    qv::tel::DialRecording* m_rec = nullptr;
    qv::tel::VoiceFilePane* m_voice = nullptr;

    // The controls (DialUp_p.h), found by their object names from outside.
    struct Controls;
    std::unique_ptr<Controls> d;
};
