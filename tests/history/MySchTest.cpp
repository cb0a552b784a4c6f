// The schedule window driven offscreen: views, pages, the navigator and the lunar
// calendar, the event editor, the alarm engine feeding the pop-up hook, and the
// data module's request to rebuild the pop-up.
#include "Clock.h"
#include "ContactRecords.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "EventEdit.h"
#include "MySch.h"
#include "TavoCalendar.h"
#include "UnitDM.h"
#include "WinMessages.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Hour and minute default to midnight, so a bare date can be written where a QDateTime is wanted.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// Every cell text of a view, joined.
QString allText(const QTableWidget* v)
{
    // Cells without an item are skipped, so the joined text holds only what the view has put into
    // its cells.
    QStringList out;
    for (int r = 0; r < v->rowCount(); ++r)
        for (int c = 0; c < v->columnCount(); ++c)
            if (const QTableWidgetItem* i = v->item(r, c))
                out << i->text();
    return out.join(u'|');
}

// Finds the cell by the date it carries under Qt::UserRole + 1, not by its text, since the same
// day number can occur for two months on one page. A date that is not on the page gives an empty
// string.
QString cellOf(const QTableWidget* month, const QDate& d)
{
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            if (const QTableWidgetItem* i = month->item(r, c);
                i && i->data(Qt::UserRole + 1).toDateTime().date() == d)
                return i->text();
    return {};
}

// Fixture for the schedule window, which is built in SetUp but not shown. The notice hook is
// replaced by one that records, so an alert ends up in the fields below and no real pop-up opens.
class MySchWindow : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Set before the window is made, because the window takes its first day from the clock.
        qv::Clock::setFixed(at(2024, 3, 1, 9, 0)); // a Friday
        // The first function tells the window whether a pop-up is open, which tests control
        // through popupOpen. The second receives the rows to show and whether this is a rebuild or
        // a new alert.
        TFMySch::setNoticeHook({[this] { return popupOpen; },
                                [this](const QList<QStringList>& rows, bool rebuild) {
                                    shownRows = rows;
                                    rebuilt = rebuild;
                                    ++shows;
                                }});
        w = new TFMySch;
    }
    void TearDown() override
    {
        // The window goes while the recording hook is still in place, so no alert can reach the
        // default hook before its engine has stopped.
        delete w.data();
        TFMySch::setNoticeHook(TFMySch::defaultNoticeHook());
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    // Writes a picture only when QUORVIA_SHOT_DIR is set. Calls to it check nothing, but with the
    // variable set they do resize the window.
    void shot(const char* name)
    {
        const QByteArray dir = qgetenv("QUORVIA_SHOT_DIR");
        if (dir.isEmpty())
            return;
        w->resize(1100, 700);
        // grab() renders the widget itself, so this works for a window that is still hidden.
        w->grab().save(QString::fromLocal8Bit(dir) + u'/' + QString::fromLatin1(name) + u".png"_s);
    }
    QPointer<TFMySch> w;
    bool popupOpen = false;
    QList<QStringList> shownRows;
    bool rebuilt = false;
    // Counts the hook's calls from the start of the test; tests that look at one step set it back
    // to 0 first.
    int shows = 0;
};

TEST_F(MySchWindow, StartsHiddenOnTodayWithTheStoreConnected)
{
    EXPECT_EQ(FMySch, w.data());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), u"日历"_s);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // Page 1 is the day view; the tests below use 3 for the week and 4 for the month.
    EXPECT_EQ(w->activePage(), 1);
    EXPECT_EQ(w->viewDate(), QDate(2024, 3, 1));
    EXPECT_FALSE(w->dealing());
    EXPECT_TRUE(w->engine()->isRunning());
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from RecordIDS"_s).toInt(), 1);
    auto* cn = qvtest::child<TTavoCalendar>(w, "CnBirth");
    EXPECT_EQ(cn->Date(), QDate(2024, 3, 1));
    EXPECT_TRUE(cn->UseISO8601());
    EXPECT_FALSE(cn->ShowArrow());
    EXPECT_FALSE(cn->ShowBackMonth());
    EXPECT_EQ(cn->LunarCalStyle(), csBottom);
    EXPECT_EQ(cn->VerticalScale(), 2.0);
    EXPECT_EQ(cn->HorizonScale(), 1.0);
    EXPECT_FALSE(cn->AutoFontSize());
    EXPECT_EQ(qvtest::child<QCalendarWidget>(w, "VpCal_main")->firstDayOfWeek(), Qt::Monday);
    auto* slider = qvtest::child<QSlider>(w, "TrackBar1");
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 7);
    EXPECT_TRUE(qvtest::child<QCheckBox>(w, "CB_includeWeekEnd")->isChecked());
    const struct {
        const char* name;
        const char16_t* text;
    } buttons[] = {{"SB_today", u"今天(&T)"}, {"SB_day", u"一天(&D)"}, {"SB_allWeek", u"全周(&W)"}, {"SB_month", u"全月(&M)"}};
    for (const auto& b : buttons)
        EXPECT_EQ(qvtest::child<QPushButton>(w, b.name)->text(), QString::fromUtf16(b.text));
    // the close button only hides
    w->show();
    w->close();
    EXPECT_FALSE(w->isVisible());
    // w is a QPointer, so its being non-null shows that close() did not destroy the window.
    EXPECT_TRUE(w);
}

