// Special reminders and memos below their windows: the event a reminder becomes
// for each repeat mode, its replacement when the mode changes, and saves that keep
// nothing when a part fails.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "NoticeRules.h"
#include "ScheduleRules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace qv::history;

namespace {

// Gives each test a database holding customer 7, the owner of the reminders and memos saved here.
// The tests hand today's date to the save calls themselves, so their results don't depend on the
// day they are run.
class NoticeRules : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, as the insert below works on the connection reached through
        // dm.
        DatabaseTest::SetUp();
        run(u"insert into S_CustomInfo (CustomId, nodeId, CustomName) values (7, 1, '王芳')"_s);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    void run(const QString& sql, const QVariantList& p = {}) { qv::db::run(db(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    // Builds a reminder that has not been saved: CHistoryID is left alone, so the first save
    // inserts a row and hands back its key. The advance is a number of days held as text.
    static ContactRecord reminder(const QString& mode, const QDate& date, int advance = 0)
    {
        ContactRecord r;
        r.CustomId = 7;
        r.recTime = QDate(2025, 1, 2);
        r.whoDo = mode;
        r.nextTime = QDateTime(date, QTime(0, 0));
        r.howDo = QString::number(advance);
        r.recSubject = u"结婚纪念日"_s;
        r.recContent = u"送花"_s;
        return r;
    }
    // The reminder events of a key, as (kind, start).
    std::vector<qv::sched::Event> eventsOf(qint64 key)
    {
        std::vector<qv::sched::Event> out;
        // UserField1 holds the key as text, hence the conversion. The kind is not filtered, so an
        // event of an earlier mode left behind under the same key would be counted too.
        QSqlQuery q = qv::db::run(db(), u"select RecordID from Events where UserField1 = ? order by RecordID"_s,
                                  {QString::number(key)});
        while (q.next())
            out.push_back(*qv::sched::loadEvent(db(), q.value(0).toLongLong()));
        return out;
    }
};

// Runs both yearly modes through one table of dates. The start must be the first anniversary on or
// after today, while the stored row keeps the original date.
TEST_F(NoticeRules, EachYearlyModeStartsAtItsNextAnniversaryNeverInThePast)
{
    const QString solar = QString::fromUtf16(kNoticeYearlySolar);
    const QString lunar = QString::fromUtf16(kNoticeYearlyLunar);
    struct Case {
        const char* what;
        QString mode;
        QDate date;
        QDate today;
        QDate expected;
        QString hzDate;
    };
    // An anniversary falling today still counts: 15 June 2020 seen on 15 June 2025 starts that
    // same day, while 1 March has passed and moves on to 2026. A 29 February falls back to the
    // 28th in a short year. The lunar text keeps the year of the entered date, so 10 February 2024
    // gives 2024-1-1 although the event starts in 2026.
    const Case cases[] = {
        {"solar day passed this year", solar, QDate(2020, 3, 1), QDate(2025, 6, 15), QDate(2026, 3, 1), {}},
        {"solar day today", solar, QDate(2020, 6, 15), QDate(2025, 6, 15), QDate(2025, 6, 15), {}},
        {"solar day later this year", solar, QDate(2020, 12, 1), QDate(2025, 6, 15), QDate(2025, 12, 1), {}},
        {"29 February in a year without it", solar, QDate(2024, 2, 29), QDate(2025, 1, 10), QDate(2025, 2, 28), {}},
        {"29 February passed, next year has none", solar, QDate(2024, 2, 29), QDate(2025, 3, 1), QDate(2026, 2, 28),
         {}},
        // the spring festival 2025 was on 29 January: next one 17 February 2026
        {"lunar day passed this year", lunar, QDate(2024, 2, 10), QDate(2025, 6, 15), QDate(2026, 2, 17),
         u"2024-1-1"_s},
        // the mid-autumn festival 2025: 6 October
        {"lunar day later this year", lunar, QDate(2024, 9, 17), QDate(2025, 6, 15), QDate(2025, 10, 6),
         u"2024-8-15"_s},
    };
    // The rows of earlier cases stay in the database; looking events up by the new key keeps the
    // cases apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactRecord r = reminder(c.mode, c.date, 3);
        saveSpecialReminder(db(), r, u"王芳"_s, c.today);
        const auto events = eventsOf(r.CHistoryID);
        ASSERT_EQ(events.size(), 1u);
        const qv::sched::Event& e = events.front();
        EXPECT_EQ(e.kind(), u"5"_s);
        // Yearly events begin at 00:01, unlike one-time ones, which begin at the entered midnight.
        EXPECT_EQ(e.StartTime, QDateTime(c.expected, QTime(0, 1)));
        EXPECT_EQ(e.EndTime, QDateTime(c.expected, QTime(0, 30)));
        EXPECT_EQ(e.lunarText(), c.hzDate);
        EXPECT_EQ(e.Description, u"王芳：结婚纪念日["_s + c.mode + u"]"_s);
        EXPECT_EQ(e.Note, u"送花"_s);
        // Three days ahead become 4320 minutes.
        EXPECT_EQ(e.advanceMinutes(), 3 * 24 * 60);
        // Lunar reminders carry the same repeat code as solar ones; the lunar text checked above
        // is what tells them apart.
        EXPECT_EQ(e.RepeatCode, qv::sched::rcYearlyByDate);
        // the row keeps the date as entered
        EXPECT_EQ(one(u"select nextTime from S_CustomHistory where CHistoryID = ?"_s, {r.CHistoryID}).toString(),
                  qv::db::toDbText(QDateTime(c.date, QTime(0, 0))));
    }
}

// With an advance of 0 days a one-time reminder still alarms 15 minutes early. Its description has
// no mode in brackets, and its kind is 4 where the yearly modes give 5.
TEST_F(NoticeRules, AOneTimeReminderIsHalfAnHourWithAnAlarmAQuarterBefore)
{
    ContactRecord r = reminder(QString::fromUtf16(kNoticeOnce), QDate(2025, 7, 1), 0);
    saveSpecialReminder(db(), r, u"王芳"_s, QDate(2025, 6, 15));
    EXPECT_EQ(one(u"select recNo from S_CustomHistory where CHistoryID = ?"_s, {r.CHistoryID}).toString(), u"notice"_s);
    const auto events = eventsOf(r.CHistoryID);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind(), u"4"_s);
    EXPECT_EQ(events[0].StartTime, QDateTime(QDate(2025, 7, 1), QTime(0, 0)));
    EXPECT_EQ(events[0].EndTime, QDateTime(QDate(2025, 7, 1), QTime(0, 30)));
    EXPECT_EQ(events[0].advanceMinutes(), 15);
    EXPECT_EQ(events[0].Description, u"王芳：结婚纪念日"_s);
    EXPECT_EQ(events[0].RepeatCode, qv::sched::rcNone);
}

TEST_F(NoticeRules, ChangingTheModeReplacesTheEventOfTheKey)
{
    ContactRecord r = reminder(QString::fromUtf16(kNoticeYearlyLunar), QDate(2024, 9, 17), 2);
    saveSpecialReminder(db(), r, u"王芳"_s, QDate(2025, 6, 15));
    // A second reminder of the same customer shows that the replacement goes by record key and not
    // by customer.
    ContactRecord other = reminder(QString::fromUtf16(kNoticeYearlySolar), QDate(2024, 9, 17));
    saveSpecialReminder(db(), other, u"王芳"_s, QDate(2025, 6, 15));
    const qint64 id = r.CHistoryID;
    r.whoDo = QString::fromUtf16(kNoticeOnce);
    // CHistoryID is set from the first save, so this one updates the row and swaps the yearly
    // event for a one-time event.
    saveSpecialReminder(db(), r, u"王芳"_s, QDate(2025, 6, 15));
    EXPECT_EQ(r.CHistoryID, id);
    const auto events = eventsOf(id);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind(), u"4"_s);
    // Two rows: the changed reminder and the other one, with none added by the second save.
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 2);
    // the other reminder keeps its event
    EXPECT_EQ(eventsOf(other.CHistoryID).size(), 1u);
}

