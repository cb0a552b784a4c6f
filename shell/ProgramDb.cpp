/*
 * Forwards both requests to DM_ADOConn, testing the pointer on every call before using it.
 */
#include "ProgramDb.h"

#include "UnitDM.h"

using namespace Qt::StringLiterals;

namespace qv {

QSqlDatabase programDb() { return DM_ADOConn ? DM_ADOConn->ADOConn() : QSqlDatabase(); }

bool rightRefused(const QString& right) { return DM_ADOConn && DM_ADOConn->getRightByL(right); }

} // namespace qv
