/*
 * Builds the queries of the sales statistics by goods, area and customer, and feeds reports,
 * champions and text message staging from them. A query travels as SQL text plus its positional
 * parameters, so whoever wraps or extends one must keep both in step. A costly result can be kept
 * in a temporary table: the keeping functions run the query once and return a plain select over
 * the table, which sorting, champions and summaries can then read. Such a table belongs to the
 * connection that made it, so the returned query must run on that same connection.
 */
#include "SaleStatRules.h"

#include "DateRange.h"
#include "Db.h"
#include "Money.h"
#include "PrintRender.h"
#include "RawStatement.h"
#include "ShopLines.h"
#include "SmsStaging.h"
#include "Statement.h"

#include <QSqlQuery>
#include <QStringList>

#include <atomic>

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// Cents as goods::lineProfit rounds them (money::SSWR: halves away from zero), in SQL.
// The half is written (v >= 0) - 0.5, which is exactly 0.5 or -0.5: the same sums as
// a case expression, at a fraction of its steps per line.
QString centsSql(const QString& x)
{
    // The expression is pasted in twice below, so it must give the same value each time it is
    // evaluated. Null counts as 0.
    const QString v = u"coalesce("_s + x + u", 0)"_s;
    // The cast cuts toward zero, so adding the signed half first rounds halves outward: 0.125
    // gives 12.5 + 0.5 = 13 and so 0.13, and -0.125 gives -12.5 - 0.5 = -13 and so -0.13. Dividing
    // by 100.0 rather than 100 keeps the result from being an integer division.
    return u"(cast(("_s + v + u") * 100 + (("_s + v + u" >= 0) - 0.5) as integer) / 100.0)"_s;
}

// goods::lineProfit of one S_SaleSlave line: SSWR(money) − SSWR(SSWR(cost) × SSWR(quantity)),
// a missing cost counting 0, so a line without cost counts its whole amount.
QString lineProfitSql()
{
    // Amount 10, cost 2.5 and quantity 3 give 10 - 7.5 = 2.5. The difference comes back without
    // brackets around it, so a caller must enclose it, as the sum(...) of the queries does.
    const QString cost = centsSql(u"S_SaleSlave.srefDef1"_s);
    const QString qty = centsSql(u"S_SaleSlave.SaleSlaveAmount"_s);
    return centsSql(u"S_SaleSlave.SaleSlaveMoney"_s) + u" - "_s + centsSql(cost + u" * "_s + qty);
}

// Rows that already have a BuyNowPrice are left alone, so a second run finds nothing more to fill.
const db::Statement kBackfillBuyNowPrice{"stat.backfillBuyNowPrice",
                                         u"update S_GoodsLib set BuyNowPrice = LastPrice where BuyNowPrice is null and LastPrice is not null"};
// An aggregate without grouping yields one row even for a customer without sales; its value is
// null then.
const db::Statement kFirstSale{"stat.customerFirstSale",
                               u"select min(SaleDate) from S_SaleMaster where CustomId = ?"};
const db::Statement kLastSale{"stat.customerLastSale", u"select max(SaleDate) from S_SaleMaster where CustomId = ?"};
// stageCustomersForSms reads these columns by position, so their order is fixed. The left join
// keeps a customer whose nodeId matches no class.
const db::Statement kStagedCustomer{
    "stat.stagedCustomer",
    u"select S_CustomInfo.MobileNo, S_ClassType.nodeName, S_CustomInfo.CustomName, S_CustomInfo.MobileType, "
    u"S_CustomInfo.CustomPosition, S_CustomInfo.CustomSex, S_CustomInfo.NowPoint from S_CustomInfo "
    u"left join S_ClassType on S_ClassType.ClassId = S_CustomInfo.nodeId where S_CustomInfo.CustomId = ?"};


// The summary report's two data sets over the same period as the statistic; each
// set end of the period is a condition (an unset end sets no limit). The detail takes
// the master's goods name last. Goods names group as the column compares them,
// without regard to case: one master group is one name.
const QString kPeriodLines =
    u" from S_SaleSlave join S_SaleMaster on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo{where}"_s;
