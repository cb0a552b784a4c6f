// The sales statistics' rules: per goods (returns, deleted goods, lines without
// cost, the cost back-fill, champions, the summary's groups), per province and city,
// per customer (customers in no directory, red open amounts, the hover panel's
// period and place), the move of customers and the group-send staging.
#include "DatabaseTest.h"
#include "Db.h"
#include "DirectoryRules.h"
#include "Money.h"
#include "SaleCost.h"
#include "SaleStatRules.h"
#include "SmsStaging.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;
using namespace qv::finance;

namespace {

// Runs the statements and functions behind the sales statistics on rows seeded through the add
// helpers and compares the results as text. A StatQuery carries SQL with its bound values, so rows
// can wrap it, pick columns and set the order without touching its parameters. Goods and customers
// are added first because their returned ids go into the sales and lines. Later tests go on to
// functions that write: the cost back-fill, the move of customers and the staging for a group
// send, the last also from two connections.
class SaleStatRulesTest : public qvtest::DatabaseTest {
public:
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    // Province, city and points left out are stored as NULL, which differs from the empty text one
    // test passes on purpose.
    int addCustomer(const QString& name, int nodeId, const QVariant& province = {}, const QVariant& city = {},
                    const QVariant& points = {})
    {
        return run(u"insert into S_CustomInfo (CustomName, CustomCompany, nodeId, CustomProvince, CustomCity, "
                   u"MobileNo, NowPoint) values (?, ?, ?, ?, ?, ?, ?)"_s,
                   {name, name + u"公司"_s, nodeId, province, city, u"139"_s + name, points})
            .lastInsertId()
            .toInt();
    }
    int addGoods(const QString& no, const QString& name, const QString& size, const QVariant& buyNow = 3,
                 const QVariant& last = 4)
    {
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, StrDef1, GoodsUnit, GoodsPrice, "
                   u"BuyNowPrice, LastPrice) values (1, ?, ?, ?, '件', 10, ?, ?)"_s,
                   {no, name, size, buyNow, last})
            .lastInsertId()
            .toInt();
    }
    // The received amount is derived as money less open, so an overpaid sale has a negative open
    // amount: 30 with -5 open stores 35 received. An empty customId stores a sale without a
    // customer.
    void addSale(const QString& no, const QVariant& customId, const QString& date, double money = 0,
                 double open = 0, double profit = 0)
    {
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, saleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, "
            u"mrefDef1) values (?, ?, ?, ?, ?, ?, ?)"_s,
            {no, date, customId, money, money - open, open, profit});
    }
    // The price follows from the money, 20 for 2 pieces giving 10, and a zero amount gets price 0
    // to avoid the division. An empty cost is stored as NULL, meaning no cost is known.
    void addLine(const QString& saleNo, int goods, double amount, double money, const QVariant& cost)
    {
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
            u"srefDef1) values (?, ?, ?, ?, ?, ?)"_s,
            {saleNo, goods, amount, amount == 0 ? 0 : money / amount, money, cost});
    }
    // "id name qty money profit" per row of the statement, by id.
    QStringList rows(const StatQuery& q, const QString& fields, const QString& order)
    {
        QStringList out;
        // The statement becomes a subquery, so its placeholders stay the only ones and q.params
        // fits unchanged. Fields and order are joined in as SQL, therefore an order of "1" means
        // the first selected column.
        QSqlQuery r = run(u"select "_s + fields + u" from ("_s + q.sql + u") order by "_s + order, q.params);
        while (r.next()) {
            const int n = r.record().count();
            QStringList cells;
            for (int i = 0; i < n; ++i)
                cells << r.value(i).toString();
            // A NULL or empty cell turns into empty text, so a row with a blank first column
            // starts with a space, as in " 2 2 12".
            out << cells.join(u' ');
        }
        return out;
    }
};

