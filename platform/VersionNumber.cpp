/*
 * Splits each version text at its dots into numbers and compares the two lists from the left,
 * where the first differing part decides.
 */
#include "VersionNumber.h"

#include <QList>
#include <QStringList>

namespace qv {

namespace {
std::optional<QList<qulonglong>> versionParts(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QList<qulonglong> parts;
    for (const QString& p : t.split(QLatin1Char('.'))) {
        // An empty part, as in "3..7" or "3.7.", refuses the whole text; nine digits at most
        // cannot overflow toULongLong().
        if (p.isEmpty() || p.size() > 9)
            return std::nullopt;
        for (const QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        parts << p.toULongLong();
    }
    return parts;
}
} // namespace

std::optional<int> compareVersions(const QString& a, const QString& b)
{
    const auto pa = versionParts(a);
    const auto pb = versionParts(b);
    if (!pa || !pb)
        return std::nullopt;
    const qsizetype n = std::max(pa->size(), pb->size());
    for (qsizetype i = 0; i < n; ++i) {
        // A missing part counts as 0: "3.7" against "3.7.1" compares 0 with 1 and gives -1.
        const qulonglong x = i < pa->size() ? pa->at(i) : 0;
        const qulonglong y = i < pb->size() ? pb->at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace qv