TEST_F(MySchWindow, PagesAndTheDayCount)
{
    w->show();
    auto* dayView = qvtest::child<QTableWidget>(w, "VpDV_main");
    auto* weekView = qvtest::child<QTableWidget>(w, "VpWV_main");
    auto* monthView = qvtest::child<QTableWidget>(w, "VpMV_main");
    auto* panel = qvtest::child<QWidget>(w, "P_dayCount");
    EXPECT_TRUE(dayView->isVisible());
    EXPECT_FALSE(panel->isVisible());
    // A single day has the full date as its header; with several columns the header shrinks to the
    // day number and weekday.
    EXPECT_EQ(dayView->horizontalHeaderItem(0)->text(), u"2024年3月1日 星期五"_s);

    qvtest::child<QPushButton>(w, "SB_day")->click();
    EXPECT_TRUE(panel->isVisible());
    qvtest::child<QSlider>(w, "TrackBar1")->setValue(4);
    EXPECT_EQ(dayView->columnCount(), 4);
    EXPECT_EQ(dayView->horizontalHeaderItem(1)->text(), u"2日(星期六)"_s);
    qvtest::child<QCheckBox>(w, "CB_includeWeekEnd")->setChecked(false);
    ASSERT_EQ(dayView->columnCount(), 4);
    // The slider still asks for four columns, so leaving out the weekend moves the range on
    // instead of shortening it: Friday 1, then Monday 4, Tuesday 5 and Wednesday 6 March.
    EXPECT_EQ(dayView->horizontalHeaderItem(1)->text(), u"4日(星期一)"_s);

    qvtest::child<QPushButton>(w, "SB_allWeek")->click();
    EXPECT_TRUE(weekView->isVisible());
    EXPECT_FALSE(dayView->isVisible());
    EXPECT_FALSE(panel->isVisible());
    // The week starts on Monday, so the week of Friday 1 March begins on 26 February, in the month
    // before.
    EXPECT_EQ(weekView->verticalHeaderItem(0)->text(), u"2月26日 星期一"_s);
    qvtest::child<QPushButton>(w, "SB_month")->click();
    EXPECT_TRUE(monthView->isVisible());
    EXPECT_FALSE(weekView->isVisible());
    qvtest::child<QPushButton>(w, "SB_today")->click();
    EXPECT_TRUE(dayView->isVisible());
    EXPECT_EQ(w->activePage(), 1);

    boxes->expect();
    // A page number that has no view must end in the error message and not in a silent change.
    w->setActivePage(5);
    EXPECT_TRUE(boxes->saw(u"ErrorCode = 0002"_s));
}

TEST_F(MySchWindow, NavigatorAndLunarCalendarFollowEachOther)
{
    auto* nav = qvtest::child<QCalendarWidget>(w, "VpCal_main");
    auto* cn = qvtest::child<TTavoCalendar>(w, "CnBirth");
    nav->setSelectedDate(QDate(2024, 9, 17));
    EXPECT_EQ(cn->Date(), QDate(2024, 9, 17));
    EXPECT_EQ(w->viewDate(), QDate(2024, 9, 17));
    cn->setDate(QDate(2025, 1, 28));
    // Emitted by hand, so the check does not depend on setDate() announcing the change; what is
    // tested is the window's reaction to the signal.
    emit cn->OnChange();
    EXPECT_EQ(nav->selectedDate(), QDate(2025, 1, 28));
    EXPECT_EQ(w->viewDate(), QDate(2025, 1, 28));
}

