// The perpetual calendar driven offscreen: the side panel, solar and lunar input,
// and handing the date back in the picker use.
#include "Clock.h"
#include "CnCal.h"
#include "TavoCalendar.h"
#include "TestKit.h"
#include "WinMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The calendar's controls, found by their object names.
TTavoCalendar* calendar(const QObject* c) { return qvtest::child<TTavoCalendar>(c, "CnBirth"); }
QDateEdit* dateBox(const QObject* c) { return qvtest::child<QDateEdit>(c, "cxDE_Birth"); }
QComboBox* lunarYear(const QObject* c) { return qvtest::child<QComboBox>(c, "cbbHzYear"); }
QComboBox* lunarMonth(const QObject* c) { return qvtest::child<QComboBox>(c, "cbbHzMonth"); }
QComboBox* lunarDay(const QObject* c) { return qvtest::child<QComboBox>(c, "cbbHZDay"); }
QLabel* lunarText(const QObject* c) { return qvtest::child<QLabel>(c, "lblNZ"); }
QLabel* ganzhiText(const QObject* c) { return qvtest::child<QLabel>(c, "lblGZ"); }
QLabel* starText(const QObject* c) { return qvtest::child<QLabel>(c, "lblStar"); }
QLabel* festivalText(const QObject* c) { return qvtest::child<QLabel>(c, "lblFest"); }
QPushButton* returnButton(const QObject* c) { return qvtest::child<QPushButton>(c, "btnReturn"); }
QPushButton* closeButton(const QObject* c) { return qvtest::child<QPushButton>(c, "btnClose"); }

