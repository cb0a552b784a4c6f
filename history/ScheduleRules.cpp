/*
 * Stores calendar events and reminders in a database and works out when they fall due, when they
 * come round again and how they read in the reminder list. A reminder request becomes an event
 * through reminderEvent, and doMyEvent or doMyEvents writes it in place of the old one. dueEvents
 * later collects the armed events whose time has come and noticeRow turns them into display rows,
 * after which clearEvent moves an event on to its next occurrence or disarms it, and snoozeEvent
 * puts it off. Reading and writing go by column position, so the column list, both readEvent
 * functions and fieldValues must keep one order. New ids come from the counter table RecordIDS,
 * which has to be seeded before an id is drawn.
 */
#include "ScheduleRules.h"

#include "Db.h"
#include "LoadedRow.h"
#include "RawStatement.h"
#include "Statement.h"
#include "TavoCalendar.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace qv::sched {

namespace {

// The order here is a contract: readEvent picks values by index (RecordID is 0, the ten user
// fields start at 16) and fieldValues lists the same columns from StartTime on. A column added or
// moved here has to be changed in those, in the insert and update statements and in the column
// names of the checked updateEvent.
#define QV_EVENT_COLUMNS                                                                            \
    u"RecordID, StartTime, EndTime, ResourceID, Description, Notes, Category, AllDayEvent, "       \
    u"DingPath, AlarmSet, AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, RepeatRangeEnd, " \
    u"CustomInterval, UserField0, UserField1, UserField2, UserField3, UserField4, UserField5, "    \
    u"UserField6, UserField7, UserField8, UserField9"

// RecordIDS is used as a one-row table that holds the last id handed out for resources and for
// events. The count tells seedRecordIds whether that row is there yet.
const db::Statement kRecordIdsCount{"schedule.recordIdsCount", u"select count(*) from RecordIDS"};
const db::Statement kMaxEventId{"schedule.maxEventId", u"SELECT max(recordID) as MaxEventID from Events"};
const db::Statement kMaxResourceId{"schedule.maxResourceId",
                                   u"SELECT max(ResourceID) as MaxResourceID from Resources"};
const db::Statement kSeedRecordIds{"schedule.seedRecordIds",
                                   u"insert into RecordIDS(ResourceID,EventID) values(?,?)"};
// The counters are raised first and read afterwards, so the stored number is the last id in use,
// not the next free one.
const db::Statement kNextResourceId{"schedule.nextResourceId",
                                    u"update RecordIDS set ResourceID = ResourceID + 1"};
const db::Statement kReadResourceId{"schedule.readResourceId", u"select ResourceID from RecordIDS"};
const db::Statement kNextEventId{"schedule.nextEventId", u"update RecordIDS set EventID = EventID + 1"};
const db::Statement kReadEventId{"schedule.readEventId", u"select EventID from RecordIDS"};

// When several resources share a description, the lowest id wins, so repeated look-ups agree on
// the same resource.
const db::Statement kResourceByDescription{
    "schedule.resourceByDescription",
    u"select ResourceID, Description, Notes, ImageIndex, ResourceActive, UserField0, UserField1, "
    u"UserField2, UserField3, UserField4, UserField5, UserField6, UserField7, UserField8, UserField9 "
    u"from Resources where Description = ? order by ResourceID limit 1"};
const db::Statement kInsertResource{
    "schedule.insertResource",
    u"insert into Resources (ResourceID, Description, Notes, ImageIndex, ResourceActive) values (?, ?, ?, ?, ?)"};

const db::Statement kEventById{"schedule.eventById", u"select " QV_EVENT_COLUMNS u" from Events where RecordID = ?"};
// The range filter of the views: events within the range, and repeating events
// whose repetition reaches it (and which begin before its end).
const db::Statement kEventsInRange{
    "schedule.eventsInRange",
    u"select " QV_EVENT_COLUMNS u" from Events where ResourceID = ? and ("
    u"(StartTime >= ? and EndTime <= ?) or "
    u"(RepeatCode > 0 and (RepeatRangeEnd >= ? or RepeatRangeEnd <= '1899-12-30 00:00:00' or RepeatRangeEnd is null) "
    u"and StartTime <= ?)) order by StartTime, RecordID"};
// One mark per column of QV_EVENT_COLUMNS, with RecordID first; insertEvent and doMyEvents build
// their value list in that order.
const db::Statement kInsertEvent{
    "schedule.insertEvent",
    u"insert into Events (" QV_EVENT_COLUMNS u") values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    u"?, ?, ?, ?, ?, ?)"};
// RecordID is bound last here, as it stands in the where clause, while the insert takes it first.
// The other columns follow fieldValues.
const db::Statement kUpdateEvent{
    "schedule.updateEvent",
    u"update Events set StartTime = ?, EndTime = ?, ResourceID = ?, Description = ?, Notes = ?, Category = ?, "
    u"AllDayEvent = ?, DingPath = ?, AlarmSet = ?, AlarmAdvance = ?, AlarmAdvanceType = ?, SnoozeTime = ?, "
    u"RepeatCode = ?, RepeatRangeEnd = ?, CustomInterval = ?, UserField0 = ?, UserField1 = ?, UserField2 = ?, "
    u"UserField3 = ?, UserField4 = ?, UserField5 = ?, UserField6 = ?, UserField7 = ?, UserField8 = ?, "
    u"UserField9 = ? where RecordID = ?"};
const db::Statement kDeleteEvent{"schedule.deleteEvent", u"delete from Events where RecordID = ?"};

// Replacing a reminder: by kind and key, or for special reminders by the key
// among the two special-reminder kinds (a reminder that changes between once and
// yearly loses its old event; a birthday or service-end event whose customer id
// happens to equal the key stays).
const db::Statement kDeleteByKindAndKey{"schedule.deleteByKindAndKey",
                                        u"delete from Events where UserField0 = ? and UserField1 = ?"};
// The kinds are literals here, while doMyEvent and doMyEvents choose this statement by
// kKindNoticeOnce and kKindNoticeYearly; the two must stay in step.
const db::Statement kDeleteSpecialByKey{"schedule.deleteSpecialByKey",
                                        u"delete from Events where UserField1 = ? and UserField0 in ('4', '5')"};

// The alarm scan reads IX_Events_Alarm (AlarmAdvanceType, AlarmAdvance, StartTime)
// of the armed events: first the distinct advances, one seek each, then for each
// advance the events whose start lies before now plus that advance.
const db::Statement kNextAdvance{
    "schedule.nextAdvance",
    u"select AlarmAdvanceType, AlarmAdvance from Events where AlarmSet = 1 and "
    u"(AlarmAdvanceType, AlarmAdvance) > (?, ?) order by AlarmAdvanceType, AlarmAdvance limit 1"};
// A null snooze time does not hold an event back, and neither does the zero date, whose text sorts
// before the present. A snooze time in the future hides the event until that moment.
const db::Statement kDueOfAdvance{
    "schedule.dueOfAdvance",
    u"select " QV_EVENT_COLUMNS u" from Events where AlarmSet = 1 and AlarmAdvanceType = ? and AlarmAdvance = ? "
    u"and StartTime <= ? and ResourceID = ? and (SnoozeTime is null or SnoozeTime <= ?)"};

// The birthday of a birthday event's customer (the event's key), and those of
// every customer with a birthday event.
const db::Statement kCustomerBirthday{"schedule.customerBirthday",
                                      u"select CustomBirth from S_CustomInfo where CustomId = ?"};
// Wider than needed: birthday events kept by the lunar calendar pass this filter too, and
// birthdaysOfEvents drops the customers it did not ask for.
const db::Statement kBirthdaysOfEvents{
    "schedule.birthdaysOfEvents",
    u"select CustomId, CustomBirth from S_CustomInfo where CustomBirth is not null and CustomId in "
    u"(select cast(UserField1 as integer) from Events where UserField0 = '2' and RepeatCode = 6)"};

// The records a reminder event names.
const db::Statement kCustomerOnFile{"schedule.customerOnFile", u"select 1 from S_CustomInfo where CustomId = ?"};
// The join makes a history record count as missing when its customer is gone, even if the record
// itself is still there.
const db::Statement kHistoryOnFile{
    "schedule.historyOnFile",
    u"select 1 from S_CustomHistory h join S_CustomInfo c on c.CustomId = h.CustomId where h.CHistoryID = ?"};

// The text form of zeroDate(), which stands for "no date" in the snooze and range-end columns.
const QString kZeroText = u"1899-12-30 00:00:00"_s;

// Reads the stored form quickly; other forms through the general reader.
QDateTime parseDate(const QVariant& v)
{
    if (v.isNull())
        return {};
    const QString s = v.toString();
    // Just the length and the separators are tested here. A part that is no number reads as 0, so
    // a month of "xx" gives an invalid date and the text goes on to the general reader.
    if (s.size() == 19 && s[4] == u'-' && s[7] == u'-' && s[10] == u' ' && s[13] == u':' && s[16] == u':') {
        auto n = [&](int at, int len) { return QStringView(s).mid(at, len).toInt(); };
        const QDate d(n(0, 4), n(5, 2), n(8, 2));
        const QTime t(n(11, 2), n(14, 2), n(17, 2));
        if (d.isValid() && t.isValid())
            return QDateTime(d, t);
    }
    return db::parseDateTime(v);
}

// A local date-time costs a time-zone look-up to build; the snooze times and
// range ends of many events are the same few values, read once.
QDateTime readSharedDate(const QVariant& v)
{
    // Each thread has its own cache, so no lock is needed.
    thread_local QHash<QString, QDateTime> seen;
    const QString s = v.toString();
    // The zero date is the value of every event without a snooze or a range end, as fieldValues
    // writes it, so it is answered without touching the cache.
    if (s == kZeroText)
        return zeroDate();
    const auto it = seen.constFind(s);
    if (it != seen.cend())
        return *it;
    // Keeps the cache from growing without bound: once it holds more than 256 texts it is emptied
    // and starts again. Nothing is lost but the time to parse them anew.
    if (seen.size() > 256)
        seen.clear();
    const QDateTime dt = parseDate(v);
    seen.insert(s, dt);
    return dt;
}

QDateTime readDate(const QVariant& v) { return parseDate(v); }

// An invalid date-time is written as the zero date and not as null, so readers of these columns
// have to treat both as "none", which isZeroDate and noRangeEnd do.
QVariant dateValue(const QDateTime& dt) { return dt.isValid() ? QVariant(db::toDbText(dt)) : QVariant(kZeroText); }

// Takes the current row of a query that selected QV_EVENT_COLUMNS; the caller must have stepped to
// a row. A null start or end stays invalid, while a null snooze time or range end becomes the zero
// date, so both spellings of "none" look alike afterwards.
Event readEvent(const QSqlQuery& q)
{
    Event e;
    e.RecordID = q.value(0).toLongLong();
    e.StartTime = readDate(q.value(1));
    e.EndTime = readDate(q.value(2));
    e.ResourceID = q.value(3).toInt();
    e.Description = q.value(4).toString();
    e.Note = q.value(5).toString();
    e.Category = q.value(6).toInt();
    e.AllDayEvent = q.value(7).toBool();
    e.AlarmWavPath = q.value(8).toString();
    e.AlarmSet = q.value(9).toBool();
    e.AlarmAdv = q.value(10).toInt();
    e.AlarmAdvType = q.value(11).toInt();
    e.SnoozeTime = q.value(12).isNull() ? zeroDate() : readSharedDate(q.value(12));
    e.RepeatCode = q.value(13).toInt();
    e.RepeatRangeEnd = q.value(14).isNull() ? zeroDate() : readSharedDate(q.value(14));
    e.CustInterval = q.value(15).toInt();
    for (int i = 0; i < 10; ++i)
        e.UserField[size_t(i)] = q.value(16 + i).toString();
    return e;
}

// The same from a row read in place (the due scan reads thousands).
Event readEvent(const db::RowView& r)
{
    // Null handling has to match the QSqlQuery reader: start and end come back invalid, the shared
    // dates as the zero date. Otherwise an event from the due scan would differ from the same one
    // loaded by id.
    auto date = [&r](int c) { return r.isNull(c) ? QDateTime() : parseDate(QVariant(r.toString(c))); };
    auto shared = [&r](int c) { return r.isNull(c) ? zeroDate() : readSharedDate(QVariant(r.toString(c))); };
    Event e;
    e.RecordID = r.toInt64(0);
    e.StartTime = date(1);
    e.EndTime = date(2);
    e.ResourceID = r.toInt(3);
    e.Description = r.toString(4);
    e.Note = r.toString(5);
    e.Category = r.toInt(6);
    e.AllDayEvent = r.toInt(7) != 0;
    e.AlarmWavPath = r.toString(8);
    e.AlarmSet = r.toInt(9) != 0;
    e.AlarmAdv = r.toInt(10);
    e.AlarmAdvType = r.toInt(11);
    e.SnoozeTime = shared(12);
    e.RepeatCode = r.toInt(13);
    e.RepeatRangeEnd = shared(14);
    e.CustInterval = r.toInt(15);
    for (int i = 0; i < 10; ++i)
        e.UserField[size_t(i)] = r.toString(16 + i);
    return e;
}

// Gives every column but RecordID, in the order of QV_EVENT_COLUMNS. Inserts put the id in front
// of this list and the plain update puts it behind.
QVariantList fieldValues(const Event& e)
{
    QVariantList v{dateValue(e.StartTime), dateValue(e.EndTime), e.ResourceID, e.Description, e.Note,
                   e.Category, e.AllDayEvent, e.AlarmWavPath, e.AlarmSet, e.AlarmAdv, e.AlarmAdvType,
                   dateValue(e.SnoozeTime), e.RepeatCode, dateValue(e.RepeatRangeEnd), e.CustInterval};
    for (const QString& f : e.UserField)
        v << f;
    return v;
}

// An invalid range end, or one at or before the zero date, means the event repeats without end.
bool noRangeEnd(const QDateTime& rangeEnd) { return !rangeEnd.isValid() || rangeEnd <= zeroDate(); }

// QDateTime arithmetic in local time would follow daylight saving; the stored
// wall clock must not move, so the arithmetic works on date and time apart.
QDateTime addDaysWall(const QDateTime& dt, qint64 days) { return QDateTime(dt.date().addDays(days), dt.time()); }
// QDate::addMonths falls back to the last day of a shorter month: 31 January plus one month is 28
// or 29 February. Stepping on from that result keeps the smaller day, so the next one is 28 or 29
// March.
QDateTime addMonthsWall(const QDateTime& dt, int months) { return QDateTime(dt.date().addMonths(months), dt.time()); }

// Keeps the number of the day in the year, not the date: 1 March 2024 is day 61, which in 2025 is
// 2 March. Day 366 of a leap year is cut to day 365 of the next year.
QDate sameDayNumberNextYear(const QDate& d)
{
    const int n = d.dayOfYear();
    const QDate first(d.year() + 1, 1, 1);
    return first.addDays(std::min(n, first.daysInYear()) - 1);
}

// Keeps week number and weekday, counted from the month the week belongs to, which need not be the
// month of the date. Tuesday 9 January 2024 lies in week 2 of January, so the result is Tuesday of
// week 2 of February, the 6th. If the next month lacks that week, getMyWeekDate looks further
// ahead.
QDate nextMonthByWeekday(const QDate& d)
{
    const MonthWeek w = weekOfTheMonth(d);
    int y = w.year, m = w.month + 1;
    if (m > 12) {
        m = 1;
        ++y;
    }
    return getMyWeekDate(y, m, w.week, d.dayOfWeek());
}

} // namespace

