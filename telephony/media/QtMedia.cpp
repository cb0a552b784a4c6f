// The sound devices through QtMultimedia: the module the program loads at the
// first use of a sound device (MediaBackend.h). Only this file links the
// multimedia libraries.
#include "MediaBackend.h"
#include "Recorder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

using qv::tel::CaptureSource;
using qv::tel::FilePlayer;
using qv::tel::PcmOutput;

// Samples are signed 16-bit, so each takes two bytes per channel; the byte counts in
// QtCaptureSource depend on this. Mono is only the default, and playback passes its own channel
// count.
QAudioFormat monoFormat(int rate, int channels = 1)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

// Returns a text for the user, or an empty one when the default input can record. Besides serving
// captureProblem(), it is asked again in start(), since the default device may have changed in
// between.
QString inputProblem(int rate)
{
    const QAudioDevice dev = QMediaDevices::defaultAudioInput();
    if (dev.isNull())
        return u"没有找到录音设备。"_s;
    if (!dev.isFormatSupported(monoFormat(rate)))
        return u"录音设备不支持 16 位单声道 11025Hz 的录音格式："_s + dev.description();
    return {};
}

// The default audio input, read in push mode: the source fills its buffer on this
// thread's event loop and take() collects it.
class QtCaptureSource : public CaptureSource {
public:
    explicit QtCaptureSource(int rate) : m_rate(rate) {}
    ~QtCaptureSource() override { stop(); }

    bool start(QString* error) override
    {
        const QString problem = inputProblem(m_rate);
        if (!problem.isEmpty()) {
            *error = problem;
            return false;
        }
        // The buffer size must be set between creating the source and starting it. At a rate of
        // 11025 the integer division gives 1102 samples, which is 2204 bytes.
        m_source = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), monoFormat(m_rate));
        // fragments of a tenth of a second: the server hands sound on in steps of
        // the latency asked for, and the level meter shows every 100 ms
        m_source->setBufferSize(m_rate / 10 * 2);
        // Started without a device of our own, the source returns one that it owns, so m_io must
        // be cleared whenever m_source is reset.
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError) {
            *error = u"录音设备无法打开。"_s;
            m_source.reset();
            m_io = nullptr;
            return false;
        }
        return true;
    }

    // Returns the number of samples copied, 0 when none are waiting and -1 when the source isn't
    // running or has failed. out needs room for max samples.
    qsizetype take(int16_t* out, qsizetype max) override
    {
        if (!m_source || !m_io)
            return -1;
        const QAudio::Error e = m_source->error();
        // An underrun isn't among these errors, so a short gap in the sound doesn't end the
        // recording.
        if (e == QAudio::OpenError || e == QAudio::IOError || e == QAudio::FatalError ||
            m_source->state() == QAudio::StoppedState)
            return -1;
        // A read may end in the middle of a sample, so the odd byte waits in m_carry. With max 4
        // and one byte carried, at most 7 are read; if 4 arrive, the 5 bytes give 2 samples and
        // one byte stays for the next call.
        m_carry += m_io->read(max * 2 - m_carry.size());
        const qsizetype n = m_carry.size() / 2;
        memcpy(out, m_carry.constData(), size_t(n) * 2);
        m_carry.remove(0, n * 2);
        return n;
    }

    void stop() override
    {
        if (m_source)
            m_source->stop();
        m_source.reset();
        m_io = nullptr;
    }

private:
    int m_rate;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_io = nullptr;
    // Holds at most one byte between calls to take().
    QByteArray m_carry;
};

class QtPcmOutput : public PcmOutput {
public:
    QtPcmOutput(const QAudioDevice& out, int rate, int channels) : m_sink(out, monoFormat(rate, channels))
    {
        m_sink.setVolume(1.0);
        // The callback is looked up at each change, so it may be set or replaced after the sink
        // was made.
        QObject::connect(&m_sink, &QAudioSink::stateChanged, [this] {
            if (m_changed)
                m_changed();
        });
    }
    // The sink pulls its data from this device and doesn't own it; the caller must keep it open
    // and alive until stop().
    void start(QIODevice* from) override { m_sink.start(from); }
    void stop() override { m_sink.stop(); }
    void suspend() override { m_sink.suspend(); }
    void resume() override { m_sink.resume(); }
    State state() const override
    {
        switch (m_sink.state()) {
        case QAudio::ActiveState: return State::Active;
        case QAudio::SuspendedState: return State::Suspended;
        case QAudio::IdleState: return State::Idle;
        // Covers the stopped state and whatever else the sink might report.
        default: return State::Stopped;
        }
    }
    qint64 processedUSecs() const override { return m_sink.processedUSecs(); }
    void onStateChanged(std::function<void()> f) override { m_changed = std::move(f); }

private:
    QAudioSink m_sink;
    std::function<void()> m_changed;
};

class QtFilePlayer : public FilePlayer {
public:
    QtFilePlayer()
    {
        m_player.setAudioOutput(&m_audio);
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, [this](QMediaPlayer::MediaStatus s) {
            // Only reaching the end of the file counts as ended; a call to stop() doesn't trigger
            // the callback.
            if (s == QMediaPlayer::EndOfMedia && m_ended)
                m_ended();
        });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, [this](QMediaPlayer::Error, const QString& text) {
            if (m_failed)
                m_failed(text);
        });
    }
    ~QtFilePlayer() override
    {
        // Cleared before stopping, so that nothing the player reports while it goes away reaches
        // an owner that is letting go of it.
        m_ended = nullptr;
        m_failed = nullptr;
        m_player.stop();
    }
    void play(const QString& file) override
    {
        // Loading goes on after play() returns, so a bad file is reported through onFailed() and
        // not here.
        m_player.setSource(QUrl::fromLocalFile(file));
        m_player.play();
    }
    void stop() override { m_player.stop(); }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    void onEnded(std::function<void()> f) override { m_ended = std::move(f); }
    void onFailed(std::function<void(const QString&)> f) override { m_failed = std::move(f); }

private:
    // Declared before m_player so that it is destroyed after it; the player points to this output
    // to the end.
    QAudioOutput m_audio;
    QMediaPlayer m_player;
    std::function<void()> m_ended;
    std::function<void(const QString&)> m_failed;
};

class QtMedia : public qv::tel::MediaBackend {
public:
    QString captureProblem(int rate) override { return inputProblem(rate); }
    std::unique_ptr<CaptureSource> captureSource(int rate) override { return std::make_unique<QtCaptureSource>(rate); }
    std::unique_ptr<PcmOutput> pcmOutput(int rate, int channels, QString* error) override
    {
        // The default device is looked up at each call, so a changed default applies to the next
        // output made. Without a device the result is null and the reason is in error, which must
        // not be null.
        const QAudioDevice out = QMediaDevices::defaultAudioOutput();
        if (out.isNull()) {
            *error = u"没有找到放音设备。"_s;
            return nullptr;
        }
        return std::make_unique<QtPcmOutput>(out, rate, channels);
    }
    std::unique_ptr<FilePlayer> filePlayer() override { return std::make_unique<QtFilePlayer>(); }
};

} // namespace

// The C linkage keeps the symbol name plain, and the visibility exports it, so that the loading
// program can find it by name. The object is static: callers share it and must not delete it.
extern "C" __attribute__((visibility("default"))) qv::tel::MediaBackend* qvMediaBackend()
{
    static QtMedia media;
    return &media;
}