// The tests build their dialogs directly or through open(); TearDown removes whatever is still
// alive, so a test may end with a calendar open.
class CnCalTest : public qvtest::ProgramFolderTest {
protected:
    void TearDown() override
    {
        // Deleting one widget can delete others with it. The calendars are therefore gathered as
        // QPointers first: one that is already gone reads as null, and deleting null does nothing.
        QList<QPointer<QWidget>> left;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFCnCal*>(w))
                left << w;
        for (const auto& w : left)
            delete w.data();
        // No event loop runs here, so a pending deleteLater() takes effect only when its event is
        // sent like this, before the base class tears down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramFolderTest::TearDown();
    }
    // Shown as its openers show it, with its posted message handled.
    QPointer<TFCnCal> open(QWidget* owner = nullptr, bool picker = false)
    {
        // A QPointer, because the dialog frees itself after closing and the tests check that it
        // has turned null.
        QPointer<TFCnCal> c = new TFCnCal(owner);
        // This date is the starting state several tests rely on: 2026-03-04 is what must remain
        // when an input is refused or changes nothing.
        c->setNowDate(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
        returnButton(c)->setVisible(picker);
        // The lambda writes into the fixture, so the dialog must not outlive it; TearDown sees to
        // that.
        QObject::connect(c, &QDialog::finished, [this](int r) { m_result = r; });
        c->show();
        // Showing the dialog only posts this message. Sending it by hand completes the opening
        // without an event loop.
        QCoreApplication::sendPostedEvents(c, qv::WM_CNCAL_SHOW);
        return c;
    }
    static void chooseLunar(TFCnCal* c, int y, int m, int d)
    {
        const int values[] = {y, m, d};
        QComboBox* lists[] = {lunarYear(c), lunarMonth(c), lunarDay(c)};
        // A value that is not in its list gives index -1, which leaves that list without a
        // selection.
        for (int i = 0; i < 3; ++i)
            lists[i]->setCurrentIndex(lists[i]->findText(QString::number(values[i])));
        // Qt emits activated only for a choice by the user, not for setCurrentIndex. It is emitted
        // once, after all three lists are set, so no half-chosen date is reported through it.
        emit lunarMonth(c)->activated(lunarMonth(c)->currentIndex());
    }
    static void doubleClickDay(TFCnCal* c)
    {
        // The cell index is the distance in days from the first date of the grid: with a grid
        // starting on 1 March and 4 March selected it is 3.
        const QPoint p = calendar(c)->cellRect(int(calendar(c)->FirstDate().daysTo(calendar(c)->Date()))).center();
        QMouseEvent e(QEvent::MouseButtonDblClick, p, calendar(c)->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        // sendEvent delivers at once and does not take ownership, so the event may live on the
        // stack.
        QApplication::sendEvent(calendar(c), &e);
    }
    // Stays -1 until the dialog finishes. Rejected is 0, so a cancelled dialog can be told from
    // one still open.
    int m_result = -1;
};

TEST_F(CnCalTest, TheCalendarWaitsUntilShownAndFollowsTheDateBox)
{
    // Built without open(), which would already handle the posted message; the states before and
    // after it are what is checked here.
    QPointer<TFCnCal> c = new TFCnCal;
    EXPECT_EQ(c->windowTitle(), u"万年历"_s);
    EXPECT_FALSE(calendar(c)->isEnabled());
    EXPECT_FALSE(returnButton(c)->isVisible());
    // One entry for each lunar year from 1901 to 2099, 199 in all.
    EXPECT_EQ(lunarYear(c)->count(), 2099 - 1901 + 1);
    EXPECT_EQ(lunarYear(c)->itemText(0), u"1901"_s);
    c->show();
    // Showing is not enough: the calendar is enabled only when the posted message is handled.
    EXPECT_FALSE(calendar(c)->isEnabled());
    QCoreApplication::sendPostedEvents(c, qv::WM_CNCAL_SHOW);
    EXPECT_TRUE(calendar(c)->isEnabled());

    // 2024-02-10 is the lunar New Year, so the lunar year, the month and the day all begin on this
    // date.
    c->setNowDate(QDateTime(QDate(2024, 2, 10), QTime(8, 0)));
    EXPECT_EQ(calendar(c)->Date(), QDate(2024, 2, 10));
    EXPECT_EQ(lunarText(c)->text(), u"二零二四年正月初一"_s);
    EXPECT_TRUE(ganzhiText(c)->text().startsWith(u"甲辰(龙)年丙寅月"_s)) << ganzhiText(c)->text().toStdString();
    EXPECT_TRUE(ganzhiText(c)->text().endsWith(u"日"_s));
    EXPECT_EQ(starText(c)->text(), u"水瓶座   "_s);
    // The festival names come from the calendar itself, so the test does not fix them. The next
    // check makes sure the label holds more than its prefix.
    EXPECT_EQ(festivalText(c)->text(), u"节日或者纪念日："_s + calendar(c)->GetFtv(QDate(2024, 2, 10)));
    EXPECT_FALSE(calendar(c)->GetFtv(QDate(2024, 2, 10)).isEmpty()); // 春节
    EXPECT_EQ(lunarYear(c)->currentText(), u"2024"_s);
    EXPECT_EQ(lunarMonth(c)->currentText(), u"1"_s);
    EXPECT_EQ(lunarDay(c)->currentText(), u"1"_s);

    // the calendar moved by the user moves the date box; a day without festival
    // clears the text
    calendar(c)->setDate(QDate(2024, 2, 20));
    EXPECT_EQ(dateBox(c)->date(), QDate(2024, 2, 20));
    // Compares emptiness on both sides: without a festival not even the prefix may remain.
    EXPECT_EQ(calendar(c)->GetFtv(QDate(2024, 2, 20)).isEmpty(), festivalText(c)->text().isEmpty());
}

// Opened on today as its openers open it: the calendar is on today already, and
// the side panel shows today all the same.
TEST_F(CnCalTest, OpenedOnTodayTheSidePanelIsFilled)
{
    // The clock is fixed before the dialog is built, because the calendar takes its first date
    // during construction.
    qv::Clock::setFixed(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
    QPointer<TFCnCal> c = new TFCnCal;
    // The precondition of the test: setNowDate then brings no new date, so a panel filled only on
    // a date change would stay empty.
    ASSERT_EQ(calendar(c)->Date(), QDate(2024, 2, 10));
    c->setNowDate(qv::Clock::now());
    c->show();
    QCoreApplication::sendPostedEvents(c, qv::WM_CNCAL_SHOW);
    EXPECT_EQ(dateBox(c)->date(), QDate(2024, 2, 10));
    EXPECT_EQ(lunarText(c)->text(), u"二零二四年正月初一"_s);
    EXPECT_TRUE(ganzhiText(c)->text().startsWith(u"甲辰(龙)年丙寅月"_s)) << ganzhiText(c)->text().toStdString();
    EXPECT_EQ(starText(c)->text(), u"水瓶座   "_s);
    EXPECT_EQ(festivalText(c)->text(), u"节日或者纪念日："_s + calendar(c)->GetFtv(QDate(2024, 2, 10)));
    EXPECT_EQ(QStringList({lunarYear(c)->currentText(), lunarMonth(c)->currentText(), lunarDay(c)->currentText()}),
              QStringList({u"2024"_s, u"1"_s, u"1"_s}));
    // Saves a picture only when the variable names a folder; nothing is checked here.
    if (const QByteArray dir = qgetenv("QUORVIA_SHOT_DIR"); !dir.isEmpty())
        c->grab().save(QString::fromLocal8Bit(dir) + u"/cncal_opening.png"_s);
    qv::Clock::reset();
}

TEST_F(CnCalTest, LunarInput)
{
    struct Case {
        int y, m, d;
        QDate expected;   // the date box afterwards
        bool warning;
    } const cases[] = {
        {2024, 1, 1, QDate(2024, 2, 10), false},
        {2020, 4, 30, QDate(2020, 5, 22), false}, // the regular 4th month, never the leap one
        {2024, 1, 30, QDate(2026, 3, 4), true},   // that month has 29 days
        {2023, 2, 1, QDate(2023, 2, 20), false},  // 2023 has a leap 2nd month after this one
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.y) + "-" + std::to_string(k.m) + "-" + std::to_string(k.d));
        // A fresh dialog per case, so that each starts from 2026-03-04 and the refused one can be
        // seen to stay there.
        auto c = open();
        boxes->clear();
        if (k.warning)
            boxes->expect();
        chooseLunar(c, k.y, k.m, k.d);
        EXPECT_EQ(dateBox(c)->date(), k.expected);
        EXPECT_EQ(calendar(c)->Date(), k.expected);
        if (k.warning) {
            // ASSERT, because the next lines read the first recorded box and need it to exist.
            ASSERT_EQ(boxes->texts(), QStringList{u"该日期不是个合法的农历日期："_s});
            EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
            EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
        } else {
            EXPECT_TRUE(boxes->calls().empty());
        }
        delete c.data();
    }
}

