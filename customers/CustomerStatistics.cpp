#include "CustomerStatistics.h"

#include "Db.h"
#include "Statement.h"

#include <QDateTime>
#include <QTime>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

// One statement per grouped column: a column name cannot be bound. The range's
// ends are bound, each with a flag that says whether it is given.
#define QV_CUSTOMER_STAT(column)                                                                                      \
    u"select coalesce(" column u", '') collate nocase as TYPECAPTION, count(*) as TYPENUM from S_CustomInfo "         \
    u"where (? = 0 or curDate >= ?) and (? = 0 or curDate <= ?) group by 1 order by 2 desc, 1"
const db::Statement kStatType{"customerStat.type", QV_CUSTOMER_STAT(u"customType")};
const db::Statement kStatTrade{"customerStat.trade", QV_CUSTOMER_STAT(u"CUSTOMNATION")};
const db::Statement kStatCity{"customerStat.city", QV_CUSTOMER_STAT(u"CustomCity")};
const db::Statement kStatProvince{"customerStat.province", QV_CUSTOMER_STAT(u"CustomProvince")};
#undef QV_CUSTOMER_STAT

const db::Statement& statement(StatKind kind)
{
    switch (kind) {
    case StatKind::CustomType: return kStatType;
    case StatKind::Trade: return kStatTrade;
    case StatKind::City: return kStatCity;
    case StatKind::Province: return kStatProvince;
    }
    return kStatType;
}

} // namespace

const QList<StatKindInfo>& statKinds()
{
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
    const QString first = from.isValid() ? db::toDbText(QDateTime(from, QTime(0, 0, 0))) : QString();
    const QString last = to.isValid() ? db::toDbText(QDateTime(to, QTime(23, 59, 59))) : QString();
    StatResult result;
    db::readRows(db, statement(kind), {from.isValid() ? 1 : 0, first, to.isValid() ? 1 : 0, last},
                 [&result](const db::RowView& r) {
                     const qint64 n = r.toInt64(1);
                     result.rows.append({int(result.rows.size()) + 1, r.toString(0), n});
                     result.total += n;
                 });
    return result;
}

} // namespace qv::customers
