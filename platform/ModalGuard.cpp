#include "ModalGuard.h"

#include "WindowHold.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

namespace qv::ui {

namespace {

// A modal window up, or a box of the kit being asked.
struct Scope {
    int id = 0;
    QPointer<QWidget> owner;          // the widget it belongs to; its parents own it too
    bool ownerless = false;           // shown on no window
    QList<QPointer<QWidget>> before;  // ownerless: the windows open as it came up
    QPointer<QWidget> window;         // the modal window that shows it
    bool kit = false;                 // a ModalScope: up until its answer is read
    int level = 0;                    // the event loop level as it came up
    bool ended = false;               // ended because its owner was closed
};

// What the guard knows of the windows it decides on is what it saw happen to them, never
// a widget's visible or enabled flag: the lock hides and disables whole windows of the
// program (WindowHold) while their modal loops and what was typed in them go on.
struct Guard {
    std::vector<Scope> scopes; // in the order they came up
    std::vector<QPointer<QWidget>> putOff; // deletes waiting for the modal windows over them
    QList<QPointer<QWidget>> closed;       // closed while modal windows of their own were up
    // the top-level windows as the program last showed or hid them: shown (a window the
    // lock takes off the screen, or a minimised one, stays shown), or hidden by the
    // program (its close, done(), hide()) since it was last shown
    struct Seen {
        QPointer<QWidget> w;
        bool shown = false;
    };
    QList<Seen> seen;
    int nextId = 1;
    bool flushing = false;
    bool watching = false;
};

// deletes are waiting: every event serves them once their modal windows are gone
std::atomic<bool> s_waiting{false};

bool onUiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

Guard& guard()
{
    static Guard g;
    return g;
}

int loopLevel() { return QThread::currentThread()->loopLevel(); }

// x is the widget or one of its parents (across windows: a dialog's parent is the
// window it was opened on)
bool ownsOrIs(const QWidget* x, const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == x)
            return true;
    return false;
}

bool listed(const QList<QPointer<QWidget>>& list, const QWidget* w)
{
    return std::any_of(list.cbegin(), list.cend(), [w](const QPointer<QWidget>& p) { return p == w; });
}

const Guard::Seen* seenOf(const QWidget* w)
{
    for (const Guard::Seen& s : guard().seen)
        if (s.w == w)
            return &s;
    return nullptr;
}

void see(QWidget* w, bool shown)
{
    for (Guard::Seen& s : guard().seen)
        if (s.w == w) {
            s.shown = shown;
            return;
        }
    guard().seen.append({w, shown});
}

// Hidden by the program (its close, done(), hide()), not held at the lock: a window the
// lock takes leaves the screen and still counts as shown.
bool isHidden(const QWidget* w)
{
    const Guard::Seen* s = seenOf(w);
    return s && !s->shown;
}

// A box of the kit is up until its answer is read; a modal window while it is shown
// and until the loop it ran in has returned.
bool isUp(const Scope& s)
{
    if (s.kit)
        return true;
    return s.window && (!isHidden(s.window) || loopLevel() > s.level);
}

void prune()
{
    auto& v = guard().scopes;
    v.erase(std::remove_if(v.begin(), v.end(), [](const Scope& s) { return !isUp(s); }), v.end());
    guard().closed.removeAll(nullptr);
    guard().seen.removeIf([](const Guard::Seen& s) { return !s.w; });
}

Scope* scopeOf(int id)
{
    for (Scope& s : guard().scopes)
        if (s.id == id)
            return &s;
    return nullptr;
}

bool holds(const Scope& s, const QWidget* x)
{
    if (s.owner && ownsOrIs(x, s.owner))
        return true;
    return s.ownerless && x->isWindow() && listed(s.before, x);
}

bool held(const QWidget* x)
{
    prune();
    const auto& v = guard().scopes;
    return std::any_of(v.cbegin(), v.cend(), [x](const Scope& s) { return holds(s, x); });
}

// The modal windows of w's own that are up, the innermost first: those shown on w or
// on a window opened from it, not w itself.
std::vector<int> ownModals(const QWidget* w)
{
    prune();
    std::vector<int> ids;
    const auto& v = guard().scopes;
    for (auto it = v.crbegin(); it != v.crend(); ++it)
        if (it->window != w && !it->ended && it->owner && ownsOrIs(w, it->owner))
            ids.push_back(it->id);
    return ids;
}

// True when the nearest window of the chain that is still open is one that was closed
// under modal windows of its own: what its code opens now is not shown.
bool ownerClosed(const QWidget* owner)
{
    for (const QWidget* p = owner; p; p = p->parentWidget()) {
        if (listed(guard().closed, p))
            return true;
        if (p->isWindow() && !isHidden(p))
            return false;
    }
    return false;
}

void markClosed(QWidget* w)
{
    if (!listed(guard().closed, w))
        guard().closed.append(w);
}

// Ends a modal window as its Cancel would: a dialog through its own reject (where a
// window with typed data asks its question), a progress box through its cancel.
void endWindow(QWidget* win)
{
    if (auto* p = qobject_cast<QProgressDialog*>(win))
        p->cancel();
    else if (auto* d = qobject_cast<QDialog*>(win))
        d->reject();
    else
        win->close();
}

void endScope(int id)
{
    Scope* s = scopeOf(id);
    if (!s || s->ended)
        return;
    s->ended = true;
    const QPointer<QWidget> win = s->window;
    const bool kit = s->kit;
    if (!win || isHidden(win))
        return; // a box a test answers: its answer becomes 取消
    endWindow(win); // may ask its own question: s is not used after this
    if (win && isHidden(win) && !kit)
        markClosed(win);
}

void endOwnModals(QWidget* w)
{
    for (int id : ownModals(w))
        endScope(id);
}

void flush();
void putOff(QWidget* w);

// The delete of a window put off, done as a deferred delete of its own: Qt drops every
// deferred delete posted to an object after its first (the one the guard took), so
// a delete posted to the window again would never come. It comes once the loop that
// posted it has returned, like the window's own; a modal window of the window's that
// came up meanwhile puts it off again.
class PutOffDelete : public QObject {
public:
    explicit PutOffDelete(QWidget* w) : m_w(w) {}
    ~PutOffDelete() override
    {
        if (!m_w)
            return;
        if (held(m_w))
            putOff(m_w);
        else
            delete m_w.data();
    }

private:
    QPointer<QWidget> m_w;
};

void watchLoops()
{
    Guard& g = guard();
    if (g.watching)
        return;
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) {
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, d, [] { flush(); });
        g.watching = true;
    }
}

