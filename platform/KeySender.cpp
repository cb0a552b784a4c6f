#include "KeySender.h"
#include "LazyLibrary.h"

#include <QLoggingCategory>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcKeySender, "qv.keysender")

namespace qv::desktop {

namespace {
// The XTest library, opened when keys are first sent (platform/LazyLibrary.h), so the
// program's start does not load it. Null members: it cannot be loaded.
struct XTest {
    decltype(&::xcb_test_fake_input) fakeInput = nullptr;
    decltype(&::xcb_test_id) id = nullptr;
};

const XTest& xtest()
{
    static const XTest t = [] {
        static LazyLibrary lib("xcb-xtest", 0);
        XTest x;
        if (!lib.bind(x.fakeInput, "xcb_test_fake_input") || !lib.bind(x.id, "xcb_test_id")) {
            qCWarning(lcKeySender).noquote() << "XTest library not loaded:" << lib.error();
            return XTest{};
        }
        return x;
    }();
    return t;
}


// No display or no XTest: nothing is sent.
class NoKeys : public KeySender {
public:
    bool canSend() const override { return false; }
    std::optional<ForegroundWindow> foreground() override { return std::nullopt; }
    void sendCtrlKey(char) override {}
    void clickAtPointer() override {}
};

constexpr xcb_keysym_t kControlL = 0xffe3;

class X11Keys : public KeySender {
public:
    X11Keys(xcb_connection_t* c, xcb_window_t root) : m_conn(c), m_root(root)
    {
        m_activeWindow = atom("_NET_ACTIVE_WINDOW");
        m_netWmName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
        readKeyboardMap();
    }
    ~X11Keys() override { xcb_disconnect(m_conn); }

    bool canSend() const override { return true; }

    std::optional<ForegroundWindow> foreground() override
    {
        const std::vector<char> active = property(m_root, m_activeWindow, XCB_ATOM_WINDOW);
        if (active.size() < sizeof(xcb_window_t))
            return std::nullopt;
        xcb_window_t w = 0;
        std::memcpy(&w, active.data(), sizeof w);
        if (w == XCB_NONE)
            return std::nullopt;
        std::vector<char> name = property(w, m_netWmName, m_utf8);
        QString title = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        if (name.empty()) {
            name = property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
            title = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        }
        return ForegroundWindow{w, title.left(255)};
    }

    void sendCtrlKey(char letter) override
    {
        const xcb_keycode_t ctrl = keycode(kControlL);
        const xcb_keycode_t key = keycode(static_cast<xcb_keysym_t>(QChar::toLower(char16_t(letter))));
        if (!ctrl || !key) {
            qCWarning(lcKeySender) << "no key code for Ctrl +" << letter;
            return;
        }
        fake(XCB_KEY_PRESS, ctrl);
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        fake(XCB_KEY_RELEASE, ctrl);
        syncWithServer();
    }

    void clickAtPointer() override
    {
        fake(XCB_BUTTON_PRESS, 1);
        fake(XCB_BUTTON_RELEASE, 1);
        syncWithServer();
    }

private:
    void fake(uint8_t type, uint8_t detail)
    {
        xtest().fakeInput(m_conn, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // waits until the server has taken the requests
    void syncWithServer() { free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr)); }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        free(r);
        return a;
    }

    std::vector<char> property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
    {
        std::vector<char> out;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, w, prop, type, 0, 1024), nullptr);
        if (r && r->type == type) {
            const auto* p = static_cast<const char*>(xcb_get_property_value(r));
            out.assign(p, p + xcb_get_property_value_length(r));
        }
        free(r);
        return out;
    }

    void readKeyboardMap()
    {
        const xcb_setup_t* setup = xcb_get_setup(m_conn);
        m_minKey = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
            m_conn, xcb_get_keyboard_mapping(m_conn, setup->min_keycode, uint8_t(count)), nullptr);
        if (!r)
            return;
        m_perKey = r->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
        m_syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r));
        free(r);
    }

    xcb_keycode_t keycode(xcb_keysym_t sym) const
    {
        for (size_t i = 0; m_perKey && i < m_syms.size(); ++i)
            if (m_syms[i] == sym)
                return xcb_keycode_t(m_minKey + i / m_perKey);
        return 0;
    }

    xcb_connection_t* m_conn;
    xcb_window_t m_root;
    xcb_atom_t m_activeWindow = XCB_NONE;
    xcb_atom_t m_netWmName = XCB_NONE;
    xcb_atom_t m_utf8 = XCB_NONE;
    std::vector<xcb_keysym_t> m_syms;
    uint8_t m_perKey = 0;
    xcb_keycode_t m_minKey = 0;
};

std::unique_ptr<KeySender>& installed()
{
    static std::unique_ptr<KeySender> s;
    return s;
}

} // namespace

std::unique_ptr<KeySender> makeX11KeySender(const QByteArray& display)
{
    int screenNo = 0;
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty())
        return std::make_unique<NoKeys>();
    xcb_connection_t* c = xcb_connect(name.constData(), &screenNo);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return std::make_unique<NoKeys>();
    }
    const xcb_query_extension_reply_t* ext = xtest().id ? xcb_get_extension_data(c, xtest().id) : nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNo && it.rem; ++i)
        xcb_screen_next(&it);
    if (!ext || !ext->present || !it.rem) {
        qCInfo(lcKeySender) << "no XTest on" << name << ": keys are not sent";
        xcb_disconnect(c);
        return std::make_unique<NoKeys>();
    }
    return std::make_unique<X11Keys>(c, it.data->root);
}

KeySender& keySender()
{
    if (!installed())
        installed() = makeX11KeySender();
    return *installed();
}

void setKeySender(std::unique_ptr<KeySender> sender) { installed() = std::move(sender); }

} // namespace qv::desktop
