#pragma once
// A customer's special reminders (rows of S_CustomHistory with recNo "notice") and
// memos (recNo "remark"): the reminder event a special reminder becomes, and the
// saves of both kinds of row.
//
// Plain functions on a QSqlDatabase; nothing here shows a box. Database failures
// throw qv::db::DbError.
#include "ContactRecords.h"
#include "ScheduleRules.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace qv::history {

inline constexpr char16_t kNoticeRecNo[] = u"notice";
inline constexpr char16_t kRemarkRecNo[] = u"remark";

// The repeat modes of a special reminder, as its whoDo column holds them.
inline constexpr char16_t kNoticeYearlySolar[] = u"每年公历提醒";
inline constexpr char16_t kNoticeYearlyLunar[] = u"每年农历提醒";
inline constexpr char16_t kNoticeOnce[] = u"只提醒一次";

// The day in `year` with the month and day of `date`; 29 February falls on the
// 28th in a year without it.
QDate sameDayInYear(const QDate& date, int year);
// The next yearly solar occurrence of `date`: its month and day this year when
// that is today or later, else next year.
QDate nextYearlySolar(const QDate& date, const QDate& today);
// The lunar date text "y-m-d" (plain numbers) of a solar day; empty outside the
// lunar table.
QString lunarDateText(const QDate& solar);

// The reminder event a special reminder becomes; none for a mode other than the
// three (no event is posted then). `shownName` is the customer's name as the
// editor shows it. Throws DbError when a yearly lunar reminder's date has no
// lunar date or no coming anniversary.
std::optional<sched::ReminderArgs> noticeEvent(const ContactRecord& r, const QString& shownName,
                                               const QDate& today);

// Saves a special reminder in one transaction: the row (inserted when its
// CHistoryID is 0, with recNo "notice"; else updated) and its reminder event of
// kind "4" or "5" keyed by the row's id, replacing the old one. Nothing is kept
// when a part fails; the record passed in gets its new id only on success.
// Returns the event's id, 0 when none was added.
qint64 saveSpecialReminder(const QSqlDatabase& db, ContactRecord& r, const QString& shownName,
                           const QDate& today);

// Saves a memo: the row inserted when its CHistoryID is 0 (recNo "remark", the id
// set in the record) or updated. Empty fields are stored as they are.
void saveMemo(const QSqlDatabase& db, ContactRecord& r);

} // namespace qv::history