QDateTime zeroDate()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}
// An invalid date-time counts as zero as well, so callers need one test for "no date".
bool isZeroDate(const QDateTime& dt) { return !dt.isValid() || dt == zeroDate(); }

// Brings the advance to minutes: 3 with type days is 3 * 1440 = 4320. Types other than days and
// hours count as minutes. The product is made in 64 bits so that a large advance does not overflow
// an int.
qint64 Event::advanceMinutes() const
{
    const qint64 unit = AlarmAdvType == advDays ? 1440 : AlarmAdvType == advHours ? 60 : 1;
    return qint64(AlarmAdv) * unit;
}

QDateTime Event::alarmMoment() const { return StartTime.addSecs(-advanceMinutes() * 60); }

// ----------------------------------------------------------------- the store

void seedRecordIds(const QSqlDatabase& db)
{
    // insertEvent, doMyEvents and resourceByDescription call this within a transaction of their
    // own, so transactions nest here.
    db::Transaction t(db);
    // Does nothing once the row exists, so it can be called before every insert. The maximum of an
    // empty table is null and reads as 0, which makes the first id 1; with events up to 57 on file
    // the next one is 58.
    if (db::scalar(db, kRecordIdsCount).toLongLong() == 0) {
        const qint64 ev = db::scalar(db, kMaxEventId).toLongLong();
        const qint64 res = db::scalar(db, kMaxResourceId).toLongLong();
        db::run(db, kSeedRecordIds, {res, ev});
    }
    t.commit();
}

