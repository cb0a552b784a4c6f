#pragma once
// A window that comes up by itself (a call's editor or list) while the clerk may be
// typing into another one takes no key until the clerk turns to it:
//
//     qv::ui::holdKeysUntilClicked(window);
//
// From then on every key event that reaches the window or a window it owns (a box it
// opened) is dropped, as if it had not been typed: the characters, Tab and Shift+Tab,
// Enter and Escape, Delete, the shortcuts (Ctrl+A, Ctrl+V) and the buttons' Alt
// letters, and input-method text; no field changes, the focus stays where it is and no
// button is pressed. A mouse press inside the window, or a window it owns, is the
// clerk turning to it: the keys reach it again from that press on. So is the window
// manager giving it the keys (Alt+Tab to it, a click on its title), other than the
// activation the program asks for as the window pops up. While it waits, a
// hint over its top edge (a label named "LB_waitsForClick") says that it waits for a
// click; the hint takes no clicks itself.
class QWidget;

namespace qv::ui {

// Holds the keys of the window (its top-level window) until a mouse press inside it or
// the window manager gives it the keys. Holding a window again (it pops up once more)
// starts the wait anew; the window's next activation is then the program's own.
void holdKeysUntilClicked(QWidget* window);
// True while the window (its top-level window) waits for the click.
bool keysHeld(const QWidget* window);

} // namespace qv::ui