TEST_F(SaleStatRulesTest, GoodsStatisticCountsReturnsDeletedGoodsAndLinesWithoutCost)
{
    const int tea = addGoods(u"T1"_s, u"绿茶"_s, u"500g"_s);
    const int tea2 = addGoods(u"T2"_s, u"绿茶"_s, QString());
    const int cup = addGoods(u"C1"_s, u"茶杯"_s, QString());
    const int gone = addGoods(u"G1"_s, u"旧货"_s, QString());
    addSale(u"S1"_s, {}, u"2026-03-01 10:00:00"_s);
    addLine(u"S1"_s, tea, 2, 20, 6);       // profit 8
    addLine(u"S1"_s, cup, 1, 15, {});      // no cost: profit 15
    addLine(u"S1"_s, gone, 1, 9, 4);       // its goods row deleted below: still counts
    addLine(u"S1"_s, tea2, 1, 12.5, 0);    // cost 0 counts as none
    addSale(u"S2"_s, {}, u"2026-03-31 23:59:59"_s);
    // The return's profit is -15 + 5 = -10. Together with the 15 from S1 the cup keeps a profit of
    // 5 while its quantity and money cancel out.
    addLine(u"S2"_s, cup, -1, -15, 5);     // the cup fully returned: 0 and 0, listed
    addSale(u"S3"_s, {}, u"2026-04-01 00:00:00"_s); // outside March
    // These 5 pieces and 50 count only outside the March period. Over all lines the quantity is 2
    // + 1 + 1 + 1 - 1 + 5 = 9 and the money 91.5.
    addLine(u"S3"_s, tea, 5, 50, 6);
    // Must follow the lines, which need the id. The statistic then has no name for these goods,
    // shown as "-", but still reports 1 piece, 9 money and 9 - 4 = 5 profit.
    run(u"delete from S_GoodsLib where GoodsLibId = ?"_s, {gone});

    const StatQuery march = goodsSaleQuery({QDate(2026, 3, 1), QDate(2026, 3, 31)});
    const QString f = u"GoodsLibId, coalesce(GoodsName, '-'), saleNum, SaleSumMoney, BenMoney"_s;
    EXPECT_EQ(rows(march, f, u"GoodsLibId"_s),
              (QStringList{QString::number(tea) + u" 绿茶 2 20 8"_s, QString::number(tea2) + u" 绿茶 1 12.5 12.5"_s,
                           QString::number(cup) + u" 茶杯 0 0 5"_s, QString::number(gone) + u" - 1 9 5"_s}));
    // the kept rows are the statistic's rows, replaced on every run
    EXPECT_EQ(rows(keepGoodsSale(db(), {QDate(2026, 3, 1), QDate(2026, 3, 31)}), f, u"GoodsLibId"_s),
              rows(march, f, u"GoodsLibId"_s));
    // A missing end date leaves the period open. The sale at midnight on 1 April is inside, and
    // the rows kept for March a moment ago must be gone.
    EXPECT_EQ(rows(keepGoodsSale(db(), {QDate(2026, 4, 1), {}}), u"GoodsLibId"_s, u"1"_s),
              QStringList{QString::number(tea)});
    // the whole period: every line
    EXPECT_EQ(rows(goodsSaleQuery({}), u"sum(saleNum), sum(SaleSumMoney)"_s, u"1"_s), QStringList{u"9 91.5"_s});
    // open on one side
    EXPECT_EQ(rows(goodsSaleQuery({QDate(2026, 4, 1), {}}), u"GoodsLibId"_s, u"1"_s),
              QStringList{QString::number(tea)});
}

