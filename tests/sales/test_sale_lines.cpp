// The sale lines below the window: the amount rule, typed discounts and amounts,
// goods set by level, scans, the multi-pick's hand-over, the batch discount, the
// look-ups, the last prices and the change of a saved sale's header.
#include "DatabaseTest.h"
#include "Db.h"
#include "GoodsFilter.h"
#include "LineGrid.h"
#include "SaleLines.h"
#include "SaleRecord.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;
using namespace qv::sales;

namespace {

// The helpers write rows straight into the database, and the tests then change cells of the model
// and let the line rules work on them. Results are read back from the model, because that is where
// the rules put them.
class SaleLinesTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        model.setColumns(saleColumns(2, 2));
    }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(dm->ADOConn(), sql, p); }
    // Stores one goods row and returns its new id. The wholesale and third price go to RealDef1
    // and DaySale, which levels 1 and 2 read later. Points and IntDef1 are bound as null unless
    // given. The fixed StrDef1 and StrDef2 come back as a line's size and remark.
    int addGoods(const QString& no, const QString& name, const QString& py, const QString& bar, double retail,
                 double whole = 0, double big = 0, const QVariant& points = {}, const QVariant& intDef1 = {})
    {
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GOODSPY, GoodsBar, GoodsUnit, "
                   u"GoodsPrice, RealDef1, DaySale, GoodsPoint, IntDef1, StrDef1, StrDef2, BuyNowPrice) "
                   u"values (1, ?, ?, ?, ?, '个', ?, ?, ?, ?, ?, '大号', '易碎', 4)"_s,
                   {no, name, py, bar, retail, whole, big, points, intDef1})
            .lastInsertId()
            .toInt();
    }
    // The result is dereferenced unchecked, so the id must belong to a stored row.
    SaleGoods goods(int id) { return *loadSaleGoods(dm->ADOConn(), id); }
    double money(int row) const { return model.value(row, field::money).toDouble(); }

    // Must stay declared before the lines object, which is built with its address.
    qv::grid::LineModel model;
    SaleLines lines{&model};
};

TEST_F(SaleLinesTest, TheOneAmountRule)
{
    // The first case is 3 x 9.99 = 29.97, times 0.9 = 26.973, so 26.97. In the fifth, 1.23456
    // becomes 1.2346, times 10 is 12.346, so 12.35.
    struct Case {
        double q, p;
        QVariant d;
        double amount;
    } cases[] = {
        {3, 9.99, 0.9, 26.97},
        {1, 100, 0.8333, 83.00}, // SSWR(d) first: 0.83 x 100
        {2, 5, QVariant(), 10.00},
        {2, 5, u"abc"_s, 10.00},      // an unreadable discount counts as none
        {1.23456, 10, QVariant(), 12.35}, // the quantity at four decimals
        {-2, 3.5, QVariant(), -7.00}, // a return line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_DOUBLE_EQ(lineAmount(c.q, c.p, c.d), c.amount);
    }
}

