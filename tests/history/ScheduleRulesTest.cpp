// The calendar store's reminder rules: replacing reminder events, alarm advance
// and all-day rule, the due scan, clearing and snoozing, lunar anniversaries and
// the pop-up texts.
#include "AlarmEngine.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "ScheduleRules.h"
#include "TavoCalendar.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace qv::sched;

// GoogleTest picks up PrintTo by the namespace of the printed type; with it a failed comparison
// shows a date as 2024-03-01 instead of raw bytes.
static void PrintTo(const QDate& t, std::ostream* os) { *os << t.toString(Qt::ISODate).toStdString(); }
// QStringList is a list type of Qt's own namespace, if Qt was built with one, so the overload has
// to be declared there to be found.
QT_BEGIN_NAMESPACE
static void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(u'|').toStdString(); }
QT_END_NAMESPACE

namespace {

QDateTime when(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// Fixture of the calendar store tests: the clock stands at 2024-03-01 09:00 until a test moves it,
// and admin is the resource that the stored reminders belong to. Tests store through add(), which
// takes the same way as the program's saves, and go to the tables directly where they need a state
// that add() can't produce.
class Schedule : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        db = dm->ADOConn();
        qv::Clock::setFixed(when(2024, 3, 1, 9, 0));
        admin = adminResourceId(db);
    }
    void TearDown() override
    {
        // The fixed time is global to the program, so it must not leak into tests that run after
        // this one.
        qv::Clock::reset();
        db = QSqlDatabase();
        DatabaseTest::TearDown();
    }
    // Stores a half-hour reminder through doMyEvent and returns its event id. It replaces an
    // earlier one of the same origin, so tests that need several events side by side give each its
    // own key. preDays 0 means the 15-minute default advance, not an alarm at the start itself.
    qint64 add(const QString& kind, const QString& key, const QDateTime& begin, int preDays = 0,
               const QString& hz = {})
    {
        ReminderArgs a;
        a.sFlag = kind;
        a.sKeyId = key;
        a.sDescription = u"提醒 "_s + kind + u"/"_s + key;
        a.sNote = u"备注"_s;
        a.hzDate = hz;
        a.beginTime = begin;
        a.endTime = begin.addSecs(30 * 60);
        a.checkboxState = true;
        a.iPreMin = preDays;
        return doMyEvent(db, a, qv::Clock::today());
    }
    // Lists the stored events as kind/key, such as 4/13, sorted as text, so that a test can
    // compare the whole table with a plain list.
    QStringList originsLeft()
    {
        QStringList out;
        QSqlQuery q = qv::db::run(db, u"select UserField0 || '/' || UserField1 from Events order by 1"_s);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QSqlDatabase db;
    int admin = 0;
};

TEST_F(Schedule, AdminResourceAndIdsFromRecordIds)
{
    EXPECT_EQ(admin, 1);
    // The counter row doesn't exist until an id is first asked for.
    EXPECT_EQ(qv::db::scalar(db, u"select count(*) from RecordIDS"_s).toInt(), 0);
    const qint64 a = add(u"1"_s, u"5"_s, when(2024, 3, 2, 10));
    const qint64 b = add(u"1"_s, u"6"_s, when(2024, 3, 2, 10));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // The counter holds the last id given out, 2 here, not the next one.
    EXPECT_EQ(qv::db::scalar(db, u"select EventID from RecordIDS"_s).toInt(), 2);
    EXPECT_EQ(getNextID(db, u"resources"_s), 2); // seeded from the largest resource id, 1
}

TEST_F(Schedule, RecordIdsSeededFromLargestIdsInUse)
{
    // Written past the store, so the counter knows nothing of id 41 until it is seeded; the next
    // event must then get 42.
    qv::db::run(db, u"insert into Events (RecordID, StartTime, EndTime, ResourceID) values (41, ?, ?, 1)"_s,
                {u"2024-01-01 00:00:00"_s, u"2024-01-01 00:30:00"_s});
    seedRecordIds(db);
    seedRecordIds(db); // a second call leaves the row alone
    EXPECT_EQ(qv::db::scalar(db, u"select count(*) from RecordIDS"_s).toInt(), 1);
    EXPECT_EQ(add(u"3"_s, u"9"_s, when(2024, 5, 1)), 42);
}

// Replacing removes the old reminder by kind and key; a special reminder's key
// removes both special kinds (once and yearly), but never a birthday or service
// end of a customer whose id equals that key.
TEST_F(Schedule, ReplacingRemovesTheEventsOfItsOrigin)
{
    // Each case names the reminder being replaced and the origins that must survive out of the six
    // inserted below. Kind 4 with key 12 takes 4/12 and 5/12 away but leaves 4/13, whose key
    // differs. Kind 3 with key 13 matches nothing, so the six remain.
    const struct {
        const char16_t* kind;
        const char16_t* key;
        QStringList left;
    } cases[] = {
        {u"4", u"12", {u"1/13"_s, u"2/12"_s, u"3/12"_s, u"4/13"_s}},
        {u"5", u"12", {u"1/13"_s, u"2/12"_s, u"3/12"_s, u"4/13"_s}},
        {u"1", u"13", {u"2/12"_s, u"3/12"_s, u"4/12"_s, u"4/13"_s, u"5/12"_s}},
        {u"2", u"12", {u"1/13"_s, u"3/12"_s, u"4/12"_s, u"4/13"_s, u"5/12"_s}},
        {u"3", u"13", {u"1/13"_s, u"2/12"_s, u"3/12"_s, u"4/12"_s, u"4/13"_s, u"5/12"_s}},
        // the key is a value, never SQL
        {u"2", u"12' or '1'='1", {u"1/13"_s, u"2/12"_s, u"3/12"_s, u"4/12"_s, u"4/13"_s, u"5/12"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.kind).toStdString() + "/" + QString::fromUtf16(c.key).toStdString());
        {
            // Empties the table and fills it afresh for each case, since the case before has
            // removed some of the rows.
            qv::db::Transaction t(db);
            qv::db::run(db, u"delete from Events"_s);
            // Incremented before use, so the six rows get the ids 101 to 106.
            int id = 100;
            for (const char16_t* o : {u"1/13", u"2/12", u"3/12", u"4/12", u"4/13", u"5/12"}) {
                const QStringList p = QString::fromUtf16(o).split(u'/');
                qv::db::run(db, u"insert into Events (RecordID, ResourceID, UserField0, UserField1) values (?, 1, ?, ?)"_s,
                            {++id, p[0], p[1]});
            }
            t.commit();
        }
        // checkboxState is not set here: the call only removes, and so returns 0 instead of a new
        // event id.
        ReminderArgs r;
        r.sFlag = QString::fromUtf16(c.kind);
        r.sKeyId = QString::fromUtf16(c.key);
        r.sDescription = r.sNote = u"清除"_s;
        EXPECT_EQ(doMyEvent(db, r, qv::Clock::today()), 0);
        EXPECT_EQ(originsLeft(), c.left);
    }
}

TEST_F(Schedule, ReplacingIsOneTransaction)
{
    add(u"1"_s, u"7"_s, when(2024, 4, 1, 10));
    ReminderArgs r;
    r.sFlag = u"1"_s;
    r.sKeyId = u"7"_s;
    r.beginTime = when(2024, 4, 2, 10);
    r.endTime = r.beginTime; // refused: the end must be later than the start
    r.checkboxState = true;
    EXPECT_THROW(doMyEvent(db, r, qv::Clock::today()), qv::db::DbError);
    // The old reminder is still there, so its removal was undone together with the refused insert.
    EXPECT_EQ(originsLeft(), QStringList{u"1/7"_s});
    // A depth of 0 means the throw left no transaction open, which later saves on this connection
    // would otherwise end up inside.
    EXPECT_EQ(qv::db::Transaction::depth(db), 0);
}

// Many reminders at once store what one at a time stores, or nothing.
TEST_F(Schedule, ReplacingManyStoresTheSameRowsOrNone)
{
    // Like the fixture's add(), but only builds the arguments, so the same list can go through
    // doMyEvent one by one and through doMyEvents at once.
    const auto args = [](const QString& kind, const QString& key, const QDateTime& begin, bool add, int days) {
        ReminderArgs a;
        a.sFlag = kind;
        a.sKeyId = key;
        a.sDescription = u"提醒 "_s + kind + u"/"_s + key;
        a.sNote = u"备注"_s;
        a.beginTime = begin;
        a.endTime = begin.addSecs(29 * 60);
        a.checkboxState = add;
        a.iPreMin = days;
        return a;
    };
    // Covers the different outcomes in one list: two plain additions, a removal without a
    // replacement, and a yearly special reminder that takes the place of a one-time one with the
    // same key.
    const std::vector<ReminderArgs> list{args(u"2"_s, u"7"_s, when(2024, 5, 1, 0, 1), true, 3),
                                         args(u"3"_s, u"7"_s, when(2024, 6, 1, 7), true, 0),
                                         args(u"2"_s, u"8"_s, when(2024, 7, 1, 0, 1), false, 0),
                                         args(u"5"_s, u"9"_s, when(2024, 8, 1, 9), true, 0)};
    // Reads each event as one comma-joined line. RecordID has to stay the first column, because
    // withoutIds cuts off exactly the first field.
    const auto stored = [this] {
        QStringList out;
        QSqlQuery q = qv::db::run(db, u"select RecordID, StartTime, EndTime, ResourceID, Description, Notes, "
                                      "AlarmAdvance, AlarmAdvanceType, RepeatCode, RepeatRangeEnd, UserField0, "
                                      "UserField1 from Events order by RecordID"_s);
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < 12; ++c)
                row.append(q.value(c).toString());
            out.append(row.join(u','));
        }
        return out;
    };
    // Puts the same two events back before each run. The id counter isn't reset with them, so the
    // new ids go on rising from run to run.
    const auto reset = [this] {
        qv::db::run(db, u"delete from Events"_s);
        add(u"2"_s, u"8"_s, when(2024, 3, 5, 0, 1)); // removed by the third
        add(u"4"_s, u"9"_s, when(2024, 3, 6, 9));    // a special reminder of the fourth's key
    };
    reset();
    for (const ReminderArgs& a : list)
        doMyEvent(db, a, qv::Clock::today());
    const QStringList oneByOne = stored();
    // 2/7, 3/7 and 5/9 remain: 2/8 was removed and 4/9 replaced. Without this check two empty
    // results would also compare equal.
    ASSERT_EQ(oneByOne.size(), 3);
    reset();
    doMyEvents(db, list, qv::Clock::today());
    QStringList many = stored();
    // the ids run on from the counter in both ways: compare without them
    const auto withoutIds = [](QStringList rows) {
        // section(',', 1) keeps what follows the first comma, so "5,2024-05-01..." loses its id
        // and keeps the rest.
        for (QString& r : rows)
            r = r.section(u',', 1);
        return rows;
    };
    EXPECT_EQ(withoutIds(many), withoutIds(oneByOne));

    // a refused event leaves every event as it was
    reset();
    const QStringList before = stored();
    std::vector<ReminderArgs> bad = list;
    // The refused reminder is the last of the list, so the test also shows that the good ones
    // before it leave no trace.
    bad.back().endTime = bad.back().beginTime;
    EXPECT_THROW(doMyEvents(db, bad, qv::Clock::today()), qv::db::DbError);
    // Compared with the ids this time: the old rows must be untouched, not removed and stored
    // again.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(qv::db::Transaction::depth(db), 0);
}

