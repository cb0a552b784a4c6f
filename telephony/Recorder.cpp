/*
 * Records a phone call to an Ogg Vorbis file on a thread of its own and reports how the recording
 * ended. CallRecorder reaches RecorderWorker with blocking calls, so start() and stop() return
 * with the worker's result in hand. In between, a timer on the worker's thread runs poll(), which
 * moves samples from the capture source to the writer. The level and the sample count cross
 * threads as shared atomics; an ending the worker brings about itself comes back as a queued
 * signal.
 */
#include "Recorder.h"

#include "MediaBackend.h"
#include "OggVorbis.h"
#include "SoundAnalysis.h"

#include "Report.h"

#include <QTimer>
#include <QVector>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

CaptureDevice& installedDevice()
{
    static CaptureDevice d = systemCaptureDevice();
    return d;
}

} // namespace

CaptureDevice systemCaptureDevice()
{
    // the sound module is loaded when a recorder first asks
    return {[] { return media().captureProblem(kRecordRate); }, [] { return media().captureSource(kRecordRate); }};
}

void setDefaultCaptureDevice(CaptureDevice device) { installedDevice() = std::move(device); }
CaptureDevice defaultCaptureDevice() { return installedDevice(); }

// Lives on the recorder's thread: owns the capture source and the writer.
class RecorderWorker : public QObject {
    Q_OBJECT
public:
    RecorderWorker(CaptureDevice device, std::shared_ptr<std::atomic<int>> level,
                   std::shared_ptr<std::atomic<qint64>> samples)
        : m_device(std::move(device)), m_level(std::move(level)), m_samples(std::move(samples))
    {
    }

    bool begin(const QString& path, qint64 maxSamples, int pollMsecs, QString* error)
    {
        m_failure.clear();
        m_level->store(0);
        // Reset here and not in close(), so capturedSeconds() still gives the length after the
        // recording has ended.
        m_samples->store(0);
        m_maxSamples = maxSamples;
        m_source = m_device.create ? m_device.create() : nullptr;
        if (!m_source) {
            *error = u"录音设备无法打开。"_s;
            return false;
        }
        if (!m_source->start(error)) {
            m_source.reset();
            return false;
        }
        // The file is opened after the device has started, so a device that fails to start leaves
        // an existing file at this path untouched.
        if (!m_writer.open(path)) {
            *error = m_writer.error();
            m_source->stop();
            m_source.reset();
            return false;
        }
        // Made here and not in the constructor, because begin() runs on the recorder's thread and
        // a QTimer must be started on the thread it lives in. Later recordings reuse it.
        if (!m_timer) {
            m_timer = new QTimer(this);
            connect(m_timer, &QTimer::timeout, this, &RecorderWorker::poll);
        }
        m_timer->start(pollMsecs);
        m_active = true;
        return true;
    }

    // Ends a running recording (collecting what the device still holds); returns
    // the failure that ended it by itself, if it did.
    QString end()
    {
        if (m_active) {
            poll();
            // The poll() above may have ended the recording already, at the length limit or on a
            // failure; closing again would use a source that has been released.
            if (m_active)
                close(QString());
        }
        return m_failure;
    }

signals:
    void endedByItself(const QString& message);

private:
    void poll()
    {
        if (!m_active)
            return;
        int16_t buf[4096];
        for (;;) {
            // Asking for no more than the remaining room keeps the file within the limit: with
            // 1000 samples left, take() is asked for 1000 and not 4096, and the limit check below
            // then ends the recording.
            const qint64 room = m_maxSamples - m_samples->load();
            const qsizetype got = m_source->take(buf, qsizetype(std::min<qint64>(room, std::size(buf))));
            if (got < 0) {
                finishBySelf(u"录音设备已断开，录音已停止。"_s);
                return;
            }
            if (got > 0) {
                if (!m_writer.write(buf, got)) {
                    finishBySelf(u"录音文件无法写入（"_s + m_writer.error() + u"），录音已停止。"_s);
                    return;
                }
                m_samples->fetch_add(got);
                // The level is measured over the last tenth of a second of the chunk, or over the
                // whole chunk when it is shorter.
                const qsizetype tail = std::min<qsizetype>(got, kRecordRate / 10);
                m_level->store(levelValue(buf + got - tail, int(tail)));
            }
            if (m_samples->load() >= m_maxSamples) {
                finishBySelf(QString()); // the length limit
                return;
            }
            if (got < qsizetype(std::size(buf)))
                return;
        }
    }

