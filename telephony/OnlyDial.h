#pragma once
// "单独拨号": dials one number that belongs to no customer, handed over by the number
// grab (setNoInfo). It dials through the same devices as the dialing window, writes
// call records with CustomId -1, records desk-line calls, keeps the list of what it
// dialed and turns the last dialed number into a new customer ("新增客户(&S)").
// While it exists FOnlyDial refers to it: a further grab hands its number here, and
// the device link sends it the desk handset's off-hook and on-hook messages.
#include "DialDevices.h"
#include "DialUpRules.h"
#include "NumberGrabRules.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv::tel {
class CallRecorder;
class DialRecording;
class TDialSetupGroup;
} // namespace qv::tel

class TFOnlyDial : public QDialog {
    Q_OBJECT
public:
    explicit TFOnlyDial(QWidget* parent = nullptr);
    ~TFOnlyDial() override;

    // The number's kind ("手机" or "座机"), its area code and the number: the header
    // and both dial strings.
    void setNoInfo(const QString& AType, const QString& ATelCode, const QString& Value);

    // ---- state, for the grab and tests ----
    // One row per successful dial: the first with the header's kind, code and number,
    // every later one with its dial string only.
    const QList<qv::tel::GrabbedNumber>& dialedList() const { return m_dialed; }
    qv::tel::MobileDialKind mobileKind() const { return m_call.kind; }
    bool offHook() const { return m_offHook; }
    bool isRecording() const;
    qint64 telRecordId() const { return m_telRecordId; }
    qv::tel::CallRecorder* recorder() const;
    static QString helpPage();

public slots:
    void BB_deskDialClick();
    void BB_mobileDialClick();
    void BB_hangUpClick();
    void BB_addCustomClick();
    void BB_helpClick();
    void btnRecordClick();
    void btnStopClick();
    void btnPlayClick();
    void btnDeleteClick();
    void done(int r) override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildControls();
    void memo(const QString& line);
    void fillWifiMobiles();
    qv::tel::PhoneLink phoneLink() const;
    void recordDial(const QString& dial, const QString& direction);
    void dialed(const QString& dial);
    void writeCallEnd();
    void stopRecording();

    // the number handed over
    QString m_kind, m_code, m_number;
    QList<qv::tel::GrabbedNumber> m_dialed;
    // call state
    qv::tel::CallState m_call;
    bool m_offHook = false;
    bool m_closing = false;
    // a dialed call goes on: its end is still to be filed
    bool m_callOn = false;
    void setCallOn(bool on);
    // the call record and its recording
    qint64 m_telRecordId = 0;
    qv::tel::DialRecording* m_rec = nullptr;

    // header
    QLabel* lblType = nullptr;
    QLabel* lblAreaCode = nullptr;
    QLabel* lblNumber = nullptr;
    QLabel* lblCity = nullptr;
    QLabel* lblProvince = nullptr;
    QLabel* lblLastDial = nullptr;
    // dialing
    QLineEdit* E_deskDial = nullptr;
    QLineEdit* E_mobileDial = nullptr;
    QPushButton* BB_deskDial = nullptr;
    QPushButton* BB_mobileDial = nullptr;
    QPushButton* BB_hangUp = nullptr;
    QPushButton* BB_addCustom = nullptr;
    QPushButton* BB_help = nullptr;
    QPlainTextEdit* M_state = nullptr;
    qv::tel::TDialSetupGroup* GB_setup = nullptr;
    QLabel* lblWifiMobile = nullptr;
    QComboBox* cbWifiMobile = nullptr;
    // recording
    QPushButton* btnRecord = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnPlay = nullptr;
    QPushButton* btnDelete = nullptr;
    QLabel* lblTime = nullptr;
    QProgressBar* pbLevel = nullptr;
};

// The open single-number window, while there is one.
extern QPointer<TFOnlyDial> FOnlyDial;
