#include "WindowSeat.h"

#include "ModalGuard.h"

namespace qv::ui {

void WindowSeat::dropGone() const
{
    m_taken.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
}

void WindowSeat::take(QWidget* w)
{
    if (!w)
        return;
    leave(w);
    m_taken.append(w);
}

void WindowSeat::leave(QWidget* w)
{
    m_taken.removeIf([w](const QPointer<QWidget>& p) { return p.isNull() || p.data() == w; });
}

QWidget* WindowSeat::window() const
{
    dropGone();
    // a window closed and waiting for its delete (a modal window of its own was up) is gone
    for (auto it = m_taken.crbegin(); it != m_taken.crend(); ++it)
        if (!isClosedOrGone(*it))
            return it->data();
    return nullptr;
}

QList<QWidget*> WindowSeat::windows() const
{
    dropGone();
    QList<QWidget*> out;
    out.reserve(m_taken.size());
    for (const QPointer<QWidget>& p : m_taken)
        if (!isClosedOrGone(p))
            out.append(p.data());
    return out;
}

} // namespace qv::ui
