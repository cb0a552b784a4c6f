// The rules of a new stock-in bill: its number by the day, the cost rules, the save
// checks and the save with the goods' updates, the payment and a failure that stores
// nothing.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "SecondCounter.h"
#include "UserSettings.h"

#include <QFile>

using namespace Qt::StringLiterals;
using namespace qv::goods;

namespace {

// Runs the stock-in bill functions against a real database and reads the tables back to see what
// they stored. A test inserts goods and old bills by plain SQL, builds a draft in memory, passes
// it to checkBuyBill or saveNewBuyBill, then compares columns and row counts. The clock is fixed
// before a draft is built, since drafts copy their times from it and many tests take the day of
// the number from it. The cost formula is tested without a database, and the last test works on
// the settings files in the test's folder.
class BuyRulesTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        // The base set-up goes first because the insert below already needs the connection that
        // db() takes from dm.
        DatabaseTest::SetUp();
        // Expected numbers such as 202612140001 and the payment time 10:30:00 rest on this fixed
        // moment; with the real clock they would change from run to run.
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(10, 30, 0)));
        provider = qv::db::run(db(), u"insert into S_GoodsProvider (GProviderNo, GProviderName) values ('P1', '甲')"_s)
                       .lastInsertId()
                       .toInt();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Returns the new row's id, which draft lines refer to. Stock and cost are variants so that a
    // test can pass {} and store null, a goods that has no cost yet.
    int addGoods(const QString& no, const QVariant& stock, const QVariant& cost, const QVariant& lastPrice = 4.0)
    {
        return qv::db::run(db(),
                           u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, BuyNowPrice, LastPrice) "
                           u"values (1, ?, ?, ?, ?, ?)"_s,
                           {no, u"商品"_s + no, stock, cost, lastPrice})
            .lastInsertId()
            .toInt();
    }
    // A row with nothing but its number is enough to occupy that number for nextBuyNo.
    void addBill(const QString& no) { qv::db::run(db(), u"insert into S_BuyMaster (BuyNo) values (?)"_s, {no}); }
    // The column name is joined into the SQL because names cannot be bound as parameters; the id
    // is bound.
    QVariant goods(int id, const QString& column) const
    {
        return qv::db::scalar(db(), u"select "_s + column + u" from S_GoodsLib where GoodsLibId = ?"_s, {id});
    }
    QVariant bill(const QString& no, const QString& column) const
    {
        return qv::db::scalar(db(), u"select "_s + column + u" from S_BuyMaster where BuyNo = ?"_s, {no});
    }
    int count(const QString& table) const
    {
        return qv::db::scalar(db(), u"select count(*) from "_s + table).toInt();
    }
    // An empty cost means the field was left blank, which checkBuyBill refuses. With typed set,
    // the save keeps the given cost where rule 1 would otherwise weigh it anew.
    static BuyLineDraft line(int goods, double q, double p, std::optional<double> cost, bool typed = false)
    {
        BuyLineDraft l;
        l.goodsLibId = goods;
        l.amount = q;
        l.price = p;
        l.cost = cost;
        l.costTyped = typed;
        return l;
    }
    // Gives a paid bill without lines, which the check refuses until a test adds some. A test
    // makes it unpaid by clearing paidAt. Rule 1, the default, weighs the cost.
    BuyBillDraft draft(int rule = 1) const
    {
        BuyBillDraft d;
        d.buyDate = qv::Clock::now();
        d.providerId = provider;
        d.operatorName = u"admin"_s;
        d.costRule = rule;
        d.paidAt = qv::Clock::now();
        return d;
    }
    // The check takes -1 as no provider chosen; SetUp replaces it with the id of the inserted row.
    int provider = -1;
};

