#pragma once
// How long the desktop has been without keyboard or mouse input, for the automatic
// lock of the interface. The time comes from a replaceable source, picked once:
//   1. the X11 screen-saver extension (input anywhere on the X display);
//   2. the session's org.freedesktop.ScreenSaver GetSessionIdleTime over D-Bus,
//      where it answers (Wayland desktops);
//   3. else the program's own last input (an application event filter): input into
//      other programs then does not count, which the log says at start.
// Tests install their own source.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace qv::idle {

class IdleSource {
public:
    virtual ~IdleSource() = default;
    // Milliseconds since the last input; nothing when the source cannot tell now.
    virtual std::optional<qint64> idleMsecs() = 0;
    virtual QString name() const = 0;
};

// The X11 source on that display (empty: $DISPLAY); nullptr when there is no
// display or it lacks the screen-saver extension.
std::unique_ptr<IdleSource> makeX11Source(const QByteArray& display = {});
// The D-Bus source; nullptr when the session bus has no such service that answers.
std::unique_ptr<IdleSource> makeDBusSource();
// The program's own input, timed by qv::Clock; installs its event filter on the
// application.
std::unique_ptr<IdleSource> makeOwnInputSource();

// The program's source (picked in the order above on first use).
IdleSource& source();
// Replaces the program's source (tests); nullptr picks again on next use.
void setSource(std::unique_ptr<IdleSource> s);

// Whole seconds without input (GetIdleSeconds); 0 when the source cannot tell.
quint32 idleSeconds();

} // namespace qv::idle
