#include "SaleQueryRules.h"

#include "DateRange.h"
#include "Db.h"
#include "Money.h"
#include "RawStatement.h"
#include "Report.h"
#include "SaleCost.h"
#include "Statement.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace qv::sales {

namespace {

const db::Statement kDirectoryByName{"saleQuery.directoryByName",
                                     u"select ClassId from S_ClassType where nodeName = ? order by ClassId limit 1"};
const db::Statement kFreeFieldOne{"saleQuery.freeFieldOne",
                                  u"select MyFieldShow, IsShow from S_MyField where MyFieldName = 'MyField1'"};

// The chart: the customer's line amounts per distinct sale time, rounded by the database.
const db::Statement kChartAll{
    "saleQuery.chartAll",
    u"select S_SaleMaster.SaleDate, round(sum(S_SaleSlave.SaleSlaveMoney)) as saleSumMoney "
    u"from S_SaleMaster join S_SaleSlave on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
    u"where S_SaleMaster.CustomID = ? group by S_SaleMaster.SaleDate order by S_SaleMaster.SaleDate"};
const db::Statement kChartPeriod{
    "saleQuery.chartPeriod",
    u"select S_SaleMaster.SaleDate, round(sum(S_SaleSlave.SaleSlaveMoney)) as saleSumMoney "
    u"from S_SaleMaster join S_SaleSlave on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
    u"where S_SaleMaster.CustomID = ? and S_SaleMaster.SaleDate >= ? and S_SaleMaster.SaleDate <= ? "
    u"group by S_SaleMaster.SaleDate order by S_SaleMaster.SaleDate"};

// The cost correction: the sales of the goods (every sale, or those of a period), the
// lines' new cost, and each sale's profit and flag.
const db::Statement kCostSalesAll{
    "saleQuery.costSalesAll",
    u"select distinct S_SaleMaster.SaleMasterID, S_SaleMaster.SaleNo from S_SaleMaster "
    u"join S_SaleSlave on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo where S_SaleSlave.GoodsLibId = ? "
    u"order by S_SaleMaster.SaleMasterID"};
const db::Statement kCostSalesPeriod{
    "saleQuery.costSalesPeriod",
    u"select distinct S_SaleMaster.SaleMasterID, S_SaleMaster.SaleNo from S_SaleMaster "
    u"join S_SaleSlave on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo where S_SaleSlave.GoodsLibId = ? "
    u"and S_SaleMaster.SaleDate >= ? and S_SaleMaster.SaleDate <= ? order by S_SaleMaster.SaleMasterID"};
// The correction's three stages: the lines of the goods get the cost, the lines of
// every sale touched are read (by sale), and each sale's profit and flag are written.
const db::Statement kCostLinesAll{"saleQuery.costLinesAll",
                                  u"update S_SaleSlave set srefDef1 = ? where GoodsLibId = ?"};
const db::Statement kCostLinesPeriod{
    "saleQuery.costLinesPeriod",
    u"update S_SaleSlave set srefDef1 = ? where GoodsLibId = ? and SaleNo in "
    u"(select SaleNo from S_SaleMaster where SaleDate >= ? and SaleDate <= ?)"};
const db::Statement kCostReadAll{
    "saleQuery.costReadAll",
    u"select SaleNo, SaleSlaveMoney, SaleSlaveAmount, srefDef1 from S_SaleSlave where SaleNo in "
    u"(select S_SaleMaster.SaleNo from S_SaleMaster join S_SaleSlave on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
    u"where S_SaleSlave.GoodsLibId = ?) order by SaleNo"};
const db::Statement kCostReadPeriod{
    "saleQuery.costReadPeriod",
    u"select SaleNo, SaleSlaveMoney, SaleSlaveAmount, srefDef1 from S_SaleSlave where SaleNo in "
    u"(select S_SaleMaster.SaleNo from S_SaleMaster join S_SaleSlave on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
    u"where S_SaleSlave.GoodsLibId = ? and S_SaleMaster.SaleDate >= ? and S_SaleMaster.SaleDate <= ?) "
    u"order by SaleNo"};
const db::Statement kCostWriteProfit{"saleQuery.costWriteProfit",
                                     u"update S_SaleMaster set mrefDef1 = ?, mintDef1 = ? where SaleNo = ?"};

// Explicit columns: the goods' size keeps the name StrDef1 and the sale's StrDef2 is
// the salesman, so no two columns of the joined tables share a name.
const QString kLineColumns =
    u"select S_SaleSlave.SaleSlaveID, S_SaleMaster.SaleMasterID, S_SaleMaster.SaleNo, S_SaleMaster.SaleDate, "
    u"S_SaleMaster.HowSend, S_SaleMaster.HowPay, S_SaleMaster.SaleRemark, S_SaleMaster.SendDate, "
    u"S_SaleMaster.StrDef2 as SaleMan, S_SaleSlave.GoodsLibId, S_SaleSlave.SaleSlaveAmount, "
    u"S_SaleSlave.SaleSlavePrice, S_SaleSlave.SaleSlaveMoney, S_SaleSlave.srefDef1, S_SaleSlave.SaleSlaveRemark, "
    u"S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, S_GoodsLib.StrDef1, S_GoodsLib.GoodsUnit, S_GoodsLib.GoodsPrice, "
    u"S_CustomInfo.CustomId, S_CustomInfo.CustomName, S_CustomInfo.customCompany, S_CustomInfo.companyAddress, "
    u"coalesce(S_CustomInfo.customCompany, '') || coalesce(S_CustomInfo.CustomName, '') as CustomShow, "
    u"S_CustomInfo.MyField1"_s;
const QString kLineJoins = u" from S_SaleMaster join S_CustomInfo on S_SaleMaster.CustomID = S_CustomInfo.CustomID "
                           u"join S_SaleSlave on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
                           u"join S_GoodsLib on S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId"_s;

QString containing(const QString& text) { return u'%' + db::likeEscape(text) + u'%'; }

void conditions(const SaleFilter& f, QStringList& where, QVariantList& params)
{
    if (f.saleList)
        saleListConditions(*f.saleList, where, params); // the same tables under the same names
    if (f.nodeId >= 0) {
        where << u"S_CustomInfo.nodeId = ?"_s;
        params << f.nodeId;
    }
    if (f.from.isValid()) {
        where << u"S_SaleMaster.SaleDate >= ?"_s;
        params << dates::firstSecondText(f.from);
    }
    if (f.to.isValid()) {
        where << u"S_SaleMaster.SaleDate <= ?"_s;
        params << dates::lastSecondText(f.to);
    }
    if (f.goodsLibId >= 0) {
        where << u"S_SaleSlave.GoodsLibId = ?"_s;
        params << f.goodsLibId;
    }
    if (f.customId >= 0) {
        where << u"S_SaleMaster.CustomID = ?"_s;
        params << f.customId;
    }
    const std::pair<const QString*, const char16_t*> likes[] = {
        {&f.saleRemark, u"S_SaleMaster.SaleRemark"},   {&f.goodsName, u"S_GoodsLib.GoodsName"},
        {&f.lineRemark, u"S_SaleSlave.SaleSlaveRemark"}, {&f.goodsNo, u"S_GoodsLib.GoodsNo"},
        {&f.customName, u"S_CustomInfo.CustomName"},   {&f.company, u"S_CustomInfo.customCompany"},
        {&f.tel, u"S_CustomInfo.ContactTel"},          {&f.mobile, u"S_CustomInfo.mobileno"},
        {&f.salesman, u"S_SaleMaster.StrDef2"},        {&f.myField, u"S_CustomInfo.MyField1"},
    };
    for (const auto& [text, column] : likes) {
        const QString t = text->trimmed();
        if (t.isEmpty())
            continue;
        where << QString::fromUtf16(column) + u" like ? escape '\\'"_s;
        params << containing(t);
    }
    if (f.onlyNoCost)
        where << u"(S_SaleSlave.srefDef1 = 0 or S_SaleSlave.srefDef1 is null)"_s;
}

QString whereText(const QStringList& where)
{
    return where.isEmpty() ? QString() : u" where "_s + where.join(u" and "_s);
}

QVariantList periodBounds(const QDate& from, const QDate& to)
{
    // one side open: the other bound reaches past every stored date text
    return {from.isValid() ? dates::firstSecondText(from) : QString(u""_s),
            to.isValid() ? dates::lastSecondText(to) : u"9999-12-31 23:59:59"_s};
}

// The SaleIds of the sales that hold a line of the goods in the period.
QList<int> salesOfGoods(const QSqlDatabase& db, int goodsLibId, const QDate& from, const QDate& to)
{
    QList<int> ids;
    const bool period = from.isValid() || to.isValid();
    QVariantList params{goodsLibId};
    if (period)
        params += periodBounds(from, to);
    db::readRows(db, period ? kCostSalesPeriod : kCostSalesAll, params,
                 [&ids](const db::RowView& r) { ids << r.toInt(0); });
    return ids;
}

} // namespace