// The SQL computes a line's profit on its own, so it is held against lineProfit for the same
// values. A change to the rounding or to the handling of a missing cost on one side only makes
// this fail.
TEST_F(SaleStatRulesTest, ProfitOfALineIsTheSaleSavesProfit)
{
    const int g = addGoods(u"T1"_s, u"绿茶"_s, QString());
    struct Case {
        double qty, money;
        QVariant cost;
    };
    // Amounts with half cents, a return with negative quantity and money, a missing cost, a zero
    // cost and a fractional quantity: the inputs where two calculations drift apart first.
    const Case cases[] = {{3, 10.005, 1.115}, {-2, -7.125, 2.005}, {1.5, 0.015, {}}, {7, 70, 0}, {0.333, 1, 2.675}};
    int i = 0;
    for (const Case& c : cases) {
        const QString no = u"P"_s + QString::number(i++);
        // Leaves the new line as the only one, because the query below covers all periods and a
        // single value is read from it. The sale headers of earlier cases stay, hence the numbered
        // sale names.
        run(u"delete from S_SaleSlave"_s);
        addSale(no, {}, u"2026-05-01 10:00:00"_s);
        addLine(no, g, c.qty, c.money, c.cost);
        // A NULL cost is passed as no value, whereas a zero cost is passed as 0, so lineProfit
        // itself has to treat the two as the statement does.
        const double expected = qv::goods::lineProfit(
            {c.money, c.qty, c.cost.isNull() ? std::nullopt : std::optional<double>(c.cost.toDouble())});
        const StatQuery q = goodsSaleQuery({});
        // The tolerance only absorbs floating point noise; a result off by a hundredth fails.
        EXPECT_NEAR(one(u"select BenMoney from ("_s + q.sql + u")"_s, q.params).toDouble(), expected, 1e-9) << no.toStdString();
    }
}

TEST_F(SaleStatRulesTest, BackfillTakesLastPriceAndLeavesProfitsAlone)
{
    // Goods a has no BuyNowPrice and a LastPrice of 7, so it is the one row to fill. Goods b has
    // both prices and must keep its 3.
    const int a = addGoods(u"A"_s, u"甲"_s, QString(), {}, 7);
    const int b = addGoods(u"B"_s, u"乙"_s, QString(), 3, 9);
    addSale(u"S1"_s, {}, u"2026-03-01 10:00:00"_s);
    addLine(u"S1"_s, a, 2, 20, 6);
    const StatQuery q = goodsSaleQuery({});
    // Profit comes from the cost stored on the line, 20 - 2 * 6 = 8. Taken from the goods row it
    // would change to 6 after the back-fill.
    const QString before = rows(q, u"BenMoney"_s, u"1"_s).join(u',');
    EXPECT_EQ(backfillBuyNowPrice(db()), 1);
    EXPECT_EQ(one(u"select BuyNowPrice from S_GoodsLib where GoodsLibId = ?"_s, {a}).toDouble(), 7);
    EXPECT_EQ(one(u"select BuyNowPrice from S_GoodsLib where GoodsLibId = ?"_s, {b}).toDouble(), 3);
    EXPECT_EQ(rows(q, u"BenMoney"_s, u"1"_s).join(u','), before);
    // Nothing is left to fill, so a second run changes no row.
    EXPECT_EQ(backfillBuyNowPrice(db()), 0);
}

TEST_F(SaleStatRulesTest, ChampionsAndSummaryGroups)
{
    // Without any sale line there is no champion, and the result equals a default Champions.
    EXPECT_EQ(goodsChampions(db(), goodsSaleQuery({})), Champions{});
    const int tea = addGoods(u"T1"_s, u"绿茶"_s, u"500g"_s);
    const int tea2 = addGoods(u"T2"_s, u"绿茶"_s, QString());
    const int cup = addGoods(u"C1"_s, u"茶杯"_s, QString());
    addSale(u"S1"_s, {}, u"2026-03-01 10:00:00"_s);
    addLine(u"S1"_s, tea, 9, 18, 1);   // most sold, profit 9
    addLine(u"S1"_s, tea2, 1, 100, 1); // highest amount, profit 99
    addLine(u"S1"_s, cup, 2, 60, 40);  // loss
    const StatQuery q = goodsSaleQuery({});
    // The order is most sold, highest amount, highest profit: tea with 9 pieces, tea2 with 100 and
    // again tea2 with 99. The size follows in brackets only where the goods have one.
    EXPECT_EQ(goodsChampions(db(), q), (Champions{u"绿茶(500g)"_s, u"绿茶"_s, u"绿茶"_s}));
    // two goods of one name are one group of the summary, with two rows
    EXPECT_EQ(rows({goodsSummaryMasterSql(q), q.params}, u"GoodsName"_s, u"1"_s),
              (QStringList{u"绿茶"_s, u"茶杯"_s}));
    // Three goods rows collapse into two groups because the summary groups by name, not by id.
    EXPECT_EQ(one(u"select count(*) from ("_s + goodsSummaryMasterSql(q) + u")"_s, q.params).toInt(), 2);
    // The detail statement adds one placeholder for the goods name behind those of the inner
    // query, so the name has to be appended after q.params.
    QVariantList p = q.params;
    p << u"绿茶"_s;
    EXPECT_EQ(one(u"select count(*) from ("_s + goodsSummaryDetailSql(q) + u")"_s, p).toInt(), 2);
}

