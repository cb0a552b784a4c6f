#pragma once
// Windows that stay on top of all others (the customer editor of an incoming call)
// would cover the windows they open. An action that opens a window from one takes
// it out of the topmost layer for as long as the child is open:
//
//     qv::ui::TopmostPause pause(this);                     // back afterwards
//     qv::ui::TopmostPause pause(this, TopmostAfter::Out);  // stays out afterwards
//     qv::ui::TopmostPause pause(this, TopmostAfter::Normal); // normal style for good
//     openTheChild();
//
// The window keeps its position and size throughout. Its form style (stay-on-top
// or normal) is kept apart from the layer it is in now: a window left out of the
// topmost layer still has the stay-on-top style, and the next action that puts it
// back puts it back on top; a window turned normal is left alone from then on.
#include <QPointer>
#include <QWidget>
#include <memory>

namespace qv::ui {

// The form style: true when the window is meant to stay on top of other windows.
bool isStayOnTop(const QWidget* w);
// Sets the form style and moves the window into (or out of) the topmost layer.
void setStayOnTop(QWidget* w, bool on);
// True when the window is in the topmost layer now.
bool inTopmostLayer(const QWidget* w);
// Moves a window into or out of the topmost layer, keeping its position, size and
// visibility; the form style is left as it is.
void setTopmostLayer(QWidget* w, bool on);

// A window that pops up by itself (a call's editor or list) while modal windows come
// and go. Run as it is shown (before or after show(); again before it is raised once
// more). From then on, until it is gone:
// - it is never dead behind a modal window that is not its own: it hangs on the
//   innermost modal window shown (which blocks every window but its own transients),
//   and is hung again on the next one whenever a modal window opens or closes, on none
//   when none is left. A modal window of its own (a child it opened) blocks it as usual;
// - the window manager does not tie it above that modal window: the modal window can
//   still come in front of it;
// - the window that takes the keys is the one in front: a modal window, or a popped
//   window out of the topmost layer, that becomes active while windows of the topmost
//   layer are shown joins that layer for as long as it stays active, in front of them;
//   when the keys go to another window of the program that is not its own, modal or not
//   (the clerk switches to the main window by the window manager, or a modal window
//   opens), it stands down below the topmost layer, so that the window with the keys is
//   in front, and goes back once the keys come back to it or it pops up again;
// - a menu or a drop-down open in another window closes as it pops up (one holds every
//   key wherever its window stands);
// - which windows are shown is read from ModalGuard's record of every window's show and
//   hide (isShownWindow), never from their visible flags, which the lock changes;
// - it takes no key until the clerk turns to it (KeyHold.h), each time it pops up; a
//   window the clerk works in as it pops up again (a repeat ring of its call) keeps the
//   keys.
void popOverModal(QWidget* w);
// True while the window is one popOverModal keeps.
bool isPopped(const QWidget* w);

enum class TopmostAfter {
    Back,   // put back into the topmost layer when the pause ends
    Out,    // left out of the topmost layer (its form style stays stay-on-top)
    Normal, // the form style becomes normal for good
};

class TopmostPause {
public:
    explicit TopmostPause(QWidget* window, TopmostAfter after = TopmostAfter::Back);
    ~TopmostPause();
    TopmostPause(const TopmostPause&) = delete;
    TopmostPause& operator=(const TopmostPause&) = delete;

    // Ends the pause now (puts the window back when it was to go back); later calls
    // and the destructor do nothing more.
    void end();
    // True while the window is out of the topmost layer for this pause.
    bool paused() const { return m_paused; }

    // For a child window still open when its opener returned (a window shown
    // without modality): the pause lasts until that window closes or goes away.
    static void holdWhileOpen(std::shared_ptr<TopmostPause> pause, QWidget* child);

private:
    QPointer<QWidget> m_window;
    TopmostAfter m_after;
    bool m_paused = false;
};

} // namespace qv::ui
