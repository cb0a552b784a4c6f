// The save of the sale entry as the user drives it (the checks and their boxes, the
// saved state, the change calculator, a failure that keeps the sale), the delete of
// a saved line, and the line editor of a saved sale.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "GoodsOpenings.h"
#include "LineGrid.h"
#include "LoadedRow.h"
#include "ModiSaleDetail.h"
#include "Openings.h"
#include "RetailConfig.h"
#include "SaleLines.h"
#include "SaleSave.h"
#include "SecondCounter.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace qv::sales;

namespace {

// The other counter: its line editor changes a saved sale line's quantity, the
// amount with it ("line id|quantity").
const qvtest::CounterEditAdder kOtherSaleQuantity{"sale line quantity", [](const QSqlDatabase& db, const QString& arg) {
    // Runs at the load stage: the line is read as it stands now and kept by value. The id must
    // belong to a stored line, since the result is dereferenced directly.
    const QStringList a = arg.split(u'|');
    const auto loaded = saleLineEntryOf(*loadSaleLine(db, a.value(0).toInt()));
    // Runs at the save stage, perhaps after others have written. Both the loaded state and the
    // edited copy go to changeSaleLine, which can thus tell what this counter changed from what it
    // merely read.
    return std::function<void()>([db, loaded, a] {
        auto e = loaded;
        e.amount = a.value(1).toDouble();
        e.money = e.amount * e.price;
        changeSaleLine(db, a.value(0).toInt(), loaded, e, QDateTime(QDate(2026, 12, 14), QTime(9, 20)));
    });
}};

// Fixture that drives the real sale window against a test database. Message boxes are announced
// through boxes->expect() before the action that raises them and compared through boxes->texts()
// afterwards; amounts are checked in the fields and in the tables.
class SaleSaveWindowTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Sale numbers begin with the day, so the fixed clock is what makes 202612140001
        // predictable. It has to be set before a window opens and previews its number.
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 15, 0)));
        // Retail 10, wholesale 8, cost 6, one point, stock 100: a pen sold at retail earns 4. The
        // ink below has a null cost on purpose, which triggers the cost warning.
        pen = addGoods(u"A001"_s, u"钢笔"_s, 10, 8, 6, 1, 100);
        ink = addGoods(u"A002"_s, u"墨水"_s, 5, 4, QVariant(), 0, 50);
        customer = run(u"insert into S_CustomInfo (CustomName, MyInt1, NowPoint, TotalPoint) values ('甲', 0, 10, 20)"_s)
                       .lastInsertId()
                       .toInt();
        // Stands in for the customer list: it records the request and returns an empty result, as
        // if the user had picked nobody.
        qv::registerOpener<qv::OpenCustomerList>([this](QWidget*, const qv::OpenCustomerList& o) {
            customerPicks.push_back(o);
            return qv::OpenCustomerList::Result{};
        });
    }
    void TearDown() override
    {
        // The hook outlives the window, so it is taken off here even when a test stopped before
        // doing so itself; a throwing hook would otherwise break the saves of later tests.
        setSaveStepHook(nullptr);
        // The QPointer is null if the window has already been deleted, which avoids a second
        // delete. The window goes before the base class takes down the database.
        if (w) {
            w->hide();
            delete w.data();
        }
        // The opener registered in SetUp captures this fixture and must not outlive it.
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(dm->ADOConn(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(dm->ADOConn(), sql, p); }
    int addGoods(const QString& no, const QString& name, double retail, double whole, const QVariant& cost,
                 double points, double stock)
    {
        // The values follow the column list, in which points come before cost, unlike the
        // parameters. The fixed StrDef1 is the 大号 that appears after the name in the cost warning.
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, GoodsPrice, RealDef1, "
                   u"DaySale, GoodsPoint, BuyNowPrice, GoodsStock, SaleAmount, StrDef1) "
                   u"values (1, ?, ?, '支', ?, ?, 0, ?, ?, ?, 0, '大号')"_s,
                   {no, name, retail, whole, points, cost, stock})
            .lastInsertId()
            .toInt();
    }
    double stock(int goods) { return one(u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {goods}).toDouble(); }
    // An empty customId opens a sale without a customer.
    void open(const QString& customId)
    {
        w = new TFEditGoodsSale;
        w->SaleAppend(customId);
        grid = qvtest::child<qv::grid::LineGrid>(w.data(), "DBGE_Slave_grid");
        w->show();
    }
    void putLine(int row, int goods, double q)
    {
        // Appends lines until the row exists, so rows can be filled in any order; a row skipped
        // this way stays empty and would block the save.
        while (grid->model()->lineCount() <= row)
            grid->model()->appendLine();
        w->lines()->setGoods(row, *loadSaleGoods(dm->ADOConn(), goods), q);
    }
    QPushButton* button(const char* name) const { return qvtest::child<QPushButton>(w.data(), name); }
    QString text(const char* name) const { return qvtest::child<QLineEdit>(w.data(), name)->text(); }
    int sales() { return one(u"select count(*) from S_SaleMaster"_s).toInt(); }
    // A saved sale of 3 pens (30, cost 6) and 1 ink (5, no cost), shown in the window.
    QString saveTwoLines()
    {
        open(QString::number(customer));
        putLine(0, pen, 3);
        putLine(1, ink, 1);
        boxes->expect(2); // the ink's missing cost, then "保存完成！"
        EXPECT_TRUE(w->saveSale(false));
        return w->saleNo();
    }

    // The window owns the grid, so the plain pointer below is good only while w is set; open()
    // sets both together.
    QPointer<TFEditGoodsSale> w;
    qv::grid::LineGrid* grid = nullptr;
    std::vector<qv::OpenCustomerList> customerPicks;
    int pen = -1, ink = -1, customer = -1;
};

