/*
 * Looks for the sound module at the first media() call and hands out its backend, or a substitute
 * that turns every request down with a reason or a null device. Callers get a valid reference
 * either way. The search runs once, and its outcome, good or bad, holds until the program ends.
 */
#include "MediaBackend.h"

#include "Recorder.h"

#include "Report.h"

#include <QCoreApplication>
#include <QLibrary>
#include <atomic>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

// Set by load() alone, so mediaLoaded() can answer without starting the load; being atomic, it can
// be read while another thread is loading.
std::atomic<bool> g_loaded{false};

// play() reports the reason at once, inside the call, so onFailed must be set before it. The ended
// callback is dropped, since no playback ever ends here.
class NoPlayer : public FilePlayer {
public:
    explicit NoPlayer(QString why) : m_why(std::move(why)) {}
    void play(const QString&) override
    {
        if (m_failed)
            m_failed(m_why);
    }
    void stop() override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }
    void onEnded(std::function<void()>) override {}
    void onFailed(std::function<void(const QString&)> f) override { m_failed = std::move(f); }

private:
    QString m_why;
    std::function<void(const QString&)> m_failed;
};

// Without the module: every device says why it cannot be used.
class NoMedia : public MediaBackend {
public:
    explicit NoMedia(QString why) : m_why(std::move(why)) {}
    QString captureProblem(int) override { return u"录音设备无法使用："_s + m_why; }
    std::unique_ptr<CaptureSource> captureSource(int) override { return nullptr; }
    std::unique_ptr<PcmOutput> pcmOutput(int, int, QString* error) override
    {
        *error = u"放音设备无法使用："_s + m_why;
        return nullptr;
    }
    std::unique_ptr<FilePlayer> filePlayer() override { return std::make_unique<NoPlayer>(m_why); }

private:
    QString m_why;
};

MediaBackend* load()
{
    QStringList paths{QCoreApplication::applicationDirPath() + u"/libqv_media.so"_s};
#ifdef QV_MEDIA_MODULE
    paths << QStringLiteral(QV_MEDIA_MODULE); // the build's own, for programs built elsewhere in the tree
#endif
    QStringList errors;
    for (const QString& path : paths) {
        // QLibrary's destructor does not unload the module, so the backend's code stays valid
        // after lib goes out of scope.
        QLibrary lib(path);
        using Entry = MediaBackend* (*)();
        if (const auto entry = reinterpret_cast<Entry>(lib.resolve("qvMediaBackend"))) {
            if (MediaBackend* b = entry()) {
                g_loaded = true;
                return b;
            }
        }
        errors << lib.errorString();
    }
    qCWarning(lcTelephony).noquote() << "sound devices not available:" << errors.join(u"; "_s);
    return new NoMedia(u"没有找到声音模块 libqv_media.so。"_s);
}

} // namespace

MediaBackend& media()
{
    static MediaBackend* const backend = load();
    return *backend;
}

bool mediaLoaded() { return g_loaded; }

} // namespace qv::tel
