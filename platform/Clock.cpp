#include "Clock.h"

#include <QElapsedTimer>

#include <algorithm>
#include <mutex>

namespace qv::Clock {
namespace {
std::mutex g_lock;
bool g_fixed = false;
QDateTime g_at;
// the monotonic reading: the system's steady clock plus an offset that keeps it
// from going back when a fixed clock is let go
qint64 g_monoOffset = 0;
qint64 g_monoFixed = 0; // the reading while fixed

qint64 steadyMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}
} // namespace

QDateTime now()
{
    std::lock_guard l(g_lock);
    return g_fixed ? g_at : QDateTime::currentDateTime();
}

QDate today() { return now().date(); }

void setFixed(const QDateTime& at)
{
    std::lock_guard l(g_lock);
    if (!g_fixed)
        g_monoFixed = steadyMs() + g_monoOffset;
    g_fixed = true;
    g_at = at;
}

void advance(qint64 msecs)
{
    std::lock_guard l(g_lock);
    if (!g_fixed)
        return;
    g_at = g_at.addMSecs(msecs);
    if (msecs > 0)
        g_monoFixed += msecs;
}

void reset()
{
    std::lock_guard l(g_lock);
    if (g_fixed)
        g_monoOffset = std::max(g_monoOffset, g_monoFixed - steadyMs());
    g_fixed = false;
}

bool isFixed()
{
    std::lock_guard l(g_lock);
    return g_fixed;
}

qint64 monotonicMs()
{
    std::lock_guard l(g_lock);
    return g_fixed ? g_monoFixed : steadyMs() + g_monoOffset;
}
} // namespace qv::Clock
