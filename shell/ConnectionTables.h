#pragma once
// Tables a connection keeps for itself: a TEMP table with the name and columns of a
// table of the file, made by the connection's set-up. Unqualified statements find it
// before the file's table, so scratch rows of one counter (the group send's
// recipients, the envelope queue) are never seen or emptied by another sharing the
// file.
#include <QSqlDatabase>
#include <QString>

namespace qv {

// Makes the connection's own table like the program schema's table (nothing when
// it is there).
void createOwnTable(const QSqlDatabase& db, const QString& table);
// Drops the connection's own table (the file's table is left alone).
void dropOwnTable(const QSqlDatabase& db, const QString& table);
// True when the connection has its own table of that name.
bool hasOwnTable(const QSqlDatabase& db, const QString& table);

// Names a table that every connection makes for itself (with db::addConnectionExtra),
// so that prepareOwnTables works its statement out ahead. Returns true.
bool registerOwnTable(const QString& table);
// Works out the statements of the registered tables, which the first connection's
// set-up would do (reading their definitions takes about a millisecond). Thread-safe:
// the start runs it on another thread while it checks the program folder.
void prepareOwnTables();

} // namespace qv
