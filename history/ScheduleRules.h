#pragma once
// The calendar store and its reminder rules: events of the table Events, their
// ids from RecordIDS, the reminder events other windows replace (DoMyEvent), the
// alarm scan that finds due events, clearing and snoozing a due event, the next
// occurrence of a repeating event, and the texts of the reminder pop-up.
//
// Plain functions on a QSqlDatabase and plain dates; nothing here shows a box.
// Database failures throw qv::db::DbError.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace qv::sched {

// Advance units of an event's alarm.
enum AlarmAdvType { advMinutes = 0, advHours = 1, advDays = 2 };

// Repetition of an event.
enum RepeatCode {
    rcNone = 0,
    rcDaily = 1,
    rcWeekly = 2,
    rcMonthlyByWeekday = 3, // the n-th weekday of the month (ISO weeks of the month)
    rcMonthlyByDate = 4,
    rcYearlyByDayNumber = 5,
    rcYearlyByDate = 6,
    rcCustom = 7, // every CustInterval days
};

// Kinds of reminder events (UserField0).
inline constexpr char16_t kKindContact[] = u"1";
inline constexpr char16_t kKindBirthday[] = u"2";
inline constexpr char16_t kKindServiceEnd[] = u"3";
inline constexpr char16_t kKindNoticeOnce[] = u"4";
inline constexpr char16_t kKindNoticeYearly[] = u"5";

// The stored "no date" (1899-12-30).
QDateTime zeroDate();
bool isZeroDate(const QDateTime& dt);

// One event of the store, with the column Notes as Note, DingPath as
// AlarmWavPath, AlarmAdvance/AlarmAdvanceType as AlarmAdv/AlarmAdvType and
// CustomInterval as CustInterval.
struct Event {
    qint64 RecordID = 0;
    QDateTime StartTime;
    QDateTime EndTime;
    int ResourceID = 0;
    QString Description;
    QString Note;
    int Category = 0;
    bool AllDayEvent = false;
    QString AlarmWavPath;
    bool AlarmSet = true;
    int AlarmAdv = 15;
    int AlarmAdvType = advMinutes;
    QDateTime SnoozeTime = zeroDate();
    int RepeatCode = rcNone;
    QDateTime RepeatRangeEnd = zeroDate();
    int CustInterval = 0;
    std::array<QString, 10> UserField;

    QString kind() const { return UserField[0]; }
    QString key() const { return UserField[1]; }
    QString lunarText() const { return UserField[4]; }
    // The alarm advance in minutes.
    qint64 advanceMinutes() const;
    // The moment from which the event alerts: its start minus the advance.
    QDateTime alarmMoment() const;
};

// A resource of the store (the calendar owner).
struct Resource {
    int ResourceID = 0;
    QString Description;
    QString Notes;
    int ImageIndex = 0;
    bool Active = true;
    std::array<QString, 10> UserField;
};

// ----------------------------------------------------------------- the store

// Seeds the one row of RecordIDS from the largest ids in use when the table is
// empty; nothing when it holds a row.
void seedRecordIds(const QSqlDatabase& db);
// The next id of a table: "RESOURCES" (any case) counts resources, every other
// name counts events. Runs inside the caller's transaction when there is one.
qint64 getNextID(const QSqlDatabase& db, const QString& tableName);

// The resource of that description (the calendar's is "Admin"); added with a new
// id when missing.
Resource resourceByDescription(const QSqlDatabase& db, const QString& description);
// The id of the resource "Admin", added when missing.
int adminResourceId(const QSqlDatabase& db);

std::optional<Event> loadEvent(const QSqlDatabase& db, qint64 recordId);
// Events of a resource that may show in [from, to]: those lying within the range
// and every repeating event whose repetition reaches the range.
std::vector<Event> loadEventsInRange(const QSqlDatabase& db, int resourceId, const QDateTime& from,
                                     const QDateTime& to);
// Adds the event with a new id (RecordID is set); throws when its end is not
// later than its start.
qint64 insertEvent(const QSqlDatabase& db, Event& ev);
// Writes every field of an existing event; false when no event has its id.
bool updateEvent(const QSqlDatabase& db, const Event& ev);
// The event editor's save: writes the fields that differ from loaded (the event as the
// editor loaded it), each only while it still holds its loaded value, so an alarm
// dismissed or snoozed meanwhile on another counter stays; a change of the same field
// writes nothing and throws db::StaleRowError with kStaleEventText. False when no
// event has its id.
bool updateEvent(const QSqlDatabase& db, const Event& ev, const Event& loaded);
extern const QString kStaleEventText;
bool deleteEvent(const QSqlDatabase& db, qint64 recordId);

// ------------------------------------------------------- reminder events

struct ReminderArgs {
    QString sFlag;        // kind
    QString sKeyId;       // key of the source row
    QString sDescription;
    QString sNote;
    QString hzDate;       // lunar date text of a yearly lunar reminder, else empty
    QDateTime beginTime;
    QDateTime endTime;
    bool checkboxState = false; // add a new event (false: only remove)
    int iPreMin = 0;            // alarm advance in days; 0 = 15 minutes
};

