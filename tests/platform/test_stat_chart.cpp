// The statistics chart: bars and pie drawn with fixed data against their pictures,
// each bar in its own colour, and the picture saved as a file.
#include "StatChart.h"
#include "TestKit.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using qv::ui::StatChart;

namespace {

const QList<StatChart::Value> kValues{{u"2026-01"_s, 120}, {u"2026-02"_s, 0}, {u"2026-03"_s, 60}, {u"2026-04"_s, 20}};

// the picture against its golden copy: text may be drawn a little differently by
// another font build, so a few pixels may differ
void expectLike(const QImage& got, const char* file)
{
    const QString golden = qEnvironmentVariable("QUORVIA_SOURCE_DIR") + u"/tests/fixtures/"_s + QLatin1StringView(file);
    if (qEnvironmentVariableIsSet("QUORVIA_WRITE_GOLDEN"))
        got.save(golden);
    QImage want(golden);
    ASSERT_FALSE(want.isNull()) << golden.toStdString();
    want = want.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(want.size(), got.size());
    int differ = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            differ += got.pixel(x, y) != want.pixel(x, y);
    EXPECT_LT(differ, got.width() * got.height() / 50);
}

int pixelsOf(const QImage& img, const QColor& c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y) == c;
    return n;
}

TEST(StatChart, BarsMatchTheirPictureEachInItsOwnColour)
{
    StatChart chart(nullptr, "chart");
    chart.setTitle(u"2026-1-1至2026-4-30月份支出统计图"_s);
    chart.setValues(kValues);
    const QImage got = chart.render(QSize(420, 240));
    expectLike(got, "stat_chart_bars.png");
    // the first bar is red and twice as tall as the third; the empty month has no bar
    const int red = pixelsOf(got, StatChart::colorOf(0)), green = pixelsOf(got, StatChart::colorOf(2));
    EXPECT_GT(red, 0);
    EXPECT_NEAR(double(red) / double(std::max(green, 1)), 2.0, 0.25);
    EXPECT_EQ(pixelsOf(got, StatChart::colorOf(1)), 0);
}

TEST(StatChart, PieMatchesItsPictureAndSlicesFollowTheShares)
{
    StatChart chart(nullptr, "chart");
    chart.setTitle(u"饼形图"_s);
    chart.setValues(kValues);
    chart.setKind(StatChart::Kind::Pie);
    const QImage got = chart.render(QSize(420, 240));
    expectLike(got, "stat_chart_pie.png");
    const int red = pixelsOf(got, StatChart::colorOf(0)), blue = pixelsOf(got, StatChart::colorOf(3));
    EXPECT_NEAR(double(red) / double(std::max(blue, 1)), 6.0, 0.6); // 120 against 20
}

TEST(StatChart, NoValuesDrawOnlyTheTitleAndThePictureSaves)
{
    StatChart chart(nullptr, "chart");
    chart.setTitle(u"空"_s);
    const QImage empty = chart.render(QSize(200, 120));
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_EQ(pixelsOf(empty, StatChart::colorOf(i)), 0);
    chart.setValues(kValues);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"chart.png"_s);
    ASSERT_TRUE(chart.savePicture(file, QSize(300, 200)));
    EXPECT_EQ(QImage(file).size(), QSize(300, 200));
    EXPECT_FALSE(chart.savePicture(dir.filePath(u"missing/chart.png"_s), QSize(300, 200)));
}

} // namespace
