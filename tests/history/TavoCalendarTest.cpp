// The calendar control offscreen: grid, navigation, selection, signals,
// festivals and marks, cell texts, hint, and its pictures.
#include "TavoCalendar.h"

#include "Clock.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QScreen>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Fixture whose tests each get a new 700 x 520 control while the clock stands at 20 February 2024,
// 09:00. cellOf() turns a date into a zero-based grid index counted from FirstDate(), and
// centreOf() turns that index into the pixel the mouse tests aim at. Both read the grid as it is
// at the moment of the call, so a point must be worked out again once the month or the first
// weekday has changed.
class TavoCalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock has to be fixed before the control is built, because a new control selects
        // today's date.
        qv::Clock::setFixed(QDateTime(QDate(2024, 2, 20), QTime(9, 0)));
        cal = std::make_unique<TTavoCalendar>();
        cal->resize(700, 520);
    }
    void TearDown() override
    {
        // The control goes first, while the clock is still fixed; resetting the clock afterwards
        // keeps the fixed time out of the next test.
        cal.reset();
        qv::Clock::reset();
    }
    // ASSERT_TRUE returns from the function it stands in, so this helper has to return void.
    void showIt()
    {
        cal->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cal.get()));
    }
    // With February 2024 shown from Sunday 28 January, 14 February gives 3 + 14 = 17. Nothing here
    // limits the result: a date before the grid gives a negative index.
    int cellOf(const QDate& d) const { return int(cal->FirstDate().daysTo(d)); }
    QPoint centreOf(const QDate& d) const { return cal->cellRect(cellOf(d)).center(); }

    std::unique_ptr<TTavoCalendar> cal;
};

TEST_F(TavoCalendarTest, StartsOnTodayWithItsDefaults)
{
    // A second control, because the fixture's own has been resized and could not show the default
    // size.
    TTavoCalendar fresh;
    EXPECT_EQ(fresh.Date(), QDate(2024, 2, 20));
    EXPECT_EQ(fresh.size(), QSize(300, 210));
    EXPECT_EQ(fresh.LunarCalStyle(), csRight);
    EXPECT_EQ(fresh.FtvCalStyle(), csBottom);
    const struct {
        const char* name;
        bool got, want;
    } flags[] = {
        {"ShowVertical", fresh.ShowVertical(), false},   {"ChineseEar", fresh.ChineseEar(), false},
        {"UseISO8601", fresh.UseISO8601(), false},       {"ShowBackMonth", fresh.ShowBackMonth(), true},
        {"ShowBackImage", fresh.ShowBackImage(), false}, {"ShowArrow", fresh.ShowArrow(), true},
        {"AutoFontSize", fresh.AutoFontSize(), true},    {"ShowBorder", fresh.ShowBorder(), false},
        {"ShowGrid", fresh.ShowGrid(), false},           {"EnWeekName", fresh.EnWeekName(), false},
        {"ShowHint", fresh.ShowHint(), true},
    };
    // The name goes into the failure message, since a bare true/false mismatch would not tell
    // which flag is wrong.
    for (const auto& f : flags)
        EXPECT_EQ(f.got, f.want) << f.name;
    EXPECT_TRUE(fresh.BackImage().isNull());
    EXPECT_DOUBLE_EQ(fresh.VerticalScale(), 4.0);
    EXPECT_DOUBLE_EQ(fresh.HorizonScale(), 2.5);
    EXPECT_EQ(fresh.focusPolicy(), Qt::StrongFocus);
    // Compared with the control's own palette, not a literal, because the window colour depends on
    // the platform and theme.
    EXPECT_EQ(fresh.CalColors()->DayBackColor(), fresh.palette().color(QPalette::Window));
    // The built-in festival counts. AddFestivalAndMarks relies on the 99 as well, to show that
    // adding an existing key replaces the entry.
    EXPECT_EQ(fresh.FtvList()->SolarFestivals().count(), 99);
    EXPECT_EQ(fresh.FtvList()->LunarFestivals().count(), 13);
    EXPECT_EQ(fresh.FtvList()->WeekFestivals().count(), 12);
    EXPECT_EQ(fresh.FtvList()->SolarMarks().count(), 0);
    // The meta object reports this name only if the class has its own Q_OBJECT; without it the
    // base class's name would come back.
    EXPECT_STREQ(fresh.metaObject()->className(), "TTavoCalendar");
}

