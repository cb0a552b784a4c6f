// The rules of the sales detail query, its summary, the customer chart and the batch
// cost correction: every filter alone and combined, texts with quote, % and _, the
// summary's sums against the detail's, and the correction's profit and flag rules, its
// roll-back when a statement fails half-way.
#include "DatabaseTest.h"
#include "Db.h"
#include "SaleQueryRules.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;
using namespace qv::sales;

namespace {

// Works on the connection that dm hands out, so the rules under test see the rows these helpers
// insert with plain SQL. Tests that call fill() take their expected sums from its four sales.
class SaleQueryRulesTest : public qvtest::DatabaseTest {
public:
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    // An empty company is bound as SQL null rather than as an empty text, so li, added without
    // one, gives the queries a customer whose company is null.
    int addCustomer(const QString& name, const QString& company = {}, int nodeId = 1, const QString& tel = {},
                    const QString& mobile = {}, const QString& field = {})
    {
        return run(u"insert into S_CustomInfo (CustomName, customCompany, nodeId, ContactTel, mobileno, MyField1) "
                   u"values (?, ?, ?, ?, ?, ?)"_s,
                   {name, company.isEmpty() ? QVariant() : QVariant(company), nodeId, tel, mobile, field})
            .lastInsertId()
            .toInt();
    }
    int addGoods(const QString& no, const QString& name)
    {
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, StrDef1, GoodsUnit, GoodsPrice) "
                   u"values (1, ?, ?, 'M', '件', 10)"_s,
                   {no, name})
            .lastInsertId()
            .toInt();
    }
    // Profit 777 and flag 5 are markers: no test here expects them from a correction, so a head()
    // that still shows them betrays a sale the correction skipped. With received false the
    // SendDate stays null, which is what saleIsOpen() takes for an open sale.
    void addSale(const QString& no, int customId, const QString& date, bool received = true,
                 const QString& remark = {}, const QString& salesman = {})
    {
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SendDate, SaleRemark, StrDef2, mrefDef1, "
            u"mintDef1) values (?, ?, ?, ?, ?, ?, 777, 5)"_s,
            {no, date, customId, received ? QVariant(date) : QVariant(), remark, salesman});
    }
    // The price is derived from the money, so a return of -1 for -15 gets the price 15; a quantity
    // of 0 gets price 0 instead of a division by zero. The cost is a QVariant because a null cost
    // and a cost of 0 are separate cases for the rules.
    void addLine(const QString& saleNo, int goods, double amount, double money, const QVariant& cost,
                 const QString& remark = {})
    {
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
            u"srefDef1, SaleSlaveRemark) values (?, ?, ?, ?, ?, ?, ?)"_s,
            {saleNo, goods, amount, amount == 0 ? 0 : money / amount, money, cost, remark});
    }
    // The sale numbers of the lines the filter selects, one per line, sorted.
    QStringList lines(const SaleFilter& f)
    {
        // The generated statement runs as a subselect, with the order imposed from outside. A sale
        // appears once per selected line: S1 with tea and cup comes out twice.
        const SqlWithParams q = saleLineQuery(f);
        QStringList out;
        QSqlQuery r = run(u"select SaleNo from ("_s + q.sql + u") order by SaleNo, SaleSlaveID"_s, q.params);
        while (r.next())
            out << r.value(0).toString();
        return out;
    }
    struct Head {
        double profit = 0;
        int flag = 0;
        bool operator==(const Head&) const = default;
    };
    Head head(const QString& saleNo)
    {
        QSqlQuery q = run(u"select mrefDef1, mintDef1 from S_SaleMaster where SaleNo = ?"_s, {saleNo});
        // ASSERT_TRUE needs a function returning void, so a missing sale is recorded as a failure
        // and the function goes on to return zeros.
        EXPECT_TRUE(q.next());
        return {q.value(0).toDouble(), q.value(1).toInt()};
    }

    // Two directories, three customers, two goods, four sales.
    void fill()
    {
        // The doubled quote is SQL's escape, so the stored name is V'IP. Directory 21 lies under
        // 20 and holds li, which lets a filter on 20 show whether children are included.
        run(u"insert into S_ClassType (ClassId, prentId, nodeName) values (20, 1, 'V''IP'), (21, 20, '子目录')"_s);
        zhang = addCustomer(u"张三"_s, u"50%公司"_s, 20, u"0571-1"_s, u"13900000001"_s, u"甲_1"_s);
        li = addCustomer(u"李'四"_s, {}, 21, u"0571-2"_s, u"13900000002"_s, u"甲x1"_s);
        wang = addCustomer(u"王五"_s, u"a_b"_s, 1);
        tea = addGoods(u"T01"_s, u"绿茶"_s);
        cup = addGoods(u"C%1"_s, u"茶杯_大"_s);
        addSale(u"S1"_s, zhang, u"2026-12-01 09:00:00"_s, true, u"急'件"_s, u"小王"_s);
        addLine(u"S1"_s, tea, 2, 20, 6, u"包装%"_s);
        addLine(u"S1"_s, cup, 1, 15, QVariant());
        // Half a minute before midnight: an upper date of 2026-12-14 finds this sale only when it
        // covers the day to its end. The cost 0 of its line stands beside the null cost in S1 as
        // the second way of having no cost.
        addSale(u"S2"_s, li, u"2026-12-14 23:59:30"_s, false, u"普通"_s, u"小李"_s);
        addLine(u"S2"_s, tea, 3, 30, 0);
        addSale(u"S3"_s, wang, u"2026-11-30 12:00:00"_s, true);
        addLine(u"S3"_s, cup, -1, -15, 5); // a return
        addSale(u"S4"_s, zhang, u"2026-12-14 08:00:00"_s, true);
        addLine(u"S4"_s, tea, 1, 10, 4);
    }
    int zhang = 0, li = 0, wang = 0, tea = 0, cup = 0;
};

