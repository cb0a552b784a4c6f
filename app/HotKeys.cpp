/*
 * Provides the program's function-key shortcuts, system-wide through X11 key grabs where possible
 * and as ordinary Qt shortcuts otherwise. TMainHotKeys owns the grabber, and HotKeys maps each key
 * to an atom that serves as its id. A grabbed press travels from the native event filter through
 * X11Grabber::keyPress and the pressed callback to WMHotKey, which turns the id back into keys and
 * runs them. The Qt shortcuts call run() directly. Both routes do nothing until a user name is set
 * and while the program is locked.
 */
#include "HotKeys.h"
#include "SalesOpenings.h"
#include "MainFrameHooks.h"

#include "CardReader.h"

#include "Db.h"
#include "RetailConfig.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "Report.h"
#include "SearchPerson.h"
#include "Statement.h"
#include "EditPerson.h"
#include "UnitDM.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTimer>
#include <QVariant>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace qv::hotkeys {

namespace {

const qv::db::Statement kCountCustom{"hotkeys.countCustom",
                                     u"select count(*) as Count_Custom from s_CustomInfo where customId = ?"};

// ---- the X11 grabber ----

class X11Grabber;

// The application's X11 connection delivers the presses of grabbed keys.
class KeyPressFilter : public QAbstractNativeEventFilter {
public:
    explicit KeyPressFilter(X11Grabber* g) : m_grabber(g) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;

private:
    X11Grabber* m_grabber;
};

class X11Grabber : public KeyGrabber {
public:
    X11Grabber(xcb_connection_t* c, bool own) : m_conn(c), m_own(own)
    {
        // A null connection is allowed: available() then reports false and the members are left at
        // their defaults.
        if (!m_conn)
            return;
        const xcb_setup_t* setup = xcb_get_setup(m_conn);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        m_root = it.data ? it.data->root : 0;
        m_minCode = setup->min_keycode;
        m_maxCode = setup->max_keycode;
        // Qt reads events from its own connection only, so the filter is of use just for that one.
        // On an owned connection whoever reads the events has to pass them to keyPress.
        if (!m_own && QCoreApplication::instance()) {
            m_filter = std::make_unique<KeyPressFilter>(this);
            QCoreApplication::instance()->installNativeEventFilter(m_filter.get());
        }
    }
    ~X11Grabber() override
    {
        // The filter goes first, so no press reaches a grabber that is being taken apart. The
        // ungrab requests are only buffered by xcb, hence the flush before an owned connection is
        // closed; a shared one stays open.
        if (m_filter && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
        for (const Grab& g : m_grabs)
            ungrab(g);
        if (m_conn)
            xcb_flush(m_conn);
        if (m_own && m_conn)
            xcb_disconnect(m_conn);
    }

    bool available() const override { return m_conn && m_root; }

    quint32 atomId(const QString& name) override
    {
        if (!available())
            return 0;
        const QByteArray n = name.toLatin1();
        // The 0 asks the server to create the atom if it does not exist. The same name gives the
        // same id for the life of the server, and 0 stands for failure, which grab() refuses.
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, quint16(n.size()), n.constData()), nullptr);
        const quint32 atom = r ? r->atom : 0;
        std::free(r);
        return atom;
    }

    bool grab(quint32 id, const KeyDef& k) override
    {
        if (!available() || id == 0)
            return false;
        const xcb_keycode_t code = keycodeOf(k.keysym);
        if (!code)
            return false;
        const quint16 mods = k.control ? XCB_MOD_MASK_CONTROL : 0;
        Grab g{id, code, mods};
        // the key also counts with Caps Lock or Num Lock on
        bool ok = true;
        // X matches the modifiers of a grab exactly, so each key needs four grabs: Ctrl+F2 is
        // grabbed with Ctrl alone, with Caps Lock, with Num Lock and with both. The checked
        // request waits for the server's answer, so a refusal is known before the grab is
        // recorded.
        for (quint16 extra : kLockVariants) {
            xcb_void_cookie_t c = xcb_grab_key_checked(m_conn, 1, m_root, quint16(mods | extra), code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* e = xcb_request_check(m_conn, c)) {
                ok = false;
                std::free(e);
            }
        }
        if (!ok) {
            // another program holds it: undo the variants we did get
            ungrab(g);
            xcb_flush(m_conn);
            return false;
        }
        m_grabs.push_back(g);
        xcb_flush(m_conn);
        return true;
    }