// The number shown before the save is a preview. Here it is used up behind the window's back, and
// the save must take the next one and show it.
TEST_F(SaleSaveWindowTest, ASavedSaleShowsItsNumberLinesAndTheChangeCalculator)
{
    // another counter took today's first number since the window previewed it
    open(QString::number(customer));
    EXPECT_EQ(text("DBE_SaleNo"), u"202612140001"_s);
    run(u"insert into S_SaleMaster (SaleNo, SaleMoney) values ('202612140001', 1)"_s);
    putLine(0, pen, 2);
    boxes->expect();
    button("BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(text("DBE_SaleNo"), u"202612140002"_s);
    EXPECT_FALSE(w->isNew());
    EXPECT_FALSE(button("BB_save")->isEnabled());
    EXPECT_TRUE(button("BB_modify")->isEnabled());
    EXPECT_EQ(button("BB_fee")->text(), u"费用(0元)"_s);
    EXPECT_TRUE(grid->model()->isReadOnly());
    ASSERT_EQ(grid->model()->lineCount(), 1);
    // The save writes the new line ids back into the grid; deleting or editing a saved line later
    // depends on them.
    EXPECT_GT(grid->model()->value(0, field::saleSlaveId).toInt(), 0);
    // 2 pens at the retail price of 10; the stock falls from 100 to 98.
    EXPECT_EQ(text("DBE_SaleMoney"), u"20.00"_s);
    EXPECT_DOUBLE_EQ(stock(pen), 98);
    // a sale starts paid: the change calculator is shown
    auto* change = qvtest::child<QWidget>(w.data(), "p_change");
    EXPECT_TRUE(change->isVisible());
    EXPECT_EQ(qvtest::child<QLineEdit>(change, "edtDue")->text(), u"20.00"_s);
    qvtest::child<QLineEdit>(change, "edtGiven")->setText(u"50"_s);
    // Given 50 less the 20 due.
    EXPECT_EQ(qvtest::child<QLineEdit>(change, "edtChange")->text(), u"30.00"_s);
    w->close();
    // If closing deleted the window, w is null and there is no result left to read, so the check
    // then passes by itself.
    EXPECT_EQ(w ? w->result() : QDialog::Accepted, QDialog::Accepted);
}

// The fake customer list returns no choice, so the attempt must end with the sale still new and no
// header stored.
TEST_F(SaleSaveWindowTest, WithoutACustomerThePickerOpensAndNothingIsStored)
{
    open(QString());
    putLine(0, pen, 1);
    boxes->expect(2);
    button("BB_save")->click();
    EXPECT_EQ(boxes->texts(), (QStringList{u"请选择客户！"_s, u"请点击左边蓝色的“客户”选择客户。"_s}));
    ASSERT_EQ(customerPicks.size(), 1u);
    EXPECT_EQ(customerPicks[0].picker, qv::OpenCustomerList::Picker::Customer);
    EXPECT_EQ(sales(), 0);
    EXPECT_TRUE(w->isNew());
}

TEST_F(SaleSaveWindowTest, AnEmptyTrailingLineBlocksTheSave)
{
    open(QString::number(customer));
    putLine(0, pen, 1);
    grid->model()->appendLine();
    boxes->expect();
    button("BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择销售商品！"_s});
    // Rows count from 0, so this is the appended line: the cursor is put where the goods number is
    // missing.
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), colGoodsNo);
    EXPECT_EQ(sales(), 0);
}