// Advance in days or the 15-minute default; the all-day rule; the yearly kinds.
TEST_F(Schedule, ReminderEventFields)
{
    // Without days the advance is 15 minutes, so 14:30 alarms at 14:15 and midnight at 23:45 the
    // day before; with 3 days the time of day stays and the date goes back from 6 to 3 May. Kind 1
    // is all-day only when it starts at exactly 00:00, one minute later it isn't, while kinds 2 to
    // 5 are all-day at whatever hour they start. Kinds 2 and 5 repeat yearly (code 6) up to
    // 2054-12-30; the others carry zeroDate() as their range end.
    const struct {
        const char16_t* kind;
        QDateTime begin;
        int preDays;
        int adv, advType;
        QDateTime alarmFrom;
        bool allDay;
        int repeat;
        QDateTime rangeEnd;
    } cases[] = {
        {u"1", when(2024, 5, 6, 14, 30), 0, 15, advMinutes, when(2024, 5, 6, 14, 15), false, 0, zeroDate()},
        {u"1", when(2024, 5, 6, 0, 0), 0, 15, advMinutes, when(2024, 5, 5, 23, 45), true, 0, zeroDate()},
        {u"1", when(2024, 5, 6, 0, 1), 0, 15, advMinutes, when(2024, 5, 5, 23, 46), false, 0, zeroDate()},
        {u"1", when(2024, 5, 6, 14, 30), 3, 3, advDays, when(2024, 5, 3, 14, 30), false, 0, zeroDate()},
        {u"2", when(2024, 5, 6, 0, 1), 3, 3, advDays, when(2024, 5, 3, 0, 1), true, 6, when(2054, 12, 30)},
        {u"3", when(2024, 5, 6, 9, 0), 0, 15, advMinutes, when(2024, 5, 6, 8, 45), true, 0, zeroDate()},
        {u"4", when(2024, 5, 6, 9, 0), 1, 1, advDays, when(2024, 5, 5, 9, 0), true, 0, zeroDate()},
        {u"5", when(2024, 5, 6, 0, 1), 0, 15, advMinutes, when(2024, 5, 5, 23, 46), true, 6, when(2054, 12, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.kind).toStdString() + " " + c.begin.toString(Qt::ISODate).toStdString());
        const qint64 id = add(QString::fromUtf16(c.kind), u"1"_s, c.begin, c.preDays, u""_s);
        const auto ev = loadEvent(db, id);
        // Stops the test here if the event is missing, as the lines below dereference it.
        ASSERT_TRUE(ev);
        EXPECT_EQ(ev->AlarmAdv, c.adv);
        EXPECT_EQ(ev->AlarmAdvType, c.advType);
        EXPECT_EQ(ev->alarmMoment(), c.alarmFrom);
        EXPECT_EQ(ev->AllDayEvent, c.allDay);
        EXPECT_EQ(ev->RepeatCode, c.repeat);
        EXPECT_EQ(ev->RepeatRangeEnd, c.rangeEnd);
        EXPECT_TRUE(ev->AlarmSet);
        EXPECT_EQ(ev->Category, 0);
        EXPECT_EQ(ev->ResourceID, admin);
        EXPECT_EQ(ev->SnoozeTime, zeroDate());
        EXPECT_EQ(ev->Note, u"备注"_s);
        // due from the alarm moment on, not a minute before
        auto dueIds = [&](const QDateTime& now) {
            // Only the ids are collected, so one comparison shows both which events are due and
            // that no other is.
            std::vector<qint64> ids;
            for (const Event& e : dueEvents(db, admin, now))
                ids.push_back(e.RecordID);
            return ids;
        };
        EXPECT_EQ(dueIds(c.alarmFrom.addSecs(-60)), std::vector<qint64>{});
        EXPECT_EQ(dueIds(c.alarmFrom), std::vector<qint64>{id});
        // The next case may have another kind, and storing that wouldn't replace this event; left
        // in place, it could turn up in the next case's due scan.
        qv::db::run(db, u"delete from Events"_s);
    }
}

