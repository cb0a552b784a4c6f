// The goods library window: tree clicks, the list's colours and model, the picker's
// hand-back to stand-in owners, a scan while a box has the focus, deleting marked
// rows, the type dialog's refusals, right L6 over a saved layout, and the export.
#include "DatabaseTest.h"
#include "Db.h"
#include "FileChooser.h"
#include "GoodsLibRules.h"
#include "GoodsOpeners.h"
#include "GoodsOpenings.h"
#include "GoodsTypeDialogs.h"
#include "GoodsTypeModel.h"
#include "GridKit.h"
#include "IniFile.h"
#include "ManGoodsLib.h"
#include "Browser.h"
#include "RetailConfig.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An owner of the picker that collects what its picks hand back.
struct PickOwner : QWidget {
    // One entry for each finish with a pick, so the length shows how often a pick came back and an
    // empty list means a cancel.
    QStringList ids;
    // The goods library as a picker of this owner.
    TFManGoodsLib* watch(TFManGoodsLib* w)
    {
        w->setPicker(true);
        // The pick is read when the dialog finishes, while the window still holds it. With the
        // owner as context object the connection ends when the owner goes, so the lambda cannot
        // touch a dead list.
        QObject::connect(w, &QDialog::finished, this, [this, w] {
            if (w->picked())
                ids << QString::number(w->pickedGoodsLibId());
        });
        return w;
    }
};

// Fixture with a small goods library whose figures the tests below count on. 饮料 is a level-1 type
// with the child 果汁, and 零食 is a level-1 type without children. 可乐 has stock 5 at warning level 5,
// 橙汁 has stock 9, and 薯片 has stock 3 and no cost. Hence the counts 3 at the root, 2 at 饮料, 1 at 果汁
// and 1 at 零食, and a total stock of 17.
class GoodsLibTest : public qvtest::DatabaseTest {
protected:
    // The order of the inserts matters: 饮料 must exist before 果汁, which stores its id as PARENTID,
    // and the types before the goods, which store a type id.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::goods::registerGoodsOpeners();
        // no question about goods without cost unless a test asks for it
        qv::goods::writeProfitChk(folder(), true);
        // Stands in for the real browser: the path is only recorded and success reported, so a
        // test can tell whether the window wanted to open a file.
        qv::setBrowser([this](const QUrl& u) {
            opened.append(u.toLocalFile());
            return true;
        });
        drink = addType(u"饮料"_s, 0, u"1"_s);
        juice = addType(u"果汁"_s, drink, u"2"_s);
        snack = addType(u"零食"_s, 0, u"3"_s);
        cola = addGoods(u"A1"_s, u"可乐"_s, u"KL"_s, u"6901234567890"_s, drink, 3.0, 5, 5);
        orange = addGoods(u"A2"_s, u"橙汁"_s, u"CZ"_s, u"99123"_s, juice, 2.0, 9, 0);
        chips = addGoods(u"B1"_s, u"薯片"_s, u"SP"_s, u"12345"_s, snack, 0.0, 3, 0);
    }
    // The browser and file chooser handlers capture the fixture or its test, so they are replaced
    // by empty ones before the fixture is destroyed.
    void TearDown() override
    {
        qv::setBrowser({});
        qv::setFileChooser({});
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Returns the id of the new row. A parent of 0 puts the type on level 1, directly under the
    // root node, which has no row of its own in the table.
    int addType(const QString& name, int parent, const QString& no)
    {
        return qv::db::run(db(), u"insert into S_GoodsType (TypeName, PARENTID, TypeNo) values (?, ?, ?)"_s,
                           {name, parent, no})
            .lastInsertId()
            .toInt();
    }
    // LastPrice is 2 for every goods written here, while the cost parameter goes to BuyNowPrice.
    // The stock value follows LastPrice: 可乐 with stock 5 and cost 3 is worth 5 x 2 = 10, not 15.
    int addGoods(const QString& no, const QString& name, const QString& py, const QString& bar, int type, double cost,
                 double stock, double risky)
    {
        return qv::db::run(db(),
                           u"insert into S_GoodsLib (GoodsNo, GoodsName, GOODSPY, GoodsBar, GoodsTypeId, BuyNowPrice, "
                           u"GoodsStock, riskyStock, LastPrice) values (?, ?, ?, ?, ?, ?, ?, ?, 2)"_s,
                           {no, name, py, bar, type, cost, stock, risky})
            .lastInsertId()
            .toInt();
    }
    static qv::grid::GridView* grid(QWidget* w) { return qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid"); }
    static QTreeView* tree(QWidget* w) { return qvtest::child<QTreeView>(w, "TV_ClassLevel"); }
    static QModelIndex rootNode(QWidget* w) { return tree(w)->model()->index(0, 0); }
    // Every node of the tree in the order shown, each with its parent before it.
    static QModelIndexList allNodes(QWidget* w)
    {
        QModelIndexList out;
        const QAbstractItemModel* m = tree(w)->model();
        // Kept in a std::function because the lambda has to call itself by name. Each node is
        // appended before the walk goes down into it, which puts parents ahead of their children.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& up) {
            for (int r = 0; r < m->rowCount(up); ++r) {
                // a copy: the list grows while the walk goes down
                const QModelIndex i = m->index(r, 0, up);
                out << i;
                walk(i);
            }
        };
        walk({});
        return out;
    }
    // Node texts end with a count, as in 饮料(2), so the bare name finds a node whatever its count
    // is. The first match in tree order wins. A missing node marks the test as failed but does not
    // stop it, and the caller gets an invalid index.
    static QModelIndex node(QWidget* w, const QString& startsWith)
    {
        for (const QModelIndex& i : allNodes(w))
            if (i.data().toString().startsWith(startsWith))
                return i;
        ADD_FAILURE() << "no node " << startsWith.toStdString();
        return {};
    }
    // Unlike node(), a missing node is no failure here, so this also serves to check that a node
    // is gone. Passing the count along, as in 果汁(1), checks name and count together.
    static bool hasNode(QWidget* w, const QString& startsWith)
    {
        const QModelIndexList all = allNodes(w);
        return std::any_of(all.begin(), all.end(),
                           [&](const QModelIndex& i) { return i.data().toString().startsWith(startsWith); });
    }
    // Setting the current index does not emit clicked, so the signal is sent by hand. The index is
    // set first, so that a slot reading the current node finds the one clicked.
    static void clickNode(QWidget* w, const QModelIndex& index)
    {
        tree(w)->setCurrentIndex(index);
        emit tree(w)->clicked(index);
    }
    static QStringList shownNames(QWidget* w)
    {
        QStringList out;
        auto* m = grid(w)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->value(r, u"GoodsName"_s).toString();
        return out;
    }
    // Keys typed into the focused control at the given gap, the scanner's tick set to match.
    void scan(TFManGoodsLib* w, QWidget* target, const QString& keys, quint32 gap)
    {
        // The tick reads the member now, which moves only by the given gap per key. The scanner
        // thus sees exact gaps however slowly the machine runs the test.
        w->scanner()->setTick([this] { return now; });
        for (QChar ch : keys) {
            now += gap;
            // The carriage return that ends a code is sent as the Return key, the rest as typed
            // characters.
            if (ch == u'\r')
                QTest::keyClick(target, Qt::Key_Return);
            else
                QTest::keyClicks(target, QString(ch));
        }
        QCoreApplication::processEvents();
    }
    // The clock of the simulated scans. Tests add 1000 before a scan so that its first key comes
    // long after anything earlier, while the keys within it are only 8 or 10 apart.
    quint32 now = 100000;
    int drink = 0, juice = 0, snack = 0, cola = 0, orange = 0, chips = 0;
    QStringList opened;
};

