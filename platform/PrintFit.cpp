#include "PrintFit.h"

#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace qv::print {

QString cutMark()
{
    return u"\u2026"_s;
}

namespace {

// A comma between thousands ("1,234"): a digit before it, three after it and no fourth.
bool separatesThousands(const QString& t, qsizetype i)
{
    if (i <= 0 || i + 3 >= t.size() || !t.at(i - 1).isDigit())
        return false;
    for (qsizetype k = i + 1; k <= i + 3; ++k)
        if (k >= t.size() || !t.at(k).isDigit())
            return false;
    return i + 4 >= t.size() || !t.at(i + 4).isDigit();
}

// Chinese, Japanese and Korean characters and the full-width forms: a line may end
// between any two of them.
bool isWide(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

// Characters no line begins with, and characters no line ends with.
bool closes(QChar c)
{
    static const QString set = u")]}.,;:!?%，。、；：？！）》」』】〉”’"_s;
    return set.contains(c);
}
bool opens(QChar c)
{
    static const QString set = u"([{（《「『【〈“‘"_s;
    return set.contains(c);
}

// Whether a line may end before t[i] (0 < i < size).
bool mayBreakBefore(const QString& t, qsizetype i)
{
    const QChar a = t.at(i - 1), b = t.at(i);
    if (b.isSpace() || closes(b) || opens(a))
        return false;
    if (a.isSpace())
        return true;
    if (a == u',')
        return !separatesThousands(t, i - 1);
    if (a == u';' || a == u'/' || a == u'|' || a == u'、' || a == u'，' || a == u'；')
        return true;
    return isWide(a) || isWide(b);
}

// A character of a number or code, which a cut never divides.
bool inNumber(QChar c)
{
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u':');
}

struct Range {
    qsizetype start = 0, end = 0;
};

double advance(const QFontMetricsF& fm, const QString& t, qsizetype start, qsizetype end)
{
    return fm.horizontalAdvance(t.mid(start, end - start));
}

// The lines of the text within width: [start, end) of each, spaces at the ends left out.
// anywhere: between any two characters (a figure), else where mayBreakBefore allows.
QList<Range> lineRanges(const QFontMetricsF& fm, const QString& t, double width, bool anywhere)
{
    QList<Range> out;
    const qsizetype n = t.size();
    qsizetype start = 0;
    while (true) {
        while (start < n && t.at(start).isSpace())
            ++start;
        if (start >= n)
            break;
        qsizetype end = n;
        while (end > start && t.at(end - 1).isSpace())
            --end;
        if (advance(fm, t, start, end) <= width) {
            out.append({start, end});
            break;
        }
        // the most characters from start that fit, at least one
        qsizetype lo = start + 1, hi = end - 1;
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (advance(fm, t, start, mid) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        qsizetype next = lo;
        if (!anywhere && lo < end && !t.at(lo).isSpace() && !mayBreakBefore(t, lo)) {
            qsizetype b = lo - 1;
            while (b > start && !mayBreakBefore(t, b))
                --b;
            if (b > start)
                next = b;
        }
        qsizetype lineEnd = next;
        while (lineEnd > start && t.at(lineEnd - 1).isSpace())
            --lineEnd;
        out.append({start, lineEnd});
        start = next;
    }
    return out;
}

QStringList textsOf(const QString& t, const QList<Range>& ranges)
{
    QStringList out;
    out.reserve(ranges.size());
    for (const Range& r : ranges)
        out.append(t.mid(r.start, r.end - r.start));
    return out;
}

} // namespace

bool isFigure(const QString& text)
{
    static const QString signs = u"+-.:/()#%*_$¥￥'"_s;
    static const QString units = u"年月日时分秒"_s;
    const QString t = text.trimmed();
    int digits = 0, letters = 0, spaces = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c.isDigit())
            ++digits;
        else if (c.unicode() < 0x80 && c.isLetter())
            ++letters;
        else if (c == u' ') {
            if (++spaces > 2)
                return false;
        } else if (c == u',') {
            if (!separatesThousands(t, i))
                return false;
        } else if (!signs.contains(c) && !units.contains(c)) {
            return false;
        }
    }
    if (digits == 0 || letters > digits)
        return false;
    // two long numbers side by side ("139… 138…", "139…/138…") are a list of them
    static const QRegularExpression gaps(u"[ /]"_s);
    int longNumbers = 0;
    for (const QString& piece : t.split(gaps, Qt::SkipEmptyParts)) {
        int inPiece = 0;
        for (const QChar c : piece)
            inPiece += c.isDigit() ? 1 : 0;
        longNumbers += inPiece >= 7 ? 1 : 0;
    }
    return longNumbers < 2;
}