// The colours a control starts with: the named ones exactly, and the system
// colours (active caption, window, window text) one value wherever the same one
// is named. The fonts as a fresh set holds them, before a layout sizes them.
TEST_F(TavoCalendarTest, ColoursAndFontsAtCreation)
{
    const TTavoCalColors& c = *cal->CalColors();
    const QColor navy(0x00, 0x00, 0x80), red(0xFF, 0x00, 0x00), maroon(0x80, 0x00, 0x00),
        white(0xFF, 0xFF, 0xFF), grey(0x80, 0x80, 0x80), silver(0xC0, 0xC0, 0xC0);
    // Fixed colours are compared with literals. System colours differ between machines, so those
    // rows compare two properties that must share one value.
    const struct {
        const char* name;
        QColor got, want;
    } colours[] = {
        {"LunarTermColor", c.LunarTermColor(), navy},
        {"SundayColor", c.SundayColor(), red},
        {"SaturdayColor", c.SaturdayColor(), maroon},
        {"HightlightTextColor", c.HightlightTextColor(), white},
        {"BorderColor", c.BorderColor(), grey},
        {"GridColor", c.GridColor(), silver},
        {"ArrowColor", c.ArrowColor(), white},
        {"TitleTextFont colour", c.TitleTextFontColor(), white},
        {"FtvTextFont colour", c.FtvTextFontColor(), red},
        {"BackMonthTextFont colour", c.BackMonthTextFontColor(), silver},
        // active caption
        {"HightlightBackColor", c.HightlightBackColor(), c.TitleBackColor()},
        {"WeekTextFont colour", c.WeekTextFontColor(), c.TitleBackColor()},
        // window
        {"DayBackColor", c.DayBackColor(), c.WeekBackColor()},
        // window text
        {"LunarTextFont colour", c.LunarTextFontColor(), c.DayTextFontColor()},
    };
    // rgba() compares plain 8-bit channels, so two QColors that store the same colour in different
    // ways still match.
    for (const auto& k : colours)
        EXPECT_EQ(k.got.rgba(), k.want.rgba()) << k.name;
    // The rows that compare one property with another would also pass if all system colours were
    // the same, so these checks make sure that title, text and background really differ.
    EXPECT_NE(c.TitleBackColor(), c.DayBackColor());
    EXPECT_NE(c.DayTextFontColor(), c.DayBackColor());
    EXPECT_TRUE(c.TrailingTextColor().isValid());
    EXPECT_NE(c.TrailingTextColor(), c.DayTextFontColor());
    EXPECT_NE(c.TrailingTextColor(), c.DayBackColor());

    const TTavoCalColors set;
    const struct {
        const char* name;
        QFont font;
        const char* family;
        int points;
        bool bold, italic;
    } fonts[] = {
        {"TitleTextFont", set.TitleTextFont(), "Arial Black", 14, true, false},
        {"WeekTextFont", set.WeekTextFont(), "宋体", 12, false, false},
        {"DayTextFont", set.DayTextFont(), "Arial Black", 10, true, false},
        {"LunarTextFont", set.LunarTextFont(), "宋体", 8, false, false},
        {"FtvTextFont", set.FtvTextFont(), "宋体", 8, false, false},
        {"BackMonthTextFont", set.BackMonthTextFont(), "Times New Roman", 240, true, true},
    };
    for (const auto& f : fonts) {
        // families() holds the names asked for, not the font the machine substitutes, so the test
        // passes where Arial Black or 宋体 is not installed. value(0) gives an empty string for an
        // empty list instead of failing.
        EXPECT_EQ(f.font.families().value(0), QString::fromUtf8(f.family)) << f.name;
        EXPECT_EQ(f.font.pointSize(), f.points) << f.name;
        EXPECT_EQ(f.font.bold(), f.bold) << f.name;
        EXPECT_EQ(f.font.italic(), f.italic) << f.name;
    }
}

TEST_F(TavoCalendarTest, FirstDateOfTheGrid)
{
    // The grid begins one to seven days before the first of the month, so the previous month shows
    // at least one day. 1 February 2015 is a Sunday: a Sunday grid goes back the full seven days
    // to 25 January, an ISO grid six days to Monday the 26th.
    const struct {
        QDate date;
        bool iso;
        QDate first;
    } cases[] = {
        {QDate(2015, 2, 10), false, QDate(2015, 1, 25)}, // February 2015 begins on a Sunday
        {QDate(2015, 2, 10), true, QDate(2015, 1, 26)},
        {QDate(2024, 1, 15), true, QDate(2023, 12, 25)}, // begins on Monday: a whole week back
        {QDate(2024, 1, 15), false, QDate(2023, 12, 31)},
        {QDate(2024, 9, 15), false, QDate(2024, 8, 25)}, // begins on Sunday
        {QDate(2024, 2, 20), false, QDate(2024, 1, 28)},
    };
    for (const auto& c : cases) {
        cal->setUseISO8601(c.iso);
        cal->setDate(c.date);
        EXPECT_EQ(cal->FirstDate(), c.first) << c.date.toString(Qt::ISODate).toStdString() << c.iso;
    }
}

