#pragma once
// The sound devices behind an interface: capture for the recorder, a PCM output
// for the player, a file player for the dialing window's voice file. The program
// does not link the multimedia libraries: their backend (QtMultimedia, module
// libqv_media.so beside the executable) is loaded at the first use, so the start
// of the program does not wait for the audio stack. Without the module every
// device answers that it cannot be used.
//
// The interfaces are plain abstract classes with callbacks (no signals): their
// implementations live in the loaded module.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

namespace qv::tel {

class CaptureSource;

// 16-bit PCM to the default output, pulled from a device.
class PcmOutput {
public:
    enum class State { Active, Suspended, Stopped, Idle };
    virtual ~PcmOutput() = default;
    virtual void start(QIODevice* from) = 0;
    virtual void stop() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual State state() const = 0;
    // Microseconds of sound played since the start.
    virtual qint64 processedUSecs() const = 0;
    // Called on the output's thread whenever the state changes.
    virtual void onStateChanged(std::function<void()> f) = 0;
};

// A sound file played to the default output.
class FilePlayer {
public:
    virtual ~FilePlayer() = default;
    virtual void play(const QString& file) = 0;
    virtual void stop() = 0;
    virtual qint64 position() const = 0; // milliseconds
    virtual qint64 duration() const = 0;
    virtual void onEnded(std::function<void()> f) = 0;
    virtual void onFailed(std::function<void(const QString&)> f) = 0;
};

class MediaBackend {
public:
    virtual ~MediaBackend() = default;
    // Empty when the default input records 16-bit mono at rate; else the reason.
    virtual QString captureProblem(int rate) = 0;
    virtual std::unique_ptr<CaptureSource> captureSource(int rate) = 0;
    // Nothing, with the reason, when there is no output.
    virtual std::unique_ptr<PcmOutput> pcmOutput(int rate, int channels, QString* error) = 0;
    virtual std::unique_ptr<FilePlayer> filePlayer() = 0;
};

// The backend, loaded at the first call; one that refuses everything when the
// module cannot be loaded (the reason is logged once).
MediaBackend& media();
// Whether the module has been loaded (for the start-up's own check).
bool mediaLoaded();

} // namespace qv::tel

// The module exports `extern "C" qv::tel::MediaBackend* qvMediaBackend()`.