TEST_F(NoticeRules, AFailingEventWriteKeepsNeitherRowNorEvent)
{
    // The trigger makes every insert into Events fail, which stops the save at its event part and
    // surfaces as a DbError.
    run(u"create trigger refuse before insert on Events begin select raise(abort, 'disk full'); end"_s);
    ContactRecord r = reminder(QString::fromUtf16(kNoticeYearlySolar), QDate(2024, 5, 1));
    EXPECT_THROW(saveSpecialReminder(db(), r, u"王芳"_s, QDate(2025, 6, 15)), qv::db::DbError);
    // The key has to be back at 0 after a failed insert, or the next save of the same record would
    // try to update a row that does not exist. The save after the trigger is dropped relies on
    // this.
    EXPECT_EQ(r.CHistoryID, 0);
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 0);
    EXPECT_EQ(one(u"select count(*) from Events"_s).toInt(), 0);

    // a stored reminder changed: the row keeps what it had, the old event stays
    run(u"drop trigger refuse"_s);
    saveSpecialReminder(db(), r, u"王芳"_s, QDate(2025, 6, 15));
    run(u"create trigger refuse before insert on Events begin select raise(abort, 'disk full'); end"_s);
    // The change is made on a copy, so r keeps the key for the checks that follow.
    ContactRecord changed = r;
    changed.recSubject = u"改了"_s;
    changed.whoDo = QString::fromUtf16(kNoticeOnce);
    EXPECT_THROW(saveSpecialReminder(db(), changed, u"王芳"_s, QDate(2025, 6, 15)), qv::db::DbError);
    EXPECT_EQ(one(u"select recSubject from S_CustomHistory where CHistoryID = ?"_s, {r.CHistoryID}).toString(),
              u"结婚纪念日"_s);
    // One event of kind 5 means that the old event survived the failed replacement.
    ASSERT_EQ(eventsOf(r.CHistoryID).size(), 1u);
    EXPECT_EQ(eventsOf(r.CHistoryID)[0].kind(), u"5"_s);
}

