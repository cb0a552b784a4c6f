// Splitting a big unit into small units: the rule checks, the split's stock moves and
// cost, its window with the input box and the question, and two counters splitting
// the same rule at once.
#include "DatabaseTest.h"
#include "Db.h"
#include "GoodsOpeners.h"
#include "GoodsSplitRules.h"
#include "GoodsSplitSetup.h"
#include "GridKit.h"
#include "InputBox.h"
#include "RetailConfig.h"
#include "TestKit.h"
#include "WindowKit.h"

#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QLineEdit>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class GoodsSplit : public qvtest::DatabaseTest {
protected:
    // The input box responder is shared by the whole program and may hold references to a test's
    // local variables, so it is removed before the next test could call it.
    void TearDown() override
    {
        qv::clearInputBoxResponder();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Stock and cost are QVariants so that a test may hand in a null. The purchase price is fixed
    // at 9.5, which lets a test see that a split leaves it alone.
    int addGoods(const QString& name, const QVariant& stock, const QVariant& cost, const QString& unit)
    {
        QSqlQuery q = qv::db::run(db(), u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, "
                                        u"GoodsStock, BuyNowPrice, LastPrice) values (1, ?, ?, ?, ?, ?, 9.5)"_s,
                                  {u"NO-"_s + name, name, unit, stock, cost});
        return q.lastInsertId().toInt();
    }
    double value(const QString& column, int id)
    {
        return qv::db::scalar(db(), u"select "_s + column + u" from S_GoodsLib where GoodsLibId = ?"_s, {id}).toDouble();
    }
};

// One split: the numbers it starts from, then the stocks and the cost it must end with. The big
// goods' stock is not a member because the test starts it at 3 in each case.
struct SplitCase {
    // Also used as the name of the generated test, so it may hold letters, digits and underscores
    // but no spaces.
    const char* name;
    double splitNum, smallStock, smallCost, bigCost, n;
    int decimals;
    double bigStockAfter, smallStockAfter, smallCostAfter;
};

// Joins the database fixture to the parameter interface, so each case runs as its own test with
// its own SetUp and TearDown.
class SplitCases : public GoodsSplit, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitCases, StockMovesAndCost)
{
    const SplitCase& c = GetParam();
    const int big = addGoods(u"圆珠笔整盒"_s, 3.0, c.bigCost, u"盒"_s);
    const int small = addGoods(u"圆珠笔散"_s, c.smallStock, c.smallCost, u"支"_s);
    const int rule = qv::goods::saveSplitRule(db(), big, small, c.splitNum);
    const auto done = qv::goods::splitGoods(db(), rule, c.n, c.decimals);
    // Compared with a tolerance of a few last binary digits, since results such as 3 - 0.13 have
    // no exact binary form.
    EXPECT_DOUBLE_EQ(value(u"GoodsStock"_s, big), c.bigStockAfter);
    EXPECT_DOUBLE_EQ(value(u"GoodsStock"_s, small), c.smallStockAfter);
    EXPECT_DOUBLE_EQ(value(u"BuyNowPrice"_s, small), c.smallCostAfter);
    EXPECT_DOUBLE_EQ(done.smallCost, c.smallCostAfter);
    EXPECT_DOUBLE_EQ(value(u"BuyNowPrice"_s, big), c.bigCost); // the big cost and both purchase prices stay
    EXPECT_DOUBLE_EQ(value(u"LastPrice"_s, small), 9.5);
}