TEST_F(GoodsLibTest, TreeClicksListTheTypeWithItsChildrenAndAddNeedsAType)
{
    qv::ui::Modal<TFManGoodsLib> w(nullptr);
    // counts in the node texts: a level-1 type adds its children's goods
    EXPECT_EQ(rootNode(w.get()).data().toString(), u"所有商品类别(3)"_s);
    EXPECT_TRUE(hasNode(w.get(), u"饮料(2)"_s));
    EXPECT_TRUE(hasNode(w.get(), u"果汁(1)"_s));
    EXPECT_EQ(shownNames(w.get()), QStringList{}); // empty until a click or a search
    struct Case {
        QString node;
        QStringList names;
        int typeId;
    } cases[] = {
        {u"饮料"_s, {u"可乐"_s, u"橙汁"_s}, drink},
        {u"果汁"_s, {u"橙汁"_s}, juice},
        {u"所有商品类别"_s, {u"可乐"_s, u"橙汁"_s, u"薯片"_s}, -1},
    };
    // The root has to stay the last case: the refusal checked after the loop relies on it still
    // being the chosen node, with -1 as its type id.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node.toStdString());
        clickNode(w.get(), node(w.get(), c.node));
        EXPECT_EQ(shownNames(w.get()), c.names);
        EXPECT_EQ(w->chosenTypeId(), c.typeId);
        EXPECT_EQ(qvtest::child<QLabel>(w.get(), "lblCount")->text(), u"记录数："_s + QString::number(c.names.size()));
    }
    // the root chosen: "新增" refuses
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_add")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请先选择商品类别"_s});
    EXPECT_EQ(boxes->calls().front().icon, qv::MbIcon::Warning);
}

