#pragma once
// The recording pane of the dialing windows (TFDialUp, TFOnlyDial): the call's
// recording started and stopped with the pane's buttons, time label and level bar,
// the file named by a key and linked to the call record, copied into the settings'
// recording folder when it ends, and "删除" clearing the call record's file.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace qv::tel {

class CallRecorder;

struct RecordingPane {
    QPushButton* record = nullptr; // "开始录音"
    QPushButton* stop = nullptr;   // "停止"
    QPushButton* play = nullptr;   // "播放"
    QPushButton* del = nullptr;    // "删除"
    QLabel* time = nullptr;
    QProgressBar* level = nullptr;
};

class DialRecording : public QObject {
    Q_OBJECT
public:
    // memo takes the pane's lines ("声卡驱动没有正确安装..." at once when the sound card
    // cannot be opened; later the failures of a recording).
    DialRecording(QWidget* owner, const RecordingPane& pane, std::function<void(const QString&)> memo);

    CallRecorder* recorder() const { return m_recorder; }
    bool isRecording() const { return m_recording; }
    // A recording runs, or one was asked for while the sound card cannot record: its
    // stop is due (and then says again that nothing was recorded, and why).
    bool stopDue() const { return m_recording || m_offAsked; }
    QString fileName() const { return m_file; }

    // Starts a recording named by key (after a stop of a running one), linked to the
    // call record telRecordId when there is one (> 0). Without a capture device nothing
    // starts and the memo says so ("声卡驱动没有正确安装，座机将无法录音。") and why.
    void start(const QString& key, qint64 telRecordId);
    // Stops; the call record gets the file (the copy's path when copied), the length and,
    // when given, the subject. True when the call record was written.
    bool stop(qint64 telRecordId, const std::optional<QString>& subject = std::nullopt);
    // "删除": FileName and RecordTime of the call record cleared (the file stays).
    void clear(qint64 telRecordId);
    // A new call record: "播放" and "删除" off until it has a recording.
    void newCall();
    void showProgress();

signals:
    // The recorder stopped by itself (the device went away); the window stops the pane.
    void finishedByItself(const QString& message);

private:
    void sayOff();
    QWidget* m_owner;
    RecordingPane m_pane;
    std::function<void(const QString&)> m_memo;
    CallRecorder* m_recorder = nullptr;
    QTimer* m_display = nullptr;
    bool m_off = false; // the sound card could not be opened
    bool m_offAsked = false; // a start came while it could not
    bool m_recording = false;
    QString m_file;
    QDateTime m_start;
};

} // namespace qv::tel