// The distinct ids are taken first, so the goods table is looked up once per id and not once per
// line. Ids without a goods row all fall under the one empty name. These texts are built at
// program start in the order they stand here, so kPeriodLines must stay above them and the
// statements that use them below.
const QString kSumMasterText = u"select distinct coalesce(S_GoodsLib.GoodsName, '') collate nocase as GoodsName from (select "
                               u"distinct S_SaleSlave.GoodsLibId as GoodsLibId"_s +
                               kPeriodLines +
                               u") as t left join S_GoodsLib on S_GoodsLib.GoodsLibId = t.GoodsLibId order by 1"_s;
// The period's placeholders stand in the inner select and the goods name's in the outer one, which
// is why the name is bound last. Equal quantities are ordered by id, so the order of rows is
// stable.
const QString kSumDetailText =
    u"select t.GoodsLibId as GoodsLibId, S_GoodsLib.GoodsNo as GoodsNo, S_GoodsLib.GoodsName as GoodsName, "
    u"S_GoodsLib.StrDef1 as StrDef1, S_GoodsLib.GoodsUnit as GoodsUnit, S_GoodsLib.GoodsPrice as GoodsPrice, "
    u"t.saleNum as saleNum, t.SaleSumMoney as SaleSumMoney, t.BenMoney as BenMoney from ("
    u"select S_SaleSlave.GoodsLibId as GoodsLibId, sum(S_SaleSlave.SaleSlaveAmount) as saleNum, "
    u"sum(S_SaleSlave.SaleSlaveMoney) as SaleSumMoney, sum("_s +
    lineProfitSql() + u") as BenMoney"_s + kPeriodLines +
    u" group by +S_SaleSlave.GoodsLibId) as t left join S_GoodsLib on S_GoodsLib.GoodsLibId = t.GoodsLibId "
    u"where coalesce(S_GoodsLib.GoodsName, '') = ? collate nocase order by t.saleNum desc, t.GoodsLibId"_s;
// The price is part of the grouping: goods sold to the customer at 10 and at 12 give two rows. The
// customer's placeholder stands before the period's conditions, so its value must be bound first.
const db::ConditionalStatement kCustomerGoods{
    "stat.customerGoods",
    u"select S_GoodsLib.GoodsNo as goodsNo, S_GoodsLib.GoodsName as GoodsName, S_SaleSlave.StrDef1 as StrDef1, "
    u"S_GoodsLib.GoodsUnit as GoodsUnit, S_SaleSlave.saleSlavePrice as saleSlavePrice, "
    u"sum(S_SaleSlave.saleSlaveAmount) as mySumAmount, sum(S_SaleSlave.saleSlaveMoney) as mySumMoney "
    u"from S_SaleMaster join S_SaleSlave on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
    u"join S_GoodsLib on S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId where S_SaleMaster.CustomId = ?{and} "
    u"group by S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, S_SaleSlave.StrDef1, S_GoodsLib.GoodsUnit, "
    u"S_SaleSlave.saleSlavePrice order by S_GoodsLib.GoodsNo, S_SaleSlave.saleSlavePrice",
    {u"S_SaleMaster.SaleDate >= ?", u"S_SaleMaster.SaleDate <= ?"}};
const db::ConditionalStatement kSumMaster{"stat.goodsSummaryMaster", kSumMasterText,
                                         {u"S_SaleMaster.SaleDate >= ?", u"S_SaleMaster.SaleDate <= ?"}};
const db::ConditionalStatement kSumDetail{"stat.goodsSummaryDetail", kSumDetailText,
                                         {u"S_SaleMaster.SaleDate >= ?", u"S_SaleMaster.SaleDate <= ?"}};

