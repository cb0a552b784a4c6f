// Scroll bars drawn from the picture of their last look: they look as the Fusion style
// draws them, in every state, and a bar whose look changed is drawn anew.
#include "ScrollBarCache.h"
#include "TestKit.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <memory>

using namespace Qt::StringLiterals;
using qv::ui::ScrollBarCacheStyle;

namespace {

std::unique_ptr<QStyle> fusion() { return std::unique_ptr<QStyle>(QStyleFactory::create(u"fusion"_s)); }

// A bar's rect starts where its widget does; the painter puts it in its place and, as a
// widget's painter, keeps to it (Fusion's handle reaches two pixels past a bar's end).
QImage drawn(const QStyle& style, const QStyleOptionSlider& o, const QSize& canvas, QPoint at = {})
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 240, 230));
    QPainter p(&image);
    p.translate(at);
    p.setClipRect(o.rect);
    style.drawComplexControl(QStyle::CC_ScrollBar, &o, &p);
    return image;
}

// The largest difference of one colour channel between two pictures of one size.
int difference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

QStyleOptionSlider bar(Qt::Orientation o, QRect rect, int max, int value, int page)
{
    QStyleOptionSlider s;
    s.palette = QApplication::palette();
    s.state = QStyle::State_Enabled | QStyle::State_Active;
    if (o == Qt::Horizontal)
        s.state |= QStyle::State_Horizontal;
    s.orientation = o;
    s.rect = rect;
    s.minimum = 0;
    s.maximum = max;
    s.sliderPosition = s.sliderValue = value;
    s.pageStep = page;
    s.singleStep = 1;
    s.subControls = QStyle::SC_All;
    s.activeSubControls = QStyle::SC_None;
    return s;
}

} // namespace

TEST(ScrollBarCache, TheProgramsBarsAreKeptWhenItsStyleIsFusion)
{
    auto* style = qobject_cast<ScrollBarCacheStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr) << QApplication::style()->name().toStdString();
    EXPECT_EQ(style->baseStyle()->name().toLower(), u"fusion"_s);
    // put over the style once: a second call leaves it as it is
    qv::ui::installScrollBarCache();
    EXPECT_EQ(QApplication::style(), style);
}

// Each look drawn as Fusion draws it, the first time and from the kept picture, where
// the painter has moved its origin to the bar's place.
TEST(ScrollBarCache, EveryLookIsFusions)
{
    const auto plain = fusion();
    ScrollBarCacheStyle kept(fusion().release());
    const QRect tall(0, 0, 14, 624), wide(0, 0, 972, 14);
    struct Case {
        const char* what;
        QStyleOptionSlider o;
    };
    std::vector<Case> cases = {
        {"tall, at the top", bar(Qt::Vertical, tall, 462, 0, 30)},
        {"tall, in the middle", bar(Qt::Vertical, tall, 462, 230, 30)},
        {"tall, at the end", bar(Qt::Vertical, tall, 462, 462, 30)},
        {"wide, short range", bar(Qt::Horizontal, wide, 9, 4, 10)},
        {"wide, long range", bar(Qt::Horizontal, wide, 5000, 4999, 20)},
    };
    Case disabled{"disabled", bar(Qt::Vertical, tall, 462, 100, 30)};
    disabled.o.state &= ~QStyle::State_Enabled;
    disabled.o.palette.setCurrentColorGroup(QPalette::Disabled);
    cases.push_back(disabled);
    Case hovered{"handle under the mouse", bar(Qt::Vertical, tall, 462, 100, 30)};
    hovered.o.state |= QStyle::State_MouseOver;
    hovered.o.activeSubControls = QStyle::SC_ScrollBarSlider;
    cases.push_back(hovered);
    Case pressed{"down arrow pressed", bar(Qt::Horizontal, wide, 9, 4, 10)};
    pressed.o.state |= QStyle::State_Sunken;
    pressed.o.activeSubControls = QStyle::SC_ScrollBarAddLine;
    cases.push_back(pressed);
    Case rightToLeft{"right to left", bar(Qt::Horizontal, wide, 50, 10, 10)};
    rightToLeft.o.direction = Qt::RightToLeft;
    cases.push_back(rightToLeft);
    Case tinted{"another palette", bar(Qt::Vertical, tall, 462, 100, 30)};
    tinted.o.palette.setColor(QPalette::Button, QColor(200, 60, 60));
    tinted.o.palette.setColor(QPalette::Window, QColor(40, 80, 160));
    cases.push_back(tinted);

    const QSize canvas(1000, 640);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at(3, 5);
        const QImage want = drawn(*plain, c.o, canvas, at);
        const int made = kept.made(), reused = kept.reused();
        const QImage first = drawn(kept, c.o, canvas, at);
        EXPECT_EQ(kept.made(), made + 1);
        const QImage again = drawn(kept, c.o, canvas, at);
        EXPECT_EQ(kept.reused(), reused + 1);
        EXPECT_LE(difference(first, want), 1);
        EXPECT_EQ(again, first);
    }
    // forgotten pictures are made again
    const int made = kept.made();
    EXPECT_EQ(drawn(kept, cases.front().o, canvas, QPoint(3, 5)), drawn(kept, cases.front().o, canvas, QPoint(3, 5)));
    kept.forget();
    drawn(kept, cases.front().o, canvas);
    EXPECT_EQ(kept.made(), made + 1);
}

