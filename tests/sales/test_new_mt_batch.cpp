// The multi-pick window as the user drives it: ticking with the quantity asked,
// unticking below, the history box, the switches written only by the user, the
// search box, the type tree, the sort by a title and the closing texts.
#include "AppPaths.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "IniFile.h"
#include "InputBox.h"
#include "NewMTBatch.h"
#include "RetailConfig.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace qv::sales::pick;

namespace {

// Fills the database with four goods in three types, opens the window on demand and answers its
// input boxes from a list, so no test waits for a person.
class NewMTBatchTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        // The base set-up comes first, as the inserts below go through dm.
        DatabaseTest::SetUp();
        const auto db = dm->ADOConn();
        stationery = qv::db::run(db, u"insert into S_GoodsType (TypeName, PARENTID) values ('文具', 0)"_s)
                         .lastInsertId()
                         .toInt();
        pens = qv::db::run(db, u"insert into S_GoodsType (TypeName, PARENTID) values ('笔', ?)"_s, {stationery})
                   .lastInsertId()
                   .toInt();
        food = qv::db::run(db, u"insert into S_GoodsType (TypeName, PARENTID) values ('食品', 0)"_s).lastInsertId().toInt();
        // Insertion order is the table order that searches fall back to. The names pencil and
        // PENCIL differ only by case, and the stocks are 5, 0, 9 and empty.
        pen = add(pens, u"A12"_s, u"钢笔"_s, u"gb"_s, u"690112"_s, 10.5, 5);
        pencil = add(pens, u"B34"_s, u"pencil"_s, u"qb"_s, u"1269"_s, 2, 0);
        tea = add(food, u"C56"_s, u"PENCIL"_s, u"hc"_s, u"777712"_s, 3, 9);
        book = add(stationery, u"D78"_s, u"本子"_s, u"bz"_s, u"55"_s, 12, QVariant());
        // Each question is recorded, then answered with the first entry of answers, which is used
        // up. With none left the box returns no value.
        qv::setInputBoxResponder([this](const qv::InputBoxCall& c) -> std::optional<QString> {
            asked.push_back(c);
            if (answers.empty())
                return std::nullopt;
            auto a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    void TearDown() override
    {
        // The responder captures this fixture, so it must be removed before the fixture is gone.
        // The window is deleted ahead of the base tear-down; the QPointer is null if the window
        // was never opened or is already destroyed, and deleting null does nothing.
        qv::clearInputBoxResponder();
        delete w.data();
        DatabaseTest::TearDown();
    }
    // Values are bound, not pasted into the statement, so an empty QVariant is stored as NULL. The
    // wholesale price is set one below the retail price, and the new row's id is returned.
    int add(int type, const QString& no, const QString& name, const QString& py, const QString& bar, double price,
            const QVariant& stock)
    {
        return qv::db::run(dm->ADOConn(),
                           u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GOODSPY, GoodsBar, GoodsPrice, "
                           u"RealDef1, GoodsStock) values (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                           {type, no, name, py, bar, price, price - 1, stock})
            .lastInsertId()
            .toInt();
    }
    void open()
    {
        // Switches a test wants to find set have to be written before this point, as the tests for
        // the quantity and stock boxes do.
        w = new TFNewMTBatch;
        ASSERT_TRUE(w->isLoaded());
        w->show();
        // Keys, clicks and focus checks need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
    }
    // Reads the names in the order the model shows them, from the upper list unless DBGE_result is
    // asked for.
    QStringList names(const char* list = "DBGE_list") const
    {
        auto* v = qvtest::child<QTableView>(w.data(), list);
        QStringList out;
        for (int r = 0; r < v->model()->rowCount(); ++r)
            out << v->model()->index(r, int(PickField::GoodsName)).data().toString();
        return out;
    }
    // Gives -1 for goods the upper list does not show. The comparison is exact, so pencil and
    // PENCIL are told apart.
    int rowOf(const QString& name) const { return int(names().indexOf(name)); }
    // Presses Space on the goods' row as a user would, so a second call for the same goods unticks
    // it. The goods must be visible in the upper list.
    void tick(const QString& name)
    {
        auto* v = qvtest::child<QTableView>(w.data(), "DBGE_list");
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        v->setCurrentIndex(v->model()->index(row, int(PickField::GoodsName)));
        v->setFocus();
        QTest::keyClick(v, Qt::Key_Space);
    }
    void clickResultTick(int row)
    {
        auto* v = qvtest::child<QTableView>(w.data(), "DBGE_result");
        const QRect cell = v->visualRect(v->model()->index(row, int(PickField::Ticked)));
        // The cell's rectangle is in viewport coordinates, so the click has to go to the viewport
        // and not to the table itself.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
    }
    QString label(const char* name) const { return qvtest::child<QLabel>(w.data(), name)->text(); }
    // QLineEdit reports a change only when the text differs, so setting the text it already holds
    // triggers no new search.
    void search(const QString& text) { qvtest::child<QLineEdit>(w.data(), "edtAll")->setText(text); }

    QPointer<TFNewMTBatch> w;
    int stationery = 0, pens = 0, food = 0, pen = 0, pencil = 0, tea = 0, book = 0;
    std::vector<qv::InputBoxCall> asked;
    std::vector<std::optional<QString>> answers;
};

TEST_F(NewMTBatchTest, OpensWithEveryGoodsByNameAndTheTypeTree)
{
    open();
    EXPECT_EQ(w->windowTitle(), u"多选商品"_s);
    // Sorted by name without regard to case: pencil and PENCIL count as equal and stay in table
    // order, ahead of the Chinese names.
    EXPECT_EQ(names(), (QStringList{u"pencil"_s, u"PENCIL"_s, u"本子"_s, u"钢笔"_s}));
    EXPECT_EQ(label("lblCount"), u"记录数：4"_s);
    // a customer without earlier sales: no history box
    EXPECT_TRUE(qvtest::child<QCheckBox>(w.data(), "chkHis")->isHidden());
    auto* tree = qvtest::child<QTreeWidget>(w.data(), "TV_ClassLevel");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), u"所有商品类别"_s);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), u"文具"_s);
    EXPECT_EQ(root->child(0)->child(0)->text(0), u"笔"_s);
    EXPECT_EQ(w->focusWidget(), qvtest::child<QLineEdit>(w.data(), "edtAll"));

    // a first-level type lists its own goods and its children's
    w->typeClicked(root->child(0));
    EXPECT_EQ(names(), (QStringList{u"pencil"_s, u"本子"_s, u"钢笔"_s}));
    w->typeClicked(root->child(0)->child(0));
    EXPECT_EQ(names(), (QStringList{u"pencil"_s, u"钢笔"_s}));
    // The root stands for no type filter, so all four goods return.
    w->typeClicked(root);
    EXPECT_EQ(names().size(), 4);
}

