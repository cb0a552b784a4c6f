#pragma once
// Registers how the telephony windows that other subsystems open are opened
// (shell/Openings.h): the recording pane, the player and the dialing window.
namespace qv::tel {
void registerTelephonyOpeners();
}