// The small cost is the value of both stocks over the new small stock. For tenPensTwoBoxes: (5 x
// 1.20 + 2 x 10.00) / 25 = 26 / 25 = 1.04. A negative small stock adds no value and no quantity to
// the cost, so 12.00 / 10 = 1.20, yet the stock itself still moves from -3 to 7. With two decimals
// 0.125 is rounded to 0.13 before both moves: 3 - 0.13 = 2.87 and 0.13 x 10 = 1.3.
INSTANTIATE_TEST_SUITE_P(
    Edge, SplitCases,
    ::testing::Values(SplitCase{"tenPensTwoBoxes", 10, 5, 1.20, 10.00, 2, 2, 1, 25, 1.04},
                      SplitCase{"negativeSmallStockCountsAsZero", 10, -3, 5.00, 12.00, 1, 2, 2, 7, 1.20},
                      SplitCase{"bigGoesBelowZero", 10, 0, 0, 10.00, 5, 2, -2, 50, 1.00},
                      SplitCase{"threeQuantityDecimals", 10, 0, 0, 10.00, 0.125, 3, 2.875, 1.25, 1.00},
                      SplitCase{"twoDecimalsRoundTheQuantity", 10, 0, 0, 10.00, 0.125, 2, 2.87, 1.3, 1.00}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(GoodsSplit, RuleChecksAndTexts)
{
    using R = qv::goods::RuleRefusal;
    // The check works on the ids and the number alone; no goods are stored in this test. An id of
    // -1 stands for nothing chosen.
    struct Case {
        int big, small;
        double n;
        R want;
        QString text;
    } cases[] = {
        {-1, 2, 10, R::NoBig, u"请选择大件商品！"_s},
        {1, -1, 10, R::NoSmall, u"请选择小件商品！"_s},
        {3, 3, 10, R::SameGoods, u"大件商品和小件商品不能是同一件商品！"_s},
        {1, 2, 0, R::BadNumber, u"每一大件商品可拆分成的小件商品的数量必须是大于0的数值！"_s},
        {1, 2, 10, R::None, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::goods::checkSplitRule(c.big, c.small, c.n), c.want);
        EXPECT_EQ(qv::goods::ruleRefusalText(c.want), c.text);
    }
    EXPECT_EQ(qv::goods::readSplitQuantity(u"abc"_s).refusal, u"数量必须是数值：abc"_s);
    EXPECT_EQ(qv::goods::readSplitQuantity(u"-1"_s).refusal, u"数量必须大于0"_s);
    // Spaces around the number are accepted. value_or(0) makes a refused text fail the comparison
    // instead of reading an empty optional.
    EXPECT_EQ(qv::goods::readSplitQuantity(u" 2 "_s).value.value_or(0), 2.0);
}

TEST_F(GoodsSplit, ASecondRuleForThePairAndDeletedGoodsHideTheirRules)
{
    const int big = addGoods(u"整盒"_s, 1, 10, u"盒"_s);
    const int small = addGoods(u"散"_s, 1, 1, u"支"_s);
    const int other = addGoods(u"另一"_s, 1, 1, u"支"_s);
    qv::goods::saveSplitRule(db(), big, small, 10);
    qv::goods::saveSplitRule(db(), big, small, 12.345);
    qv::goods::saveSplitRule(db(), other, small, 2);
    // The goods row goes by plain SQL while its rule stays in the table, so it is the list's query
    // that must hide the rule.
    qv::db::run(db(), u"delete from S_GoodsLib where GoodsLibId = ?"_s, {other});
    qv::grid::SqlPageModel m;
    m.setQuery(db(), qv::goods::splitRuleListSql());
    ASSERT_EQ(m.rowCount(), 2);
    // Added up because the order of the two rules is not part of the test: 12.345 is kept as
    // 12.35, and 10 + 12.35 = 22.35. A second rule that replaced the first would already fail the
    // row count.
    EXPECT_DOUBLE_EQ(m.value(1, u"SPLITNUM"_s).toDouble() + m.value(0, u"SPLITNUM"_s).toDouble(), 22.35);
    EXPECT_EQ(m.value(0, u"SMALLGOODSNAME"_s).toString(), u"散"_s);
}

TEST_F(GoodsSplit, TheWindowRefusesATextAndSplitsANumberAfterItsQuestion)
{
    const int big = addGoods(u"圆珠笔整盒"_s, 3, 10, u"盒"_s);
    const int small = addGoods(u"圆珠笔散"_s, 5, 1.2, u"支"_s);
    const int rule = qv::goods::saveSplitRule(db(), big, small, 10);
    // The answers are handed out in this order, one for each time the input box opens; a third
    // opening would find the list empty.
    QStringList typed{u"abc"_s, u"2"_s};
    qv::setInputBoxResponder([&](const qv::InputBoxCall& c) -> std::optional<QString> {
        EXPECT_EQ(c.caption, u"大件商品拆分成小件商品"_s);
        EXPECT_EQ(c.prompt, u"请输入要拆分的大件商品的数量："_s);
        return typed.takeFirst();
    });
    qv::ui::Modal<TFGoodsSplitSetup> w(nullptr);
    // The split acts on the current rule, so it is selected before the action is triggered.
    w->selectRule(rule);
    boxes->expect();
    qvtest::child<QAction>(w.get(), "N_split")->trigger();
    EXPECT_EQ(boxes->texts(), QStringList{u"数量必须是数值：abc"_s});
    // The refused text ends the split before the question, with the stock untouched.
    EXPECT_DOUBLE_EQ(value(u"GoodsStock"_s, big), 3);
    boxes->clear();

    // The answer has to be waiting before trigger(), because the question opens and closes inside
    // that call.
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QAction>(w.get(), "N_split")->trigger();
    // The big quantity appears as typed and the small one with two decimals, 2 x 10 = 20.00. The
    // specification lines are empty because addGoods() stores none.
    const QString question = u"大件商品：\r\n货号：NO-圆珠笔整盒\r\n产品名称：圆珠笔整盒\r\n规格型号：\r\n单位：盒\r\n\r\n"
                             u"小件商品：\r\n货号：NO-圆珠笔散\r\n产品名称：圆珠笔散\r\n规格型号：\r\n单位：支\r\n\r\n"
                             u"大件商品2盒拆分成小件商品20.00支\r\n\r\n确定拆分吗？"_s;
    EXPECT_EQ(boxes->texts(), (QStringList{question, u"拆分完成。"_s}));
    EXPECT_DOUBLE_EQ(value(u"GoodsStock"_s, small), 25);
    EXPECT_DOUBLE_EQ(value(u"BuyNowPrice"_s, small), 1.04);
    // the list shows the stock as stored now
    auto* model = qvtest::child<qv::grid::GridView>(w.get(), "DBG_rules_grid")->model();
    EXPECT_DOUBLE_EQ(model->value(0, u"SMALLSTOCK"_s).toDouble(), 25);
    w->reject();
    // After a split the window ends as Accepted even when it is closed through reject().
    EXPECT_TRUE(w.result() == QDialog::Accepted);
}

TEST_F(GoodsSplit, TheEditorRefusesTheSameGoodsOnBothSides)
{
    const int a = addGoods(u"甲"_s, 1, 1, u"个"_s);
    qv::ui::Modal<TFModiSplitSetup> e(nullptr);
    // pickFor() says which side the next SetGoodsLibId() fills, so the two calls have to come in
    // this order for each side.
    e->pickFor(TFModiSplitSetup::Side::Big);
    e->SetGoodsLibId(QString::number(a));
    e->pickFor(TFModiSplitSetup::Side::Small);
    e->SetGoodsLibId(QString::number(a));
    EXPECT_EQ(qvtest::child<QLineEdit>(e.get(), "edtSmallName")->text(), u"甲"_s);
    // A valid number leaves the equal goods as the one reason for the refusal.
    qvtest::child<QLineEdit>(e.get(), "edtSplitNum")->setText(u"10"_s);
    boxes->expect();
    qvtest::child<QPushButton>(e.get(), "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"大件商品和小件商品不能是同一件商品！"_s});
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_GOODSSPLITSETUP"_s).toInt(), 0);
}

// Two processes split the same rule at the same moment: both moves add up and the
// cost of the second follows the rows the first stored.
TEST_F(GoodsSplit, TwoCountersSplittingAtOnce)
{
    const int big = addGoods(u"整盒"_s, 10, 10, u"盒"_s);
    const int small = addGoods(u"散"_s, 10, 2.00, u"支"_s);
    const int rule = qv::goods::saveSplitRule(db(), big, small, 10);
    // The child processes open the database by its file, and the third column of SQLite's
    // database_list is that path.
    QSqlQuery list = qv::db::run(db(), u"pragma database_list"_s);
    ASSERT_TRUE(list.next());
    const QString file = list.value(2).toString();
    // This file does not exist until both children have started; both get its path as their last
    // argument, as the sign to begin.
    const QString start = path(u"go"_s);
    const QString child = qvtest::binDir() + u"/goods_split_child"_s;
    QProcess a, b;
    a.start(child, {file, QString::number(rule), u"1"_s, start});
    b.start(child, {file, QString::number(rule), u"3"_s, start});
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
    QFile(start).open(QIODevice::WriteOnly);
    // The limit of 30 seconds for each wait makes two processes that block each other fail the
    // test instead of hanging it.
    ASSERT_TRUE(a.waitForFinished(30000) && b.waitForFinished(30000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    // One process splits 1 and the other 3: the big stock falls by 4 to 6 and the small one rises
    // by 40 to 50. A lost update would leave other numbers.
    EXPECT_DOUBLE_EQ(value(u"GoodsStock"_s, big), 6);
    EXPECT_DOUBLE_EQ(value(u"GoodsStock"_s, small), 50);
    // either order ends at (10 x 2.00 + 10 + 30) / 50 = 1.20; a split that computed its
    // cost from rows read before the other's commit would leave 1.50 or 1.25
    EXPECT_DOUBLE_EQ(value(u"BuyNowPrice"_s, small), 1.20);
}

} // namespace
