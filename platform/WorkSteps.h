#pragma once
// The steps of long file work, for kill tests. Code that writes a file in blocks (an
// archive, a copy, an unpacked entry) or makes a file in more than one system call
// (a lock) reports each step here. Nothing in the program listens: a kill test's
// child installs a listener that counts the steps and ends the process at the one
// its test chose (tests/testkit/ChildSteps.h). A worker's read reports its first
// step too ("backgroundRead.opened", platform/BackgroundRead), where a test holds
// the worker while it drives the window, and a printed list's layout reports each row
// measured and each page drawn ("printRows.measured", "printRows.page"), where a test
// counts the work between two turns of the event loop. Without a listener a step is
// one load and a branch.
namespace qv::steps {

using Listener = void (*)(const char* what);

// Set once, before any work starts, by a kill test's child (or by a test around the
// work it holds); never by the program.
inline Listener listener = nullptr;

inline void step(const char* what)
{
    if (listener)
        listener(what);
}

} // namespace qv::steps
