#pragma once
// The look at a database file before the program writes to it (qv::db::checkDatabaseFile),
// with a first look of the caller's own on the same read-only connection.
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace qv::db {

// As checkDatabaseFile; once the file has opened, `look` runs on the read-only
// connection (reading what the caller must know first, e.g. the schema version)
// and the quick check follows only when it returns true. `look` does not run when
// the file does not open.
QString checkDatabaseFile(const QString& path, qint64 quickCheckBytes,
                          const std::function<bool(const QSqlDatabase&)>& look);

} // namespace qv::db
