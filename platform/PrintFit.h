#pragma once
// How a printed text fits its room: the one rule of every report, form and printed
// list. A text stays inside its box. It goes onto more lines where the box has room,
// broken between words, after the commas of a list of numbers and between Chinese
// characters; what still does not fit is cut with "…" at its end, never inside a
// number. A figure (a number, an amount, a date, a time, a phone or document number)
// is never cut: it is printed smaller until it fits whole.
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QFontMetricsF;
class QPainter;
class QPaintDevice;

namespace qv::print {

// What shows that a text was cut.
QString cutMark();

// The smallest size a text is printed at to be read on paper (points); only a figure
// that does not fit otherwise goes below it.
constexpr double kSmallestLegiblePt = 6;

// Whether the text is one figure: digits with Latin letters and signs, thousands
// separators, at most two spaces (a date with its time) and no more letters than
// digits. A list of numbers ("139…,138…", "139…/138…", "139… 138…") or an address is
// a text.
bool isFigure(const QString& text);

// Whether the text is a caption and one figure after its colon ("应收金额：1234.50").
// It is printed whole as a figure is.
bool endsInFigure(const QString& text);

// The text broken into lines no wider than width on the metrics: between words, after
// the separators of a list (a comma not between thousands, a semicolon, a slash, "、"),
// and between Chinese characters; a word wider than the width is broken between its
// characters. The spaces at a break are dropped. No line for an empty text.
QStringList breakLines(const QFontMetricsF& fm, const QString& text, double width);

// The lines of breakLines, at most maxLines (at least one): when the text goes on,
// the last line holds as much of it as fits with "…" after it, ending before a number
// it cannot hold whole. cut, when given, says whether it was cut.
QStringList linesWithin(const QFontMetricsF& fm, const QString& text, double width, int maxLines,
                        bool* cut = nullptr);

// The lines of a cell of a printed list, whose size stays: a figure whole, on as many
// lines as it takes; a text on at most maxLines, cut with the mark after the last.
QStringList cellLines(const QFontMetricsF& fm, const QString& text, double width, int maxLines);

// The width a cell of a printed list asks for its text, whose column is at least
// width wide already: none more for a text that fits it on one line or, past cap, on
// maxLines lines; else a figure its whole width, a text its width up to cap and past
// cap the least that holds it on maxLines lines, at most widest.
double cellWidth(const QFontMetricsF& fm, const QString& text, double width, double cap, int maxLines,
                 double widest);

// A text fitted into a box: its font and its lines.
struct FittedText {
    QFont font;
    QStringList lines;
    double lineHeight = 0; // device pixels
};

// Fits the text into a box (device pixels) on the font at its size or smaller, not
// under kSmallestLegiblePt: on one line at the largest size it fits (a wrapped text,
// wrap: on the box's lines at its own size first), else on as many lines as the box
// holds at the largest size they fit; else cut at that size after the lines the box
// holds. A figure, alone or after its caption: on one line, else over the box's lines
// between its characters, else on one line smaller still.
FittedText fitText(const QFont& font, const QPaintDevice* device, const QString& text, const QSizeF& box,
                   bool wrap = false);

// Draws fitted lines inside the box, aligned by align (horizontal and vertical flags).
void drawFitted(QPainter& painter, const FittedText& fitted, const QRectF& box, int align);

} // namespace qv::print
