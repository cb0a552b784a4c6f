/*
 * Fills a calendar::Services table with lambdas that forward to the lunar conversion and reminder
 * functions, then hands it to calendar::installServices. The lambdas capture nothing and mostly
 * translate between the two sides' types and their ways of saying "no date".
 */
#include "InstallCalendar.h"

#include "CalendarServices.h"
#include "Db.h"
#include "ScheduleRules.h"
#include "TavoCalendar.h"


namespace qv::sched {

void installCalendarServices()
{
    calendar::Services s;
    s.toLunar = [](const QDate& solar) {
        calendar::LunarDay d;
        d.text = gLToNL(solar, &d.year, &d.month, &d.day);
        // An empty text means the conversion failed; a fresh LunarDay is returned so that no
        // half-filled year, month or day gets out.
        if (d.text.isEmpty())
            return calendar::LunarDay{};
        return d;
    };
    s.lunarToSolar = [](int year, int month, int day) {
        const THzDate hz{year, month, day, false};
        if (!TTavoCalendar::ChkHzDate(hz))
            return QDate();
        const QDate d = TTavoCalendar::ToGreg(hz);
        // ToGreg reports failure with its own marker date, while callers of the service expect an
        // invalid QDate.
        return d == TTavoCalendar::NoDate() ? QDate() : d;
    };
    s.nextSolarOfLunar = [](const QDate& from, const QString& lunarText, int nextYear) {
        const QDate d = nlToGl(from, lunarText, nextYear);
        return d == TTavoCalendar::NoDate() ? QDate() : d;
    };
    s.replaceReminder = [](const QSqlDatabase& db, const calendar::ReminderArgs& a, const QDate& today) {
        ReminderArgs r;
        r.sFlag = a.sFlag;
        r.sKeyId = a.sKeyId;
        r.sDescription = a.sDescription;
        r.sNote = a.sNote;
        r.hzDate = a.hzDate;
        r.beginTime = a.beginTime;
        r.endTime = a.endTime;
        r.checkboxState = a.checkboxState;
        r.iPreMin = a.iPreMin;
        doMyEvent(db, r, today);
        // the schedule window follows through the change notice, once the caller's
        // save is committed (not at all when it is rolled back)
    };
    s.replaceReminders = [](const QSqlDatabase& db, const std::vector<calendar::ReminderArgs>& list,
                            const QDate& today) {
        std::vector<ReminderArgs> rs;
        rs.reserve(list.size());
        // The values are listed by position, so their order has to follow the members of
        // ReminderArgs.
        for (const calendar::ReminderArgs& a : list)
            rs.push_back({a.sFlag, a.sKeyId, a.sDescription, a.sNote, a.hzDate, a.beginTime, a.endTime,
                          a.checkboxState, a.iPreMin});
        doMyEvents(db, rs, today);
    };
    calendar::installServices(std::move(s));
}

} // namespace qv::sched
