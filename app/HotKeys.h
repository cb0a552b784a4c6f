#pragma once
// The six system-wide hot keys of the main window (F2 new customer, F3 customer
// list, F6 member card, Ctrl+F2 web-shop page capture, Ctrl+F9 quick sale, Ctrl+F1
// number grab). Each key is named by an atom whose value is its id; the grabs go
// through a KeyGrabber: on X11 a key grab on the root window (xcb), in tests a fake.
// A key another program holds is not reported: it simply never arrives.
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class TFMainFrm;
struct xcb_connection_t;

namespace qv::hotkeys {

enum class Key { F2, F3, F6, CtrlF2, CtrlF9, CtrlF1 };

struct KeyDef {
    Key key;
    const char* atom; // qvthotkeyF2 ...
    bool control;     // with the Control modifier
    quint32 keysym;   // X keysym of the function key
};
const std::array<KeyDef, 6>& keyTable();
const KeyDef& def(Key k);

// The system's side of a hot key.
class KeyGrabber {
public:
    virtual ~KeyGrabber() = default;
    // False where the desktop cannot grab keys at all (no X11).
    virtual bool available() const = 0;
    // The id of an atom name (added to the atom table when missing); 0 on failure.
    virtual quint32 atomId(const QString& name) = 0;
    // Grabs the key for the id; false when another program holds it.
    virtual bool grab(quint32 id, const KeyDef& k) = 0;
    virtual void release(quint32 id) = 0;
    // The press of a grabbed key reports its id here.
    std::function<void(quint32 id)> pressed;
};

// The X11 grabber on a connection (nullptr: the application's own X11 connection,
// if it has one). It watches the connection's key events through the application's
// native event filter when the connection is the application's.
std::unique_ptr<KeyGrabber> makeX11Grabber(xcb_connection_t* connection = nullptr);

// The grabber of the main window: the installed maker's, else the X11 one.
using GrabberMaker = std::function<std::unique_ptr<KeyGrabber>()>;
void setGrabberMaker(GrabberMaker maker);
std::unique_ptr<KeyGrabber> makeGrabber();

// The ids of the six keys (HK_F2 ... HK_CTRLF1) and their registration.
class HotKeys {
public:
    explicit HotKeys(KeyGrabber& grabber) : m_grabber(grabber) {}

    // At window creation: F2, F3 unless noF3 (f3no.txt), F6, Ctrl+F2, Ctrl+F9.
    void registerAtCreation(bool noF3);
    // RegCTRF1: registers (on) or removes Ctrl+F1.
    void RegCTRF1(bool on);
    // At window destruction: F2, F3 when it was registered, F6, Ctrl+F2, Ctrl+F9.
    void releaseAtDestroy();

    quint32 id(Key k) const { return m_ids[size_t(k)]; }
    // The keys whose id is the pressed id, in the order their actions run
    // (F6, Ctrl+F2, Ctrl+F9, F2, F3, Ctrl+F1).
    QList<Key> actionsFor(quint32 pressedId) const;

private:
    void add(Key k);
    KeyGrabber& m_grabber;
    std::array<quint32, 6> m_ids{};
    bool m_f3 = false;
};

// The quick sale's customer: DefaultCustom of retailconfig.ini when exactly one
// customer has that id, else empty (also when the check fails; error says why).
QString quickSaleCustomer(const QSqlDatabase& db, const QString& folder, QString* error = nullptr);

} // namespace qv::hotkeys

// The main window's hot keys: registered at creation, released at destruction,
// WMHotKey runs the actions. Where the desktop cannot grab keys the same keys work
// as shortcuts inside the window, and the status line says so once.
class TMainHotKeys : public QObject {
    Q_OBJECT
public:
    TMainHotKeys(TFMainFrm* main, std::unique_ptr<qv::hotkeys::KeyGrabber> grabber, bool noF3);
    ~TMainHotKeys() override;

    void WMHotKey(quint32 wParam);
    void RegCTRF1(bool on);
    qv::hotkeys::HotKeys& keys() { return m_keys; }
    // The actions (also the in-window shortcuts).
    void run(qv::hotkeys::Key k);

    static QString noGrabNotice();

private:
    void newCustomer();
    void customerList();
    void quickSale();

    TFMainFrm* m_main;
    std::unique_ptr<qv::hotkeys::KeyGrabber> m_grabber;
    qv::hotkeys::HotKeys m_keys;
};
