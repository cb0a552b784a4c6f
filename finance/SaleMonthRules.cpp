/*
 * Builds the SQL of the month statistic and runs it, so that a window or a chart gets its numbers
 * from one query text. The goods filter becomes SQL conditions and bound values in one helper,
 * which the statistic and the check for matching goods share. Placeholders are bound by position,
 * so text and parameters must grow in the same order. The totals wrap the statistic's query and
 * read its null-free columns.
 */
#include "SaleMonthRules.h"

#include "DateRange.h"
#include "Db.h"
#include "Statement.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

const db::Statement kGoodsForCharts{"saleMonth.goodsForCharts",
                                    u"select GoodsName, GoodsNo, StrDef1 from S_GoodsLib order by GoodsNo, GoodsLibId"};

// " and S_GoodsLib.<column> = ?" for each set part of the filter.
QString goodsConditions(const SaleMonthGoods& g, QVariantList& params)
{
    QString out;
    // Text and value are added together, so the nth placeholder here meets the nth value. The
    // column name goes in as SQL text and must be a constant.
    auto add = [&](const QString& value, const char* column) {
        if (value.isEmpty())
            return;
        out += u" and S_GoodsLib."_s + QLatin1StringView(column) + u" = ?"_s;
        params << value;
    };
    add(g.no, "GoodsNo");
    add(g.name, "GoodsName");
    add(g.size, "StrDef1");
    return out;
}

} // namespace

StatQuery saleMonthQuery(const QDate& first, const QDate& last, const SaleMonthGoods& goods)
{
    StatQuery q;
    // The parameters follow the placeholders in the text: the month list's own, the two ends of
    // the period, then the goods. goodsConditions therefore appends to q.params only after the
    // dates.
    q.params = monthListParams(first, last);
    q.params << dates::firstSecondText(first) << dates::lastSecondText(last);
    const QString join = goods.isEmpty()
                             ? QString()
                             : u" join S_GoodsLib on S_GoodsLib.GoodsLibId = S_SaleSlave.GoodsLibId"_s;
    const QString goodsWhere = goodsConditions(goods, q.params);
    // A sale of three lines is one sale: the count is of distinct sale numbers.
    q.sql = QString::fromUtf16(QV_MONTH_LIST_WITH) +
            u"select MonthList.MonthKey as TempMonthId, b.totoalMoney as totoalMoney, "
            u"coalesce(b.totoalMoney, 0) as totoalMoney1, coalesce(b.totalCount, 0) as totalCount "
            u"from MonthList left join (select substr(S_SaleMaster.SaleDate, 1, 7) as showMonth, "
            u"sum(S_SaleSlave.SaleSlaveMoney) as totoalMoney, count(distinct S_SaleMaster.SaleNo) as totalCount "
            u"from S_SaleSlave join S_SaleMaster on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo"_s +
            join + u" where S_SaleMaster.SaleDate >= ? and S_SaleMaster.SaleDate <= ?"_s + goodsWhere +
            u" group by substr(S_SaleMaster.SaleDate, 1, 7)) as b on MonthList.MonthKey = b.showMonth"_s;
    return q;
}

QList<MonthTotal> saleMonthTotals(const QSqlDatabase& db, const QDate& first, const QDate& last,
                                  const SaleMonthGoods& goods)
{
    // The outer select reads totoalMoney1, not totoalMoney, so a month without sales arrives as 0.
    const StatQuery q = saleMonthQuery(first, last, goods);
    QList<MonthTotal> out;
    db::readRows(db, u"select TempMonthId, totoalMoney1, totalCount from ("_s + q.sql + u") order by TempMonthId"_s,
                 q.params, [&out](const db::RowView& v) {
                     out.append({v.toString(0), v.value(1).toDouble(), v.toInt64(2)});
                 });
    return out;
}

bool saleMonthGoodsExists(const QSqlDatabase& db, const SaleMonthGoods& goods)
{
    if (goods.isEmpty())
        return true;
    QVariantList params;
    // The conditions start with " and", which is why the statement opens with 1 = 1.
    const QString where = goodsConditions(goods, params);
    return db::scalar(db, u"select count(*) from S_GoodsLib where 1 = 1"_s + where, params).toInt() > 0;
}

QString saleMonthChartTitle(const QString& begin, const QString& end, const SaleMonthGoods& goods, double total)
{
    // A total of 1234.5 shows as 1234.50.
    return begin + u"至"_s + end + u" "_s + goods.name + goods.size + u"销售统计图 (总计："_s +
           QString::number(total, 'f', 2) + u"元)"_s;
}

QList<SaleMonthGoods> goodsForMonthCharts(const QSqlDatabase& db)
{
    QList<SaleMonthGoods> out;
    db::readRows(db, kGoodsForCharts.sql(), {}, [&out](const db::RowView& v) {
        // The statement's columns stand in the order of the struct's fields: name, no, size.
        out.append({v.toString(0).trimmed(), v.toString(1).trimmed(), v.toString(2).trimmed()});
    });
    return out;
}

} // namespace qv::finance