TEST_F(SaleLinesTest, TypedValuesOfALine)
{
    const int id = addGoods(u"A1"_s, u"笔"_s, u"b"_s, u"691"_s, 9.99, 0, 0, 2);
    const int row = model.appendLine();
    lines.setGoods(row, goods(id));
    EXPECT_DOUBLE_EQ(money(row), 9.99);
    // Writing the cell alone recalculates nothing; quantityTyped does that afterwards. At 2 points
    // a unit, 3 units give 6.
    model.setValue(row, field::amount, 3);
    lines.quantityTyped(row);
    EXPECT_DOUBLE_EQ(model.value(row, field::point).toDouble(), 6);
    EXPECT_EQ(lines.typeDiscount(row, u"0.9"_s), Edit::Done);
    EXPECT_DOUBLE_EQ(money(row), 26.97);
    // the amount typed: the discount follows, the amount stays
    EXPECT_EQ(lines.typeAmount(row, u"25"_s), Edit::Done);
    // 25 / 29.97 is 0.834, kept as 0.83. Recalculating from that would give 24.88, so the typed
    // amount has to be stored as it is and not derived again.
    EXPECT_DOUBLE_EQ(model.value(row, field::discount).toDouble(), 0.83);
    EXPECT_DOUBLE_EQ(money(row), 25);
    // the full amount typed back empties the discount
    EXPECT_EQ(lines.typeAmount(row, u"29.97"_s), Edit::Done);
    // A quotient of 1 is stored as an empty discount, not as the number 1.
    EXPECT_TRUE(model.value(row, field::discount).isNull());
    EXPECT_DOUBLE_EQ(money(row), 29.97);
    // discounts out of range or unreadable change nothing
    for (const QString& bad : {u"1.5"_s, u"-0.1"_s, u"abc"_s}) {
        SCOPED_TRACE(bad.toStdString());
        // Typing is stricter than lineAmount: there an unreadable discount counts as none, here it
        // is refused and the line keeps its values.
        EXPECT_EQ(lines.typeDiscount(row, bad), Edit::DiscountOutOfRange);
        EXPECT_TRUE(model.value(row, field::discount).isNull());
        EXPECT_DOUBLE_EQ(money(row), 29.97);
    }
    // an amount above q x p implies a discount above 1: the discount stays
    lines.typeDiscount(row, u"0.5"_s);
    // 40 / 29.97 is about 1.33, above the limit of 1, so the 0.5 typed just before must survive.
    EXPECT_EQ(lines.typeAmount(row, u"40"_s), Edit::ImpliedDiscountOutOfRange);
    EXPECT_DOUBLE_EQ(model.value(row, field::discount).toDouble(), 0.5);
    // q x p = 0: the discount is left as it was
    model.setValue(row, field::price, 0);
    lines.priceTyped(row);
    // With a price of 0 there is nothing to divide by, so no discount can follow from the typed 5.
    EXPECT_EQ(lines.typeAmount(row, u"5"_s), Edit::Unchanged);
    EXPECT_DOUBLE_EQ(model.value(row, field::discount).toDouble(), 0.5);
    // d 0.8333 on 1 x 100: 83.00, the same whichever way the line is computed
    model.setValue(row, field::price, 100);
    model.setValue(row, field::amount, 1);
    // typeDiscount takes price and quantity from the cells, so the two direct writes above need no
    // call of their own.
    lines.typeDiscount(row, u"0.8333"_s);
    EXPECT_DOUBLE_EQ(money(row), 83.00);
    EXPECT_DOUBLE_EQ(money(row), lineAmount(1, 100, 0.8333));
}

TEST_F(SaleLinesTest, PriceByLevelAndLastPrices)
{
    const int id = addGoods(u"A1"_s, u"笔"_s, u"b"_s, u"691"_s, 10, 8, 7);
    struct Case {
        int level;
        double price;
    } cases[] = {{0, 10}, {1, 8}, {2, 7}};
    for (const Case& c : cases) {
        // The level has to be set before setGoods, which picks the price at that moment.
        lines.level = c.level;
        const int row = model.appendLine();
        lines.setGoods(row, goods(id));
        EXPECT_DOUBLE_EQ(model.value(row, field::price).toDouble(), c.price) << c.level;
    }
    // a new level leaves the lines as they are
    lines.level = 0;
    EXPECT_DOUBLE_EQ(model.value(1, field::price).toDouble(), 8);

    // the last prices: the newest sale's price per goods, shown for a named customer
    const int other = addGoods(u"A2"_s, u"本"_s, u"b2"_s, u"692"_s, 3);
    run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID) values ('s1', '2026-01-01 10:00:00', 5), "
        u"('s2', '2026-03-01 10:00:00', 5), ('s3', '2026-04-01 10:00:00', 6)"_s);
    // Customer 5 bought the first goods at 9.5 and later at 9.123, so the newer price counts,
    // rounded to 9.12. The newest sale of all, at 1, belongs to customer 6 and must not show up.
    run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlavePrice) values ('s1', ?, 9.5), ('s2', ?, 9.123), "
        u"('s1', ?, 2.5), ('s3', ?, 1)"_s,
        {id, id, other, id});
    lines.lastPrices = loadLastPrices(dm->ADOConn(), 5);
    EXPECT_EQ(lines.lastPrices.size(), 2);
    EXPECT_DOUBLE_EQ(lines.lastPrices.value(id), 9.12);
    EXPECT_DOUBLE_EQ(lines.lastPrices.value(other), 2.5);
    lines.customerText = u"甲公司张三"_s;
    const int row = model.appendLine();
    lines.setGoods(row, goods(id));
    EXPECT_EQ(model.value(row, field::lastPrice).toString(), u"9.12"_s);
    // The loaded prices are still there; the customer text alone decides. Setting the goods again
    // on the same row has to empty the cell filled before.
    lines.customerText = u"散客"_s;
    lines.setGoods(row, goods(id));
    EXPECT_TRUE(model.value(row, field::lastPrice).isNull());
}