TEST_F(SaleStatRulesTest, AreaCountsDistinctCustomersAndTheirSales)
{
    const int a = addCustomer(u"甲"_s, 1, u"浙江"_s, u"杭州"_s);
    const int b = addCustomer(u"乙"_s, 1, u"浙江"_s, u"宁波"_s);
    const int c = addCustomer(u"丙"_s, 1, {}, {});
    const int e = addCustomer(u"丁"_s, 1, u""_s, u"温州"_s); // an empty province, as NULL's
    addSale(u"S1"_s, a, u"2026-03-01 10:00:00"_s, 100);
    addSale(u"S2"_s, a, u"2026-03-31 23:59:59"_s, 50);
    addSale(u"S3"_s, b, u"2026-03-02 10:00:00"_s, 30);
    addSale(u"S4"_s, c, u"2026-03-03 10:00:00"_s, 7);
    addSale(u"S7"_s, e, u"2026-03-04 10:00:00"_s, 5);
    addSale(u"S5"_s, {}, u"2026-03-03 10:00:00"_s, 1000); // no customer: not counted
    addSale(u"S6"_s, b, u"2026-04-01 00:00:00"_s, 30);
    const StatPeriod march{QDate(2026, 3, 1), QDate(2026, 3, 31)};
    // The expected 浙江 row is customers a and b with S1, S2 and S3: 100 + 50 + 30 = 180. Customer a
    // has two sales but counts once. The blank row joins c's NULL and e's empty province, 7 + 5 =
    // 12.
    const QString f = u"coalesce(province, '-'), CustomCount, saleCount, thesaleMoney"_s;
    // no province and an empty one: one blank row
    EXPECT_EQ(rows(areaProvinceQuery(march), f, u"thesaleMoney desc"_s),
              (QStringList{u"浙江 2 3 180"_s, u" 2 2 12"_s}));
    // Cities are listed within one province, where the rows must add up to the province's own: 30
    // + 150 = 180.
    const QString cf = u"coalesce(city, '-'), CustomCount, saleCount, thesaleMoney"_s;
    EXPECT_EQ(rows(areaCityQuery(march, u"浙江"_s), cf, u"city"_s),
              (QStringList{u"宁波 1 1 30"_s, u"杭州 1 2 150"_s}));
    // the blank row's cities add up to it, whichever blank the row was read as
    for (const QString& blank : {QString(), u""_s})
        EXPECT_EQ(rows(areaCityQuery(march, blank), cf, u"city"_s), (QStringList{u" 1 1 7"_s, u"温州 1 1 5"_s}));
    // a province with a quote is bound
    EXPECT_TRUE(rows(areaCityQuery(march, u"x' or '1'='1"_s), u"city"_s, u"1"_s).isEmpty());
}

