#include "JetFunctions.h"

#include "UserSettings.h"

#include <QLocale>
#include <QTimeZone>
#include <QRegularExpression>
#include <cmath>

namespace qv::jet {

namespace {
// Dates are wall-clock values, as the database stores them. They are held with the
// UTC timeSpec so that no arithmetic here meets daylight saving: a local midnight
// that a clock change skips is still a date.
QDateTime wall(const QDate& d, const QTime& t) { return QDateTime(d, t, Qt::UTC); }
const QDateTime kOleEpoch = wall(QDate(1899, 12, 30), QTime(0, 0));

// Jet's dates run from 100-01-01 to 9999-12-31; as day numbers from the OLE epoch,
// from -657434 to 2958465 (and the time of that day).
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;
constexpr double kFirstDay = -657434.0;
constexpr double kLastDay = 2958465.0;

bool inJetRange(const QDateTime& dt)
{
    return dt.isValid() && dt.date().year() >= kFirstYear && dt.date().year() <= kLastYear;
}

std::optional<QDateTime> ifInRange(const QDateTime& dt)
{
    if (!inJetRange(dt))
        return std::nullopt;
    return dt;
}

std::optional<QDateTime> fromText(QString t)
{
    t = t.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // year-first dates with - / or . and an optional time; also ISO 'T'
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?)?$)"));
    auto m = re.match(t);
    if (m.hasMatch()) {
        QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        QTime tm(0, 0, 0);
        if (!m.captured(4).isEmpty())
            tm = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!d.isValid() || !tm.isValid())
            return std::nullopt;
        return ifInRange(wall(d, tm));
    }
    // a time alone is a time on the OLE epoch day
    static const QRegularExpression reTime(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?$)"));
    m = reTime.match(t);
    if (m.hasMatch()) {
        QTime tm(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
        if (!tm.isValid())
            return std::nullopt;
        return wall(kOleEpoch.date(), tm);
    }
    // the user's short date format
    const QDate d = QDate::fromString(t, regionalShortDateFormat());
    if (d.isValid())
        return ifInRange(wall(d, QTime(0, 0)));
    return std::nullopt;
}
} // namespace

std::optional<QDateTime> cdate(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::QDateTime: return ifInRange(wall(v.toDateTime().date(), v.toDateTime().time()));
    case QMetaType::QDate: return ifInRange(wall(v.toDate(), QTime(0, 0)));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: {
        // whole days from the OLE epoch and the time of day; before the epoch the
        // fraction is still the time of that day (-1.25 is 1899-12-29 06:00)
        const double d = v.toDouble();
        if (!std::isfinite(d) || d <= kFirstDay - 1 || d >= kLastDay + 1)
            return std::nullopt;
        const double days = std::trunc(d);
        const qint64 ms = std::llround(std::fabs(d - days) * 86400000.0);
        return ifInRange(kOleEpoch.addDays(static_cast<qint64>(days)).addMSecs(ms));
    }
    default: break;
    }
    return fromText(v.toString());
}