// A statement of the period's sales with a condition for each set end.
db::ConditionalStatement::Chosen periodStatement(const db::ConditionalStatement& s, const StatPeriod& p)
{
    using Values = db::ConditionalStatement::Values;
    // The values stand in the order of the statement's conditions, start before end; nullopt
    // leaves that condition out. The end is the last second of its day, so sales of the closing
    // day count.
    return s.with({p.from.isValid() ? Values(QVariantList{dates::firstSecondText(p.from)}) : std::nullopt,
                   p.to.isValid() ? Values(QVariantList{dates::lastSecondText(p.to)}) : std::nullopt});
}

// " and <column> >= ?" / " <= ?" for each set end of the period.
QString dateConditions(const StatPeriod& p, const QString& column, QVariantList& params)
{
    // Each part opens with " and", so the text must follow an existing where condition. With only
    // the end set, the result is one condition and one parameter. Parameters are appended behind
    // those already in the list, so the call must come at the point where its text stands in the
    // statement.
    QString out;
    if (p.from.isValid()) {
        out += u" and "_s + column + u" >= ?"_s;
        params << dates::firstSecondText(p.from);
    }
    if (p.to.isValid()) {
        out += u" and "_s + column + u" <= ?"_s;
        params << dates::lastSecondText(p.to);
    }
    return out;
}

// A missing area and an empty one are the same blank row (and its drill-down's key);
// areas group as the column compares them, without regard to case.
QString areaSql(const QString& field, const QString& alias, const QString& conditions)
{
    // Two levels of grouping: the inner select makes one row per area and customer, and the outer
    // one counts those rows, so CustomCount is customers and saleCount is sales. A customer with 3
    // sales worth 100 and another with 1 sale worth 50 in the same area give 2, 4 and 150. The
    // inner join leaves out sales without a customer row. Field and alias are pasted in as SQL
    // text and must be constants.
    const QString area = u"coalesce(S_CustomInfo."_s + field + u", '') collate nocase"_s;
    return u"select "_s + alias + u", count(*) as CustomCount, sum(totalCount) as saleCount, "
                                  u"sum(SaleSumMoney) as thesaleMoney from (select "_s +
           area + u" as "_s + alias +
           u", S_CustomInfo.CustomId as id, count(*) as totalCount, sum(S_SaleMaster.saleMoney) as SaleSumMoney "
           u"from S_SaleMaster join S_CustomInfo on S_SaleMaster.CustomId = S_CustomInfo.CustomId where 1 = 1"_s +
           conditions + u" group by "_s + area + u", S_CustomInfo.CustomId) group by "_s + alias + u" collate nocase"_s;
}

} // namespace

// Returns how many goods rows were filled.
int backfillBuyNowPrice(const QSqlDatabase& db) { return db::run(db, kBackfillBuyNowPrice).numRowsAffected(); }

StatQuery goodsSaleQuery(const StatPeriod& p)
{
    StatQuery q;
    // The dates hold the only placeholders of this query, so q.params is complete after this call.
    const QString dates = dateConditions(p, u"S_SaleMaster.SaleDate"_s, q.params);
    // The lines are summed per goods id first, then the goods row is looked up: the
    // lines of a goods row deleted since still count, under their id. The lines are
    // read in their stored order (or by sale, from the sales of the period) and
    // grouped in a sorter: the "+" keeps SQLite from walking the goods index for the
    // grouping, which looks up every line in goods order, all over the file.
    q.sql = u"select t.GoodsLibId as GoodsLibId, S_GoodsLib.GoodsNo as GoodsNo, S_GoodsLib.GoodsName as GoodsName, "
            u"S_GoodsLib.StrDef1 as StrDef1, S_GoodsLib.GoodsUnit as GoodsUnit, S_GoodsLib.GoodsPrice as GoodsPrice, "
            u"t.saleNum as saleNum, t.SaleSumMoney as SaleSumMoney, t.BenMoney as BenMoney from ("
            u"select S_SaleSlave.GoodsLibId as GoodsLibId, sum(S_SaleSlave.SaleSlaveAmount) as saleNum, "
            u"sum(S_SaleSlave.SaleSlaveMoney) as SaleSumMoney, sum("_s +
            lineProfitSql() +
            u") as BenMoney from S_SaleSlave join S_SaleMaster on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
            u"where 1 = 1"_s +
            dates +
            u" group by +S_SaleSlave.GoodsLibId) as t left join S_GoodsLib on S_GoodsLib.GoodsLibId = t.GoodsLibId"_s;
    return q;
}

