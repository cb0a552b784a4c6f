#pragma once
// Messages between windows: every message number of the program in one enum, as
// Qt event types posted to a window and handled in its event(). A window that
// others tell things keeps a seat (platform/WindowSeat) where they find it.
//
// A message carries the two numbers wParam and lParam and, where a number is not
// enough, a QVariant payload (a text, a list), which is copied with the event and
// so stays valid however late it is handled.
#include <QEvent>
#include <QString>
#include <QVariant>

class QObject;
class QWidget;

namespace qv {

enum WinMessage : int {
    // the main window reminds of the version check once the message loop runs
    WM_CHECKVER_REMIND = 0x402,
    // the perpetual calendar enables its calendar once it has been shown
    WM_CNCAL_SHOW = 0x403,
    // the login dialog confirms a remembered login by itself
    WM_LOGIN_AUTO = 0x40C,
    // a card reader's burst ended: the main window looks the number up
    WM_CARD_SWIPED = 0x41A,
    // a bar-code scanner's burst ended (payload: the code) in the goods library, the
    // sale entry and the stock-in bill
    WM_GOODSLIB_BARCODE = 0x41B,
    WM_SALE_BARCODE = 0x41C,
    WM_BUY_BARCODE = 0x41D,
    // the goods multi-pick reads its result list again after a goods was unticked there
    WM_MTBATCH_REQUERY = 0x430,
    // calls and devices
    WM_MOBILE_RING = 0x464,
    WM_TEL_OFFHOOK = 0x468,
    WM_TEL_ONHOOK = 0x469,
    WM_INCALL_POPUP = 0x482,
    WM_AUTODIAL_INCALL = 0x5F3,
    WM_DIAL_HANDOK = 0x4E76,
    WM_DIAL_CONNECTED = 0x4E77,
    WM_DIAL_DIALING = 0x4E78,
    WM_DIAL_HANGUP = 0x4E79,
    WM_DIAL_CALLEND = 0x4E7A, // wParam: 0 the call ended; 10 its seconds in lParam; kDialEndDeviceLost
    WM_FWT_CONNECTED = 0x4E7B,
    // the program's own: the schedule window rebuilds its due reminders
    WM_QV_CHECK_NOTICE = 0x6001,
    // the program's own: the main window notes that data changed (wParam 1/0);
    // 0x6002 was the counters' recount, which change notices replaced
    WM_QV_NEED_SAVE = 0x6003,
    // the program's own: the device status line for panel 0 of the main window's
    // status bar (payload: the text; wParam 1: also the bar's hint)
    WM_QV_DEVICE_STATUS = 0x6004,
    // the program's own, to the device window: a line for its status memo
    // (payload: the text), and the automatic recording of wireless desk-phone
    // calls on or off (wParam 1/0)
    WM_QV_DEVICE_MEMO = 0x6025,
    WM_QV_HW_AUTO_RECORD = 0x6026,
    // the program's own, to the main window: show yourself from the tray (a call came in)
    WM_QV_SHOW_MAIN = 0x6027,
    // the program's own, to the main window: register (wParam 1) or remove (0) the
    // Ctrl+F1 number-grab hot key
    WM_QV_REG_CTRLF1 = 0x6038,
    // the batch dialer to itself: open the customer (wParam: the customer id) once the
    // dial that asked for it is done
    WM_AUTODIAL_SHOWCUSTOM = 0x6039,
    // the program's own, to the main window: recount the new-customer counters (after
    // a goods import, as that import always did)
    WM_QV_RECOUNT_CUSTOM = 0x603A,
    // the program's own, to the main window: a passing note in its status bar
    // (payload: the text; wParam: how many milliseconds it stays)
    WM_QV_STATUS_NOTICE = 0x603B,
};

// WM_DIAL_CALLEND's wParam when the device of the call went away (a USB modem pulled
// out): the call ended then, its time counts until that moment.
inline constexpr int kDialEndDeviceLost = 20;

// Every number above, for the checks below and for tests.
inline constexpr WinMessage kAllWinMessages[] = {
    WM_CHECKVER_REMIND, WM_LOGIN_AUTO, WM_CARD_SWIPED, WM_MOBILE_RING,  WM_TEL_OFFHOOK,    WM_TEL_ONHOOK,  WM_INCALL_POPUP,
    WM_AUTODIAL_INCALL, WM_DIAL_HANDOK, WM_DIAL_CONNECTED, WM_DIAL_DIALING, WM_DIAL_HANGUP,
    WM_DIAL_CALLEND,  WM_FWT_CONNECTED, WM_QV_CHECK_NOTICE, WM_QV_NEED_SAVE,
    WM_QV_DEVICE_STATUS, WM_QV_DEVICE_MEMO, WM_QV_HW_AUTO_RECORD, WM_CNCAL_SHOW, WM_QV_SHOW_MAIN,
    WM_QV_REG_CTRLF1,   WM_QV_RECOUNT_CUSTOM, WM_QV_STATUS_NOTICE,
    WM_GOODSLIB_BARCODE, WM_SALE_BARCODE, WM_BUY_BARCODE,
    WM_MTBATCH_REQUERY,
    WM_AUTODIAL_SHOWCUSTOM,
};

constexpr bool winMessagesAreCustomEvents()
{
    for (WinMessage m : kAllWinMessages)
        if (static_cast<int>(m) <= static_cast<int>(QEvent::User) || static_cast<int>(m) > static_cast<int>(QEvent::MaxUser))
            return false;
    return true;
}
static_assert(winMessagesAreCustomEvents(), "window messages must be Qt custom event types");

constexpr bool winMessagesAreDistinct()
{
    for (WinMessage a : kAllWinMessages) {
        int n = 0;
        for (WinMessage b : kAllWinMessages)
            n += a == b ? 1 : 0;
        if (n != 1)
            return false;
    }
    return true;
}
static_assert(winMessagesAreDistinct(), "window message numbers must differ");

class WinMessageEvent : public QEvent {
public:
    WinMessageEvent(int msg, qintptr w = 0, qintptr l = 0, QVariant data = {})
        : QEvent(static_cast<QEvent::Type>(msg)), wParam(w), lParam(l), payload(std::move(data))
    {
    }
    int message() const { return static_cast<int>(type()); }
    qintptr wParam;
    qintptr lParam;
    QVariant payload;
};

// True when the event is the window message msg.
inline bool isMessage(const QEvent* e, WinMessage msg) { return e->type() == static_cast<QEvent::Type>(msg); }

// Queues the message for the receiver (the platform's PostMessage).
void postMessage(QObject* receiver, int msg, qintptr wParam = 0, qintptr lParam = 0, const QVariant& payload = {});

} // namespace qv