// The deletes put off whose modal windows have all gone are done now.
void flush()
{
    Guard& g = guard();
    if (g.putOff.empty() || g.flushing)
        return;
    g.flushing = true;
    prune();
    std::vector<QPointer<QWidget>> still;
    for (const QPointer<QWidget>& w : g.putOff) {
        if (!w)
            continue;
        const auto& v = g.scopes;
        if (std::any_of(v.cbegin(), v.cend(), [&w](const Scope& s) { return holds(s, w); }))
            still.push_back(w);
        else
            QCoreApplication::postEvent(new PutOffDelete(w), new QDeferredDeleteEvent());
    }
    g.putOff.swap(still);
    s_waiting = !g.putOff.empty();
    g.flushing = false;
}

// Closed under modal windows of its own: they end now; the delete waits for their
// loops to return.
void putOff(QWidget* w)
{
    Guard& g = guard();
    if (!ownModals(w).empty()) {
        markClosed(w);
        endOwnModals(w);
    }
    if (std::none_of(g.putOff.cbegin(), g.putOff.cend(), [w](const QPointer<QWidget>& p) { return p == w; }))
        g.putOff.push_back(w);
    s_waiting = true;
    watchLoops();
}

Scope newScope(QWidget* owner, bool kit)
{
    Scope s;
    s.id = guard().nextId++;
    s.owner = owner;
    s.ownerless = owner == nullptr || (!kit && !owner->parentWidget());
    if (s.ownerless)
        for (QWidget* w : QApplication::topLevelWidgets())
            s.before.append(w);
    s.kit = kit;
    s.level = loopLevel();
    return s;
}

