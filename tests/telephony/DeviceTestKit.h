#pragma once
// What the tests of windows against the device window share: a caller-ID library
// that finds no box (whose commands count as sent), and serving events until a
// condition holds.
#include "NoCallerIdLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace qvtest {

// Serves events until the condition holds. Loopback and the pseudo-terminal answer
// at once on an idle machine; the bound is on the clock and generous, because a
// loaded two-core machine running other tests beside this one can hold a process
// off the processor for seconds.
template <class Pred>
bool pumpUntil(Pred done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        if (done())
            return true;
        QThread::usleep(250);
    }
    return done();
}

} // namespace qvtest
