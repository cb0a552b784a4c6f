#include "LineChart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::ui {

LineChart::LineChart(QWidget* parent, const char* objectName) : QWidget(parent)
{
    setObjectName(QLatin1StringView(objectName));
    setMinimumHeight(160);
    setAutoFillBackground(false);
}

void LineChart::setTitle(const QString& title)
{
    m_title = title;
    update();
}

void LineChart::setLeftTitle(const QString& title)
{
    m_leftTitle = title;
    update();
}

void LineChart::setLeftMaximum(double maximum)
{
    m_max = maximum;
    update();
}

void LineChart::setPoints(const QList<Point>& points)
{
    m_points = points;
    update();
}

QImage LineChart::render(const QSize& size) const
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    draw(p, QRect(QPoint(0, 0), size));
    return img;
}

void LineChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    draw(p, rect());
}

void LineChart::draw(QPainter& p, const QRect& area) const
{
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFont base = p.font();
    QFont titleFont = base;
    titleFont.setBold(true);
    const QFontMetrics fm(p.font());
    const int titleHeight = QFontMetrics(titleFont).height() + 6;
    p.setFont(titleFont);
    p.setPen(Qt::black);
    p.drawText(QRect(area.left(), area.top() + 2, area.width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop, m_title);
    p.setFont(base);

    // the axes' bounds: 0 (or the lowest value) to the fixed maximum
    double low = 0;
    for (const Point& pt : m_points)
        low = std::min(low, pt.value);
    const double high = m_max > low ? m_max : low + 1;
    const QString highText = QString::number(high, 'f', 0), lowText = QString::number(low, 'f', 0);
    const int labelWidth = std::max(fm.horizontalAdvance(highText), fm.horizontalAdvance(lowText)) + 8;
    const int leftTitleWidth = m_leftTitle.isEmpty() ? 0 : fm.height() + 4;
    const QRect plot(area.left() + leftTitleWidth + labelWidth, area.top() + titleHeight + 4,
                     area.width() - leftTitleWidth - labelWidth - 40, area.height() - titleHeight - 4 - fm.height() * 2 - 6);
    if (plot.width() < 10 || plot.height() < 10)
        return;
    if (!m_leftTitle.isEmpty()) {
        p.save();
        p.translate(area.left() + fm.ascent(), plot.center().y());
        p.rotate(-90);
        p.drawText(QRect(-plot.height() / 2, -fm.ascent(), plot.height(), fm.height()), Qt::AlignCenter, m_leftTitle);
        p.restore();
    }
    // the grid: five intervals on the left axis
    const QColor gridColor(220, 220, 220);
    for (int i = 0; i <= 5; ++i) {
        const int y = plot.bottom() - plot.height() * i / 5;
        p.setPen(i == 0 ? QColor(Qt::black) : gridColor);
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(Qt::black);
        const double v = low + (high - low) * i / 5;
        p.drawText(QRect(plot.left() - labelWidth, y - fm.height() / 2, labelWidth - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', 0));
    }
    p.setPen(Qt::black);
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    if (m_points.isEmpty())
        return;

    // the time axis: from the first to the last point (one point sits in the middle)
    const qint64 t0 = m_points.first().at.toMSecsSinceEpoch();
    const qint64 t1 = m_points.last().at.toMSecsSinceEpoch();
    const qint64 span = std::max<qint64>(t1 - t0, 1);
    auto xOf = [&](const QDateTime& at) {
        if (t1 == t0)
            return plot.center().x();
        return plot.left() + 8 + int(double(at.toMSecsSinceEpoch() - t0) * (plot.width() - 16) / double(span));
    };
    auto yOf = [&](double v) { return plot.bottom() - int((v - low) * plot.height() / (high - low)); };
    const QString format = t1 - t0 < 86400000LL ? u"hh:mm"_s : u"yyyy-M-d"_s;
    // labels evenly spread over the time span, as many as fit
    const int ticks = t1 == t0 ? 1 : std::max(2, plot.width() / 110);
    for (int i = 0; i < ticks; ++i) {
        const QDateTime at = ticks == 1 ? m_points.first().at
                                        : QDateTime::fromMSecsSinceEpoch(t0 + span * i / (ticks - 1));
        const int x = xOf(at);
        p.drawLine(x, plot.bottom(), x, plot.bottom() + 3);
        p.drawText(QRect(x - 55, plot.bottom() + 4, 110, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   at.toString(format));
    }
    // the series and its square marks
    const QColor series(Qt::red);
    p.setPen(QPen(series, 1));
    for (qsizetype i = 1; i < m_points.size(); ++i)
        p.drawLine(xOf(m_points[i - 1].at), yOf(m_points[i - 1].value), xOf(m_points[i].at), yOf(m_points[i].value));
    p.setPen(Qt::black);
    p.setBrush(series);
    for (const Point& pt : m_points)
        p.drawRect(QRect(xOf(pt.at) - 3, yOf(pt.value) - 3, 6, 6));
}

} // namespace qv::ui
