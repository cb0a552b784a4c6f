// The multi-pick's rules over its in-memory goods: the search (plain text, bar codes
// by their end), the stock and history filters, the types of the tree, ticking and
// the order of the result, the sort without regard to case and the colours.
#include "DatabaseTest.h"
#include "Db.h"
#include "MTBatchRules.h"

using namespace Qt::StringLiterals;
using namespace qv::sales::pick;

namespace {

// Rows made here bypass loadPickTable, so the upper-case keys are filled by hand. The search is
// tried against typed text of either case, and a row with stale keys would no longer show what the
// loader delivers.
PickRow goods(int id, const QString& no, const QString& name, const QString& py, const QString& bar,
              QVariant stock = 5.0, int type = 1)
{
    PickRow r;
    r.goodsLibId = id;
    r.goodsNo = no;
    r.goodsName = name;
    r.goodsPy = py;
    r.goodsBar = bar;
    r.goodsStock = stock;
    r.goodsTypeId = type;
    r.keyPy = py.toUpper();
    r.keyNo = no.toUpper();
    r.keyBar = bar.toUpper();
    return r;
}

// Turns row positions into goods ids without reordering them, so a comparison checks the order as
// well as the content. Each position must be valid for the table given.
QList<int> ids(const PickTable& t, const std::vector<int>& rows)
{
    QList<int> out;
    for (int i : rows)
        out.push_back(t.rows[size_t(i)].goodsLibId);
    return out;
}

// Each id is its row position plus one, so a test that mixes up the two gets the wrong goods.
// Goods 3 and 4 differ in name only by case, and the stocks cover positive, zero, empty and
// negative.
PickTable sample()
{
    PickTable t;
    t.rows = {goods(1, u"A12"_s, u"钢笔"_s, u"gb"_s, u"690112"_s),
              goods(2, u"B34"_s, u"铅笔"_s, u"qb"_s, u"1269"_s),
              goods(3, u"x-9"_s, u"apple"_s, u"pg"_s, u"777712"_s, 0.0),
              goods(4, u"C'1"_s, u"Apple"_s, u"a%b_c*"_s, u"55"_s, QVariant(), 2),
              goods(5, u"D5"_s, u"橡皮"_s, u"xp"_s, u"66"_s, -2.0, 3)};
    return t;
}

TEST(MTBatchRules, SearchMatchesNumberOrInitialsContainingAndBarCodesEndingWithTheText)
{
    const PickTable t = sample();
    struct Case {
        QString typed;
        QList<int> found;
    } cases[] = {
        {u"12"_s, {1, 3}},       // number A12, bar 777712; bar 1269 only begins with 12
        {u" gb "_s, {1}},        // trimmed, any case
        {u"x-"_s, {3}},
        {u"'"_s, {4}},           // a quote is a character like any other
        {u"%"_s, {4}},           // no wildcards: only the goods holding them
        {u"_"_s, {4}},
        {u"*"_s, {4}},
        {u"A%B_C*"_s, {4}},
        {u"%B"_s, {4}},
        {u""_s, {1, 2, 3, 4, 5}},
        {u"zz"_s, {}},
    };
    // The typed text is added to the message because all cases fail on the same line.
    for (const Case& c : cases)
        EXPECT_EQ(ids(t, filterRows(t, {.text = c.typed})), c.found) << c.typed.toStdString();
}

TEST(MTBatchRules, StockHistoryAndTypeFilters)
{
    PickTable t = sample();
    // The history is keyed by goods id, not by row position: {2, 3.5} ends up in rows[1], which
    // holds goods 2.
    t.setHistory({{2, 3.5}, {5, 1.0}});
    EXPECT_EQ(ids(t, filterRows(t, {.stockAboveZero = true})), (QList<int>{1, 2}));
    // history with an empty search: only goods bought before
    EXPECT_EQ(ids(t, filterRows(t, {.hisOnly = true, .text = u""_s})), (QList<int>{2, 5}));
    // Both filters must hold. Goods 5 was bought before but has stock -2, goods 1 has stock but no
    // history, so goods 2 alone is left.
    EXPECT_EQ(ids(t, filterRows(t, {.stockAboveZero = true, .hisOnly = true})), (QList<int>{2}));
    EXPECT_EQ(ids(t, filterRows(t, {.typeIds = {2, 3}})), (QList<int>{4, 5}));
    EXPECT_EQ(t.rows[1].lastPrice, 3.5);
    EXPECT_FALSE(t.rows[0].lastPrice.has_value());
    EXPECT_TRUE(t.hasHistory());
    t.reset();
    EXPECT_FALSE(t.hasHistory());
}

// toggle takes a row position and a quantity, and the same call ticks or unticks depending on the
// row's state.
TEST(MTBatchRules, ResultKeepsTheOrderOfTickingAndARetickGoesToTheEnd)
{
    PickTable t = sample();
    t.toggle(0, 2);
    t.toggle(1, 1);
    t.toggle(2, 4);
    EXPECT_EQ(ids(t, t.resultRows()), (QList<int>{1, 2, 3}));
    t.toggle(0, 2); // unticked
    t.toggle(0, 5); // ticked again, in the same instant
    EXPECT_EQ(ids(t, t.resultRows()), (QList<int>{2, 3, 1}));
    EXPECT_EQ(t.rows[0].amount, 5);
    // the lower list's untick, whatever the upper list shows
    t.toggleFromResult(1);
    // The argument is a row position, not a place in the result. Before the call the result was 2,
    // 3, 1; position 1 in the table is goods 2, while place 1 in the result would have removed
    // goods 3.
    EXPECT_EQ(ids(t, t.resultRows()), (QList<int>{3, 1}));
    EXPECT_EQ(t.rowOfGoods(4), 3);
    EXPECT_EQ(t.rowOfGoods(99), -1);
}

TEST(MTBatchRules, SortIgnoresCaseOverSeveralColumns)
{
    const PickTable t = sample();
    std::vector<int> rows = filterRows(t, {});
    // The table is const, so sorting reorders just the vector of positions. The flag beside each
    // field means descending.
    sortRows(t, rows, {{PickField::GoodsName, false}});
    // apple and Apple sort equal: they keep their table order
    EXPECT_EQ(ids(t, rows).mid(0, 2), (QList<int>{3, 4}));
    sortRows(t, rows, {{PickField::GoodsName, false}, {PickField::GoodsNo, true}});
    EXPECT_EQ(ids(t, rows).mid(0, 2), (QList<int>{3, 4})); // "x-9" after "C'1" descending
    // Descending gives 5, 5, 0, -2. The empty stock is not treated as 0, which would have put
    // goods 4 ahead of goods 5.
    sortRows(t, rows, {{PickField::GoodsStock, true}});
    EXPECT_EQ(ids(t, rows), (QList<int>{1, 2, 3, 5, 4})); // the empty stock last
}

TEST(MTBatchRules, Colours)
{
    // An empty stock counts as out, and so does 0.4 although it is above zero; 1.0 does not.
    struct Case {
        QVariant stock;
        bool out;
    } stocks[] = {{5.0, false}, {0.0, true}, {-1.0, true}, {QVariant(), true}, {0.4, true}, {1.0, false}};
    for (const Case& c : stocks) {
        PickRow r;
        r.goodsStock = c.stock;
        EXPECT_EQ(stockIsOut(r), c.out) << c.stock.toString().toStdString();
    }
    // Prices are compared after dropping the decimals: 11.2 against 10.5 is 11 against 10, so
    // Above, while 10.9 against 10.1 is 10 against 10. Rounding would turn the latter into 11
    // against 10. In the wholesale case 8 is compared with 10; the retail 12 would have given
    // Above.
    struct Price {
        double retail, whole;
        std::optional<double> last;
        bool wholesale;
        LastPriceMark mark;
    } prices[] = {
        {9.0, 0, 10.5, false, LastPriceMark::Below},
        {11.2, 0, 10.5, false, LastPriceMark::Above},
        {10.9, 0, 10.1, false, LastPriceMark::None}, // the same whole units
        {12, 8, 10.0, true, LastPriceMark::Below},   // the wholesale price compared
        {12, 8, std::nullopt, false, LastPriceMark::None},
    };
    for (const Price& p : prices) {
        PickRow r;
        r.goodsPrice = p.retail;
        r.wholePrice = p.whole;
        r.lastPrice = p.last;
        EXPECT_EQ(lastPriceMark(r, p.wholesale), p.mark) << p.retail;
    }
}

TEST(MTBatchRules, TypeTreeTwoLevels)
{
    std::vector<PickType> types = {{1, u"文具"_s, 0}, {2, u"笔"_s, 1}, {3, u"食品"_s, 0}, {4, u"本"_s, 1},
                                   {5, QString(60, u'长'), 0}};
    // A parent of 0 makes a first-level type, so 1, 3 and 5 become nodes while 2 and 4 go under 1
    // in the order given.
    const QList<TypeNode> tree = typeTree(types);
    ASSERT_EQ(tree.size(), 3);
    EXPECT_EQ(tree[0].name, u"文具"_s);
    // The node's own id comes first, then its children's, so filtering by a first-level type also
    // finds goods filed directly under it.
    EXPECT_EQ(typeIdsOf(tree[0]), (QList<int>{1, 2, 4}));
    EXPECT_EQ(typeIdsOf(tree[0].children[1]), (QList<int>{4}));
    // A name of 60 characters is cut to 50.
    EXPECT_EQ(tree[2].name.size(), 50);
}

TEST(MTBatchRules, QuantityMustBeANumber)
{
    EXPECT_EQ(readQuantity(u" 3.5 "_s), 3.5);
    EXPECT_EQ(readQuantity(u"-2"_s), -2);
    EXPECT_FALSE(readQuantity(u"abc"_s));
    EXPECT_FALSE(readQuantity(u""_s));
}

// A suite of its own, since GoogleTest does not allow one suite to mix TEST with TEST_F; the rules
// above need no database.
class MTBatchLoadTest : public qvtest::DatabaseTest {};

TEST_F(MTBatchLoadTest, ReadsGoodsAndTypesOnce)
{
    const auto db = dm->ADOConn();
    qv::db::run(db, u"insert into S_GoodsType (TypeName, PARENTID) values ('文具', 0)"_s);
    // Several fields come from general-purpose columns: RealDef1 is read as the wholesale price,
    // StrDef1 as the size, StrDef2 as the remark and IntDef1 as the scale length.
    qv::db::run(db, u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GOODSPY, GoodsBar, GoodsPrice, "
                    u"RealDef1, GoodsStock, StrDef1, StrDef2, IntDef1) values (1, 'a1', '钢笔', 'gb', '6901', 9.5, 8, "
                    u"NULL, '大号', '送礼', 3)"_s);
    const PickTable t = loadPickTable(db);
    ASSERT_EQ(t.rows.size(), 1u);
    const PickRow& r = t.rows[0];
    EXPECT_EQ(r.goodsName, u"钢笔"_s);
    EXPECT_EQ(r.goodsSize, u"大号"_s);
    EXPECT_EQ(r.saleDetailRemark, u"送礼"_s);
    EXPECT_EQ(r.wholePrice, 8);
    // NULL has to stay an empty value and not become 0, because the sort puts empty stock after
    // negative stock.
    EXPECT_TRUE(r.goodsStock.isNull());
    EXPECT_EQ(r.scaleLen.toInt(), 3);
    EXPECT_EQ(r.keyNo, u"A1"_s);
    EXPECT_EQ(r.amount, 1);
    EXPECT_FALSE(r.ticked);
    ASSERT_GE(t.types.size(), 1u);
}

} // namespace
