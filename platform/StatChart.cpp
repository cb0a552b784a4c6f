/*
 * Draws a titled series of labelled values as bars or as a pie, on the widget, into an image or
 * through a painter the caller passes. The setters store the data and ask for a repaint. Painting
 * and rendering lay a white ground and then go through drawOn, which takes the title's band off
 * the top and hands the rest to drawBars or drawPie. Both pick colours by position in the series,
 * so a value keeps its colour when the kind changes.
 */
#include "StatChart.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::ui {

namespace {

// The general text of a chart value: no needless zeros (100, 12.5).
QString valueText(double v) { return QString::number(std::round(v * 100) / 100, 'g', 15); }

} // namespace

StatChart::StatChart(QWidget* parent, const char* objectName) : QWidget(parent)
{
    setObjectName(QLatin1StringView(objectName));
    setMinimumHeight(160);
}

// update() queues a paint event instead of painting here, so calling the setters one after another
// normally costs a single repaint.
void StatChart::setTitle(const QString& title)
{
    m_title = title;
    update();
}

void StatChart::setValues(const QList<Value>& values)
{
    m_values = values;
    update();
}

void StatChart::setKind(Kind kind)
{
    m_kind = kind;
    update();
}

// The fifteen colours repeat, so value 15 gets the colour of value 0. n must not be negative, as
// its remainder is the array index.
QColor StatChart::colorOf(qsizetype n)
{
    static const QColor colors[] = {QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(255, 255, 0),
                                    QColor(0, 0, 255),   QColor(255, 128, 0), QColor(128, 128, 128),
                                    QColor(255, 0, 255), QColor(0, 128, 128), QColor(0, 0, 128),
                                    QColor(128, 0, 0),   QColor(0, 255, 0),   QColor(128, 128, 0),
                                    QColor(128, 0, 128), QColor(192, 192, 192), QColor(0, 255, 255)};
    constexpr qsizetype count = sizeof(colors) / sizeof(colors[0]);
    return colors[n % count];
}

QImage StatChart::render(const QSize& size) const
{
    QImage img(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels and drawOn paints no ground of its own, so the fill
    // has to come first.
    img.fill(Qt::white);
    QPainter p(&img);
    drawOn(p, QRect(QPoint(0, 0), size));
    return img;
}

bool StatChart::savePicture(const QString& path, const QSize& size) const
{
    // a file the user chose in the save box, not one of the program's own: written where asked
    return render(size).save(path);
}

void StatChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    drawOn(p, rect());
}

void StatChart::drawOn(QPainter& p, const QRect& area) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFont base = p.font();
    QFont titleFont = base;
    titleFont.setBold(true);
    const int titleHeight = QFontMetrics(titleFont).height() + 6;
    p.setFont(titleFont);
    p.setPen(Qt::black);
    p.drawText(QRect(area.left(), area.top() + 2, area.width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               m_title);
    // drawBars and drawPie measure their texts with the painter's font, so the plain one must be
    // back before they run.
    p.setFont(base);
    const QRect plot = area.adjusted(10, titleHeight + 6, -10, -8);
    // A tiny area or an empty series shows the title alone; drawBars relies on this, since it
    // divides by the number of values.
    if (plot.width() > 20 && plot.height() > 20 && !m_values.isEmpty()) {
        if (m_kind == Kind::Bar)
            drawBars(p, plot);
        else
            drawPie(p, plot);
    }
    p.restore();
}

