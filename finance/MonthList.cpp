/*
 * Turns dates into "yyyy-MM" month keys and back, and supplies the pair of keys that a month list
 * statement binds.
 */
#include "MonthList.h"

using namespace Qt::StringLiterals;

namespace qv::finance {

QString monthKey(const QDate& day) { return day.toString(u"yyyy-MM"_s); }

QStringList monthKeys(const QDate& first, const QDate& last)
{
    QStringList keys;
    if (!first.isValid() || !last.isValid() || last < first)
        return keys;
    // Both ends are moved to the 1st. Stepping from 15 January would reach 15 March, which is past
    // a period ending on 10 March, and March would be lost.
    const QDate end(last.year(), last.month(), 1);
    for (QDate d(first.year(), first.month(), 1); d <= end; d = d.addMonths(1))
        keys << monthKey(d);
    return keys;
}

QVariantList monthListParams(const QDate& first, const QDate& last)
{
    // an empty list for a period without months: the first key after the last
    if (!first.isValid() || !last.isValid() || last < first)
        return {u"9999-12"_s, u"0000-01"_s};
    return {monthKey(first), monthKey(last)};
}

QDate monthFirstDay(const QString& key)
{
    const QDate d = QDate::fromString(key + u"-01"_s, u"yyyy-MM-dd"_s);
    return d;
}

QDate monthLastDay(const QString& key)
{
    const QDate d = monthFirstDay(key);
    return d.isValid() ? d.addMonths(1).addDays(-1) : QDate();
}

} // namespace qv::finance
