#pragma once
// The rights L1 to L22 of a login user (columns L1..L22 of S_User).
#include <QSqlDatabase>
#include <QString>
#include <array>

namespace qv::rights {

constexpr int kCount = 22;
// Index 1..22 is right Ln; the rest stays false.
using Rights = std::array<bool, 31>;

// The rights of the user with that id; all false when there is no such user (a
// text that is no number finds nobody). Throws db::DbError.
Rights load(const QSqlDatabase& db, const QString& userId);
// The right named exactly "L1" ... "L22"; anything else ("l1", "L01", "L23") is none.
bool has(const Rights& r, const QString& name);

} // namespace qv::rights
