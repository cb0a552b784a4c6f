#pragma once
// Registers how the history windows that other subsystems open are opened
// (shell/Openings.h): the schedule, the contact-record editor and list, the
// reminder pop-up and the perpetual calendar.
namespace qv::history {
void registerHistoryOpeners();
}