// Raises the counter and reads it back in one transaction, so two callers do not draw the same id.
// "Resources" in any letter case draws a resource id, any other name an event id. RecordIDS must
// hold its row already: without it the update changes nothing and there is no number to read.
qint64 getNextID(const QSqlDatabase& db, const QString& tableName)
{
    db::Transaction t(db);
    const bool resources = tableName.toUpper() == u"RESOURCES"_s;
    db::run(db, resources ? kNextResourceId : kNextEventId);
    const qint64 id = db::scalar(db, resources ? kReadResourceId : kReadEventId).toLongLong();
    t.commit();
    return id;
}

// Finds the resource by its description or creates it, so the call may write. The look-up and the
// insert share a transaction, which keeps two callers from both finding nothing and adding it
// twice.
Resource resourceByDescription(const QSqlDatabase& db, const QString& description)
{
    Resource r;
    db::Transaction t(db);
    QSqlQuery q = db::run(db, kResourceByDescription, {description});
    if (q.next()) {
        r.ResourceID = q.value(0).toInt();
        r.Description = q.value(1).toString();
        r.Notes = q.value(2).toString();
        r.ImageIndex = q.value(3).toInt();
        // A null in ResourceActive counts as active.
        r.Active = q.value(4).isNull() || q.value(4).toBool();
        for (int i = 0; i < 10; ++i)
            r.UserField[size_t(i)] = q.value(5 + i).toString();
    } else {
        // getNextID needs the counter row, hence the seeding first. The new resource keeps the
        // defaults of the struct in the fields not set here.
        seedRecordIds(db);
        r.ResourceID = int(getNextID(db, u"RESOURCES"_s));
        r.Description = description;
        db::run(db, kInsertResource, {r.ResourceID, r.Description, r.Notes, r.ImageIndex, r.Active});
    }
    t.commit();
    return r;
}

int adminResourceId(const QSqlDatabase& db) { return resourceByDescription(db, u"Admin"_s).ResourceID; }

std::optional<Event> loadEvent(const QSqlDatabase& db, qint64 recordId)
{
    QSqlQuery q = db::run(db, kEventById, {recordId});
    if (!q.next())
        return std::nullopt;
    return readEvent(q);
}

// An event that does not repeat must lie wholly between the two moments; one that crosses an edge
// is left out. A repeating event comes back once, with its stored start, and may start before the
// range: occurrencesIn works out its actual days. The bounds are bound twice, once for each half
// of the condition.
std::vector<Event> loadEventsInRange(const QSqlDatabase& db, int resourceId, const QDateTime& from,
                                     const QDateTime& to)
{
    std::vector<Event> out;
    const QString f = db::toDbText(from), t = db::toDbText(to);
    QSqlQuery q = db::run(db, kEventsInRange, {resourceId, f, t, f, t});
    while (q.next())
        out.push_back(readEvent(q));
    return out;
}