// The number is the day as eight digits plus a serial of four. The next one follows the day's
// highest serial and fills no gaps: with 0002 and 0009 stored it is 0010, not 0003.
TEST_F(BuyRulesTest, TheDaysNextNumber)
{
    const QDate day(2026, 12, 14);
    struct Case {
        const char* what;
        QStringList stored;
        std::optional<QString> next;
    } cases[] = {
        {"the day's first", {}, u"202612140001"_s},
        {"after 0009", {u"202612140009"_s, u"202612140002"_s}, u"202612140010"_s},
        {"another day does not count", {u"202612130050"_s, u"202612150007"_s}, u"202612140001"_s},
        {"13 characters of the day are ignored", {u"2026121400099"_s, u"202612140003"_s}, u"202612140004"_s},
        {"a serial that is no number is ignored", {u"20261214abcd"_s}, u"202612140001"_s},
        {"serial 9998", {u"202612149998"_s}, u"202612149999"_s},
        {"serial 9999 is the last", {u"202612149999"_s}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case needs an empty table. Left over from the second case, 0009 would turn the
        // expected 0004 of the fourth into 0010.
        qv::db::run(db(), u"delete from S_BuyMaster"_s);
        for (const QString& no : c.stored)
            addBill(no);
        // Compares optionals, so a day whose serials are used up must give no value at all, not an
        // empty string.
        EXPECT_EQ(nextBuyNo(db(), day), c.next) << c.what;
    }
}

TEST_F(BuyRulesTest, ABillStartedBeforeMidnightIsSavedUnderTheNewDay)
{
    // Ten seconds before midnight, so the step of 20 seconds below ends at 00:00:10 on the 15th.
    qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 50)));
    addBill(u"202612140007"_s);
    const int g = addGoods(u"A"_s, 0, {});
    BuyBillDraft d = draft(2);
    d.lines.push_back(line(g, 1, 3, 3));
    EXPECT_EQ(nextBuyNo(db(), qv::Clock::today()), u"202612140008"_s); // the forecast shown
    qv::Clock::advance(20'000);
    // The number comes from the day passed here, not from the draft's buyDate. Serial 0007 belongs
    // to the 14th, so the 15th starts at 0001 and the forecast 0008 is dropped.
    const auto r = saveNewBuyBill(db(), d, qv::Clock::today());
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(r.buyNo, u"202612150001"_s);
    EXPECT_EQ(bill(r.buyNo, u"BuyDate"_s).toString(), u"2026-12-14 23:59:50"_s); // the date as entered
}

TEST_F(BuyRulesTest, SerialNineThousandNineHundredNinetyNineTakenStoresNothing)
{
    addBill(u"202612149999"_s);
    const int g = addGoods(u"A"_s, 5, 2.0);
    BuyBillDraft d = draft();
    d.lines.push_back(line(g, 1, 3, 3));
    const auto r = saveNewBuyBill(db(), d, QDate(2026, 12, 14));
    // Running out of numbers is reported through saved, without an exception, unlike a failing
    // line or a number out of bounds, which throw DbError.
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(count(u"S_BuyMaster"_s), 1);
    EXPECT_EQ(count(u"S_BuySlave"_s), 0);
    EXPECT_EQ(count(u"S_BUYPAYLIST"_s), 0);
    EXPECT_DOUBLE_EQ(goods(g, u"GoodsStock"_s).toDouble(), 5);
    EXPECT_EQ(buyNumbersUsedUpText(), u"当天的入库单号已用完，无法保存。"_s);
}

// q and p are the line's quantity and price, s and c the goods' stock and cost before it. Rule 1
// gives (q*p + s*c) / (q + s): 10 at 7 on 10 at 5 is 120 / 20 = 6. A quantity of -10 on stock 10
// makes the divisor 0, so the price is taken instead. No value means that the cost already there
// stays.
TEST(BuyCostRule, TheLinesCostByEachRule)
{
    struct Case {
        const char* what;
        int rule;
        double q, p, s, c;
        std::optional<double> cost;
    } cases[] = {
        {"weighted 10 @ 5.00 + 10 @ 7.00", 1, 10, 7, 10, 5, 6.0},
        {"weighted, stock 0 gives the price", 1, 10, 7.25, 0, 5, 7.25},
        {"weighted, quantity minus the stock leaves the price", 1, -10, 7, 10, 5, 7.0},
        {"weighted, price 0 and quantity minus the stock: untouched", 1, -10, 0, 10, 5, std::nullopt},
        {"weighted, rounded to cents", 1, 3, 1, 1, 2, 1.25},
        {"purchase price", 2, 10, 7.125, 10, 5, 7.125},
        {"purchase price 0: untouched", 2, 10, 0, 10, 5, std::nullopt},
        {"last cost", 3, 10, 7, 10, 5, 5.0},
        {"last cost without cost: untouched", 3, 10, 7, 10, 0, std::nullopt},
        {"by hand", 4, 10, 7, 10, 5, std::nullopt},
        {"an unknown rule weighs", 9, 10, 7, 10, 5, 6.0},
        {"held to 4 decimals", 2, 1, 1.234567, 0, 0, 1.2346},
    };
    for (const Case& c : cases) {
        const auto got = ruleCost(c.rule, c.q, c.p, c.s, c.c);
        // Stops the test on a mismatch, so that below a result is compared only when the case
        // holds a value too.
        ASSERT_EQ(got.has_value(), c.cost.has_value()) << c.what;
        if (got) {
            EXPECT_NEAR(*got, *c.cost, 1e-9) << c.what;
        }
    }
    // the remembered stock and cost: not above 0 counts as 0
    EXPECT_DOUBLE_EQ(rememberedValue(-3), 0);
    // A null from the database, as for a goods without cost, counts as 0 as well.
    EXPECT_DOUBLE_EQ(rememberedValue(QVariant()), 0);
    // Half a cent goes up, although 5.005 has no exact binary form.
    EXPECT_DOUBLE_EQ(rememberedValue(5.005), 5.01);
}

