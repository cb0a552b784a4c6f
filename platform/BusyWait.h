#pragma once
// How a connection waits for a file another connection holds (a slice of a
// statistic's read, a second counter's commit): it tries again every millisecond, up
// to `ms` in all, so that it goes on as soon as the file is free, not at the next step
// of SQLite's growing back-off (waits of 18, 33, 53 ms and more for a lock held 15 ms).
// The program's connections and the workers' wait so (platform/Db.cpp).
//
// A wait has one limit, counted from its start: from the first refusal of a statement
// to its end, whichever locks it asks for on the way, and inside a transaction of
// Transaction from its first refusal to the transaction's end. A worker's read, which
// holds nothing while it waits for a slice, waits until it is cancelled
// (kWaitUntilCancelled), and ends its wait as soon as it is. Each retry reports the
// step "db.busy" (qv::steps), where a test lets the file go.
#include <atomic>

struct sqlite3;

namespace qv::db {

// The program's wait: five seconds.
inline constexpr int kBusyWaitMs = 5000;
// No limit: the wait ends when the file is free or cancelled is set.
inline constexpr int kWaitUntilCancelled = -1;

void waitWhileBusy(sqlite3* handle, int ms, const std::atomic<bool>* cancelled = nullptr);

} // namespace qv::db