TEST_F(MySchWindow, ViewsShowReminderEventsAndYearlyOccurrences)
{
    // The first two texts are the kind and the key of the record behind the reminder. The flag
    // near the end says whether to set or remove it, and the last number is the repeat code: 0 for
    // once, 3 for yearly.
    w->DoMyEvent(u"1"_s, u"9"_s, u"回访张三"_s, u"谈续约"_s, {}, at(2024, 3, 1, 14, 30), at(2024, 3, 1, 15, 0), true, 0);
    w->DoMyEvent(u"2"_s, u"4"_s, u"李四的生日"_s, u"生日"_s, {}, at(2024, 3, 5, 0, 1), at(2024, 3, 5, 0, 30), true, 3);
    w->DoMyEvent(u"3"_s, u"4"_s, u"李四服务到期"_s, {}, {}, at(2024, 3, 1, 0, 1), at(2024, 3, 1, 0, 30), true, 0);
    auto* dayView = qvtest::child<QTableWidget>(w, "VpDV_main");
    // This reminder runs from 00:01 to 00:30, yet it is expected in the all-day row, without its
    // times.
    EXPECT_EQ(dayView->item(0, 0)->text(), u"李四服务到期"_s); // all-day row
    // Row 0 is the all-day row, so hour h sits in row h + 1: 14 + 1 = 15. An event at 14:30
    // belongs to the row of its hour.
    ASSERT_TRUE(dayView->item(15, 0)); // the row of 14:00
    EXPECT_EQ(dayView->item(15, 0)->text(), u"14:30-15:00 回访张三"_s);
    shot("schedule_day");
    w->setActivePage(3);
    shot("schedule_week");
    EXPECT_TRUE(allText(qvtest::child<QTableWidget>(w, "VpWV_main")).contains(u"14:30-15:00 回访张三"_s));
    w->setActivePage(4);
    auto* month = qvtest::child<QTableWidget>(w, "VpMV_main");
    // The month cell begins with the day number, then the reminder shown without a time, then the
    // timed one with its start only.
    EXPECT_EQ(cellOf(month, QDate(2024, 3, 1)), u"1\n李四服务到期\n14:30 回访张三"_s);
    EXPECT_EQ(cellOf(month, QDate(2024, 3, 5)), u"5\n李四的生日"_s);
    shot("schedule_month");
    // a yearly reminder shows on its date in later years without a stored row per year
    w->setViewDate(QDate(2031, 3, 10));
    // The yearly event of 2024 turns up seven years later, while the one-off event of 1 March 2024
    // must leave its cell with the bare day number.
    EXPECT_EQ(cellOf(month, QDate(2031, 3, 5)), u"5\n李四的生日"_s);
    EXPECT_EQ(cellOf(month, QDate(2031, 3, 1)), u"1"_s);
    // removing
    w->DoMyEvent(u"2"_s, u"4"_s, u"清除"_s, u"清除"_s, {}, {}, {}, false, 0);
    // With the flag false the call above removes the reminder of kind 2 and key 4, so the cell is
    // down to its number.
    EXPECT_EQ(cellOf(month, QDate(2031, 3, 5)), u"5"_s);
}

TEST_F(MySchWindow, EditorAddsARepeatingEventFromTheMonthView)
{
    w->setActivePage(4);
    auto* month = qvtest::child<QTableWidget>(w, "VpMV_main");
    bool filled = false;
    // Queued before the double-click, which blocks in the editor. A failed ASSERT in here leaves
    // only the lambda, which is why the test body checks `filled` afterwards.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TDlgEventEdit*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        qvtest::child<QLineEdit>(d, "edtDescription")->setText(u"周例会"_s);
        auto* end = qvtest::child<qv::ui::DateBox>(d, "dtEnd");
        // An end equal to the start is the edge of the rule: it is refused just as an earlier end
        // would be, and the dialog stays open for the correction.
        end->setDateTime(qvtest::child<qv::ui::DateBox>(d, "dtStart")->dateTime()); // refused first
        boxes->expect();
        qvtest::child<QPushButton>(d, "BB_OK")->click();
        EXPECT_TRUE(boxes->saw(u"结束时间必须晚于开始时间！"_s));
        end->setDateTime(end->dateTime().addSecs(3600));
        qvtest::child<QComboBox>(d, "cbRepeatCode")->setCurrentIndex(2); // weekly
        filled = true;
        qvtest::child<QPushButton>(d, "BB_OK")->click();
    });
    // 2024-03-04, a Monday
    QTableWidgetItem* cell = nullptr;
    // `!cell` stops the outer loop after the row with the match; the inner loop may run on, but no
    // other cell carries that date.
    for (int r = 0; r < 6 && !cell; ++r)
        for (int c = 0; c < 7; ++c)
            if (month->item(r, c)->data(Qt::UserRole + 1).toDateTime().date() == QDate(2024, 3, 4))
                cell = month->item(r, c);
    ASSERT_TRUE(cell);
    // Returns after the editor has closed, so the month can be examined straight away.
    emit month->itemDoubleClicked(cell);
    ASSERT_TRUE(filled);
    // Weekly from Monday 4 March gives 11, 18 and 25. The 09:00 is the start that the editor
    // offered, as the test leaves that box alone.
    for (int day : {4, 11, 18, 25})
        EXPECT_EQ(cellOf(month, QDate(2024, 3, day)), QString::number(day) + u"\n09:00 周例会"_s) << day;
    EXPECT_EQ(cellOf(month, QDate(2024, 3, 5)), u"5"_s);
    const auto rows = qv::db::scalar(dm->ADOConn(), u"select count(*) from Events where RepeatCode = 2"_s).toInt();
    // A single row stands for all four Mondays: repeats are worked out when the view is filled,
    // not stored.
    EXPECT_EQ(rows, 1);
}

