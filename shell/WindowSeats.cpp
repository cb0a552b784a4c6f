#include "WindowSeats.h"

namespace qv::seats {

ui::WindowSeat& mainWindow()
{
    static ui::WindowSeat seat;
    return seat;
}

ui::WindowSeat& schedule()
{
    static ui::WindowSeat seat;
    return seat;
}

ui::WindowSeat& deviceWindow()
{
    static ui::WindowSeat seat;
    return seat;
}

ui::WindowSeat& dialer()
{
    static ui::WindowSeat seat;
    return seat;
}

ui::WindowSeat& singleDialer()
{
    static ui::WindowSeat seat;
    return seat;
}

ui::WindowSeat& batchDialer()
{
    static ui::WindowSeat seat;
    return seat;
}

ui::WindowSeat& customerEditor()
{
    static ui::WindowSeat seat;
    return seat;
}

ui::WindowSeat& customerList()
{
    static ui::WindowSeat seat;
    return seat;
}

} // namespace qv::seats