    void finishBySelf(const QString& message)
    {
        close(message);
        emit endedByItself(message);
    }

    // The first failure wins: an error from finish() becomes the message only when the caller
    // passed none.
    void close(const QString& message)
    {
        m_timer->stop();
        m_source->stop();
        m_source.reset();
        // what the disk still takes ends the stream cleanly; a full disk keeps
        // the pages written before, which play
        if (!m_writer.finish() && message.isEmpty())
            m_failure = u"录音文件无法写入（"_s + m_writer.error() + u"），录音已停止。"_s;
        else
            m_failure = message;
        m_level->store(0);
        m_active = false;
        if (!m_failure.isEmpty())
            qCWarning(lcTelephony).noquote() << m_failure;
    }

    CaptureDevice m_device;
    std::shared_ptr<std::atomic<int>> m_level;
    std::shared_ptr<std::atomic<qint64>> m_samples;
    std::unique_ptr<CaptureSource> m_source;
    OggVorbisWriter m_writer;
    QTimer* m_timer = nullptr;
    qint64 m_maxSamples = 0;
    bool m_active = false;
    QString m_failure;
};

CallRecorder::CallRecorder(QObject* parent, CaptureDevice device)
    : QObject(parent), m_device(std::move(device)), m_level(std::make_shared<std::atomic<int>>(0)),
      m_samples(std::make_shared<std::atomic<qint64>>(0))
{
    m_audioError = m_device.check ? m_device.check() : QString();
    if (m_audioError.isEmpty() && !m_device.create)
        m_audioError = u"没有找到录音设备。"_s;
    if (audioError())
        return;
    // Created without a parent, which moveToThread() requires; it is deleted when its thread
    // finishes.
    m_worker = new RecorderWorker(m_device, m_level, m_samples);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &RecorderWorker::endedByItself, this, &CallRecorder::workerEnded, Qt::QueuedConnection);
    m_thread.setObjectName(u"call recorder"_s);
    m_thread.start();
}

CallRecorder::~CallRecorder()
{
    if (m_recording)
        stop();
    m_thread.quit();
    m_thread.wait();
}

bool CallRecorder::start(const QString& path, QString* error)
{
    QString why;
    bool ok = false;
    if (audioError()) {
        why = m_audioError;
    } else {
        if (m_recording)
            stop();
        m_path = path;
        const qint64 maxSamples = m_maxSeconds * kRecordRate;
        const int poll = m_pollMsecs;
        // The lambda can use locals by reference because the blocking call holds this thread until
        // it has run. Calling start() on the recorder's own thread would deadlock here.
        QMetaObject::invokeMethod(
            m_worker, [&] { ok = m_worker->begin(path, maxSamples, poll, &why); }, Qt::BlockingQueuedConnection);
    }
    if (error)
        *error = why;
    m_recording = ok;
    return ok;
}

QString CallRecorder::stop()
{
    if (!m_recording)
        return {};
    // Cleared before the worker is asked, so an endedByItself raised by the last poll() finds no
    // recording in workerEnded() and is dropped; its message is returned from here instead.
    m_recording = false;
    QString message;
    QMetaObject::invokeMethod(m_worker, [&] { message = m_worker->end(); }, Qt::BlockingQueuedConnection);
    return message;
}

void CallRecorder::workerEnded(const QString& message)
{
    if (!m_recording)
        return; // stopped meanwhile; stop() reported it
    m_recording = false;
    emit finished(message);
}

int CallRecorder::level() const { return m_level->load(); }

double CallRecorder::capturedSeconds() const { return double(m_samples->load()) / kRecordRate; }

} // namespace qv::tel

#include "Recorder.moc"