TEST_F(SaleStatRulesTest, CustomerStatisticListsCustomersInNoDirectory)
{
    run(u"insert into S_ClassType (ClassId, prentId, nodeName) values (20, 1, 'VIP')"_s);
    const int a = addCustomer(u"甲"_s, 20);
    const int b = addCustomer(u"乙"_s, 999); // its directory is gone
    // Directory 0 has no row either, so this customer and the one before are both listed with no
    // directory name.
    const int c = addCustomer(u"丙"_s, 0);
    addSale(u"S1"_s, a, u"2026-03-01 10:00:00"_s, 100, 0.004, 10);
    addSale(u"S2"_s, a, u"2026-03-05 10:00:00"_s, 20, 0, 2);
    addSale(u"S3"_s, b, u"2026-03-02 10:00:00"_s, 30, -5, 3);
    addSale(u"S4"_s, c, u"2026-03-03 10:00:00"_s, 7, 0, 1);
    // The largest amount of all, but without a customer, so it must not appear in the list.
    addSale(u"S5"_s, {}, u"2026-03-03 10:00:00"_s, 1000, 0, 1);
    const QString f = u"coalesce(nodeName, '-'), CustomName, totalCount, SaleSumMoney, SaleProfit, sumNotRecieve"_s;
    EXPECT_EQ(rows(customSaleQuery({}), f, u"SaleSumMoney desc"_s),
              (QStringList{u"VIP 甲 2 120 12 0.004"_s, u"- 乙 1 30 3 -5"_s, u"- 丙 1 7 1 0"_s}));
    // Both edge days belong to the period. Customer a drops out because his sales are on 1 and 5
    // March.
    EXPECT_EQ(rows(customSaleQuery({QDate(2026, 3, 2), QDate(2026, 3, 3)}), u"CustomName"_s, u"CustomName"_s),
              (QStringList{u"丙"_s, u"乙"_s}));
    // The colour follows the amount as shown with two decimals: 0.004 reads 0.00 and stays plain,
    // 0.005 counts as 0.01. A negative amount is red too, a NULL is not.
    EXPECT_FALSE(openAmountShowsRed(0.004));
    EXPECT_TRUE(openAmountShowsRed(-5));
    EXPECT_TRUE(openAmountShowsRed(0.005));
    EXPECT_FALSE(openAmountShowsRed(QVariant()));
}

TEST_F(SaleStatRulesTest, CustomerGoodsAndThePanelsPeriodAndPlace)
{
    const int a = addCustomer(u"甲"_s, 1);
    const int tea = addGoods(u"T1"_s, u"绿茶"_s, QString());
    addSale(u"S1"_s, a, u"2026-03-01 10:00:00"_s);
    addLine(u"S1"_s, tea, 2, 20, 6);
    addLine(u"S1"_s, tea, 1, 12, 6); // another price: another row
    addSale(u"S2"_s, a, u"2026-03-09 18:00:00"_s);
    addLine(u"S2"_s, tea, 3, 30, 6);
    // Rows are grouped by goods and price across sales. Price 10 joins 2 pieces of S1 with 3 of S2
    // to 5 pieces and 50, while the line at 12 stands alone.
    EXPECT_EQ(rows(customerGoodsQuery(a, {}), u"GoodsName, saleSlavePrice, mySumAmount, mySumMoney"_s,
                   u"saleSlavePrice"_s),
              (QStringList{u"绿茶 10 5 50"_s, u"绿茶 12 1 12"_s}));
    // A period of one day covers that whole day, including the sale at 18:00.
    EXPECT_EQ(customerGoodsCount(db(), a, {QDate(2026, 3, 9), QDate(2026, 3, 9)}), 1);
    EXPECT_EQ(customerSalePeriod(db(), a, {}), (StatPeriod{QDate(2026, 3, 1), QDate(2026, 3, 9)}));
    // Only the missing side is filled from the sales. The given 1 January stays although the first
    // sale is on 1 March.
    EXPECT_EQ(customerSalePeriod(db(), a, {QDate(2026, 1, 1), {}}), (StatPeriod{QDate(2026, 1, 1), QDate(2026, 3, 9)}));
    // With no sales there is no date to fill in, so the period stays empty.
    EXPECT_EQ(customerSalePeriod(db(), 12345, {}), StatPeriod{});
    // The place is 30 to the right and 3 above the given point, and the height is 88 plus 15 per
    // row: 2 * 15 + 88 = 118.
    EXPECT_EQ(hoverPanelPlace(100, 200, 2, 481), (PanelPlace{130, 197, 118}));
    // Twenty rows would need 388, but only 481 - 397 = 84 is left below the top edge, so the
    // height is cut to that.
    EXPECT_EQ(hoverPanelPlace(100, 400, 20, 481), (PanelPlace{130, 397, 84}));
}