// The alarm engine: held back while the schedule window is the active window
// and while dealing; the next minute the pop-up hook gets the due row.
TEST_F(MySchWindow, AlertsWaitForTheScheduleWindowAndTheDealingFlag)
{
    w->DoMyEvent(u"1"_s, u"9"_s, u"回访张三"_s, {}, {}, at(2024, 3, 1, 9, 10), at(2024, 3, 1, 9, 40), true, 0);
    w->show();
    QApplication::setActiveWindow(w);
    // Stops here if the platform did not make the window active, since the next checks would then
    // test nothing.
    ASSERT_EQ(QApplication::activeWindow(), w.data());
    // At 09:00 the event of 09:10 already counts, so the alarm comes ahead of the start. tick()
    // reports it although the alert is held back, and the due list stays empty.
    EXPECT_EQ(w->engine()->tick(), 1);
    EXPECT_EQ(shows, 0);
    EXPECT_TRUE(w->dueList().empty());

    w->hide();
    QApplication::setActiveWindow(nullptr);
    // The window is now hidden and inactive, so the dealing flag alone has to hold the alert back
    // at 09:01.
    w->setDealing(true);
    qv::Clock::advance(60 * 1000);
    w->engine()->tick();
    EXPECT_EQ(shows, 0);

    w->setDealing(false);
    // The clock moves to 09:02. The alert held back twice is not lost, and the text counts 09:10
    // minus 09:02, that is 8 minutes.
    qv::Clock::advance(60 * 1000);
    w->engine()->tick();
    ASSERT_EQ(shows, 1);
    ASSERT_EQ(shownRows.size(), 1);
    EXPECT_EQ(shownRows[0][1], u"回访张三"_s);
    EXPECT_EQ(shownRows[0][2], u"距现在还有 8 分钟"_s);
    // An ordinary alert comes with the rebuild flag off; the flag is on when the data module
    // asked.
    EXPECT_FALSE(rebuilt);

    // the data module asks for a rebuild: nothing while no pop-up is open
    dm->checkNotice();
    // The request is handled once the event loop runs; without this call the count would be
    // unchanged for the wrong reason.
    QCoreApplication::processEvents();
    EXPECT_EQ(shows, 1);
    popupOpen = true;
    // The dealing flag holds back a rebuild just as it holds back an alert, even with the pop-up
    // open. The request made after the flag is cleared brings the count to 2.
    w->setDealing(true);
    dm->checkNotice();
    QCoreApplication::processEvents();
    EXPECT_EQ(shows, 1);
    w->setDealing(false);
    dm->checkNotice();
    QCoreApplication::processEvents();
    EXPECT_EQ(shows, 2);
    EXPECT_TRUE(rebuilt);

    // snooze: out of the list until the snooze time
    const QString id = w->dueList().front().id;
    w->calcSnooze(id, at(2024, 3, 1, 9, 30));
    EXPECT_TRUE(w->dueList().empty());
    qv::Clock::advance(60 * 1000);
    // At 09:03 the snoozed event is neither listed nor counted. It returns when the clock reaches
    // 09:30, the snooze time itself.
    EXPECT_EQ(w->engine()->tick(), 0);
    qv::Clock::setFixed(at(2024, 3, 1, 9, 30));
    EXPECT_EQ(w->engine()->tick(), 1);
    ASSERT_EQ(w->dueList().size(), 1u);
    // clear: the one-off reminder stays in the calendar with its alarm off
    w->ToDeleteEvent(id);
    EXPECT_TRUE(w->dueList().empty());
    EXPECT_EQ(w->engine()->tick(), 0);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select AlarmSet from Events where RecordID = ?"_s, {id.toLongLong()}).toInt(), 0);
    // an empty due list: a rebuild leaves an empty pop-up
    dm->checkNotice();
    QCoreApplication::processEvents();
    EXPECT_EQ(shows, 4); // the alert at 09:30, then this rebuild
    // The rebuild still calls the hook when nothing is due, with an empty list, so that an open
    // pop-up loses its old rows.
    EXPECT_TRUE(rebuilt);
    EXPECT_TRUE(shownRows.isEmpty());
}

