/*
 * Turns the filled-in criteria of a history or memo window into a ListQuery. Each query function
 * starts a Builder on its fixed base list, lets it append one condition per criterion in use, and
 * takes the finished statement with its sort text from done(). User input never enters the SQL
 * text: it travels as parameters whose order must match the placeholders. Nothing is executed
 * here, and the date shortcuts are plain calendar arithmetic on the day passed in.
 */
#include "HistoryQuery.h"

#include "DateRange.h"
#include "Db.h"
#include "Statement.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace qv::history {

namespace {

// The lists without criteria; the criteria below are appended to them. The records
// lead the join (each finds its customer by key): the list is read in the order of
// a record-date index and its count walks the records once.
const db::Statement kHistoryList{
    "historyQuery.contacts",
    u"select s_customInfo.*, S_CustomHistory.*, format(S_CustomHistory.nextTime, 'yyyy-m-d') as THEDT, "
    u"format(S_CustomHistory.nextTime, 'h:mm:ss') as THETM from S_CustomHistory cross join s_customInfo "
    u"where s_customInfo.CustomId = S_CustomHistory.CustomId and S_CustomHistory.recNo <> 'notice' "
    u"and S_CustomHistory.recNo <> 'remark'"};
// Memos sit in the same table as contact records and are told apart by recNo alone. The list above
// excludes 'remark', so no row can appear in both.
const db::Statement kMemoList{
    "historyQuery.memos",
    u"select s_customInfo.*, S_CustomHistory.*, format(S_CustomHistory.nextTime, 'yyyy-m-d') as THEDT, "
    u"format(S_CustomHistory.nextTime, 'h:mm:ss') as THETM from S_CustomHistory cross join s_customInfo "
    u"where s_customInfo.CustomId = S_CustomHistory.CustomId and S_CustomHistory.recNo = 'remark'"};

// Conditions: fixed texts, each value a parameter.
const QString kLike = u" like ? escape '\\'"_s;

// Both base texts already end inside a where clause, which is why each condition can simply start
// with " and ". A method that adds a placeholder must add its value in the same step, or the later
// values shift to the wrong conditions.
class Builder {
public:
    explicit Builder(const QString& base) : m_sql(base) {}

    void contains(const QString& column, const QString& text)
    {
        // The trimmed text is what gets matched: " ab " becomes the parameter "%ab%", and a text
        // of blanks adds no condition.
        const QString t = text.trimmed();
        if (t.isEmpty())
            return;
        m_sql += u" and "_s + column + kLike;
        m_params << pattern(t);
    }
    void phone(const QString& text)
    {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return;
        // The brackets are needed because "and" binds tighter than "or"; without them a match on
        // the telephone number would bypass the other criteria. Two placeholders need the pattern
        // twice.
        m_sql += u" and (s_customInfo.mobileNo"_s + kLike + u" or s_customInfo.ContactTel"_s + kLike + u')';
        m_params << pattern(t) << pattern(t);
    }
    // The criteria both filters have: the customer's, the record's subject and the phone.
    template <class Filter>
    void shared(const Filter& f)
    {
        contains(u"s_customInfo.CustomCompany"_s, f.company);
        contains(u"s_customInfo.CustomName"_s, f.customName);
        contains(u"S_CustomHistory.recSubject"_s, f.subject);
        contains(u"s_customInfo.CustomProvince"_s, f.province);
        contains(u"s_customInfo.CompanyAddress"_s, f.address);
        contains(u"s_customInfo.CustomCity"_s, f.city);
        phone(f.phone);
    }
    // The two bounds are independent, so one valid date alone gives a range open at the other end.
    void dates(const QString& column, const QDate& from, const QDate& to)
    {
        if (from.isValid()) {
            m_sql += u" and "_s + column + u" >= ?"_s;
            m_params << db::toDbText(QDateTime(from, QTime(0, 0, 0)));
        }
        if (to.isValid()) {
            m_sql += u" and "_s + column + u" <= ?"_s;
            m_params << db::toDbText(QDateTime(to, QTime(23, 59, 59)));
        }
    }
    ListQuery done(const QString& order) const { return {m_sql, m_params, order, u"CHistoryID"_s}; }

private:
    // The text is escaped before the outer % signs are added, so only those two act as wildcards.
    // The escaping relies on the escape clause in kLike.
    static QString pattern(const QString& t) { return u"%"_s + db::likeEscape(t) + u"%"_s; }
    QString m_sql;
    QVariantList m_params;
};

DateRange range(const dates::Period& p) { return {p.first, p.last}; }
DateRange range(dates::Range r, const QDate& today) { return range(dates::periodOf(r, today)); }

} // namespace

ListQuery contactHistoryQuery(const HistoryFilter& f)
{
    Builder b(kHistoryList);
    b.contains(u"S_CustomHistory.NextContent"_s, f.nextContent);
    b.shared(f);
    b.contains(u"S_CustomHistory.whoDo"_s, f.whoDo);
    b.contains(u"S_CustomHistory.howDo"_s, f.howDo);
    const bool byReminder = f.view == HistoryView::ReminderDate;
    // The bounds and the sort must use the same column. With a reminder bound set, records without
    // a nextTime drop out, since a comparison with null is not true.
    b.dates(byReminder ? u"S_CustomHistory.nextTime"_s : u"S_CustomHistory.recTime"_s, f.from, f.to);
    // CHistoryID breaks ties, so records with the same time keep a fixed order.
    return b.done(byReminder ? u"nextTime DESC,CHistoryID DESC"_s : u"recTime DESC,CHistoryID DESC"_s);
}

ListQuery memoQuery(const RemarkFilter& f)
{
    Builder b(kMemoList);
    b.contains(u"S_CustomHistory.recContent"_s, f.content);
    b.shared(f);
    b.dates(u"S_CustomHistory.recTime"_s, f.from, f.to);
    return b.done(u"recTime DESC,CHistoryID DESC"_s);
}

DateRange shortcutRange(DateShortcut s, const QDate& today)
{
    switch (s) {
    case DateShortcut::Today:
        return range(dates::Range::Today, today);
    case DateShortcut::ThisWeek:
        return range(dates::Range::ThisWeek, today);
    case DateShortcut::LastWeek:
        return range(dates::Range::LastWeek, today);
    case DateShortcut::ThisMonth:
        return range(dates::Range::ThisMonth, today);
    case DateShortcut::LastMonth:
        return range(dates::Range::LastMonth, today);
    case DateShortcut::ThisYear:
        return range(dates::Range::ThisYear, today);
    case DateShortcut::Tomorrow:
        return range(dates::todayPeriod(today.addDays(1)));
    case DateShortcut::NextWeek:
        // Seven days on is the same weekday of the next week, so the period around it is the whole
        // next week.
        return range(dates::weekPeriod(today.addDays(7)));
    case DateShortcut::NextMonth:
        // addMonths clamps to the month's last day: from 31 January it lands at the end of
        // February, still inside the month wanted.
        return range(dates::monthPeriod(today.addMonths(1)));
    case DateShortcut::TomorrowOn:
        return {today.addDays(1), QDate()};
    }
    return {};
}

} // namespace qv::history