// Draws a new id and writes it into the caller's event too; an id already set there is
// overwritten. An event whose end equals its start is refused by a throw, before anything is
// written.
qint64 insertEvent(const QSqlDatabase& db, Event& ev)
{
    if (!ev.StartTime.isValid() || !ev.EndTime.isValid() || ev.EndTime <= ev.StartTime)
        throw db::DbError(u"The end of an event must be later than its start."_s);
    db::Transaction t(db);
    seedRecordIds(db);
    ev.RecordID = getNextID(db, u"Events"_s);
    QVariantList v{ev.RecordID};
    v << fieldValues(ev);
    db::run(db, kInsertEvent, v);
    t.commit();
    return ev.RecordID;
}

// Overwrites all columns whatever the row holds by now. Returns false when no row has the id.
bool updateEvent(const QSqlDatabase& db, const Event& ev)
{
    QVariantList v = fieldValues(ev);
    v << ev.RecordID;
    if (db::run(db, kUpdateEvent, v).numRowsAffected() <= 0)
        return false;
    return true;
}

// Handed to updateLoadedRow as its message for a row that another user changed in the meantime.
const QString kStaleEventText = u"该事件已被其他用户修改，请重新打开后再修改。"_s;

// For edits by a user: passes the values as loaded next to the edited ones, so that the write can
// be checked against what the user saw. The plain updateEvent has no such check. The result is
// false when the row no longer exists.
bool updateEvent(const QSqlDatabase& db, const Event& ev, const Event& loaded)
{
    // the columns of fieldValues, in its order
    static const QStringList columns{
        u"StartTime"_s,  u"EndTime"_s,      u"ResourceID"_s,     u"Description"_s, u"Notes"_s,
        u"Category"_s,   u"AllDayEvent"_s,  u"DingPath"_s,       u"AlarmSet"_s,    u"AlarmAdvance"_s,
        u"AlarmAdvanceType"_s, u"SnoozeTime"_s, u"RepeatCode"_s, u"RepeatRangeEnd"_s, u"CustomInterval"_s,
        u"UserField0"_s, u"UserField1"_s,   u"UserField2"_s,     u"UserField3"_s,  u"UserField4"_s,
        u"UserField5"_s, u"UserField6"_s,   u"UserField7"_s,     u"UserField8"_s,  u"UserField9"_s};
    // Both value lists come from fieldValues, so position i in each belongs to position i of the
    // column names.
    const db::LoadedRowUpdate r =
        db::updateLoadedRow(db, u"Events"_s, u"RecordID"_s, ev.RecordID,
                            db::loadedColumns(columns, fieldValues(loaded), fieldValues(ev)), kStaleEventText);
    return r != db::LoadedRowUpdate::Gone;
}

bool deleteEvent(const QSqlDatabase& db, qint64 recordId)
{
    if (db::run(db, kDeleteEvent, {recordId}).numRowsAffected() <= 0)
        return false;
    return true;
}

// ------------------------------------------------------- reminder events

Event reminderEvent(const ReminderArgs& a, const QDate& today)
{
    Event e;
    e.StartTime = a.beginTime;
    e.EndTime = a.endTime;
    e.AlarmSet = true;
    e.Description = a.sDescription;
    e.Note = a.sNote;
    e.UserField[4] = a.hzDate;
    // iPreMin counts days here, whatever its name says: 3 warns three days ahead. 0 means no
    // advance was given, and the reminder then comes 15 minutes before the start.
    if (a.iPreMin != 0) {
        e.AlarmAdv = a.iPreMin;
        e.AlarmAdvType = advDays;
    } else {
        e.AlarmAdv = 15;
        e.AlarmAdvType = advMinutes;
    }
    e.Category = 0;
    e.UserField[0] = a.sFlag;
    e.UserField[1] = a.sKeyId;
    // Yearly kinds repeat until 30 December thirty years after today; made in 2024, the range ends
    // on 30 December 2054. The other kinds happen once and carry the zero date as range end.
    if (a.sFlag == QStringView(kKindBirthday) || a.sFlag == QStringView(kKindNoticeYearly)) {
        e.RepeatCode = rcYearlyByDate;
        e.RepeatRangeEnd = QDateTime(QDate(today.year() + 30, 12, 30), QTime(0, 0));
    } else {
        e.RepeatCode = rcNone;
        e.RepeatRangeEnd = zeroDate();
    }
    // A contact reminder at 00:00 is taken as one without a time of day. The other kinds are
    // all-day whatever time they hold.
    if (a.sFlag == QStringView(kKindContact))
        e.AllDayEvent = a.beginTime.time().hour() == 0 && a.beginTime.time().minute() == 0;
    else
        e.AllDayEvent = true;
    e.CustInterval = 0;
    e.SnoozeTime = zeroDate();
    return e;
}

// Replaces a reminder: the old event is deleted in any case, and a new one is written if the box
// is ticked. An unticked box therefore removes the reminder, and the return value is 0. The commit
// follows both steps, so an insert that throws leaves before the deletion is committed.
qint64 doMyEvent(const QSqlDatabase& db, const ReminderArgs& a, const QDate& today)
{
    db::Transaction t(db);
    if (a.sFlag == QStringView(kKindNoticeOnce) || a.sFlag == QStringView(kKindNoticeYearly))
        db::run(db, kDeleteSpecialByKey, {a.sKeyId});
    else
        db::run(db, kDeleteByKindAndKey, {a.sFlag, a.sKeyId});
    qint64 id = 0;
    if (a.checkboxState) {
        Event e = reminderEvent(a, today);
        e.ResourceID = adminResourceId(db);
        id = insertEvent(db, e);
    }
    t.commit();
    return id;
}

namespace {
// A statement of doMyEvents stepped on the connection's own handle: a save of many
// customers' birthdays writes tens of thousands of rows through it.
class BatchEventStatement {
public:
    BatchEventStatement(const QSqlDatabase& db, const db::Statement& s) : m_raw(db, s.sql()) {}
    // Binds the values and steps once: true when a row came (read it with value()).
    bool run(const QVariantList& values)
    {
        // A statement that has been stepped must be reset before new values can be bound.
        // Parameters count from 1, the list from 0.
        m_raw.reset();
        for (int i = 0; i < values.size(); ++i)
            m_raw.bind(i + 1, values.at(i));
        return m_raw.step();
    }
    // Reads the first column of the current row, so it is valid only between a run() that returned
    // true and the next reset() or run().
    qint64 value() const { return m_raw.int64At(0); }
    // Ends the current row's read.
    void reset() { m_raw.reset(); }

private:
    db::RawStatement m_raw;
};
} // namespace

