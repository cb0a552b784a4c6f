#include "KeyHold.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace qv::ui {

namespace {

// One filter over the whole application, made at the first hold: every key event meets
// it before any widget, shortcut or button of the program sees it.
class KeyHold final : public QObject {
public:
    static KeyHold& instance()
    {
        if (!s_hold)
            s_hold = new KeyHold(qApp);
        return *s_hold;
    }
    static KeyHold* existing() { return s_hold; }

    void hold(QWidget* w)
    {
        m_held.removeAll(nullptr);
        m_asked.removeAll(nullptr);
        m_hints.removeIf([](const std::pair<QPointer<QWidget>, QPointer<QLabel>>& h) { return !h.first || !h.second; });
        if (!m_held.contains(w))
            m_held.append(w);
        // a window that pops up is given the keys by the program: that activation is not
        // the clerk's (a window that has them already is given none)
        m_asked.removeAll(w);
        if (m_keysWith != w)
            m_asked.append(w);
        showHint(w);
    }
    bool held(const QWidget* w) const
    {
        return std::any_of(m_held.cbegin(), m_held.cend(), [w](const QPointer<QWidget>& p) { return p == w; });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (m_held.isEmpty() && m_hints.isEmpty() && e->type() != QEvent::WindowActivate &&
            e->type() != QEvent::WindowDeactivate)
            return false;
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod: {
            if (m_held.isEmpty())
                return false;
            QWidget* target = widgetOf(o);
            if (!heldRoot(target))
                return false;
            // an accepted override keeps the key from every shortcut and Alt letter; the
            // key itself then goes no further than here
            e->accept();
            showHint(target->window());
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // the clerk turns to the window: the press itself goes on to what it hit
            if (m_held.isEmpty())
                return false;
            if (QWidget* root = heldRoot(widgetOf(o)))
                release(root);
            return false;
        case QEvent::WindowActivate:
            // the window manager gives the keys to a held window (Alt+Tab to it, a click on
            // its title): the clerk turns to it, as with a click inside it. Not so the
            // activation the program asked for as the window popped up (unless another
            // window took the keys first: the window manager has decided on the pop), nor
            // the keys coming back to it as a window it owns closes.
            if (!o->isWidgetType() || !static_cast<QWidget*>(o)->isWindow())
                return false;
            m_keysWith = static_cast<QWidget*>(o);
            if (QWidget* w = static_cast<QWidget*>(o); held(w)) {
                const bool fromOwn = m_lastActive && m_lastActive != w && heldRoot(m_lastActive) == w;
                if (m_asked.removeAll(w) == 0 && !fromOwn)
                    release(w);
                m_lastActive = w;
            } else {
                m_asked.clear();
                m_lastActive = w;
            }
            return false;
        case QEvent::WindowDeactivate:
            if (o == m_keysWith)
                m_keysWith = nullptr;
            return false;
        case QEvent::Show:
        case QEvent::Resize:
            if (!m_hints.isEmpty() && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
                placeHint(static_cast<QWidget*>(o));
            return false;
        default:
            return false;
        }
    }

private:
    explicit KeyHold(QObject* parent) : QObject(parent), m_keysWith(QApplication::activeWindow())
    {
        qApp->installEventFilter(this);
    }

    // The widget an event is for: the widget itself, or the window a platform window
    // stands for (key and mouse events meet the platform window first).
    static QWidget* widgetOf(QObject* o)
    {
        if (o->isWidgetType())
            return static_cast<QWidget*>(o);
        if (auto* win = qobject_cast<QWindow*>(o)) {
            const auto windows = QApplication::topLevelWidgets();
            for (QWidget* w : windows)
                if (w->windowHandle() == win)
                    return w;
        }
        return nullptr;
    }
    // The held window w is in or was opened from (its owners are walked), else nullptr.
    QWidget* heldRoot(QWidget* w) const
    {
        if (m_held.isEmpty())
            return nullptr;
        for (; w; w = w->parentWidget())
            if (w->isWindow() && held(w))
                return w;
        return nullptr;
    }
    void release(QWidget* root)
    {
        m_held.removeAll(nullptr);
        m_held.removeAll(root);
        m_asked.removeAll(root);
        // the hints of the window and of the windows it owns go with the hold
        QList<std::pair<QPointer<QWidget>, QPointer<QLabel>>> kept;
        for (const auto& [window, hint] : std::as_const(m_hints)) {
            if (window && hint && heldRoot(window)) {
                kept.append({window, hint});
            } else if (hint) {
                // gone at the next turn of the loop; nameless and hidden from now on
                hint->setObjectName(QString());
                hint->hide();
                hint->deleteLater();
            }
        }
        m_hints = kept;
    }
    QLabel* hintOf(const QWidget* window) const
    {
        for (const auto& [w, hint] : m_hints)
            if (w == window)
                return hint;
        return nullptr;
    }
    void showHint(QWidget* window)
    {
        if (!window)
            return;
        QLabel* hint = hintOf(window);
        if (!hint) {
            hint = new QLabel(u"请先用鼠标点击此窗口，再输入"_s, window);
            hint->setObjectName(u"LB_waitsForClick"_s);
            hint->setAttribute(Qt::WA_TransparentForMouseEvents);
            hint->setStyleSheet(u"QLabel { background: #fff3b0; color: #8a3b00; border: 1px solid #d08a00; "
                                u"padding: 2px 10px; font-weight: bold; }"_s);
            hint->adjustSize();
            m_hints.append({window, hint});
        }
        placeHint(window);
        hint->show();
    }
    void placeHint(QWidget* window)
    {
        QLabel* hint = hintOf(window);
        if (!hint)
            return;
        hint->move(std::max(0, (window->width() - hint->width()) / 2), 2);
        hint->raise();
    }

    QList<QPointer<QWidget>> m_held;
    // held windows the program has asked the keys for as they popped up, not yet given
    QList<QPointer<QWidget>> m_asked;
    QPointer<QWidget> m_lastActive; // the window that was given the keys last
    // the window with the keys now, as the activations tell (the lock disables and hides
    // windows: what a window's flags say is not asked)
    QPointer<QWidget> m_keysWith;
    QList<std::pair<QPointer<QWidget>, QPointer<QLabel>>> m_hints; // a window and its hint
    static inline QPointer<KeyHold> s_hold;
};

} // namespace

void holdKeysUntilClicked(QWidget* window)
{
    if (!window)
        return;
    KeyHold::instance().hold(window->window());
}

bool keysHeld(const QWidget* window)
{
    const KeyHold* hold = KeyHold::existing();
    return window && hold && hold->held(window->window());
}

} // namespace qv::ui
