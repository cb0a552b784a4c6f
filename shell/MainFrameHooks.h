#pragma once
// What windows below the top layer tell the main window: mark that data changed
// (TFMainFrm.setIsNeedSave), or show the device status line. They reach it by
// window messages, so no subsystem links the main window's library. (Its counters
// follow the change notices of shell/Changes.)
#include "WinMessages.h"

namespace qv::mainframe {

// Tells the main window that data changed (the exit then asks about a backup).
inline void setIsNeedSave(bool changed)
{
    postToWindow(QStringLiteral("TFMainFrm"), WM_QV_NEED_SAVE, changed ? 1 : 0);
}

// Shows the device status line in the first panel of the main window's status
// bar, and also as the bar's hint when hint is set.
inline void showDeviceStatus(const QString& text, bool hint)
{
    postToWindow(QStringLiteral("TFMainFrm"), WM_QV_DEVICE_STATUS, hint ? 1 : 0, 0, text);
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
inline void showFromTray() { postToWindow(QStringLiteral("TFMainFrm"), WM_QV_SHOW_MAIN); }

// Registers (on) or removes the Ctrl+F1 number-grab hot key (TFMainFrm.RegCTRF1).
inline void regCtrlF1(bool on) { postToWindow(QStringLiteral("TFMainFrm"), WM_QV_REG_CTRLF1, on ? 1 : 0); }

// Recounts the main window's new-customer counters (TFMainFrm.statCustom).
inline void recountCustomers() { postToWindow(QStringLiteral("TFMainFrm"), WM_QV_RECOUNT_CUSTOM); }

} // namespace qv::mainframe