bool endsInFigure(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype colon = t.lastIndexOf(u'：');
    if (colon < 0)
        colon = t.indexOf(u':');
    if (colon <= 0 || colon + 1 >= t.size())
        return false;
    for (qsizetype i = 0; i < colon; ++i)
        if (t.at(i).isDigit())
            return false;
    // "12:30" is a time, not a caption before it
    if (t.at(colon) == u':' && t.at(colon - 1).isDigit())
        return false;
    return isFigure(t.mid(colon + 1));
}

QStringList breakLines(const QFontMetricsF& fm, const QString& text, double width)
{
    return textsOf(text, lineRanges(fm, text, width, false));
}

QStringList linesWithin(const QFontMetricsF& fm, const QString& text, double width, int maxLines, bool* cut)
{
    maxLines = qMax(1, maxLines);
    const QList<Range> ranges = lineRanges(fm, text, width, false);
    if (cut)
        *cut = ranges.size() > maxLines;
    if (ranges.size() <= maxLines)
        return textsOf(text, ranges);
    QStringList out = textsOf(text, ranges.first(maxLines - 1));
    // the last line: as much as fits with the mark after it
    const QString rest = text.mid(ranges.at(maxLines - 1).start);
    const double room = width - fm.horizontalAdvance(cutMark());
    qsizetype lo = 0, hi = rest.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(rest.left(mid).trimmed()) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    qsizetype keep = lo;
    if (keep > 0 && keep < rest.size() && inNumber(rest.at(keep - 1)) && inNumber(rest.at(keep))) {
        // not inside a number: before it, where the line may end
        qsizetype b = keep - 1;
        while (b > 0 && !rest.at(b - 1).isSpace() && !mayBreakBefore(rest, b))
            --b;
        if (b > 0)
            keep = b;
    }
    QString last = rest.left(keep);
    while (!last.isEmpty() && last.back().isSpace())
        last.chop(1);
    out.append(last + cutMark());
    return out;
}

QStringList cellLines(const QFontMetricsF& fm, const QString& text, double width, int maxLines)
{
    if (text.isEmpty())
        return {};
    if (fm.horizontalAdvance(text) <= width)
        return QStringList{text};
    if (isFigure(text))
        return breakLines(fm, text, width);
    return linesWithin(fm, text, width, maxLines);
}

double cellWidth(const QFontMetricsF& fm, const QString& text, double width, double cap, int maxLines,
                 double widest)
{
    const double whole = fm.horizontalAdvance(text);
    if (whole <= width)
        return width;
    if (isFigure(text))
        return whole;
    if (whole <= cap)
        return whole;
    const auto holds = [&](double w) { return lineRanges(fm, text, w, false).size() <= maxLines; };
    if (width >= cap && holds(width))
        return width;
    // from the width its lines would take if they were filled, wider until they hold it
    double w = qMax(qMax(width, cap), whole / qMax(1, maxLines));
    while (w < widest && !holds(w))
        w *= 1.05;
    return qMin(w, widest);
}

