#pragma once
// The lunar calendar and the reminder events of the schedule, for the rules of
// other subsystems. Both belong to the calendar (history/), which no other
// subsystem links: the program installs the calendar's own routines here at
// start (qv::sched::installCalendarServices), and the customer rules ask here.
// Nothing here converts a date itself.
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <vector>

namespace qv::calendar {

// A lunar date as TFMySch.gLToNL gives it: year, month and day numbers (0 when
// the day lies outside the lunar table) and the words with the zodiac animal
// ("二零二四年正月初一(属龙)").
struct LunarDay {
    int year = 0;
    int month = 0;
    int day = 0;
    QString text;
    bool isValid() const { return year != 0; }
};

// The arguments of a reminder event (TFMySch.DoMyEvent): kind and key of the
// event replaced, and what the new one holds when `add` is set.
struct ReminderArgs {
    QString sFlag;        // kind: "1" contact, "2" birthday, "3" service end, "4"/"5" special reminder
    QString sKeyId;       // key of the source row
    QString sDescription;
    QString sNote;
    QString hzDate;       // lunar date text "y-m-d" of a yearly lunar reminder, else empty
    QDateTime beginTime;
    QDateTime endTime;
    bool checkboxState = false; // add a new event after removing the old one (false: only remove)
    int iPreMin = 0;            // alarm advance in days; 0 gives the store's 15 minutes

    friend bool operator==(const ReminderArgs&, const ReminderArgs&) = default;
};

struct Services {
    // gLToNL
    std::function<LunarDay(const QDate& solar)> toLunar;
    // The solar day of a lunar date outside a leap month (ChkHzDate and ToGreg);
    // an invalid date when the lunar calendar has no such day.
    std::function<QDate(int year, int month, int day)> lunarToSolar;
    // nlToGl: the solar day, on or after `from`, of the lunar month and day of
    // the text "y-m-d", nextYear lunar years on.
    std::function<QDate(const QDate& from, const QString& lunarText, int nextYear)> nextSolarOfLunar;
    // DoMyEvent on that connection, inside the caller's transaction when there is
    // one; throws qv::db::DbError.
    std::function<void(const QSqlDatabase& db, const ReminderArgs& args, const QDate& today)> replaceReminder;
    // replaceReminder for many events at once (the saves of many customers).
    std::function<void(const QSqlDatabase& db, const std::vector<ReminderArgs>& list, const QDate& today)>
        replaceReminders;
};

void installServices(Services s);
bool servicesInstalled();
// Each call below answers "no date" while nothing is installed; replaceReminder
// then throws qv::db::DbError, so a save never reports success without its events.
LunarDay toLunar(const QDate& solar);
QDate lunarToSolar(int year, int month, int day);
QDate nextSolarOfLunar(const QDate& from, const QString& lunarText, int nextYear);
void replaceReminder(const QSqlDatabase& db, const ReminderArgs& args, const QDate& today);
// Many replaceReminder in one go (one by one when no batch form is installed).
void replaceReminders(const QSqlDatabase& db, const std::vector<ReminderArgs>& list, const QDate& today);

} // namespace qv::calendar