// A bar whose look changed after its picture was kept is drawn anew: its position, its
// size, its state and its colours each count.
TEST(ScrollBarCache, AChangedBarIsNotDrawnFromAnOldPicture)
{
    const auto plain = fusion();
    ScrollBarCacheStyle kept(fusion().release());
    const QSize canvas(40, 640);
    const QStyleOptionSlider before = bar(Qt::Vertical, QRect(0, 0, 14, 600), 462, 0, 30);
    drawn(kept, before, canvas);
    std::vector<std::pair<const char*, QStyleOptionSlider>> changes;
    auto change = [&](const char* what, auto edit) {
        QStyleOptionSlider o = before;
        edit(o);
        changes.emplace_back(what, o);
    };
    change("moved", [](QStyleOptionSlider& o) { o.sliderPosition = o.sliderValue = 200; });
    change("dragged, value behind", [](QStyleOptionSlider& o) { o.sliderPosition = 300; });
    change("taller", [](QStyleOptionSlider& o) { o.rect.setHeight(630); });
    change("longer range", [](QStyleOptionSlider& o) { o.maximum = 40; });
    change("bigger page", [](QStyleOptionSlider& o) { o.pageStep = 300; });
    change("upside down", [](QStyleOptionSlider& o) { o.upsideDown = true; o.sliderPosition = o.sliderValue = 100; });
    change("disabled", [](QStyleOptionSlider& o) { o.state &= ~QStyle::State_Enabled; });
    change("other colours", [](QStyleOptionSlider& o) { o.palette.setColor(QPalette::Button, Qt::darkGreen); });
    for (const auto& [what, o] : changes) {
        SCOPED_TRACE(what);
        const int made = kept.made();
        EXPECT_LE(difference(drawn(kept, o, canvas), drawn(*plain, o, canvas)), 1);
        EXPECT_EQ(kept.made(), made + 1);
    }
}

// A painter that scales or fades what it draws gets the bar drawn by Fusion itself.
TEST(ScrollBarCache, AScaledOrFadedPainterDrawsTheBarItself)
{
    const auto plain = fusion();
    ScrollBarCacheStyle kept(fusion().release());
    const QStyleOptionSlider o = bar(Qt::Vertical, QRect(0, 0, 14, 300), 100, 50, 10);
    for (const auto& setUp : std::vector<std::function<void(QPainter&)>>{
             [](QPainter& p) { p.scale(2, 2); }, [](QPainter& p) { p.setOpacity(0.5); }}) {
        auto paint = [&](const QStyle& s) {
            QImage image(60, 700, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            setUp(p);
            s.drawComplexControl(QStyle::CC_ScrollBar, &o, &p);
            return image;
        };
        const int made = kept.made(), reused = kept.reused();
        EXPECT_EQ(paint(kept), paint(*plain));
        EXPECT_EQ(kept.made(), made);
        EXPECT_EQ(kept.reused(), reused);
    }
}

// A list in a shown window: its bar comes from the program's style, looks as a plain
// Fusion window's, and follows the list when it scrolls.
TEST(ScrollBarCache, AListsBarInAWindowFollowsTheList)
{
    auto* style = qobject_cast<ScrollBarCacheStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    const auto plain = fusion();
    auto makeList = [](QStyle* own) {
        auto list = std::make_unique<QListWidget>();
        for (int i = 0; i < 500; ++i)
            list->addItem(u"商品类别 %1"_s.arg(i));
        list->resize(220, 400);
        if (own) {
            list->setStyle(own);
            list->verticalScrollBar()->setStyle(own);
        }
        list->show();
        return list;
    };
    const auto ours = makeList(nullptr);
    const auto theirs = makeList(plain.get());
    ASSERT_TRUE(qvtest::pumpUntil([&] { return ours->isVisible() && theirs->isVisible(); }));
    for (int value : {0, 250, ours->verticalScrollBar()->maximum()}) {
        SCOPED_TRACE(value);
        ours->verticalScrollBar()->setValue(value);
        theirs->verticalScrollBar()->setValue(value);
        const int made = style->made(), reused = style->reused();
        const QImage a = ours->verticalScrollBar()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage b = theirs->verticalScrollBar()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_GT(style->made() + style->reused(), made + reused);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_LE(difference(a, b), 1);
    }
}
