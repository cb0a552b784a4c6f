#pragma once
// The statistics chart drawn with QPainter (the Qt chart module is under the GPL
// only): a title and one series of labelled values shown either as bars (each bar
// its own colour, its value written above it) or as a pie (each slice its own
// colour, its label and percent written beside it). No axes, legend, 3D or zoom.
// The chart prints and saves as a picture through the same drawing.
//
//     auto* chart = new qv::ui::StatChart(this, "DBChart1");
//     chart->setTitle(u"2026-1-1至2026-12-31月份支出统计图"_s);
//     chart->setValues({{u"2026-01"_s, 120}, {u"2026-02"_s, 0}});
//     chart->setKind(qv::ui::StatChart::Kind::Pie);
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class QPainter;

namespace qv::ui {

class StatChart : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Bar, Pie };
    struct Value {
        QString label;
        double value = 0;
        bool operator==(const Value&) const = default;
    };
    StatChart(QWidget* parent, const char* objectName);

    void setTitle(const QString& title);
    const QString& title() const { return m_title; }
    void setValues(const QList<Value>& values);
    const QList<Value>& values() const { return m_values; }
    void setKind(Kind kind);
    Kind kind() const { return m_kind; }

    // The colour of the n-th bar or slice (the same for both kinds).
    static QColor colorOf(qsizetype n);
    // The chart drawn at that size on a white ground (what the widget paints).
    QImage render(const QSize& size) const;
    // Draws the chart into area of any paint device (a printer page, a picture).
    void drawOn(QPainter& p, const QRect& area) const;
    // Saves the chart as a picture file of that size (the format from the file's
    // ending: .png, .bmp, .jpg); false when it cannot be written.
    bool savePicture(const QString& path, const QSize& size) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void drawBars(QPainter& p, const QRect& plot) const;
    void drawPie(QPainter& p, const QRect& plot) const;
    QString m_title;
    QList<Value> m_values;
    Kind m_kind = Kind::Bar;
};

} // namespace qv::ui