// Does for a list what doMyEvent does for one reminder, with the statements prepared once.
// Everything is one transaction, so a bad entry abandons the whole list. Entries are worked in
// order, each deleting before it inserts: if a kind and key occur twice, the later entry replaces
// the earlier.
void doMyEvents(const QSqlDatabase& db, const std::vector<ReminderArgs>& list, const QDate& today)
{
    if (list.empty())
        return;
    db::Transaction t(db);
    // Seeding and the resource look-up are done once for all entries, since neither changes during
    // the loop.
    seedRecordIds(db);
    const int resource = adminResourceId(db);
    BatchEventStatement byKind(db, kDeleteByKindAndKey), special(db, kDeleteSpecialByKey), next(db, kNextEventId),
        read(db, kReadEventId), insert(db, kInsertEvent);
    for (const ReminderArgs& a : list) {
        if (a.sFlag == QStringView(kKindNoticeOnce) || a.sFlag == QStringView(kKindNoticeYearly))
            special.run({a.sKeyId});
        else
            byKind.run({a.sFlag, a.sKeyId});
        // An unticked entry ends with the deletion.
        if (!a.checkboxState)
            continue;
        Event e = reminderEvent(a, today);
        e.ResourceID = resource;
        // insertEvent is bypassed here, so its check of start and end has to be repeated.
        if (!e.StartTime.isValid() || !e.EndTime.isValid() || e.EndTime <= e.StartTime)
            throw db::DbError(u"The end of an event must be later than its start."_s);
        // The same raise-then-read as in getNextID, within the transaction already open.
        next.run({});
        if (!read.run({}))
            throw db::DbError(u"RecordIDS has no row."_s);
        e.RecordID = read.value();
        // Ends the read of RecordIDS before the next write; a statement left on its row would keep
        // a cursor open on the table the next round updates.
        read.reset();
        QVariantList v{e.RecordID};
        v << fieldValues(e);
        insert.run(v);
    }
    t.commit();
}

// ---------------------------------------------------------------- alarms

std::vector<Event> dueEvents(const QSqlDatabase& db, int resourceId, const QDateTime& now)
{
    // collected with the stored start text, which sorts as the moments do
    std::vector<std::pair<QString, Event>> found;
    // Dates are compared as text in the database. Year first and fixed width make the text order
    // the order in time.
    const QString nowText = db::toDbText(now);
    // Starts below any stored pair, so the first look-up finds the lowest one.
    qint64 type = std::numeric_limits<qint64>::min(), adv = std::numeric_limits<qint64>::min();
    for (;;) {
        // Each round asks for the next pair above the last, so the pairs rise strictly and the
        // loop ends when none is left.
        QSqlQuery g = db::run(db, kNextAdvance, {type, adv});
        if (!g.next())
            break;
        type = g.value(0).toLongLong();
        adv = g.value(1).toLongLong();
        // Borrowed for its unit conversion, so the scan and the events agree on what an advance
        // means.
        Event probe;
        probe.AlarmAdvType = int(type);
        probe.AlarmAdv = int(adv);
        // The latest start that is due with this advance. At 09:00 on 10 May an advance of 3 days
        // gives 09:00 on 13 May, so an event starting on 12 May is due and one on 14 May is not.
        // Events long past are due as well, until they are cleared or snoozed.
        const QString horizon = db::toDbText(now.addSecs(probe.advanceMinutes() * 60));
        db::readRows(db, kDueOfAdvance, {type, adv, horizon, resourceId, nowText},
                     [&found](const db::RowView& r) { found.emplace_back(r.toString(1), readEvent(r)); });
    }
    // The rows arrive grouped by advance, so they are sorted once more by start; the id settles
    // equal starts and keeps the order the same from scan to scan.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.RecordID < b.second.RecordID;
    });
    std::vector<Event> out;
    out.reserve(found.size());
    for (auto& f : found)
        out.push_back(std::move(f.second));
    return out;
}

bool alertHeldBack(bool dealing, bool scheduleInFront, bool loginOpen) { return dealing || scheduleInFront || loginOpen; }

// False means that the key is a number and its record was not found. A key that is no number, or a
// kind not listed below, names no record to look for and counts as on file.
bool reminderOnFile(const QSqlDatabase& db, const Event& ev)
{
    const QString kind = ev.kind();
    bool ok = false;
    const qint64 key = ev.key().toLongLong(&ok);
    if (!ok)
        return true;
    if (kind == QStringView(kKindBirthday) || kind == QStringView(kKindServiceEnd))
        return db::scalar(db, kCustomerOnFile, {key}).isValid();
    if (kind == QStringView(kKindContact) || kind == QStringView(kKindNoticeOnce) ||
        kind == QStringView(kKindNoticeYearly))
        return db::scalar(db, kHistoryOnFile, {key}).isValid();
    return true;
}

namespace {
// A birthday kept by the solar calendar: yearly by date and without a lunar date text. Lunar ones
// get their next day from nlToGl, so the customer's solar birthday must not move them.
bool isSolarBirthdayEvent(const Event& ev)
{
    return ev.kind() == QStringView(kKindBirthday) && ev.RepeatCode == rcYearlyByDate &&
           ev.lunarText().trimmed().isEmpty();
}

// The birthday's month and day in a year; 29 February on the 28th in other years.
QDate birthdayIn(const QDate& birthday, int year)
{
    const QDate d(year, birthday.month(), birthday.day());
    return d.isValid() ? d : QDate(year, birthday.month(), 28);
}
} // namespace

// Gives an invalid date for anything but a solar birthday event, and also when the customer or the
// birthday is missing. nextOccurrence then goes by the event's own start.
QDate birthdayOfEvent(const QSqlDatabase& db, const Event& ev)
{
    bool ok = false;
    const qint64 customId = ev.key().trimmed().toLongLong(&ok);
    if (!isSolarBirthdayEvent(ev) || !ok)
        return {};
    QSqlQuery q = db::run(db, kCustomerBirthday, {customId});
    if (!q.next())
        return {};
    const QDateTime birth = db::parseDateTime(q.value(0));
    return birth.isValid() && !isZeroDate(birth) ? birth.date() : QDate();
}

