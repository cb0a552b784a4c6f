#pragma once
// The open windows of one kind that other windows tell things or ask about, kept
// without a look-up by name: a window takes its seat as it is made and is gone
// from it once destroyed. The latest one still there answers.
#include <QList>
#include <QPointer>
#include <QWidget>

namespace qv::ui {

class WindowSeat {
public:
    // The window sits here until it is destroyed; taking the seat again moves it last.
    void take(QWidget* w);
    // Leaves the seat before the window is destroyed.
    void leave(QWidget* w);
    // The latest window taken that still exists and is not closed waiting for its
    // delete (ModalGuard.h); nullptr when there is none.
    QWidget* window() const;
    bool occupied() const { return window() != nullptr; }
    // Every window still there, the first taken first.
    QList<QWidget*> windows() const;

private:
    void dropGone() const;
    mutable QList<QPointer<QWidget>> m_taken;
};

} // namespace qv::ui