TEST_F(SaleQueryRulesTest, EveryFilterAloneAndCombined)
{
    // Goes before the case table, which copies the ids of tea, cup, zhang and li into its filters;
    // built earlier, it would hold 0.
    fill();
    struct Case {
        const char* what;
        SaleFilter f;
        QStringList want;
    };
    // The data is laid out so that an unescaped wildcard shows: T%1 as a pattern would find T01,
    // and 甲_ would find li's 甲x1 as well and add S2. The combined case with no result misses by
    // its date, since li bought tea on the 14th and the filter ends on the 13th.
    const Case cases[] = {
        {"nothing", {}, {u"S1"_s, u"S1"_s, u"S2"_s, u"S3"_s, u"S4"_s}},
        {"from", {.from = QDate(2026, 12, 1)}, {u"S1"_s, u"S1"_s, u"S2"_s, u"S4"_s}},
        {"to, the whole last day", {.to = QDate(2026, 12, 14)}, {u"S1"_s, u"S1"_s, u"S2"_s, u"S3"_s, u"S4"_s}},
        {"one day", {.from = QDate(2026, 11, 30), .to = QDate(2026, 11, 30)}, {u"S3"_s}},
        {"goods", {.goodsLibId = cup}, {u"S1"_s, u"S3"_s}},
        {"customer", {.customId = zhang}, {u"S1"_s, u"S1"_s, u"S4"_s}},
        {"directory, not its children", {.nodeId = 20}, {u"S1"_s, u"S1"_s, u"S4"_s}},
        {"goods name with _", {.goodsName = u"杯_"_s}, {u"S1"_s, u"S3"_s}},
        {"goods number with %", {.goodsNo = u"C%"_s}, {u"S1"_s, u"S3"_s}},
        {"% is no wildcard", {.goodsNo = u"T%1"_s}, {}},
        {"customer name with a quote", {.customName = u"李'"_s}, {u"S2"_s}},
        {"company with %", {.company = u"50%"_s}, {u"S1"_s, u"S1"_s, u"S4"_s}},
        {"_ is no wildcard", {.company = u"a_"_s}, {u"S3"_s}},
        {"sale remark with a quote", {.saleRemark = u"急'"_s}, {u"S1"_s, u"S1"_s}},
        {"line remark with %", {.lineRemark = u"装%"_s}, {u"S1"_s}},
        {"tel", {.tel = u"0571-2"_s}, {u"S2"_s}},
        {"mobile", {.mobile = u"0001"_s}, {u"S1"_s, u"S1"_s, u"S4"_s}},
        {"free field with _", {.myField = u"甲_"_s}, {u"S1"_s, u"S1"_s, u"S4"_s}},
        {"salesman", {.salesman = u"小李"_s}, {u"S2"_s}},
        {"no cost: 0 and empty", {.onlyNoCost = true}, {u"S1"_s, u"S2"_s}},
        {"combined", {.from = QDate(2026, 12, 1), .goodsName = u"茶"_s, .customName = u"张"_s}, {u"S1"_s, u"S1"_s, u"S4"_s}},
        {"combined, nothing", {.to = QDate(2026, 12, 13), .goodsLibId = tea, .customId = li}, {}},
        {"texts trimmed", {.goodsName = u"  绿茶 "_s, .salesman = u" 小王"_s}, {u"S1"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines(c.f), c.want) << c.what;
    // the statement carries no typed text: every value is a parameter
    const SqlWithParams q = saleLineQuery({.goodsName = u"x'y"_s});
    EXPECT_FALSE(q.sql.contains(u"x'y"_s));
}

TEST_F(SaleQueryRulesTest, TheRowShowsTheCustomerAndTheColoursFollowCostAndReceipt)
{
    fill();
    const SqlWithParams q = saleLineQuery({.goodsLibId = cup});
    QSqlQuery r = run(u"select SaleNo, CustomShow, StrDef1, SaleMan from ("_s + q.sql + u") order by SaleNo"_s, q.params);
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(1).toString(), u"50%公司张三"_s);
    EXPECT_EQ(r.value(2).toString(), u"M"_s);
    EXPECT_EQ(r.value(3).toString(), u"小王"_s);
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(1).toString(), u"a_b王五"_s);
    // green: cost 0, empty, or rounding to 0; red: the sale not fully received
    EXPECT_TRUE(lineHasNoCost(QVariant()));
    EXPECT_TRUE(lineHasNoCost(0.0));
    EXPECT_TRUE(lineHasNoCost(0.004));
    EXPECT_TRUE(lineHasNoCost(QString()));
    // Half a cent rounds up to 0.01 and counts as a cost, while 0.004 above rounds to 0.00; the
    // pair fixes the limit at two decimals.
    EXPECT_FALSE(lineHasNoCost(0.005));
    EXPECT_TRUE(saleIsOpen(QVariant()));
    EXPECT_TRUE(saleIsOpen(QString()));
    EXPECT_FALSE(saleIsOpen(u"2026-12-01 09:00:00"_s));
}

