#pragma once
// The program's own version and the comparison of version texts by number.
#include <QString>
#include <optional>

namespace qv {

// The version of this build (both programs carry it).
inline QString programVersion() { return QStringLiteral("3.7.5"); }

// Compares two versions made of numbers between dots ("3.7.10" > "3.7.9"; "3.7" ==
// "3.7.0"), blanks around them ignored: negative, zero or positive; nullopt when
// either is not such a version.
std::optional<int> compareVersions(const QString& a, const QString& b);

} // namespace qv
