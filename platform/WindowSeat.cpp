#include "WindowSeat.h"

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
    return m_taken.isEmpty() ? nullptr : m_taken.last().data();
}

QList<QWidget*> WindowSeat::windows() const
{
    dropGone();
    QList<QWidget*> out;
    out.reserve(m_taken.size());
    for (const QPointer<QWidget>& p : m_taken)
        out.append(p.data());
    return out;
}

} // namespace qv::ui
