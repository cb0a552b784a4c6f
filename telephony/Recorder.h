#pragma once
// The call recorder every recording window owns: samples from the capture
// device go, on a thread of the recorder's own, through the level meter into the
// Ogg Vorbis writer. The window asks for the level and the elapsed time on its
// own timer, and hears through finished() when a recording ended by itself (the
// length limit, a full disk, a capture device that went away).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace qv::tel {

// The capture device as the recorder uses it: 16-bit mono samples at kRecordRate.
// Created, used and destroyed on the recorder's thread.
class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // Opens the device; false with the reason in *error.
    virtual bool start(QString* error) = 0;
    // Hands over up to max samples captured since the last call (0 when none
    // yet); -1 when the device has gone away.
    virtual qsizetype take(int16_t* out, qsizetype max) = 0;
    virtual void stop() = 0;
};

// What a recorder needs to know about the capture device at creation: whether one
// can be used at all (the window's audio error when not), and how to open it.
struct CaptureDevice {
    // Empty when a device is there; else the reason (the audio error's text).
    std::function<QString()> check;
    std::function<std::unique_ptr<CaptureSource>()> create;
};
// The default audio input through QtMultimedia.
CaptureDevice systemCaptureDevice();
// The device new recorders use (tests install a fake); systemCaptureDevice() by default.
void setDefaultCaptureDevice(CaptureDevice device);
CaptureDevice defaultCaptureDevice();

class RecorderWorker;

class CallRecorder : public QObject {
    Q_OBJECT
public:
    // The longest recording, in seconds.
    static constexpr qint64 kMaxSeconds = 86400;

    explicit CallRecorder(QObject* parent = nullptr, CaptureDevice device = defaultCaptureDevice());
    ~CallRecorder() override; // stops a running recording, so the file is complete

    // Set at creation when no capture device can be used; such a recorder never records.
    bool audioError() const { return !m_audioError.isEmpty(); }
    QString audioErrorText() const { return m_audioError; }

    // Starts writing the file (created or overwritten); false with the reason in
    // *error (the device or the file could not be opened).
    bool start(const QString& path, QString* error = nullptr);
    // Ends the recording and waits until the file is complete. Returns the
    // message of a failure met while recording, else empty.
    QString stop();
    bool isRecording() const { return m_recording; }

    // The level meter's latest value, 0..40.
    int level() const;
    // Seconds of sound captured so far in the current (or last) recording.
    double capturedSeconds() const;
    QString fileName() const { return m_path; }

    // A limit other than kMaxSeconds (tests).
    void setMaxSeconds(qint64 seconds) { m_maxSeconds = seconds; }
    // How often the recorder's thread collects samples (tests speed it up).
    void setPollInterval(int msecs) { m_pollMsecs = msecs; }

signals:
    // The recording ended by itself; message is empty at the length limit, else
    // "磁盘已满..." style text of what went wrong. The file stays playable.
    void finished(const QString& message);

private:
    void workerEnded(const QString& message);

    CaptureDevice m_device;
    QString m_audioError;
    QString m_path;
    bool m_recording = false;
    qint64 m_maxSeconds = kMaxSeconds;
    int m_pollMsecs = 40;
    QThread m_thread;
    RecorderWorker* m_worker = nullptr;
    std::shared_ptr<std::atomic<int>> m_level;
    std::shared_ptr<std::atomic<qint64>> m_samples;
};

} // namespace qv::tel