TEST_F(BuyRulesTest, EverySaveCheckWithItsText)
{
    using F = BuyCheckFault::Field;
    const int g = addGoods(u"A"_s, 0, {});
    struct Case {
        const char* what;
        // Each case starts from the same whole bill of two lines and spoils it here, so the fault
        // found comes from this one change.
        std::function<void(BuyBillDraft&)> change;
        std::optional<F> field;
        // Index of the faulty line counted from 0; -1 when the fault concerns the bill as a whole.
        int line;
        QString text;
    } cases[] = {
        {"whole", [](BuyBillDraft&) {}, std::nullopt, -1, {}},
        {"no provider", [](BuyBillDraft& d) { d.providerId = -1; }, F::Provider, -1, u"请选择供应商！"_s},
        {"no lines", [](BuyBillDraft& d) { d.lines.clear(); }, F::Lines, -1, u"请添加入库商品！"_s},
        {"no goods", [](BuyBillDraft& d) { d.lines[1].goodsLibId = -1; }, F::Goods, 1, u"请选择入库商品！"_s},
        {"no price", [](BuyBillDraft& d) { d.lines[1].price.reset(); }, F::Price, 1, u"请填写采购单价！"_s},
        {"no cost", [](BuyBillDraft& d) { d.lines[0].cost.reset(); }, F::Cost, 0,
         u"不填写成本单价，销售利润统计将不准确，请填写！"_s},
        {"no quantity", [](BuyBillDraft& d) { d.lines[1].amount.reset(); }, F::Amount, 1, u"请填写入库数量！"_s},
        {"the first fault in line order",
         [](BuyBillDraft& d) {
             d.lines[1].goodsLibId = -1;
             d.lines[0].amount.reset();
         },
         F::Amount, 0, u"请填写入库数量！"_s},
        {"zero and negative count as filled",
         [](BuyBillDraft& d) {
             // A field counts as missing when it holds no value, not when it holds 0, so returns
             // with a negative quantity and free goods pass.
             d.lines[0].amount = -2;
             d.lines[0].price = 0;
             d.lines[0].cost = 0;
         },
         std::nullopt, -1, {}},
    };
    for (const Case& c : cases) {
        BuyBillDraft d = draft();
        d.lines = {line(g, 1, 1, 1), line(g, 2, 2, 2)};
        c.change(d);
        const auto fault = checkBuyBill(d);
        ASSERT_EQ(fault.has_value(), c.field.has_value()) << c.what;
        // The assertion above has shown that no fault was expected here either, so there is
        // nothing to compare.
        if (!fault)
            continue;
        EXPECT_EQ(fault->field, *c.field) << c.what;
        EXPECT_EQ(fault->line, c.line) << c.what;
        EXPECT_EQ(fault->text, c.text) << c.what;
    }
}

