#pragma once
// A wait on the UI thread that keeps the window alive: the message queue is
// served until the time is up, without blocking it in between.
#include <QEventLoop>
#include <QTimer>

namespace qv {

inline void waitServingEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace qv