TEST_F(TavoCalendarTest, DateSetterRefusesOutOfRangeAndSignalsChanges)
{
    // The spy is attached after construction, so it counts only the changes made below.
    QSignalSpy changed(cal.get(), &TTavoCalendar::OnChange);
    cal->setDate(QDate(2024, 3, 5));
    EXPECT_EQ(changed.count(), 1);
    // Setting the date already selected must stay silent; the count remains 1.
    cal->setDate(QDate(2024, 3, 5));
    EXPECT_EQ(changed.count(), 1);
    // One day past each end of the range, and a null date. All three are refused and leave the
    // selection alone, where the year, month and day setters clamp instead.
    for (const QDate& d : {QDate(2101, 1, 1), QDate(1899, 12, 31), QDate()}) {
        cal->setDate(d);
        EXPECT_EQ(cal->Date(), QDate(2024, 3, 5));
    }
    EXPECT_EQ(changed.count(), 1);
    cal->setDate(QDate(1900, 1, 1));
    // Both limits belong to the range. The date check sees only the second of the two calls; the
    // final count of 3, one earlier change plus these two, proves that 1900-01-01 was accepted
    // too.
    cal->setDate(QDate(2100, 12, 31));
    EXPECT_EQ(cal->Date(), QDate(2100, 12, 31));
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(TavoCalendarTest, YearMonthDaySettersClamp)
{
    // The steps form a chain, each starting from the date the one before it left, so their order
    // matters.
    cal->setDate(QDate(2024, 1, 31));
    cal->setMonth(2);
    EXPECT_EQ(cal->Date(), QDate(2024, 2, 29));
    cal->setYear(2023);
    EXPECT_EQ(cal->Date(), QDate(2023, 2, 28));
    // Month 0 becomes January. The day stays 28: a day cut down by a shorter month is not restored
    // when a longer month follows.
    cal->setMonth(0);
    EXPECT_EQ(cal->Date(), QDate(2023, 1, 28));
    cal->setMonth(13);
    EXPECT_EQ(cal->Date(), QDate(2023, 12, 28));
    cal->setDay(0);
    EXPECT_EQ(cal->Date(), QDate(2023, 12, 1));
    cal->setDay(40);
    EXPECT_EQ(cal->Date(), QDate(2023, 12, 31));
    // Only the year is clamped, to 2100 here and to 1900 below; month and day are kept.
    cal->setYear(2200);
    EXPECT_EQ(cal->Date(), QDate(2100, 12, 31));
    cal->setYear(1800);
    EXPECT_EQ(cal->Date(), QDate(1900, 12, 31));
}

TEST_F(TavoCalendarTest, KeysNavigate)
{
    showIt();
    // Page keys keep the day where the target month has it and otherwise take that month's last
    // day. Up and Down move seven days and may cross a month or a year: 30 December 2024 plus 7 is
    // 6 January 2025. With Ctrl or Shift held the two keys tried do nothing, and a step that would
    // leave the range is dropped, not clamped: PageUp on 20 January 1900 stays there.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QDate from, to;
    } cases[] = {
        {Qt::Key_PageUp, Qt::NoModifier, QDate(2024, 3, 31), QDate(2024, 2, 29)},
        {Qt::Key_PageDown, Qt::NoModifier, QDate(2024, 1, 31), QDate(2024, 2, 29)},
        {Qt::Key_Home, Qt::NoModifier, QDate(2024, 3, 17), QDate(2024, 3, 1)},
        {Qt::Key_End, Qt::NoModifier, QDate(2024, 2, 3), QDate(2024, 2, 29)},
        {Qt::Key_Left, Qt::NoModifier, QDate(2024, 3, 1), QDate(2024, 2, 29)},
        {Qt::Key_Right, Qt::NoModifier, QDate(2024, 2, 29), QDate(2024, 3, 1)},
        {Qt::Key_Up, Qt::NoModifier, QDate(2024, 3, 5), QDate(2024, 2, 27)},
        {Qt::Key_Down, Qt::NoModifier, QDate(2024, 12, 30), QDate(2025, 1, 6)},
        {Qt::Key_Right, Qt::ControlModifier, QDate(2024, 3, 5), QDate(2024, 3, 5)},
        {Qt::Key_PageDown, Qt::ShiftModifier, QDate(2024, 3, 5), QDate(2024, 3, 5)},
        {Qt::Key_Right, Qt::NoModifier, QDate(2100, 12, 31), QDate(2100, 12, 31)},
        {Qt::Key_PageUp, Qt::NoModifier, QDate(1900, 1, 20), QDate(1900, 1, 20)},
    };
    for (const auto& c : cases) {
        cal->setDate(c.from);
        QTest::keyClick(cal.get(), c.key, c.mods);
        EXPECT_EQ(cal->Date(), c.to) << c.key << " from " << c.from.toString(Qt::ISODate).toStdString();
    }
    // Created after the table has run, so the key events sent by the loop are not counted.
    QSignalSpy clicked(cal.get(), &TTavoCalendar::OnClick);
    QSignalSpy keyDown(cal.get(), &TTavoCalendar::OnKeyDown);
    QSignalSpy keyUp(cal.get(), &TTavoCalendar::onKeyUp);
    QSignalSpy keyPress(cal.get(), &TTavoCalendar::onkeyPress);
    // Return emits a click as well, while A does not. keyClick() sends a press and a release,
    // hence two of each for the two keys.
    QTest::keyClick(cal.get(), Qt::Key_Return);
    QTest::keyClick(cal.get(), Qt::Key_A);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(keyDown.count(), 2);
    EXPECT_EQ(keyUp.count(), 2);
    // At least one, because the test leaves open whether Return also counts as a key press. The
    // assertion must stop the test here, since last() may not be called on an empty list.
    ASSERT_GE(keyPress.count(), 1);
    EXPECT_EQ(keyPress.last().at(0).toString(), QStringLiteral("a"));
}

