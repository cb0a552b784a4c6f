#pragma once
// How a connection waits for a file another connection holds (a slice of a
// statistic's read, a second counter's commit): it tries again every millisecond, up
// to `ms` in all, so that it goes on as soon as the file is free, not at the next step
// of SQLite's growing back-off (waits of 18, 33, 53 ms and more for a lock held 15 ms).
// The program's connections and the workers' wait so (platform/Db.cpp).
struct sqlite3;

namespace qv::db {

void waitWhileBusy(sqlite3* handle, int ms);
// The program's wait: five seconds.
inline constexpr int kBusyWaitMs = 5000;

} // namespace qv::db