// The tree's model over a read tree: shape, keys, counts again, a node taken out; the
// indexes a view keeps stay right while rows above them go.
TEST_F(GoodsLibTest, TheTypeTreeModelFollowsItsTree)
{
    qv::goods::TypeTreeModel m;
    // The tester checks the model's signals and indexes on every change and aborts at the first
    // breach, so setTree, removeNode and setCounts are all under test even where no line below
    // looks. Declared after the model, it is destroyed before it.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int early = addType(u"杂货"_s, 0, u"0"_s); // sorted before 饮料, no children
    // A second goods in 果汁 makes its count 2, that of 饮料 3 (可乐, 橙汁, 牙刷) and that of the root 4,
    // which tells these counts apart from those of the plain fixture.
    addGoods(u"C1"_s, u"牙刷"_s, {}, {}, juice, 1, 1, 0);
    m.setTree(qv::goods::loadTypeTree(db()));
    const QModelIndex root = m.index(0, 0);
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(root.data().toString(), u"所有商品类别(4)"_s);
    EXPECT_EQ(root.data(qv::goods::TypeTreeModel::KeyRole).toInt(), 0);
    QStringList top;
    for (int r = 0; r < m.rowCount(root); ++r)
        top << m.index(r, 0, root).data().toString();
    EXPECT_EQ(top, (QStringList{u"杂货(0)"_s, u"饮料(3)"_s, u"零食(1)"_s}));
    // Persistent, because a plain QModelIndex is not adjusted when rows are removed and could not
    // be used after removeNode.
    const QPersistentModelIndex juiceNode = m.indexOfType(juice);
    ASSERT_TRUE(juiceNode.isValid());
    EXPECT_EQ(juiceNode.data().toString(), u"果汁(2)"_s);
    EXPECT_EQ(juiceNode.parent(), m.indexOfType(drink));
    EXPECT_TRUE(m.flags(juiceNode) & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(m.indexOfType(99999).isValid());

    // a node with children stays; a childless one above goes, the kept index follows
    EXPECT_FALSE(m.removeNode(m.indexOfType(drink)));
    // 杂货 is row 0 under the root, so 饮料 moves from row 1 to row 0. The kept 果汁 index does not
    // change its own row, but its parent must now be found at the new one.
    ASSERT_TRUE(m.removeNode(m.indexOfType(early)));
    EXPECT_EQ(m.rowCount(root), 2);
    ASSERT_TRUE(juiceNode.isValid());
    EXPECT_EQ(juiceNode.data().toString(), u"果汁(2)"_s);
    EXPECT_EQ(juiceNode.parent().data().toString(), u"饮料(3)"_s);
    EXPECT_EQ(m.typeIdAt(juiceNode), juice);

    // new counts by id; a type added meanwhile does not change the shape shown
    qv::db::run(db(), u"update S_GoodsLib set GoodsTypeId = ? where GoodsNo = 'C1'"_s, {snack});
    addType(u"文具"_s, 0, u"9"_s);
    // With 牙刷 moved from 果汁 to 零食, the counts go from 2 to 1 for 果汁, from 3 to 2 for 饮料 and from 1
    // to 2 for 零食, while the root stays at 4. The new type 文具 is in the tree passed in but gets no
    // node.
    m.setCounts(qv::goods::loadTypeTree(db()));
    EXPECT_EQ(root.data().toString(), u"所有商品类别(4)"_s);
    EXPECT_EQ(juiceNode.data().toString(), u"果汁(1)"_s);
    EXPECT_EQ(m.indexOfType(drink).data().toString(), u"饮料(2)"_s);
    EXPECT_EQ(m.indexOfType(snack).data().toString(), u"零食(2)"_s);
    EXPECT_EQ(m.rowCount(root), 2);
}

// Adding, deleting and moving through the window's menus: the tree read again or put
// right in place, the node concerned current and its goods listed.
TEST_F(GoodsLibTest, TypeUpkeepAndMovesKeepTheTreeRight)
{
    qv::ui::Modal<TFManGoodsLib> w(nullptr);
    auto trigger = [&](const char* name) { qvtest::child<QAction>(w.get(), name)->trigger(); };
    auto current = [&] { return tree(w.get())->currentIndex().data().toString(); };

    // a type added under the level-1 type chosen: the tree read again, fully open, the new node clicked
    clickNode(w.get(), node(w.get(), u"零食"_s));
    // The menu action opens a modal dialog and returns only when that is closed, so the dialog has
    // to be filled in from a timer that fires in its own event loop. The timer must be set before
    // the action is triggered.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TFNewEditGoodsType*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(qvtest::child<QComboBox>(dlg, "cbParent")->currentText(), u"零食"_s);
        qvtest::child<QLineEdit>(dlg, "edtName")->setText(u"坚果"_s);
        qvtest::child<QLineEdit>(dlg, "edtNo")->setText(u"4"_s);
        qvtest::child<QPushButton>(dlg, "BB_OK")->click();
    });
    trigger("N_addType");
    const int nuts = qv::db::scalar(db(), u"select GoodsTypeId from S_GoodsType where TypeName = '坚果'"_s).toInt();
    EXPECT_EQ(current(), u"坚果(0)"_s);
    EXPECT_EQ(tree(w.get())->currentIndex().parent().data().toString(), u"零食(1)"_s);
    EXPECT_EQ(w->chosenTypeId(), nuts);
    EXPECT_EQ(shownNames(w.get()), QStringList{});
    // Reads as: a node either has no children or is expanded. Reading the tree again resets the
    // view, which would otherwise leave the nodes closed.
    for (const QModelIndex& i : allNodes(w.get()))
        EXPECT_TRUE(!tree(w.get())->model()->hasChildren(i) || tree(w.get())->isExpanded(i))
            << i.data().toString().toStdString();

    // a type with children is refused and stays; the empty one goes from the tree
    clickNode(w.get(), node(w.get(), u"饮料"_s));
    boxes->expect();
    trigger("N_deleteType");
    EXPECT_EQ(boxes->texts(), QStringList{u"该商品类别下有子类别，不能删除！"_s});
    EXPECT_TRUE(hasNode(w.get(), u"饮料(2)"_s));
    clickNode(w.get(), node(w.get(), u"坚果"_s));
    // Drops the refusal recorded above, so that the texts compared next are just the question and
    // the closing message of this deletion.
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    trigger("N_deleteType");
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要删除类别：坚果　吗？"_s, u"删除完成。"_s}));
    EXPECT_FALSE(hasNode(w.get(), u"坚果"_s));
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_GoodsType where GoodsTypeId = ?"_s, {nuts}).toInt(), 0);
    EXPECT_EQ(allNodes(w.get()).size(), 4); // the root, 饮料, 果汁, 零食

    // the cola moved to 零食: that node current, its goods listed, the counts again
    clickNode(w.get(), node(w.get(), u"饮料"_s));
    ASSERT_EQ(shownNames(w.get()).value(0), u"可乐"_s);
    // The move acts on the rows of the list, not on the tree node, so the row of 可乐 has to be made
    // current before the action is triggered.
    grid(w.get())->setCurrentRow(0);
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TFSelectGoodsType*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* t = qvtest::child<QTreeWidget>(dlg, "TV_ClassLevel");
        // The nodes in this dialog carry the bare type name without a count, so an exact match
        // works here where the window's own tree needs a prefix.
        const auto found = t->findItems(u"零食"_s, Qt::MatchRecursive | Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        emit t->itemDoubleClicked(found.front(), 0);
    });
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    trigger("N_move");
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要将选择的商品转移到商品类别：零食 吗？"_s, u"操作完成！"_s}));
    // Moving one goods takes 零食 from 1 to 2 and 饮料 from 2 to 1. The root keeps 3, since nothing
    // was added or deleted.
    EXPECT_EQ(current(), u"零食(2)"_s);
    EXPECT_EQ(w->chosenTypeId(), snack);
    EXPECT_EQ(shownNames(w.get()), (QStringList{u"可乐"_s, u"薯片"_s}));
    EXPECT_TRUE(hasNode(w.get(), u"饮料(1)"_s));
    EXPECT_EQ(rootNode(w.get()).data().toString(), u"所有商品类别(3)"_s);
}

