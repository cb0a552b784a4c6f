#pragma once
// Installs the calendar's lunar arithmetic and the reminder events of the
// schedule as the calendar services of shell/CalendarServices, through which
// the rules of other subsystems reach them. The program does it at start; test
// programs do it in their fixtures.
namespace qv::sched {
void installCalendarServices();
}
