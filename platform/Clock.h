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
} // namespace qv::Clock
