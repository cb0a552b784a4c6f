#pragma once
// What windows above the shell tell the device window (TFSmsState) without
// linking its library: a line for its status memo, and the automatic recording
// of wireless desk-phone calls (TFSmsState.setHwRecrd). Both go as window
// messages to its seat (qv::seats::deviceWindow, taken by the device window), so
// nothing happens when the device window is not there.
#include "WinMessages.h"
#include "WindowSeats.h"

namespace qv::devicelink {

inline void appendStatusMemo(const QString& line)
{
    postMessage(seats::deviceWindow().window(), WM_QV_DEVICE_MEMO, 0, 0, line);
}

inline void setHwRecrd(bool autoRecord)
{
    postMessage(seats::deviceWindow().window(), WM_QV_HW_AUTO_RECORD, autoRecord ? 1 : 0);
}

} // namespace qv::devicelink
