#pragma once
// The notification-area icon: whether the desktop has a tray, and the balloon
// hints. Tests set both, since an offscreen or bare X session has no tray.
#include <QString>
#include <functional>
#include <optional>

class QSystemTrayIcon;

namespace qv::tray {

// True when the desktop shows tray icons (QSystemTrayIcon::isSystemTrayAvailable).
bool available();
// True when the tray can show balloon messages.
bool balloonsSupported();
// Shows a balloon (information icon) on the icon; false when balloons cannot be shown.
bool showBalloon(QSystemTrayIcon* icon, const QString& title, const QString& text, int msecs);

// Tests: fix what available() and balloonsSupported() answer (nullopt: ask the
// desktop), and watch the balloons shown.
void setAvailableForTests(std::optional<bool> available);
void setBalloonsForTests(std::optional<bool> supported);
void setBalloonObserver(std::function<void(const QString& title, const QString& text)> observer);

} // namespace qv::tray
