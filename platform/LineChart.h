#pragma once
// A small chart drawn with QPainter (the Qt chart module is under the GPL only): a
// title, a left axis from 0 to a fixed maximum, a time axis below, and one line
// series with square point marks; no legend, no 3D.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

namespace qv::ui {

class LineChart : public QWidget {
    Q_OBJECT
public:
    struct Point {
        QDateTime at;
        double value = 0;
    };
    LineChart(QWidget* parent, const char* objectName);

    void setTitle(const QString& title);
    void setLeftTitle(const QString& title);
    // The top of the left axis (its bottom is 0, or the lowest value below 0).
    void setLeftMaximum(double maximum);
    double leftMaximum() const { return m_max; }
    // The series, in time order.
    void setPoints(const QList<Point>& points);
    const QList<Point>& points() const { return m_points; }

    // The chart drawn at that size on a white ground (what the widget paints).
    QImage render(const QSize& size) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void draw(QPainter& p, const QRect& area) const;
    QString m_title, m_leftTitle;
    double m_max = 9999;
    QList<Point> m_points;
};

} // namespace qv::ui
