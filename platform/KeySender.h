#pragma once
// Input sent to another program's window as the user would type it: the window in
// front and its title, Ctrl+letter presses and a left click where the pointer
// stands. On X11 through the XTest extension on a connection of its own; where keys
// cannot be sent (Wayland, no XTest, no display) canSend() is false and nothing is
// simulated. Tests install their own sender.
#include <QString>

#include <memory>
#include <optional>

namespace qv::desktop {

struct ForegroundWindow {
    quint64 id = 0;
    QString title; // at most 255 characters
};

class KeySender {
public:
    virtual ~KeySender() = default;
    virtual bool canSend() const = 0;
    // The window in front (_NET_ACTIVE_WINDOW on X11); none when there is none.
    virtual std::optional<ForegroundWindow> foreground() = 0;
    // Control down, the letter down and up, Control up.
    virtual void sendCtrlKey(char letter) = 0;
    // The left button down and up at the pointer's place.
    virtual void clickAtPointer() = 0;
};

// The X11 sender on the display named (empty: $DISPLAY); a sender that cannot send
// when there is no display or no XTest.
std::unique_ptr<KeySender> makeX11KeySender(const QByteArray& display = {});

// The program's sender: the installed one, else the X11 one made at first use.
KeySender& keySender();
// Installs a sender (tests); nullptr goes back to the X11 one.
void setKeySender(std::unique_ptr<KeySender> sender);

} // namespace qv::desktop