// Numbers no box can show, as the grid hands them over: refused by the check with the
// field's name, and by the save itself; nothing stored, no number used up.
TEST_F(BuyRulesTest, NumbersNoBoxCanShowAreRefusedBeforeTheSave)
{
    using F = BuyCheckFault::Field;
    const int g = addGoods(u"A"_s, 0, {});
    const struct {
        const char* what;
        BuyLineDraft l;
        F field;
        QString name;
    } cases[] = {
        {"1e308 x 1e308", line(g, 1e308, 1e308, 1), F::Amount, u"入库数量"_s},
        {"a quantity of 1e15", line(g, 1e15, 1, 1), F::Amount, u"入库数量"_s},
        {"NaN as the price", line(g, 1, qQNaN(), 1), F::Price, u"进货单价"_s},
        {"1e999 as the cost", line(g, 1, 1, qInf()), F::Cost, u"成本单价"_s},
        {"an amount beyond the boxes", line(g, 1e7, 1e7, 1), F::Money, u"入库金额"_s},
    };
    // Taken after the goods are added and compared at the end, so a trace left by one of the
    // refused saves would show.
    const QString before = qvtest::dumpOf(db());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BuyBillDraft d = draft();
        // The spoiled line comes second, after a whole one, so the fault must carry index 1.
        d.lines = {line(g, 1, 1, 1), c.l};
        const auto fault = checkBuyBill(d);
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(fault->field, c.field);
        EXPECT_EQ(fault->line, 1);
        // Just the start of the text is compared: the user must learn which field is meant, while
        // the rest of the wording stays free.
        EXPECT_TRUE(fault->text.startsWith(c.name)) << fault->text.toStdString();
        // The save refuses by itself, so a caller that skips checkBuyBill still cannot store such
        // numbers.
        EXPECT_THROW(saveNewBuyBill(db(), d, QDate(2026, 12, 14)), qv::db::DbError);
    }
    // two lines each within bounds whose sum is not
    BuyBillDraft d = draft();
    // Each line comes to 9e11, which passes, and the two together to 1.8e12, which does not. The
    // fault therefore belongs to no line and carries -1.
    d.lines = {line(g, 100000, 9000000, 1), line(g, 100000, 9000000, 1)};
    const auto total = checkBuyBill(d);
    ASSERT_TRUE(total.has_value());
    EXPECT_EQ(total->line, -1);
    EXPECT_TRUE(total->text.contains(u"总金额"_s));
    EXPECT_THROW(saveNewBuyBill(db(), d, QDate(2026, 12, 14)), qv::db::DbError);
    EXPECT_EQ(qvtest::dumpOf(db()), before);
    // A day without a free number would give an empty string here and fail the comparison.
    EXPECT_EQ(nextBuyNo(db(), QDate(2026, 12, 14)).value_or(QString()).right(4), u"0001"_s);
}

