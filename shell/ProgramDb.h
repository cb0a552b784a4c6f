#pragma once
// What most windows ask of the running program: its connection and the user's rights.
#include <QSqlDatabase>
#include <QString>

namespace qv {

// The data module's connection, or an invalid one while there is no data module.
QSqlDatabase programDb();

// Whether the logged-in user is refused the right named "L1", "L14" ... (none is
// refused while there is no data module).
bool rightRefused(const QString& right);

} // namespace qv
