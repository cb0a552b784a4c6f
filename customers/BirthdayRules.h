#pragma once
// Birthdays, ID cards and the reminder events of a customer: the birthday an
// ID-card number carries, the lunar birthday of the editor's lists, and the
// reminder events a save of the customer asks the schedule for (kind "2" the
// birthday, kind "3" the end of the service period), or that go when a contact
// record or special reminder of the customer is deleted.
//
// The lunar arithmetic and the event store are the calendar's, reached through
// shell/CalendarServices. Plain functions; database failures throw
// qv::db::DbError.
#include "CalendarServices.h"
#include "CustomerRecord.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace qv::customers {

// The birthday reminder kinds (userDefField5).
QString birthNoAlarm();    // "不提醒"
QString birthSolarAlarm(); // "公历提醒"
QString birthLunarAlarm(); // "农历提醒"

// ------------------------------------------------------------ ID cards

// An ID-card number has 15 or 18 characters.
bool idCardLengthOk(const QString& number);
// The birthday in an ID-card number: characters 7 to 14 of an 18-character
// number (year, month, day), "19" and characters 7 to 12 of a 15-character one;
// invalid for any other length, for anything but digits there, and for a day the
// calendar does not have. No other character is examined.
QDate idCardBirthday(const QString& number);

// ------------------------------------------------------------ lunar birthday

// The solar day of the lunar year, month and day of the editor's lists (never a
// leap month); invalid when the lunar calendar has no such day.
QDate lunarBirthdayToSolar(int year, int month, int day);

// ------------------------------------------------------------ reminder events

// The day of the next solar birthday from today on: this year's, or next year's
// when this year's has passed; a 29 February falls on 28 February in a year
// without it.
QDate nextSolarBirthday(const QDate& birthday, const QDate& today);

// The birthday event (kind "2") of a customer for its reminder kind, birthday
// and days ahead (text, empty = 0): a yearly event at 00:01-00:30 of the next
// birthday, solar or lunar; without a reminder kind, a birthday, or a birthday
// the lunar table holds, the arguments that only remove the customer's event.
calendar::ReminderArgs birthdayEvent(int customId, const QString& customName, const QString& alarmKind,
                                     const QDateTime& birthday, const QString& aheadDays, const QDate& today);
// The service-end event (kind "3"): 07:00-07:30 of the end date; without an end
// date, the arguments that only remove the customer's event.
calendar::ReminderArgs serviceEndEvent(int customId, const QString& customName, const QDateTime& endDate);

// Writes the reminder events a save of the customer asks for: the birthday event
// when the birthday, its kind or its days ahead changed, then the service-end
// event when the end date changed. Runs inside the caller's transaction (the
// save's), so a failed save leaves no event behind.
void postCustomerReminders(const QSqlDatabase& db, const CustomerRecord& r, bool birthChanged, bool endDateChanged,
                           const QDate& today);

// Removes the reminder event of a contact record (kind "1") deleted from the
// customer's list.
void removeContactReminder(const QSqlDatabase& db, qint64 historyId, const QDate& today);
// Removes the event of a special reminder deleted from the customer's list:
// kind "4" when its whoDo is "只提醒一次", else "5" (the store removes either kind
// of the key).
void removeSpecialReminder(const QSqlDatabase& db, qint64 historyId, const QString& whoDo, const QDate& today);

} // namespace qv::customers
