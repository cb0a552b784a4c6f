#pragma once
// The sales statistics sum on a worker connection: a test waits for the run's end,
// the window's own signal, never for a span of time.
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qvtest {

template <class Window>
void waitForStatRun(Window* w)
{
    if (!w || !w->isRunning())
        return;
    QSignalSpy done(w, &Window::statDone);
    ASSERT_TRUE(done.wait(60000)) << "the statistic's run did not end";
}

} // namespace qvtest
