#include "OfferedText.h"
#include "TextBox.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace qv::ui {

namespace {

qint64 g_bytesRead = 0;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// How long another program may take to answer, as Qt's own clipboard waits for it. It
// decides only that the owner is gone (hung, or quit holding its offer): past it the
// read goes on through Qt, which reads the same offer and waits for the owner itself,
// so what is pasted never depends on it; the wall clock is right for it.
constexpr int kOwnerAnswerMs = 5000;

// The clipboard and the selection of the X server, read through a connection of the
// program's own (Qt's is read by its own thread, which would take the answers).
class XOffers {
public:
    static XOffers* instance()
    {
        static const std::unique_ptr<XOffers> x = open();
        return x.get();
    }

    ~XOffers() { xcb_disconnect(m_c); }

    xcb_atom_t selectionOf(QClipboard::Mode mode) const { return mode == QClipboard::Selection ? xcb_atom_t(XCB_ATOM_PRIMARY) : m_clipboard; }

    // The start of the UTF-8 text the owner of the selection offers, read until what a
    // box stores of it is full; nothing when it cannot be read so (no answer, no UTF-8
    // text offered, a broken connection): the caller reads it through Qt then.
    std::optional<QString> read(xcb_atom_t selection, bool multiLine, qsizetype most, bool* cut)
    {
        if (xcb_connection_has_error(m_c))
            return std::nullopt;
        const xcb_window_t win = xcb_generate_id(m_c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, win, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        // the window goes with the read: an owner still sending pieces of a long text
        // sees its requestor gone and stops
        struct Gone {
            xcb_connection_t* c;
            xcb_window_t w;
            ~Gone()
            {
                xcb_destroy_window(c, w);
                xcb_flush(c);
            }
        } gone{m_c, win};
        xcb_convert_selection(m_c, win, selection, m_utf8, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        const QDeadlineTimer deadline(kOwnerAnswerMs);
        Reply<xcb_generic_event_t> notify = waitFor(deadline, [&](const xcb_generic_event_t* e) {
            const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY && n->requestor == win;
        });
        if (!notify || reinterpret_cast<xcb_selection_notify_event_t*>(notify.get())->property == XCB_NONE)
            return std::nullopt;
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString decoded;
        QString kept;
        bool full = false;
        // one property's bytes from its start, a piece at a time, until the box is full
        auto readProperty = [&]() -> std::optional<bool> { // the property's length was zero
            uint32_t offset = 0;
            qint64 piece = 3 * most + 1024; // UTF-8: at most three bytes for a character of the box
            for (;;) {
                Reply<xcb_get_property_reply_t> r(
                    xcb_get_property_reply(m_c,
                                           xcb_get_property(m_c, 0, win, m_property, XCB_GET_PROPERTY_TYPE_ANY,
                                                            offset / 4, uint32_t((piece + 3) / 4)),
                                           nullptr),
                    &std::free);
                if (!r || r->type != m_utf8 || r->format != 8)
                    return std::nullopt;
                const int length = xcb_get_property_value_length(r.get());
                g_bytesRead += length;
                decoded += utf8.decode(QByteArrayView(static_cast<const char*>(xcb_get_property_value(r.get())), length));
                kept = boxText(decoded, multiLine, most, &full);
                if (offset == 0 && length == 0)
                    return true;
                if (full || r->bytes_after == 0)
                    return false;
                offset += uint32_t(length);
                piece *= 2;
            }
        };
        Reply<xcb_get_property_reply_t> head(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, win, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr),
            &std::free);
        if (!head)
            return std::nullopt;
        if (head->type != m_incr) {
            if (!readProperty())
                return std::nullopt;
        } else {
            // a long text comes in pieces: each deletion of the property asks for the next
            for (;;) {
                xcb_delete_property(m_c, win, m_property);
                xcb_flush(m_c);
                Reply<xcb_generic_event_t> next = waitFor(deadline, [&](const xcb_generic_event_t* e) {
                    const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                    return (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->window == win
                           && p->atom == m_property && p->state == XCB_PROPERTY_NEW_VALUE;
                });
                if (!next)
                    return std::nullopt;
                const std::optional<bool> empty = readProperty();
                if (!empty)
                    return std::nullopt;
                if (*empty || full)
                    break;
            }
        }
        xcb_delete_property(m_c, win, m_property);
        if (cut)
            *cut = full;
        return kept;
    }

private:
    XOffers(xcb_connection_t* c, xcb_window_t root) : m_c(c), m_root(root)
    {
        m_clipboard = atom("CLIPBOARD");
        m_utf8 = atom("UTF8_STRING");
        m_incr = atom("INCR");
        m_property = atom("QV_OFFER");
    }

    static std::unique_ptr<XOffers> open()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return nullptr;
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty())
            return nullptr;
        int screenNo = 0;
        xcb_connection_t* c = xcb_connect(display.constData(), &screenNo);
        if (!c || xcb_connection_has_error(c)) {
            if (c)
                xcb_disconnect(c);
            return nullptr;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNo && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            xcb_disconnect(c);
            return nullptr;
        }
        return std::unique_ptr<XOffers>(new XOffers(c, it.data->root));
    }

    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(qstrlen(name)), name), nullptr), &std::free);
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The first event the test takes, other events of this connection dropped; nothing
    // once the owner has not answered by the deadline or the connection broke.
    template <typename Test> Reply<xcb_generic_event_t> waitFor(const QDeadlineTimer& deadline, Test matches)
    {
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                if (matches(e))
                    return Reply<xcb_generic_event_t>(e, &std::free);
                std::free(e);
            }
            if (xcb_connection_has_error(m_c) || deadline.hasExpired())
                return Reply<xcb_generic_event_t>(nullptr, &std::free);
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, int(std::min<qint64>(deadline.remainingTime(), kOwnerAnswerMs)));
        }
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
};

} // namespace

QString offeredText(const QMimeData* offer, bool multiLine, qsizetype most, bool* cut)
{
    if (cut)
        *cut = false;
    if (!offer)
        return QString();
    QClipboard* clip = QGuiApplication::clipboard();
    if (most >= 0) {
        for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
            if (mode == QClipboard::Selection && !clip->supportsSelection())
                continue;
            // another program's offer on the clipboard or the selection (the program's own
            // is at hand)
            if (offer != clip->mimeData(mode))
                continue;
            if (mode == QClipboard::Clipboard ? clip->ownsClipboard() : clip->ownsSelection())
                break;
            if (XOffers* x = XOffers::instance())
                if (std::optional<QString> text = x->read(x->selectionOf(mode), multiLine, most, cut))
                    return *text;
            break;
        }
    }
    return boxText(offer->text(), multiLine, most, cut);
}

qint64 offerBytesReadFromServer() { return g_bytesRead; }

} // namespace qv::ui
