#pragma once
// The one guard over every paste into a text box of the program. A paste of an empty
// clipboard is stopped before it reaches the box: Qt's multi-line boxes read the first
// format of what the clipboard offers without looking whether it offers any (a clipboard
// nobody owns, as after the number grab's clear, takes the program down), and a
// single-line box replaces its selection with the empty text. The program's own
// multi-line boxes (TextBox) answer every paste themselves; for line boxes, editable
// combo boxes, grid cell editors and Qt's own dialogs the guard watches the ways a user
// pastes: every paste key, reading the source Qt reads for it (Ctrl+Shift+Insert pastes
// the selection where there is one), the middle click (the selection), a drop, and the
// paste entry of a box's context menu, which it disables when the clipboard is empty as
// the menu opens and again at the click or key that would choose it (the clipboard may
// have been emptied while the menu was open). The context menu of an editable line box
// or spin box is the guard's own, with Qt's entries in Qt's words: Qt's reads the whole
// offered text to enable its paste entry; the guard's goes by the formats offered and
// reads the text once, when the entry is chosen. It also keeps control characters out
// of what the user types, pastes or drops into a line box.
#include <QClipboard>

class QLineEdit;
class QWidget;

namespace qv::ui {

// True when the clipboard (of the mode) holds nothing the box could take: no data, no
// format offered, or no text (a box that takes rich text also takes HTML or a picture).
// box may be null: plain text then.
bool clipboardHoldsNothing(QClipboard::Mode mode, const QWidget* box = nullptr);

// The editable text box a paste aimed at w lands in (a line edit, a plain or rich text
// box, the line edit of a spin box, date box or editable combo box, a text box's
// viewport); null for anything else or a read-only box.
QWidget* pasteTarget(QWidget* w);

// Pastes the clipboard into the box, as a menu entry of the program's own does; an empty
// clipboard changes nothing. False when nothing was pasted.
bool pasteInto(QWidget* box);

// Keeps what the user types, pastes, drops or commits through an input method into the
// line box to what a text box stores (no control character but tab) and, with a limit
// set, to that many characters; the guard does it for every line box as it is polished.
// A text the program sets is left as it is, a longer one too (the user then only
// shortens it).
void guardLineBox(QLineEdit* line);
// The most characters the user may bring a line box to; 0: no limit.
void setLineBoxLimit(QLineEdit* line, int maxLength);

// Puts the guard over the whole application, once; qv::Application does it as it is made.
void installPasteGuard();

} // namespace qv::ui
