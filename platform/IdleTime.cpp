/*
 * Tells how long there has been no user input, asking one source that is chosen at first use and
 * then kept. source() tries X11, then D-Bus, then the program's own events. The first two makers
 * put a trial question to the source and return null when it gets no answer, so the choice falls
 * through to the next. idleSeconds() asks the chosen source afresh at each call.
 */
#include "IdleTime.h"

#include "Clock.h"
#include "LazyLibrary.h"
#include "Report.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QEvent>
#include <QPointer>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace qv::idle {

namespace {

// The screen-saver extension's library, opened at the first look at the idle time
// (platform/LazyLibrary.h), so the program's start does not load it. Null members:
// it cannot be loaded, and the idle time comes from D-Bus.
struct ScreenSaver {
    decltype(&::xcb_screensaver_query_info) queryInfo = nullptr;
    decltype(&::xcb_screensaver_query_info_reply) queryInfoReply = nullptr;
    decltype(&::xcb_screensaver_id) id = nullptr;
};

const ScreenSaver& screenSaver()
{
    // Runs once; a failed load is remembered too and not tried again. The library object is static
    // because the function pointers are used until the program ends.
    static const ScreenSaver s = [] {
        static LazyLibrary lib("xcb-screensaver", 0);
        ScreenSaver x;
        if (!lib.bind(x.queryInfo, "xcb_screensaver_query_info") ||
            !lib.bind(x.queryInfoReply, "xcb_screensaver_query_info_reply") || !lib.bind(x.id, "xcb_screensaver_id")) {
            qCInfo(lcApp).noquote() << "X11 screen-saver library not loaded:" << lib.error();
            // Returns a fresh struct rather than x, which may be partly bound. So either all the
            // pointers are set or none is, and testing one of them is enough.
            return ScreenSaver{};
        }
        return x;
    }();
    return s;
}

class X11Source : public IdleSource {
public:
    // Takes over the connection, which the destructor closes.
    X11Source(xcb_connection_t* c, xcb_window_t root) : m_conn(c), m_root(root) {}
    ~X11Source() override { xcb_disconnect(m_conn); }
    std::optional<qint64> idleMsecs() override
    {
        xcb_generic_error_t* err = nullptr;
        // Sends the query and waits for its reply. xcb hands over both reply and error as malloc'd
        // memory, so each is freed here; free() accepts null.
        xcb_screensaver_query_info_reply_t* r =
            screenSaver().queryInfoReply(m_conn, screenSaver().queryInfo(m_conn, m_root), &err);
        std::free(err);
        if (!r)
            return std::nullopt;
        const qint64 ms = r->ms_since_user_input;
        std::free(r);
        return ms;
    }
    QString name() const override { return u"X11 screen saver"_s; }

private:
    xcb_connection_t* m_conn;
    xcb_window_t m_root;
};

class DBusSource : public IdleSource {
public:
    std::optional<qint64> idleMsecs() override
    {
        QDBusInterface i(u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
                         u"org.freedesktop.ScreenSaver"_s, QDBusConnection::sessionBus());
        // Blocks until the service answers or the call fails.
        const QDBusReply<uint> r = i.call(u"GetSessionIdleTime"_s);
        if (!r.isValid())
            return std::nullopt;
        return qint64(r.value());
    }
    QString name() const override { return u"session D-Bus screen saver"_s; }
};

class OwnInput : public QObject {
public:
    qint64 last = QDateTime::currentMSecsSinceEpoch();
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin: last = qv::Clock::now().toMSecsSinceEpoch(); break;
        default: break;
        }
        // The base filter returns false, so the events it watches still reach their receivers.
        return QObject::eventFilter(o, e);
    }
};

class OwnInputSource : public IdleSource {
public:
    OwnInputSource()
    {
        m_filter = new OwnInput;
        // Replaces the member's initial system time with the time of qv::Clock, the clock that
        // idleMsecs() subtracts from. Idle time thus starts at 0 when the source is made.
        m_filter->last = qv::Clock::now().toMSecsSinceEpoch();
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(m_filter);
    }
    ~OwnInputSource() override { delete m_filter.data(); }
    std::optional<qint64> idleMsecs() override
    {
        if (!m_filter)
            return std::nullopt;
        // Held at 0 in case the clock was set back after the last input.
        return qMax<qint64>(0, qv::Clock::now().toMSecsSinceEpoch() - m_filter->last);
    }
    QString name() const override { return u"the program's own input"_s; }

private:
    QPointer<OwnInput> m_filter;
};

std::unique_ptr<IdleSource>& current()
{
    static std::unique_ptr<IdleSource> s;
    return s;
}

} // namespace

std::unique_ptr<IdleSource> makeX11Source(const QByteArray& display)
{
    if (display.isEmpty() && qgetenv("DISPLAY").isEmpty())
        return nullptr;
    // A null id means that none of the library's functions was bound.
    if (!screenSaver().id)
        return nullptr;
    int screenNo = 0;
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNo);
    // xcb_connect reports failure through a connection in an error state, which still has to be
    // disconnected.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return nullptr;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, screenSaver().id);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The screens form a list that is walked to the display's default one: screenNo 1 takes one
    // step. it.rem reaches 0 when there is no such screen.
    for (int i = 0; i < screenNo && it.rem; ++i)
        xcb_screen_next(&it);
    if (!ext || !ext->present || !it.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    auto s = std::make_unique<X11Source>(c, it.data->root);
    // Returning here destroys the source, which also closes the connection.
    if (!s->idleMsecs())
        return nullptr;
    return s;
}

std::unique_ptr<IdleSource> makeDBusSource()
{
    // Without a session bus there is nobody to ask, so the trial call is spared.
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    auto s = std::make_unique<DBusSource>();
    if (!s->idleMsecs())
        return nullptr;
    return s;
}

std::unique_ptr<IdleSource> makeOwnInputSource() { return std::make_unique<OwnInputSource>(); }

IdleSource& source()
{
    auto& s = current();
    // Empty at first use and after setSource(nullptr); both lead to a new choice.
    if (!s) {
        s = makeX11Source();
        if (!s)
            s = makeDBusSource();
        if (!s) {
            s = makeOwnInputSource();
            qCInfo(lcApp) << "idle time: no desktop source answers; only input into this program counts";
        } else {
            qCInfo(lcApp) << "idle time from" << s->name();
        }
    }
    return *s;
}

// Destroys the previous source, so a reference obtained earlier from source() must not be used
// afterwards.
void setSource(std::unique_ptr<IdleSource> s) { current() = std::move(s); }

quint32 idleSeconds()
{
    const auto ms = source().idleMsecs();
    // Rounds down: 59999 ms gives 59. An unknown idle time gives 0, the same as input just now.
    return ms ? quint32(*ms / 1000) : 0;
}

} // namespace qv::idle
