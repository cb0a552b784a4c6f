#pragma once
// The number grab (Ctrl+F1, the opener "GrabNumbersToDial"): the text of the window in
// front taken through the clipboard, its phone numbers, the chooser when there are
// several, then the customer who has the number or the single-number dialing window.
//
// The text: with a key sender (XTest on X11) the clipboard is cleared, Ctrl+C sent,
// and when that copies nothing Ctrl+A, Ctrl+C and a left click at the pointer (the
// whole window); the clipboard is cleared afterwards. Where keys cannot be sent the
// user copies first: the clipboard's text is the selection, the title is empty and
// the clipboard stays as it was.
#include "NumberGrabRules.h"

#include <QString>

class QWidget;

namespace qv::desktop {
class KeySender;
}

namespace qv::tel {

struct GrabbedText {
    bool noWindow = false; // no window in front: "操作有误"
    QString title;
    QString text;
    bool selection = true; // the selection was copied (else the whole window)
};
// Steps 1 to 5 of the grab: the window in front, its title and its text.
GrabbedText grabForegroundText(qv::desktop::KeySender& keys);

// The whole grab; parent is the main window.
void grabNumbersToDial(QWidget* parent);
// Opens one number: the customer who has it ("该号码已存在。"), else the open
// single-number window takes it, else a new one runs modally.
void openGrabbedNumber(QWidget* parent, const GrabbedNumber& n);

} // namespace qv::tel
