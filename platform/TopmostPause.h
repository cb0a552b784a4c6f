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

// A window that pops up by itself (a call's editor or list) while a modal window is
// shown comes in front of that window and takes the keys, rather than covering a
// window that keeps them: it becomes a transient of the innermost modal window, which
// blocks every window but its own transients. Run before it is shown, and before it is
// raised again; nothing while no modal window is shown. The modal window's closing
// leaves it open.
void popOverModal(QWidget* w);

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
