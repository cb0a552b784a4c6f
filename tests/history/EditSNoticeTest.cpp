// The special-reminder editor driven offscreen: the lunar boxes following the date
// and setting it, the perpetual calendar's date, the refusals, a save with its
// event, a failed save and closing without a question.
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "EditSNotice.h"
#include "Openings.h"
#include "ScheduleRules.h"
#include "WindowOpeners.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives TFEditSNotice on a fixture database holding customer 7, with today fixed at 2025-06-15.
// The window links one date box with three lunar boxes, so the tests enter a date and read the
// lunar side, then pick lunar values and read the date. Saving needs a date and a mode and writes
// two rows, the reminder in S_CustomHistory and its event in Events, which the tests read back by
// SQL. Unlike a contact record's window, this one stays open after a save and can save again.
class EditSNoticeWindow : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2025, 6, 15), QTime(10, 0)));
        run(u"insert into S_CustomInfo (CustomId, nodeId, CustomName) values (7, 1, '王芳')"_s);
    }
    void TearDown() override
    {
        delete w.data();
        // The calendar test registers a lambda that refers to one of its own locals, so the opener
        // must not stay registered after the test.
        qv::clearOpeners();
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    void run(const QString& sql, const QVariantList& p = {}) { qv::db::run(dm->ADOConn(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(dm->ADOConn(), sql, p); }
    void openNew()
    {
        w = new TFEditSNotice;
        w->setCustomId(7);
        w->BB_appendClick();
        w->show();
    }
    template <class T>
    T* c(const char* name) { return qvtest::child<T>(w, name); }
    qv::ui::DateBox* dateBox() { return c<qv::ui::DateBox>("cxDBDE_birth"); }
    // Gives year, month and day in that order. cbbHZDay has a capital Z where the other two names
    // do not, and object names are matched by case.
    QStringList lunarBoxes()
    {
        return {c<QComboBox>("cbbHzYear")->currentText(), c<QComboBox>("cbbHzMonth")->currentText(),
                c<QComboBox>("cbbHZDay")->currentText()};
    }
    // Picks an entry from a lunar box's drop-down as the user does.
    void pick(const char* box, const QString& text)
    {
        QComboBox* b = c<QComboBox>(box);
        const int i = b->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        b->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is sent by hand.
        emit b->activated(i);
    }
    // For a text that is not in the list findText gives -1, which leaves the box without a
    // selection.
    void chooseMode(const QString& mode)
    {
        QComboBox* b = c<QComboBox>("cbbBirhAlarm");
        b->setCurrentIndex(b->findText(mode));
    }
    void save() { c<QPushButton>("BB_save")->click(); }

    QPointer<TFEditSNotice> w;
};

TEST_F(EditSNoticeWindow, TheLunarBoxesFollowTheDateAndSetIt)
{
    openNew();
    EXPECT_EQ(w->windowTitle(), u"特别提醒"_s);
    EXPECT_EQ(c<QLineEdit>("DBCB_customId")->text(), u"王芳"_s);
    EXPECT_TRUE(c<QLineEdit>("DBCB_customId")->isReadOnly());
    EXPECT_EQ(c<QComboBox>("cbbHzYear")->count(), 199);
    EXPECT_EQ(c<QSpinBox>("cxDBSE_preDay")->maximum(), 31);

    qvtest::typeInto(dateBox(), u"2024-02-10"_s);
    // 10 February 2024 is the Chinese New Year, hence month 1, day 1.
    EXPECT_EQ(lunarBoxes(), (QStringList{u"2024"_s, u"1"_s, u"1"_s}));

    // the mid-autumn festival of 2025
    pick("cbbHzYear", u"2025"_s);
    pick("cbbHzMonth", u"8"_s);
    pick("cbbHZDay", u"15"_s);
    EXPECT_EQ(dateBox()->date(), QDate(2025, 10, 6));
    // The picks moved the date and the boxes follow the date, so the round trip must end on the
    // same lunar day.
    EXPECT_EQ(lunarBoxes(), (QStringList{u"2025"_s, u"8"_s, u"15"_s}));
    qvtest::shot(w, "editsnotice");

    // the first month of 2024 has 29 days
    pick("cbbHzYear", u"2024"_s);
    pick("cbbHzMonth", u"1"_s);
    // Only year and month were picked, so day 15 stays: New Year on 10 February plus 14 days is 24
    // February.
    const QDate before = dateBox()->date();
    EXPECT_EQ(before, QDate(2024, 2, 24)); // lunar 2024-1-15
    boxes->expect();
    // pick() needs the entry to exist, so 30 is offered even in a month of 29 days and the refusal
    // comes after the choice.
    pick("cbbHZDay", u"30"_s);
    EXPECT_EQ(boxes->texts(), QStringList{u"该日期不是个合法的农历日期："_s});
    EXPECT_EQ(dateBox()->date(), before);
}

TEST_F(EditSNoticeWindow, ThePerpetualCalendarHandsItsDateBack)
{
    // Stays empty if the opener is not called, so the check below also proves the call.
    std::optional<QDate> shownDay;
    // Takes the place of the calendar window: it notes the date it was opened with and hands back
    // a fixed day at once.
    qv::registerOpener<qv::OpenPerpetualCalendar>([&](QWidget*, const qv::OpenPerpetualCalendar& o) {
        shownDay = o.date;
        return qv::OpenPerpetualCalendar::Result{.picked = QDate(2025, 9, 1)};
    });
    openNew();
    qvtest::typeInto(dateBox(), u"2025-08-20"_s);
    c<QPushButton>("btnCnCal")->click();
    EXPECT_EQ(shownDay, QDate(2025, 8, 20));
    EXPECT_EQ(dateBox()->date(), QDate(2025, 9, 1));
    // The seventh lunar month of 2025 begins on 23 August, so 1 September is its 10th day.
    EXPECT_EQ(lunarBoxes(), (QStringList{u"2025"_s, u"7"_s, u"10"_s}));
}

TEST_F(EditSNoticeWindow, ASaveNeedsADateAndAModeThenStoresTheReminderWithItsEvent)
{
    openNew();
    // The date is checked before the mode: with both missing, the one message is about the date.
    boxes->expect();
    save();
    EXPECT_EQ(boxes->texts(), QStringList{u"请填写提醒日期。"_s});
    boxes->clear();
    qvtest::typeInto(dateBox(), u"2020-03-01"_s);
    boxes->expect();
    save();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择提醒类型。"_s});
    // Neither refused attempt may leave a row behind.
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 0);

    boxes->clear();
    chooseMode(u"每年公历提醒"_s);
    c<QLineEdit>("DBE_subject")->setText(u"开业纪念"_s);
    c<QPlainTextEdit>("DBMemo1")->setPlainText(u"打电话祝贺"_s);
    boxes->expect();
    save();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_TRUE(w->isVisible());
    // The window stays open, so saved() is how a successful save can be told from outside.
    EXPECT_TRUE(w->saved());
    QSqlQuery q = qv::db::run(dm->ADOConn(), u"select CHistoryID, recNo, CustomId, whoDo, howDo, recSubject, "
                                             u"recContent, isDone, recTime from S_CustomHistory"_s);
    ASSERT_TRUE(q.next());
    const qint64 id = q.value(0).toLongLong();
    // Reminders share the table with contact records and are told apart by this word in recNo.
    EXPECT_EQ(q.value(1).toString(), u"notice"_s);
    EXPECT_EQ(q.value(2).toInt(), 7);
    // For a reminder whoDo holds the mode and howDo the number of days in advance, as text.
    EXPECT_EQ(q.value(3).toString(), u"每年公历提醒"_s);
    EXPECT_EQ(q.value(4).toString(), u"0"_s);
    EXPECT_EQ(q.value(5).toString(), u"开业纪念"_s);
    EXPECT_EQ(q.value(6).toString(), u"打电话祝贺"_s);
    EXPECT_EQ(q.value(7).toInt(), 1);
    EXPECT_EQ(q.value(8).toString(), u"2025-06-15 00:00:00"_s);
    EXPECT_FALSE(q.next());
    QSqlQuery e = qv::db::run(dm->ADOConn(), u"select UserField0, StartTime, Description from Events "
                                             u"where UserField1 = ?"_s,
                              {QString::number(id)});
    ASSERT_TRUE(e.next());
    EXPECT_EQ(e.value(0).toString(), u"5"_s);
    // A yearly reminder goes to its next occurrence: 1 March 2025 is already past on 15 June 2025,
    // so 2020-03-01 becomes 2026-03-01.
    EXPECT_EQ(e.value(1).toString(), u"2026-03-01 00:01:00"_s);
    EXPECT_EQ(e.value(2).toString(), u"王芳：开业纪念[每年公历提醒]"_s);

    // saved again from the same window: the same row, the event replaced
    chooseMode(u"只提醒一次"_s);
    boxes->clear();
    boxes->expect();
    save();
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 1);
    // group_concat joins the marks of the events in the table, so a lone '4' shows that the yearly
    // event marked '5' is gone. The single reminder gets its event although its date lies in 2020.
    EXPECT_EQ(one(u"select group_concat(UserField0) from Events"_s).toString(), u"4"_s);

    c<QPushButton>("bb_exit")->click();
    // Closing reports Accepted once a save has succeeded, and Rejected without one.
    EXPECT_EQ(w->result(), QDialog::Accepted);
}