TEST_F(SaleQueryRulesTest, TheSummarysSumsEqualTheDetailsUnderTheSameFilter)
{
    fill();
    // Both queries get the same filter, so a condition present in one and absent from the other
    // shows up as different sums.
    for (const SaleFilter& f : {SaleFilter{}, SaleFilter{.from = QDate(2026, 12, 1)}, SaleFilter{.goodsName = u"茶"_s},
                                SaleFilter{.customId = zhang}, SaleFilter{.onlyNoCost = true}}) {
        const SqlWithParams d = saleLineQuery(f);
        const SqlWithParams g = saleGroupQuery(f);
        QSqlQuery a = run(u"select total(SaleSlaveAmount), total(SaleSlaveMoney) from ("_s + d.sql + u')', d.params);
        QSqlQuery b = run(u"select total(SUMAMOUNT), total(SUMMONEY) from ("_s + g.sql + u')', g.params);
        ASSERT_TRUE(a.next());
        ASSERT_TRUE(b.next());
        EXPECT_DOUBLE_EQ(a.value(0).toDouble(), b.value(0).toDouble());
        EXPECT_DOUBLE_EQ(a.value(1).toDouble(), b.value(1).toDouble());
    }
    // C%1 sorts before T01. The cup's quantities 1 and -1 cancel, yet its group keeps a row; the
    // tea adds up to 2 + 3 + 1 = 6 pieces and 20 + 30 + 10 = 60 in money.
    const SqlWithParams g = saleGroupQuery({});
    QSqlQuery r = run(u"select GoodsNo, SUMAMOUNT, SUMMONEY from ("_s + g.sql + u") order by GoodsNo"_s, g.params);
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(0).toString(), u"C%1"_s);
    EXPECT_DOUBLE_EQ(r.value(1).toDouble(), 0); // a sale and its return
    ASSERT_TRUE(r.next());
    EXPECT_DOUBLE_EQ(r.value(1).toDouble(), 6);
    EXPECT_DOUBLE_EQ(r.value(2).toDouble(), 60);
}

