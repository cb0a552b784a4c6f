#include "Clock.h"

#include <atomic>
#include <mutex>

namespace qv::Clock {
namespace {
std::mutex g_lock;
bool g_fixed = false;
QDateTime g_at;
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
    g_fixed = true;
    g_at = at;
}

void advance(qint64 msecs)
{
    std::lock_guard l(g_lock);
    if (g_fixed)
        g_at = g_at.addMSecs(msecs);
}

void reset()
{
    std::lock_guard l(g_lock);
    g_fixed = false;
}

bool isFixed()
{
    std::lock_guard l(g_lock);
    return g_fixed;
}
} // namespace qv::Clock
