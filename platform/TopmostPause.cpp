#include "TopmostPause.h"

#include "KeyHold.h"
#include "ModalGuard.h"
#include "WindowHold.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace qv::ui {

namespace {
// the form style is kept as a property of the window, apart from its window flags
constexpr const char* kStyle = "qvStayOnTop";

bool isModalWindow(const QWidget* w) { return w && w->isWindow() && w->windowModality() != Qt::NonModal; }

// True when w is the window a or was opened from it: its owner, or the window it is a
// transient of, or theirs, is a.
bool descendsFrom(const QWidget* w, const QWidget* a)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->window() == a)
            return true;
    const QWindow* own = a->windowHandle();
    for (const QWindow* t = w->windowHandle(); t && own; t = t->transientParent())
        if (t == own)
            return true;
    return false;
}

// The windows popOverModal keeps, and the windows lifted into the topmost layer while
// they are active. Watches every window's showing, hiding and activation, and seats the
// popped windows again once the events of the moment have been served (a hiding modal
// window leaves Qt's list of modal windows only after its hide event).
class PopStack final : public QObject {
public:
    static PopStack& instance()
    {
        if (!s_stack)
            s_stack = new PopStack(qApp);
        return *s_stack;
    }
    // the stack when a window was ever popped, else nullptr
    static PopStack* existing() { return s_stack; }
    void add(QWidget* w)
    {
        if (!m_popped.contains(w))
            m_popped.append(w);
        // popped up (again): in its layer, over the modal windows, until it has had the keys
        if (m_yielded.removeAll(w) > 0)
            setLayerFlag(w, false);
        if (!m_fresh.contains(w))
            m_fresh.append(w);
    }
    bool has(const QWidget* w) const { return listed(m_popped, w); }
    // True while the window is on the screen: shown by the program and not hidden by it
    // since (as the program's own record of its windows says, never their visible flags),
    // and not held off it by the interface lock (WindowHold)
    static bool onScreen(const QWidget* w) { return isShownWindow(w) && !WindowHold::isWithdrawn(w); }
    void seat();

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
                // The keys move: the window manager has had its say on the popped windows
                // already shown on the screen, whether it gave them the keys or not. The
                // changes of a moment are seated at once, and the keys may have been with a
                // popped window and back with a modal window between two seatings.
                m_moved = true;
                m_fresh.removeIf([](const QPointer<QWidget>& p) {
                    return p && p->windowHandle() && p->windowHandle()->isExposed();
                });
                later();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit PopStack(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }
    void later()
    {
        if (m_queued || (m_popped.isEmpty() && m_lifted.isEmpty()))
            return;
        m_queued = true;
        QMetaObject::invokeMethod(this, [this] { seat(); }, Qt::QueuedConnection);
    }
    static bool topmostShownBesides(const QWidget* w)
    {
        const auto shown = shownTopLevels();
        return std::any_of(shown.cbegin(), shown.cend(), [w](const QWidget* o) {
            return o != w && onScreen(o) && o->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        });
    }
    static bool listed(const QList<QPointer<QWidget>>& list, const QWidget* w)
    {
        return std::any_of(list.cbegin(), list.cend(), [w](const QPointer<QWidget>& p) { return p == w; });
    }
    static void setLayerFlag(QWidget* w, bool on)
    {
        // on the platform window only: the widget keeps its own flags (its form style
        // and TopmostPause read them), and a shown window is not hidden for the change
        QWindow* own = w->windowHandle();
        if (!own)
            return;
        const bool wanted = on || w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (own->flags().testFlag(Qt::WindowStaysOnTopHint) != wanted)
            own->setFlag(Qt::WindowStaysOnTopHint, wanted);
    }

    QList<QPointer<QWidget>> m_popped;
    QList<QPointer<QWidget>> m_lifted;
    // popped windows standing down for the modal window that has the keys: below the
    // topmost layer until the keys come back to them
    QList<QPointer<QWidget>> m_yielded;
    // popped windows that have not had the keys since they popped up, nor seen the keys
    // move since they were shown on the screen
    QList<QPointer<QWidget>> m_fresh;
    bool m_moved = false; // the keys moved since the last seating
    QPointer<QWidget> m_active; // the window with the keys when last seated
    bool m_queued = false;
    static inline QPointer<PopStack> s_stack;
};