// Each event stands for one reason to be in the scan or out of it, seen at 09:00 and again at
// 09:15. The list comes back by start time, not by alarm time or id.
TEST_F(Schedule, DueScanFindsEveryArmedEventOfTheResource)
{
    const qint64 past = add(u"1"_s, u"1"_s, when(2024, 2, 1, 10));          // long due, never cleared
    const qint64 soon = add(u"1"_s, u"2"_s, when(2024, 3, 1, 9, 10));       // 15 minutes ahead
    // Its alarm moment is 09:15: missing from the first scan, present from the first possible
    // minute in the second.
    const qint64 later = add(u"1"_s, u"3"_s, when(2024, 3, 1, 9, 30));      // not yet
    // Seven days before 5 March is 27 February, so it is due although its start is still four days
    // off.
    const qint64 byDays = add(u"2"_s, u"4"_s, when(2024, 3, 5, 0, 1), 7);   // seven days ahead
    const qint64 snoozed = add(u"1"_s, u"5"_s, when(2024, 3, 1, 8, 0));
    const qint64 cleared = add(u"4"_s, u"6"_s, when(2024, 3, 1, 8, 0));
    const qint64 otherRes = add(u"1"_s, u"7"_s, when(2024, 3, 1, 8, 0));
    ASSERT_TRUE(snoozeEvent(db, snoozed, when(2024, 3, 1, 9, 5)));
    ASSERT_TRUE(clearEvent(db, cleared));
    // add() stores for the admin resource only, so the event is moved to another one by hand. It
    // would be due otherwise, which shows that the scan filters by resource.
    qv::db::run(db, u"update Events set ResourceID = 99 where RecordID = ?"_s, {otherRes});
    std::vector<qint64> ids;
    for (const Event& e : dueEvents(db, admin, when(2024, 3, 1, 9, 0)))
        ids.push_back(e.RecordID);
    EXPECT_EQ(ids, (std::vector<qint64>{past, soon, byDays}));
    ids.clear();
    for (const Event& e : dueEvents(db, admin, when(2024, 3, 1, 9, 15)))
        ids.push_back(e.RecordID);
    // The snoozed event joins once 09:05 has passed, and takes its place by its start of 08:00,
    // ahead of the one at 09:10.
    EXPECT_EQ(ids, (std::vector<qint64>{past, snoozed, soon, later, byDays}));
}