void StatChart::drawBars(QPainter& p, const QRect& plot) const
{
    const QFontMetrics fm(p.font());
    // Both ends start at 0 so that the zero line lies inside the range: 120 and -40 span 160, with
    // zero a quarter of the way up.
    double high = 0, low = 0;
    for (const Value& v : m_values) {
        high = std::max(high, v.value);
        low = std::min(low, v.value);
    }
    // When every value is 0 the range becomes 0 to 1, which keeps yOf from dividing by zero.
    if (high - low <= 0)
        high = low + 1;
    // room for the value marks above and the labels below; labels wider than their bar's
    // room go on two staggered lines
    const qsizetype n = m_values.size();
    const double roughSlot = double(plot.width()) / double(n);
    bool stagger = false;
    // Settled before the bars' rectangle, whose height depends on the number of label lines. Six
    // values over 300 pixels have 50 each, so a label 47 wide plus the gap of 4 staggers them all.
    for (const Value& v : m_values)
        stagger = stagger || (n > 1 && fm.horizontalAdvance(v.label) + 4 > int(roughSlot));
    const int labelLines = stagger ? 2 : 1;
    const QRect bars = plot.adjusted(0, fm.height() + 4, 0, -(fm.height() * labelLines + 4));
    const double slot = double(bars.width()) / double(n);
    const int barWidth = std::max(2, int(slot * 0.7));
    auto yOf = [&](double v) { return bars.bottom() - int(std::lround((v - low) * bars.height() / (high - low))); };
    const int zeroY = yOf(0);
    p.setPen(Qt::black);
    p.drawLine(bars.left(), zeroY, bars.right(), zeroY);
    for (qsizetype i = 0; i < n; ++i) {
        const Value& v = m_values[i];
        const int center = bars.left() + int(slot * (double(i) + 0.5));
        const int y = yOf(v.value);
        // A value of 0, or one too small to reach a whole pixel, gets its mark and label but no
        // bar.
        if (y != zeroY) {
            const QRect bar(QPoint(center - barWidth / 2, std::min(y, zeroY)),
                            QPoint(center - barWidth / 2 + barWidth - 1, std::max(y, zeroY)));
            p.setPen(Qt::black);
            p.setBrush(colorOf(i));
            p.drawRect(bar);
        }
        // the value mark above the bar (below it for a negative value), on a pale label
        const QString mark = valueText(v.value);
        const int markWidth = fm.horizontalAdvance(mark) + 6;
        const QRect markRect(center - markWidth / 2, v.value >= 0 ? y - fm.height() - 3 : y + 2, markWidth, fm.height());
        p.setPen(Qt::black);
        p.setBrush(QColor(255, 255, 225));
        p.drawRect(markRect.adjusted(0, 0, -1, -1));
        p.drawText(markRect, Qt::AlignCenter, mark);
        // Neighbours on the same staggered line are two slots apart, so each label may take two
        // slots before it is elided.
        const int room = int(slot) * labelLines;
        const int line = stagger ? int(i % 2) : 0;
        p.drawText(QRect(center - room / 2, bars.bottom() + 4 + line * fm.height(), room, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(v.label, Qt::ElideRight, room));
    }
    p.setBrush(Qt::NoBrush);
}

void StatChart::drawPie(QPainter& p, const QRect& plot) const
{
    const QFontMetrics fm(p.font());
    double total = 0;
    for (const Value& v : m_values)
        total += std::max(0.0, v.value);
    // the pie in the middle, its marks around it
    int labelWidth = 0;
    // Measured with the widest percent possible, because the real shares are not worked out yet.
    for (const Value& v : m_values)
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(v.label + u" 100.0%"_s) + 12);
    // Marks need room on both sides: a plot of 400 by 200 with labels 90 wide and text 16 high
    // leaves min(220, 160) = 160.
    const int diameter = std::max(20, std::min(plot.width() - 2 * labelWidth, plot.height() - 2 * fm.height() - 8));
    const QRect pie(plot.center().x() - diameter / 2, plot.center().y() - diameter / 2, diameter, diameter);
    p.setPen(Qt::black);
    // With nothing above zero there are no shares to divide, so an empty circle stands for the
    // pie.
    if (total <= 0) {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(pie);
        return;
    }
    double start = 90; // the first slice begins at the top and runs clockwise
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        const double part = std::max(0.0, m_values[i].value) / total;
        const double span = -part * 360;
        if (part > 0) {
            p.setBrush(colorOf(i));
            // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, hence
            // the negative span. For values 1 and 3 the first slice is 1440, -1440, a quarter from
            // the top to the right.
            p.drawPie(pie, int(std::lround(start * 16)), int(std::lround(span * 16)));
            const double mid = qDegreesToRadians(start + span / 2);
            const double r = diameter / 2.0 + 8;
            // Screen y grows downwards, so the sine is subtracted.
            const QPoint at(int(pie.center().x() + std::cos(mid) * r), int(pie.center().y() - std::sin(mid) * r));
            const QString mark = m_values[i].label + u' ' + QString::number(part * 100, 'f', 1) + u'%';
            const int w = fm.horizontalAdvance(mark) + 6;
            // The mark runs away from the pie: rightwards from its point on the right half,
            // leftwards on the left half.
            const QRect markRect(std::cos(mid) >= 0 ? at.x() : at.x() - w, at.y() - fm.height() / 2, w, fm.height());
            p.setBrush(QColor(255, 255, 225));
            p.drawRect(markRect.adjusted(0, 0, -1, -1));
            p.drawText(markRect, Qt::AlignCenter, mark);
        }
        start += span;
    }
    p.setBrush(Qt::NoBrush);
}

} // namespace qv::ui