// The counterpart of birthdayOfEvent for many events with a single query. The result is keyed by
// event id; an event without a usable birthday has no entry.
QHash<qint64, QDate> birthdaysOfEvents(const QSqlDatabase& db, const std::vector<Event>& events)
{
    // A list per customer, because several events may name the same one.
    QHash<qint64, QList<qint64>> eventsOfCustomer;
    for (const Event& ev : events) {
        bool ok = false;
        const qint64 customId = ev.key().trimmed().toLongLong(&ok);
        if (isSolarBirthdayEvent(ev) && ok)
            eventsOfCustomer[customId] << ev.RecordID;
    }
    QHash<qint64, QDate> out;
    if (eventsOfCustomer.isEmpty())
        return out;
    QSqlQuery q = db::run(db, kBirthdaysOfEvents);
    while (q.next()) {
        const auto it = eventsOfCustomer.constFind(q.value(0).toLongLong());
        if (it == eventsOfCustomer.cend())
            continue;
        const QDateTime birth = db::parseDateTime(q.value(1));
        if (!birth.isValid() || isZeroDate(birth))
            continue;
        for (qint64 id : *it)
            out.insert(id, birth.date());
    }
    return out;
}

// Works out the one occurrence after the stored start, without looking at the range end or at the
// present; callers check those. No value means there is no next one, as for an event that does not
// repeat or a date that cannot be found.
std::optional<Occurrence> nextOccurrence(const Event& ev, const QDate& birthday)
{
    Occurrence o{ev.StartTime, ev.EndTime};
    switch (ev.RepeatCode) {
    case rcYearlyByDate:
        if (birthday.isValid() && isSolarBirthdayEvent(ev)) {
            // Goes by the birthday, not the last start, so that 29 February comes back: from 28
            // February 2027 the next is 29 February 2028, where adding twelve months would stay on
            // the 28th. Start and end move by the same number of days, which keeps the length.
            const qint64 shift = ev.StartTime.date().daysTo(birthdayIn(birthday, ev.StartTime.date().year() + 1));
            o.start = addDaysWall(ev.StartTime, shift);
            o.end = addDaysWall(ev.EndTime, shift);
        } else if (ev.lunarText().trimmed().isEmpty()) {
            o.start = addMonthsWall(ev.StartTime, 12);
            o.end = addMonthsWall(ev.EndTime, 12);
        } else {
            // The lunar date falls on another solar day each year, so it is converted anew. The
            // times are then fixed at 00:01 to 00:30, whatever the event had before.
            const QDate d = nlToGl(ev.StartTime.date(), ev.lunarText(), 1);
            if (d == TTavoCalendar::NoDate())
                return std::nullopt;
            o.start = QDateTime(d, QTime(0, 1));
            o.end = QDateTime(d, QTime(0, 30));
        }
        break;
    case rcDaily:
        o.start = addDaysWall(ev.StartTime, 1);
        o.end = addDaysWall(ev.EndTime, 1);
        break;
    case rcWeekly:
        o.start = addDaysWall(ev.StartTime, 7);
        o.end = addDaysWall(ev.EndTime, 7);
        break;
    case rcMonthlyByWeekday: {
        const QDate d = nextMonthByWeekday(ev.StartTime.date());
        if (!d.isValid())
            return std::nullopt;
        // Start and end are moved by the same shift, so an event running past midnight keeps its
        // length.
        const qint64 shift = ev.StartTime.date().daysTo(d);
        o.start = addDaysWall(ev.StartTime, shift);
        o.end = addDaysWall(ev.EndTime, shift);
        break;
    }
    case rcMonthlyByDate:
        o.start = addMonthsWall(ev.StartTime, 1);
        o.end = addMonthsWall(ev.EndTime, 1);
        break;
    case rcYearlyByDayNumber: {
        const QDate d = sameDayNumberNextYear(ev.StartTime.date());
        const qint64 shift = ev.StartTime.date().daysTo(d);
        o.start = addDaysWall(ev.StartTime, shift);
        o.end = addDaysWall(ev.EndTime, shift);
        break;
    }
    default:
        return std::nullopt;
    }
    return o;
}

namespace {
// Whether an occurrence starting at `start` lies within the event's range.
bool withinRange(const Event& ev, const QDateTime& start)
{
    // Without a range end, every occurrence counts.
    if (noRangeEnd(ev.RepeatRangeEnd))
        return true;
    // These two kinds compare the full moment, the others the day alone. With a range end of 30
    // December 00:00, a weekly event at 09:00 that day still counts, but a monthly one by weekday
    // does not.
    if (ev.RepeatCode == rcMonthlyByWeekday || ev.RepeatCode == rcYearlyByDayNumber)
        return start <= ev.RepeatRangeEnd;
    return start.date() <= ev.RepeatRangeEnd.date();
}
} // namespace

// Settles a reminder. An event that does not repeat is disarmed and stays on file; a repeating one
// moves exactly one occurrence on from its stored start, not from today, and stays armed. Returns
// false when the event is gone.
bool clearEvent(const QSqlDatabase& db, qint64 recordId)
{
    db::Transaction t(db);
    std::optional<Event> ev = loadEvent(db, recordId);
    if (!ev) {
        t.commit(); // nothing written; a caller's transaction goes on
        return false;
    }
    // Disarmed first and armed again only when a next occurrence exists within the range. After
    // the last one the event keeps its old start and stays off.
    ev->AlarmSet = false;
    if (ev->RepeatCode != rcNone) {
        const auto next = nextOccurrence(*ev, birthdayOfEvent(db, *ev));
        if (next && withinRange(*ev, next->start)) {
            ev->StartTime = next->start;
            ev->EndTime = next->end;
            ev->AlarmSet = true;
        }
    }
    updateEvent(db, *ev);
    t.commit();
    return true;
}

bool snoozeEvent(const QSqlDatabase& db, qint64 recordId, const QDateTime& until)
{
    db::Transaction t(db);
    std::optional<Event> ev = loadEvent(db, recordId);
    if (!ev) {
        t.commit(); // nothing written; a caller's transaction goes on
        return false;
    }
    // Start and alarm stay as they are; dueEvents passes over the event until this moment is
    // reached.
    ev->SnoozeTime = until;
    updateEvent(db, *ev);
    t.commit();
    return true;
}