    void release(quint32 id) override
    {
        // Grabbing the same id twice stores two entries, so the loop goes on after the first match
        // and removes them all.
        for (auto it = m_grabs.begin(); it != m_grabs.end();) {
            if (it->id == id) {
                ungrab(*it);
                it = m_grabs.erase(it);
            } else {
                ++it;
            }
        }
        // a round trip: the key is free for others once this returns
        if (m_conn)
            std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }

    // A key press on the root window: the id of a grab it matches.
    bool keyPress(const xcb_key_press_event_t* e)
    {
        // The lock bits are dropped before comparing, while Shift, Alt and Super are kept so that
        // they prevent a match. Ctrl+F2 with Num Lock arrives as 0x14 and is reduced to 0x04, the
        // stored value.
        const quint16 mods = e->state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
        for (const Grab& g : m_grabs) {
            if (g.code == e->detail && g.mods == mods) {
                // The loop ends right after the callback, so a callback that changes m_grabs
                // leaves no invalid iterator in use. True tells the filter to withhold the event
                // from Qt, even when no callback is set.
                if (pressed)
                    pressed(g.id);
                return true;
            }
        }
        return false;
    }

private:
    struct Grab {
        quint32 id;
        xcb_keycode_t code;
        quint16 mods;
    };
    static constexpr quint16 kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

    void ungrab(const Grab& g)
    {
        if (!m_conn)
            return;
        for (quint16 extra : kLockVariants)
            xcb_ungrab_key(m_conn, g.code, m_root, quint16(g.mods | extra));
    }

    xcb_keycode_t keycodeOf(quint32 keysym)
    {
        // X keycodes start at 8 or above, so the count is at most 248 and fits the request's 8-bit
        // field.
        const int count = m_maxCode - m_minCode + 1;
        xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
            m_conn, xcb_get_keyboard_mapping(m_conn, m_minCode, quint8(count)), nullptr);
        if (!r)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
        const int per = r->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        // The reply is a table with one row of per keysyms for each keycode, and the lowest
        // keycode with the keysym in any column wins. With a minimum of 8, a hit in row 60 gives
        // keycode 68. If none matches, 0 is returned, which grab() takes as a failure.
        for (int i = 0; i < count && !found; ++i)
            for (int j = 0; j < per; ++j)
                if (syms[i * per + j] == keysym) {
                    found = xcb_keycode_t(m_minCode + i);
                    break;
                }
        std::free(r);
        return found;
    }

    xcb_connection_t* m_conn = nullptr;
    bool m_own = false;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_minCode = 8;
    xcb_keycode_t m_maxCode = 255;
    std::vector<Grab> m_grabs;
    std::unique_ptr<KeyPressFilter> m_filter;
};

bool KeyPressFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* e = static_cast<xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client; masking it lets the type
    // be compared either way.
    if ((e->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    return m_grabber->keyPress(reinterpret_cast<xcb_key_press_event_t*>(e));
}

} // namespace

GrabberMaker& grabberMaker()
{
    static GrabberMaker m;
    return m;
}

void setGrabberMaker(GrabberMaker maker) { grabberMaker() = std::move(maker); }

// An installed maker takes precedence; with none set, the X11 grabber is built.
std::unique_ptr<KeyGrabber> makeGrabber() { return grabberMaker() ? grabberMaker()() : makeX11Grabber(); }

const std::array<KeyDef, 6>& keyTable()
{
    // X keysyms: F1 0xFFBE, F2 0xFFBF, F3 0xFFC0, F6 0xFFC3, F9 0xFFC6
    static const std::array<KeyDef, 6> t{{
        {Key::F2, "qvthotkeyF2", false, 0xFFBF},
        {Key::F3, "qvthotkeyF3", false, 0xFFC0},
        {Key::F6, "qvthotkeyF6", false, 0xFFC3},
        {Key::CtrlF2, "qvtctrlF2", true, 0xFFBF},
        {Key::CtrlF9, "qvtctrlF9", true, 0xFFC6},
        {Key::CtrlF1, "qvtctrlF1", true, 0xFFBE},
    }};
    return t;
}