TEST_F(GoodsLibTest, SearchBoxesAndTheListModel)
{
    qv::ui::Modal<TFManGoodsLib> w(nullptr);
    QAbstractItemModelTester tester(grid(w.get())->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // What the cases pin down: a barcode is matched by its end, so 123 finds 99123 but not 12345;
    // a name is matched by a part of it; and the number search ignores case, a finding both A1 and
    // A2.
    struct Case {
        const char* box;
        QString text;
        QStringList names;
    } cases[] = {
        {"edtGoodsBar", u"123"_s, {u"橙汁"_s}}, // 99123, not 12345
        {"E_name", u"汁"_s, {u"橙汁"_s}},
        {"E_No", u"a"_s, {u"可乐"_s, u"橙汁"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // Each case is to search by its own box alone, without the text left by the case before.
        qvtest::child<QPushButton>(w.get(), "btnClear")->click();
        qvtest::child<QLineEdit>(w.get(), c.box)->setText(c.text);
        qvtest::child<QPushButton>(w.get(), "btnSearch")->click();
        EXPECT_EQ(shownNames(w.get()), c.names);
    }
    // the two check boxes exclude each other and search at once
    qvtest::child<QPushButton>(w.get(), "btnClear")->click();
    auto* risk = qvtest::child<QCheckBox>(w.get(), "chkShowRisk");
    auto* have = qvtest::child<QCheckBox>(w.get(), "chkShowHaveGoods");
    // All three goods have stock, so this filter hides none of them and the count stays 3.
    have->click();
    EXPECT_EQ(shownNames(w.get()).size(), 3);
    // Only 可乐 remains: its stock of 5 has come down to its warning level of 5, so equality already
    // counts as low. The other two have stock 9 and 3 over a level of 0.
    risk->click();
    EXPECT_FALSE(have->isChecked());
    EXPECT_EQ(shownNames(w.get()), QStringList{u"可乐"_s});
    // colours: warning 5 at stock 5 red, no cost green, else plain
    qvtest::child<QPushButton>(w.get(), "btnClear")->click();
    risk->click();
    qvtest::child<QPushButton>(w.get(), "btnClear")->click();
    auto* m = grid(w.get())->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // Where the model gives no colour the value converts to an invalid QColor, and the view draws
    // the row in its normal text colour.
    EXPECT_FALSE(m->index(1, 0).data(Qt::ForegroundRole).value<QColor>().isValid());
    EXPECT_EQ(m->index(2, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
    // the stock's value at the purchase price
    EXPECT_DOUBLE_EQ(m->value(0, u"stockMoney"_s).toDouble(), 10.0);
}

TEST_F(GoodsLibTest, AScanWhileThePinyinBoxHasTheFocusPicksTheRowAndLeavesTheBox)
{
    PickOwner owner;
    QPointer<TFManGoodsLib> w = owner.watch(new TFManGoodsLib(&owner));
    // The window must outlive its closing, since picked(), isVisible() and result() are read
    // afterwards. It is therefore deleted by hand at the end of the test.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    auto* py = qvtest::child<QComboBox>(w.data(), "E_GoodsPY");
    py->setFocus();
    QCoreApplication::processEvents();
    py->setEditText(u"K"_s);
    now += 1000;
    // The keys go to the box that has the focus, yet the box must end up with just the K typed
    // before. The code has to land in the barcode box, where it matches 可乐 exactly, so the row is
    // picked and the window accepted.
    scan(w.data(), py->lineEdit(), u"6901234567890\r"_s, 10);
    EXPECT_EQ(py->currentText(), u"K"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w.data(), "edtGoodsBar")->text(), u"6901234567890"_s);
    EXPECT_EQ(owner.ids, QStringList{QString::number(cola)});
    EXPECT_TRUE(w->picked());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    delete w.data();
}

TEST_F(GoodsLibTest, ScannedCodesAgainstTheList)
{
    addGoods(u"C1"_s, u"短码"_s, {}, u"123"_s, snack, 1, 1, 0);
    const int shortCode = qv::db::scalar(db(), u"select GoodsLibId from S_GoodsLib where GoodsBar = '123'"_s).toInt();
    // Two goods share the code 777, so a scan of it has no single answer: the window must report
    // that and pick neither.
    addGoods(u"C2"_s, u"双一"_s, {}, u"777"_s, snack, 1, 1, 0);
    addGoods(u"C3"_s, u"双二"_s, {}, u"777"_s, snack, 1, 1, 0);
    struct Case {
        QString code;
        QStringList boxes;  // texts shown
        QStringList picked; // hand-backs
    } cases[] = {
        {u"123"_s, {}, {QString::number(shortCode)}}, // 99123 ends with it too: the exact one wins
        {u"777"_s, {u"存在多条记录！"_s}, {}},
        {u"000"_s, {u"记录不存在！"_s}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // A fresh owner and window for each case, so that no pick or text carries over. The owner
        // is declared first and so outlives the window that reports to it.
        PickOwner owner;
        qv::ui::Modal<TFManGoodsLib> w(&owner);
        owner.watch(w.get());
        w->show();
        auto* name = qvtest::child<QLineEdit>(w.get(), "E_name");
        name->setFocus();
        boxes->clear();
        boxes->expect(int(c.boxes.size()));
        now += 1000;
        scan(w.get(), name, c.code + u"\r"_s, 8);
        EXPECT_EQ(boxes->texts(), c.boxes);
        EXPECT_EQ(owner.ids, c.picked);
        // Whether the scan picked a row or ended in a message, none of its digits may stay in the
        // name box that had the focus.
        EXPECT_EQ(qvtest::child<QLineEdit>(w.get(), "E_name")->text(), QString());
    }
}

TEST_F(GoodsLibTest, APickerHandsItsPickBack)
{
    {
        // name, number and size go with it (the month statistics' boxes)
        PickOwner owner;
        qv::ui::Modal<TFManGoodsLib> w(&owner);
        owner.watch(w.get());
        // The exact number leaves 橙汁 as the only row, so row 0 in the double click below is
        // certain to be it.
        w->DoGoodsQuery({.exactNo = u"A2"_s});
        emit grid(w.get())->rowDoubleClicked(0);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->pickedGoods().name, u"橙汁"_s);
        EXPECT_EQ(w->pickedGoods().no, u"A2"_s);
        EXPECT_TRUE(w->picked());
    }
    {
        // Enter in the list picks the current row
        PickOwner owner;
        qv::ui::Modal<TFManGoodsLib> w(&owner);
        owner.watch(w.get());
        w->DoGoodsQuery({});
        // Moves the current row away from the first one. That the pick is then 薯片 and not 可乐 shows
        // that Enter takes the current row.
        w->MyLocateRec(u"B1"_s);
        w->show();
        QTest::keyClick(grid(w.get())->view(), Qt::Key_Return);
        EXPECT_EQ(owner.ids, QStringList{QString::number(chips)});
    }
    {
        // the close box: Cancel, no hand-back
        PickOwner owner;
        QPointer<TFManGoodsLib> w = owner.watch(new TFManGoodsLib(&owner));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->DoGoodsQuery({});
        w->show();
        w->close();
        EXPECT_EQ(w->result(), QDialog::Rejected);
        EXPECT_TRUE(owner.ids.isEmpty());
        delete w.data();
    }
}

TEST_F(GoodsLibTest, TheOpenerReturnsThePickOnlyAfterAPick)
{
    ASSERT_TRUE(qv::hasOpener<qv::OpenGoodsLibrary>());
    QWidget owner;
    // Both rounds open with the same filter, where cz finds the stored CZ, so a row is there to
    // pick each time. In the second round the window is closed instead, and the result must then
    // say picked false, id -1 and an empty name.
    for (bool pick : {true, false}) {
        SCOPED_TRACE(pick);
        // openWindow does not return before the modal window is closed, so the timer set
        // beforehand acts on the window from inside its event loop.
        QTimer::singleShot(0, [pick] {
            auto* w = qobject_cast<TFManGoodsLib*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(grid(w)->model()->rowCount(), 1);
            if (pick)
                emit grid(w)->rowDoubleClicked(0);
            else
                w->close();
        });
        const auto r =
            qv::openWindow(qv::OpenGoodsLibrary{.filter = qv::GoodsFilter{.exactPy = u"cz"_s}, .picker = true}, &owner);
        EXPECT_EQ(r.picked, pick);
        EXPECT_EQ(r.goodsLibId, pick ? orange : -1);
        EXPECT_EQ(r.goodsName, pick ? u"橙汁"_s : QString());
    }
}

TEST_F(GoodsLibTest, DeletingThreeMarkedRowsWhereTheSecondWasSold)
{
    // One sales row is enough to protect 橙汁 from deletion.
    qv::db::run(db(), u"insert into S_SaleSlave (SaleNo, GoodsLibId) values ('S1', ?)"_s, {orange});
    qv::ui::Modal<TFManGoodsLib> w(nullptr);
    w->DoGoodsQuery({});
    grid(w.get())->selectAllRows();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_delete")->click();
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要删除所选记录吗？"_s, u"橙汁 已经有销售记录，不能删除！"_s}));
    // The refusal for the second row does not stop the rest: 可乐 before it and 薯片 after it are both
    // deleted, and the root count falls from 3 to 1.
    EXPECT_EQ(shownNames(w.get()), QStringList{u"橙汁"_s});
    EXPECT_EQ(rootNode(w.get()).data().toString(), u"所有商品类别(1)"_s);
}

TEST_F(GoodsLibTest, TypeDialogRefusesToNestATypeWithChildren)
{
    qv::goods::TypeRecord t{drink, 0, u"饮料"_s, u"1"_s};
    qv::ui::Modal<TFNewEditGoodsType> d(nullptr, u"修改商品类别"_s, t);
    auto* parent = qvtest::child<QComboBox>(d.get(), "cbParent");
    QStringList offered;
    // 果汁 is not offered as a parent because it is itself on level 2; only the root and the other
    // level-1 types can take a type.
    for (int i = 0; i < parent->count(); ++i)
        offered << parent->itemText(i);
    EXPECT_EQ(offered, (QStringList{u"根目录"_s, u"零食"_s})); // not itself
    // Index 1 is 零食. Putting 饮料 under it would push its child 果汁 down to a third level, which is
    // what the dialog refuses.
    parent->setCurrentIndex(1);
    boxes->expect();
    qvtest::child<QPushButton>(d.get(), "BB_OK")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"该商品类别下有子类别，不能移到其它类别下！"_s});
    EXPECT_EQ(boxes->calls().front().icon, qv::MbIcon::Warning);
    // The refusal must come before any write: the stored parent is still 0, and the dialog has not
    // been accepted.
    EXPECT_EQ(qv::db::scalar(db(), u"select PARENTID from S_GoodsType where GoodsTypeId = ?"_s, {drink}).toInt(), 0);
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(GoodsLibTest, WithoutRightL6PricesStayHiddenAfterASavedLayoutAndOutOfTheExport)
{
    {
        // a layout saved while every column showed
        qv::ui::Modal<TFManGoodsLib> w(nullptr);
        qv::IniFile ini(path(u"GLGoodsLib.ini"_s));
        ASSERT_TRUE(grid(w.get())->saveLayout(ini, u"SecDefault"_s));
    }
    // True is the restricting value: with it set, the price columns are hidden. It is set only
    // after the first window has saved its layout with all columns showing, and before the second
    // window is made, so the saved layout and the restriction meet there.
    dm->L[6] = true;
    qv::ui::Modal<TFManGoodsLib> w(nullptr);
    auto* g = grid(w.get());
    for (const char* f : {"LastPrice", "BuyNowPrice", "stockMoney"})
        EXPECT_FALSE(g->isColumnVisible(g->model()->columnOf(QLatin1StringView(f)))) << f;
    // The retail price is not covered by the restriction and stays visible, in the list as in the
    // exported file.
    EXPECT_TRUE(g->isColumnVisible(g->model()->columnOf(u"GoodsPrice"_s)));
    EXPECT_FALSE(qvtest::child<QAction>(w.get(), "N_split")->isVisible());
    w->DoGoodsQuery({});
    // Answers the file question with a path in the test folder, so that no real dialog opens and
    // the export can be read back below.
    qv::setFileChooser([this](QWidget*, const qv::FileQuestion&) { return qv::FileChoice{path(u"goods.txt"_s), {}}; });
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_export")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"导出完成"_s});
    QFile f(path(u"goods.txt"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(u"零售单价"_s));
    EXPECT_TRUE(text.contains(u"可乐"_s));
    for (const QString& title : {u"进货单价"_s, u"成本单价"_s, u"库存金额"_s})
        EXPECT_FALSE(text.contains(title)) << title.toStdString();
    EXPECT_TRUE(opened.isEmpty()); // a text file is not opened
}

TEST_F(GoodsLibTest, TheMenusFollowListAndTree)
{
    qv::ui::Modal<TFManGoodsLib> w(nullptr);
    // the batch edit and the import are built: their buttons work
    for (const char* b : {"btnBatch", "BB_import"}) {
        auto* button = qvtest::child<QPushButton>(w.get(), b);
        EXPECT_TRUE(button->isEnabled()) << b;
        EXPECT_TRUE(button->toolTip().isEmpty()) << b;
    }
    auto* menu = qvtest::child<QMenu>(w.get(), "PM_Goods");
    auto* treeMenu = qvtest::child<QMenu>(w.get(), "PM_LibType");
    auto enabled = [&](QMenu* m, const char* name) { return qvtest::child<QAction>(m, name)->isEnabled(); };
    // an empty list: change, delete and the details off
    emit tree(w.get())->customContextMenuRequested({1, 1});
    // The request pops a menu up, and an open popup would keep taking the input. The enabled
    // states can still be read once it is hidden.
    menu->hide();
    treeMenu->hide();
    for (const char* a : {"N_edit", "N_delete", "N_saleDetail", "N_buyDetail", "N_monthStat"})
        EXPECT_FALSE(enabled(menu, a)) << a;
    EXPECT_TRUE(enabled(menu, "N_add"));
    EXPECT_TRUE(enabled(menu, "N_split")); // the split rules need no goods row
    EXPECT_FALSE(enabled(treeMenu, "N_editType")); // the root is chosen
    // This click does two things the next checks need: it chooses a type that can be edited or
    // deleted, and it fills the list with two goods.
    clickNode(w.get(), node(w.get(), u"饮料"_s));
    emit tree(w.get())->customContextMenuRequested({1, 1});
    treeMenu->hide();
    EXPECT_TRUE(enabled(menu, "N_edit"));
    EXPECT_TRUE(enabled(menu, "N_delete"));
    EXPECT_TRUE(enabled(menu, "N_saleDetail"));
    EXPECT_TRUE(enabled(treeMenu, "N_editType"));
    EXPECT_TRUE(enabled(treeMenu, "N_deleteType"));
    // "显示库存汇总" shows the sums and goes
    qvtest::child<QAction>(menu, "N_showSum")->trigger();
    EXPECT_FALSE(qvtest::child<QAction>(menu, "N_showSum")->isVisible());
    // 14.00 is 5 + 9, the stock of 可乐 and 橙汁. The sum covers the rows listed for 饮料, not the 17 of
    // the whole library.
    EXPECT_EQ(grid(w.get())->footerText(u"GoodsStock"_s), u"14.00"_s);
}

TEST_F(GoodsLibTest, TheCostQuestionWritesTheSetting)
{
    qv::goods::writeProfitChk(folder(), false);
    // No has to come before Yes. It leaves the setting false, so the second window asks again;
    // after a Yes the setting is true and no further question would appear.
    for (auto [answer, stored] : {std::pair{qv::MbResult::No, false}, std::pair{qv::MbResult::Yes, true}}) {
        boxes->clear();
        boxes->answer(answer);
        qv::ui::Modal<TFManGoodsLib> w(nullptr);
        EXPECT_TRUE(boxes->texts().isEmpty()) << "no box before the window is up";
        w->show();
        QCoreApplication::processEvents();
        // The 1 is the number of goods without cost, here only 薯片.
        EXPECT_EQ(boxes->texts(), QStringList{qv::goods::noCostQuestion(1)});
        EXPECT_EQ(qv::goods::readProfitChk(folder()), stored);
    }
}

// Pictures for the eye (saved only with $QUORVIA_SHOT_DIR).
// The stock totals under the list show every digit at the sizes the library opens
// with, a seven-digit stock and an eight-digit stock value included.
TEST_F(GoodsLibTest, TheStockTotalsShowEveryDigit)
{
    // with the three goods of the fixture: stock 1,474,620, value 37,786,300
    qv::db::run(db(), u"insert into S_GoodsLib (GoodsNo, GoodsName, GoodsTypeId, GoodsStock, LastPrice) values "
                      u"('C1', '大桶水', ?, 1474602, 25), ('C2', '样品', ?, 1, 921216)"_s,
                {snack, snack});
    // The default QSize is invalid and stands for the size the window opens with, so no resize is
    // done in that round.
    for (const QSize size : {QSize(), QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        qv::ui::Modal<TFManGoodsLib> w(nullptr);
        w->ShowStockGroup();
        clickNode(w.get(), rootNode(w.get()));
        if (size.isValid())
            w->resize(size);
        w->show();
        QCoreApplication::processEvents();
        auto* g = grid(w.get());
        auto* footer = static_cast<qv::grid::FooterStrip*>(qvtest::child<QWidget>(w.get(), "DBGE_list_footer"));
        // The fixture adds stock 17 at price 2. The stock is 1474602 + 1 + 17 = 1474620, and the
        // value is 1474602 x 25 + 921216 + 34 = 37786300.
        const struct {
            const char* field;
            QString total;
        } totals[] = {{"GoodsStock", u"1474620.00"_s}, {"stockMoney", u"37786300.00"_s}};
        for (const auto& t : totals) {
            const int col = g->model()->columnOf(QLatin1StringView(t.field));
            // Three separate checks: the sum itself, the text the footer really shows for it, and
            // a column wide enough for that text in the footer's font. A correct sum alone would
            // not reveal a cut-off number.
            EXPECT_EQ(g->footerText(QLatin1StringView(t.field)), t.total);
            EXPECT_EQ(footer->shownText(col), t.total) << t.field;
            EXPECT_GE(g->view()->columnWidth(col), footer->fontMetrics().horizontalAdvance(t.total)) << t.field;
        }
        if (!size.isValid())
            qvtest::shot(w.get(), "goods_library_totals");
    }
}

TEST_F(GoodsLibTest, Pictures)
{
    // Mixes the row states for the picture: odd numbers go to 饮料 and even ones to 零食, every third
    // has no cost, and every fourth has a warning level of 20, above its stock of at most 12.
    for (int i = 1; i <= 12; ++i)
        addGoods(u"G%1"_s.arg(i, 3, 10, QChar(u'0')), u"商品%1号 精装"_s.arg(i), {}, u"69000%1"_s.arg(i), i % 2 ? drink : snack,
                 i % 3 ? 4.5 : 0.0, i, i % 4 ? 0 : 20);
    {
        qv::ui::Modal<TFManGoodsLib> w(nullptr);
        w->ShowStockGroup();
        clickNode(w.get(), rootNode(w.get()));
        w->show();
        qvtest::shot(w.get(), "goods_library");
    }
    QWidget owner;
    owner.resize(800, 500);
    owner.show();
    qv::ui::Modal<TFManGoodsLib> w(&owner);
    w->DisMultRows();
    // Only the twelve goods added above have 精装 in their names, so the fixture's three are left
    // out of this picture.
    qvtest::child<QLineEdit>(w.get(), "E_name")->setText(u"精装"_s);
    w->btnSearchClick();
    w->show();
    qvtest::shot(w.get(), "goods_picker");
}

// The goods list and its type tree follow goods and types written by SQL on the
// program's connection (another window, a worker), each write in a transaction: the
// rows and the counts in the tree as stored after the commit.
TEST_F(GoodsLibTest, TheListAndTheTreeFollowGoodsWrittenElsewhere)
{
    qv::ui::Modal<TFManGoodsLib> w(nullptr);
    // With the root chosen every type is listed, so a goods moved to another type stays in the
    // list and only the tree counts change.
    clickNode(w.get(), rootNode(w.get()));
    ASSERT_EQ(shownNames(w.get()), (QStringList{u"可乐"_s, u"橙汁"_s, u"薯片"_s}));
    // The writes build on one another, so their order matters and each row expects the effects of
    // those before it. 零食 goes from 1 to 0 when 薯片 is deleted, to 1 with 饼干 and to 2 with 橙汁, and
    // keeps the 2 under its new name 小食.
    const struct {
        const char* what;
        QString sql;
        int param;
        QStringList names;
        QString node; // a node of the tree then, with its count
    } writes[] = {
        {"renamed", u"update S_GoodsLib set GoodsName = '百事可乐' where GoodsLibId = ?"_s, cola,
         {u"百事可乐"_s, u"橙汁"_s, u"薯片"_s}, u"饮料(2)"_s},
        {"deleted", u"delete from S_GoodsLib where GoodsLibId = ?"_s, chips, {u"百事可乐"_s, u"橙汁"_s},
         u"零食(0)"_s},
        {"added", u"insert into S_GoodsLib (GoodsNo, GoodsName, GoodsTypeId) values ('C1', '饼干', ?)"_s, snack,
         {u"百事可乐"_s, u"橙汁"_s, u"饼干"_s}, u"零食(1)"_s},
        {"moved to another type", u"update S_GoodsLib set GoodsTypeId = ? where GoodsName = '橙汁'"_s, snack,
         {u"百事可乐"_s, u"橙汁"_s, u"饼干"_s}, u"零食(2)"_s},
        {"its type renamed", u"update S_GoodsType set TypeName = '小食' where GoodsTypeId = ?"_s, snack,
         {u"百事可乐"_s, u"橙汁"_s, u"饼干"_s}, u"小食(2)"_s},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.what);
        // Nothing is clicked or searched between the write and the checks, so the window has to
        // refresh itself on the change alone.
        qvtest::writeElsewhere(db(), {c.sql}, {c.param});
        EXPECT_EQ(shownNames(w.get()), c.names);
        EXPECT_TRUE(hasNode(w.get(), c.node));
    }
}

} // namespace
