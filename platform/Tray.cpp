#include "Tray.h"

#include <QSystemTrayIcon>

namespace qv::tray {

namespace {
std::optional<bool> gAvailable;
std::optional<bool> gBalloons;
std::function<void(const QString&, const QString&)> gObserver;
} // namespace

bool available() { return gAvailable ? *gAvailable : QSystemTrayIcon::isSystemTrayAvailable(); }

bool balloonsSupported() { return gBalloons ? *gBalloons : QSystemTrayIcon::supportsMessages(); }

bool showBalloon(QSystemTrayIcon* icon, const QString& title, const QString& text, int msecs)
{
    if (!icon || !available() || !balloonsSupported())
        return false;
    icon->showMessage(title, text, QSystemTrayIcon::Information, msecs);
    if (gObserver)
        gObserver(title, text);
    return true;
}

void setAvailableForTests(std::optional<bool> a) { gAvailable = a; }
void setBalloonsForTests(std::optional<bool> s) { gBalloons = s; }
void setBalloonObserver(std::function<void(const QString&, const QString&)> observer) { gObserver = std::move(observer); }

} // namespace qv::tray
