#include "Money.h"

#include "LoadedRow.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <cstdint>

namespace qv::money {

namespace {

const QString& capitalDigits()
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    return digits;
}

// The walk over an amount written with a fixed number of decimals, from its last
// character to its first. units[d] is the unit of the place d characters from the
// right; yuan is the place of the yuan digit. A non-zero digit gives its capital
// and unit; a zero gives "零" once after non-zero digits, and the group units (the
// yuan, 万, 亿 places) stand even over a zero, except a 万 whose group of four
// digits holds no non-zero digit ("壹亿元整", not "壹亿万元整").
QString capitalsWalk(const QString& s, const QStringList& units, int yuan)
{
    const int n = static_cast<int>(s.size());
    auto at = [&](int dist) { return dist < n ? s.at(n - 1 - dist) : QChar(); };
    auto groupHasDigit = [&](int first) {
        for (int d = first; d < first + 4; ++d)
            if (at(d) >= QLatin1Char('1') && at(d) <= QLatin1Char('9'))
                return true;
        return false;
    };

    QString result;
    bool flag = false;
    for (int dist = 0; dist < n; ++dist) {
        const QChar c = at(dist);
        // a sign may stand left of the last place
        const QString unit = dist < units.size() ? units.at(dist) : QString();
        QString piece;
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) {
            piece = capitalDigits().at(c.unicode() - '0') + unit;
            flag = true;
        } else if (c == QLatin1Char('0')) {
            if (flag) {
                piece = capitalDigits().at(0);
                flag = false;
            }
            const int fromYuan = dist - yuan;
            if (fromYuan >= 0 && fromYuan % 4 == 0) {
                const bool tenThousands = fromYuan % 8 == 4;
                if (!tenThousands || groupHasDigit(dist))
                    piece.prepend(unit);
            }
        } else if (c == QLatin1Char('-')) {
            piece = QStringLiteral("负");
        }
        result.prepend(piece);
    }
    return result;
}

} // namespace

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

bool outOfShownRange(double v) { return !std::isfinite(v) || std::fabs(v) > kMaxShownValue; }

QString outOfRangeText(const QString& field)
{
    return field + QStringLiteral("超出范围，不能保存（绝对值最大 1000000000000）！");
}

void refuseOutOfShownRange(double v, const QString& field)
{
    if (outOfShownRange(v))
        throw db::RefusedValueError(outOfRangeText(field));
}

void refuseOutOfShownRange(const QVariant& v, const QString& field)
{
    if (!v.isValid() || v.isNull())
        return;
    bool ok = false;
    const double d = v.toDouble(&ok);
    refuseOutOfShownRange(ok ? d : std::nan(""), field);
}

QString GetCmoney(double Outv)
{
    static const QStringList kUnits = {
        QStringLiteral("毫"), QStringLiteral("厘"), QStringLiteral("分"), QStringLiteral("角"), QString(),
        QStringLiteral("圆"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("万"),
        QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("亿"), QStringLiteral("拾"),
        QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("万"),
    };

    if (!std::isfinite(Outv))
        return {};
    // The amount as the shortest decimal that reads back as the same double, so a
    // 13-digit amount brings no binary noise into the 厘 and 毫 places; written with
    // four decimals, rounded once when it has more.
    QString s = QString::number(Outv, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    const qsizetype decimals = point < 0 ? 0 : s.size() - point - 1;
    if (decimals > 4)
        s = QString::number(Outv, 'f', 4);
    else
        s += (point < 0 ? QStringLiteral(".") : QString()) + QString(4 - decimals, QLatin1Char('0'));
    if (s == QLatin1String("-0.0000")) // a tiny negative amount is no amount
        s.remove(0, 1);
    if (s.size() > kUnits.size()) // beyond the units of the table
        return {};
    QString result = capitalsWalk(s, kUnits, 5);
    if (s.endsWith(QLatin1String("000")))
        result += QStringLiteral("整");
    return result;
}

std::optional<double> chequeBoxAmount(const QString& boxText)
{
    QString text = boxText;
    const qsizetype yuanSign = text.indexOf(QStringLiteral("￥"));
    if (yuanSign >= 0)
        text.remove(yuanSign, 1);
    text.remove(QLatin1Char(','));
    text = text.trimmed();
    if (text.isEmpty())
        return 0.0;
    bool ok = false;
    const double amount = text.toDouble(&ok);
    if (!ok || !std::isfinite(amount))
        return std::nullopt;
    return amount;
}

std::optional<QString> chequeCapitals(const QString& boxText)
{
    // the places of an amount written with "0.00", from the right
    static const QStringList kUnits = {
        QStringLiteral("分"), QStringLiteral("角"), QString(),           QStringLiteral("元"),
        QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("万"),
        QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("亿"),
        QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("万"),
    };

    const std::optional<double> boxAmount = chequeBoxAmount(boxText);
    if (!boxAmount)
        return std::nullopt;
    double amount = *boxAmount;
    if (std::fabs(amount) >= 1e15) // far beyond the places, and beyond exact cents
        return std::nullopt;
    // to the ten-thousandth, then written with two decimals
    amount = std::round(amount * 10000.0) / 10000.0;
    QString s = QString::number(SSWR(amount), 'f', 2);
    if (s == QLatin1String("-0.00"))
        s.remove(0, 1);
    const bool negative = s.startsWith(QLatin1Char('-'));
    const qsizetype integerDigits = s.indexOf(QLatin1Char('.')) - (negative ? 1 : 0);
    if (integerDigits > kChequeIntegerDigits)
        return std::nullopt;

    if (s == QLatin1String("0.00"))
        return QStringLiteral("零元整");
    QString result;
    if (integerDigits == 1 && s.at(negative ? 1 : 0) == QLatin1Char('0')) {
        // below one yuan: the cents alone, from their first non-zero digit
        result = capitalsWalk(s.right(2), kUnits, kUnits.size());
        if (result.startsWith(capitalDigits().at(0)))
            result.remove(0, 1);
        if (negative)
            result.prepend(QStringLiteral("负"));
    } else {
        result = capitalsWalk(s, kUnits, 3);
    }
    if (s.endsWith(QLatin1String("00")))
        result += QStringLiteral("整");
    return result;
}

QString yearCapitals(int year)
{
    QString out;
    for (const QChar c : QString::number(year))
        if (c.isDigit())
            out += capitalDigits().at(c.unicode() - '0');
    return out;
}

QString monthDayCapitals(int n)
{
    if (n < 1 || n > 31)
        return {};
    const QChar ones = capitalDigits().at(n % 10);
    const QChar tens = capitalDigits().at(n / 10);
    if (n < 10)
        return QStringLiteral("零") + ones;
    if (n % 10 == 0)
        return QStringLiteral("零") + tens + QStringLiteral("拾");
    return tens + QStringLiteral("拾") + ones;
}

} // namespace qv::money
