#include "TopmostPause.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <QVariant>

namespace qv::ui {

namespace {
// the form style is kept as a property of the window, apart from its window flags
constexpr const char* kStyle = "qvStayOnTop";
} // namespace

bool isStayOnTop(const QWidget* w)
{
    if (!w)
        return false;
    const QWidget* top = w->window();
    const QVariant style = top->property(kStyle);
    return style.isValid() ? style.toBool() : inTopmostLayer(top);
}

bool inTopmostLayer(const QWidget* w)
{
    return w && w->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void setTopmostLayer(QWidget* w, bool on)
{
    if (!w)
        return;
    QWidget* top = w->window();
    if (inTopmostLayer(top) == on)
        return;
    // changing the flags of a shown window hides it: show it again where it was
    const bool visible = top->isVisible();
    const QRect geometry = top->geometry();
    top->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) {
        top->setGeometry(geometry);
        top->show();
    }
}

void setStayOnTop(QWidget* w, bool on)
{
    if (!w)
        return;
    w->window()->setProperty(kStyle, on);
    setTopmostLayer(w, on);
}

void popOverModal(QWidget* w)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!w || !modal || modal == w->window())
        return;
    w = w->window();
    w->winId(); // the window exists, and keeps what is set on it
    QWindow* own = w->windowHandle();
    QWindow* over = modal->window()->windowHandle();
    if (own && over && own->transientParent() != over)
        own->setTransientParent(over);
}

TopmostPause::TopmostPause(QWidget* window, TopmostAfter after) : m_window(window ? window->window() : nullptr), m_after(after)
{
    if (!m_window || !isStayOnTop(m_window))
        return;
    if (m_after == TopmostAfter::Normal) {
        setStayOnTop(m_window, false);
        return;
    }
    // the style stays: a window an earlier action left out goes back with the next
    // action that puts it back
    m_window->setProperty(kStyle, true);
    setTopmostLayer(m_window, false);
    m_paused = true;
}

TopmostPause::~TopmostPause() { end(); }

void TopmostPause::end()
{
    if (!m_paused)
        return;
    m_paused = false;
    // a window closed or being destroyed meanwhile (its children go with it) is left alone
    if (m_after == TopmostAfter::Back && m_window && m_window->isVisible() && isStayOnTop(m_window))
        setTopmostLayer(m_window, true);
}

void TopmostPause::holdWhileOpen(std::shared_ptr<TopmostPause> pause, QWidget* child)
{
    if (!pause || !child)
        return;
    QObject::connect(child, &QObject::destroyed, [pause] { pause->end(); });
    if (auto* d = qobject_cast<QDialog*>(child))
        QObject::connect(d, &QDialog::finished, [pause] { pause->end(); });
}

} // namespace qv::ui