// The pop-up opens a due reminder in the editor; switching its alarm off there
// drops it from the due list and the pop-up is rebuilt without it.
TEST_F(MySchWindow, OpeningADueReminderInTheEditor)
{
    // Both reminders are due at 09:00, and the earlier one, 交房租, is expected at the front of the
    // due list.
    w->DoMyEvent(u"4"_s, u"21"_s, u"交房租"_s, {}, {}, at(2024, 3, 1, 9, 0), at(2024, 3, 1, 9, 30), true, 0);
    w->DoMyEvent(u"1"_s, u"22"_s, u"回访"_s, {}, {}, at(2024, 3, 1, 9, 5), at(2024, 3, 1, 9, 35), true, 0);
    w->engine()->tick();
    ASSERT_EQ(w->dueList().size(), 2u);
    const QString id = w->dueList().front().id;
    bool edited = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TDlgEventEdit*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(qvtest::child<QLineEdit>(d, "edtDescription")->text(), u"交房租"_s);
        qvtest::child<QCheckBox>(d, "chkAlarmSet")->setChecked(false);
        edited = true;
        qvtest::child<QPushButton>(d, "BB_OK")->click();
    });
    // The tick above has already raised an alert; from here on the count covers the rebuild alone.
    shows = 0;
    // Blocks until the editor is closed by the queued lambda, which switches the alarm off and
    // saves.
    w->openEvent(id);
    ASSERT_TRUE(edited);
    ASSERT_EQ(w->dueList().size(), 1u);
    EXPECT_EQ(w->dueList().front().event.Description, u"回访"_s);
    EXPECT_EQ(shows, 1);
    ASSERT_EQ(shownRows.size(), 1);
    // the kind and key stay with the edited event
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select UserField0 || '/' || UserField1 from Events where RecordID = ?"_s,
                             {id.toLongLong()}).toString(), u"4/21"_s);
    // Nothing is queued to close a dialog here, so an editor opened by mistake would hold the test
    // in its modal loop.
    w->openEvent(u"999"_s); // not due: nothing opens
}

TEST_F(MySchWindow, ReplacingAReminderDropsItsOwnDueEntryOnlyAndTextOperations)
{
    // Kind "1" and key "9" identify this reminder. The next call has the same kind and description
    // but key "10", so matching on less than both would drop the wrong entry.
    w->DoMyEvent(u"1"_s, u"9"_s, u"回访"_s, {}, {}, at(2024, 3, 1, 9, 0), at(2024, 3, 1, 9, 30), true, 0);
    w->engine()->tick();
    ASSERT_EQ(w->dueList().size(), 1u);
    // another record's reminder: the due one stays
    w->DoMyEvent(u"1"_s, u"10"_s, u"回访"_s, {}, {}, at(2024, 3, 9, 9, 0), at(2024, 3, 9, 9, 30), true, 0);
    ASSERT_EQ(w->dueList().size(), 1u);
    // the same record's reminder moved on: its old entry goes
    w->DoMyEvent(u"1"_s, u"9"_s, u"回访"_s, {}, {}, at(2024, 3, 9, 10, 0), at(2024, 3, 9, 10, 30), true, 0);
    // Kind and key are the same as those of the due entry, so the new date replaces the old
    // reminder. The new start is eight days off, hence the empty list.
    EXPECT_TRUE(w->dueList().empty());
    int y = 0, m = 0, d = 0;
    EXPECT_EQ(w->gLToNL(at(2024, 2, 10), y, m, d), u"二零二四年正月初一(属龙)"_s);
    // The year of the lunar birthday is not used: month 8, day 15 is looked up for the year of the
    // first argument, which gives 17 September 2024.
    EXPECT_EQ(w->nlToGl(QDate(2024, 9, 1), u"1985-8-15"_s, 0), QDate(2024, 9, 17));
    // From 09:00 to 10:30 is an hour and a half; the text gives whole hours and drops the 30
    // minutes.
    EXPECT_EQ(w->dealMin(at(2024, 3, 1, 10, 30)), u"距现在还有 1 小时"_s);
    EXPECT_EQ(w->ToCnWeek(at(2024, 3, 1)), u"星期五"_s);
    // 7 March is the first Thursday of March 2024, as the month begins on a Friday.
    EXPECT_EQ(w->getMyWeekDate(2024, 3, 1, 4), QDate(2024, 3, 7));
    w->deleteNoticeList(u"1"_s); // not in the list: nothing
    w->refreshNoticeList(u"1"_s);
    // The one call is the alert from the first tick. Neither the replaced reminder nor an id that
    // is not listed calls the hook while popupOpen is false.
    EXPECT_EQ(shows, 1);
}