// The enum value is the index, so the rows of keyTable() must stand in the order of Key. HotKeys
// indexes m_ids the same way.
const KeyDef& def(Key k) { return keyTable()[size_t(k)]; }

std::unique_ptr<KeyGrabber> makeX11Grabber(xcb_connection_t* connection)
{
    // A connection passed in becomes the grabber's own and is closed by it. Otherwise Qt's
    // connection is borrowed; off X11 it is null, and the caller gets a grabber that is not
    // available rather than a null pointer.
    if (connection)
        return std::make_unique<X11Grabber>(connection, true);
    xcb_connection_t* c = nullptr;
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        c = x11->connection();
    return std::make_unique<X11Grabber>(c, false);
}

void HotKeys::add(Key k)
{
    const KeyDef& d = def(k);
    // The id is stored whether or not the grab succeeds. Releasing a key that was not granted
    // finds no entry in X11Grabber and changes nothing.
    m_ids[size_t(k)] = m_grabber.atomId(QLatin1StringView(d.atom));
    // a key another program holds is not reported
    m_grabber.grab(m_ids[size_t(k)], d);
}

void HotKeys::registerAtCreation(bool noF3)
{
    add(Key::F2);
    // Remembered so that releaseAtDestroy skips F3 when it was not registered. Ctrl+F1 is not
    // grabbed here; RegCTRF1 switches it on and off.
    m_f3 = !noF3;
    if (m_f3)
        add(Key::F3);
    add(Key::F6);
    add(Key::CtrlF2);
    add(Key::CtrlF9);
}

void HotKeys::RegCTRF1(bool on)
{
    if (on) {
        add(Key::CtrlF1);
    } else if (id(Key::CtrlF1)) {
        m_grabber.release(id(Key::CtrlF1));
    }
}

void HotKeys::releaseAtDestroy()
{
    // Ctrl+F1 is not in this list; if it is still held, X11Grabber's destructor ungrabs it.
    for (Key k : {Key::F2, Key::F3, Key::F6, Key::CtrlF2, Key::CtrlF9}) {
        if (k == Key::F3 && !m_f3)
            continue;
        if (id(k))
            m_grabber.release(id(k));
    }
}

QList<Key> HotKeys::actionsFor(quint32 pressedId) const
{
    QList<Key> keys;
    // Keys whose atom could not be made share the id 0, so without this test one such id would run
    // them all.
    if (pressedId == 0)
        return keys;
    for (Key k : {Key::F6, Key::CtrlF2, Key::CtrlF9, Key::F2, Key::F3, Key::CtrlF1})
        if (id(k) == pressedId)
            keys << k;
    return keys;
}