TEST_F(SaleLinesTest, ScansMultiPickAndFormats)
{
    const int pen = addGoods(u"A1"_s, u"笔"_s, u"b"_s, u"691"_s, 2.5, 0, 0, 2);
    const int book = addGoods(u"A2"_s, u"本"_s, u"bz"_s, u"692"_s, 1.125, 0, 0, {}, 3);
    const int cup = addGoods(u"A3"_s, u"杯"_s, u"bei"_s, u"693"_s, 1.5, 0, 0, {}, 2);
    model.appendLine();
    EXPECT_EQ(lines.scanned(goods(pen), 0), 0);
    EXPECT_EQ(lines.scanned(goods(pen), 0), 0);
    EXPECT_EQ(model.lineCount(), 1);
    EXPECT_DOUBLE_EQ(model.value(0, field::amount).toDouble(), 2);
    EXPECT_DOUBLE_EQ(money(0), 5);
    EXPECT_DOUBLE_EQ(model.value(0, field::point).toDouble(), 4);
    EXPECT_EQ(lines.scanned(goods(book), 0), 1);
    EXPECT_EQ(lines.priceDecimals, 3); // widened by the book's 3 decimals
    lines.scanned(goods(cup), 1);
    EXPECT_EQ(lines.priceDecimals, 3); // not narrowed by the cup's 2
    // a multi-pick of quantity 3 at 2 points a unit
    model.clearLines();
    model.appendLine();
    EXPECT_EQ(lines.addPicked({{goods(pen), 3}, {goods(cup), 1}}, 0), 1);
    EXPECT_DOUBLE_EQ(model.value(0, field::amount).toDouble(), 3);
    EXPECT_DOUBLE_EQ(money(0), 7.5);
    EXPECT_DOUBLE_EQ(model.value(0, field::point).toDouble(), 6);
    EXPECT_EQ(model.value(0, field::remark).toString(), u"易碎"_s);
    EXPECT_EQ(model.value(0, field::size).toString(), u"大号"_s);
}

TEST_F(SaleLinesTest, TheBatchDiscountMakesTheTypedTotalToTheCent)
{
    // Every amount is scaled by typed total / old total and rounded to the cent. For 20 out of 30,
    // two lines get 6.67 and the last gets 20 - 13.34 = 6.66, so rounding never shows in the sum.
    struct Case {
        std::vector<double> amounts; // price x 1
        double total;
        std::vector<double> after;
    } cases[] = {
        {{33.33, 33.33, 33.33}, 100, {33.33, 33.33, 33.34}},
        {{10, 20, 30}, 30, {5, 10, 15}},
        {{10, 10, 10}, 20, {6.67, 6.67, 6.66}}, // the last line with an amount takes the remainder
        {{10, 0, 5}, 12, {8, 0, 4}},            // a line without an amount stays so
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        model.clearLines();
        for (double a : c.amounts) {
            const int row = model.appendLine();
            // The ids are just row + 1 with no goods stored by this test; the batch discount needs
            // only the cells.
            model.setValue(row, field::goodsId, row + 1);
            model.setValue(row, field::price, a);
            model.setValue(row, field::amount, 1);
            model.setValue(row, field::money, a);
        }
        ASSERT_TRUE(lines.batchDiscount(c.total));
        double sum = 0;
        for (int r = 0; r < model.lineCount(); ++r) {
            EXPECT_DOUBLE_EQ(money(r), c.after[size_t(r)]) << r;
            sum += money(r);
        }
        EXPECT_NEAR(sum, c.total, 1e-9);
        EXPECT_DOUBLE_EQ(lines.total(), c.total);
    }
    // The model still holds the last case, where 12 / 15 gives the discount 0.8.
    EXPECT_DOUBLE_EQ(model.value(0, field::discount).toDouble(), 0.8);
    model.clearLines();
    EXPECT_FALSE(lines.batchDiscount(5));
}