StatQuery keepStatRows(const QSqlDatabase& db, KeptRows table, const StatQuery& q)
{
    // There is one fixed table per kind. Keeping the same kind again replaces its rows, and a
    // query returned earlier then reads the new ones.
    const QString name = table == KeptRows::Goods      ? u"StatGoodsSaleRows"_s
                         : table == KeptRows::Province ? u"StatAreaProvinceRows"_s
                                                       : u"StatAreaCityRows"_s;
    db::run(db, u"drop table if exists temp."_s + name);
    // The parameters are used up here: the rows are stored, so the returned select has none to
    // bind.
    db::run(db, u"create temp table "_s + name + u" as "_s + q.sql, q.params);
    return {u"select * from temp."_s + name, {}};
}

namespace {
// Counts the tables handed out, so each KeptStatRows gets a name of its own (StatRows1, StatRows2
// and so on) and two objects on one connection don't drop each other's rows. It is atomic, so this
// holds across threads too.
std::atomic<int> g_keptTables{0};
}

KeptStatRows::KeptStatRows() : m_table(u"StatRows"_s + QString::number(++g_keptTables)) {}

KeptStatRows::~KeptStatRows()
{
    // Nothing to drop when keep was not called or the connection has been closed, since temporary
    // tables end with their connection.
    if (!m_db.isOpen())
        return;
    try {
        db::run(m_db, u"drop table if exists temp."_s + m_table);
    } catch (const db::DbError&) {
        // the connection goes with the program: so does its temporary table
    }
}

// Stores the result of the query in this object's table, in place of what it held before. A select
// returned by an earlier call on the same connection therefore reads the new rows. The query must
// not read this very table, because it is dropped before the query runs.
StatQuery KeptStatRows::keep(const QSqlDatabase& db, const StatQuery& q)
{
    // Remembered for the destructor, which drops the table on this connection.
    m_db = db;
    db::run(db, u"drop table if exists temp."_s + m_table);
    db::run(db, u"create temp table "_s + m_table + u" as "_s + q.sql, q.params);
    return {u"select * from temp."_s + m_table, {}};
}

// The same for rows already in memory. Each row is to hold its values in the order of the columns,
// one for each.
StatQuery KeptStatRows::keep(const QSqlDatabase& db, const QStringList& columns,
                             const std::vector<std::vector<QVariant>>& rows)
{
    m_db = db;
    db::run(db, u"drop table if exists temp."_s + m_table);
    QStringList names, marks;
    for (const QString& c : columns) {
        // Names are quoted so that spaces or signs in them are accepted; a quote inside a name is
        // removed, as it would end the name early. The columns get no type, so SQLite keeps each
        // value in the type it was bound with.
        names << u'"' + QString(c).remove(u'"') + u'"';
        marks << u"?"_s;
    }
    db::run(db, u"create temp table "_s + m_table + u" ("_s + names.join(u", "_s) + u')');
    // the temporary table alone is written: a savepoint, no lock on the file
    db::run(db, u"savepoint keptRows"_s);
    try {
        // Declared inside the try block, so the statement is gone before the savepoint is rolled
        // back or released.
        db::RawStatement add(db, u"insert into temp."_s + m_table + u" values ("_s + marks.join(u", "_s) + u')');
        for (const auto& row : rows) {
            // Bind positions count from 1, the row's values from 0.
            for (int c = 0; c < int(row.size()); ++c)
                add.bind(c + 1, row[c]);
            add.step();
            add.reset();
        }
    } catch (...) {
        // Rolling back to a savepoint undoes the inserts but leaves the savepoint open, so it must
        // be released as well. The table was created before it and stays behind, empty.
        db::run(db, u"rollback to keptRows"_s);
        db::run(db, u"release keptRows"_s);
        throw;
    }
    db::run(db, u"release keptRows"_s);
    return {u"select * from temp."_s + m_table, {}};
}