// A contact record saved in another window with its next-contact reminder: the
// reminders already due stay on the list and in the pop-up.
TEST_F(MySchWindow, AContactRecordSavedElsewhereKeepsTheOtherDueReminders)
{
    w->DoMyEvent(u"4"_s, u"21"_s, u"交房租"_s, {}, {}, at(2024, 3, 1, 9, 0), at(2024, 3, 1, 9, 30), true, 0);
    w->engine()->tick();
    ASSERT_EQ(w->dueList().size(), 1u);
    popupOpen = true;
    shows = 0;
    qv::history::ContactRecord r;
    r.CustomId = 7;
    r.whoDo = u"admin"_s;
    r.recTime = QDate(2024, 3, 1);
    r.recSubject = u"报价"_s;
    r.nextTime = at(2024, 3, 5, 10, 0);
    r.NextContent = u"回访"_s;
    qv::history::SaveRequest req;
    req.isNew = true;
    req.reminderChanged = true;
    req.shownName = u"王芳"_s;
    req.today = QDate(2024, 3, 1);
    // Saved through the record rules, without calling the window, so the window has to learn of it
    // by itself when the loop runs.
    qv::history::saveContactRecord(dm->ADOConn(), r, req);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->dueList().size(), 1u);
    EXPECT_EQ(w->dueList().front().event.Description, u"交房租"_s);
    EXPECT_EQ(shows, 0); // nothing on the list changed: the pop-up is left as it is
    // the record's own reminder moved again once it was due: its old entry goes
    qv::Clock::setFixed(at(2024, 3, 5, 10, 0));
    // The clock now stands at the record's own contact time, so its reminder joins the other one
    // and there are two entries.
    w->engine()->tick();
    ASSERT_EQ(w->dueList().size(), 2u);
    shows = 0;
    // The same record is saved again with a later time. Its due entry must go, which changes the
    // list, and so this time the hook is called once.
    r.nextTime = at(2024, 3, 8, 10, 0);
    req.isNew = false;
    req.today = QDate(2024, 3, 5);
    qv::history::saveContactRecord(dm->ADOConn(), r, req);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->dueList().size(), 1u);
    EXPECT_EQ(w->dueList().front().event.Description, u"交房租"_s);
    EXPECT_EQ(shows, 1);
}

TEST_F(MySchWindow, TheEventEditorTakesTypedTimesAndRefusesOthersByName)
{
    struct Case {
        const char* box;
        const char16_t* text;
        const char16_t* message; // none: taken
    };
    const Case cases[] = {
        {"dtStart", u"2024-03-32 10:00", u"开始时间不是有效的日期，请重新输入。"},
        {"dtStart", u"", u"开始时间不是有效的日期，请重新输入。"},
        {"dtEnd", u"10:00", u"结束时间不是有效的日期，请重新输入。"},
        {"dtStart", u"2024-3-5 14:00", nullptr},
    };
    // Read once before the loop, so the accepted case has to stay last: a refused case after it
    // would find one event more than `before`.
    const int before = qv::db::scalar(dm->ADOConn(), u"select count(*) from Events"_s).toInt();
    for (const Case& c : cases) {
        // A new dialog for each case, so text refused in one round cannot carry over into the
        // next.
        TDlgEventEdit d(dm->ADOConn(), w);
        d.show();
        qvtest::child<QLineEdit>(&d, "edtDescription")->setText(u"拜访"_s);
        // Puts the end at 15:00 so that the accepted start of 14:00 also meets the rule that the
        // end comes later. The case that tests dtEnd overwrites it.
        qvtest::child<qv::ui::DateBox>(&d, "dtEnd")->setDateTime(at(2024, 3, 5, 15, 0));
        auto* box = qvtest::child<qv::ui::DateBox>(&d, c.box);
        // Sets raw text as if typed, which can hold an impossible day such as 32 March;
        // setDateTime() could not express that.
        box->setText(QString::fromUtf16(c.text));
        boxes->clear();
        if (c.message)
            boxes->expect();
        qvtest::child<QPushButton>(&d, "BB_OK")->click();
        const int stored = qv::db::scalar(dm->ADOConn(), u"select count(*) from Events"_s).toInt();
        if (c.message) {
            EXPECT_EQ(boxes->texts(), QStringList{QString::fromUtf16(c.message)});
            // The focus goes to the refused box, so the user can correct it at once.
            EXPECT_EQ(d.focusWidget(), box);
            EXPECT_EQ(stored, before);
        } else {
            EXPECT_TRUE(boxes->calls().empty());
            EXPECT_EQ(d.saved().StartTime, at(2024, 3, 5, 14, 0));
            EXPECT_EQ(stored, before + 1);
        }
    }
}

} // namespace

namespace {

// Like cellOf(), but returns the item itself, or null when the date is not on the page. Fetch it
// again after anything that may refill the view, because the old item can be gone.
QTableWidgetItem* monthCell(QTableWidget* month, const QDate& d)
{
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            if (QTableWidgetItem* i = month->item(r, c); i && i->data(Qt::UserRole + 1).toDateTime().date() == d)
                return i;
    return nullptr;
}

// The texts of the next menu that pops up; the entry of that text is then chosen
// (none chosen when empty), after `then` is queued for what the choice opens.
void inNextMenu(QStringList* seen, const QString& choose, std::function<void()> then = {})
{
    // The captures are copies, but `seen` is a pointer, so the caller's list must live until the
    // menu has come up.
    QTimer::singleShot(0, [=] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(m);
        EXPECT_EQ(m->objectName(), u"PM_cellEvents"_s);
        QAction* pick = nullptr;
        for (QAction* a : m->actions())
            if (!a->isSeparator()) {
                *seen << a->text();
                if (a->text() == choose)
                    pick = a;
            }
        // Has to be queued before the choice: once the dialog's modal loop holds the caller, this
        // timer is what reaches the dialog.
        if (then)
            QTimer::singleShot(0, then);
        // An open menu keeps its loop running, so it must be closed when there is no entry to
        // choose, or the caller would not get control back.
        if (!pick) {
            m->close();
            return;
        }
        // Marks the entry and sends Return, so the choice goes through the menu's own key handling
        // as a user's would.
        m->setActiveAction(pick);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(m, &enter);
    });
}

