#pragma once
// Holds the program's windows while the interface is locked: every window leaves the
// screen and takes no input, none ends, and each comes back as it was.
//
// A dialog may be running its own modal loop (exec) with what the user typed in it,
// or a question box may be waiting for its answer; hiding such a window through Qt
// would end that loop as a refusal. A dialog is therefore taken off the screen below
// Qt: on X11 its window is withdrawn (unmapped) while Qt keeps it shown, and mapped
// again with its window-manager states (its layer, as it is then), elsewhere it is
// minimised. Other windows are hidden. Every held window is disabled and paints
// nothing, so a window another program maps again shows no data and passes no click
// or key to its controls; a close through the window manager is refused while held.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace qv::ui {

class WindowHold {
public:
    WindowHold() = default;
    WindowHold(const WindowHold&) = delete;
    WindowHold& operator=(const WindowHold&) = delete;

    // Takes every top-level window of the program except those keep() names: the
    // shown ones leave the screen, the hidden ones only take no input (another
    // program may map them). Pop-ups close: a menu or a drop-down is not held open.
    void take(const std::function<bool(const QWidget*)>& keep);
    // Gives every held window back: shown, enabled as before, the focus where it was.
    // Windows deleted meanwhile are passed over. The hold is empty afterwards.
    void giveBack();
    // Gives one window back (before it is closed through its own close path).
    void giveBackOne(QWidget* w);
    // Takes one window (again) into the hold, as take() does.
    void holdAgain(QWidget* w);
    // Forgets the windows without touching them.
    void clear() { m_held.clear(); }

    // The windows held, in the order they were taken (deleted ones left out).
    QList<QWidget*> windows() const;
    // Those of them that were shown when they were taken.
    QList<QWidget*> shownWindows() const;
    bool holds(const QWidget* w) const;
    bool isEmpty() const { return windows().isEmpty(); }

    // True while w is held: off the screen and out of the user's reach.
    static bool isWithdrawn(const QWidget* w);
    // True while the hold itself hides w as it takes it (the window is not closed: it
    // stays shown for the program, ModalGuard's isShownWindow).
    static bool isTaking(const QWidget* w);

private:
    enum class How { Untouched, Hidden, Unmapped, Minimised };
    struct Held {
        QPointer<QWidget> w;
        How how = How::Hidden;
        bool wasEnabled = true;
        bool updatesWereEnabled = true;
        Qt::WindowStates states;
        QByteArray netWmState; // an unmapped window's states on X (_NET_WM_STATE)
        QPointer<QWidget> focus;
    };
    static Held hold(QWidget* w, QWidget* focus);
    static void release(const Held& h);
    static void refocus(const Held& h);
    QList<Held> m_held;
};

} // namespace qv::ui
