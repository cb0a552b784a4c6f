#pragma once
// Messages between windows: the program's message numbers as Qt event types,
// posted to a window and handled in its event(); and the look-up of a
// top-level window by class name and caption.
#include <QEvent>
#include <QString>

class QObject;
class QWidget;

namespace qv {

enum WinMessage : int {
    WM_MOBILE_RING = 0x464,
    WM_TEL_OFFHOOK = 0x468,
    WM_TEL_ONHOOK = 0x469,
    WM_INCALL_POPUP = 0x482,
    WM_AUTODIAL_INCALL = 0x5F3,
    WM_DIAL_HANDOK = 0x4E76,
    WM_DIAL_CONNECTED = 0x4E77,
    WM_DIAL_DIALING = 0x4E78,
    WM_DIAL_HANGUP = 0x4E79,
    WM_DIAL_CALLEND = 0x4E7A,
    WM_FWT_CONNECTED = 0x4E7B,
};

class WinMessageEvent : public QEvent {
public:
    WinMessageEvent(int msg, qintptr w = 0, qintptr l = 0)
        : QEvent(static_cast<QEvent::Type>(msg)), wParam(w), lParam(l) {}
    qintptr wParam;
    qintptr lParam;
};

// Queues the message for the receiver (the platform's PostMessage).
void postMessage(QObject* receiver, int msg, qintptr wParam = 0, qintptr lParam = 0);
// Finds a top-level window whose class name (Qt class name) and, when not empty,
// caption match; nullptr when there is none.
QWidget* findWindow(const QString& className, const QString& caption = {});

} // namespace qv