// Lists the starts at which the event touches the range, in rising order. Both ends count, and an
// occurrence that began earlier but reaches into the range is included.
std::vector<QDateTime> occurrencesIn(const Event& ev, const QDateTime& from, const QDateTime& to,
                                     const QDate& birthday)
{
    std::vector<QDateTime> out;
    const qint64 length = ev.StartTime.secsTo(ev.EndTime);
    // An end before the start is treated as length 0, so such an event still shows at its start.
    auto overlaps = [&](const QDateTime& s) { return s <= to && s.addSecs(std::max<qint64>(length, 0)) >= from; };
    if (ev.RepeatCode == rcNone) {
        if (overlaps(ev.StartTime))
            out.push_back(ev.StartTime);
        return out;
    }
    // Steps of whole days jump straight to the range.
    Event cur = ev;
    // Stays 0 for kinds without a fixed number of days. A custom interval below 1 counts as one
    // day, since the step is a divisor below and must move forward.
    qint64 stepDays = 0;
    if (ev.RepeatCode == rcDaily)
        stepDays = 1;
    else if (ev.RepeatCode == rcWeekly)
        stepDays = 7;
    else if (ev.RepeatCode == rcCustom)
        stepDays = std::max(ev.CustInterval, 1);
    if (stepDays > 0) {
        // Skips the steps that end before the range, less the event's whole days and one more for
        // safety at midnight. A daily one-hour event from 1 January with a range from 10 January
        // gives 9 - 0 - 1 = 8, so the loop starts on 9 January and the overlap test decides.
        const qint64 gap = ev.StartTime.date().daysTo(from.date()) - (length / 86400) - 1;
        qint64 k = gap > 0 ? gap / stepDays : 0;
        for (;; ++k) {
            const QDateTime s = addDaysWall(ev.StartTime, k * stepDays);
            // Starts rise with k, so the first one beyond the range or the event's own end
            // finishes the search.
            if (s > to || !withinRange(ev, s))
                break;
            if (overlaps(s))
                out.push_back(s);
        }
        return out;
    }
    // Month and year steps: a handful per year.
    for (int guard = 0; guard < 100000; ++guard) {
        if (cur.StartTime > to || !withinRange(ev, cur.StartTime))
            break;
        if (overlaps(cur.StartTime))
            out.push_back(cur.StartTime);
        const auto next = nextOccurrence(cur, birthday);
        // Ends the walk when there is no next occurrence or it does not lie later, which would
        // otherwise repeat the same date up to the guard.
        if (!next || next->start <= cur.StartTime)
            break;
        cur.StartTime = next->start;
        cur.EndTime = next->end;
    }
    return out;
}

// ---------------------------------------------------- dates and texts

QString ToCnWeek(const QDate& d)
{
    // Begins with Sunday because Qt numbers Monday 1 to Sunday 7, and 7 % 7 is 0.
    static const QString names[] = {u"日"_s, u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s};
    return u"星期"_s + names[d.dayOfWeek() % 7];
}

namespace {
// The Monday of week 1 of a month: the Monday of the week holding its first Thursday.
QDate firstWeekMonday(int year, int month)
{
    // The Monday may fall in the month before. 1 May 2024 is a Wednesday, so the first Thursday is
    // the 2nd and week 1 begins on 29 April.
    const QDate first(year, month, 1);
    const QDate thursday = first.addDays((4 - first.dayOfWeek() + 7) % 7);
    return thursday.addDays(-3);
}
} // namespace

// Weeks run Monday to Sunday and belong to the month that holds their Thursday, so the month
// returned may differ from the date's own. Sunday 2 June 2024 comes before June's first Monday of
// 3 June and is in week 5 of May; 30 April 2024 is in week 1 of May.
MonthWeek weekOfTheMonth(const QDate& d)
{
    int y = d.year(), m = d.month();
    QDate monday = firstWeekMonday(y, m);
    if (d < monday) {
        // the days before week 1 belong to the last week of the month before
        if (--m < 1) {
            m = 12;
            --y;
        }
        monday = firstWeekMonday(y, m);
    } else {
        // the last days may belong to week 1 of the next month
        int ny = y, nm = m + 1;
        if (nm > 12) {
            nm = 1;
            ++ny;
        }
        const QDate nextMonday = firstWeekMonday(ny, nm);
        if (d >= nextMonday) {
            y = ny;
            m = nm;
            monday = nextMonday;
        }
    }
    // Whole weeks since the Monday of week 1, plus one: from 29 April to 2 June is 34 days, 34 / 7
    // = 4, so week 5.
    return MonthWeek{y, m, int(monday.daysTo(d) / 7) + 1};
}

