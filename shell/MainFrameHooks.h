#pragma once
// What windows below the top layer tell the main window: mark that data changed
// (TFMainFrm.setIsNeedSave), or show the device status line. They reach it by
// window messages posted to its seat (qv::seats::mainWindow, taken by the main
// window), so no subsystem links the main window's library; without a main window
// nothing happens. (Its counters follow the change notices of shell/Changes.)
#include "WinMessages.h"
#include "WindowSeats.h"

namespace qv::mainframe {

// Queues the message for the main window; false when there is none.
inline bool post(int msg, qintptr wParam = 0, const QVariant& payload = {})
{
    QWidget* main = seats::mainWindow().window();
    if (!main)
        return false;
    postMessage(main, msg, wParam, 0, payload);
    return true;
}

// Tells the main window that data changed (the exit then asks about a backup).
inline void setIsNeedSave(bool changed)
{
    post(WM_QV_NEED_SAVE, changed ? 1 : 0);
}

// Shows the device status line in the first panel of the main window's status
// bar, and also as the bar's hint when hint is set.
inline void showDeviceStatus(const QString& text, bool hint)
{
    post(WM_QV_DEVICE_STATUS, hint ? 1 : 0, text);
}

// Shows a passing note in the main window's status bar for the given milliseconds.
inline void showStatusNotice(const QString& text, int ms)
{
    post(WM_QV_STATUS_NOTICE, ms, text);
}

// True while the interface is locked: the main window and the other windows are
// hidden until a login from the tray. Hot keys do nothing then, and the screen
// pop and the reminder pop-up hold back as while the login is open.
inline bool& lockedFlag()
{
    static bool locked = false;
    return locked;
}
inline bool isLocked() { return lockedFlag(); }
inline void setLocked(bool on) { lockedFlag() = on; }

// Brings the main window back from the tray (TFMainFrm.showFromTray).
inline void showFromTray() { post(WM_QV_SHOW_MAIN); }
// The same for a window that pops up (a call's editor or list): the main window comes
// back from the tray or from the task bar, but neither in front of the pop's window
// nor with the keys, which stay with the window in front.
inline void showUnderPop() { post(WM_QV_SHOW_MAIN, 1); }

// Registers (on) or removes the Ctrl+F1 number-grab hot key (TFMainFrm.RegCTRF1).
inline void regCtrlF1(bool on) { post(WM_QV_REG_CTRLF1, on ? 1 : 0); }

// Recounts the main window's new-customer counters (TFMainFrm.statCustom).
inline void recountCustomers() { post(WM_QV_RECOUNT_CUSTOM); }

} // namespace qv::mainframe
