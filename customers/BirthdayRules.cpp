/*
 * Computes birthdays from ID-card numbers and turns reminder settings into calendar::ReminderArgs.
 * The two event builders, birthdayEvent and serviceEndEvent, touch no database: they return either
 * a full event or, when there is nothing to remind of, removal arguments. postCustomerReminders
 * and the two remove functions pass such arguments to calendar::replaceReminder on the caller's
 * connection, so an outdated event is cleared by the same call that would write a new one.
 */
#include "BirthdayRules.h"

#include "ContactRecordDelete.h"

#include "Clock.h"
#include "UserSettings.h"

using namespace Qt::StringLiterals;

namespace qv::customers {

QString birthNoAlarm() { return u"不提醒"_s; }
QString birthSolarAlarm() { return u"公历提醒"_s; }
QString birthLunarAlarm() { return u"农历提醒"_s; }

namespace {

// the begin and end of the arguments that only remove an event
const QDateTime kRemoveOnly(QDate(1900, 1, 1), QTime(0, 0));

// Accepts just '0' to '9', so the toInt calls in idCardBirthday see plain ASCII digits; an empty
// text counts as no digits.
bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

// Arguments with the checkbox off and begin equal to end. serviceEndEvent also uses them as a base
// and then overwrites the times and the checkbox, so a new default here reaches that event too.
calendar::ReminderArgs removal(const QString& kind, const QString& key, const QString& description,
                               const QString& note, const QDateTime& at)
{
    calendar::ReminderArgs a;
    a.sFlag = kind;
    a.sKeyId = key;
    a.sDescription = description;
    a.sNote = note;
    a.beginTime = at;
    a.endTime = at;
    a.checkboxState = false;
    a.iPreMin = 0;
    return a;
}

} // namespace

bool idCardLengthOk(const QString& number) { return number.size() == 15 || number.size() == 18; }

QDate idCardBirthday(const QString& number)
{
    QString digits;
    // Both lengths end up as eight digits yyyymmdd: "850203" in a 15-character number becomes
    // "19850203".
    if (number.size() == 15)
        digits = u"19"_s + number.mid(6, 6);
    else if (number.size() == 18)
        digits = number.mid(6, 8);
    else
        return {};
    if (!allDigits(digits))
        return {};
    // QDate itself rejects an impossible day: "20230230" passes the digit check and still gives an
    // invalid date.
    return QDate(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
}

QDate lunarBirthdayToSolar(int year, int month, int day) { return calendar::lunarToSolar(year, month, day); }

// The birthday must be valid: month and day of an invalid QDate are 0, and the fallback to 28
// February would then return a plausible but wrong day. birthdayEvent checks this first.
QDate nextSolarBirthday(const QDate& birthday, const QDate& today)
{
    const auto inYear = [&](int y) {
        const QDate d(y, birthday.month(), birthday.day());
        return d.isValid() ? d : QDate(y, 2, 28);
    };
    const QDate d = inYear(today.year());
    // The comparison is strict, so a birthday today still counts as this year's. With today
    // 2024-03-10, 9 March gives 2025-03-09 and 10 March gives 2024-03-10.
    return d < today ? inYear(today.year() + 1) : d;
}

calendar::ReminderArgs birthdayEvent(int customId, const QString& customName, const QString& alarmKind,
                                     const QDateTime& birthday, const QString& aheadDays, const QDate& today)
{
    const QString key = QString::number(customId);
    const QString note = u"生日快乐！"_s;
    // Prepared first because three exits below return it: no usable kind or date, a day outside
    // the lunar table, and no next lunar day.
    const calendar::ReminderArgs none =
        removal(u"2"_s, key, customName + u"：生日提醒"_s, note, kRemoveOnly);
    const bool solar = alarmKind == birthSolarAlarm();
    if ((!solar && alarmKind != birthLunarAlarm()) || !birthday.isValid())
        return none;

    calendar::ReminderArgs a;
    a.sFlag = u"2"_s;
    a.sKeyId = key;
    a.sNote = note;
    a.checkboxState = true;
    // Text that is no number reads as 0 and a negative one is raised to 0: "3" gives 3, "abc" and
    // "-2" give 0.
    a.iPreMin = std::max(0, aheadDays.trimmed().toInt());
    QDate day;
    if (solar) {
        day = nextSolarBirthday(birthday.date(), today);
        a.sDescription = customName + u":生日快乐[公历"_s + qv::formatShortDate(birthday.date()) + u"]"_s;
    } else {
        const calendar::LunarDay lunar = calendar::toLunar(birthday.date());
        if (!lunar.isValid())
            return none; // before or after the lunar table: no lunar birthday to remind of
        // Month and day are not padded, as in "1985-1-5"; the solar branch leaves hzDate unset.
        a.hzDate = u"%1-%2-%3"_s.arg(lunar.year).arg(lunar.month).arg(lunar.day);
        day = calendar::nextSolarOfLunar(today, a.hzDate, 0);
        if (!day.isValid())
            return none;
        a.sDescription = customName + u"：生日快乐[农历"_s + lunar.text + u"]"_s;
    }
    a.beginTime = QDateTime(day, QTime(0, 1));
    a.endTime = QDateTime(day, QTime(0, 30));
    return a;
}

calendar::ReminderArgs serviceEndEvent(int customId, const QString& customName, const QDateTime& endDate)
{
    const QString description = customName + u":服务到期提醒"_s;
    if (!endDate.isValid())
        return removal(u"3"_s, QString::number(customId), description, {}, kRemoveOnly);
    calendar::ReminderArgs a = removal(u"3"_s, QString::number(customId), description, {}, {});
    // The time of day stored in endDate is dropped; the date alone decides the event.
    a.beginTime = QDateTime(endDate.date(), QTime(7, 0));
    a.endTime = QDateTime(endDate.date(), QTime(7, 30));
    a.checkboxState = true;
    return a;
}

void postCustomerReminders(const QSqlDatabase& db, const CustomerRecord& r, bool birthChanged, bool endDateChanged,
                           const QDate& today)
{
    // userDefField5 carries the reminder kind and userDefField4 the days ahead, which the field
    // names do not show.
    if (birthChanged)
        calendar::replaceReminder(
            db, birthdayEvent(r.customId, r.customName, r.userDefField5, r.customBirth, r.userDefField4, today),
            today);
    if (endDateChanged)
        calendar::replaceReminder(db, serviceEndEvent(r.customId, r.customName, r.endDate), today);
}

void removeContactReminder(const QSqlDatabase& db, qint64 historyId, const QDate& today)
{
    calendar::replaceReminder(db, calendar::contactReminderRemoval(historyId, qv::Clock::now()), today);
}

void removeSpecialReminder(const QSqlDatabase& db, qint64 historyId, const QString& whoDo, const QDate& today)
{
    // Whatever text is not exactly the one-time wording gives kind "5", an empty whoDo included.
    const QString kind = whoDo == u"只提醒一次"_s ? u"4"_s : u"5"_s;
    const QDateTime now = qv::Clock::now();
    calendar::replaceReminder(db, removal(kind, QString::number(historyId), u"清除"_s, u"清除"_s, now), today);
}

} // namespace qv::customers