TEST_F(SaleLinesTest, LookUps)
{
    // The first two goods share number and bar code, so an exact hit is ambiguous. The goods O'1ab
    // and 50折扣xx券 are decoys that a look-up would also find if it took % or _ as wildcards.
    const int a = addGoods(u"001"_s, u"红茶"_s, u"hc"_s, u"1"_s, 1);
    const int b = addGoods(u"001"_s, u"绿茶"_s, u"lc"_s, u"1"_s, 1);
    addGoods(u"A0012"_s, u"奶茶"_s, u"abnc"_s, u"2"_s, 1);
    const int quote = addGoods(u"O'1%_"_s, u"50%折扣_券"_s, u"q"_s, u"3"_s, 1);
    addGoods(u"O'1ab"_s, u"50折扣xx券"_s, u"q2"_s, u"4"_s, 1);
    const QSqlDatabase db = dm->ADOConn();
    using K = LookUp::Kind;

    LookUp l = lookUpNumber(db, u"001"_s);
    ASSERT_EQ(l.kind, K::Picker);
    ASSERT_TRUE(l.picker.filter);
    EXPECT_EQ(qv::goods::goodsIds(db, *l.picker.filter), (QList<int>{a, b}));
    EXPECT_TRUE(l.picker.singleRow);

    // No goods has exactly this number but A0012 contains it, so the picker opens with the text
    // preset and a search, not with a fixed filter.
    l = lookUpNumber(db, u"0012"_s);
    EXPECT_EQ(l.kind, K::Picker);
    EXPECT_FALSE(l.picker.filter);
    EXPECT_EQ(l.picker.goodsNo, u"0012"_s);
    EXPECT_TRUE(l.picker.search);
    EXPECT_EQ(l.failText, u"该货号不存在！"_s);

    l = lookUpNumber(db, u"ZZZ"_s); // nothing contains it: the picker without a preset
    EXPECT_EQ(l.kind, K::Picker);
    EXPECT_TRUE(l.picker.goodsNo.isEmpty());

    l = lookUpName(db, u"茶"_s);
    EXPECT_EQ(l.kind, K::Picker);
    EXPECT_EQ(l.picker.name, u"茶"_s);
    EXPECT_EQ(l.failText, u"该商品不存在！"_s);

    // No name contains this text, but the initials abnc do, so the picker is preset with initials.
    // A partial match does not set the goods directly, even when only one fits.
    l = lookUpName(db, u"ab"_s);
    EXPECT_EQ(l.kind, K::Picker);
    EXPECT_EQ(l.picker.py, u"ab"_s);
    EXPECT_TRUE(l.picker.name.isEmpty());

    l = lookUpName(db, u"HC"_s); // initials compare without case
    EXPECT_EQ(l.kind, K::Set);
    EXPECT_EQ(l.goodsLibId, a);

    // a quote, % and _ match only themselves
    struct Literal {
        QString text;
        bool number;
        int set;
    } literals[] = {{u"O'1%_"_s, true, quote}, {u"50%折扣_券"_s, false, quote}};
    for (const Literal& c : literals) {
        SCOPED_TRACE(c.text.toStdString());
        l = c.number ? lookUpNumber(db, c.text) : lookUpName(db, c.text);
        EXPECT_EQ(l.kind, K::Set);
        EXPECT_EQ(l.goodsLibId, c.set);
    }
    l = lookUpName(db, u"%折扣_"_s);
    ASSERT_EQ(l.kind, K::Picker);
    qv::GoodsFilter f;
    // The preset is run as a filter here. Taken as a pattern, %折扣_ would find the decoy name too.
    f.name = l.picker.name;
    EXPECT_EQ(qv::goods::goodsIds(db, f), QList<int>{quote});

    // A bar code shared by two goods opens the picker on exactly that code, and a unique one gives
    // the goods at once. An unknown code is reported as not found, where an unknown number still
    // opens the picker.
    l = lookUpBar(db, u"1"_s);
    EXPECT_EQ(l.kind, K::Picker);
    EXPECT_EQ(l.picker.filter->exactBar, u"1"_s);
    EXPECT_EQ(lookUpBar(db, u"3"_s).goodsLibId, quote);
    EXPECT_EQ(lookUpBar(db, u"9"_s).kind, K::NotFound);
}