TEST_F(SaleQueryRulesTest, TheDirectoryIsFoundByItsExactNameAndTheFreeFieldByItsRow)
{
    fill();
    EXPECT_EQ(directoryIdByName(db(), u"V'IP"_s), 20);
    EXPECT_EQ(directoryIdByName(db(), u"V%"_s), std::nullopt);
    EXPECT_EQ(directoryIdByName(db(), u"没有"_s), std::nullopt);
    ASSERT_TRUE(freeFieldOne(db()));
    EXPECT_EQ(freeFieldOne(db())->caption, u"自定义字段1"_s);
    // The caption and the shown mark are read from the table again at the next call, so a changed
    // row takes effect at once; when the row is deleted the result is an empty optional.
    run(u"update S_MyField set MyFieldShow = '生日', IsShow = 0 where MyFieldName = 'MyField1'"_s);
    EXPECT_EQ(freeFieldOne(db())->caption, u"生日"_s);
    EXPECT_FALSE(freeFieldOne(db())->shown);
    run(u"delete from S_MyField where MyFieldName = 'MyField1'"_s);
    EXPECT_FALSE(freeFieldOne(db()));
}

TEST_F(SaleQueryRulesTest, TheChartHasOnePointPerSaleTimeAndNoMaximumWithoutSales)
{
    fill();
    // A second sale on the day of S4, with two lines of 10.6 and 0.3. They meet in one point at
    // 15:30, and their 10.9 is shown as the whole number 11.
    addSale(u"S5"_s, zhang, u"2026-12-14 15:30:00"_s);
    addLine(u"S5"_s, tea, 1, 10.6, 4);
    addLine(u"S5"_s, cup, 1, 0.3, 4);
    const CustomChart c = customSaleChart(db(), zhang, QDate(2026, 12, 14), QDate(2026, 12, 14));
    ASSERT_EQ(c.points.size(), 2); // two sales of one day are two points
    EXPECT_EQ(c.points[0], (ChartPoint{QDateTime(QDate(2026, 12, 14), QTime(8, 0)), 10}));
    EXPECT_EQ(c.points[1], (ChartPoint{QDateTime(QDate(2026, 12, 14), QTime(15, 30)), 11}));
    EXPECT_EQ(c.maximum, 11);
    EXPECT_EQ(customSaleChart(db(), zhang, {}, {}).points.size(), 3);
    const int nobody = addCustomer(u"赵六"_s);
    const CustomChart none = customSaleChart(db(), nobody, {}, {});
    EXPECT_FALSE(none.maximum);
    EXPECT_TRUE(none.points.isEmpty());
}

TEST_F(SaleQueryRulesTest, TheCostCorrectionRecomputesProfitAndFlagOfEachSaleTouched)
{
    fill();
    // cost 0: flag 0 and the profit equals the amounts
    CostCorrection r = correctSaleCost(db(), tea, {}, {}, 0);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.sales, 3); // empty dates: every sale of the goods
    EXPECT_EQ(head(u"S2"_s), (Head{30, 0}));
    EXPECT_EQ(head(u"S4"_s), (Head{10, 0}));
    // S1's other line has no cost (null counts 0): flag stays 0 whatever tea costs
    EXPECT_EQ(head(u"S1"_s), (Head{35, 0}));
    // One day takes in S1 alone. Its profit is 20 - 2 × 4.5 for the tea plus 15 for the uncosted
    // cup, 26 together.
    r = correctSaleCost(db(), tea, QDate(2026, 12, 1), QDate(2026, 12, 1), 4.5);
    EXPECT_EQ(r.sales, 1);
    EXPECT_EQ(head(u"S1"_s), (Head{26, 0}));
    // once the cup line has a cost, S1 is complete
    r = correctSaleCost(db(), cup, QDate(2026, 12, 1), {}, 10);
    EXPECT_EQ(r.sales, 1);
    // Tea gives 20 - 9 = 11 and cup 15 - 10 = 5, so 16; with a cost on both lines the flag turns
    // to -1.
    EXPECT_EQ(head(u"S1"_s), (Head{16, -1}));
    // a return gives a negative contribution: -15 - (-1 × 2)
    r = correctSaleCost(db(), cup, {}, QDate(2026, 11, 30), 2);
    EXPECT_EQ(r.sales, 1);
    EXPECT_EQ(head(u"S3"_s), (Head{-13, -1}));
    // the other sales of that goods were left alone
    EXPECT_DOUBLE_EQ(one(u"select srefDef1 from S_SaleSlave where SaleNo = 'S1' and GoodsLibId = ?"_s, {cup}).toDouble(),
                     10);
    EXPECT_EQ(countSalesOfGoods(db(), cup, {}, {}), 2);
    EXPECT_EQ(countSalesOfGoods(db(), cup, QDate(2027, 1, 1), {}), 0);
    // a cost with three decimals is stored as it is
    correctSaleCost(db(), tea, QDate(2026, 12, 14), QDate(2026, 12, 14), 1.125);
    EXPECT_DOUBLE_EQ(one(u"select srefDef1 from S_SaleSlave where SaleNo = 'S2'"_s).toDouble(), 1.125);
}