TEST_F(NewMTBatchTest, SearchByNumberInitialsAndBarCodeEnd)
{
    open();
    // A search lists its finds in table order, not in the name order of the opening: for "12" 钢笔
    // comes before PENCIL. The quote and wildcard characters find nothing because none of these
    // goods contains them.
    struct Case {
        QString typed;
        QStringList shown;
    } cases[] = {
        {u"12"_s, {u"钢笔"_s, u"PENCIL"_s}}, // A12 and ...777712; 1269 only begins with 12
        {u"Q"_s, {u"pencil"_s}},
        {u"'"_s, {}},
        {u"%"_s, {}},
        {u"_"_s, {}},
        {u"*"_s, {}},
        {u""_s, {u"钢笔"_s, u"pencil"_s, u"PENCIL"_s, u"本子"_s}}, // table order
    };
    for (const Case& c : cases) {
        search(c.typed);
        EXPECT_EQ(names(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(label("lblCount"), u"记录数：%1"_s.arg(c.shown.size()));
    }
}

TEST_F(NewMTBatchTest, TickingAsksTheQuantityAndKeepsTheOldOneForText)
{
    // Written before the window opens, so that it starts with the box ticked and asks for a
    // quantity at each tick.
    qv::goods::writeInputIm(qv::programFolder(), true);
    open();
    EXPECT_TRUE(qvtest::child<QCheckBox>(w.data(), "chkInput")->isChecked());
    // The first answer is trimmed and read as 3. The second is no number, so a message follows,
    // yet the goods stays ticked with its starting quantity of 1.
    answers = {u" 3 "_s, u"abc"_s};
    tick(u"钢笔"_s);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, u"修改数量"_s);
    EXPECT_EQ(asked[0].prompt, u"请输入销售数量："_s);
    EXPECT_EQ(asked[0].initial, u"1"_s);
    boxes->expect();
    tick(u"本子"_s);
    EXPECT_EQ(boxes->texts(), QStringList{u"输入的数量必须为数字：abc"_s});
    EXPECT_EQ(label("lblResult"), u"已选记录数量：2"_s);
    EXPECT_EQ(names("DBGE_result"), (QStringList{u"钢笔"_s, u"本子"_s}));
    // Pairs of goods id and quantity, in the order of ticking.
    EXPECT_EQ(w->picked(), (std::vector<std::pair<int, double>>{{pen, 3}, {book, 1}}));
    // unticking asks nothing
    tick(u"钢笔"_s);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(names("DBGE_result"), QStringList{u"本子"_s});
}

TEST_F(NewMTBatchTest, RetickedGoodsGoesToTheEndAndTheLowerListUnticksHiddenGoods)
{
    open();
    tick(u"钢笔"_s);
    tick(u"pencil"_s);
    tick(u"本子"_s);
    // These two calls untick 钢笔 and tick it again, which moves it from first place to last.
    tick(u"钢笔"_s);
    tick(u"钢笔"_s);
    EXPECT_EQ(names("DBGE_result"), (QStringList{u"pencil"_s, u"本子"_s, u"钢笔"_s}));
    // the upper list no longer shows pencil; unticking it below still takes it out
    search(u"bz"_s);
    EXPECT_EQ(names(), QStringList{u"本子"_s});
    clickResultTick(0);
    // Delivers what was posted to the window during the click, so any update it put off is done
    // before the lists are compared.
    QCoreApplication::sendPostedEvents(w.data());
    EXPECT_EQ(names("DBGE_result"), (QStringList{u"本子"_s, u"钢笔"_s}));
    EXPECT_EQ(label("lblResult"), u"已选记录数量：2"_s);
    search(QString());
    auto* list = qvtest::child<QTableView>(w.data(), "DBGE_list");
    // Both lists share one set of ticks: removing pencil below, while the search hid it above,
    // must show as unticked once it is visible again.
    EXPECT_EQ(list->model()->index(rowOf(u"pencil"_s), 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(list->model()->index(rowOf(u"钢笔"_s), 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    qvtest::child<QPushButton>(w.data(), "BB_ok")->click();
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_EQ(w->result(), QDialog::Accepted);
}

// OK with nothing picked keeps the window open, but the text depends on what came before: one if
// nothing was ever ticked, another if everything ticked was unticked again.
TEST_F(NewMTBatchTest, ClosingTexts)
{
    open();
    boxes->expect();
    qvtest::child<QPushButton>(w.data(), "BB_ok")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择要销售的商品。"_s});
    EXPECT_TRUE(w->isVisible());
    tick(u"钢笔"_s);
    tick(u"钢笔"_s);
    // Drops the first message, so the next check sees only the second.
    boxes->clear();
    boxes->expect();
    qvtest::child<QPushButton>(w.data(), "BB_ok")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择商品。"_s});
    EXPECT_TRUE(w->isVisible());
}

TEST_F(NewMTBatchTest, HistoryShowsOnlyEarlierGoodsWithColouredLastPrices)
{
    open();
    // Takes the last price by goods id, and a flag for wholesale prices. Handing over a history
    // makes the box appear already ticked, narrows the list to those goods and changes the wording
    // of the count.
    w->setTheHis({{pen, 9.8}, {book, 13.0}, {tea, 3.9}}, false);
    auto* his = qvtest::child<QCheckBox>(w.data(), "chkHis");
    EXPECT_TRUE(his->isVisible());
    EXPECT_TRUE(his->isChecked());
    EXPECT_EQ(names(), (QStringList{u"PENCIL"_s, u"本子"_s, u"钢笔"_s}));
    EXPECT_EQ(label("lblCount"), u"商品数：3"_s);
    auto* list = qvtest::child<QTableView>(w.data(), "DBGE_list");
    // The row is looked up by name at each call, so the check does not depend on where sorting
    // puts the goods.
    const auto cell = [&](const QString& name, int role) {
        return list->model()->index(rowOf(name), int(PickField::LastPrice)).data(role);
    };
    // The retail price 10.5 is cut to 10 and the last price 9.8 to 9. The wholesale price 9.5
    // would be cut to 9 as well and leave no colour, so this also shows which price is compared.
    EXPECT_EQ(cell(u"钢笔"_s, Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 255)); // 10 above 9
    EXPECT_EQ(cell(u"本子"_s, Qt::BackgroundRole).value<QColor>(), QColor(Qt::green));    // 12 below 13
    EXPECT_FALSE(cell(u"PENCIL"_s, Qt::BackgroundRole).isValid());                        // 3 and 3
    // Whole units serve the comparison only; the cell shows the price with its decimals.
    EXPECT_EQ(cell(u"钢笔"_s, Qt::DisplayRole).toString(), u"9.8"_s);
    // red text for the goods without stock
    EXPECT_EQ(list->model()->index(rowOf(u"本子"_s), 2).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(list->model()->index(rowOf(u"钢笔"_s), 2).data(Qt::ForegroundRole).isValid());
    tick(u"钢笔"_s);
    tick(u"本子"_s);
    EXPECT_EQ(names("DBGE_result"), (QStringList{u"钢笔"_s, u"本子"_s}));
    w->resize(1000, 560);
    qvtest::shot(w.data(), "multi_pick_history_colours");
    // the history filter holds with an empty search
    search(u"x"_s);
    // The text must first become something else, as clearing an empty box would report no change.
    // The three goods then come back in table order.
    search(QString());
    EXPECT_EQ(names(), (QStringList{u"钢笔"_s, u"PENCIL"_s, u"本子"_s}));
    his->click();
    EXPECT_EQ(names().size(), 4);
    w->setTheHis({}, true);
    EXPECT_EQ(w->windowTitle(), u"多选商品（批发价）"_s);
}

TEST_F(NewMTBatchTest, SwitchesAreWrittenOnlyByTheUser)
{
    qv::goods::writeAboveChk(qv::programFolder(), true);
    open();
    auto* above = qvtest::child<QCheckBox>(w.data(), "chkAbove");
    EXPECT_TRUE(above->isChecked());
    // Stocks 9 and 5 pass; pencil with 0 and 本子 with an empty stock are left out.
    EXPECT_EQ(names(), (QStringList{u"PENCIL"_s, u"钢笔"_s}));
    // the code's own changes write nothing
    w->setTheHis({{pen, 1}}, false);
    // In Qt setChecked emits toggled but not clicked, whereas click() emits both. The file still
    // holding true shows that a change made by code is not saved.
    above->setChecked(false);
    EXPECT_TRUE(qv::goods::readRetailConfig(qv::programFolder()).aboveChk);
    above->click(); // ticked again by the user
    EXPECT_TRUE(qv::goods::readRetailConfig(qv::programFolder()).aboveChk);
    above->click();
    EXPECT_FALSE(qv::goods::readRetailConfig(qv::programFolder()).aboveChk);
    // With the stock switch off, the history set above still limits the list to the one goods in
    // it.
    EXPECT_EQ(names(), QStringList{u"钢笔"_s}); // history only, any stock
    qvtest::child<QCheckBox>(w.data(), "chkInput")->click();
    EXPECT_TRUE(qv::goods::readRetailConfig(qv::programFolder()).inputIm);
}

// The second argument of headerClicked tells whether the column is added to the present sort or
// replaces it; calling it again for the same column reverses the direction.
TEST_F(NewMTBatchTest, TitlesSortWithoutRegardToCase)
{
    open();
    search(QString());
    w->headerClicked(int(PickField::GoodsName), false);
    EXPECT_EQ(names(), (QStringList{u"pencil"_s, u"PENCIL"_s, u"本子"_s, u"钢笔"_s}));
    w->headerClicked(int(PickField::GoodsName), false); // again: descending
    EXPECT_EQ(names().first(), u"钢笔"_s);
    // Descending does not swap equal names: pencil still precedes PENCIL, now at the end of the
    // list.
    EXPECT_EQ(names().mid(2), (QStringList{u"pencil"_s, u"PENCIL"_s}));
    w->headerClicked(int(PickField::GoodsName), false);
    w->headerClicked(int(PickField::GoodsNo), true); // and then by number, descending after a second click
    w->headerClicked(int(PickField::GoodsNo), true);
    // The names are equal without case, so the number decides: C56 before B34 in descending order
    // puts PENCIL first. Name remains the leading column, as the Chinese names still come after
    // both.
    EXPECT_EQ(names().mid(0, 2), (QStringList{u"PENCIL"_s, u"pencil"_s}));
    qvtest::shot(w.data(), "multi_pick_sorted");
}

} // namespace