TEST_F(BuyRulesTest, APaidBillUpdatesTheGoodsAndRecordsOnePayment)
{
    // The two goods start with different prices and costs, so a value written to the wrong row
    // would show.
    const int a = addGoods(u"A"_s, 10, 5.0, 4.0);
    const int b = addGoods(u"B"_s, 2, 1.0, 9.0);
    BuyBillDraft d = draft(2);
    d.subject = u"十二月"_s;
    d.priceFormat = u"0.000"_s;
    // 3 at 6.5 makes 19.5; the second line has price 0 and adds nothing, so 19.5 is also the
    // bill's total and its payment.
    BuyLineDraft la = line(a, 3, 6.5, 6.5);
    // The two remarks part ways at the save: this one stays with the bill's line, the sale remark
    // goes to the goods' StrDef2.
    la.remark = u"箱"_s;
    la.saleRemark = u"保质期一年"_s;
    d.lines.push_back(la);
    d.lines.push_back(line(b, 4, 0, 1.0)); // price 0: the last purchase price stays
    const auto r = saveNewBuyBill(db(), d, qv::Clock::today());
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(r.buyNo, u"202612140001"_s);
    EXPECT_DOUBLE_EQ(r.total, 19.5);

    EXPECT_DOUBLE_EQ(goods(a, u"GoodsStock"_s).toDouble(), 13);
    EXPECT_DOUBLE_EQ(goods(a, u"LastPrice"_s).toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(goods(a, u"BuyNowPrice"_s).toDouble(), 6.5);
    EXPECT_EQ(goods(a, u"StrDef2"_s).toString(), u"保质期一年"_s);
    EXPECT_DOUBLE_EQ(goods(b, u"GoodsStock"_s).toDouble(), 6);
    EXPECT_DOUBLE_EQ(goods(b, u"LastPrice"_s).toDouble(), 9);
    // Under rule 2 a price of 0 gives no new cost, so the goods do not become free because of a
    // gift line.
    EXPECT_DOUBLE_EQ(goods(b, u"BuyNowPrice"_s).toDouble(), 1);

    EXPECT_DOUBLE_EQ(bill(r.buyNo, u"BuyMoney"_s).toDouble(), 19.5);
    EXPECT_DOUBLE_EQ(bill(r.buyNo, u"PAYMONEY"_s).toDouble(), 19.5);
    EXPECT_DOUBLE_EQ(bill(r.buyNo, u"NOTPAY"_s).toDouble(), 0);
    EXPECT_EQ(bill(r.buyNo, u"StrDef1"_s).toString(), u"0.000"_s);
    // StrDef2 of the bill holds the payment time, which the draft took from the same fixed clock;
    // for an unpaid bill it is empty.
    EXPECT_EQ(bill(r.buyNo, u"StrDef2"_s).toString(), qv::db::toDbText(qv::Clock::now()));
    EXPECT_EQ(bill(r.buyNo, u"StrDef3"_s).toString(), u"admin"_s);
    EXPECT_EQ(bill(r.buyNo, u"GProviderID"_s).toInt(), provider);
    EXPECT_EQ(bill(r.buyNo, u"BuySubject"_s).toString(), u"十二月"_s);
    QSqlQuery pay = qv::db::run(db(), u"select BUYNO, BUYPAYMONEY, BUYPAYDATE from S_BUYPAYLIST"_s);
    ASSERT_TRUE(pay.next());
    EXPECT_EQ(pay.value(0).toString(), r.buyNo);
    EXPECT_DOUBLE_EQ(pay.value(1).toDouble(), 19.5);
    EXPECT_EQ(pay.value(2).toString(), u"2026-12-14 10:30:00"_s);
    // A second row would mean that the payment was recorded per line instead of once per bill.
    EXPECT_FALSE(pay.next());

    const auto lines = loadBuyLines(db(), r.buyNo);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].goodsNo, u"A"_s);
    EXPECT_EQ(lines[0].remark, u"箱"_s);
    EXPECT_DOUBLE_EQ(lines[0].money.toDouble(), 19.5);
    EXPECT_EQ(lines[1].goodsNo, u"B"_s);
    // Line ids rise in the order of entry, so the highest id of a goods marks its latest purchase.
    EXPECT_LT(lines[0].buySlaveId, lines[1].buySlaveId);
}

TEST_F(BuyRulesTest, AnUnpaidBillHasNoPaymentAndOwesItsTotal)
{
    const int a = addGoods(u"A"_s, 0, {});
    BuyBillDraft d = draft(2);
    // An invalid time is the mark of an unpaid bill; no separate flag is set.
    d.paidAt = {};
    d.lines.push_back(line(a, 2, 2.5, 2.5));
    const auto r = saveNewBuyBill(db(), d, qv::Clock::today());
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(count(u"S_BUYPAYLIST"_s), 0);
    // 2 at 2.5 is owed in full.
    EXPECT_DOUBLE_EQ(bill(r.buyNo, u"NOTPAY"_s).toDouble(), 5);
    EXPECT_DOUBLE_EQ(bill(r.buyNo, u"PAYMONEY"_s).toDouble(), 0);
    EXPECT_EQ(bill(r.buyNo, u"StrDef2"_s).toString(), u""_s);
}