SqlWithParams saleLineQuery(const SaleFilter& f)
{
    SqlWithParams q;
    QStringList where;
    conditions(f, where, q.params);
    q.sql = kLineColumns + kLineJoins + whereText(where);
    return q;
}

SqlWithParams saleGroupQuery(const SaleFilter& f)
{
    SqlWithParams q;
    QStringList where;
    conditions(f, where, q.params);
    q.sql = u"select min(S_GoodsLib.GoodsLibId) as GoodsLibId, S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, "
            u"S_GoodsLib.StrDef1, S_GoodsLib.GoodsUnit, S_GoodsLib.GoodsPrice, "
            u"sum(S_SaleSlave.SaleSlaveAmount) as SUMAMOUNT, sum(S_SaleSlave.SaleSlaveMoney) as SUMMONEY"_s +
            kLineJoins + whereText(where) +
            u" group by S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, S_GoodsLib.StrDef1, S_GoodsLib.GoodsUnit, "
            u"S_GoodsLib.GoodsPrice"_s;
    return q;
}

QString saleLineSortText() { return u"SaleDate DESC"_s; }
QString saleGroupSortText() { return u"GoodsNo,GoodsName,StrDef1"_s; }

std::optional<int> directoryIdByName(const QSqlDatabase& db, const QString& name)
{
    const QVariant v = db::scalar(db, kDirectoryByName, {name});
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toInt();
}

