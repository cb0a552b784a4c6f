#pragma once
// The Jet built-ins as plain functions, shared by the SQLite registration and by
// code that needs the same rules outside SQL.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace qv::jet {
// Date-times here are wall-clock values carried with the UTC timeSpec, so that
// daylight saving never shifts or invalidates them. Jet's dates run from
// 100-01-01 to 9999-12-31: what lies outside is no date (NULL in SQL).
std::optional<QDateTime> cdate(const QVariant& v);
// The null QString where Jet has no result (a number beyond a double); an empty
// result is the empty, non-null text.
QString format(const QVariant& v, const QString& fmt);
std::optional<qint64> dateDiff(const QString& interval, const QDateTime& a, const QDateTime& b);
// Nothing for an unknown interval; an invalid QDateTime when the result, or the
// count, lies outside Jet's dates.
std::optional<QDateTime> dateAdd(const QString& interval, double number, const QDateTime& d);
bool isNumeric(const QVariant& v);
// Nothing when the number is beyond a double (Jet's overflow).
std::optional<double> val(const QString& s);
// 1-based position of what in text from start, 0 when absent; compare 0 binary, 1 text.
int instr(int start, const QString& text, const QString& what, int compare = 1);
// Half-to-even rounding to the given decimals, as Jet rounds.
double round(double v, int decimals = 0);
QString mid(const QString& s, int start, int length = -1);
} // namespace qv::jet