// The costs in a draft were worked out when its lines were entered. Two lines of one goods show
// why the save works them out again: 10 at 5 on 10 at 5 stays 5 with stock 20, then 10 at 11 gives
// (100 + 110) / 30 = 7. The draft's 8.0 for the second line knew nothing of the first.
TEST_F(BuyRulesTest, CostsOfRulesOneAndThreeComeFromTheGoodsAsStoredAtTheSave)
{
    struct Case {
        const char* what;
        int rule;
        double stock, cost;
        std::vector<BuyLineDraft> lines; // goods id 0 is replaced by the goods
        // Runs between building the draft and saving it, in place of another user who changes the
        // goods meanwhile.
        std::function<void(BuyRulesTest*, int)> meanwhile;
        double endCost, endStock;
    } cases[] = {
        {"two lines of one goods weigh in turn", 1, 10, 5,
         {line(0, 10, 5, 5.0), line(0, 10, 11, 8.0)}, nullptr, 7.0, 30},
        {"a typed cost is kept", 1, 10, 5, {line(0, 10, 5, 5.0), line(0, 10, 11, 9.5, true)}, nullptr, 9.5, 30},
        {"a sale since the line was entered counts", 1, 10, 5, {line(0, 10, 7, 6.0)},
         [](BuyRulesTest* t, int g) {
             // With stock 30 the save weighs (30*5 + 10*7) / 40 = 5.5; the draft's 6.0 came from
             // stock 10.
             qv::db::run(t->db(), u"update S_GoodsLib set GoodsStock = 30 where GoodsLibId = ?"_s, {g});
         },
         5.5, 40},
        {"stock below 0 gives the price", 1, -4, 5, {line(0, 10, 7, 7.0)}, nullptr, 7.0, 6},
        {"last cost changed since", 3, 10, 5, {line(0, 10, 7, 5.0)},
         [](BuyRulesTest* t, int g) {
             // Rule 3 keeps the cost the goods has at the save, so 6.25 wins over the 5.0
             // remembered in the line.
             qv::db::run(t->db(), u"update S_GoodsLib set BuyNowPrice = 6.25 where GoodsLibId = ?"_s, {g});
         },
         6.25, 20},
        {"last cost without cost keeps the typed one", 3, 10, 0, {line(0, 10, 7, 4.0, true)}, nullptr, 4.0, 20},
        {"the purchase price rule takes the line", 2, 10, 5, {line(0, 10, 5, 5.0), line(0, 10, 11, 11.0)}, nullptr,
         11.0, 30},
        {"by hand takes the line", 4, 10, 5, {line(0, 10, 11, 3.0)}, nullptr, 3.0, 20},
    };
    for (const Case& c : cases) {
        const int g = addGoods(QString::fromLatin1(c.what).left(40), c.stock, c.cost); // the number's 40 characters
        BuyBillDraft d = draft(c.rule);
        // Copied, because the table is const and the goods' id is known only after the insert
        // above.
        for (auto l : c.lines) {
            l.goodsLibId = g;
            d.lines.push_back(l);
        }
        if (c.meanwhile)
            c.meanwhile(this, g);
        ASSERT_TRUE(saveNewBuyBill(db(), d, qv::Clock::today()).saved) << c.what;
        EXPECT_NEAR(goods(g, u"BuyNowPrice"_s).toDouble(), c.endCost, 1e-9) << c.what;
        // The stock moves by the plain quantity even where the cost treats a negative stock as 0:
        // -4 plus 10 ends at 6.
        EXPECT_NEAR(goods(g, u"GoodsStock"_s).toDouble(), c.endStock, 1e-9) << c.what;
    }
}

TEST_F(BuyRulesTest, ValuesAreStoredAtFullPrecision)
{
    const int a = addGoods(u"A"_s, 0, {});
    BuyBillDraft d = draft(4);
    d.lines.push_back(line(a, 1.2345, 3.456789, 2.123456, true));
    const auto r = saveNewBuyBill(db(), d, qv::Clock::today());
    ASSERT_TRUE(r.saved);
    EXPECT_DOUBLE_EQ(goods(a, u"LastPrice"_s).toDouble(), 3.456789);
    EXPECT_DOUBLE_EQ(goods(a, u"BuyNowPrice"_s).toDouble(), 2.123456);
    EXPECT_DOUBLE_EQ(goods(a, u"GoodsStock"_s).toDouble(), 1.2345);
    const auto lines = loadBuyLines(db(), r.buyNo);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].price.toDouble(), 3.456789);
    EXPECT_DOUBLE_EQ(lines[0].amount.toDouble(), 1.2345);
    EXPECT_DOUBLE_EQ(lines[0].money.toDouble(), 4.27); // SSWR(3.456789 * 1.2345)
}

