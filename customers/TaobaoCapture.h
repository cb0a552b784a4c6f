#pragma once
// The order-page capture (Ctrl+F2, the opener "GrabBuyerData"): the text of the
// window in front copied through the clipboard, read by TaobaoPages, then the boxes
// and the customer editor. Nothing is written here: the editor saves.
//
// The text: with a key sender (XTest on X11) a click at the pointer, Ctrl+A, Ctrl+C
// and two more clicks (the selection dropped), the clipboard's text taken and the
// clipboard cleared. Where keys cannot be sent (Wayland, no XTest) the user copies
// the page first: the clipboard's text is read and left as it is, and the main
// window's status line says so once.
#include "TaobaoPages.h"

#include <QString>

#include <functional>

class QWidget;

namespace qv::desktop {
class KeySender;
}

namespace qv::customers {

struct CopiedPage {
    bool noWindow = false;  // no window in front: "操作有误"
    bool simulated = false; // the keys were sent (else the user's own copy)
    QString text;
};
CopiedPage copyForegroundPage(qv::desktop::KeySender& keys);

// The whole capture; parent is the main window.
void grabBuyerData(QWidget* parent);
// The boxes and the editor for a copied text.
void captureFromText(QWidget* parent, const QString& text);

// The waits between the simulated keys (ms); tests serve events instead.
void setCapturePause(std::function<void(int ms)> pause);
// The status line's words when keys cannot be sent.
QString noKeySenderNotice();

} // namespace qv::customers