bool isScopeWindow(const QWidget* w)
{
    const auto& v = guard().scopes;
    return std::any_of(v.cbegin(), v.cend(), [w](const Scope& s) { return s.window == w; });
}

} // namespace

bool modalGuardTakes(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DeferredDelete && type != QEvent::Show && type != QEvent::Hide &&
        !s_waiting.load(std::memory_order_relaxed))
        return false;
    if (!onUiThread())
        return false;
    Guard& g = guard();
    if (!g.putOff.empty())
        flush();
    switch (type) {
    case QEvent::DeferredDelete: {
        if (!receiver->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(receiver);
        if (!held(w))
            return false;
        putOff(w);
        return true;
    }
    case QEvent::Hide: {
        // hidden by the program; a minimised window (a spontaneous hide) or one the lock
        // takes off the screen is still up, and a window the lock holds that the program
        // closes meanwhile is hidden
        if (!receiver->isWidgetType() || event->spontaneous())
            return false;
        auto* w = static_cast<QWidget*>(receiver);
        if (w->isWindow() && !WindowHold::isTaking(w))
            see(w, false);
        return false;
    }
    case QEvent::Show: {
        if (!receiver->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(receiver);
        if (!w->isWindow())
            return false;
        see(w, true);
        g.closed.removeAll(w); // shown again: it goes on
        if (!w->isModal() || isScopeWindow(w))
            return false;
        prune();
        Scope s = newScope(w, false);
        s.window = w;
        // opened by the code of a window closed under it: ended at once
        s.ended = w->parentWidget() && ownerClosed(w->parentWidget());
        const bool refuse = s.ended;
        g.scopes.push_back(std::move(s));
        if (refuse)
            QMetaObject::invokeMethod(
                w, [p = QPointer<QWidget>(w)] {
                    if (p && !isHidden(p))
                        endWindow(p);
                },
                Qt::QueuedConnection);
        return false;
    }
    default:
        return false;
    }
}

void modalGuardAfter(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::Close || !event->isAccepted() || !receiver->isWidgetType() || !onUiThread())
        return;
    auto* w = static_cast<QWidget*>(receiver);
    if (!w->isWindow() || ownModals(w).empty())
        return;
    markClosed(w);
    endOwnModals(w);
}

ModalScope::ModalScope(QWidget* owner)
{
    prune();
    Scope s = newScope(owner, true);
    s.ended = owner && ownerClosed(owner);
    m_id = s.id;
    guard().scopes.push_back(std::move(s));
}

ModalScope::~ModalScope()
{
    auto& v = guard().scopes;
    v.erase(std::remove_if(v.begin(), v.end(), [this](const Scope& s) { return s.id == m_id; }), v.end());
    flush();
}

bool ModalScope::ended() const
{
    const Scope* s = scopeOf(m_id);
    return s && s->ended;
}

void ModalScope::shownIn(QDialog* dialog)
{
    if (Scope* s = scopeOf(m_id))
        s->window = dialog;
}

void deleteWindow(QWidget* w)
{
    if (!w)
        return;
    if (!held(w)) {
        delete w;
        return;
    }
    w->hide();
    markClosed(w);
    putOff(w);
}

bool isShownWindow(const QWidget* w)
{
    const Guard::Seen* s = w ? seenOf(w) : nullptr;
    return s && s->shown;
}

QList<QWidget*> shownTopLevels()
{
    QList<QWidget*> out;
    for (const Guard::Seen& s : std::as_const(guard().seen))
        if (s.w && s.shown)
            out << s.w.data();
    return out;
}

bool isClosedOrGone(const QWidget* w)
{
    if (!w)
        return true;
    const Guard& g = guard();
    if (std::any_of(g.putOff.cbegin(), g.putOff.cend(), [w](const QPointer<QWidget>& p) { return p == w; }))
        return true;
    return listed(g.closed, w) && isHidden(w);
}

} // namespace qv::ui
