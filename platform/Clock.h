#pragma once
// The program's clock. Rules that depend on today or now read it here, so that
// tests can set the time.
#include <QDate>
#include <QDateTime>

namespace qv::Clock {
QDateTime now();
QDate today();
// Fixes the clock at the given local time; it then stands still until advanced.
void setFixed(const QDateTime& at);
void advance(qint64 msecs);
void reset();
bool isFixed();
// Milliseconds that only ever go forward, whatever the wall clock does: the measure
// of how long something has taken. While the clock is fixed it stands still and
// moves only with advance() (forward); setting the fixed time back leaves it where
// it was.
qint64 monotonicMs();
} // namespace qv::Clock