TEST_F(TavoCalendarTest, MouseSelectsDaysAndArrowsMoveMonths)
{
    showIt();
    cal->setDate(QDate(2024, 2, 20));
    QSignalSpy changed(cal.get(), &TTavoCalendar::OnChange);
    QSignalSpy clicked(cal.get(), &TTavoCalendar::OnClick);
    QSignalSpy down(cal.get(), &TTavoCalendar::OnMouseDown);
    QSignalSpy up(cal.get(), &TTavoCalendar::OnMouseUp);

    // One simulated click is a press and a release, which must add up to one change, one click,
    // one down and one up.
    QTest::mouseClick(cal.get(), Qt::LeftButton, {}, centreOf(QDate(2024, 2, 14)));
    EXPECT_EQ(cal->Date(), QDate(2024, 2, 14));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(down.count(), 1);
    EXPECT_EQ(up.count(), 1);
    EXPECT_TRUE(cal->hasFocus());
    // Clicking the selected day changes nothing but still clicks.
    QTest::mouseClick(cal.get(), Qt::LeftButton, {}, centreOf(QDate(2024, 2, 14)));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(clicked.count(), 2);
    // A day of the next month shown in the grid moves there.
    QTest::mouseClick(cal.get(), Qt::LeftButton, {}, centreOf(QDate(2024, 3, 2)));
    EXPECT_EQ(cal->Date(), QDate(2024, 3, 2));
    EXPECT_EQ(cal->FirstDate(), QDate(2024, 2, 25));

    // Arrows 0 to 3 are previous year, previous month, next month and next year. A missing day
    // falls back to the month's last, so 29 February 2024 becomes 28 February 2023, and a step
    // past 2100 leaves the date as it was.
    const struct {
        int arrow;
        QDate from, to;
    } arrows[] = {
        {0, QDate(2024, 2, 29), QDate(2023, 2, 28)},
        {1, QDate(2024, 3, 31), QDate(2024, 2, 29)},
        {2, QDate(2024, 1, 31), QDate(2024, 2, 29)},
        {3, QDate(2024, 5, 10), QDate(2025, 5, 10)},
        {3, QDate(2100, 5, 10), QDate(2100, 5, 10)},
    };
    for (const auto& a : arrows) {
        cal->setDate(a.from);
        QTest::mouseClick(cal.get(), Qt::LeftButton, {}, cal->arrowRect(a.arrow).center());
        EXPECT_EQ(cal->Date(), a.to) << a.arrow;
    }
    // The context menu asks its handler.
    int popups = 0;
    // The handler answers through the pointer, so it has to run while the signal is being emitted;
    // a queued call would write the flag too late for the event to be accepted.
    QObject::connect(cal.get(), &TTavoCalendar::OnContextPopup,
                     [&](const QPoint&, bool* handled) {
                         ++popups;
                         *handled = true;
                     });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 200),
                           cal->mapToGlobal(QPoint(20, 200)));
    QCoreApplication::sendEvent(cal.get(), &menu);
    EXPECT_EQ(popups, 1);
    EXPECT_TRUE(menu.isAccepted());

    // With the arrows hidden the title does nothing.
    cal->setShowArrow(false);
    cal->setDate(QDate(2024, 5, 10));
    // Eight pixels in is just past the left edge of the first arrow, which starts at 5. If that
    // arrow still reacted, the year would drop to 2023.
    QTest::mouseClick(cal.get(), Qt::LeftButton, {}, QPoint(8, cal->titleRect().center().y()));
    EXPECT_EQ(cal->Date(), QDate(2024, 5, 10));
}