QString quickSaleCustomer(const QSqlDatabase& db, const QString& folder, QString* error)
{
    // The configured customer counts only if exactly one row has that id: a stored 37 with spaces
    // around it is trimmed and returned as 37 when the count is 1. An empty setting, an unknown id
    // or a database error gives an empty string, and error is written only in the last case.
    const QString value = qv::goods::readDefaultCustom(folder).trimmed();
    if (value.isEmpty())
        return {};
    try {
        if (qv::db::scalar(db, kCountCustom, {value}).toLongLong() == 1)
            return value;
    } catch (const qv::db::DbError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace qv::hotkeys

// ---- TMainHotKeys ----

using qv::hotkeys::Key;

// m_keys holds on to *m_grabber, so the grabber must not be null and m_grabber must be declared
// before m_keys in the class.
TMainHotKeys::TMainHotKeys(TFMainFrm* main, std::unique_ptr<qv::hotkeys::KeyGrabber> grabber, bool noF3)
    : QObject(main), m_main(main), m_grabber(std::move(grabber)), m_keys(*m_grabber)
{
    if (m_grabber->available()) {
        // The callback is set before the keys are grabbed, so a press that follows at once finds
        // it in place.
        m_grabber->pressed = [this](quint32 id) { WMHotKey(id); };
        m_keys.registerAtCreation(noF3);
        return;
    }
    // no system-wide keys on this desktop: the keys work inside the window
    // once the window is up, so the bar has laid out its panels
    QTimer::singleShot(0, this, [this] { m_main->showStatusNotice(noGrabNotice(), 30000); });
    const std::pair<Key, QKeySequence> keys[] = {
        {Key::F2, QKeySequence(Qt::Key_F2)},          {Key::F3, QKeySequence(Qt::Key_F3)},
        {Key::F6, QKeySequence(Qt::Key_F6)},          {Key::CtrlF2, QKeySequence(Qt::CTRL | Qt::Key_F2)},
        {Key::CtrlF9, QKeySequence(Qt::CTRL | Qt::Key_F9)}, {Key::CtrlF1, QKeySequence(Qt::CTRL | Qt::Key_F1)},
    };
    for (const auto& [k, seq] : keys) {
        if (k == Key::F3 && noF3)
            continue;
        auto* s = new QShortcut(seq, m_main);
        s->setObjectName(QLatin1StringView(qv::hotkeys::def(k).atom));
        // The application context lets the key work in the program's other windows too, not just
        // in the main one.
        s->setContext(Qt::ApplicationShortcut);
        const Key key = k;
        connect(s, &QShortcut::activated, this, [this, key] {
            if (!m_main->getUserName().isEmpty() && !qv::mainframe::isLocked())
                run(key);
        });
    }
}

// Members are destroyed after this body, so the grabber still exists while the keys are released.
TMainHotKeys::~TMainHotKeys() { m_keys.releaseAtDestroy(); }

QString TMainHotKeys::noGrabNotice()
{
    return u"当前桌面不支持全局热键：F2、F3、F6、Ctrl+F2、Ctrl+F9 只在本程序窗口内有效。"_s;
}

void TMainHotKeys::RegCTRF1(bool on)
{
    // Without grabs this does nothing: the Ctrl+F1 shortcut made in the constructor stays,
    // whatever the value of on.
    if (m_grabber->available())
        m_keys.RegCTRF1(on);
}

void TMainHotKeys::WMHotKey(quint32 wParam)
{
    if (m_main->getUserName().isEmpty() || qv::mainframe::isLocked())
        return;
    for (Key k : m_keys.actionsFor(wParam))
        run(k);
}

void TMainHotKeys::run(Key k)
{
    switch (k) {
    case Key::F6:
        if (m_main->cardReader())
            m_main->cardReader()->InputCardNo();
        break;
    case Key::CtrlF2: qv::openWindow(qv::OpenBuyerGrab{}, m_main); break;
    case Key::CtrlF9: quickSale(); break;
    case Key::F2: newCustomer(); break;
    case Key::F3: customerList(); break;
    case Key::CtrlF1: qv::openWindow(qv::OpenNumberGrab{}, m_main); break;
    }
}

void TMainHotKeys::newCustomer()
{
    // With an editor already open the key is ignored, so repeated presses do not stack up windows.
    if (FEditPerson)
        return;
    qv::OpenCustomerEditor open{.caption = u"添加客户"_s};
    int classId = 0;
    QString nodeName;
    if (m_main->getDefaultClass(classId, nodeName))
        open.nodeId = classId;
    qv::openWindow(open, m_main);
}

void TMainHotKeys::customerList()
{
    if (FSearchPerson)
        return;
    // The flag belongs to the class, not to one window, so it is cleared before the list opens.
    TFSearchPerson::setGroupEmailFlag(false);
    // The covers are printed after openWindow has returned, and only if its result reports queued
    // envelopes.
    if (qv::openWindow(qv::OpenCustomerList{.bookFlag = false, .printCover = false}, m_main).envelopesQueued)
        m_main->NowPrintCover();
}

void TMainHotKeys::quickSale()
{
    QString customer;
    if (DM_ADOConn) {
        QString error;
        customer = qv::hotkeys::quickSaleCustomer(DM_ADOConn->ADOConn(), DM_ADOConn->getApplicationPath(), &error);
        // A failed check is reported but does not stop the sale; the entry window opens with no
        // customer chosen, as it does without a database connection.
        if (!error.isEmpty())
            qv::showMessage(error, m_main);
    }
    qv::openWindow(qv::OpenSaleEntry{.customId = customer, .caption = u"商品销售登记"_s}, nullptr);
}