TEST_F(SaleQueryRulesTest, AStatementFailingHalfWayThroughAThousandSalesWritesNothing)
{
    const int c = addCustomer(u"甲"_s);
    const int g = addGoods(u"G1"_s, u"货"_s);
    const int other = addGoods(u"G2"_s, u"别的"_s);
    // One transaction around the inserts spares SQLite a commit per statement, three thousand
    // here. It has to be committed before the correction runs, which must be able to roll back on
    // its own.
    qv::db::Transaction fillAll(db());
    for (int i = 0; i < 1000; ++i) {
        const QString no = u"N%1"_s.arg(i, 4, 10, QChar(u'0'));
        addSale(no, c, u"2026-12-01 10:00:00"_s);
        addLine(no, g, 2, 20, QVariant());
        // Odd sales get a cost on their second line and even ones none, so that after the
        // correction both flag values occur: N0001 is complete, N0000 is not.
        addLine(no, other, 1, 5, i % 2 ? QVariant(1.0) : QVariant());
    }
    fillAll.commit();
    auto snapshot = [this] {
        QStringList s;
        // The null cost is spelled out so that a cost written as 0 would differ from one left
        // empty, and the order by line id keeps two snapshots comparable item by item.
        QSqlQuery q = run(u"select m.SaleNo, m.mrefDef1, m.mintDef1, coalesce(l.srefDef1, 'null') from S_SaleMaster m "
                          u"join S_SaleSlave l on l.SaleNo = m.SaleNo order by l.SaleSlaveID"_s);
        while (q.next())
            s << q.value(0).toString() + q.value(1).toString() + q.value(2).toString() + q.value(3).toString();
        return s;
    };
    const QStringList before = snapshot();
    struct Case {
        const char* trigger;
        QString message;
    };
    // N0500 sits in the middle, so other rows may already be changed when the trigger fires.
    // raise(abort) undoes just the statement that hit it; restoring earlier ones is left to the
    // correction's own rollback. The first trigger stops the header update, the second the line
    // update.
    const Case cases[] = {
        {"create trigger f before update on S_SaleMaster when new.SaleNo = 'N0500' "
         "begin select raise(abort, '磁盘已满'); end",
         u"更新销售单出错：磁盘已满"_s},
        {"create trigger f before update on S_SaleSlave when new.SaleNo = 'N0500' "
         "begin select raise(abort, '磁盘已满'); end",
         u"更新销售明细：磁盘已满"_s},
    };
    for (const Case& k : cases) {
        run(QString::fromUtf8(k.trigger));
        const CostCorrection r = correctSaleCost(db(), g, {}, {}, 3);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.sales, 0);
        EXPECT_TRUE(r.message.startsWith(k.message)) << r.message.toStdString();
        EXPECT_EQ(snapshot(), before);
        run(u"drop trigger f"_s);
    }
    const CostCorrection r = correctSaleCost(db(), g, {}, {}, 3);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.sales, 1000);
    // 20 - 2 × 3 + 5 = 19 with the second line uncosted; N0001 also loses that line's cost of 1
    // and ends at 18.
    EXPECT_EQ(head(u"N0000"_s), (Head{19, 0}));
    EXPECT_EQ(head(u"N0001"_s), (Head{18, -1}));
}

} // namespace
