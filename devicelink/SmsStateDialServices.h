#pragma once
// The device window's side of the dialing windows' services (shell/DialServices.h):
// installed by TFSmsState while it exists.
class TFSmsState;

namespace qv::devicelink {

// The window's services become the installed ones (replacing another window's).
void installSmsStateDialServices(TFSmsState* window);
// Uninstalls them when they are this window's.
void uninstallSmsStateDialServices(TFSmsState* window);

} // namespace qv::devicelink