// The key is meant for the current cell, so that is set first. sendEvent() delivers at once and
// needs no keyboard focus; any question is asked and answered before this returns.
void pressDelete(QTableWidget* v, int row, int column)
{
    v->setCurrentCell(row, column);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(v, &del);
}

// Stores the event directly and returns its id. The open views do not learn of it from here, so a
// test refreshes them or switches the page before looking at cells.
qint64 addEvent(const QString& description, const QDateTime& start, int minutes = 30)
{
    qv::sched::Event e;
    e.StartTime = start;
    e.EndTime = start.addSecs(qint64(minutes) * 60);
    e.ResourceID = qv::sched::adminResourceId(DM_ADOConn->ADOConn());
    e.Description = description;
    return qv::sched::insertEvent(DM_ADOConn->ADOConn(), e);
}

// A double-click on a free hour of the day view makes an event at that hour; on
// the all-day row an all-day event.
TEST_F(MySchWindow, TheDayViewMakesAnEventAtTheHourDoubleClicked)
{
    auto* day = qvtest::child<QTableWidget>(w, "VpDV_main");
    // The cell must be free at the start, since a double-click on an existing event would open
    // that event instead of making one.
    ASSERT_FALSE(day->item(15, 0));
    bool filled = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TDlgEventEdit*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(qvtest::child<qv::ui::DateBox>(d, "dtStart")->dateTime(), at(2024, 3, 1, 14, 0));
        EXPECT_FALSE(qvtest::child<QCheckBox>(d, "chkAllDay")->isChecked());
        EXPECT_FALSE(qvtest::child<QPushButton>(d, "BB_Delete")->isVisible()); // nothing stored to delete yet
        qvtest::child<QLineEdit>(d, "edtDescription")->setText(u"面谈王经理"_s);
        filled = true;
        qvtest::child<QPushButton>(d, "BB_OK")->click();
    });
    // A free cell has no item, so the signal by row and column is used here; the tests on existing
    // events use the one that carries the item.
    emit day->cellDoubleClicked(15, 0); // 14:00
    ASSERT_TRUE(filled);
    ASSERT_TRUE(day->item(15, 0));
    // The test sets no end, so the half hour comes from the editor's own default.
    EXPECT_EQ(day->item(15, 0)->text(), u"14:00-14:30 面谈王经理"_s);
    shot("schedule_day_created");

    filled = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TDlgEventEdit*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_TRUE(qvtest::child<QCheckBox>(d, "chkAllDay")->isChecked());
        qvtest::child<QLineEdit>(d, "edtDescription")->setText(u"盘点"_s);
        filled = true;
        qvtest::child<QPushButton>(d, "BB_OK")->click();
    });
    // Row 0 is the all-day row, and the click there alone has to tick the all-day box.
    emit day->cellDoubleClicked(0, 0);
    ASSERT_TRUE(filled);
    ASSERT_TRUE(day->item(0, 0));
    EXPECT_EQ(day->item(0, 0)->text(), u"盘点"_s);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from Events"_s).toInt(), 2);
}

