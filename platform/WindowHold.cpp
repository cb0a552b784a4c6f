#include "WindowHold.h"

#include "ModalGuard.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QToolTip>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace qv::ui {

namespace {

constexpr const char* kHeldProperty = "qvHeldAtLock";
// the window the hold hides now as it takes it
QPointer<QWidget> s_taking;

xcb_connection_t* heldX11Connection()
{
    if (QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return nullptr;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Withdraws the window as ICCCM asks (an unmap and the synthetic UnmapNotify to the
// root window, so the window manager lets go of it too); Qt still counts it shown.
bool unmapHeldWindow(xcb_connection_t* c, xcb_window_t win)
{
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr), &free);
    if (!tree)
        return false;
    xcb_unmap_window(c, win);
    xcb_unmap_notify_event_t ev{};
    ev.response_type = XCB_UNMAP_NOTIFY;
    ev.event = tree->root;
    ev.window = win;
    ev.from_configure = 0;
    xcb_send_event(c, 0, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    return true;
}

// The window manager's states of a window (_NET_WM_STATE: its layer, a modal dialog's
// mark), which the manager drops as the window is withdrawn; the window sets them again
// before it is mapped anew, as a window does before it is first shown.
xcb_atom_t xAtom(xcb_connection_t* c, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(qstrlen(name)), name), nullptr), &free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}
xcb_atom_t netWmStateAtom(xcb_connection_t* c) { return xAtom(c, "_NET_WM_STATE"); }

QByteArray readNetWmState(xcb_connection_t* c, xcb_window_t win)
{
    const xcb_atom_t atom = netWmStateAtom(c);
    if (atom == XCB_ATOM_NONE)
        return {};
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, win, atom, XCB_ATOM_ATOM, 0, 64), nullptr), &free);
    if (!r || r->format != 32)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
}

// The states as they were, in the layer the window is in now (its layer may have changed
// while it was held: a popped window's does).
void writeNetWmState(xcb_connection_t* c, xcb_window_t win, const QByteArray& states, bool above)
{
    const xcb_atom_t atom = netWmStateAtom(c);
    const xcb_atom_t aboveAtom = xAtom(c, "_NET_WM_STATE_ABOVE");
    if (atom == XCB_ATOM_NONE || aboveAtom == XCB_ATOM_NONE)
        return;
    QList<xcb_atom_t> list;
    for (qsizetype i = 0; i + 4 <= states.size(); i += 4) {
        xcb_atom_t a;
        std::memcpy(&a, states.constData() + i, sizeof a);
        if (a != aboveAtom)
            list << a;
    }
    if (above)
        list << aboveAtom;
    if (!list.isEmpty())
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom, XCB_ATOM_ATOM, 32, quint32(list.size()),
                            list.constData());
}

// A held window that another program maps again may be closed through the window
// manager (its close button, WM_DELETE_WINDOW): the close would end the dialog's loop
// or raise its questions on the locked screen. Such a close is refused while held;
// the program's own closes (an unlock for another user gives the window back first)
// pass.
class HeldCloseGuard : public QObject {
public:
    static HeldCloseGuard* instance()
    {
        static QPointer<HeldCloseGuard> guard;
        if (!guard)
            guard = new HeldCloseGuard(qApp);
        return guard;
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Close && e->spontaneous() && o->isWidgetType() &&
            WindowHold::isWithdrawn(static_cast<QWidget*>(o))) {
            e->ignore();
            return true;
        }
        return false;
    }

private:
    using QObject::QObject;
};

} // namespace

WindowHold::Held WindowHold::hold(QWidget* w, QWidget* focus)
{
    Held h;
    h.w = w;
    h.focus = focus;
    // the window's own setting, not what it takes over from a disabled parent
    h.wasEnabled = !w->testAttribute(Qt::WA_ForceDisabled);
    h.updatesWereEnabled = !w->testAttribute(Qt::WA_ForceUpdatesDisabled);
    h.states = w->windowState();
    // nothing reaches a control while held, and nothing is painted should another
    // program map the window again
    w->setEnabled(false);
    w->setUpdatesEnabled(false);
    w->setProperty(kHeldProperty, true);
    w->installEventFilter(HeldCloseGuard::instance());
    if (!isShownWindow(w)) {
        h.how = How::Untouched;
        return h;
    }
    // a dialog may run its modal loop: hiding it through Qt would end that loop
    if (qobject_cast<QDialog*>(w)) {
        xcb_connection_t* c = heldX11Connection();
        const QByteArray states = c && w->internalWinId() ? readNetWmState(c, xcb_window_t(w->internalWinId())) : QByteArray();
        if (c && w->internalWinId() && unmapHeldWindow(c, xcb_window_t(w->internalWinId()))) {
            h.how = How::Unmapped;
            h.netWmState = states;
        } else {
            h.how = How::Minimised;
            w->setWindowState(h.states | Qt::WindowMinimized);
        }
    } else {
        h.how = How::Hidden;
        s_taking = w;
        w->hide();
        s_taking = nullptr;
    }
    return h;
}

