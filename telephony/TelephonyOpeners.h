#pragma once
// Registers how the telephony windows that other subsystems open are opened
// (shell/Openings.h): the recording pane, the player, the dialing window, the
// batch dialer, the communication settings and the phone chooser.
namespace qv::tel {
void registerTelephonyOpeners();
}