FittedText fitText(const QFont& font, const QPaintDevice* device, const QString& text, const QSizeF& box, bool wrap)
{
    FittedText out;
    out.font = font;
    const double full = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
    const QString t = text.simplified();
    if (t.isEmpty())
        return out;
    const double width = box.width(), height = box.height() + 0.5;
    const auto fontAt = [&](double size) {
        QFont f(font);
        f.setPointSizeF(size);
        return f;
    };
    // the lines at a size, when they fit the box (one line always fits its height)
    enum class Way { OneLine, Words, Anywhere };
    const auto attempt = [&](double size, Way way) -> std::optional<FittedText> {
        const QFont f = fontAt(size);
        const QFontMetricsF fm(f, device);
        QStringList lines;
        if (way == Way::OneLine || fm.horizontalAdvance(t) <= width) {
            if (fm.horizontalAdvance(t) > width)
                return std::nullopt;
            lines = QStringList{t};
        } else {
            lines = textsOf(t, lineRanges(fm, t, width, way == Way::Anywhere));
            if (lines.size() * fm.height() > height)
                return std::nullopt;
        }
        return FittedText{f, lines, fm.height()};
    };
    // the largest size in quarter points from full down to the smallest legible that fits
    const auto largest = [&](Way way) -> std::optional<FittedText> {
        if (auto at = attempt(full, way))
            return at;
        const int steps = int(std::floor((full - kSmallestLegiblePt) * 4 + 1e-9));
        if (steps < 0)
            return std::nullopt;
        std::optional<FittedText> best;
        int lo = 0, hi = steps; // sizes kSmallestLegiblePt + i / 4
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            if (auto at = attempt(kSmallestLegiblePt + mid / 4.0, way)) {
                best = std::move(at);
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        return best;
    };
    if (!isFigure(t) && !endsInFigure(t)) {
        // a one-line text keeps one line as long as it can, a wrapped one takes the
        // box's lines first
        if (!wrap) {
            if (auto fitted = largest(Way::OneLine))
                return *fitted;
        }
        if (auto fitted = largest(Way::Words))
            return *fitted;
        // the lines the box holds at the smallest legible size, cut with the mark
        const double size = qMin(full, kSmallestLegiblePt);
        const QFont f = fontAt(size);
        const QFontMetricsF fm(f, device);
        const int holds = int(std::floor(height / fm.height()));
        return FittedText{f, linesWithin(fm, t, width, holds), fm.height()};
    }
    // a figure is printed whole: on one line, or over the lines of its box, or smaller
    if (auto fitted = largest(Way::OneLine))
        return *fitted;
    if (auto fitted = largest(Way::Anywhere))
        return *fitted;
    const double legible = qMin(full, kSmallestLegiblePt);
    const double wide = QFontMetricsF(fontAt(legible), device).horizontalAdvance(t);
    double size = wide > 0 ? std::floor(legible * width / wide * 4) / 4 : legible;
    for (size = qMax(0.25, size);; size -= 0.25) {
        if (auto at = attempt(size, Way::OneLine); at || size <= 0.25)
            return at ? *at : FittedText{fontAt(size), QStringList{t}, QFontMetricsF(fontAt(size), device).height()};
    }
}

void drawFitted(QPainter& painter, const FittedText& fitted, const QRectF& box, int align)
{
    if (fitted.lines.isEmpty())
        return;
    painter.setFont(fitted.font);
    const double block = fitted.lines.size() * fitted.lineHeight;
    double top = box.top() + (box.height() - block) / 2;
    if (align & Qt::AlignTop)
        top = box.top();
    else if (align & Qt::AlignBottom)
        top = box.bottom() - block;
    if (fitted.lines.size() > 1)
        top = qMax(top, box.top()); // lines that fill the box begin at its top
    const int flags = (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine;
    for (qsizetype i = 0; i < fitted.lines.size(); ++i)
        painter.drawText(QRectF(box.left(), top + i * fitted.lineHeight, box.width(), fitted.lineHeight), flags,
                         fitted.lines.at(i));
}

} // namespace qv::print