StatQuery keepGoodsSale(const QSqlDatabase& db, const StatPeriod& p)
{
    // Sums the lines once; later reads go to the kept rows.
    return keepStatRows(db, KeptRows::Goods, goodsSaleQuery(p));
}

QString goodsSaleSortText() { return u"saleNum DESC"_s; }

// Name "A" with size "XL" gives A(XL); without a size the brackets are dropped.
QString championText(const QString& name, const QString& size)
{
    return size.isEmpty() ? name : name + u'(' + size + u')';
}

// Works through a reader passed in, so the way of running the SQL is the caller's choice. The text
// contains q.sql, so the reader must bind q.params. It is called three times, once per ranking,
// which is cheap on kept rows but repeats the whole summing on a query that was not kept.
Champions goodsChampions(const StatQuery& q,
                         const std::function<void(const QString& sql, const std::function<void(const QString& name,
                                                                                          const QString& size)>&)>& read)
{
    auto top = [&](const char* order) {
        QString out;
        // On a tie the lowest GoodsLibId wins. Without rows the callback is not reached and the
        // champion stays an empty text.
        read(u"select GoodsName, StrDef1 from ("_s + q.sql + u") order by "_s + QLatin1StringView(order) +
                 u", GoodsLibId limit 1"_s,
             [&out](const QString& name, const QString& size) { out = championText(name, size); });
        return out;
    };
    Champions c;
    c.profit = top("BenMoney desc");
    c.amount = top("SaleSumMoney desc");
    c.quantity = top("saleNum desc");
    return c;
}

Champions goodsChampions(const QSqlDatabase& db, const StatQuery& q)
{
    return goodsChampions(q, [&db, &q](const QString& sql, const auto& onRow) {
        db::readRows(db, sql, q.params, [&onRow](const db::RowView& v) { onRow(v.toString(0), v.toString(1)); });
    });
}

print::ReportData goodsSummaryData(const QSqlDatabase& db, const StatPeriod& p, const QString& title)
{
    print::ReportData data;
    const auto master = periodStatement(kSumMaster, p);
    const auto detail = periodStatement(kSumDetail, p);
    data.setDataset(u"RMDBDS_Master"_s, print::DataSet::fromQuery(db, master.statement, master.params));
    // Linked by GoodsName: the master's current name fills the detail's last placeholder, after
    // the period's values, so each name gets its own lines.
    data.setDataset(u"RMDBDS_Slave"_s, print::DataSet::fromQuery(db, detail.statement, detail.params)
                                           .linkedTo(u"RMDBDS_Master"_s, {u"GoodsName"_s}));
    data.setVariable(u"VarTitle"_s, title);
    return data;
}

QString goodsSummaryTitle(const QString& begin, const QString& end)
{
    return u"商品销售汇总(日期："_s + begin + u"至"_s + end + u")"_s;
}

print::ReportData customSummaryData(const QSqlDatabase& db, int customId, const StatPeriod& p,
                                    const QString& customCompany, const QString& whenText)
{
    print::ReportData data;
    const auto goods = periodStatement(kCustomerGoods, p);
    // The customer goes in front of the period's values, as the placeholders of kCustomerGoods
    // stand.
    data.setDataset(u"RMDBDataSet1"_s, print::DataSet::fromQuery(db, goods.statement, QVariantList{customId} + goods.params));
    const ShopLines shop = readShopLines(db);
    // An empty address leaves the variable unset instead of setting it to an empty text.
    if (!shop.companyAddress.isEmpty())
        data.setVariable(u"CompanyAddress"_s, shop.companyAddress);
    data.setVariable(u"WHOSALE"_s, shop.companyName);
    data.setVariable(u"WHOBUY"_s, customCompany);
    data.setVariable(u"WHENSALE"_s, whenText);
    data.setFormat(u"Memo5"_s, u"N0.000"_s);
    return data;
}

