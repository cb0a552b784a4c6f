#pragma once
// What windows below the top layer tell the main window: recount a dashboard
// counter after a save (TFMainFrm.statCustom ...), mark that data changed
// (TFMainFrm.setIsNeedSave), or show the device status line. They reach it by
// window messages, so no subsystem links the main window's library.
#include "WinMessages.h"

namespace qv::mainframe {

// The dashboard counters, as the main window's recount methods name them.
enum class Stat { Total, TodayTel, Custom, His, Sell, AlreadySms };

// Asks the main window, when it is there, to recount the counter.
inline void recount(Stat s)
{
    postToWindow(QStringLiteral("TFMainFrm"), WM_QV_RECOUNT, static_cast<qintptr>(s));
}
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

// Brings the main window back from the tray (TFMainFrm.showFromTray).
inline void showFromTray() { postToWindow(QStringLiteral("TFMainFrm"), WM_QV_SHOW_MAIN); }

} // namespace qv::mainframe