TEST_F(SaleLinesTest, TheHeaderChangeKeepsAReceiptWrittenMeanwhile)
{
    run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, "
        u"HowSend, mintDef2) values ('202612140001', '2026-12-14 09:00:00', 3, 100, 0, 100, '自提', 0)"_s);
    const auto loaded = loadSaleHeader(dm->ADOConn(), u"202612140001"_s);
    ASSERT_TRUE(loaded);
    // another counter records a receipt, a completion date, a deduction and fees
    {
        QString error;
        ASSERT_TRUE(qv::db::openExisting(u"other"_s, dm->databaseFile(), &error)) << error.toStdString();
        // This handle lives in an inner block because Qt wants no QSqlDatabase copies left when
        // removeDatabase is called.
        QSqlDatabase other = QSqlDatabase::database(u"other"_s);
        qv::db::run(other, u"update S_SaleMaster set RECIEVEMONEY = 100, NOTRECIEVEMONEY = 0, "
                           u"SendDate = '2026-12-15 00:00:00', DecMoney = 20, mrefDef2 = 5"_s);
        other.close();
    }
    QSqlDatabase::removeDatabase(u"other"_s);
    // The edit starts from the header loaded before the receipt, whose money fields are out of
    // date by now.
    SaleHeaderEdit e = qv::sales::headerEditOf(*loaded);
    e.howSend = u"快递"_s;
    e.salesman = u"王五"_s;
    e.remark = u"改'备注"_s;
    e.contractNo = u"HT-1"_s;
    e.level = 1;
    // The save gets the header edit as loaded and as typed. The stale amounts must not reach the
    // row, so the receipt, date, deduction and fees written meanwhile stay.
    ASSERT_TRUE(saveSaleHeaderEdit(dm->ADOConn(), u"202612140001"_s, qv::sales::headerEditOf(*loaded), e));
    const auto now = loadSaleHeader(dm->ADOConn(), u"202612140001"_s);
    EXPECT_DOUBLE_EQ(now->recieveMoney, 100);
    EXPECT_DOUBLE_EQ(now->notRecieveMoney, 0);
    EXPECT_TRUE(now->sendDate.isValid());
    EXPECT_DOUBLE_EQ(now->decMoney, 20);
    EXPECT_DOUBLE_EQ(now->fees, 5);
    EXPECT_EQ(now->howSend, u"快递"_s);
    EXPECT_EQ(now->salesman, u"王五"_s);
    EXPECT_EQ(now->remark, u"改'备注"_s);
    EXPECT_EQ(now->level, 1);
    EXPECT_FALSE(saveSaleHeaderEdit(dm->ADOConn(), u"nope"_s, qv::sales::headerEditOf(*loaded), e));
}

TEST_F(SaleLinesTest, TheNumberPreview)
{
    const QDate day(2026, 12, 14);
    EXPECT_EQ(previewSaleNo(dm->ADOConn(), day), u"202612140001"_s);
    // The number is the day followed by a four-digit counter. The last number used is kept in the
    // row with portNum -1, which must exist for this update to work: 0041 gives 0042, and another
    // day starts again at 0001.
    run(u"update S_EMailSetup set SignText = '202612140041' where portNum = -1"_s);
    EXPECT_EQ(previewSaleNo(dm->ADOConn(), day), u"202612140042"_s);
    EXPECT_EQ(previewSaleNo(dm->ADOConn(), day.addDays(1)), u"202612150001"_s);
}

} // namespace
