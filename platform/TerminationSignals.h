#pragma once
// The end of the user's session (log-out, system shut-down) reaches the program as
// SIGTERM or SIGHUP. They end the message loop like the exit command, without its
// questions, so the orderly end still runs.

namespace qv {
// Starts listening; safe to call more than once.
void exitLoopOnTerminationSignals();
// True once such a signal has arrived.
bool sessionEnding();
} // namespace qv
