/*
 * Forwards lunar date and reminder calls to functions installed at start, all held in one static
 * Services object. Until installServices has run, date calls return invalid dates and
 * replaceReminder throws.
 */
#include "CalendarServices.h"

#include "Db.h"

using namespace Qt::StringLiterals;

namespace qv::calendar {

namespace {
Services& installed()
{
    static Services s;
    return s;
}
} // namespace

void installServices(Services s) { installed() = std::move(s); }

bool servicesInstalled()
{
    const Services& s = installed();
    // replaceReminders is left out because its call can do without it.
    return s.toLunar && s.lunarToSolar && s.nextSolarOfLunar && s.replaceReminder;
}

LunarDay toLunar(const QDate& solar)
{
    // An empty function or invalid day gives a LunarDay of year 0, which isValid() reports as
    // false.
    const auto& f = installed().toLunar;
    return f && solar.isValid() ? f(solar) : LunarDay{};
}

QDate lunarToSolar(int year, int month, int day)
{
    const auto& f = installed().lunarToSolar;
    return f ? f(year, month, day) : QDate();
}

QDate nextSolarOfLunar(const QDate& from, const QString& lunarText, int nextYear)
{
    const auto& f = installed().nextSolarOfLunar;
    return f && from.isValid() ? f(from, lunarText, nextYear) : QDate();
}

void replaceReminder(const QSqlDatabase& db, const ReminderArgs& args, const QDate& today)
{
    const auto& f = installed().replaceReminder;
    if (!f)
        throw db::DbError(u"日程存储不可用，提醒没有保存。"_s);
    f(db, args, today);
}

void replaceReminders(const QSqlDatabase& db, const std::vector<ReminderArgs>& list, const QDate& today)
{
    if (const auto& many = installed().replaceReminders) {
        many(db, list, today);
        return;
    }
    // Without a batch function, a throw here ends the loop and skips the remaining events.
    for (const ReminderArgs& a : list)
        replaceReminder(db, a, today);
}

} // namespace qv::calendar
