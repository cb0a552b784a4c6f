#include "SaleStatSums.h"

#include "DateRange.h"
#include "MonthList.h"
#include "SaleCost.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// SQL's sum(): NULL without a value, a whole number while every value is one, else
// the values added as reals in the order they come.
struct SqlSum {
    double real = 0;
    qint64 whole = 0;
    bool any = false, allWhole = true;

    void addWhole(qint64 v)
    {
        any = true;
        if (allWhole)
            whole += v;
        else
            real += double(v);
    }
    void addReal(double v)
    {
        if (allWhole) {
            real = double(whole);
            allWhole = false;
        }
        any = true;
        real += v;
    }
    void add(const db::SliceRow& r, int column)
    {
        if (r.isNull(column))
            return;
        if (r.isInteger(column))
            addWhole(r.toInt64(column));
        else
            addReal(r.toDouble(column));
    }
    QVariant value() const
    {
        if (!any)
            return {};
        return allWhole ? QVariant(qlonglong(whole)) : QVariant(real);
    }
};

// Text compared as the NOCASE columns compare it: ASCII letters folded.
void foldInto(std::string& out, std::string_view text)
{
    out.assign(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

qint64 maxId(db::Slices& s, const QString& table, const QString& id)
{
    qint64 out = 0;
    s.read(u"select max("_s + id + u") from "_s + table, {}, [&out](const db::SliceRow& r) { out = r.toInt64(0); });
    return out;
}

// Calls read(from, to) for the id ranges (from, to] of 1..last, `size` ids each.
void forIdRanges(qint64 first, qint64 last, int size, const std::function<void(qint64, qint64)>& read)
{
    for (qint64 from = first - 1; from < last; from += size)
        read(from, std::min(last, from + size));
}

// The sales of a period in slices of consecutive sale dates, each of about `sales`
// sales (every sale of the last date of a slice in it): slice(where, params) gets the
// condition on "m" (S_SaleMaster) of each. A sale without a date is in no period.
void forDateSlices(db::Slices& s, const StatPeriod& p, int sales,
                   const std::function<void(const QString&, const QVariantList&)>& slice)
{
    QVariant lower = p.from.isValid() ? QVariant(dates::firstSecondText(p.from)) : QVariant();
    bool inclusive = true;
    const QVariant upper = p.to.isValid() ? QVariant(dates::lastSecondText(p.to)) : QVariant();
    for (;;) {
        QString where;
        QVariantList params;
        if (lower.isNull()) {
            where = u"m.SaleDate is not null"_s;
        } else {
            where = inclusive ? u"m.SaleDate >= ?"_s : u"m.SaleDate > ?"_s;
            params << lower;
        }
        if (!upper.isNull()) {
            where += u" and m.SaleDate <= ?"_s;
            params << upper;
        }
        // the date of the last sale of the next slice: the slice ends after its day's second
        QVariant end;
        s.read(u"select m.SaleDate from S_SaleMaster m where "_s + where + u" order by m.SaleDate limit 1 offset ?"_s,
               params + QVariantList{qlonglong(std::max(0, sales - 1))},
               [&end](const db::SliceRow& r) { end = r.value(0); });
        if (end.isNull()) {
            slice(where, params);
            return;
        }
        slice(where + u" and m.SaleDate <= ?"_s, params + QVariantList{end});
        lower = end;
        inclusive = false;
    }
}

struct GoodsSums {
    SqlSum quantity, money;
    double profit = 0;
};

// One line of S_SaleSlave: GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1 from the first column on.
void addGoodsLine(std::unordered_map<qint64, GoodsSums>& sums, const db::SliceRow& r, int at)
{
    GoodsSums& g = sums[r.toInt64(at)];
    g.quantity.add(r, at + 1);
    g.money.add(r, at + 2);
    goods::SaleLineMoney line;
    line.money = r.toDouble(at + 2);
    line.quantity = r.toDouble(at + 1);
    if (!r.isNull(at + 3))
        line.cost = r.toDouble(at + 3);
    g.profit += goods::lineProfit(line);
}

} // namespace

db::ReadRows sumGoodsSale(db::Slices& s, const StatPeriod& p, const SliceSizes& sizes)
{
    std::unordered_map<qint64, GoodsSums> sums;
    if (p.from.isValid() || p.to.isValid()) {
        // the lines of the period's sales, found by date
        forDateSlices(s, p, sizes.sales, [&](const QString& where, const QVariantList& params) {
            s.read(u"select l.GoodsLibId, l.SaleSlaveAmount, l.SaleSlaveMoney, l.srefDef1 from S_SaleMaster m "
                   u"join S_SaleSlave l on l.SaleNo = m.SaleNo where "_s +
                       where,
                   params, [&sums](const db::SliceRow& r) { addGoodsLine(sums, r, 0); });
        });
    } else {
        // every line of a sale that is there: the sales' numbers first, then the lines in
        // their stored order, a plain walk of the table instead of a look-up per line
        std::unordered_set<std::string> sales;
        std::string key;
        forIdRanges(1, maxId(s, u"S_SaleMaster"_s, u"SaleMasterID"_s), sizes.lines,
                    [&](qint64 from, qint64 to) {
                        s.read(u"select SaleNo from S_SaleMaster where SaleMasterID > ? and SaleMasterID <= ?"_s,
                               {from, to}, [&](const db::SliceRow& r) {
                                   foldInto(key, r.utf8(0));
                                   sales.insert(key);
                               });
                    });
        forIdRanges(1, maxId(s, u"S_SaleSlave"_s, u"SaleSlaveID"_s), sizes.lines, [&](qint64 from, qint64 to) {
            s.read(u"select SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1 from S_SaleSlave "
                   u"where SaleSlaveID > ? and SaleSlaveID <= ?"_s,
                   {from, to}, [&](const db::SliceRow& r) {
                       if (r.isNull(0))
                           return;
                       foldInto(key, r.utf8(0));
                       if (sales.contains(key))
                           addGoodsLine(sums, r, 1);
                   });
        });
    }

    db::ReadRows out;
    out.columns = QStringList{u"GoodsLibId"_s, u"GoodsNo"_s,   u"GoodsName"_s,    u"StrDef1"_s, u"GoodsUnit"_s,
                              u"GoodsPrice"_s, u"saleNum"_s, u"SaleSumMoney"_s, u"BenMoney"_s};
    std::vector<qint64> ids;
    ids.reserve(sums.size());
    for (const auto& [id, g] : sums)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    // the goods rows of the ids summed; a goods row deleted since leaves its columns empty
    std::unordered_map<qint64, std::vector<QVariant>> named;
    if (!ids.empty())
        forIdRanges(std::max<qint64>(ids.front(), 1), ids.back(), sizes.rows, [&](qint64 from, qint64 to) {
            s.read(u"select GoodsLibId, GoodsNo, GoodsName, StrDef1, GoodsUnit, GoodsPrice from S_GoodsLib "
                   u"where GoodsLibId > ? and GoodsLibId <= ?"_s,
                   {from, to}, [&](const db::SliceRow& r) {
                       const auto it = sums.find(r.toInt64(0));
                       if (it != sums.end())
                           named[it->first] = {r.value(1), r.value(2), r.value(3), r.value(4), r.value(5)};
                   });
        });
    out.rows.reserve(ids.size());
    for (qint64 id : ids) {
        const GoodsSums& g = sums[id];
        std::vector<QVariant> row;
        row.reserve(9);
        row.push_back(QVariant(qlonglong(id)));
        const auto n = named.find(id);
        if (n != named.end())
            row.insert(row.end(), n->second.begin(), n->second.end());
        else
            row.resize(6);
        row.push_back(g.quantity.value());
        row.push_back(g.money.value());
        row.push_back(QVariant(g.profit));
        out.rows.push_back(std::move(row));
    }
    return out;
}

db::ReadRows sumCustomSale(db::Slices& s, const StatPeriod& p, const SliceSizes& sizes)
{
    struct CustomSums {
        qint64 count = 0;
        SqlSum money, profit, received, open;
    };
    std::unordered_map<qint64, CustomSums> sums;
    QString dateWhere;
    QVariantList dateParams;
    if (p.from.isValid()) {
        dateWhere += u" and SaleDate >= ?"_s;
        dateParams << dates::firstSecondText(p.from);
    }
    if (p.to.isValid()) {
        dateWhere += u" and SaleDate <= ?"_s;
        dateParams << dates::lastSecondText(p.to);
    }
    forIdRanges(1, maxId(s, u"S_SaleMaster"_s, u"SaleMasterID"_s), sizes.lines, [&](qint64 from, qint64 to) {
        s.read(u"select CustomID, saleMoney, mrefDef1, RECIEVEMONEY, NOTRECIEVEMONEY from S_SaleMaster "
               u"where SaleMasterID > ? and SaleMasterID <= ? and CustomID is not null"_s +
                   dateWhere,
               QVariantList{from, to} + dateParams, [&sums](const db::SliceRow& r) {
                   CustomSums& c = sums[r.toInt64(0)];
                   ++c.count;
                   c.money.add(r, 1);
                   c.profit.add(r, 2);
                   c.received.add(r, 3);
                   c.open.add(r, 4);
               });
    });

    db::ReadRows out;
    out.columns = QStringList{u"nodeName"_s,    u"CustomId"_s,   u"CustomCompany"_s, u"CustomName"_s,
                              u"NowPoint"_s,    u"MobileNo"_s,   u"ContactTel"_s,    u"totalCount"_s,
                              u"SaleSumMoney"_s, u"SaleProfit"_s, u"sumRecieve"_s,    u"sumNotRecieve"_s};
    if (sums.empty())
        return out;
    qint64 low = std::numeric_limits<qint64>::max(), high = std::numeric_limits<qint64>::min();
    for (const auto& [id, c] : sums) {
        low = std::min(low, id);
        high = std::max(high, id);
    }
    // the customers that are there, with their directory's name when it is there, in id order
    forIdRanges(std::max<qint64>(low, 1), high, sizes.rows, [&](qint64 from, qint64 to) {
        s.read(u"select S_CustomInfo.CustomId, S_ClassType.nodeName, S_CustomInfo.CustomCompany, "
               u"S_CustomInfo.CustomName, S_CustomInfo.NowPoint, S_CustomInfo.MobileNo, S_CustomInfo.ContactTel "
               u"from S_CustomInfo left join S_ClassType on S_ClassType.ClassId = S_CustomInfo.nodeId "
               u"where S_CustomInfo.CustomId > ? and S_CustomInfo.CustomId <= ? order by S_CustomInfo.CustomId"_s,
               {from, to}, [&](const db::SliceRow& r) {
                   const auto it = sums.find(r.toInt64(0));
                   if (it == sums.end())
                       return;
                   const CustomSums& c = it->second;
                   out.rows.push_back({r.value(1), r.value(0), r.value(2), r.value(3), r.value(4), r.value(5),
                                       r.value(6), QVariant(qlonglong(c.count)), c.money.value(), c.profit.value(),
                                       c.received.value(), c.open.value()});
               });
    });
    return out;
}

db::ReadRows sumSaleMonth(db::Slices& s, const QDate& first, const QDate& last, const SaleMonthGoods& goods,
                          const SliceSizes& sizes)
{
    QString goodsJoin, goodsWhere;
    QVariantList goodsParams;
    auto add = [&](const QString& value, const QString& column) {
        if (value.isEmpty())
            return;
        goodsWhere += u" and g."_s + column + u" = ?"_s;
        goodsParams << value;
    };
    add(goods.no, u"GoodsNo"_s);
    add(goods.name, u"GoodsName"_s);
    add(goods.size, u"StrDef1"_s);
    if (!goodsWhere.isEmpty())
        goodsJoin = u" join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId"_s;

    struct MonthSums {
        SqlSum money;
        qint64 sales = 0;
    };
    std::map<QString, MonthSums> months;
    // a sale lies in one slice: its month's count of sales adds up over the slices
    forDateSlices(s, {first, last}, sizes.sales, [&](const QString& where, const QVariantList& params) {
        s.read(u"select substr(m.SaleDate, 1, 7), sum(l.SaleSlaveMoney), count(distinct m.SaleNo) "
               u"from S_SaleMaster m join S_SaleSlave l on l.SaleNo = m.SaleNo"_s +
                   goodsJoin + u" where "_s + where + goodsWhere + u" group by substr(m.SaleDate, 1, 7)"_s,
               params + goodsParams, [&months](const db::SliceRow& r) {
                   MonthSums& m = months[r.toString(0)];
                   m.money.add(r, 1);
                   m.sales += r.toInt64(2);
               });
    });

    db::ReadRows out;
    out.columns = QStringList{u"TempMonthId"_s, u"totoalMoney"_s, u"totoalMoney1"_s, u"totalCount"_s};
    for (const QString& key : monthKeys(first, last)) {
        const auto it = months.find(key);
        if (it == months.end()) {
            out.rows.push_back({QVariant(key), QVariant(), QVariant(qlonglong(0)), QVariant(qlonglong(0))});
            continue;
        }
        const QVariant money = it->second.money.value();
        out.rows.push_back({QVariant(key), money, money.isNull() ? QVariant(qlonglong(0)) : money,
                            QVariant(qlonglong(it->second.sales))});
    }
    return out;
}

} // namespace qv::finance