TEST_F(CnCalTest, ALunarDateOfTheShownDayChangesNothing)
{
    auto c = open();
    int changes = 0;
    // Connected after open(), so the date set there is not counted.
    QObject::connect(dateBox(c), &QDateEdit::dateChanged, [&] { ++changes; });
    // 2026-03-04 is the 16th of the 1st lunar month of 2026
    chooseLunar(c, 2026, 1, 16);
    // The first lunar month of 2026 begins on 17 February; 15 days later is 4 March, the date
    // already shown.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(dateBox(c)->date(), QDate(2026, 3, 4));
}

TEST_F(CnCalTest, ThePickerAnswersTheDateAndClosesWithOk)
{
    QWidget owner;
    auto c = open(&owner, true);
    // Differs from the date set by open(), so the answer must come from the dialog's present date.
    c->setNowDate(QDateTime(QDate(1988, 8, 8), QTime(0, 0)));
    returnButton(c)->click();
    // The dialog can still be read after closing, since its deletion is only scheduled until the
    // deferred deletes are sent below.
    EXPECT_EQ(c->pickedDate(), QDate(1988, 8, 8));
    EXPECT_EQ(m_result, QDialog::Accepted);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(c.isNull()); // frees itself

    // a double click on a day does the same
    c = open(&owner, true);
    doubleClickDay(c);
    EXPECT_EQ(c->pickedDate(), QDate(2026, 3, 4));
    EXPECT_EQ(m_result, QDialog::Accepted);
}

TEST_F(CnCalTest, AnEmptyDateBoxIsRefused)
{
    QWidget owner;
    auto c = open(&owner, true);
    // The minimum date stands for an empty box.
    dateBox(c)->setDate(dateBox(c)->minimumDate());
    boxes->expect();
    returnButton(c)->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择日期！"_s});
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::None);
    // A refusal leaves no picked date and keeps the dialog open for another try.
    EXPECT_EQ(c->pickedDate(), std::nullopt);
    EXPECT_TRUE(c->isVisible());
}

TEST_F(CnCalTest, FreeStandingItHasNoReturnAndClosesWithCancel)
{
    auto c = open();
    EXPECT_FALSE(returnButton(c)->isVisible());
    EXPECT_TRUE(c->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The same double click that answers the picker must neither close the dialog nor set a result
    // here.
    doubleClickDay(c);
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(m_result, -1);
    closeButton(c)->click();
    EXPECT_EQ(m_result, QDialog::Rejected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(c.isNull());
}

} // namespace

