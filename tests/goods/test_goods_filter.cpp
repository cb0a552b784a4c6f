// The goods lists below the library: the filter's bound conditions, the scanned code's
// pick, the type tree with its counts, the type rules, deleting and moving goods, the
// pinyin fill and the row colours.
#include "DatabaseTest.h"
#include "Db.h"
#include "GoodsFilter.h"
#include "GoodsLibRules.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Tests store their types and goods with plain SQL through the helpers, call the qv::goods
// functions on the same connection, and compare the names, ids, counts or texts that come back.
// The add helpers return the new row's id, so expectations need not assume how ids are numbered.
// The row colours at the end work on plain values and run outside this fixture.
class GoodsFilterTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    // A parent of 0 puts the type at the root. Without a number the name doubles as TypeNo, so a
    // test of the tree's order must pass one.
    int addType(const QString& name, int parent = 0, const QString& no = {})
    {
        QSqlQuery q = qv::db::run(db(), u"insert into S_GoodsType (TypeName, PARENTID, TypeNo) values (?, ?, ?)"_s,
                                  {name, parent, no.isEmpty() ? name : no});
        return q.lastInsertId().toInt();
    }
    // Filled by position in the tests' brace lists, so reordering these members would move texts
    // into other columns. A list that stops early leaves the type at 1.
    struct G {
        QString no, name, py, size, bar;
        int type = 1;
    };
    int addGoods(const G& g)
    {
        QSqlQuery q = qv::db::run(
            db(),
            u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GOODSPY, StrDef1, GoodsBar) values (?, ?, ?, ?, ?, ?)"_s,
            {g.type, g.no, g.name, g.py, g.size, g.bar});
        return q.lastInsertId().toInt();
    }
    // Sorts the names found, so a comparison does not depend on the query's order. Expected lists
    // have to be written in QString's sort order: 可乐, 橙汁, 薯片.
    QStringList names(const qv::GoodsFilter& f)
    {
        QStringList out;
        for (int id : qv::goods::goodsIds(db(), f))
            out << qv::db::scalar(db(), u"select GoodsName from S_GoodsLib where GoodsLibId = ?"_s, {id}).toString();
        out.sort();
        return out;
    }
    int count(const QString& sql) const { return qv::db::scalar(db(), sql).toInt(); }
};

TEST_F(GoodsFilterTest, QuotesPercentAndUnderscoreFindExactlyTheGoodsHoldingThem)
{
    // the same awkward texts in each of the four contained boxes
    const QStringList texts{u"O'Neil"_s, u"50%off"_s, u"a_b"_s, u"50off"_s, u"axb"_s, u"plain"_s};
    for (int i = 0; i < texts.size(); ++i)
        addGoods({texts[i], texts[i], texts[i], texts[i], {}});
    struct Case {
        const char* box;
        QString qv::GoodsFilter::*field;
    } fields[] = {{"name", &qv::GoodsFilter::name},
                 {"number", &qv::GoodsFilter::goodsNo},
                 {"pinyin", &qv::GoodsFilter::py},
                 {"size", &qv::GoodsFilter::size}};
    // Percent and underscore have to count as ordinary characters. As wildcards, _ would find all
    // six goods, and 0%o would also find 50off, where nothing stands between 0 and o. The spaces
    // around 0%o check that the text is trimmed.
    const std::pair<QString, QStringList> searches[] = {
        {u"'"_s, {u"O'Neil"_s}},
        {u"%"_s, {u"50%off"_s}},
        {u"_"_s, {u"a_b"_s}},
        {u"  0%o "_s, {u"50%off"_s}},
        {u"'; drop table S_GoodsLib; --"_s, {}},
    };
    for (const Case& c : fields)
        for (const auto& [text, expected] : searches) {
            SCOPED_TRACE(std::string(c.box) + " " + text.toStdString());
            qv::GoodsFilter f;
            f.*(c.field) = text;
            EXPECT_EQ(names(f), expected);
        }
    // Still six rows: the drop statement was searched for, not executed.
    EXPECT_EQ(count(u"select count(*) from S_GoodsLib"_s), int(texts.size()));
}