TEST_F(SaleStatRulesTest, MoveIsOneTransactionAndStagingCarriesThePoints)
{
    run(u"insert into S_ClassType (ClassId, prentId, nodeName) values (20, 1, 'VIP')"_s);
    const int a = addCustomer(u"甲"_s, 1, {}, {}, 12.5);
    const int b = addCustomer(u"乙"_s, 1);
    const int c = addCustomer(u"丙"_s, 1);
    EXPECT_EQ(qv::customers::moveCustomers(db(), {a, b, c}, 20), 3);
    EXPECT_EQ(one(u"select count(*) from S_CustomInfo where nodeId = 20"_s).toInt(), 3);
    // a failure half-way moves none
    run(u"create trigger failMove before update on S_CustomInfo when new.CustomId = "_s + QString::number(c) +
        u" begin select raise(abort, 'no'); end"_s);
    // The trigger rejects c, the last of the three, so the updates of a and b have to be rolled
    // back with it.
    EXPECT_THROW(qv::customers::moveCustomers(db(), {a, b, c}, 1), qv::db::DbError);
    EXPECT_EQ(one(u"select count(*) from S_CustomInfo where nodeId = 20"_s).toInt(), 3);

    EXPECT_EQ(stageCustomersForSms(db(), {a, b}), 2);
    EXPECT_EQ(qv::staging::stagingCount(db()), 2);
    // StrDef2 holds the points as text with two decimals. Customer 乙 has NULL points and is staged
    // with 0.00.
    QSqlQuery r = run(u"select CustomName, nodeName, StrDef2 from Temp_Ready_sms order by CustomName"_s);
    QStringList got;
    while (r.next())
        got << r.value(0).toString() + u' ' + r.value(1).toString() + u' ' + r.value(2).toString();
    EXPECT_EQ(got, (QStringList{u"乙 VIP 0.00"_s, u"甲 VIP 12.50"_s}));
    // staging again replaces the list
    EXPECT_EQ(stageCustomersForSms(db(), {c}), 1);
    // One row and not three: the earlier a and b were emptied before c was written.
    EXPECT_EQ(qv::staging::stagingCount(db()), 1);
}

} // namespace

namespace {

// Two counters stage "发短信(&S)" from the customer statistic at once: each group send
// sees only its own customers.
TEST_F(SaleStatRulesTest, TwoConnectionsStageTheirOwnCustomers)
{
    const int a = addCustomer(u"甲"_s, 1);
    const int b = addCustomer(u"乙"_s, 1);
    const int c = addCustomer(u"丙"_s, 1);
    QString error;
    // A second named connection to the same database file stands for the other counter.
    ASSERT_TRUE(qv::db::openExisting(u"second"_s, dm->databaseFile(), &error)) << error.toStdString();
    {
        // The inner block ends the life of this handle before removeDatabase, since Qt warns that
        // a connection is still in use while a copy of it exists. The false keeps the lookup from
        // opening the connection.
        QSqlDatabase other = QSqlDatabase::database(u"second"_s, false);
        EXPECT_EQ(stageCustomersForSms(db(), {a}), 1);
        EXPECT_EQ(stageCustomersForSms(other, {b, c}), 2);
        // The same table name yields only this connection's customer, although the other one
        // staged two in between.
        EXPECT_EQ(one(u"select group_concat(CustomName) from Temp_Ready_sms"_s).toString(), u"甲"_s);
        EXPECT_EQ(qv::staging::stagingCount(other), 2);
        EXPECT_EQ(stageCustomersForSms(other, {c}), 1); // the second empties only its own
        EXPECT_EQ(qv::staging::stagingCount(db()), 1);
        other.close();
    }
    QSqlDatabase::removeDatabase(u"second"_s);
}

} // namespace