// The master list over any query that has a GoodsName column, kept or not. It adds no placeholder,
// so q.params fit it unchanged.
QString goodsSummaryMasterSql(const StatQuery& q)
{
    return u"select distinct coalesce(GoodsName, '') collate nocase as GoodsName from ("_s + q.sql +
           u") order by GoodsName"_s;
}

// Needs the columns GoodsName, saleNum and GoodsLibId in the query. The name's placeholder stands
// behind those of q.sql, so q.params are bound first and the name last.
QString goodsSummaryDetailSql(const StatQuery& q)
{
    return u"select * from ("_s + q.sql +
           u") where coalesce(GoodsName, '') = ? collate nocase order by saleNum desc, GoodsLibId"_s;
}

StatQuery areaProvinceQuery(const StatPeriod& p)
{
    StatQuery q;
    const QString c = dateConditions(p, u"S_SaleMaster.SaleDate"_s, q.params);
    q.sql = areaSql(u"CustomProvince"_s, u"province"_s, c);
    return q;
}

// The drill-down from one province row to its cities. The province is compared in the same form in
// which the rows were grouped, so the key of a row finds exactly the sales that made it up.
StatQuery areaCityQuery(const StatPeriod& p, const QString& province)
{
    StatQuery q;
    QString c = dateConditions(p, u"S_SaleMaster.SaleDate"_s, q.params);
    c += u" and coalesce(S_CustomInfo.CustomProvince, '') = ? collate nocase"_s;
    // A null QString would be bound as SQL NULL, and a comparison with NULL matches no row.
    q.params << (province.isNull() ? u""_s : province);
    q.sql = areaSql(u"CustomCity"_s, u"city"_s, c);
    return q;
}

QString areaSortText() { return u"thesaleMoney DESC"_s; }

StatQuery customSaleQuery(const StatPeriod& p)
{
    StatQuery q;
    // The conditions join a where that already tests CustomId, so no 1 = 1 is needed here. Sales
    // without a customer are left out by that test, and those whose customer row is gone by the
    // inner join to S_CustomInfo.
    const QString dates = dateConditions(p, u"S_SaleMaster.SaleDate"_s, q.params);
    // Sales summed per customer first; the directory is joined from the side, so a
    // customer in no directory (or in one deleted since) is still listed. The sales
    // are read in their stored order (or by date for a period) and grouped in a
    // sorter: the "+" keeps SQLite from walking the customer index, which looks up
    // every sale in customer order.
    q.sql = u"select S_ClassType.nodeName as nodeName, S_CustomInfo.CustomId as CustomId, "
            u"S_CustomInfo.CustomCompany as CustomCompany, S_CustomInfo.CustomName as CustomName, "
            u"S_CustomInfo.NowPoint as NowPoint, S_CustomInfo.MobileNo as MobileNo, "
            u"S_CustomInfo.ContactTel as ContactTel, t.totalCount as totalCount, t.SaleSumMoney as SaleSumMoney, "
            u"t.SaleProfit as SaleProfit, t.sumRecieve as sumRecieve, t.sumNotRecieve as sumNotRecieve from ("
            u"select S_SaleMaster.CustomId as CustomId, count(*) as totalCount, "
            u"sum(S_SaleMaster.saleMoney) as SaleSumMoney, sum(S_SaleMaster.mrefDef1) as SaleProfit, "
            u"sum(S_SaleMaster.RECIEVEMONEY) as sumRecieve, sum(S_SaleMaster.NOTRECIEVEMONEY) as sumNotRecieve "
            u"from S_SaleMaster where +S_SaleMaster.CustomId is not null"_s +
            dates +
            u" group by +S_SaleMaster.CustomId) as t join S_CustomInfo on S_CustomInfo.CustomId = t.CustomId "
            u"left join S_ClassType on S_ClassType.ClassId = S_CustomInfo.nodeId"_s;
    return q;
}

QString customSaleSortText() { return u"SaleSumMoney DESC"_s; }