TEST_F(NoticeRules, AMemoIsInsertedOnceAndThenUpdatedInPlace)
{
    ContactRecord m;
    m.CustomId = 7;
    m.recTime = QDate(2025, 6, 15);
    m.recSubject = u"报价"_s;
    saveMemo(db(), m);
    const qint64 id = m.CHistoryID;
    // A positive key marks the memo as stored; the second save depends on it to update instead of
    // insert.
    ASSERT_GT(id, 0);
    m.recSubject = u"第二次报价"_s;
    // A path with a space and Chinese characters has to come back unchanged.
    m.NextContent = u"/home/u/报价 单.txt"_s;
    saveMemo(db(), m);
    EXPECT_EQ(m.CHistoryID, id);
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 1);
    QSqlQuery q = qv::db::run(db(), u"select recNo, recSubject, NextContent from S_CustomHistory"_s);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"remark"_s);
    EXPECT_EQ(q.value(1).toString(), u"第二次报价"_s);
    EXPECT_EQ(q.value(2).toString(), u"/home/u/报价 单.txt"_s);
    // Memos put nothing in the schedule, neither on insert nor on update.
    EXPECT_EQ(one(u"select count(*) from Events"_s).toInt(), 0);
}

TEST_F(NoticeRules, AnUpdateNeverWritesARowOfAnotherKind)
{
    ContactRecord contact;
    contact.CustomId = 7;
    contact.recNo = u"0000001"_s;
    SaveRequest req;
    req.isNew = true;
    req.today = QDate(2025, 6, 15);
    saveContactRecord(db(), contact, req);
    // The copy carries the key of a stored contact record, so both saves below take the update
    // path against a row that is neither memo nor reminder, and must throw.
    ContactRecord m = contact;
    m.recSubject = u"覆盖"_s;
    EXPECT_THROW(saveMemo(db(), m), qv::db::DbError);
    EXPECT_THROW(saveSpecialReminder(db(), m, u"王芳"_s, QDate(2025, 6, 15)), qv::db::DbError);
    // The contact was saved without a subject; an empty one here shows that neither refused save
    // got its text into the row.
    EXPECT_TRUE(one(u"select recSubject from S_CustomHistory"_s).toString().isEmpty());
}

} // namespace
