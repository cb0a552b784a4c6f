/*
 * Picks one of eight fixed SQL statements by kind and by whether a date range is given, binds the
 * range ends, and turns the grouped rows into numbered results with a running total. Grouping,
 * case folding and sorting are done by the database; the code here only numbers and sums. The
 * captions of the kinds sit in one constant table that lookups return references into.
 */
#include "CustomerStatistics.h"

#include "Db.h"
#include "Statement.h"

#include <QDateTime>
#include <QTime>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

// Two statements per grouped column (a column name cannot be bound): all
// customers, and those registered within bound ends, which the index on curDate
// serves.
#define QV_CUSTOMER_STAT(column, where)                                                                               \
    u"select coalesce(" column u", '') collate nocase as TYPECAPTION, count(*) as TYPENUM from S_CustomInfo"         \
    where u" group by 1 order by 2 desc, 1"
// Both ends are inclusive and bound by position, the lower one first. A Null curDate satisfies
// neither comparison, so those rows drop out.
#define QV_IN_RANGE u" where curDate >= ? and curDate <= ?"
// In each of these statements coalesce puts Null and '' into one group, and nocase joins values
// that differ only in ASCII letter case, so "abc" and "ABC" share a row. Equal counts are ordered
// by the value.
const db::Statement kStatType{"customerStat.type", QV_CUSTOMER_STAT(u"customType", u"")};
const db::Statement kStatTrade{"customerStat.trade", QV_CUSTOMER_STAT(u"CUSTOMNATION", u"")};
const db::Statement kStatCity{"customerStat.city", QV_CUSTOMER_STAT(u"CustomCity", u"")};
const db::Statement kStatProvince{"customerStat.province", QV_CUSTOMER_STAT(u"CustomProvince", u"")};
const db::Statement kStatTypeIn{"customerStat.typeInRange", QV_CUSTOMER_STAT(u"customType", QV_IN_RANGE)};
const db::Statement kStatTradeIn{"customerStat.tradeInRange", QV_CUSTOMER_STAT(u"CUSTOMNATION", QV_IN_RANGE)};
const db::Statement kStatCityIn{"customerStat.cityInRange", QV_CUSTOMER_STAT(u"CustomCity", QV_IN_RANGE)};
const db::Statement kStatProvinceIn{"customerStat.provinceInRange", QV_CUSTOMER_STAT(u"CustomProvince", QV_IN_RANGE)};
#undef QV_IN_RANGE
#undef QV_CUSTOMER_STAT

const db::Statement& statement(StatKind kind, bool inRange)
{
    switch (kind) {
    case StatKind::CustomType: return inRange ? kStatTypeIn : kStatType;
    case StatKind::Trade: return inRange ? kStatTradeIn : kStatTrade;
    case StatKind::City: return inRange ? kStatCityIn : kStatCity;
    case StatKind::Province: return inRange ? kStatProvinceIn : kStatProvince;
    }
    return kStatType;
}

} // namespace

const QList<StatKindInfo>& statKinds()
{
    // Built on the first call and kept until the program ends, so the references handed out here
    // and by statKindInfo stay valid.
    static const QList<StatKindInfo> kinds{
        {StatKind::CustomType, u"客户类型"_s, u"CUSTOMTYPE"_s, u"客户类型"_s},
        {StatKind::Trade, u"所属行业"_s, u"CUSTOMNATION"_s, u"行业类型"_s},
        {StatKind::City, u"城市"_s, u"CUSTOMCITY"_s, u"城市"_s},
        {StatKind::Province, u"省份"_s, u"CUSTOMPROVINCE"_s, u"省份"_s},
    };
    return kinds;
}

const StatKindInfo& statKindInfo(StatKind kind)
{
    for (const StatKindInfo& k : statKinds())
        if (k.kind == kind)
            return k;
    return statKinds().front();
}

StatResult customerStatistic(const QSqlDatabase& db, StatKind kind, const QDate& from, const QDate& to)
{
    // an open end of a range lies before or after every stored time; a customer
    // without a registration date is counted only without a range
    const bool inRange = from.isValid() || to.isValid();
    // Stays empty without a range, because the unranged statements have no placeholders. With only
    // from given, as 5 March 2024, the ends are that day's 00:00:00 and 9999-12-31 23:59:59.
    QVariantList params;
    if (inRange)
        params = {from.isValid() ? db::toDbText(QDateTime(from, QTime(0, 0, 0))) : u"0000-01-01 00:00:00"_s,
                  to.isValid() ? db::toDbText(QDateTime(to, QTime(23, 59, 59))) : u"9999-12-31 23:59:59"_s};
    StatResult result;
    db::readRows(db, statement(kind, inRange), params, [&result](const db::RowView& r) {
        // The number comes from the list's size before the append: counts of 5, 3 and 3 are
        // numbered 1, 2 and 3, and total ends at 11.
        const qint64 n = r.toInt64(1);
        result.rows.append({int(result.rows.size()) + 1, r.toString(0), n});
        result.total += n;
    });
    return result;
}

} // namespace qv::customers