TEST_F(TavoCalendarTest, DraggingKeepsSelecting)
{
    showIt();
    cal->setDate(QDate(2024, 2, 20));
    QSignalSpy dbl(cal.get(), &TTavoCalendar::OnDblClick);
    const QPoint a = centreOf(QDate(2024, 2, 5));
    const QPoint b = centreOf(QDate(2024, 2, 8));
    // The events are built by hand because a drag depends on two separate fields: the button that
    // caused the event and the buttons still held.
    QMouseEvent press(QEvent::MouseButtonPress, a, cal->mapToGlobal(a), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cal.get(), &press);
    EXPECT_EQ(cal->Date(), QDate(2024, 2, 5));
    // A move is caused by no button, so the first field is NoButton; the held left button in the
    // second is what makes this a drag.
    QMouseEvent move(QEvent::MouseMove, b, cal->mapToGlobal(b), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(cal.get(), &move);
    EXPECT_EQ(cal->Date(), QDate(2024, 2, 8));
    QMouseEvent release(QEvent::MouseButtonRelease, b, cal->mapToGlobal(b), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cal.get(), &release);
    // Moving without the button selects nothing.
    const QPoint c = centreOf(QDate(2024, 2, 12));
    QMouseEvent hover(QEvent::MouseMove, c, cal->mapToGlobal(c), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(cal.get(), &hover);
    EXPECT_EQ(cal->Date(), QDate(2024, 2, 8));
    // A double click selects the day under it too, so the date moves from the 8th to the 12th.
    QTest::mouseDClick(cal.get(), Qt::LeftButton, {}, c);
    EXPECT_EQ(dbl.count(), 1);
    EXPECT_EQ(cal->Date(), QDate(2024, 2, 12));
}

TEST_F(TavoCalendarTest, HintFollowsThePointer)
{
    showIt();
    cal->setDate(QDate(2024, 2, 20));
    const QPoint p = centreOf(QDate(2024, 2, 10));
    QMouseEvent move(QEvent::MouseMove, p, cal->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(cal.get(), &move);
    ASSERT_TRUE(cal->hint()->isVisible());
    // One line each for the solar date with weekday and week number, the lunar date, the
    // sexagenary year, month and day, and the festivals. The last line is there only when the day
    // has a festival.
    EXPECT_EQ(cal->hint()->hintText(),
              QStringLiteral("公元= 2024年2月10日 星期六  第6周\n农历= 二零二四年正月初一\n"
                             "干支= 甲辰(龙)年丙寅月甲辰日\n节日= 春节 国际气象节"));
    // The hint lies in screen coordinates, so it is compared with the screen, not with the
    // control.
    EXPECT_TRUE(cal->screen()->geometry().contains(cal->hint()->geometry()));
    const QPoint arrow = cal->arrowRect(0).center();
    QMouseEvent overArrow(QEvent::MouseMove, arrow, cal->mapToGlobal(arrow), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
    // No leave event comes in between: the open hint has to swap the day's text for the arrow's.
    QCoreApplication::sendEvent(cal.get(), &overArrow);
    EXPECT_EQ(cal->hint()->hintText(), QStringLiteral("上一年"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(cal.get(), &leave);
    EXPECT_FALSE(cal->hint()->isVisible());
    // Without a festival the hint has three lines.
    EXPECT_EQ(cal->hintTextFor(QDate(2024, 2, 21)).count(QLatin1Char('\n')), 2);
    cal->setShowHint(false);
    // The same move that opened the hint above is sent again, so the switch is the only
    // difference.
    QCoreApplication::sendEvent(cal.get(), &move);
    EXPECT_FALSE(cal->hint()->isVisible());
}

// Switching the first weekday moves every day one cell: the hint over the same
// cell must show the day that is there now.
TEST_F(TavoCalendarTest, HintFollowsTheGridWhenTheWeekStartChanges)
{
    showIt();
    cal->setDate(QDate(2024, 2, 20));
    ASSERT_EQ(cal->FirstDate(), QDate(2024, 1, 28));
    // 10 February is cell 13 counted from 28 January. Index and point are stored before the
    // switch, so the later hovers hit the same pixel whatever day lies there.
    const int cell = cellOf(QDate(2024, 2, 10));
    const QPoint p = cal->cellRect(cell).center();
    auto hover = [&] {
        QMouseEvent move(QEvent::MouseMove, p, cal->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(cal.get(), &move);
    };
    hover();
    EXPECT_EQ(cal->hint()->hintText(), cal->hintTextFor(QDate(2024, 2, 10)));
    // The grid now starts on 29 January, so cell 13 holds 11 February. A hint that remembered only
    // the cell would still show the 10th.
    cal->setUseISO8601(true);
    ASSERT_EQ(cal->FirstDate(), QDate(2024, 1, 29));
    hover();
    EXPECT_TRUE(cal->hint()->isVisible());
    EXPECT_EQ(cal->hint()->hintText(), cal->hintTextFor(QDate(2024, 2, 11)));
    cal->setUseISO8601(false);
    hover();
    EXPECT_EQ(cal->hint()->hintText(), cal->hintTextFor(QDate(2024, 2, 10)));
}

TEST_F(TavoCalendarTest, FestivalTexts)
{
    // Several festivals on one day are joined by spaces: lunar first, then those with a fixed
    // solar date, then those set by week and weekday, as on 17 September 2024. 除夕 is recognised by
    // the next day being the lunar new year, since the last lunar month may have 29 or 30 days.
    const struct {
        QDate day;
        const char* text;
    } cases[] = {
        {QDate(2024, 2, 9), "除夕"},
        {QDate(2024, 2, 10), "春节 国际气象节"},
        {QDate(2024, 2, 14), "西方情人节"},
        {QDate(2024, 2, 24), "元宵节 中国情人节"},
        {QDate(2024, 5, 12), "国际护士节 国际母亲节"}, // second Sunday of May
        {QDate(2023, 5, 14), "国际母亲节"},
        {QDate(2024, 1, 28), "世界麻风日"},           // last Sunday, the fourth
        {QDate(2023, 1, 29), "世界麻风日"},           // last Sunday, the fifth
        {QDate(2023, 1, 22), "春节"},                 // a Sunday but not the last one
        {QDate(2024, 11, 28), "感恩节"},
        {QDate(2024, 9, 17), "中秋节 甲午海战(1894年) 国际和平日"}, // and the third Tuesday
        {QDate(2024, 9, 29), "世界海事日"},           // last Sunday of September
        {QDate(2024, 9, 22), "国际聋人节 世界儿童日"}, // fourth Sunday
        {QDate(2024, 10, 1), "国际音乐日"},
        {QDate(2024, 2, 21), ""},
        {QDate(2020, 6, 25), "端午节 全国土地日"},
        {QDate(2020, 5, 27), ""},                     // 闰四月初五 is no 端午
        {QDate(2023, 3, 23), "龙抬头节 世界气象日"},  // 闰二月初二 counts as 二月初二
        {QDate(1900, 1, 30), "除夕"},                 // the eve before the first lunar date
        {QDate(2100, 12, 31), ""},                    // the next day has no lunar date
    };
    for (const auto& c : cases)
        EXPECT_EQ(cal->GetFtv(c.day), QString::fromUtf8(c.text)) << c.day.toString(Qt::ISODate).toStdString();
    QColor color;
    // This day has a lunar and a solar festival; the colour returned is that of the lunar one,
    // which comes first.
    cal->GetFtv(QDate(2024, 2, 10), color);
    EXPECT_EQ(color, QColor(0x80, 0x00, 0x80)); // lunar festivals are purple
    // The variable still holds purple from the call before, so this shows that a day without a
    // festival resets it to an invalid colour.
    cal->GetFtv(QDate(2024, 2, 21), color);
    EXPECT_FALSE(color.isValid());
}

TEST_F(TavoCalendarTest, AddFestivalAndMarks)
{
    TFestivalList* list = cal->FtvList();
    // A kind outside the list types, an empty key and a text of blanks alone are each refused, and
    // the return value says so.
    EXPECT_FALSE(list->addFestival(3, QStringLiteral("0101"), QStringLiteral("x")));
    EXPECT_FALSE(list->addFestival(-1, QStringLiteral("0101"), QStringLiteral("x")));
    EXPECT_FALSE(list->addFestival(0, QString(), QStringLiteral("x")));
    EXPECT_FALSE(list->addFestival(0, QStringLiteral("0101"), QStringLiteral("  ")));
    // The text is trimmed, and since the key 0101 exists already its entry is replaced: the count
    // stays at 99.
    EXPECT_TRUE(list->addFestival(0, QStringLiteral("0101"), QStringLiteral(" 元旦 "), Qt::black));
    EXPECT_EQ(list->SolarFestivals().count(), 99);
    EXPECT_EQ(cal->GetFtv(QDate(2024, 1, 1)), QStringLiteral("元旦"));
    QColor c;
    EXPECT_EQ(list->GetSolarFtv(QStringLiteral("0101"), c), QStringLiteral("元旦"));
    EXPECT_EQ(c, QColor(Qt::black));
    // A miss returns an empty text and also clears the colour, which was black a moment ago.
    EXPECT_EQ(list->GetSolarFtv(QStringLiteral("0102"), c), QString());
    EXPECT_FALSE(c.isValid());

    EXPECT_FALSE(cal->GetMark(QDate(2024, 3, 3)).isValid());
    // Solar and lunar keys are month and day. Week keys are month, week and weekday, with week 5
    // meaning the last one and weekday 0 Sunday: 0350 matches 31 March 2024 but not the 24th,
    // which is only the fourth Sunday.
    list->SolarMarks().add(QStringLiteral("0303"), QColor(Qt::yellow));
    list->LunarMarks().add(QStringLiteral("0101"), QColor(Qt::cyan));
    list->WeekMarks().add(QStringLiteral("0350"), QColor(Qt::green)); // last Sunday of March
    // Unlike addFestival(), a second add() with the same key keeps the first entry, which is why
    // the mark is green further down.
    list->WeekMarks().add(QStringLiteral("0350"), QColor(Qt::red));   // kept once, sorted
    EXPECT_EQ(list->WeekMarks().count(), 1);
    EXPECT_EQ(cal->GetMark(QDate(2024, 3, 3)), QColor(Qt::yellow));
    EXPECT_EQ(cal->GetMark(QDate(2024, 2, 10)), QColor(Qt::cyan));
    EXPECT_EQ(cal->GetMark(QDate(2024, 3, 31)), QColor(Qt::green));
    EXPECT_FALSE(cal->GetMark(QDate(2024, 3, 24)).isValid());
    EXPECT_EQ(cal->cellTexts(QDate(2024, 3, 3)).back, QColor(Qt::yellow));

    // Each control owns its lists; assigning copies them.
    TTavoCalendar other;
    EXPECT_EQ(other.GetFtv(QDate(2024, 1, 1)), QStringLiteral("新年元旦"));
    // The contents are copied, so the change made to the first list two lines further down must
    // not reach this control.
    other.setFtvList(list);
    EXPECT_EQ(other.GetFtv(QDate(2024, 1, 1)), QStringLiteral("元旦"));
    list->addFestival(0, QStringLiteral("0101"), QStringLiteral("New Year"));
    EXPECT_EQ(other.GetFtv(QDate(2024, 1, 1)), QStringLiteral("元旦"));
    other.CalColors()->setSundayColor(Qt::blue);
    EXPECT_NE(cal->CalColors()->SundayColor(), QColor(Qt::blue));
}

TEST_F(TavoCalendarTest, CellTexts)
{
    cal->setDate(QDate(2024, 2, 20));
    // Lunar text in the right column, festival at the bottom.
    auto t = cal->cellTexts(QDate(2024, 2, 9));
    EXPECT_EQ(t.lunar, QStringLiteral("三十"));
    EXPECT_EQ(t.festival, QStringLiteral("除夕"));
    t = cal->cellTexts(QDate(2024, 2, 10));
    // The first day of a lunar month shows the month's name in place of 初一.
    EXPECT_EQ(t.lunar, QStringLiteral("正月"));
    EXPECT_EQ(t.solar, QStringLiteral("10"));
    t = cal->cellTexts(QDate(2024, 2, 4));
    EXPECT_EQ(t.lunar, QStringLiteral("立春"));
    EXPECT_EQ(t.lunarColor, cal->CalColors()->LunarTermColor());
    // Whether a day is trailing depends on the selected month: 2 March is one only while February
    // is selected.
    t = cal->cellTexts(QDate(2024, 3, 2)); // trailing day
    EXPECT_EQ(t.lunarColor, cal->CalColors()->TrailingTextColor());
    // The first day of a leap month carries the 闰 prefix. The date need not lie in the grid shown.
    EXPECT_EQ(cal->cellTexts(QDate(2020, 5, 23)).lunar, QStringLiteral("闰四月"));
    // A term's name stands on the day the Sun reaches it (夏至 2023: June 21,
    // 22:57), the lunar day on the next.
    cal->setDate(QDate(2023, 6, 15));
    EXPECT_EQ(cal->cellTexts(QDate(2023, 6, 21)).lunar, QStringLiteral("夏至"));
    EXPECT_EQ(cal->cellTexts(QDate(2023, 6, 22)).lunar, QStringLiteral("初五"));
    cal->setDate(QDate(2024, 2, 20));

    // Sharing one place: the festival wins, else the lunar text.
    cal->setLunarCalStyle(csBottom);
    cal->setFtvCalStyle(csBottom);
    t = cal->cellTexts(QDate(2024, 2, 9));
    EXPECT_EQ(t.festival, QStringLiteral("除夕"));
    EXPECT_TRUE(t.lunar.isEmpty());
    // This day has no festival, so the shared place goes to the lunar text.
    t = cal->cellTexts(QDate(2024, 2, 21));
    EXPECT_EQ(t.lunar, QStringLiteral("十二"));
    EXPECT_TRUE(t.festival.isEmpty());

    // Sexagenary days, but a term's day keeps its term.
    cal->setChineseEar(true);
    EXPECT_EQ(cal->cellTexts(QDate(2024, 2, 21)).lunar, QStringLiteral("乙卯"));
    EXPECT_EQ(cal->cellTexts(QDate(2024, 2, 19)).lunar, QStringLiteral("雨水"));
    EXPECT_EQ(cal->titleText(), QStringLiteral("甲辰(龙)年丙寅月"));
    cal->setChineseEar(false);
    EXPECT_EQ(cal->titleText(), QStringLiteral("2024年2月"));
    // Despite its name this also turns the title into English, with the month before the year.
    cal->setEnWeekName(true);
    EXPECT_EQ(cal->titleText(), QStringLiteral("February 2024"));

    // No lunar place: no lunar text.
    cal->setLunarCalStyle(csNone);
    EXPECT_TRUE(cal->cellTexts(QDate(2024, 2, 21)).lunar.isEmpty());
    EXPECT_TRUE(cal->lunarRect().isEmpty());
}

TEST_F(TavoCalendarTest, LongFestivalTextsAreShortened)
{
    cal->setDate(QDate(2024, 4, 10));
    // The limit is asked of the control, not written down, because it depends on the cell size and
    // the fonts of the machine.
    const int limit = cal->longestFestivalText();
    // left(limit - 2) below needs a positive length to be a real shortening.
    ASSERT_GT(limit, 2);
    const QString full = cal->GetFtv(QDate(2024, 4, 1));
    ASSERT_GT(full.size(), limit);
    const QString shown = cal->cellTexts(QDate(2024, 4, 1)).festival;
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    // Two characters are given up for one ellipsis: with a limit of 6, four characters and the
    // ellipsis are shown.
    EXPECT_EQ(shown, full.left(limit - 2) + QStringLiteral("…"));
    // 世界卫生日 has five characters, so it is expected whole only where five fit; a text exactly as
    // long as the limit is not cut.
    if (limit >= 5) {
        EXPECT_EQ(cal->cellTexts(QDate(2024, 4, 7)).festival, QStringLiteral("世界卫生日"));
    }
}

TEST_F(TavoCalendarTest, LayoutFollowsStylesAndScales)
{
    // 700 x 520: cells of 100 x 65.
    cal->resize(700, 520);
    // Seven columns of 700 / 7 = 100 and eight rows of 520 / 8 = 65: title, weekday names and six
    // weeks. The first day cell therefore starts at 2 x 65 = 130.
    EXPECT_EQ(cal->cellRect(0), QRect(0, 130, 100, 65));
    EXPECT_EQ(cal->titleRect(), QRect(0, 0, 700, 65));
    // These three rectangles are relative to a cell. The festival strip takes 65 / 4.0 = 16
    // pixels, leaving 49 above it; the lunar column takes 100 / 2.5 = 40, leaving 60 for the day
    // number.
    EXPECT_EQ(cal->lunarRect(), QRect(60, 0, 40, 49)); // csRight with a bottom festival
    EXPECT_EQ(cal->ftvRect(), QRect(0, 49, 100, 16));
    EXPECT_EQ(cal->solarRect(), QRect(0, 0, 60, 49));
    cal->setVerticalScale(0.0005); // ignored
    cal->setHorizonScale(-0.0009); // ignored
    EXPECT_DOUBLE_EQ(cal->VerticalScale(), 4.0);
    EXPECT_DOUBLE_EQ(cal->HorizonScale(), 2.5);
    cal->setHorizonScale(4.0);
    // 100 / 4.0 = 25 pixels, so the column starts at 75.
    EXPECT_EQ(cal->lunarRect(), QRect(75, 0, 25, 49));
    // With no festival strip the lunar column gets the full height of 65, and without a lunar
    // column the day number fills the cell.
    cal->setFtvCalStyle(csNone);
    EXPECT_EQ(cal->lunarRect(), QRect(75, 0, 25, 65));
    EXPECT_TRUE(cal->ftvRect().isNull());
    cal->setLunarCalStyle(csNone);
    EXPECT_EQ(cal->solarRect(), QRect(0, 0, 100, 65));
    EXPECT_EQ(cal->cellIndexAt(QPoint(150, 140)), 1);
    // A point in the title belongs to no cell and gives -1.
    EXPECT_EQ(cal->cellIndexAt(QPoint(150, 10)), -1);
    // Arrows: 5 pixels in from each edge, the inner ones 1 pixel beside.
    EXPECT_EQ(cal->arrowRect(0).left(), 5);
    // QRect::right() is the last pixel inside, so right() + 2 leaves one free pixel. In the same
    // way a right edge of 694 leaves the 5 pixels 695 to 699 free.
    EXPECT_EQ(cal->arrowRect(1).left(), cal->arrowRect(0).right() + 2);
    EXPECT_EQ(cal->arrowRect(3).right(), 700 - 6);
    EXPECT_EQ(cal->arrowRect(2).right(), cal->arrowRect(3).left() - 2);
}

// Pictures of the control: checked for the selected cell's colour and saved
// under QUORVIA_SHOTS_DIR when it is set.
TEST_F(TavoCalendarTest, Pictures)
{
    const QString dir = qEnvironmentVariable("QUORVIA_SHOTS_DIR");
    const struct {
        const char* name;
        QDate date;
        bool chineseEar;
    } shots[] = {
        {"calendar-leap-month-2023-03.png", QDate(2023, 3, 22), false},
        {"calendar-spring-festival-2024-02.png", QDate(2024, 2, 10), false},
        {"calendar-solar-term-2024-06.png", QDate(2024, 6, 21), false},
        {"calendar-sexagenary-2024-02.png", QDate(2024, 2, 4), true},
    };
    for (const auto& s : shots) {
        cal->setDate(s.date);
        cal->setChineseEar(s.chineseEar);
        // grab() draws the control without a visible window, so showIt() is not needed.
        const QImage img = cal->grab().toImage();
        ASSERT_FALSE(img.isNull());
        const QRect sel = cal->cellRect(cellOf(s.date));
        // One pixel in from the corner, to hit the plain background and not the text. Image and
        // widget coordinates are taken as equal, which holds at a device pixel ratio of 1.
        EXPECT_EQ(QColor(img.pixel(sel.left() + 1, sel.top() + 1)),
                  cal->CalColors()->HightlightBackColor());
        // Left of the first arrow, which starts at 5, so this is bare title background.
        EXPECT_EQ(QColor(img.pixel(3, 3)), cal->CalColors()->TitleBackColor());
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(img.save(dir + QLatin1Char('/') + QString::fromLatin1(s.name)));
        }
    }
    // These further pictures are only for looking at: they are saved without any check of their
    // pixels, and not drawn at all when no directory is set.
    if (!dir.isEmpty()) {
        TTavoCalendar small;
        small.setDate(QDate(2024, 2, 10));
        small.grab().save(dir + QStringLiteral("/calendar-default-size-2024-02.png"));
        TTavoCalendar styled;
        styled.resize(700, 520);
        styled.setDate(QDate(2024, 2, 9));
        styled.setLunarCalStyle(csBottom);
        styled.setFtvCalStyle(csBottom);
        styled.setShowGrid(true);
        styled.setShowBorder(true);
        styled.setUseISO8601(true);
        styled.grab().save(dir + QStringLiteral("/calendar-bottom-grid-iso-2024-02.png"));
        TTavoCalendar vertical;
        vertical.resize(560, 480);
        vertical.setDate(QDate(2024, 9, 17));
        vertical.setFtvCalStyle(csRight);
        vertical.setShowVertical(true);
        vertical.setEnWeekName(true);
        vertical.grab().save(dir + QStringLiteral("/calendar-vertical-en-2024-09.png"));
        TCalendarHint* hint = cal->hint();
        // Setting the text directly gives the picture without a shown window or a pointer over a
        // day.
        hint->setHintText(cal->hintTextFor(QDate(2024, 2, 10)));
        hint->grab().save(dir + QStringLiteral("/calendar-hint-2024-02-10.png"));
    }
}

} // namespace