std::optional<FreeField> freeFieldOne(const QSqlDatabase& db)
{
    QSqlQuery q = db::run(db, kFreeFieldOne);
    if (!q.next())
        return std::nullopt;
    return FreeField{q.value(0).toString(), q.value(1).isNull() || q.value(1).toInt() != 0};
}

bool lineHasNoCost(const QVariant& cost)
{
    if (cost.isNull() || !cost.isValid() || cost.toString().trimmed().isEmpty())
        return true;
    return money::SSWR(cost.toDouble()) == 0;
}

bool saleIsOpen(const QVariant& sendDate) { return sendDate.isNull() || sendDate.toString().trimmed().isEmpty(); }

CustomChart customSaleChart(const QSqlDatabase& db, int customId, const QDate& from, const QDate& to)
{
    CustomChart c;
    const bool period = from.isValid() || to.isValid();
    QVariantList params{customId};
    if (period)
        params += periodBounds(from, to);
    db::readRows(db, period ? kChartPeriod : kChartAll, params, [&c](const db::RowView& r) {
        const double amount = r.toDouble(1);
        c.points.append({db::parseDateTime(r.value(0)), amount});
        if (!c.maximum || amount > *c.maximum)
            c.maximum = amount;
    });
    return c;
}

int countSalesOfGoods(const QSqlDatabase& db, int goodsLibId, const QDate& from, const QDate& to)
{
    return int(salesOfGoods(db, goodsLibId, from, to).size());
}

CostCorrection correctSaleCost(const QSqlDatabase& db, int goodsLibId, const QDate& from, const QDate& to,
                               double cost)
{
    // One transaction for the whole run: a failure, or a stop of the program, leaves
    // every line, profit and flag as it was; the sales were once corrected one by one
    // with the cost pasted into the statement, and a failure between the lines and the
    // header left a sale with new costs under its old profit.
    CostCorrection out;
    QString stage = u"更新销售明细："_s;
    try {
        db::Transaction t(db);
        const bool period = from.isValid() || to.isValid();
        QVariantList bounds{goodsLibId};
        if (period)
            bounds += periodBounds(from, to);
        db::run(db, period ? kCostLinesPeriod : kCostLinesAll, QVariantList{cost} + bounds);
        stage = u"更新销售单出错："_s;
        db::RawStatement write(db, kCostWriteProfit);
        int sales = 0;
        QString current;
        QList<goods::SaleLineMoney> lines;
        // The one profit rule of the sale save: a line without cost counts its cost as 0
        // (the old correction summed money - amount * cost in SQL, where a line without
        // cost gave NULL and dropped out of the profit with its amount).
        auto flush = [&] {
            if (current.isEmpty())
                return;
            bool allCosted = true;
            for (const goods::SaleLineMoney& l : lines)
                allCosted = allCosted && l.cost && *l.cost != 0;
            write.bindDouble(1, goods::saleProfit(lines));
            write.bindInt64(2, allCosted ? -1 : 0);
            write.bindText(3, current);
            write.step();
            write.reset();
            ++sales;
        };
        db::readRows(db, period ? kCostReadPeriod : kCostReadAll, bounds, [&](const db::RowView& r) {
            const QString saleNo = r.toString(0);
            if (saleNo != current) {
                flush();
                current = saleNo;
                lines.clear();
            }
            goods::SaleLineMoney l;
            l.money = r.toDouble(1);
            l.quantity = r.toDouble(2);
            if (!r.isNull(3))
                l.cost = r.toDouble(3);
            lines.append(l);
        });
        flush();
        t.commit();
        out.sales = sales;
    } catch (const db::DbError& e) {
        out.ok = false;
        out.sales = 0;
        out.message = stage + e.text();
        qCWarning(lcSales) << "cost correction of goods" << goodsLibId << "rolled back:" << out.message;
    }
    return out;
}

} // namespace qv::sales