// The event DoMyEvent adds for these arguments, without id; `today` gives the
// year of the repetition's end.
Event reminderEvent(const ReminderArgs& a, const QDate& today);
// Replaces the reminder event of a kind and key in one transaction: removes the
// old one (kinds "4" and "5": every special-reminder event of the key, whichever
// of the two kinds; other kinds: the event of that kind and key) and adds the new
// one when asked. Returns the new event's id, 0 when none was added.
qint64 doMyEvent(const QSqlDatabase& db, const ReminderArgs& a, const QDate& today);
// doMyEvent for many reminders in one transaction, each statement prepared once
// (the save of many customers' birthdays); all or none.
void doMyEvents(const QSqlDatabase& db, const std::vector<ReminderArgs>& list, const QDate& today);

// ---------------------------------------------------------------- alarms

// Every event of the resource whose alarm is armed, whose alarm moment (start
// minus advance) is reached at `now` and whose snooze time has passed, by start.
// Reads through the index IX_Events_Alarm, whatever the store has loaded.
std::vector<Event> dueEvents(const QSqlDatabase& db, int resourceId, const QDateTime& now);

// Whether an alert must wait: the dealing flag is set, the frontmost window is the
// event editor or the schedule window itself, or the login dialog is open.
bool alertHeldBack(bool dealing, bool scheduleInFront, bool loginOpen);

// Whether the record a reminder event names is still on file: a birthday's or
// service end's customer, a contact record's or notice's history row and its
// customer. An event that names no record is. Throws DbError.
bool reminderOnFile(const QSqlDatabase& db, const Event& ev);

// The next occurrence of a repeating event after its stored start, as start and
// end; none for codes 0 and 7. Codes 3 and 5 keep the times; a yearly lunar
// reminder (code 6 with a lunar text) moves to 00:01-00:30 of the next lunar
// anniversary.
struct Occurrence {
    QDateTime start;
    QDateTime end;
};
// A birthday event (kind "2", yearly by solar date) given the customer's birthday
// moves to that month and day of the next year, 29 February on 28 February in
// years without it; without a birthday it moves on by 12 months.
std::optional<Occurrence> nextOccurrence(const Event& ev, const QDate& birthday = {});
// The birthday (CustomBirth) of the customer of a birthday event; invalid for
// other events and customers without one.
QDate birthdayOfEvent(const QSqlDatabase& db, const Event& ev);
// The birthdays of the customers of the birthday events among `events`, by event id.
QHash<qint64, QDate> birthdaysOfEvents(const QSqlDatabase& db, const std::vector<Event>& events);
// Clears a due event: the alarm goes off, and a repeating event moves to its next
// occurrence with the alarm on again while that stays within its range. Returns
// false when no event has the id (nothing changes).
bool clearEvent(const QSqlDatabase& db, qint64 recordId);
// Sets the moment before which the event does not alert again; false when no
// event has the id.
bool snoozeEvent(const QSqlDatabase& db, qint64 recordId, const QDateTime& until);

// The start times of the occurrences of an event within [from, to] (the stored
// start itself included), for the calendar views.
std::vector<QDateTime> occurrencesIn(const Event& ev, const QDateTime& from, const QDateTime& to,
                                     const QDate& birthday = {});

// ---------------------------------------------------- dates and texts

// "星期" and the weekday (日 一 二 三 四 五 六).
QString ToCnWeek(const QDate& d);
// The ISO week of the month of a day (weeks begin on Monday; week 1 of a month
// holds its first Thursday) and the month (year*12+month-1 form: year, month)
// that week belongs to.
struct MonthWeek {
    int year = 0;
    int month = 0;
    int week = 0;
};
MonthWeek weekOfTheMonth(const QDate& d);
// The day of weekday iWeekDay (1 = Monday) in week iweekNo of the month; when the
// month has no such day the following months are tried. Invalid when no month
// within a year has it.
QDate getMyWeekDate(int iyear, int imonth, int iweekNo, int iWeekDay);

// The lunar date of a day as text, e.g. 二零二四年正月初一(属龙); the lunar year,
// month and day in the out arguments (0 outside the table).
QString gLToNL(const QDate& glDate, int* hzYear = nullptr, int* hzMonth = nullptr, int* hzDay = nullptr);
// The solar day of the lunar month and day of sHzDate (text year-month-day) on or
// after thisBirth, iNextYear lunar years on; a 30th that a month lacks falls on
// the 29th. 0001-01-01 when the date cannot be formed.
QDate nlToGl(const QDate& thisBirth, const QString& sHzDate, int iNextYear);

// Due text of a moment seen at `now`: "已过期 3 天", "距现在还有 2 小时"...
QString dealMin(const QDateTime& now, const QDateTime& dtDateTime);
// The repeat text of an event ("每天提醒", "每年 8月15日 提醒"...), empty when it
// does not repeat.
QString repeatText(const Event& ev);

// One row of the reminder pop-up: id, description, due text, kind, key, start
// with its weekday. `forReOpen` gives the rebuild's form (birthday repeat text,
// no birthday count).
QStringList noticeRow(const Event& ev, const QDateTime& now, bool forReOpen);
// The same with now as milliseconds since the epoch, for many rows at one moment.
QStringList noticeRow(const Event& ev, qint64 nowMsecs, bool forReOpen);

} // namespace qv::sched
