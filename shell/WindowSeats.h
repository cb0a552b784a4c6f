#pragma once
// The seats of the windows that windows of other subsystems tell things or ask
// about without linking their libraries: each window takes its own seat as it is
// made (qv::ui::WindowSeat), and a caller asks the seat, never for a class name.
#include "WindowSeat.h"

namespace qv::seats {

ui::WindowSeat& mainWindow();     // the main window (TFMainFrm)
ui::WindowSeat& schedule();       // the hidden schedule window (TFMySch)
ui::WindowSeat& deviceWindow();   // the device and outbox window (TFSmsState)
ui::WindowSeat& dialer();         // the dialing window (TFDialUp)
ui::WindowSeat& singleDialer();   // the single-number dialing window (TFOnlyDial)
ui::WindowSeat& batchDialer();    // the batch dialer "批量连续自动拨号" (TFAutoDial)
ui::WindowSeat& customerEditor(); // the customer editors (TFEditPerson)
ui::WindowSeat& customerList();   // the customer lists (TFSearchPerson)

} // namespace qv::seats