// Three attempts on one sale: stopped by an empty line, stopped by a database error, and completed
// with the warning switched off. The warning has to return on the second attempt, and exactly once
// on each of the first two.
TEST_F(SaleSaveWindowTest, TheCostWarningComesOncePerAttemptUnlessProfitChk)
{
    open(QString::number(customer));
    putLine(0, ink, 1);
    grid->model()->appendLine(); // blocks the first attempt after the cost warning
    boxes->expect(2);
    button("BB_save")->click();
    EXPECT_EQ(boxes->texts(),
              (QStringList{u"墨水 大号 的成本单价没有填写，将使利润统计不准确！"_s, u"请选择销售商品！"_s}));
    // the trailing line removed, the warning comes again, once
    grid->model()->removeLine(1);
    boxes->clear();
    // Throws at the step named "header" and lets the others pass. The checks have run by then, so
    // this is a failure while storing, and its text must reach the user behind 无法保存。
    setSaveStepHook([](const char* step) {
        if (QByteArray(step) == "header")
            throw qv::db::DbError(u"磁盘已满"_s);
    });
    boxes->expect(2);
    button("BB_save")->click();
    EXPECT_EQ(boxes->texts(),
              (QStringList{u"墨水 大号 的成本单价没有填写，将使利润统计不准确！"_s, u"无法保存。\n\r\n\r磁盘已满"_s}));
    // the failed save kept the sale and its lines; it is saved again without the warning
    EXPECT_TRUE(w->isNew());
    EXPECT_EQ(grid->model()->lineCount(), 1);
    EXPECT_EQ(sales(), 0);
    setSaveStepHook(nullptr);
    // With this setting on, the missing cost is no longer reported, which leaves the completion
    // message as the one box of the third attempt.
    ASSERT_TRUE(qv::goods::writeProfitChk(folder(), true));
    boxes->clear();
    boxes->expect();
    button("BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(text("DBE_SaleNo"), u"202612140001"_s); // the failed attempt used up no number
    EXPECT_EQ(one(u"select mintDef1 from S_SaleMaster"_s).toInt(), 0);
}

TEST_F(SaleSaveWindowTest, DeletingASavedLineGivesTheStockBackAndRecomputesTheTotals)
{
    const QString no = saveTwoLines();
    ASSERT_EQ(grid->model()->lineCount(), 2);
    EXPECT_EQ(text("DBE_SaleMoney"), u"35.00"_s);
    grid->setCurrentCell(0, colGoodsNo);
    boxes->clear();
    // Queued before the trigger because the question comes up inside it; both the question and the
    // closing message end in texts().
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    w->findChild<QAction*>(u"N_delSaled"_s)->trigger();
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要删除该条记录？"_s, u"删除完成，库存改变。"_s}));
    EXPECT_EQ(grid->model()->lineCount(), 1);
    EXPECT_EQ(grid->model()->value(0, field::goodsId).toInt(), ink);
    // 35 less the 30 of the 3 deleted pens.
    EXPECT_EQ(text("DBE_SaleMoney"), u"5.00"_s);
    EXPECT_DOUBLE_EQ(stock(pen), 100);
    // received 35 of 5 now: no longer fully received while 30 is over
    EXPECT_EQ(text("DBE_NotRecieveMoney"), u"-30.00"_s);
    // The profit falls from 17 to 5: the pens' 3 x (10 - 6) = 12 goes, and the ink without a cost
    // counts with its full price of 5.
    EXPECT_DOUBLE_EQ(one(u"select mrefDef1 from S_SaleMaster where SaleNo = ?"_s, {no}).toDouble(), 5);
}

// ---- the line editor ----

class SaleLineEditorTest : public SaleSaveWindowTest {
public:
    // Starts from a saved sale of 35 with a profit of 17, pen stock 97 and ink stock 49. The boxes
    // are cleared because the save itself raised two.
    void SetUp() override
    {
        SaleSaveWindowTest::SetUp();
        saleNo = saveTwoLines();
        boxes->clear();
        penLine = grid->model()->value(0, field::saleSlaveId).toInt();
    }
    // The editor is a child of the sale window, so it is deleted before the base class deletes its
    // parent. Deleting a null pointer does nothing, which covers tests that have none open.
    void TearDown() override
    {
        delete editor.data();
        SaleSaveWindowTest::TearDown();
    }
    // Opens a fresh editor, on a new line of the sale or on the saved pen line. Level 1 prices at
    // wholesale, 0 and 2 at retail. The pointer to the former editor is overwritten, so a test
    // that opens several deletes the old one first.
    TFModiSaleDetail* edit(bool append, int level = 0)
    {
        editor = new TFModiSaleDetail(w.data());
        editor->SetWholeRetailFlag(level);
        if (append)
            editor->AppendSalve(saleNo);
        else
            editor->EditState(QString::number(penLine));
        editor->show();
        return editor.data();
    }
    QLineEdit* box(const char* name) const { return qvtest::child<QLineEdit>(editor.data(), name); }
    // Types as a user does: the first key replaces the selected old text, and the closing Return
    // makes the editor take the value over. The dependent fields are read only after that.
    void type(const char* name, const QString& t)
    {
        QLineEdit* b = box(name);
        b->setFocus();
        b->selectAll();
        for (QChar ch : t) {
            // QTest types ASCII only: a key with its text, as an input method hands it on
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(b, &press);
        }
        QTest::keyClick(b, Qt::Key_Return);
    }
    double header(const char* column)
    {
        // A column name cannot be bound as a parameter, so it is set into the statement; the
        // callers pass literals.
        return one(u"select %1 from S_SaleMaster where SaleNo = ?"_s.arg(QLatin1StringView(column)), {saleNo})
            .toDouble();
    }
    double points() { return one(u"select NowPoint from S_CustomInfo where CustomId = ?"_s, {customer}).toDouble(); }

    QPointer<TFModiSaleDetail> editor;
    QString saleNo;
    int penLine = -1;
};

TEST_F(SaleLineEditorTest, AddingTwoAtTenWithCostSix)
{
    // Taken before the edit, so the checks below speak of differences: money +20, profit +2 x (10
    // - 6) = 8, points +2.
    const double money = header("SaleMoney"), profit = header("mrefDef1"), p0 = points();
    edit(true);
    type("btnGoodsNo", u"A001"_s);
    EXPECT_EQ(box("DBE_GoodsName")->text(), u"钢笔"_s);
    EXPECT_EQ(box("DBE_Price")->text(), u"10.00"_s);
    type("DBE_Amount", u"2"_s);
    EXPECT_EQ(box("DBE_Money")->text(), u"20.00"_s);
    EXPECT_EQ(box("DBE_Point")->text(), u"2.00"_s);
    boxes->expect();
    qvtest::child<QPushButton>(editor.data(), "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_FALSE(qvtest::child<QPushButton>(editor.data(), "BB_save")->isEnabled());
    EXPECT_FALSE(box("DBE_Amount")->isEnabled()); // one editor, one change
    EXPECT_DOUBLE_EQ(header("SaleMoney"), money + 20);
    EXPECT_DOUBLE_EQ(header("mrefDef1"), profit + 8);
    // 100 less the 3 of the saved sale and the 2 added now.
    EXPECT_DOUBLE_EQ(stock(pen), 95);
    EXPECT_DOUBLE_EQ(points(), p0 + 2);
    EXPECT_GT(editor->slaveId(), 0);
    editor->close();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
}

// Runs through several editors on the same sale. What one part stores is the start of the next:
// after the first, the pen line stands at quantity 1.
TEST_F(SaleLineEditorTest, TheEditorsEdgeCases)
{
    // a stored discount of 0 shows empty; quantity 3 to 1 gives 2 back
    run(u"update S_SaleSlave set SaleSlaveDisCount = 0 where SaleSlaveID = ?"_s, {penLine});
    const double p0 = points();
    edit(false);
    EXPECT_EQ(box("DBE_DisCount")->text(), QString());
    // The goods of a saved line are fixed; the goods number can be typed when a line is added.
    EXPECT_FALSE(box("btnGoodsNo")->isEnabled());
    type("DBE_Amount", u"1"_s);
    // 1 x 10: the empty discount does not bring the money down to 0.
    EXPECT_EQ(box("DBE_Money")->text(), u"10.00"_s);
    // a discount of 1.5 becomes 1 after the message
    boxes->expect();
    type("DBE_DisCount", u"1.5"_s);
    EXPECT_EQ(boxes->texts(), QStringList{u"折扣必须是0和1之间的小数！"_s});
    EXPECT_EQ(box("DBE_DisCount")->text(), u"1"_s);
    boxes->clear();
    boxes->expect();
    qvtest::child<QPushButton>(editor.data(), "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    // 97 plus the 2 given back. The sale is now 10 for the pen and 5 for the ink, with a profit of
    // 4 + 5.
    EXPECT_DOUBLE_EQ(stock(pen), 99);
    EXPECT_DOUBLE_EQ(header("SaleMoney"), 15);
    EXPECT_DOUBLE_EQ(header("mrefDef1"), 4 + 5);
    EXPECT_DOUBLE_EQ(points(), p0 - 2);
    // Resets the QPointer as well, so the next edit() starts clean. A new editor is needed because
    // this one is locked after its save.
    delete editor.data();

    // a remark alone moves nothing
    boxes->clear();
    edit(false);
    type("DBE_Remark", u"包装破损"_s);
    boxes->expect();
    qvtest::child<QPushButton>(editor.data(), "BB_save")->click();
    EXPECT_DOUBLE_EQ(stock(pen), 99);
    EXPECT_DOUBLE_EQ(header("SaleMoney"), 15);
    EXPECT_DOUBLE_EQ(points(), p0 - 2);
    EXPECT_EQ(one(u"select SaleSlaveRemark from S_SaleSlave where SaleSlaveID = ?"_s, {penLine}).toString(),
              u"包装破损"_s);
    delete editor.data();

    // a big-customer sale prices at retail
    edit(true, 2);
    EXPECT_EQ(qvtest::child<QLabel>(editor.data(), "lblWholeRetail")->text(), u"【零售】"_s);
    type("btnGoodsNo", u"A001"_s);
    EXPECT_EQ(box("DBE_Price")->text(), u"10.00"_s);
    delete editor.data();
    edit(true, 1);
    EXPECT_EQ(qvtest::child<QLabel>(editor.data(), "lblWholeRetail")->text(), u"【批发】"_s);
    type("btnGoodsNo", u"A001"_s);
    // The wholesale price given to addGoods, against 10 at retail.
    EXPECT_EQ(box("DBE_Price")->text(), u"8.00"_s);
    // an unknown number is refused
    delete editor.data();
    boxes->clear();
    edit(true);
    boxes->expect(2);
    // No good has this number, so the lookup fails and two messages follow.
    type("btnGoodsNo", u"Z999"_s);
    EXPECT_EQ(boxes->texts(), (QStringList{u"该货号不存在！"_s, u"请重新选择商品！"_s}));
}

// The editor keeps what it loaded when it opened. On saving, a field left alone must not put the
// old quantity back, and a field that was changed must not overwrite a newer value.
TEST_F(SaleLineEditorTest, AnotherCountersQuantityStaysUnderARemarkAndRefusesOneOfOurOwn)
{
    // the other counter changes the pen line's quantity while this editor is open: a
    // remark saved here keeps it with the stock and totals it moved; a quantity typed
    // here over theirs is refused with the line's text and nothing is stored
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    const auto stored = [&](const char* col) {
        return one(u"select %1 from S_SaleSlave where SaleSlaveID = ?"_s.arg(QLatin1StringView(col)), {penLine});
    };
    // The cases build on each other: the other counter takes the pen line from 3 to 2, then from 2
    // to 4.
    const struct {
        const char* what;
        const char* box;
        QString typed;
        QString theirs;
        QString shown;
    } cases[] = {
        {"the remark only", "DBE_Remark", u"包装破损"_s, u"2"_s, u"保存完成！"_s},
        {"a quantity over theirs", "DBE_Amount", u"1"_s, u"4"_s, u"无法保存。\n\r\n\r"_s + kStaleSaleLineText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->clear();
        // Must come before the other counter loads and saves, so that this editor holds an
        // outdated line when it saves.
        edit(false);
        ASSERT_EQ(other.load(u"sale line quantity"_s, u"%1|%2"_s.arg(penLine).arg(c.theirs)), QString());
        ASSERT_EQ(other.save(), QString());
        const double theirs = c.theirs.toDouble();
        type(c.box, c.typed);
        // Taken after the other counter's save, so any difference found later comes from the save
        // in this editor.
        const QString before = qvtest::dumpOf(dm->ADOConn());
        boxes->expect();
        qvtest::child<QPushButton>(editor.data(), "BB_save")->click();
        EXPECT_EQ(boxes->texts(), QStringList{c.shown});
        EXPECT_DOUBLE_EQ(stored("SaleSlaveAmount").toDouble(), theirs);
        // 98 in the first case and 96 in the second, with sale totals of 25 and 45: the other
        // counter's quantity decides in both.
        EXPECT_DOUBLE_EQ(stock(pen), 100 - theirs);
        EXPECT_DOUBLE_EQ(header("SaleMoney"), 5 + 10 * theirs); // the ink's 5 and theirs at 10
        if (editor->saved()) {
            EXPECT_EQ(stored("SaleSlaveRemark").toString(), c.typed);
        } else {
            // A refused save must leave the whole dump as it was, not just the columns checked
            // above.
            EXPECT_EQ(qvtest::dumpOf(dm->ADOConn()), before);
        }
        EXPECT_EQ(editor->saved(), c.shown == u"保存完成！"_s);
        delete editor.data();
    }
}

TEST_F(SaleLineEditorTest, TheSaleWindowAddsThroughTheEditorAndMovesToTheNewLine)
{
    // Set up before the trigger because the editor is modal: trigger() does not return until it
    // closes, and the timer fires inside that event loop.
    QTimer::singleShot(0, w.data(), [this] {
        auto* e = qobject_cast<TFModiSaleDetail*>(QApplication::activeModalWidget());
        ASSERT_NE(e, nullptr);
        // Hands the window's own editor to the fixture, since type() and box() look for their
        // fields in it.
        editor = e;
        EXPECT_EQ(e->windowTitle(), u"追加销售商品"_s);
        type("btnGoodsNo", u"A002"_s);
        type("DBE_Amount", u"4"_s);
        boxes->expect();
        qvtest::child<QPushButton>(e, "BB_save")->click();
        // Ends the modal loop, so that the trigger() below returns and the checks can run.
        e->close();
    });
    // Starts on the first row, so that ending on row 2 proves the move to the added line.
    grid->setCurrentCell(0, colGoodsNo);
    w->findChild<QAction*>(u"N_addSaled"_s)->trigger();
    ASSERT_EQ(grid->model()->lineCount(), 3);
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->model()->value(2, field::goodsId).toInt(), ink);
    // 35 plus 4 inks at 5. The ink stock is 50 less the 1 saved earlier and these 4.
    EXPECT_EQ(text("DBE_SaleMoney"), u"55.00"_s);
    EXPECT_DOUBLE_EQ(stock(ink), 45);
}

} // namespace