// The reverse of weekOfTheMonth, with weekdays from 1 for Monday. Where the month lacks that week
// it tries the following ones: Wednesday of week 5 from June 2024 falls into week 1 of the next
// month in June and in July, so the result is 28 August. Invalid arguments, or no match in twelve
// months, give an invalid date.
QDate getMyWeekDate(int iyear, int imonth, int iweekNo, int iWeekDay)
{
    if (iweekNo < 1 || iWeekDay < 1 || iWeekDay > 7)
        return {};
    int y = iyear, m = imonth;
    for (int tries = 0; tries < 12; ++tries) {
        if (m < 1 || m > 12)
            return {};
        const QDate d = firstWeekMonday(y, m).addDays(qint64(iweekNo - 1) * 7 + (iWeekDay - 1));
        const MonthWeek w = weekOfTheMonth(d);
        // Accepts the day only if it counts back to the same month and week, which rules out a
        // week 5 that already belongs to the next month.
        if (w.year == y && w.month == m && w.week == iweekNo)
            return d;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return {};
}

QString gLToNL(const QDate& glDate, int* hzYear, int* hzMonth, int* hzDay)
{
    const THzDate hz = TTavoCalendar::ToLunar(glDate);
    // The numbers are handed out before the null test, so a caller gets them even when the text
    // comes back empty; nlToGl relies on the year to tell whether the conversion worked.
    if (hzYear)
        *hzYear = hz.Year;
    if (hzMonth)
        *hzMonth = hz.Month;
    if (hzDay)
        *hzDay = hz.Day;
    if (hz.isNull())
        return {};
    const TGzDate gz = TTavoCalendar::GetGZ(glDate);
    return TTavoCalendar::FormatLunarYear(hz.Year) + TTavoCalendar::FormatLunarMonth(hz.Month, hz.isLeap) +
           TTavoCalendar::FormatLunarDay(hz.Day) + u"(属"_s + TTavoCalendar::GetAnimal(gz.Year) + u")"_s;
}

// Converts a lunar month and day into the solar date in the lunar year of thisBirth plus
// iNextYear. The year written in the text is not used. NoDate() reports a text that cannot be read
// or a date that cannot be converted.
QDate nlToGl(const QDate& thisBirth, const QString& sHzDate, int iNextYear)
{
    // year-month-day: the month and day follow the year's dash
    const QStringList parts = sHzDate.trimmed().split(u'-');
    if (parts.size() < 3)
        return TTavoCalendar::NoDate();
    bool okM = false, okD = false;
    const int month = parts[1].trimmed().toInt(&okM);
    // Two characters are taken, so text after a two-digit day does no harm.
    const int day = parts[2].trimmed().left(2).toInt(&okD);
    if (!okM || !okD)
        return TTavoCalendar::NoDate();
    int y = 0;
    gLToNL(thisBirth, &y);
    if (y == 0)
        return TTavoCalendar::NoDate();
    THzDate hz{y + iNextYear, month, day, false};
    // A lunar month has 29 or 30 days, so day 30 may not exist in the target year; the day before
    // is taken instead.
    if (!TTavoCalendar::ChkHzDate(hz))
        hz.Day -= 1;
    QDate g = TTavoCalendar::ToGreg(hz);
    // If the day found lies before thisBirth, the next lunar year is used, with the same check for
    // a missing day.
    if (g != TTavoCalendar::NoDate() && g < thisBirth) {
        hz.Year += 1;
        if (!TTavoCalendar::ChkHzDate(hz))
            hz.Day -= 1;
        g = TTavoCalendar::ToGreg(hz);
    }
    return g;
}

namespace {
// The due text on moments as milliseconds since the epoch: a local date-time
// costs a time-zone look-up at each use, and the pop-up makes thousands of texts.
QString dueText(qint64 nowMs, qint64 dtMs)
{
    // An equal moment counts as still ahead and reads as 0 minutes.
    const bool past = nowMs > dtMs;
    const qint64 distance = std::abs(dtMs - nowMs);
    const qint64 m = distance / 60000;
    QString text;
    if (m >= 1440) {
        const qint64 d = distance / 86400000;
        // Days ahead are rounded up and days past rounded down: 25 hours ahead reads as 2 days, 25
        // hours ago as 1 day. Hours and minutes are cut off both ways, so 90 minutes read as 1
        // hour.
        text = QString::number(past ? d : d + 1) + u" 天"_s;
    } else if (m / 60 >= 1) {
        text = QString::number(m / 60) + u" 小时"_s;
    } else {
        text = QString::number(m) + u" 分钟"_s;
    }
    return (past ? u"已过期 "_s : u"距现在还有 "_s) + text;
}
} // namespace

QString dealMin(const QDateTime& now, const QDateTime& dtDateTime)
{
    return dueText(now.toMSecsSinceEpoch(), dtDateTime.toMSecsSinceEpoch());
}

QString repeatText(const Event& ev)
{
    const QDateTime& s = ev.StartTime;
    // The numbers are not padded, so 09:05 reads as 9时5分.
    const QString H = QString::number(s.time().hour()), M = QString::number(s.time().minute());
    const QString W = ToCnWeek(s.date());
    const bool allDay = ev.AllDayEvent;
    switch (ev.RepeatCode) {
    case rcDaily:
        return allDay ? u"每天提醒"_s : u"每天 "_s + H + u"时"_s + M + u"分 提醒"_s;
    case rcWeekly:
        return allDay ? u"每周 "_s + W + u" 提醒"_s : u"每周 "_s + W + u" "_s + H + u"时"_s + M + u"分 提醒"_s;
    case rcMonthlyByWeekday: {
        // The same week count that nextMonthByWeekday repeats by, so the text names the week in
        // which the event returns.
        const QString N = QString::number(weekOfTheMonth(s.date()).week);
        return allDay ? u"每月第 "_s + N + u" 周的 "_s + W + u" 提醒"_s
                      : u"每月第 "_s + N + u"周的 "_s + W + u" "_s + H + u"时"_s + M + u"分 提醒"_s;
    }
    case rcMonthlyByDate: {
        const QString D = QString::number(s.date().day());
        return allDay ? u"每月第 "_s + D + u" 天提醒"_s : u"每月第 "_s + D + u" 天 "_s + H + u"时"_s + M + u"分 提醒"_s;
    }
    case rcYearlyByDayNumber:
    case rcYearlyByDate: {
        const QString Mo = QString::number(s.date().month()), D = QString::number(s.date().day());
        return allDay ? u"每年 "_s + Mo + u"月"_s + D + u"日 提醒"_s
                      : u"每年 "_s + Mo + u"月"_s + D + u"日 "_s + H + u"时"_s + M + u"分 提醒"_s;
    }
    case rcCustom: {
        const QString I = QString::number(ev.CustInterval);
        return allDay ? u"每隔 "_s + I + u" 天提醒"_s : u"每隔 "_s + I + u" 天 "_s + H + u"时"_s + M + u"分 提醒"_s;
    }
    // Empty for an event that does not repeat; noticeRow then adds no brackets.
    default:
        return {};
    }
}

QStringList noticeRow(const Event& ev, const QDateTime& now, bool forReOpen)
{
    return noticeRow(ev, now.toMSecsSinceEpoch(), forReOpen);
}

// The values stand in the order of TFNoticeWin::Col, from colId to colStart; colEmpty gets none.
// The present is passed as milliseconds so that a caller with many rows converts it once.
QStringList noticeRow(const Event& ev, qint64 nowMsecs, bool forReOpen)
{
    const bool yearlyReminder = ev.RepeatCode == rcYearlyByDate &&
                                (ev.kind() == QStringView(kKindBirthday) || ev.kind() == QStringView(kKindNoticeYearly));
    const QDate startDate = ev.StartTime.date();
    QString rep = repeatText(ev);
    if (forReOpen) {
        // For reopening, a birthday shows its month and day in place of the yearly repeat text.
        if (ev.kind() == QStringView(kKindBirthday) && ev.RepeatCode == rcYearlyByDate)
            rep = u"生日提醒："_s + QString::number(startDate.month()) + u"月"_s + QString::number(startDate.day()) +
                  u"日"_s;
    } else if (yearlyReminder) {
        // In the pop-up, yearly reminders show the time left without the repeat text.
        rep.clear();
    }
    const qint64 startMs = ev.StartTime.toMSecsSinceEpoch();
    QString due = dueText(nowMsecs, startMs);
    if (!rep.isEmpty())
        due += u"("_s + rep + u")"_s;
    // Rows whose description contains 生日 get birthday wording instead. For a start at 00:00 on 10
    // May, 15:00 that day reads as today's birthday, 15:00 on the 9th as tomorrow's, and 15:00 on
    // the 8th, 33 hours ahead, as 2 days to go.
    if (!forReOpen && (ev.kind() == QStringView(kKindBirthday) || ev.kind() == QStringView(kKindNoticeYearly)) &&
        ev.Description.contains(u"生日"_s)) {
        const qint64 d = std::abs(startMs - nowMsecs) / 86400000;
        const bool past = nowMsecs > startMs;
        if (d == 0)
            due = past ? u"[今日寿星]"_s : u"[明日寿星]"_s;
        else
            due = past ? u"已经过了 "_s + QString::number(d) + u" 天"_s
                       : u"距现在还有 "_s + QString::number(d + 1) + u" 天"_s;
    }
    return {QString::number(ev.RecordID), ev.Description, due, ev.kind(), ev.key(),
            startDate.toString(Qt::ISODate) + u" "_s + ev.StartTime.time().toString(u"HH:mm:ss"_s) + u" "_s +
                ToCnWeek(startDate)};
}

} // namespace qv::sched