bool openAmountShowsRed(const QVariant& sumNotRecieve)
{
    // Rounded to cents before the test, so a remainder of 0.004 left by adding doubles doesn't
    // count as open. A negative sum does count.
    return !sumNotRecieve.isNull() && money::SSWR(sumNotRecieve.toDouble()) != 0;
}

StatQuery customerGoodsQuery(int customId, const StatPeriod& p)
{
    StatQuery q;
    // First in the list because the customer's placeholder stands before the dates.
    q.params << customId;
    const QString dates = dateConditions(p, u"S_SaleMaster.SaleDate"_s, q.params);
    // Unlike kCustomerGoods, this text has no order by, so whoever shows the rows must sort them.
    q.sql = u"select S_GoodsLib.GoodsNo as goodsNo, S_GoodsLib.GoodsName as GoodsName, S_SaleSlave.StrDef1 as StrDef1, "
            u"S_GoodsLib.GoodsUnit as GoodsUnit, S_SaleSlave.saleSlavePrice as saleSlavePrice, "
            u"sum(S_SaleSlave.saleSlaveAmount) as mySumAmount, sum(S_SaleSlave.saleSlaveMoney) as mySumMoney "
            u"from S_SaleMaster join S_SaleSlave on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
            u"join S_GoodsLib on S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId "
            u"where S_SaleMaster.CustomId = ?"_s +
            dates +
            u" group by S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, S_SaleSlave.StrDef1, S_GoodsLib.GoodsUnit, "
            u"S_SaleSlave.saleSlavePrice"_s;
    return q;
}

int customerGoodsCount(const QSqlDatabase& db, int customId, const StatPeriod& p)
{
    // Counts the grouped rows, not the sale lines: three lines of the same goods, size, unit and
    // price count 1.
    const StatQuery q = customerGoodsQuery(customId, p);
    return db::scalar(db, u"select count(*) from ("_s + q.sql + u")"_s, q.params).toInt();
}

StatPeriod customerSalePeriod(const QSqlDatabase& db, int customId, const StatPeriod& p)
{
    StatPeriod out = p;
    // Only an unset end is filled, from the customer's first or last sale; a set one stays as it
    // is. With no start and an end of 31 May, the period runs from the day of the first sale to 31
    // May.
    if (!out.from.isValid())
        out.from = db::parseDateTime(db::scalar(db, kFirstSale.sql(), {customId})).date();
    if (!out.to.isValid())
        out.to = db::parseDateTime(db::scalar(db, kLastSale.sql(), {customId})).date();
    return out;
}

// Four rows give a height of 4 * 15 + 88 = 148. With rowBelowTop 300 the panel starts at 297 and
// would end at 445; a bottomLimit of 400 cuts the height to 103. A panel that would start below
// the limit gets height 0, not a negative one.
PanelPlace hoverPanelPlace(int cellLeft, int rowBelowTop, int rows, int bottomLimit)
{
    PanelPlace pl;
    pl.x = cellLeft + 30;
    pl.y = rowBelowTop - 3;
    pl.height = rows * 15 + 88;
    if (pl.y + pl.height > bottomLimit)
        pl.height = std::max(0, bottomLimit - pl.y);
    return pl;
}

int stageCustomersForSms(const QSqlDatabase& db, const QList<int>& customIds)
{
    QList<staging::Recipient> rows;
    rows.reserve(customIds.size());
    for (int id : customIds) {
        // An id without a customer row adds nothing, so fewer recipients than ids may result.
        db::readRows(db, kStagedCustomer.sql(), {id}, [&rows, id](const db::RowView& v) {
            staging::Recipient r;
            r.customId = id;
            r.mobileNo = v.toString(0);
            r.nodeName = v.toString(1);
            r.customName = v.toString(2);
            r.mobileType = v.toString(3);
            r.position = v.toString(4);
            r.sex = v.toString(5);
            r.points = v.value(6); // "[积分]" of the group send
            rows << r;
        });
    }
    // Cleared only after all customers were read, so an error while reading leaves the earlier
    // staging in place. An empty list of ids still clears it.
    staging::clearStaging(db);
    return staging::addRecipients(db, rows);
}

} // namespace qv::finance