void WindowHold::release(const Held& h)
{
    QWidget* w = h.w;
    if (!w)
        return;
    w->setProperty(kHeldProperty, QVariant());
    w->removeEventFilter(HeldCloseGuard::instance());
    if (h.updatesWereEnabled)
        w->setUpdatesEnabled(true);
    if (h.wasEnabled)
        w->setEnabled(true);
    switch (h.how) {
    case How::Untouched:
        return;
    case How::Unmapped:
        if (xcb_connection_t* c = heldX11Connection(); c && w->internalWinId()) {
            // in its layer again, as it was
            writeNetWmState(c, xcb_window_t(w->internalWinId()), h.netWmState,
                            w->windowHandle() && w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
            xcb_map_window(c, xcb_window_t(w->internalWinId()));
            xcb_flush(c);
        }
        break;
    case How::Minimised:
        w->setWindowState(h.states);
        break;
    case How::Hidden:
        w->show();
        break;
    }
    w->update();
}

void WindowHold::refocus(const Held& h)
{
    if (h.w && h.focus && h.focus->window() == h.w && h.focus->isEnabled())
        h.focus->setFocus(Qt::OtherFocusReason);
}

void WindowHold::take(const std::function<bool(const QWidget*)>& keep)
{
    // a menu or a drop-down open now closes (a menu's own loop ends without a choice)
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    QToolTip::hideText();
    // the focus of every window first: disabling a window takes it from the windows
    // it owns as well
    QList<std::pair<QWidget*, QPointer<QWidget>>> taken;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip ||
            w->windowType() == Qt::Desktop || holds(w) || (keep && keep(w)))
            continue;
        taken.append(std::make_pair(w, QPointer<QWidget>(w->focusWidget())));
    }
    for (const auto& [w, focus] : std::as_const(taken))
        m_held.append(hold(w, focus));
}

void WindowHold::holdAgain(QWidget* w)
{
    if (w && !holds(w))
        m_held.append(hold(w, w->focusWidget()));
}

void WindowHold::giveBack()
{
    QList<Held> held = std::exchange(m_held, {});
    // back in the order they were stacked: a window before those opened from it, a
    // modal one last, each mapped and raised over the one before (a window manager
    // puts a window mapped later on top, and the main window must not cover the
    // dialog opened from it)
    const auto depth = [](const Held& h) {
        int n = 0;
        for (const QWidget* p = h.w ? h.w->parentWidget() : nullptr; p; p = p->parentWidget())
            ++n;
        return std::make_pair(h.w && h.w->isModal() ? 1 : 0, n);
    };
    std::stable_sort(held.begin(), held.end(), [&](const Held& a, const Held& b) { return depth(a) < depth(b); });
    for (const Held& h : held) {
        release(h);
        if (h.w && h.how != How::Untouched && isShownWindow(h.w))
            h.w->raise();
    }
    // a control takes the focus back once its window and the window's parent are enabled
    for (const Held& h : held)
        refocus(h);
}

void WindowHold::giveBackOne(QWidget* w)
{
    for (qsizetype i = 0; i < m_held.size(); ++i) {
        if (m_held[i].w == w) {
            const Held h = m_held.takeAt(i);
            release(h);
            refocus(h);
            return;
        }
    }
}

QList<QWidget*> WindowHold::windows() const
{
    QList<QWidget*> out;
    for (const Held& h : m_held)
        if (h.w)
            out << h.w.data();
    return out;
}

QList<QWidget*> WindowHold::shownWindows() const
{
    QList<QWidget*> out;
    for (const Held& h : m_held)
        if (h.w && h.how != How::Untouched)
            out << h.w.data();
    return out;
}

bool WindowHold::holds(const QWidget* w) const
{
    for (const Held& h : m_held)
        if (h.w && h.w == w)
            return true;
    return false;
}

bool WindowHold::isWithdrawn(const QWidget* w) { return w && w->property(kHeldProperty).toBool(); }

bool WindowHold::isTaking(const QWidget* w) { return w && s_taking == w; }

} // namespace qv::ui