void PopStack::seat()
{
    m_queued = false;
    m_popped.removeAll(nullptr);
    m_lifted.removeAll(nullptr);
    m_yielded.removeAll(nullptr);
    m_fresh.removeAll(nullptr);
    QWidget* modal = QApplication::activeModalWidget();
    if (modal)
        modal = modal->window();
    QWidget* active = QApplication::activeWindow();
    m_fresh.removeAll(active);
    const bool moved = std::exchange(m_moved, false) || active != m_active;
    // The keys moved to another window of the program, modal or not (the clerk switched
    // to it by the window manager, or it took them back as a window over it closed, or it
    // just opened): a popped window in the topmost layer would stay in front of it, and
    // unseen that window would take the keys. Each popped window then stands down below
    // the topmost layer (hung on a modal window, the clerk can switch back to it), and
    // the window with the keys comes in front; the popped window goes back to its layer
    // once the keys come back to it (the window manager gives them, or it pops up again).
    // Its own windows and a window just popped up leave it where it is, as does another
    // popped window taking the keys (all of them are in the topmost layer).
    QList<QPointer<QWidget>> back;
    if (moved && active && m_yielded.removeAll(active) > 0)
        back.append(active);
    bool stoodDown = false;
    if (moved && active && !has(active))
        for (const QPointer<QWidget>& p : std::as_const(m_popped))
            if (p != active && onScreen(p) && !descendsFrom(active, p) && !m_fresh.contains(p) &&
                !m_yielded.contains(p)) {
                m_yielded.append(p);
                stoodDown = true;
                if (QWindow* own = p->windowHandle(); own && own->flags().testFlag(Qt::WindowStaysOnTopHint))
                    own->setFlag(Qt::WindowStaysOnTopHint, false);
            }
    // a popped window gone from the screen (hidden, or held off it by the interface lock)
    // comes back in its own layer when it is shown again
    m_yielded.removeIf([&back](const QPointer<QWidget>& p) {
        if (onScreen(p))
            return false;
        back.append(p);
        return true;
    });
    for (const QPointer<QWidget>& w : std::as_const(back))
        if (w && !m_yielded.contains(w))
            setLayerFlag(w, false); // its own layer
    for (const QPointer<QWidget>& p : std::as_const(m_popped)) {
        QWindow* own = p->windowHandle();
        if (!own || !onScreen(p))
            continue;
        // a modal window of its own blocks it, and it stays where it hangs, which takes
        // the keys back as that window closes; any other modal window is the one it
        // hangs on; with none it is back with its owner, if it has one
        if (modal && descendsFrom(modal, p))
            continue;
        QWindow* over = modal ? modal->windowHandle()
                        : p->parentWidget() ? p->parentWidget()->window()->windowHandle()
                                            : nullptr;
        if (own->transientParent() != over)
            own->setTransientParent(over);
    }
    // the window with the keys in front: a modal window, or a popped window out of the
    // topmost layer, joins the layer while it is active; a lifted window goes back to
    // its own layer once another takes the keys
    const bool lift = active && !active->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
                      (isModalWindow(active) || has(active)) && topmostShownBesides(active);
    for (const QPointer<QWidget>& w : std::as_const(m_lifted))
        if (w != active || !lift)
            setLayerFlag(w, false);
    m_lifted.removeIf([&](const QPointer<QWidget>& w) { return w != active || !lift; });
    if (lift && !m_lifted.contains(active)) {
        setLayerFlag(active, true);
        m_lifted.append(active);
    }
    // the keys given to a window it stands behind (the window manager gives them back to
    // the window a closing one came from, without raising it): it comes in front
    if (moved) {
        m_active = active;
        if (active && (lift || stoodDown || isModalWindow(active) || has(active)))
            active->raise();
    }
}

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
    Qt::WindowFlags flags = top->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (QWindow* own = top->windowHandle()) {
        // a window that exists changes its layer where it stands: the window manager is
        // told, the window is neither hidden nor shown again (which would map it anew)
        top->overrideWindowFlags(flags);
        own->setFlags(flags);
        return;
    }
    top->setWindowFlags(flags);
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
    if (!w)
        return;
    w = w->window();
    PopStack& stack = PopStack::instance();
    // the clerk may be typing into another window: what is typed on is not for this one.
    // A window the clerk already works in (it pops up again as its call rings once more)
    // keeps her keys.
    const QWidget* active = QApplication::activeWindow();
    const bool workedIn = stack.has(w) && !keysHeld(w) && active && descendsFrom(active, w);
    if (!workedIn)
        holdKeysUntilClicked(w);
    // a menu or a drop-down open in another window closes (a drop-down takes every key
    // while it is open, wherever its window stands), as when a window is given the keys
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (descendsFrom(popup, w) || !popup->close())
            break;
    }
    stack.add(w);
    // seated now when it is shown (the window manager has been told of it without a
    // transient parent), else as it shows
    if (stack.onScreen(w))
        stack.seat();
}

bool isPopped(const QWidget* w)
{
    const PopStack* stack = PopStack::existing();
    return w && stack && stack->has(w->window());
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
    // a window closed or being destroyed meanwhile (its children go with it) is left alone;
    // one the lock holds off the screen goes back, and comes back in its layer
    if (m_after == TopmostAfter::Back && m_window && isShownWindow(m_window) && isStayOnTop(m_window))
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