namespace {
bool isNumberFormat(const QString& f)
{
    if (f.isEmpty())
        return false;
    for (QChar c : f)
        if (!QStringLiteral("0#,.%").contains(c))
            return false;
    return true;
}

QString formatNumber(double v, const QString& f)
{
    const bool percent = f.endsWith(QLatin1Char('%'));
    QString pattern = percent ? f.left(f.size() - 1) : f;
    if (percent)
        v *= 100;
    const int dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPart = dot >= 0 ? pattern.left(dot) : pattern;
    const QString fracPart = dot >= 0 ? pattern.mid(dot + 1) : QString();
    const bool grouping = intPart.contains(QLatin1Char(','));
    const int minInt = intPart.count(QLatin1Char('0'));
    const int minFrac = fracPart.count(QLatin1Char('0'));
    const int maxFrac = fracPart.size();
    // away from zero at the last shown decimal, as Format does; a number with no
    // digits at that decimal (the scaled value beyond a double) needs no rounding
    const double scale = std::pow(10.0, maxFrac);
    const double scaled = std::fabs(v) * scale;
    const double r = std::isfinite(scaled) ? std::floor(scaled + 0.5 + 1e-9) / scale : std::fabs(v);
    QString digits = QString::number(r, 'f', maxFrac);
    QString ip = digits, fp;
    if (maxFrac > 0) {
        ip = digits.section(QLatin1Char('.'), 0, 0);
        fp = digits.section(QLatin1Char('.'), 1);
        while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
            fp.chop(1);
    }
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (grouping) {
        for (int i = ip.size() - 3; i > 0; i -= 3)
            ip.insert(i, QLatin1Char(','));
    }
    QString out = ip;
    if (!fp.isEmpty() || (dot >= 0 && minFrac > 0))
        out += QLatin1Char('.') + fp;
    else if (dot >= 0 && fp.isEmpty() && maxFrac > 0 && minFrac == 0)
        out += QLatin1Char('.');
    if (v < 0 && r != 0)
        out.prepend(QLatin1Char('-'));
    if (percent)
        out += QLatin1Char('%');
    return out;
}

QString formatDate(const QDateTime& dt, const QString& f)
{
    if (!inJetRange(dt))
        return {};
    const QString lower = f.toLower();
    if (lower == QLatin1String("short date"))
        return formatShortDate(dt.date());
    if (lower == QLatin1String("long date"))
        return dt.date().toString(QStringLiteral("yyyy'年'M'月'd'日'"));
    if (lower == QLatin1String("short time"))
        return dt.time().toString(QStringLiteral("HH:mm"));
    if (lower == QLatin1String("long time"))
        return formatTime(dt.time());
    if (lower == QLatin1String("general date"))
        return dt.time() == QTime(0, 0) ? formatShortDate(dt.date()) : formatDateTime(dt);

    static const QStringList dayShort{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")};
    static const QStringList dayLong{QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"), QStringLiteral("Sunday")};
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    int i = 0;
    QChar lastToken; // the last date or time part written
    auto run = [&](QChar c) {
        int n = 0;
        while (i + n < f.size() && f[i + n].toLower() == c)
            ++n;
        return n;
    };
    while (i < f.size()) {
        const QChar c = f[i].toLower();
        if (f[i] == QLatin1Char('"')) {
            const int end = f.indexOf(QLatin1Char('"'), i + 1);
            out += f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        if (f[i] == QLatin1Char('\\') && i + 1 < f.size()) {
            out += f[i + 1];
            i += 2;
            continue;
        }
        int n = 0;
        switch (c.unicode()) {
        case 'y':
            n = run(c);
            if (n >= 4) {
                out += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
                i += 4;
            } else if (n >= 2) {
                out += QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'));
                i += 2;
            } else {
                out += QString::number(d.dayOfYear());
                i += 1;
            }
            lastToken = QLatin1Char('y');
            continue;
        case 'm': {
            n = run(c);
            // m or mm right after an hour, or right before seconds, is minutes
            int next = i + n;
            while (next < f.size() && !f[next].isLetter())
                ++next;
            const bool minutes =
                n <= 2 && (lastToken == QLatin1Char('h') || (next < f.size() && f[next].toLower() == QLatin1Char('s')));
            if (minutes)
                out += n == 2 ? QString::number(t.minute()).rightJustified(2, QLatin1Char('0')) : QString::number(t.minute());
            else if (n == 1)
                out += QString::number(d.month());
            else if (n == 2)
                out += QString::number(d.month()).rightJustified(2, QLatin1Char('0'));
            else if (n == 3)
                out += QLocale::c().monthName(d.month(), QLocale::ShortFormat);
            else
                out += QLocale::c().monthName(d.month(), QLocale::LongFormat);
            i += n;
            lastToken = minutes ? QLatin1Char('n') : QLatin1Char('m');
            continue;
        }
        case 'd':
            n = run(c);
            if (n == 1)
                out += QString::number(d.day());
            else if (n == 2)
                out += QString::number(d.day()).rightJustified(2, QLatin1Char('0'));
            else if (n == 3)
                out += dayShort[d.dayOfWeek() - 1];
            else
                out += dayLong[d.dayOfWeek() - 1];
            i += n;
            lastToken = QLatin1Char('d');
            continue;
        case 'h':
            n = run(c);
            out += n >= 2 ? QString::number(t.hour()).rightJustified(2, QLatin1Char('0')) : QString::number(t.hour());
            i += n;
            lastToken = QLatin1Char('h');
            continue;
        case 'n':
            n = run(c);
            out += n >= 2 ? QString::number(t.minute()).rightJustified(2, QLatin1Char('0')) : QString::number(t.minute());
            i += n;
            lastToken = QLatin1Char('n');
            continue;
        case 's':
            n = run(c);
            out += n >= 2 ? QString::number(t.second()).rightJustified(2, QLatin1Char('0')) : QString::number(t.second());
            i += n;
            lastToken = QLatin1Char('s');
            continue;
        case 'q':
            out += QString::number((d.month() - 1) / 3 + 1);
            ++i;
            lastToken = QLatin1Char('q');
            continue;
        case 'w':
            n = run(c);
            if (n >= 2)
                out += QString::number((d.dayOfYear() + QDate(d.year(), 1, 1).dayOfWeek() % 7 - 1) / 7 + 1);
            else
                out += QString::number(d.dayOfWeek() % 7 + 1);
            i += n;
            lastToken = QLatin1Char('w');
            continue;
        default:
            out += f[i];
            ++i;
        }
    }
    return out;
}
} // namespace

namespace {
// Results of format are never the null QString, which stands for NULL.
QString nonNull(QString s)
{
    if (s.isNull())
        s = QLatin1String("");
    return s;
}
QString asText(const QVariant& v) { return nonNull(v.toString()); }
} // namespace

QString format(const QVariant& v, const QString& fmt)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (fmt.isEmpty())
        return asText(v);
    const bool numeric = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
                         v.typeId() == QMetaType::LongLong;
    if (isNumberFormat(fmt)) {
        bool ok = false;
        const double d = numeric ? v.toDouble() : v.toString().trimmed().toDouble(&ok);
        if (numeric || ok)
            return std::isfinite(d) ? nonNull(formatNumber(d, fmt)) : QString(); // no such number in Jet
        return asText(v);
    }
    if (numeric && !fmt.contains(QRegularExpression(QStringLiteral("[ymdhnswq]"), QRegularExpression::CaseInsensitiveOption)))
        return asText(v);
    const auto dt = numeric ? std::optional<QDateTime>() : cdate(v);
    if (!dt)
        return asText(v);
    return nonNull(formatDate(*dt, fmt));
}

std::optional<qint64> dateDiff(const QString& interval, const QDateTime& a, const QDateTime& b)
{
    const QString iv = interval.toLower();
    if (iv == QLatin1String("yyyy"))
        return b.date().year() - a.date().year();
    if (iv == QLatin1String("q"))
        return (b.date().year() - a.date().year()) * 4 + (b.date().month() - 1) / 3 - (a.date().month() - 1) / 3;
    if (iv == QLatin1String("m"))
        return (b.date().year() - a.date().year()) * 12 + b.date().month() - a.date().month();
    if (iv == QLatin1String("d") || iv == QLatin1String("y"))
        return a.date().daysTo(b.date());
    if (iv == QLatin1String("w"))
        return a.date().daysTo(b.date()) / 7;
    if (iv == QLatin1String("ww")) {
        // Sundays crossed
        auto weekStart = [](const QDate& d) { return d.addDays(-(d.dayOfWeek() % 7)); };
        return weekStart(a.date()).daysTo(weekStart(b.date())) / 7;
    }
    const qint64 da = a.date().daysTo(b.date());
    if (iv == QLatin1String("h"))
        return da * 24 + b.time().hour() - a.time().hour();
    if (iv == QLatin1String("n"))
        return (da * 24 + b.time().hour() - a.time().hour()) * 60 + b.time().minute() - a.time().minute();
    if (iv == QLatin1String("s"))
        return ((da * 24 + b.time().hour() - a.time().hour()) * 60 + b.time().minute() - a.time().minute()) * 60 +
               b.time().second() - a.time().second();
    return std::nullopt;
}

std::optional<QDateTime> dateAdd(const QString& interval, double number, const QDateTime& d)
{
    const QString iv = interval.toLower();
    // the largest count of each unit that can stay within Jet's dates
    struct Unit {
        const char* name;
        double limit;
    };
    static constexpr Unit kUnits[] = {{"yyyy", 1e4},  {"q", 4e4},   {"m", 1.2e5}, {"d", 3.7e6}, {"y", 3.7e6},
                                      {"w", 3.7e6},   {"ww", 5.3e5}, {"h", 8.8e7}, {"n", 5.3e9}, {"s", 3.2e11}};
    const Unit* unit = nullptr;
    for (const Unit& u : kUnits)
        if (iv == QLatin1String(u.name))
            unit = &u;
    if (!unit)
        return std::nullopt;
    if (!inJetRange(d))
        return QDateTime();
    const double rounded = std::nearbyint(number); // to the nearest whole number, halves to even
    if (!std::isfinite(rounded) || std::fabs(rounded) > unit->limit)
        return QDateTime();
    const qint64 n = static_cast<qint64>(rounded);
    QDateTime r;
    if (iv == QLatin1String("yyyy"))
        r = wall(d.date().addYears(static_cast<int>(n)), d.time());
    else if (iv == QLatin1String("q"))
        r = wall(d.date().addMonths(static_cast<int>(n * 3)), d.time());
    else if (iv == QLatin1String("m"))
        r = wall(d.date().addMonths(static_cast<int>(n)), d.time());
    else if (iv == QLatin1String("d") || iv == QLatin1String("y") || iv == QLatin1String("w"))
        r = wall(d.date().addDays(n), d.time());
    else if (iv == QLatin1String("ww"))
        r = wall(d.date().addDays(n * 7), d.time());
    else if (iv == QLatin1String("h"))
        r = wall(d.date(), d.time()).addSecs(n * 3600);
    else if (iv == QLatin1String("n"))
        r = wall(d.date(), d.time()).addSecs(n * 60);
    else
        r = wall(d.date(), d.time()).addSecs(n);
    return inJetRange(r) ? r : QDateTime();
}

bool isNumeric(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: return true;
    default: break;
    }
    QString s = v.toString().trimmed();
    if (s.isEmpty())
        return false;
    s.remove(QLatin1Char(','));
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && std::isfinite(d);
}

std::optional<double> val(const QString& text)
{
    // leading blanks are skipped and blanks inside the number ignored, as Val does
    QString s;
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            s += c;
    if (s.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        int i = 2;
        while (i < s.size() && QStringLiteral("0123456789abcdefABCDEF").contains(s[i]))
            ++i;
        bool ok = false;
        const qlonglong n = s.mid(2, i - 2).toLongLong(&ok, 16);
        return ok ? static_cast<double>(n) : 0.0;
    }
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?)"));
    const auto m = re.match(s);
    if (!m.hasMatch())
        return 0.0;
    QString num = m.captured(0);
    num.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    const double d = num.toDouble();
    if (!std::isfinite(d))
        return std::nullopt; // beyond a double: Jet reports an overflow
    return d;
}

int instr(int start, const QString& text, const QString& what, int compare)
{
    if (start < 1)
        start = 1;
    if (start > text.size() + 1)
        return 0;
    if (what.isEmpty())
        return start;
    const int pos = text.indexOf(what, start - 1, compare == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive);
    return pos < 0 ? 0 : pos + 1;
}

double round(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double x = v * scale;
    // no digits at that decimal (or no number at all): nothing to round
    if (!std::isfinite(x) || !std::isfinite(v) || scale == 0)
        return v;
    const double fl = std::floor(x);
    const double diff = x - fl;
    double r;
    if (std::fabs(diff - 0.5) < 1e-9)
        r = std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
    else
        r = std::floor(x + 0.5);
    return r / scale;
}

QString mid(const QString& s, int start, int length)
{
    if (start < 1)
        start = 1;
    return length < 0 ? s.mid(start - 1) : s.mid(start - 1, length);
}

} // namespace qv::jet
