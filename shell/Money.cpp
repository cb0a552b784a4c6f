#include "Money.h"

#include <cmath>
#include <cstdint>

namespace qv::money {

double SSWR(double r)
{
    // Halves go away from zero. Product and sum in extended precision, the sum rounded
    // to a double, then cut to an integer number of cents.
    const long double scaled = static_cast<long double>(r) * 100.0L;
    const double sum = static_cast<double>(r >= 0 ? scaled + 0.5L : scaled - 0.5L);
    // Values that no 64-bit number of cents holds (and NaN or infinity) have no cents
    // to round.
    if (!std::isfinite(sum) || std::fabs(sum) >= 9.2e18)
        return r;
    return static_cast<double>(static_cast<std::int64_t>(sum)) / 100.0;
}

QString GetCmoney(double Outv)
{
    static const QString kUnits[18] = {
        QStringLiteral("毫"), QStringLiteral("厘"), QStringLiteral("分"), QStringLiteral("角"), QString(),
        QStringLiteral("圆"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("万"),
        QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("亿"), QStringLiteral("拾"),
        QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("万"),
    };
    static const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");

    if (!std::isfinite(Outv))
        return {};
    QString s = QString::number(Outv, 'f', 4);
    if (s == QLatin1String("-0.0000")) // a tiny negative amount is no amount
        s.remove(0, 1);
    const int n = static_cast<int>(s.size());
    if (n > 18) // beyond the units of the table
        return {};

    auto at = [&](int dist) { return dist < n ? s.at(n - 1 - dist) : QChar(); };
    // From one hundred million on, a ten-thousands group of zeros gets no "万".
    bool emptyTenThousands = at(13).isDigit();
    for (int d = 9; d <= 12 && emptyTenThousands; ++d)
        emptyTenThousands = at(d) == QLatin1Char('0');

    QString result;
    bool flag = false;
    for (int dist = 0; dist < n; ++dist) {
        const QChar c = at(dist);
        const QString& unit = kUnits[dist];
        QString piece;
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) {
            piece = kDigits.at(c.unicode() - '0') + unit;
            flag = true;
        } else if (c == QLatin1Char('0')) {
            if (flag) {
                piece = kDigits.at(0);
                flag = false;
            }
            const bool groupUnit = dist == 5 || dist == 9 || dist == 13 || dist == 17;
            if (groupUnit && !(dist == 9 && emptyTenThousands))
                piece.prepend(unit);
        } else if (c == QLatin1Char('-')) {
            piece = QStringLiteral("负");
        }
        result.prepend(piece);
    }
    if (s.endsWith(QLatin1String("000")))
        result += QStringLiteral("整");
    return result;
}

} // namespace qv::money
