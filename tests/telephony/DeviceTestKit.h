#pragma once
// What the tests of windows against the device window share: a caller-ID library
// that finds no box (whose commands count as sent), and serving events until a
// condition holds.
#include "NoCallerIdLibrary.h"

#include <QCoreApplication>
#include <QThread>

namespace qvtest {

// Serves events until the condition holds (loopback and the pseudo-terminal answer
// at once; at most ~1 s when the condition never comes).
template <class Pred>
bool pumpUntil(Pred done)
{
    for (int i = 0; i < 4000; ++i) {
        QCoreApplication::processEvents();
        if (done())
            return true;
        QThread::usleep(250);
    }
    return done();
}

} // namespace qvtest