// Deleting from the views (Delete key) and from the editor asks first; No keeps
// the event, Yes removes it from the store, the view and the due list.
TEST_F(MySchWindow, DeletingAnEventAsksFirst)
{
    const qint64 id = addEvent(u"交货"_s, at(2024, 3, 1, 9, 10));
    w->refreshViews();
    // The tick puts the event on the due list, so that the later check of an empty list really
    // shows a removal.
    ASSERT_EQ(w->engine()->tick(), 1);
    auto* day = qvtest::child<QTableWidget>(w, "VpDV_main");
    // Row 10 is the hour of 09:00, which holds the event of 09:10.
    ASSERT_TRUE(day->item(10, 0));
    auto count = [&] { return qv::db::scalar(dm->ADOConn(), u"select count(*) from Events"_s).toInt(); };

    boxes->answer(qv::MbResult::No);
    pressDelete(day, 10, 0);
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"确定要删除该事件吗？"_s);
    EXPECT_EQ(count(), 1);
    ASSERT_TRUE(day->item(10, 0));

    boxes->answer(qv::MbResult::Yes);
    pressDelete(day, 10, 0);
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(day->item(10, 0));
    EXPECT_TRUE(w->dueList().empty());
    pressDelete(day, 12, 0); // a free hour: nothing is asked
    // The calls are not cleared in between: one for the no, one for the yes, and none for the free
    // hour.
    EXPECT_EQ(boxes->calls().size(), 2u);

    // the editor's delete button, answered no and then yes
    const qint64 other = addEvent(u"例会"_s, at(2024, 3, 1, 11, 0));
    w->refreshViews();
    ASSERT_TRUE(day->item(12, 0));
    // No comes first because the same event is needed again for the yes.
    for (const qv::MbResult answer : {qv::MbResult::No, qv::MbResult::Yes}) {
        bool asked = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TDlgEventEdit*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            auto* del = qvtest::child<QPushButton>(d, "BB_Delete");
            EXPECT_TRUE(del->isVisible());
            EXPECT_EQ(del->text(), u"删除(&D)"_s);
            boxes->answer(answer);
            del->click();
            asked = true;
            // After a no the editor stays open, so the test must close it to end the modal loop.
            // After a yes nothing here closes it; the deletion has to.
            if (answer == qv::MbResult::No) {
                EXPECT_TRUE(d->isVisible());
                d->reject();
            }
        });
        // The item is fetched anew in each round, as the view may have replaced it.
        emit day->itemDoubleClicked(day->item(12, 0));
        ASSERT_TRUE(asked);
        EXPECT_EQ(count(), answer == qv::MbResult::Yes ? 0 : 1);
    }
    EXPECT_FALSE(day->item(12, 0));
    EXPECT_FALSE(qv::sched::loadEvent(dm->ADOConn(), other));
    EXPECT_FALSE(qv::sched::loadEvent(dm->ADOConn(), id));
}

// A month cell with more events than fit: each event can be opened from the
// cell's menu, the cell says that more exist, and the Delete key lets the user
// pick which one goes.
TEST_F(MySchWindow, EveryEventOfACrowdedCellCanBeReached)
{
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        names << u"事项%1"_s.arg(i + 1);
        addEvent(names.back(), at(2024, 3, 4, 8 + i, 0));
    }
    w->setActivePage(4);
    auto* month = qvtest::child<QTableWidget>(w, "VpMV_main");
    QTableWidgetItem* cell = monthCell(month, QDate(2024, 3, 4));
    ASSERT_TRUE(cell);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // Pads the hour to two digits, so the first entry reads "08:00 事项1" and the last "14:00
        // 事项7".
        const QString line = u"%1:00 "_s.arg(8 + i, 2, 10, QLatin1Char('0')) + names[i];
        QStringList seen;
        QString opened;
        inNextMenu(&seen, line, [&] {
            auto* d = qobject_cast<TDlgEventEdit*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            opened = qvtest::child<QLineEdit>(d, "edtDescription")->text();
            d->reject();
        });
        // Blocks first in the menu and then in the editor; both are worked by what was queued
        // above.
        emit month->itemDoubleClicked(cell);
        EXPECT_EQ(opened, names[i]);
        ASSERT_EQ(seen.size(), 8); // the seven events and a new one
        EXPECT_EQ(seen[i], line);
        EXPECT_EQ(seen.back(), u"新建事件(&N)"_s);
        // The view may have been refilled meanwhile, so the item for the next round is looked up
        // again.
        cell = monthCell(month, QDate(2024, 3, 4));
    }
    // the cell shows what fits and how many more there are
    const TFMySch::CellLines fit = TFMySch::cellLines(cell->text().split(u'\n'), 4);
    // The cell has eight lines, the day number and seven events, and room for four. The last of
    // these is taken by the notice, which leaves the number and two events, so 7 - 2 = 5 remain.
    EXPECT_EQ(fit.lines, (QStringList{u"4"_s, u"08:00 事项1"_s, u"09:00 事项2"_s, u"……还有 5 项"_s}));
    EXPECT_EQ(fit.more, 5);
    // Two lines fit into four, so nothing is held back and no notice is needed.
    EXPECT_EQ(TFMySch::cellLines({u"4"_s, u"a"_s}, 4).more, 0);
    EXPECT_TRUE(cell->toolTip().contains(u"14:00 事项7"_s));
    w->show();
    w->resize(1100, 700);
    QCoreApplication::processEvents(); // the rows take their height
    shot("schedule_crowded_month");
    w->hide();

    // Delete on the crowded cell: the user picks the event
    QStringList seen;
    boxes->answer(qv::MbResult::Yes);
    // No follow-up is queued: the choice leads to the question box, whose answer is already set,
    // and not to an editor.
    inNextMenu(&seen, u"10:00 事项3"_s);
    pressDelete(month, cell->row(), cell->column());
    EXPECT_EQ(seen.size(), 7); // no new event offered here
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from Events where Description = '事项3'"_s).toInt(), 0);
    // Seven were stored and one is gone; together with the check by name this shows that the
    // picked event was deleted and no other.
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from Events"_s).toInt(), 6);
    EXPECT_FALSE(cellOf(month, QDate(2024, 3, 4)).contains(u"事项3"_s));
}

} // namespace