TEST_F(Schedule, ClearingMovesRepeatingEventsToTheirNextOccurrence)
{
    // An event with a next occurrence moves there with its length kept and its alarm on; one
    // without stays where it is with the alarm off. Daily on 10 March with a range ending that day
    // has no next, as 11 March is outside. Yearly by day number keeps the day of the year: 1 March
    // 2024 is day 61, which is 2 March in 2025. Monthly by date falls back to the month's last
    // day, 31 January to 29 February. A lunar yearly event always comes out at 00:01, even from
    // 09:00.
    const struct {
        const char* name;
        int repeat;
        QDateTime start, end;
        QString lunar;
        QDateTime rangeEnd;
        bool alarm;
        QDateTime newStart, newEnd;
    } cases[] = {
        {"one-off stays, alarm off", 0, when(2024, 3, 1, 10), when(2024, 3, 1, 10, 30), {}, zeroDate(), false,
         when(2024, 3, 1, 10), when(2024, 3, 1, 10, 30)},
        {"every n days has no next", 7, when(2024, 3, 1, 10), when(2024, 3, 1, 10, 30), {}, zeroDate(), false,
         when(2024, 3, 1, 10), when(2024, 3, 1, 10, 30)},
        {"yearly solar", 6, when(2024, 2, 29, 0, 1), when(2024, 2, 29, 0, 30), {}, when(2054, 12, 30), true,
         when(2025, 2, 28, 0, 1), when(2025, 2, 28, 0, 30)},
        {"yearly lunar 8-15", 6, when(2024, 9, 17, 0, 1), when(2024, 9, 17, 0, 30), u"1985-8-15"_s, when(2054, 12, 30), true,
         when(2025, 10, 6, 0, 1), when(2025, 10, 6, 0, 30)},
        {"yearly lunar from a later hour", 6, when(2024, 9, 17, 9, 0), when(2024, 9, 17, 9, 30), u"1985-8-15"_s,
         when(2054, 12, 30), true, when(2025, 10, 6, 0, 1), when(2025, 10, 6, 0, 30)},
        {"yearly past its range", 6, when(2054, 12, 1, 0, 1), when(2054, 12, 1, 0, 30), {}, when(2054, 12, 30), false,
         when(2054, 12, 1, 0, 1), when(2054, 12, 1, 0, 30)},
        {"daily", 1, when(2024, 3, 10, 23, 50), when(2024, 3, 11, 0, 20), {}, zeroDate(), true, when(2024, 3, 11, 23, 50),
         when(2024, 3, 12, 0, 20)},
        {"daily on its last day", 1, when(2024, 3, 10, 8), when(2024, 3, 10, 9), {}, when(2024, 3, 10), false,
         when(2024, 3, 10, 8), when(2024, 3, 10, 9)},
        {"weekly", 2, when(2024, 3, 1, 8), when(2024, 3, 1, 9), {}, zeroDate(), true, when(2024, 3, 8, 8), when(2024, 3, 8, 9)},
        // 2024-03-07 is the Thursday of week 1 of March; week 1 of April holds 4 April
        {"monthly by weekday", 3, when(2024, 3, 7, 8), when(2024, 3, 7, 9), {}, zeroDate(), true, when(2024, 4, 4, 8),
         when(2024, 4, 4, 9)},
        {"monthly by date", 4, when(2024, 1, 31, 8), when(2024, 1, 31, 9), {}, zeroDate(), true, when(2024, 2, 29, 8),
         when(2024, 2, 29, 9)},
        {"yearly by day number", 5, when(2024, 3, 1, 8), when(2024, 3, 1, 9), {}, zeroDate(), true, when(2025, 3, 2, 8),
         when(2025, 3, 2, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Event e;
        e.StartTime = c.start;
        e.EndTime = c.end;
        e.ResourceID = admin;
        e.RepeatCode = c.repeat;
        e.RepeatRangeEnd = c.rangeEnd;
        // The lunar date travels in UserField[4]; where it is filled, the yearly step follows the
        // lunar calendar instead of the solar one.
        e.UserField[4] = c.lunar;
        const qint64 id = insertEvent(db, e);
        ASSERT_TRUE(clearEvent(db, id));
        const auto after = loadEvent(db, id);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->AlarmSet, c.alarm);
        EXPECT_EQ(after->StartTime, c.newStart);
        EXPECT_EQ(after->EndTime, c.newEnd);
    }
    // An id without an event is reported by false, not by an exception.
    EXPECT_FALSE(clearEvent(db, 999));
    EXPECT_FALSE(snoozeEvent(db, 999, when(2024, 3, 1, 10)));
}

// A lunar 30th that the month lacks falls on its 29th: lunar 2024 and 2025 both
// have a 29-day twelfth month.
TEST(LunarAnniversary, NlToGl)
{
    // Only month and day of the lunar text count, its year doesn't. A search starting on the
    // anniversary finds that very day with next 0 and the following lunar year's with next 1: from
    // 2024-09-17 they are 2024-09-17 and 2025-10-06. Text that can't be read, or a day too far
    // ahead, gives NoDate().
    const struct {
        QDate from;
        const char16_t* hz;
        int next;
        QDate expected;
    } cases[] = {
        {QDate(2024, 9, 1), u"1985-8-15", 0, QDate(2024, 9, 17)},
        {QDate(2024, 9, 17), u"1985-8-15", 0, QDate(2024, 9, 17)},
        {QDate(2024, 9, 18), u"1985-8-15", 0, QDate(2025, 10, 6)}, // passed: the next lunar year
        {QDate(2024, 9, 17), u"1985-8-15", 1, QDate(2025, 10, 6)},
        {QDate(2025, 1, 1), u"1990-12-30", 0, QDate(2025, 1, 28)},
        {QDate(2025, 1, 1), u"1990-12-30", 1, QDate(2026, 2, 16)},
        {QDate(2025, 1, 29), u"1990-12-30", 0, QDate(2026, 2, 16)},
        {QDate(2024, 2, 9), u"1990-12-30", 0, QDate(2024, 2, 9)}, // lunar 2023 has the 30th
        {QDate(2024, 2, 10), u"1990-12-30", 0, QDate(2025, 1, 28)},
        {QDate(2024, 9, 1), u"bad", 0, TTavoCalendar::NoDate()},
        {QDate(2099, 12, 1), u"1985-8-15", 1, TTavoCalendar::NoDate()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.hz).toStdString() + " from " + c.from.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(nlToGl(c.from, QString::fromUtf16(c.hz), c.next), c.expected);
    }
}

TEST(LunarText, GLToNL)
{
    int y = 0, m = 0, d = 0;
    // 10 February 2024 is the lunar New Year, so the text and the three numbers must turn over to
    // the new year together.
    EXPECT_EQ(gLToNL(QDate(2024, 2, 10), &y, &m, &d), u"二零二四年正月初一(属龙)"_s);
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(gLToNL(QDate(2024, 9, 17), &y, &m, &d), u"二零二四年八月十五(属龙)"_s);
    // Out of the calendar's reach the text is empty and the year is set to 0, not left at the 2024
    // of the call before. Month and day may be left out of the call.
    EXPECT_EQ(gLToNL(QDate(1800, 1, 1), &y), QString());
    EXPECT_EQ(y, 0);
}

TEST(ReminderTexts, DealMin)
{
    const QDateTime now = when(2024, 3, 1, 12, 0);
    // Time gone by is cut down to whole units: 25 hours ago is 1 day, and 1439 minutes ago is
    // still 23 hours. Time ahead is cut down below a day, 90 minutes to 1 hour, but from 1440
    // minutes on one day is added: exactly 1440 minutes ahead already reads as 2 days, and so do
    // 25 hours.
    const struct {
        qint64 minutes; // of the moment, from now
        const char16_t* text;
    } cases[] = {
        {90, u"距现在还有 1 小时"},  {-25 * 60, u"已过期 1 天"}, {25 * 60, u"距现在还有 2 天"},
        {0, u"距现在还有 0 分钟"},   {59, u"距现在还有 59 分钟"}, {-30, u"已过期 30 分钟"},
        {-3 * 1440 - 5, u"已过期 3 天"}, {-1439, u"已过期 23 小时"}, {1440, u"距现在还有 2 天"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dealMin(now, now.addSecs(c.minutes * 60)), QString::fromUtf16(c.text)) << c.minutes;
}

TEST(ReminderTexts, WeekdaysAndMonthWeeks)
{
    EXPECT_EQ(ToCnWeek(QDate(2024, 3, 3)), u"星期日"_s);
    EXPECT_EQ(ToCnWeek(QDate(2024, 3, 4)), u"星期一"_s);
    EXPECT_EQ(ToCnWeek(QDate(2024, 3, 9)), u"星期六"_s);
    // Weekdays run from 1 for Monday to 7 for Sunday. In these months week 1 is the one holding
    // the first Thursday, so it may begin in the month before or leave the month's first days to
    // that month's last week. A week number that doesn't occur, such as 9, gives an invalid date.
    const struct {
        int y, m, week, weekday;
        QDate expected;
    } cases[] = {
        {2024, 3, 1, 4, QDate(2024, 3, 7)},  // March 2024 begins on a Friday: week 1 is 4..10
        {2024, 3, 1, 1, QDate(2024, 3, 4)},
        {2024, 3, 4, 7, QDate(2024, 3, 31)},
        {2024, 5, 5, 5, QDate(2024, 5, 31)}, // May begins on Wednesday: week 1 is Apr 29..May 5
        {2024, 4, 5, 5, QDate(2024, 5, 31)}, // April has no Friday of week 5: tried in May
        {2024, 1, 9, 1, QDate()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getMyWeekDate(c.y, c.m, c.week, c.weekday), c.expected) << c.y << "-" << c.m << " w" << c.week;
    // 1 March 2024 is a Friday in the week of 26 February to 3 March. The Thursday of that week is
    // in February, so the day counts as February's week 5.
    EXPECT_EQ(weekOfTheMonth(QDate(2024, 3, 1)).month, 2); // before week 1 of March
    EXPECT_EQ(weekOfTheMonth(QDate(2024, 3, 1)).week, 5);
}

TEST(ReminderTexts, RepeatTextsAndNoticeRows)
{
    Event e;
    e.RecordID = 8;
    // A Thursday in week 1 of March, so one event supplies the weekday, week, day and time that
    // the texts below are made of.
    e.StartTime = when(2024, 3, 7, 14, 5);
    e.EndTime = e.StartTime.addSecs(1800);
    // An all-day event leaves the time out of its text. The comparison is exact, down to the
    // spaces, which differ between the two texts of code 3.
    const struct {
        int code;
        bool allDay;
        const char16_t* text;
    } cases[] = {
        {0, false, u""},
        {1, true, u"每天提醒"},
        {1, false, u"每天 14时5分 提醒"},
        {2, true, u"每周 星期四 提醒"},
        {3, false, u"每月第 1周的 星期四 14时5分 提醒"},
        {3, true, u"每月第 1 周的 星期四 提醒"},
        {4, true, u"每月第 7 天提醒"},
        {6, true, u"每年 3月7日 提醒"},
        {6, false, u"每年 3月7日 14时5分 提醒"},
        {7, true, u"每隔 3 天提醒"},
    };
    // Used in the text of code 7 alone; the other codes must ignore it.
    e.CustInterval = 3;
    for (const auto& c : cases) {
        e.RepeatCode = c.code;
        e.AllDayEvent = c.allDay;
        EXPECT_EQ(repeatText(e), QString::fromUtf16(c.text)) << c.code;
    }
    // the pop-up's rows
    const QDateTime now = when(2024, 3, 7, 12, 0);
    e.RepeatCode = 1;
    e.AllDayEvent = true;
    e.Description = u"回访"_s;
    e.UserField[0] = u"1"_s;
    e.UserField[1] = u"33"_s;
    // The row is made up of id, description, time text with the repeat text in brackets, kind,
    // key, and start with weekday. From 12:00 to 14:05 are 125 minutes, cut down to 2 hours.
    EXPECT_EQ(noticeRow(e, now, false), (QStringList{u"8"_s, u"回访"_s, u"距现在还有 2 小时(每天提醒)"_s, u"1"_s, u"33"_s,
                                                   u"2024-03-07 14:05:00 星期四"_s}));
    e.RepeatCode = 6;
    e.UserField[0] = u"2"_s;
    e.Description = u"张三的生日"_s;
    // What counts is the time to the start, not the date: two hours before it the row speaks of
    // tomorrow's birthday, and 55 minutes after it of today's, although both moments are on 7
    // March.
    EXPECT_EQ(noticeRow(e, now, false)[2], u"[明日寿星]"_s);
    // With the last argument true the same event gets the time left and its birthday date instead
    // of the short label.
    EXPECT_EQ(noticeRow(e, now, true)[2], u"距现在还有 2 小时(生日提醒：3月7日)"_s);
    EXPECT_EQ(noticeRow(e, when(2024, 3, 7, 15, 0), false)[2], u"[今日寿星]"_s);
    EXPECT_EQ(noticeRow(e, when(2024, 3, 9, 15, 0), false)[2], u"已经过了 2 天"_s);
    // 3 days and 2 hours ahead read as 4 days, by the same added day as in dealMin.
    EXPECT_EQ(noticeRow(e, when(2024, 3, 4, 12, 0), false)[2], u"距现在还有 4 天"_s);
    e.Description = u"续费"_s;
    EXPECT_EQ(noticeRow(e, when(2024, 3, 4, 12, 0), false)[2], u"距现在还有 4 天"_s); // no repeat text for yearly reminders
}

TEST(AlertGate, HeldBack)
{
    // One of the three conditions is enough to hold the alert back; it goes out only if none of
    // them applies.
    const struct {
        bool dealing;
        bool scheduleInFront;
        bool login;
        bool held;
    } cases[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
        {false, false, true, true},   {true, true, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alertHeldBack(c.dealing, c.scheduleInFront, c.login), c.held)
            << c.dealing << c.scheduleInFront << c.login;
}

// The engine alerts at the minute an event falls due; while held back nothing
// joins the due list, and the next minute alerts.
TEST_F(Schedule, EngineAlertsAtTheNextMinuteAfterBeingHeldBack)
{
    // With the default 15 minutes its alarm moment is 09:02, one minute after the first tick.
    const qint64 id = add(u"1"_s, u"2"_s, when(2024, 3, 1, 9, 17));
    AlarmEngine engine(db, admin);
    bool held = false;
    int shown = 0;
    // Captures held by reference, so the test can change the answer between ticks without touching
    // the engine.
    engine.heldBack = [&] { return held; };
    engine.notify = [&] { ++shown; };
    qv::Clock::setFixed(when(2024, 3, 1, 9, 1));
    EXPECT_EQ(engine.tick(), 0);
    qv::Clock::advance(60 * 1000); // 09:02: due, but the schedule window is in front
    held = true;
    // tick() still counts the due event while held back; only the due list and the pop-up are left
    // alone.
    EXPECT_EQ(engine.tick(), 1);
    EXPECT_TRUE(engine.dueList().empty());
    EXPECT_EQ(shown, 0);
    qv::Clock::advance(60 * 1000);
    held = false;
    // Nothing was queued during the hold: the event comes in at 09:03 because the scan finds it
    // again.
    engine.tick();
    ASSERT_EQ(engine.dueList().size(), 1u);
    EXPECT_EQ(engine.dueList()[0].id, QString::number(id));
    EXPECT_EQ(shown, 1);
    engine.tick(); // still due: the same entry, shown again
    EXPECT_EQ(engine.dueList().size(), 1u);
    EXPECT_EQ(shown, 2);
    // the next minute's start follows the program clock
    qv::Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 3, 45, 500)));
    // From 09:03:45.500 to 09:04 are 14.5 seconds, so milliseconds count too; rounding them away
    // would make the tick late or early.
    EXPECT_EQ(AlarmEngine::msecsToNextMinute(), 14500);
    // cleared elsewhere: a refresh drops the entry
    ASSERT_TRUE(clearEvent(db, id));
    engine.refreshEntries();
    EXPECT_TRUE(engine.dueList().empty());
}

} // namespace