TEST_F(EditSNoticeWindow, AFailedEventWriteStoresNothingAndSaysSo)
{
    // The trigger refuses the event and not the reminder row. Zero rows in both tables afterwards
    // mean the two writes succeed or fail together.
    run(u"create trigger refuse before insert on Events begin select raise(abort, 'disk full'); end"_s);
    openNew();
    qvtest::typeInto(dateBox(), u"2025-07-01"_s);
    chooseMode(u"只提醒一次"_s);
    boxes->expect();
    save();
    EXPECT_EQ(boxes->texts(), QStringList{u"无法保存特别提醒。\n\r\n\r保存出错。"_s});
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 0);
    EXPECT_EQ(one(u"select count(*) from Events"_s).toInt(), 0);
    EXPECT_FALSE(w->saved());

    // the same input saves once the store takes it
    run(u"drop trigger refuse"_s);
    boxes->clear();
    boxes->expect();
    save();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 1);
    EXPECT_EQ(one(u"select count(*) from Events"_s).toInt(), 1);
}

TEST_F(EditSNoticeWindow, ClosingAfterEditsStoresNothingAndAsksNothing)
{
    openNew();
    qvtest::typeInto(dateBox(), u"2025-07-01"_s);
    chooseMode(u"每年农历提醒"_s);
    c<QLineEdit>("DBE_subject")->setText(u"未保存"_s);
    c<QPushButton>("bb_exit")->click();
    EXPECT_EQ(w->result(), QDialog::Rejected);
    // The typed changes are dropped without a question.
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 0);
    EXPECT_EQ(one(u"select count(*) from Events"_s).toInt(), 0);
}

TEST_F(EditSNoticeWindow, AStoredReminderOpensWithItsValuesAndLunarDate)
{
    // 17 September 2024 is the Mid-Autumn Festival, the 15th of the eighth lunar month, and howDo
    // '5' must appear as five days in advance.
    run(u"insert into S_CustomHistory (CHistoryID, CustomId, recNo, whoDo, howDo, nextTime, recSubject, recTime, "
        u"isDone) values (40, 7, 'notice', '每年农历提醒', '5', '2024-09-17 00:00:00', '中秋', "
        u"'2024-01-01 00:00:00', 1)"_s);
    w = new TFEditSNotice;
    ASSERT_TRUE(w->EditState(40));
    EXPECT_EQ(c<QComboBox>("cbbBirhAlarm")->currentText(), u"每年农历提醒"_s);
    EXPECT_EQ(c<QSpinBox>("cxDBSE_preDay")->value(), 5);
    EXPECT_EQ(lunarBoxes(), (QStringList{u"2024"_s, u"8"_s, u"15"_s}));
    EXPECT_EQ(c<QLineEdit>("DBCB_customId")->text(), u"王芳"_s);
    // An id without a row is reported by the return value.
    EXPECT_FALSE(w->EditState(41));
}

} // namespace
