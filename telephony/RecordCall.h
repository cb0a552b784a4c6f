#pragma once
// "录音": the recording pane the incoming-call screen pop docks into the customer
// editor. appendRecord writes the call's row; "开始录音" and "停止" record the call
// into the Record folder (pressed, when enabled, on the call-state messages the
// editor passes on);
// "播放" plays it back; the subject pick list and the switch of automatic
// recording of wireless desk-phone calls live here too.
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv::tel {
class CallRecorder;
}

class TFRecordCall : public QWidget {
    Q_OBJECT
public:
    explicit TFRecordCall(QWidget* parent = nullptr);
    ~TFRecordCall() override;

    // Appends the call's row of s_telRecord and remembers its id and the number.
    void appendRecord(const QString& sCustomId, const QString& sPostCode, const QString& sTelNo,
                      const QString& sMobileNo, const QString& sIncall, const QString& sFromTo);

    qint64 telRecordId() const { return m_id; }
    bool isRecording() const { return m_recording; }
    bool subjectChanged() const { return m_subjectChanged; }
    bool audioError() const;
    QString fileName() const { return m_fileName; }
    qv::tel::CallRecorder* recorder() const { return m_recorder; }

public slots:
    void btnRecordClick();
    void btnStopClick();
    void btnPlayClick();
    void btnSubjectClick();
    void chkAutoRecClick();
    // Every 100 ms while recording: the level bar and the time label.
    void tmrDisplayTimer();

protected:
    void showEvent(QShowEvent* e) override;
    // The call states: off hook and a connected wireless desk phone press "开始录音",
    // on hook and a hang-up "停止", each only while the button is enabled.
    bool event(QEvent* e) override;

private:
    // the controls, found by their object names from outside
    QWidget* pnlRecord = nullptr;
    QPushButton* btnSubject = nullptr;
    QComboBox* cbSubject = nullptr;
    QPushButton* btnRecord = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnPlay = nullptr;
    QLabel* lblTime = nullptr;
    QProgressBar* pbLevel = nullptr;
    QCheckBox* chkAutoRec = nullptr;
    QTimer* tmrDisplay = nullptr;

    void recorderFinished(const QString& message);
    QString programFile(const QString& name) const;

    qv::tel::CallRecorder* m_recorder = nullptr;
    qint64 m_id = 0;
    QString m_number;
    QString m_fileName;
    QDateTime m_start;
    bool m_recording = false;
    bool m_subjectChanged = false;
};

// The pane while it exists.
extern QPointer<TFRecordCall> FRecordCall;