namespace {

// A change of one event reads that event's entry alone: the others keep what was
// read, even where the store changed them meanwhile, until their own change.
TEST_F(Schedule, RefreshingOneEntryReadsThatEventAlone)
{
    // An hour later than the fixture's time, so that the three events below are due together.
    qv::Clock::setFixed(when(2024, 3, 1, 10, 0));
    const qint64 a = add(u"1"_s, u"31"_s, when(2024, 3, 1, 8, 0));
    const qint64 b = add(u"1"_s, u"32"_s, when(2024, 3, 1, 8, 30));
    const qint64 c = add(u"1"_s, u"33"_s, when(2024, 3, 1, 9, 0));
    AlarmEngine engine(db, admin);
    ASSERT_EQ(engine.tick(), 3);
    const QString ida = QString::number(a), idb = QString::number(b), idc = QString::number(c);
    // Changes two events behind the engine's back. Only b is refreshed next, so a must go on
    // showing its old text.
    qv::db::run(db, u"update Events set Description = '改过' where RecordID in (?, ?)"_s, {a, b});
    ASSERT_TRUE(clearEvent(db, c));
    // True tells that the id had an entry in the due list, whether the entry was read again, as
    // here, or dropped, as in the cases below.
    EXPECT_TRUE(engine.refreshEntry(idb));
    ASSERT_EQ(engine.dueList().size(), 3u);
    // The list is in start order, so b, which starts at 08:30, is at index 1 between a and c.
    EXPECT_EQ(engine.dueList()[1].event.Description, u"改过"_s);
    EXPECT_EQ(engine.dueList()[0].event.Description, u"提醒 1/31"_s); // not read again
    EXPECT_TRUE(engine.refreshEntry(idc)); // its alarm is off now: it leaves
    ASSERT_EQ(engine.dueList().size(), 2u);
    EXPECT_EQ(engine.indexOf(idc), -1);
    qv::db::run(db, u"delete from Events where RecordID = ?"_s, {a});
    EXPECT_TRUE(engine.refreshEntry(ida)); // gone from the store: it leaves
    ASSERT_EQ(engine.dueList().size(), 1u);
    // After c and a have left, b has moved to the front, and the lookup by id must follow.
    EXPECT_EQ(engine.indexOf(idb), 0);
    EXPECT_FALSE(engine.refreshEntry(u"999"_s)); // in no due list: nothing to show
}

// Many due events in one scan: each joins the due list once, in start order, and
// the pop-up is filled once per scan, not once per event.
TEST_F(Schedule, OneScanOfManyDueEventsNotifiesOnce)
{
    // The starts run from 08:00 to 08:49, one minute apart, so at 09:00 the 50 events are due and
    // no two share a start. The strict order check below relies on that.
    for (int i = 0; i < 50; ++i)
        add(u"1"_s, QString::number(100 + i), when(2024, 3, 1, 8, 0).addSecs(qint64(i) * 60));
    AlarmEngine engine(db, admin);
    int shown = 0;
    size_t rowsAtShow = 0;
    // Notes the list's size at the moment of the call, which shows that the pop-up is told after
    // the scan has filled the list, not during it.
    engine.notify = [&] {
        ++shown;
        rowsAtShow = engine.dueList().size();
    };
    EXPECT_EQ(engine.tick(), 50);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rowsAtShow, 50u);
    for (size_t i = 1; i < engine.dueList().size(); ++i)
        EXPECT_LT(engine.dueList()[i - 1].event.StartTime, engine.dueList()[i].event.StartTime);
    // A second scan at the same time finds the same events: it notifies again but adds no entry
    // twice.
    EXPECT_EQ(engine.tick(), 50);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(engine.dueList().size(), 50u);
    // an entry removed from the middle keeps the others findable
    const QString middle = engine.dueList()[20].id, last = engine.dueList()[49].id;
    ASSERT_TRUE(engine.removeEntry(middle));
    EXPECT_EQ(engine.indexOf(middle), -1);
    // The last entry moves from 49 to 48. An index kept from before the removal would point past
    // the end of the list.
    EXPECT_EQ(engine.indexOf(last), 48);
    EXPECT_EQ(engine.dueList()[size_t(engine.indexOf(last))].id, last);
}