TEST_F(GoodsFilterTest, BarCodeBoxMatchesTheEndOfTheCode)
{
    addGoods({u"1"_s, u"ends"_s, {}, {}, u"99123"_s});
    addGoods({u"2"_s, u"starts"_s, {}, {}, u"12345"_s});
    addGoods({u"3"_s, u"percent"_s, {}, {}, u"7%3"_s});
    // 123 finds 99123 but not 12345, which only begins with it. Wildcards are literal here too:
    // with a live %, %3 would also find 99123, and a live _ would make _3 find two codes.
    const std::pair<QString, QStringList> cases[] = {
        {u"123"_s, {u"ends"_s}},
        {u"99123"_s, {u"ends"_s}},
        {u"45"_s, {u"starts"_s}},
        {u"%3"_s, {u"percent"_s}},
        {u"_3"_s, {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        qv::GoodsFilter f;
        f.barSuffix = text;
        EXPECT_EQ(names(f), expected);
    }
}

TEST_F(GoodsFilterTest, BoxesCheckBoxesTypesAndExactLookUpsCombine)
{
    const int top = addType(u"饮料"_s);
    const int child = addType(u"果汁"_s, top);
    const int other = addType(u"零食"_s);
    const int a = addGoods({u"A1"_s, u"可乐"_s, u"KL"_s, u"500ml"_s, u"690001"_s, top});
    const int b = addGoods({u"A2"_s, u"橙汁"_s, u"CZ"_s, u"1L"_s, u"690002"_s, child});
    addGoods({u"B1"_s, u"薯片"_s, u"SP"_s, {}, u"690003"_s, other});
    // 可乐's stock equals its warning level, which is enough for onlyRisky; 橙汁's level of 0 keeps it
    // out. Only 橙汁 gets a BuyNowPrice, so the other two are the goods without cost.
    qv::db::run(db(), u"update S_GoodsLib set GoodsStock = 5, riskyStock = 5 where GoodsLibId = ?"_s, {a});
    qv::db::run(db(), u"update S_GoodsLib set GoodsStock = 9, riskyStock = 0, BuyNowPrice = 2 where GoodsLibId = ?"_s, {b});
    // Fields not named in a case do not narrow the list; those named must all hold. 汁 in the name
    // finds 橙汁, K in the pinyin finds 可乐 by KL, and together they find nothing. The exact look-ups
    // ignore case, a1 finding A1, but want the whole value: A finds neither A1 nor A2.
    struct Case {
        const char* what;
        qv::GoodsFilter f;
        QStringList expected;
    } cases[] = {
        {"all", {}, {u"可乐"_s, u"橙汁"_s, u"薯片"_s}},
        {"level 1 with its children", {.typeId = top}, {u"可乐"_s, u"橙汁"_s}},
        {"level 2 alone", {.typeId = child}, {u"橙汁"_s}},
        {"at or below the warning level", {.onlyRisky = true}, {u"可乐"_s}},
        {"in stock", {.onlyInStock = true}, {u"可乐"_s, u"橙汁"_s}},
        {"without cost", {.onlyNoCost = true}, {u"可乐"_s, u"薯片"_s}},
        {"exact number", {.exactNo = u"a1"_s}, {u"可乐"_s}},
        {"exact number is not contained", {.exactNo = u"A"_s}, {}},
        {"exact name", {.exactName = u"薯片"_s}, {u"薯片"_s}},
        {"exact pinyin", {.exactPy = u"cz"_s}, {u"橙汁"_s}},
        {"exact bar code", {.exactBar = u"690003"_s}, {u"薯片"_s}},
        {"two boxes", {.name = u"汁"_s, .py = u"K"_s}, {}},
        {"box and type", {.goodsNo = u"A"_s, .typeId = child}, {u"橙汁"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(c.f), c.expected);
        EXPECT_EQ(qv::goods::goodsCount(db(), c.f), c.expected.size());
    }
    // the list carries the stock's value at the purchase price
    qv::db::run(db(), u"update S_GoodsLib set LastPrice = 2.5 where GoodsLibId = ?"_s, {a});
    const auto q = qv::goods::goodsListQuery({.exactNo = u"A1"_s});
    QSqlQuery r = qv::db::run(db(), q.sql, q.params);
    ASSERT_TRUE(r.next());
    // Stock 5 times LastPrice 2.5. BuyNowPrice was not set for this row, so the value cannot come
    // from that column.
    EXPECT_DOUBLE_EQ(r.value(u"stockMoney"_s).toDouble(), 12.5);
}

TEST_F(GoodsFilterTest, AScannedCodeEqualToOneBarCodePicksItAmongLongerOnes)
{
    const int exact = addGoods({u"1"_s, u"short"_s, {}, {}, u"123"_s});
    addGoods({u"2"_s, u"long"_s, {}, {}, u"99123"_s});
    const int only = addGoods({u"3"_s, u"only"_s, {}, {}, u"6901234567890"_s});
    addGoods({u"4"_s, u"twin a"_s, {}, {}, u"555"_s});
    addGoods({u"5"_s, u"twin b"_s, {}, {}, u"555"_s});
    struct Case {
        QString code;
        int rows;
        int picked;
    } cases[] = {
        {u"123"_s, 2, exact},          // 123 and 99123 end with it: the exact one
        {u"6901234567890"_s, 1, only}, // one row
        {u"23"_s, 2, -1},              // no exact one among several
        {u"555"_s, 2, -1},             // two goods with the same code
        {u"000"_s, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // rows counts the codes that end with the scanned text; equality matters when there are
        // several. One exact code among them wins, as 123 over 99123; none, as for 23, or two, as
        // for 555, give -1. 6901234567890 holds 123 only in the middle and does not count for it.
        const auto p = qv::goods::scanPick(db(), {.barSuffix = c.code});
        EXPECT_EQ(p.rows, c.rows);
        EXPECT_EQ(p.goodsLibId, c.picked);
    }
}

TEST_F(GoodsFilterTest, TreeShowsTwoLevelsInNumberOrderWithGroupedCounts)
{
    // Numbers run against the order of insertion, 乙 with 2 before 甲 with 1 and 甲二 with 9 before 甲一
    // with 3, so a tree sorted by id would fail the checks.
    const int b = addType(u"乙"_s, 0, u"2"_s);
    const int a = addType(u"甲"_s, 0, u"1"_s);
    const int a2 = addType(u"甲二"_s, a, u"9"_s);
    const int a1 = addType(u"甲一"_s, a, u"3"_s);
    const int deep = addType(u"深"_s, a1, u"4"_s); // below the tree's two levels
    for (int i = 0; i < 2; ++i)
        addGoods({u"a"_s, u"a"_s, {}, {}, {}, a});
    for (int i = 0; i < 3; ++i)
        addGoods({u"a1"_s, u"a1"_s, {}, {}, {}, a1});
    addGoods({u"b"_s, u"b"_s, {}, {}, {}, b});
    addGoods({u"gone"_s, u"gone"_s, {}, {}, {}, 999}); // its type no longer exists
    addGoods({u"deep"_s, u"deep"_s, {}, {}, {}, deep});
    const auto tree = qv::goods::loadTypeTree(db());
    ASSERT_EQ(tree.top.size(), 2u);
    EXPECT_EQ(tree.top[0].id, a);
    EXPECT_EQ(tree.top[1].id, b);
    ASSERT_EQ(tree.top[0].children.size(), 2u);
    EXPECT_EQ(tree.top[0].children[0].id, a1);
    EXPECT_EQ(tree.top[0].children[1].id, a2);
    EXPECT_EQ(tree.top[0].count, 5);              // its own 2 and its children's 3
    EXPECT_EQ(tree.top[0].children[0].count, 3);
    EXPECT_EQ(tree.top[0].children[1].count, 0);
    EXPECT_EQ(tree.top[1].count, 1);
    // Eight goods were added. The root counts 5 under 甲, 1 under 乙 and the 1 of the third-level
    // type, which 甲's own count leaves out; the one of type 999 is missing.
    EXPECT_EQ(tree.rootCount, 7);                 // the goods of a missing type not counted
    EXPECT_EQ(tree.find(deep), nullptr);
    EXPECT_EQ(qv::goods::nodeText(tree.top[0]), u"甲(5)"_s);
}

TEST_F(GoodsFilterTest, TypeParentsStayWithinTheTreesTwoLevels)
{
    const int a = addType(u"甲"_s);
    const int b = addType(u"乙"_s);
    const int a1 = addType(u"甲一"_s, a);
    // the dialog's list: the root and every level-1 type but the one edited
    QStringList offered;
    // 甲一 is absent because it is already on level 2: a type below it would fall out of the tree.
    for (const auto& p : qv::goods::parentChoices(db(), a))
        offered << p.name;
    EXPECT_EQ(offered, (QStringList{u"根目录"_s, u"乙"_s}));

    // The cases share one database and run in order: 甲 is refused a parent while 甲一 is its child,
    // and 甲一 moves to 乙 only afterwards. An id of -1 adds a new type. The last name has 21
    // characters against a limit of 20.
    struct Case {
        const char* what;
        qv::goods::TypeRecord t;
        QString refusal; // empty: saved
    } cases[] = {
        {"itself as parent", {b, b, u"乙"_s, {}}, u"请选择根目录或一级商品类别。"_s},
        {"a level-2 type as parent", {b, a1, u"乙"_s, {}}, u"请选择根目录或一级商品类别。"_s},
        {"a type with children under another", {a, b, u"甲"_s, {}}, u"该商品类别下有子类别，不能移到其它类别下！"_s},
        {"a type with children keeps the root", {a, 0, u"甲甲"_s, u"01"_s}, {}},
        {"a level-2 type under another level-1", {a1, b, u"甲一"_s, {}}, {}},
        {"a new level-2 type", {-1, b, u"乙一"_s, {}}, {}},
        {"a name too long", {-1, 0, QString(21, u'名'), {}}, u"名称超过长度：20"_s},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A snapshot of id, parent and name for the whole table, taken before the save; a refused
        // save must leave it the same.
        const QString before = qv::db::scalar(db(), u"select group_concat(GoodsTypeId || ':' || PARENTID || ':' || TypeName, ',') "
                                                    u"from S_GoodsType"_s).toString();
        QString refusal;
        try {
            qv::goods::saveGoodsType(db(), c.t);
        } catch (const qv::db::DbError& e) {
            refusal = e.text();
        }
        EXPECT_EQ(refusal, c.refusal);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(qv::db::scalar(db(), u"select group_concat(GoodsTypeId || ':' || PARENTID || ':' || TypeName, ',') "
                                           u"from S_GoodsType"_s).toString(), before);
        }
    }
    EXPECT_EQ(count(u"select count(*) from S_GoodsType where TypeName = '甲甲' and TypeNo = '01' and PARENTID = 0"_s), 1);
    EXPECT_EQ(qv::goods::loadTypeTree(db()).top.size(), 2u);
}

TEST_F(GoodsFilterTest, TypeDeleteRefusesChildrenAndGoods)
{
    const int a = addType(u"甲"_s);
    const int a1 = addType(u"甲一"_s, a);
    const int b = addType(u"乙"_s);
    addGoods({u"x"_s, u"x"_s, {}, {}, {}, b});
    const int empty = addType(u"丙"_s);
    using R = qv::goods::TypeDelete;
    // Order matters: 甲 is refused while 甲一 exists and can go once 甲一 has been deleted. 乙 stays
    // because of its goods and is the one row counted at the end.
    EXPECT_EQ(qv::goods::deleteGoodsType(db(), a), R::HasChildren);
    EXPECT_EQ(qv::goods::deleteGoodsType(db(), b), R::HasGoods);
    EXPECT_EQ(qv::goods::deleteGoodsType(db(), empty), R::Deleted);
    EXPECT_EQ(qv::goods::deleteGoodsType(db(), a1), R::Deleted);
    EXPECT_EQ(qv::goods::deleteGoodsType(db(), a), R::Deleted);
    EXPECT_EQ(count(u"select count(*) from S_GoodsType"_s), 1);
    EXPECT_EQ(qv::goods::typeDeleteMessage(R::HasChildren), u"该商品类别下有子类别，不能删除！"_s);
    EXPECT_EQ(qv::goods::typeDeleteMessage(R::HasGoods), u"该商品类别下已经录入商品，不能删除！"_s);
}

TEST_F(GoodsFilterTest, DeletingThreeGoodsWhereTheSecondWasSoldKeepsIt)
{
    const int a = addGoods({u"1"_s, u"甲"_s, {}, {}, {}});
    const int b = addGoods({u"2"_s, u"乙"_s, {}, {}, {}});
    const int c = addGoods({u"3"_s, u"丙"_s, {}, {}, {}});
    const int e = addGoods({u"4"_s, u"丁"_s, {}, {}, {}});
    qv::db::run(db(), u"insert into S_SaleSlave (SaleNo, GoodsLibId) values ('S1', ?)"_s, {b});
    qv::db::run(db(), u"insert into S_BuySlave (BuyNo, GoodsLibId) values ('B1', ?)"_s, {e});
    // Goods are judged one by one: a refusal for 乙 or 丁 neither stops the run nor brings back
    // those already deleted. Deleted ids and refusals both keep the order of the list passed in.
    const auto out = qv::goods::deleteGoods(db(), {a, b, c, e});
    EXPECT_EQ(out.deleted, (QList<int>{a, c}));
    EXPECT_EQ(out.refusals, (QStringList{u"乙 已经有销售记录，不能删除！"_s, u"丁 已经有入库记录，不能删除！"_s}));
    EXPECT_EQ(count(u"select count(*) from S_GoodsLib"_s), 2);
}

TEST_F(GoodsFilterTest, MoveAndPinyinFillAndEmptyStock)
{
    const int t = addType(u"甲"_s);
    const int a = addGoods({u"1"_s, u"红烧肉"_s, {}, {}, {}, 1});
    const int b = addGoods({u"2"_s, u"可乐"_s, u"KEEP"_s, {}, {}, 1});
    qv::goods::moveGoods(db(), {a, b}, t);
    EXPECT_EQ(count(u"select count(*) from S_GoodsLib where GoodsTypeId = "_s + QString::number(t)), 2);
    // Returns the number of goods filled. Only 红烧肉 has no pinyin and gets its initials H, S, R; a
    // code already entered, KEEP, is not overwritten.
    EXPECT_EQ(qv::goods::fillPinyin(db()), 1);
    EXPECT_EQ(qv::db::scalar(db(), u"select GOODSPY from S_GoodsLib where GoodsLibId = ?"_s, {a}).toString(), u"HSR"_s);
    EXPECT_EQ(qv::db::scalar(db(), u"select GOODSPY from S_GoodsLib where GoodsLibId = ?"_s, {b}).toString(), u"KEEP"_s);
    qv::goods::zeroEmptyStock(db());
    EXPECT_EQ(count(u"select count(*) from S_GoodsLib where GoodsStock = 0"_s), 2);
    EXPECT_EQ(qv::goods::countWithoutCost(db()), 2);
}

TEST(GoodsRowColour, RedByTheWarningLevelWinsOverGreenWithoutCost)
{
    using C = qv::goods::RowColour;
    // Red needs a warning level that rounds above 0 and a rounded stock at or below it: 5.4 rounds
    // to 5 and meets level 5, 6 does not, and level 0.4 becomes 0, which switches the warning off.
    // Empty values act as 0, so missing stock is red at level 1 and missing cost is green.
    struct Case {
        const char* what;
        QVariant cost, risky, stock;
        C colour;
    } cases[] = {
        {"warning 5, stock 5", 3.0, 5.0, 5.0, C::Red},
        {"warning 5, stock 6", 3.0, 5.0, 6.0, C::Plain},
        {"warning 5, stock 5.4 rounds to 5", 3.0, 5.0, 5.4, C::Red},
        {"warning 0 never red", 3.0, 0.0, -2.0, C::Plain},
        {"warning 0.4 rounds to 0", 3.0, 0.4, 0.0, C::Plain},
        {"no stock, warning 1", 3.0, 1.0, QVariant(), C::Red},
        {"cost 0 is green", 0.0, 0.0, 9.0, C::Green},
        {"empty cost is green", QVariant(), QVariant(), QVariant(), C::Green},
        {"cost rounding to 0 is green", 0.004, 0.0, 1.0, C::Green},
        {"red over green", QVariant(), 5.0, 5.0, C::Red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qv::goods::goodsRowColour(c.cost, c.risky, c.stock), c.colour);
    }
}

} // namespace
