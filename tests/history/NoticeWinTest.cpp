// The reminder pop-up fed by the schedule window's alarm engine on a settable
// clock: due reminders listed, cleared, snoozed and dealt with; and a customer's
// contact list with the editor opened from it.
#include "Clock.h"
#include "CommList.h"
#include "ContactRecords.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "ScheduleRules.h"
#include "EditHis.h"
#include "GridKit.h"
#include "MySch.h"
#include "NoticeWin.h"
#include "HistoryOpeners.h"
#include "Openings.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The pop-up's list, found by its object name.
QTableWidget* noticeTable(const QObject* w) { return qvtest::child<QTableWidget>(w, "AdvSG_notice"); }

// Every time in these tests falls in March 2024 unless spelled out: dayAt(1, 8, 55) is 1 March
// 2024, 08:55.
QDateTime dayAt(int d, int h, int mi = 0) { return QDateTime(QDate(2024, 3, d), QTime(h, mi)); }

// Joins a real schedule window, its alarm engine and the pop-up on a fixed clock. A test stores
// reminders, moves the clock with tickAt, and reads the pop-up through the global FNoticeWin,
// which is null while there is none. The customer editor is replaced by an opener that only
// records its request.
class ReminderFixture : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The clock is fixed before the schedule window is created, so the window starts out on
        // the test's time.
        qv::Clock::setFixed(dayAt(1, 8, 0));
        // Customer 7 has a company and customer 8 has none, which covers both forms of a subject:
        // 远山贸易王芳 with the company in front, 李雷 with the name alone.
        run(u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany, mobileNo) values "
            u"(7, 1, '王芳', '远山贸易', '13800000007'), (8, 1, '李雷', '', '13900000008')"_s);
        // the pop-up is opened as the program opens it, through its registered opener
        qv::history::registerHistoryOpeners();
        // the customer editor (another subsystem) records what it was asked
        qv::registerOpener<qv::OpenCustomerEditor>([this](QWidget*, const qv::OpenCustomerEditor& o) {
            personOpened << o;
            // The flag has to be read while the opener runs, since dealing() is off again once the
            // click has returned.
            dealingSeen = FMySch && FMySch->dealing();
            return qv::OpenCustomerEditor::Result{};
        });
        // The hook is set through the class, not through a window, so it is put back to the
        // default before each test creates its own window.
        TFMySch::setNoticeHook(TFMySch::defaultNoticeHook());
        sch = new TFMySch;
    }
    void TearDown() override
    {
        // The windows go first, while openers, clock and database are still there for them; the
        // base class closes down last. Either pointer may be null by now, and deleting null does
        // nothing.
        delete FNoticeWin;
        delete sch.data();
        qv::clearOpeners();
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    void run(const QString& sql, const QVariantList& p = {}) { qv::db::run(dm->ADOConn(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(dm->ADOConn(), sql, p); }
    // A contact record of a customer with its reminder at `next`.
    qint64 contact(int customId, const QString& name, const QDateTime& next, const QString& recNo = {})
    {
        qv::history::ContactRecord r;
        r.CustomId = customId;
        r.recTime = QDate(2024, 3, 1);
        r.nextTime = next;
        r.NextContent = u"回访"_s;
        qv::history::SaveRequest req;
        // Marking the reminder as changed along with the new row asks the save to write the event
        // for nextTime as well.
        req.isNew = req.reminderChanged = true;
        req.shownName = name;
        req.today = QDate(2024, 3, 1);
        qv::history::saveContactRecord(dm->ADOConn(), r, req);
        // The serial is written straight into the row afterwards, so a test can choose it whatever
        // the save itself stored.
        if (!recNo.isEmpty())
            run(u"update S_CustomHistory set recNo = ? where CHistoryID = ?"_s, {recNo, r.CHistoryID});
        return r.CHistoryID;
    }
    // Finds the event of a contact reminder, which is marked by '1' in UserField0 and the record's
    // key as text in UserField1. Callers take 0 to mean that there is no event.
    qint64 eventOf(qint64 historyId)
    {
        return one(u"select RecordID from Events where UserField0 = '1' and UserField1 = ?"_s, {QString::number(historyId)})
            .toLongLong();
    }
    // Moves the clock and lets the alarm engine scan.
    void tickAt(const QDateTime& t)
    {
        // The time is set first because the scan compares the reminders with it. Calling tick()
        // directly spares the test from waiting for a timer.
        qv::Clock::setFixed(t);
        sch->engine()->tick();
    }
    // Gives the subjects from top to bottom, or an empty list when there is no pop-up. A row
    // without a subject item is skipped, so the result can be shorter than the table.
    QStringList subjects() const
    {
        QStringList out;
        for (int r = 0; FNoticeWin && r < noticeTable(FNoticeWin)->rowCount(); ++r)
            if (const QTableWidgetItem* i = noticeTable(FNoticeWin)->item(r, TFNoticeWin::colSubject))
                out << i->text();
        return out;
    }
    // Selects rows counted from 0, adding each to the selection so that several can be chosen at
    // once. The index uses column 1 because column 0 is hidden. selectAdvGridRow, used further
    // down, counts from 1.
    void selectRows(std::initializer_list<int> rows)
    {
        noticeTable(FNoticeWin)->clearSelection();
        for (int r : rows)
            noticeTable(FNoticeWin)->selectionModel()->select(
                noticeTable(FNoticeWin)->model()->index(r, 1),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Widgets released with deleteLater() are destroyed only when a deferred-delete event is
    // handled, which plain event processing outside a running loop does not do. Tests call this
    // before checking that a window is gone.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Turns null by itself if the window is destroyed during a test, so TearDown cannot delete it
    // twice.
    QPointer<TFMySch> sch;
    QList<qv::OpenCustomerEditor> personOpened;
    bool dealingSeen = false;
};

TEST_F(ReminderFixture, DueRemindersPopUpAndClearingThemClosesThePopUp)
{
    const qint64 a = contact(7, u"王芳"_s, dayAt(1, 9, 0));
    const qint64 b = contact(8, u"李雷"_s, dayAt(1, 9, 5));
    tickAt(dayAt(1, 8, 30)); // alarms 15 minutes ahead: nothing yet
    EXPECT_EQ(FNoticeWin, nullptr);
    // The alarms lie at 08:45 and 08:50, a quarter of an hour before each start, so both are due
    // at 08:55 and neither was at 08:30.
    tickAt(dayAt(1, 8, 55));
    ASSERT_TRUE(FNoticeWin);
    EXPECT_TRUE(FNoticeWin->isVisible());
    EXPECT_EQ(FNoticeWin->windowTitle(), u"2个提醒"_s);
    EXPECT_EQ(subjects(), (QStringList{u"远山贸易王芳：提醒您联系"_s, u"李雷：提醒您联系"_s}));
    for (int c : {0, 3, 4, 5})
        EXPECT_TRUE(noticeTable(FNoticeWin)->isColumnHidden(c)) << c;
    EXPECT_EQ(qvtest::child<QLabel>(FNoticeWin, "ST_subject")->text(), u"远山贸易王芳：提醒您联系"_s);
    EXPECT_EQ(qvtest::child<QLabel>(FNoticeWin, "ST_beginTime")->text(),
              u"开始时间: 2024-03-01 09:00:00 星期五"_s);
    EXPECT_TRUE(qvtest::child<QPushButton>(FNoticeWin, "BB_deal")->isEnabled());
    EXPECT_TRUE(qvtest::child<QPushButton>(FNoticeWin, "BB_OpenItem")->isEnabled());
    EXPECT_EQ(qvtest::child<QComboBox>(FNoticeWin, "SnoozeCombo")->count(), 20);
    EXPECT_EQ(qvtest::child<QComboBox>(FNoticeWin, "SnoozeCombo")->currentText(), u"15 分钟"_s);
    // The preselected 15 minutes come out as 900 seconds.
    EXPECT_EQ(FNoticeWin->snoozeSeconds(), 15 * 60);
    EXPECT_TRUE(qvtest::child<QAction>(FNoticeWin, "N_SendSms")->isEnabled());
    // A picture is saved only when the variable names a directory; the checks do not depend on it.
    const QByteArray dir = qgetenv("QUORVIA_SHOT_DIR");
    if (!dir.isEmpty())
        FNoticeWin->grab().save(QString::fromLocal8Bit(dir) + u"/noticewin.png"_s);

    // both selected: cleared from the bottom up, and the pop-up closes
    selectRows({0, 1});
    // This guarded copy watches the widget itself. FNoticeWin being null would show only that the
    // global was reset, not that the window was destroyed.
    QPointer<TFNoticeWin> popup = FNoticeWin;
    FNoticeWin->BB_clearClick();
    flushDeletes();
    EXPECT_TRUE(popup.isNull());
    EXPECT_EQ(FNoticeWin, nullptr);
    EXPECT_FALSE(sch->dealing());
    // Clearing switches the alarm off and keeps the event, as the eventOf checks below confirm.
    EXPECT_EQ(one(u"select count(*) from Events where AlarmSet = 1"_s).toInt(), 0);
    EXPECT_TRUE(sch->dueList().empty());
    // cleared reminders stay quiet
    tickAt(dayAt(1, 9, 30));
    EXPECT_EQ(FNoticeWin, nullptr);
    EXPECT_NE(eventOf(a), 0);
    EXPECT_NE(eventOf(b), 0);
}

// Many reminders falling due in one scan: the pop-up shows every row, in start
// order, and counts them in its caption.
TEST_F(ReminderFixture, ManyDueRemindersFillThePopUpOnceAScan)
{
    const qint64 admin = qv::sched::adminResourceId(dm->ADOConn());
    {
        // One transaction for all 300 inserts spares a commit for each, and the scan comes after
        // the commit.
        qv::db::Transaction t(dm->ADOConn());
        for (int i = 0; i < 300; ++i) {
            qv::sched::Event e;
            // Each event starts ten minutes before the previous one: number 1 at 07:00 on 1 March,
            // number 300 at 05:10 on 28 February. Insertion order is thus the reverse of start
            // order, and the list can only pass if it is sorted.
            e.StartTime = dayAt(1, 7, 0).addSecs(-qint64(i) * 600);
            e.EndTime = e.StartTime.addSecs(1800);
            e.ResourceID = admin;
            e.Description = u"待办事项 %1"_s.arg(i + 1);
            qv::sched::insertEvent(dm->ADOConn(), e);
        }
        t.commit();
    }
    tickAt(dayAt(1, 8, 0));
    ASSERT_TRUE(FNoticeWin);
    EXPECT_EQ(FNoticeWin->windowTitle(), u"300个提醒"_s);
    EXPECT_EQ(noticeTable(FNoticeWin)->rowCount(), 300);
    const QStringList s = subjects();
    EXPECT_EQ(s.front(), u"待办事项 300"_s); // the earliest start first
    EXPECT_EQ(s.back(), u"待办事项 1"_s);
    // the next minute: the same rows again
    tickAt(dayAt(1, 8, 1));
    // A second scan must refill the table and not append to it, which would give 600 rows.
    EXPECT_EQ(noticeTable(FNoticeWin)->rowCount(), 300);
    EXPECT_EQ(FNoticeWin->windowTitle(), u"300个提醒"_s);
    if (const QByteArray dir = qgetenv("QUORVIA_SHOT_DIR"); !dir.isEmpty()) {
        FNoticeWin->resize(640, 420);
        FNoticeWin->grab().save(QString::fromLocal8Bit(dir) + u"/notice_many.png"_s);
    }
}

TEST_F(ReminderFixture, ClearingOneOfSeveralKeepsTheOthers)
{
    contact(7, u"王芳"_s, dayAt(1, 9, 0));
    contact(8, u"李雷"_s, dayAt(1, 9, 5));
    contact(8, u"李雷"_s, dayAt(1, 9, 10));
    tickAt(dayAt(1, 9, 0));
    ASSERT_EQ(subjects().size(), 3);
    // The middle row is chosen, so the remaining ones lie on both sides of the removed one.
    selectRows({1});
    FNoticeWin->BB_clearClick();
    EXPECT_EQ(FNoticeWin->windowTitle(), u"2个提醒"_s);
    EXPECT_EQ(FNoticeWin->reminderCount(), 2);
    // Only the cleared event lost its alarm; the other two are still armed in the database.
    EXPECT_EQ(one(u"select count(*) from Events where AlarmSet = 1"_s).toInt(), 2);
    // "全部清除" answered no changes nothing; yes clears every row
    boxes->answer(qv::MbResult::No);
    FNoticeWin->BB_clearAllClick();
    // Exactly one question has been asked so far, so clearing the single row before it went
    // through without one.
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要清除所有提醒吗？"_s});
    EXPECT_EQ(FNoticeWin->reminderCount(), 2);
    boxes->answer(qv::MbResult::Yes);
    FNoticeWin->BB_clearAllClick();
    flushDeletes();
    EXPECT_EQ(FNoticeWin, nullptr);
    EXPECT_EQ(one(u"select count(*) from Events where AlarmSet = 1"_s).toInt(), 0);
}

// Snoozing away the last row hides the pop-up and keeps the window, whereas clearing the last row
// destroys it. The same window, with its chosen snooze time, comes back when the alarm is due
// again.
TEST_F(ReminderFixture, SnoozeHidesTheLastRowUntilItIsDueAgain)
{
    contact(7, u"王芳"_s, dayAt(1, 9, 0));
    tickAt(dayAt(1, 9, 0));
    ASSERT_TRUE(FNoticeWin);
    qvtest::child<QComboBox>(FNoticeWin, "SnoozeCombo")->setCurrentIndex(19); // 1 周
    // One week is 604800 seconds.
    EXPECT_EQ(FNoticeWin->snoozeSeconds(), 7 * 86400);
    FNoticeWin->BB_pauseClick();
    ASSERT_TRUE(FNoticeWin);
    EXPECT_FALSE(FNoticeWin->isVisible());
    EXPECT_EQ(FNoticeWin->reminderCount(), 0);
    // Seven days from 1 March 09:00 give 8 March 09:00. The clock and the reminder's start are the
    // same moment here, so the value fits either as the base.
    EXPECT_EQ(one(u"select SnoozeTime from Events"_s).toString(), u"2024-03-08 09:00:00"_s);
    EXPECT_FALSE(sch->dealing());

    // One minute before the snooze runs out nothing may show; the scan at 09:01 brings the row
    // back.
    tickAt(dayAt(8, 8, 59));
    EXPECT_FALSE(FNoticeWin->isVisible());
    tickAt(dayAt(8, 9, 1));
    EXPECT_TRUE(FNoticeWin->isVisible());
    EXPECT_EQ(subjects(), QStringList{u"远山贸易王芳：提醒您联系"_s});
    // the choice stays for the life of the window
    EXPECT_EQ(qvtest::child<QComboBox>(FNoticeWin, "SnoozeCombo")->currentText(), u"1 周"_s);
}

TEST_F(ReminderFixture, DealingOpensTheContactListOrTheCustomer)
{
    const qint64 rec = contact(7, u"王芳"_s, dayAt(1, 9, 0), u"0000002"_s);
    // A null time gives this record no reminder. It is there to be the second row of the contact
    // list.
    contact(7, u"王芳"_s, QDateTime(), u"0000001"_s);
    // Special reminders and memos share the table with contact records; the list must leave both
    // out, so its row count stays at 2.
    run(u"insert into S_CustomHistory (CustomId, recNo) values (7, 'notice'), (7, 'remark')"_s);
    tickAt(dayAt(1, 9, 0));
    ASSERT_TRUE(FNoticeWin);
    bool seen = false;
    // The click below blocks in a modal dialog, so the checks are queued beforehand and run inside
    // the dialog's own event loop. The reject() at the end lets the click return.
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<TFCommList*>(QApplication::activeModalWidget());
        ASSERT_TRUE(list);
        seen = true;
        EXPECT_EQ(list->windowTitle(), u"联系记录"_s);
        EXPECT_EQ(list->customId(), 7);
        EXPECT_EQ(qvtest::child<QLabel>(list, "lblCustom")->text(), u"王芳历史联系记录："_s);
        EXPECT_EQ(qvtest::child<qv::grid::GridView>(list, "DBGE_slave_grid")->model()->rowCount(), 2);
        EXPECT_TRUE(sch->dealing());
        list->reject();
    });
    FNoticeWin->BB_dealClick();
    // A failed ASSERT leaves only the lambda, and the lambda might never find the list; this flag
    // proves that the checks were reached.
    EXPECT_TRUE(seen);
    EXPECT_FALSE(sch->dealing());

    // the other kinds open the customer editor through its opener
    run(u"insert into S_CustomHistory (CHistoryID, CustomId, recNo) values (90, 8, 'notice')"_s);
    // For kinds 3 and 2 the key is the customer's own number. For kind 4 it is the key of a
    // history row, so 90 has to be looked up and leads to customer 8.
    const struct {
        const char16_t* kind;
        const char16_t* key;
        int customId;
        int otherPage;
    } cases[] = {
        {u"3", u"8", 8, -1},
        {u"2", u"7", 7, -1},
        {u"4", u"90", 8, 1}, // the special reminders' page
    };
    for (const auto& c : cases) {
        personOpened.clear();
        // Rows are put in by hand, which tests the choice by kind without having to produce such
        // events. The fourth cell is the kind and the fifth the key.
        FNoticeWin->fillRows({{u"1"_s, u"x"_s, u"y"_s, QString::fromUtf16(c.kind), QString::fromUtf16(c.key), u"z"_s}});
        FNoticeWin->selectAdvGridRow(1);
        FNoticeWin->BB_dealClick();
        // Stops here unless the opener was called exactly once, as the checks below read the first
        // entry.
        ASSERT_EQ(personOpened.size(), 1) << QString::fromUtf16(c.kind).toStdString();
        EXPECT_EQ(personOpened[0].customId, c.customId) << QString::fromUtf16(c.kind).toStdString();
        EXPECT_EQ(personOpened[0].caption, u"客户信息编辑"_s);
        EXPECT_EQ(personOpened[0].otherPage, c.otherPage);
        EXPECT_FALSE(personOpened[0].incall); // modal
        EXPECT_TRUE(dealingSeen);
    }
    // a birthday row cannot open its event; a row without key cannot be dealt with
    FNoticeWin->fillRows({{u"1"_s, u"x"_s, u"y"_s, u"2"_s, u"7"_s, u"z"_s}, {u"2"_s, u"x"_s, u"y"_s, QString(), QString(), u"z"_s}});
    // The two buttons depend on different things: the birthday row has a key but no event to open,
    // while the second row has an event but neither kind nor key to deal with.
    FNoticeWin->selectAdvGridRow(1);
    EXPECT_FALSE(qvtest::child<QPushButton>(FNoticeWin, "BB_OpenItem")->isEnabled());
    FNoticeWin->selectAdvGridRow(2);
    EXPECT_FALSE(qvtest::child<QPushButton>(FNoticeWin, "BB_deal")->isEnabled());
    EXPECT_TRUE(qvtest::child<QPushButton>(FNoticeWin, "BB_OpenItem")->isEnabled());

    // a reminder whose contact record was deleted opens nothing
    run(u"delete from S_CustomHistory where CHistoryID = ?"_s, {rec});
    personOpened.clear();
    FNoticeWin->fillRows({{u"1"_s, u"x"_s, u"y"_s, u"1"_s, QString::number(rec), u"z"_s}});
    FNoticeWin->selectAdvGridRow(1);
    FNoticeWin->BB_dealClick(); // a modal list here would never return
    EXPECT_TRUE(personOpened.isEmpty());
}

// The pop-up follows what is written elsewhere (another window, SQL on the program's
// connection): each write, in a transaction, changes the rows shown after the commit;
// the row the user is on stays current while it is there. A reminder that left stays
// away at the next scan; the last one leaving hides the pop-up.
TEST_F(ReminderFixture, PopUpFollowsTheRemindersAsStored)
{
    const qint64 a = contact(7, u"王芳"_s, dayAt(1, 9, 0));
    const qint64 b = contact(8, u"李雷"_s, dayAt(1, 9, 5));
    const qint64 admin = qv::sched::adminResourceId(dm->ADOConn());
    qv::sched::Event plain;
    plain.StartTime = dayAt(1, 9, 10);
    plain.EndTime = plain.StartTime.addSecs(1800);
    plain.ResourceID = admin;
    plain.Description = u"盘点"_s;
    plain.AlarmSet = true;
    // A plain event with no customer behind it; its key is kept because two of the writes below
    // change it directly.
    const qint64 c = qv::sched::insertEvent(dm->ADOConn(), plain);
    tickAt(dayAt(1, 9, 0));
    ASSERT_TRUE(FNoticeWin);
    ASSERT_EQ(subjects(), (QStringList{u"远山贸易王芳：提醒您联系"_s, u"李雷：提醒您联系"_s, u"盘点"_s}));
    FNoticeWin->selectAdvGridRow(3); // the user is on 盘点

    // The writes build on each other, so the expected lists shrink from three rows to none.
    // eventOf(b) is worked out while the table is built, before any write has removed that event.
    const struct {
        const char* what;
        QString sql;
        QVariantList params;
        QStringList shown;
    } writes[] = {
        {"edited", u"update Events set Description = '盘点仓库' where RecordID = ?"_s, {c},
         {u"远山贸易王芳：提醒您联系"_s, u"李雷：提醒您联系"_s, u"盘点仓库"_s}},
        {"deleted", u"delete from Events where RecordID = ?"_s, {eventOf(b)},
         {u"远山贸易王芳：提醒您联系"_s, u"盘点仓库"_s}},
        {"its customer deleted", u"delete from S_CustomInfo where CustomId = 7"_s, {}, {u"盘点仓库"_s}},
        {"its alarm off", u"update Events set AlarmSet = 0 where RecordID = ?"_s, {c}, {}},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        {
            // The inner block ends the transaction before events are processed, so the pop-up
            // reads the committed state.
            qv::db::Transaction t(dm->ADOConn());
            run(w.sql, w.params);
            t.commit();
        }
        // No scan takes place in this loop. Handling the pending events is what lets the pop-up
        // learn of the write.
        QCoreApplication::processEvents();
        ASSERT_TRUE(FNoticeWin);
        EXPECT_EQ(FNoticeWin->reminderCount(), w.shown.size());
        // With nothing left the pop-up is only hidden, and there is no current row whose label
        // could be compared.
        if (w.shown.isEmpty()) {
            EXPECT_FALSE(FNoticeWin->isVisible());
            continue;
        }
        EXPECT_EQ(subjects(), w.shown);
        EXPECT_EQ(FNoticeWin->windowTitle(), u"%1个提醒"_s.arg(w.shown.size()));
        // The user's row is the last one in every list that is not empty, even after the rows
        // above it have gone.
        EXPECT_EQ(qvtest::child<QLabel>(FNoticeWin, "ST_subject")->text(), w.shown.constLast())
            << "the row the user was on stays current";
    }
    EXPECT_TRUE(sch->dueList().empty()) << "the schedule window's due list let them go too";
    // The first reminder left the list because its customer was deleted, yet its event is still
    // stored.
    EXPECT_NE(eventOf(a), 0);
}

TEST_F(ReminderFixture, RebuildReplacesThePopUpMinimised)
{
    contact(7, u"王芳"_s, dayAt(1, 9, 0));
    tickAt(dayAt(1, 9, 0));
    // Held by a guarded pointer, since reOpen() puts a new window into FNoticeWin and the old one
    // must be seen to go.
    QPointer<TFNoticeWin> first = FNoticeWin;
    ASSERT_TRUE(first);
    sch->reOpen();
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(FNoticeWin);
    EXPECT_TRUE(FNoticeWin->isMinimized());
    EXPECT_EQ(FNoticeWin->windowTitle(), u"1个提醒"_s);
    // with an empty due list the new pop-up stays hidden
    sch->engine()->clearDueList();
    sch->reOpen();
    flushDeletes();
    ASSERT_TRUE(FNoticeWin);
    EXPECT_FALSE(FNoticeWin->isVisible());
}

TEST_F(ReminderFixture, BirthdaySmsFillsTheRecipientsForTheGroupSend)
{
    int sends = 0;
    // Stands in for the group send window and counts its openings, so the click returns at once
    // and only the prepared recipients are left to check.
    qvtest::fakeOpening<qv::OpenGroupSend>([&](QWidget*, const QVariantMap&) {
        ++sends;
    });
    // The rows go to the pop-up directly, without the alarm engine. The middle one is a contact
    // reminder of kind 1: it is selected along with the two birthdays but must add no recipient.
    auto* w = TFNoticeWin::present({{u"1"_s, u"王芳的生日"_s, u"[今日寿星]"_s, u"2"_s, u"7"_s, u"z"_s},
                                     {u"2"_s, u"联系"_s, u"y"_s, u"1"_s, u"5"_s, u"z"_s},
                                     {u"3"_s, u"李雷的生日"_s, u"[明日寿星]"_s, u"2"_s, u"8"_s, u"z"_s}},
                                    false);
    EXPECT_TRUE(qvtest::child<QAction>(w, "N_SendSms")->isEnabled());
    selectRows({0, 1, 2});
    w->N_SendSmsClick();
    EXPECT_EQ(sends, 1);
    // The inner query sorts the names so that the joined text does not depend on the order in
    // which they were inserted.
    EXPECT_EQ(one(u"select group_concat(CustomName, ',') from (select CustomName from Temp_Ready_sms order by CustomName)"_s)
                  .toString(),
              u"李雷,王芳"_s);
}

// Reuses the reminder set-up unchanged; the separate name only groups the contact list tests.
class CommListFixture : public ReminderFixture {};

TEST_F(CommListFixture, NewestSerialFirstAndTheEditorReloadsTheList)
{
    // The keys do not follow the serials: key 2 has serial 10 and key 6 has serial 7, so sorting
    // by key would give a different order. Rows 3 and 4 are no contact records and row 5 belongs
    // to another customer, which leaves 10, 7 and 3.
    run(u"insert into S_CustomHistory (CHistoryID, CustomId, recNo, recSubject, nextTime) values "
        u"(1, 7, '0000003', '第三', null), (2, 7, '0000010', '第十', '2024-03-05 09:00:00'), "
        u"(3, 7, 'notice', '特别提醒', null), (4, 7, 'remark', '备忘', null), (5, 8, '0000011', '别人的', null), "
        u"(6, 7, '0000007', '第七', null)"_s);
    TFCommList list;
    list.setCusomInf(7, u"王芳"_s);
    qv::grid::SqlPageModel* m = qvtest::child<qv::grid::GridView>(&list, "DBGE_slave_grid")->model();
    QStringList order;
    for (int r = 0; r < m->rowCount(); ++r)
        order << m->value(r, u"recSubject"_s).toString();
    EXPECT_EQ(order, (QStringList{u"第十"_s, u"第七"_s, u"第三"_s}));
    QStringList titles;
    for (const qv::grid::Column& c : m->columns())
        titles << c.caption;
    EXPECT_EQ(titles, (QStringList{u"记录编号"_s, u"记录时间"_s, u"经办人"_s, u"处理意见"_s, u"已处理"_s, u"记录摘要"_s,
                                   u"下次联系时间"_s, u"下次联系内容"_s}));

    // Row 1, counted from 0, is the record with serial 0000007 and key 6, which the editor must
    // then show.
    qvtest::child<qv::grid::GridView>(&list, "DBGE_slave_grid")->setCurrentRow(1);
    bool edited = false;
    // Queued before the click for the same reason as in the dealing test: the editor is modal and
    // holds up the caller until it closes.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFEditHis*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), u"客户交流记录编辑"_s);
        EXPECT_TRUE(qvtest::child<QLabel>(d, "lblNotice1")->isVisible());
        EXPECT_EQ(qvtest::child<QLineEdit>(d, "DBE_recNo")->text(), u"0000007"_s);
        qvtest::typeInto(qvtest::child<qv::ui::DateBox>(d, "cxDBDE_next"), u"2024-04-01 10:00"_s);
        boxes->expect();
        d->BB_saveClick();
        edited = true;
    });
    list.BB_editCommClick();
    ASSERT_TRUE(edited);
    qvtest::pumpEvents(); // the save's change notice
    // The reload must keep the user on the edited record and not jump back to the top.
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(&list, "DBGE_slave_grid")->currentRow(), 1);
    EXPECT_EQ(m->value(1, u"nextTime"_s).toString(), u"2024-04-01 10:00:00"_s);
    // The new time reached the schedule too, as an event filed under key 6, although this record
    // had no reminder before.
    EXPECT_EQ(one(u"select StartTime from Events where UserField0 = '1' and UserField1 = '6'"_s).toString(),
              u"2024-04-01 10:00:00"_s);

    // a customer without records: an empty list, and the button does nothing
    TFCommList empty;
    empty.setCusomInf(8000, u"无人"_s);
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(&empty, "DBGE_slave_grid")->model()->rowCount(), 0);
    // No timer is waiting to close a dialog here, so the click returning at all already shows that
    // none was opened.
    empty.BB_editCommClick();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