// A birthday on 29 February: the event moves from the customer's birthday each
// year, on 29 February in leap years and 28 February in the others; without a
// birthday on file it moves on by 12 months. The views show the same days.
TEST_F(Schedule, ABirthdayOn29FebruaryComesBackOnTheLeapDay)
{
    // One customer born on a leap day and one without a birthday, so the two reminders differ only
    // in what their customer record can supply.
    qv::db::run(db, u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomBirth) "
                    "values (41, 1, '闰日', '2000-02-29 00:00:00'), (42, 1, '无生日', null)"_s);
    // Starts a year before the other, so its first clearing already has to find the way from 28
    // back to 29 February.
    const qint64 withBirth = add(u"2"_s, u"41"_s, when(2027, 2, 28, 0, 1));
    const qint64 without = add(u"2"_s, u"42"_s, when(2028, 2, 29, 0, 1));
    // In 2032 the two part: the birthday restores the 29th, while the other slipped to the 28th in
    // 2029 and can't get back by adding 12 months.
    const struct {
        int year;
        QDate withBirthday;    // the start after clearing the year before
        QDate withoutBirthday;
    } years[] = {
        {2028, QDate(2028, 2, 29), QDate(2028, 2, 29)}, {2029, QDate(2029, 2, 28), QDate(2029, 2, 28)},
        {2030, QDate(2030, 2, 28), QDate(2030, 2, 28)}, {2031, QDate(2031, 2, 28), QDate(2031, 2, 28)},
        {2032, QDate(2032, 2, 29), QDate(2032, 2, 28)}, {2033, QDate(2033, 2, 28), QDate(2033, 2, 28)},
    };
    for (const auto& y : years) {
        SCOPED_TRACE(y.year);
        ASSERT_TRUE(clearEvent(db, withBirth));
        const auto a = loadEvent(db, withBirth);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->StartTime, QDateTime(y.withBirthday, QTime(0, 1)));
        // The end moves along with the start, so the half hour from 00:01 to 00:31 is kept.
        EXPECT_EQ(a->EndTime, QDateTime(y.withBirthday, QTime(0, 31)));
        EXPECT_TRUE(a->AlarmSet);
        // The event without a birthday starts out in 2028, so it isn't cleared in the first round;
        // otherwise it would run a year ahead of the table.
        if (y.year > 2028) {
            ASSERT_TRUE(clearEvent(db, without));
            EXPECT_EQ(loadEvent(db, without)->StartTime, QDateTime(y.withoutBirthday, QTime(0, 1)));
        }
    }
    // the views, from the stored 2027 start
    Event e = *loadEvent(db, withBirth);
    e.StartTime = when(2027, 2, 28, 0, 1);
    e.EndTime = when(2027, 2, 28, 0, 31);
    const QDate birthday = birthdayOfEvent(db, e);
    EXPECT_EQ(birthday, QDate(2000, 2, 29));
    // The lookup for many events at once must agree with the one for a single event.
    EXPECT_EQ(birthdaysOfEvents(db, {e}).value(e.RecordID), birthday);
    QList<QDate> shown;
    // The birthday is passed in, since a start on 28 February 2027 alone can't tell that leap
    // years need the 29th.
    for (const QDateTime& s : occurrencesIn(e, when(2027, 1, 1), when(2033, 12, 31), birthday))
        shown << s.date();
    EXPECT_EQ(shown, (QList<QDate>{QDate(2027, 2, 28), QDate(2028, 2, 29), QDate(2029, 2, 28), QDate(2030, 2, 28),
                                   QDate(2031, 2, 28), QDate(2032, 2, 29), QDate(2033, 2, 28)}));
    // other events have no birthday
    Event other = e;
    // The key still names the customer with a birthday on file, so it is the kind alone that makes
    // the result invalid.
    other.UserField[0] = u"5"_s;
    EXPECT_FALSE(birthdayOfEvent(db, other).isValid());
}

} // namespace