TEST_F(BuyRulesTest, AFailingLineRollsBackTheWholeBill)
{
    const int a = addGoods(u"A"_s, 10, 5.0, 4.0);
    BuyBillDraft d = draft(1);
    d.lines.push_back(line(a, 3, 6, 6));
    // Placed after a good line, so the failure comes when there may already be work to undo.
    d.lines.push_back(line(a + 1000, 1, 1, 1)); // a goods deleted meanwhile
    EXPECT_THROW(saveNewBuyBill(db(), d, qv::Clock::today()), qv::db::DbError);
    EXPECT_EQ(count(u"S_BuyMaster"_s), 0);
    EXPECT_EQ(count(u"S_BuySlave"_s), 0);
    EXPECT_EQ(count(u"S_BUYPAYLIST"_s), 0);
    EXPECT_DOUBLE_EQ(goods(a, u"GoodsStock"_s).toDouble(), 10);
    EXPECT_DOUBLE_EQ(goods(a, u"LastPrice"_s).toDouble(), 4);
    // A transaction left open would swallow the next save on this connection, which would then not
    // be stored on its own.
    EXPECT_EQ(qv::db::Transaction::depth(db()), 0);
    // the same bill, mended, saves under the number it would have had
    d.lines.pop_back();
    // The failed save left no row in S_BuyMaster, and nextBuyNo counts from the stored rows, so no
    // gap appears.
    EXPECT_EQ(saveNewBuyBill(db(), d, qv::Clock::today()).buyNo, u"202612140001"_s);
}

TEST_F(BuyRulesTest, SettingsBesideTheProgram)
{
    const QString dir = folder();
    EXPECT_EQ(readCostRule(dir), 1);
    // Ends with 1, so going back to the default rule must replace a stored 4 and not merely be
    // skipped.
    for (int rule : {2, 3, 4, 1}) {
        ASSERT_TRUE(writeCostRule(dir, rule));
        EXPECT_EQ(readCostRule(dir), rule);
    }
    // Values just outside 1 to 4 and a text that is no number all fall back to rule 1.
    for (const QByteArray& odd : {QByteArray("0"), QByteArray("5"), QByteArray("x")}) {
        writeFile(u"costconfig.ini"_s, "[COST]\r\nDefaultStyle=" + odd + "\r\n");
        EXPECT_EQ(readCostRule(dir), 1) << odd.constData();
    }

    // Without a file a new bill starts as paid.
    EXPECT_FALSE(startsUnpaid(dir, PaidDefault::Buy));
    ASSERT_TRUE(setStartsUnpaid(dir, PaidDefault::Buy, true));
    EXPECT_TRUE(startsUnpaid(dir, PaidDefault::Buy));
    EXPECT_FALSE(startsUnpaid(dir, PaidDefault::Sale)); // each kind keeps its own file
    QFile f(path(u"DefaultBuy.ini"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("B=0"));
    // Closed before the next call, which removes the file; Windows does not delete a file that is
    // held open.
    f.close();
    ASSERT_TRUE(setStartsUnpaid(dir, PaidDefault::Buy, false));
    // Going back to paid removes the file instead of writing another value into it.
    EXPECT_FALSE(QFile::exists(path(u"DefaultBuy.ini"_s)));
    // Removing what is not there counts as success, so callers need not look first.
    ASSERT_TRUE(setStartsUnpaid(dir, PaidDefault::Buy, false)); // already gone

    struct Dec {
        int amountDec, decimals;
    } decs[] = {{0, 0}, {3, 3}, {2, 2}, {1, 2}, {4, 2}, {-1, 2}};
    // 0 and 3 are taken as they are; 1, 4 and -1 fall back to 2 decimals.
    for (const Dec& c : decs)
        EXPECT_EQ(quantityDecimals(c.amountDec), c.decimals) << c.amountDec;
    EXPECT_EQ(widenedPriceDecimals(2, 4), 4);
    EXPECT_EQ(widenedPriceDecimals(5, 3), 5); // never narrowed
    EXPECT_EQ(widenedPriceDecimals(2, QVariant()), 2);
    // A 9 is out of range and is ignored, not cut down to the largest width allowed.
    EXPECT_EQ(widenedPriceDecimals(2, 9), 2);
    EXPECT_EQ(decimalsFormat(4), u"0.0000"_s);
    EXPECT_EQ(formatDecimals(u"0.000"_s), 3);
    // A text that is no number format gives the usual 2 decimals.
    EXPECT_EQ(formatDecimals(u"bad"_s), 2);
}

} // namespace
