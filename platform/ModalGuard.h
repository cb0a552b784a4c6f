#pragma once
// No window is deleted under a modal window of its own, whoever closes it.
//
// A modal window (a box, a picker, a file dialog, a progress box, a dialog run with
// exec()) runs while the code that opened it waits below it on the stack, in the
// window that opened it and in that window's owners. Deleting one of them while the
// modal window is up leaves that code running on a deleted object. The guard sits in
// qv::Application::notify, where every close and every deferred delete passes:
// - a window's delete (deleteLater, WA_DeleteOnClose) is put off while a modal window
//   it owns (itself, or one whose parent chain leads to it) is up or its loop has not
//   returned; a modal window without owner puts off the deletes of every window that
//   was open as it came up. The delete happens once those loops have returned.
// - a window closed while modal windows of its own are up ends them, the innermost
//   first, as 取消 (each dialog's own reject, so a window with typed data still asks
//   its own question); a modal window that a closed window's code opens after that
//   is refused at once (a box answers 取消).
// The kit's boxes (messageBox, chooseFile, inputBox) hold a ModalScope, so the boxes
// that tests answer count as modal windows too. What the guard knows of a window is
// what it saw happen to it (shown, hidden by the program, closed), never its visible
// or enabled flag: the lock hides and disables whole windows while their modal loops
// go on. It runs no event loop and waits on nothing.
#include <QList>
#include <QPointer>
#include <QWidget>

class QDialog;
class QEvent;

namespace qv::ui {

// Called by qv::Application::notify before an event is delivered; true when the
// guard took it (a delete put off).
bool modalGuardTakes(QObject* receiver, QEvent* event);
// Called by qv::Application::notify after an event was delivered.
void modalGuardAfter(QObject* receiver, QEvent* event);

// A modal box of the kit, from before it is shown until its answer is read. Its
// owner is the parent it is shown on (nullptr: none).
class ModalScope {
public:
    explicit ModalScope(QWidget* owner);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

    // True when its owner was closed before it came up or while it was up: the box
    // is not shown (or was ended) and answers 取消.
    bool ended() const;
    // The dialog that shows it, ended with its reject() when its owner is closed.
    void shownIn(QDialog* dialog);

private:
    int m_id;
};

// Deletes a window (or a pane docked in one) now, or, while a modal window of its own
// is up, hides it, ends those and deletes it once their loops have returned.
void deleteWindow(QWidget* w);

// True while a top-level window is shown: the program showed it and has not hidden it
// since (its close, done(), hide()). A window the lock holds off the screen (WindowHold)
// or a minimised one is still shown. Read from what happened to the window, as the guard
// saw it, never from its visible flag.
bool isShownWindow(const QWidget* w);
// The top-level windows shown, as isShownWindow says.
QList<QWidget*> shownTopLevels();

// True when the window is gone, or was closed and waits for its delete.
bool isClosedOrGone(const QWidget* w);

} // namespace qv::ui
