// The stock-in bill entry as the user drives it: a new bill as prepared, the typed
// look-ups and the scanner putting goods on lines, the live cost rule, the save's
// checks, a save and a failed one, and the default-paid dialog.
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "EditGoodsBuy.h"
#include "GoodsBuyRules.h"
#include "GoodsOpenings.h"
#include "LineGrid.h"
#include "SaveConfirm.h"
#include "WinMessages.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Drives the stock-in entry window through keys, clicks and scanner bursts, then compares the
// grid, the message boxes and the stored rows. SetUp fixes the clock, adds a provider and four
// goods, and replaces the goods picker by a function that records each request and hands out
// prepared answers. open() builds a fresh window with a new bill, and typeCell() edits a cell as a
// user would. Settings files such as costconfig.ini have to be written before open(), because the
// new bill takes its defaults from them. The last test uses the small default-paid dialog instead
// of the entry window.
class EditGoodsBuyTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Bill numbers begin with the day, so a fixed clock makes 20261214 and the expected date
        // fields predictable.
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 15, 0)));
        provider = run(u"insert into S_GoodsProvider (GProviderNo, GProviderName) values ('P1', '甲')"_s)
                       .lastInsertId()
                       .toInt();
        // The one goods with stock and a cost, 10 pieces at 5.00, which the averaging and stock
        // tests count on. Its last price 7.00 is what a new line proposes.
        cola = addGoods(u"A001"_s, u"可乐"_s, u"kl"_s, u"6901"_s, 10, 5.0, 7.0);
        // The tests name goods to the picker by plain ids 2, 3 and 4, so these four must be the
        // first goods added and keep this order. The empty value stores a null cost.
        addGoods(u"A002"_s, u"雪碧"_s, u"xb"_s, u"6902"_s, 0, {}, 3.0);
        // Shares its number and barcode with the next goods, so a look-up by either finds two and
        // has to ask.
        addGoods(u"DUP"_s, u"橙汁"_s, u"cz"_s, u"6903"_s, 0, {}, 2.0);
        addGoods(u"DUP"_s, u"橙汁大"_s, u"czd"_s, u"6903"_s, 0, {}, 4.0);
        qv::registerOpener<qv::OpenGoodsLibrary>([this](QWidget*, const qv::OpenGoodsLibrary& o) {
            pickerCalls.push_back(o);
            qv::OpenGoodsLibrary::Result r;
            // Answers are used up from the front. With none left, or with -1, the result stays
            // unpicked, which is how a cancelled picker looks to the window.
            const int id = pickerAnswers.empty() ? -1 : pickerAnswers.front();
            if (!pickerAnswers.empty())
                pickerAnswers.erase(pickerAnswers.begin());
            if (id >= 0) {
                r.picked = true;
                r.goodsLibId = id;
            }
            return r;
        });
    }
    void TearDown() override
    {
        // The window goes first, while the openers and the database it works with still exist.
        // Left to the fixture's destructor, it would outlive both.
        w.reset();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(dm->ADOConn(), sql, p); }
    int addGoods(const QString& no, const QString& name, const QString& py, const QString& bar, double stock,
                 const QVariant& cost, double lastPrice)
    {
        // Returns the new row's id. Unit and goods type are the same for each goods, so a test may
        // expect 瓶 whichever it picks.
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GOODSPY, GoodsBar, GoodsUnit, GoodsStock, "
                   u"BuyNowPrice, LastPrice) values (1, ?, ?, ?, ?, '瓶', ?, ?, ?)"_s,
                   {no, name, py, bar, stock, cost, lastPrice})
            .lastInsertId()
            .toInt();
    }
    void open(bool withProvider = true)
    {
        // The new window is built before the assignment destroys the previous one, so a second
        // open() in a test briefly has both. The grid pointer is stale until it is fetched again
        // below.
        w = std::make_unique<TFEditGoodsBuy>();
        if (withProvider)
            w->SetProviderId(QString::number(provider));
        w->BuyAppend();
        // keys typed by the tests come at a hand's pace, not as a scanner's burst
        w->scanner()->setTick([this] { return handTick += 150; });
        w->show();
        w->activateWindow();
        // Keys and clicks need a window on screen, so exposure is demanded. Activation is awaited
        // too, but its result is dropped, so a desktop that does not grant it causes no failure
        // here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        (void)QTest::qWaitForWindowActive(w.get());
        grid = qvtest::child<qv::grid::LineGrid>(w.get(), "DBGE_Detail_grid");
    }
    qv::grid::LineModel* lines() const { return grid->model(); }
    QString cell(int row, const char* field) const { return lines()->value(row, QLatin1StringView(field)).toString(); }
    // Types into a cell as the user does and ends with Enter.
    void typeCell(int row, int column, const QString& text)
    {
        // The tests address columns by number: 1 goods number, 2 name, 5 quantity, 6 price, 7
        // cost, 8 amount, 9 remark.
        grid->setCurrentCell(row, column);
        grid->view()->setFocus();
        // F2 opens the editor, which is then found as the widget on the current cell. If none is
        // there, the fatal check leaves this helper and the test goes on.
        QTest::keyClick(grid->view(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(grid->view()->indexWidget(grid->view()->currentIndex()));
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->objectName(), u"DBGE_Detail_editor"_s);
        // Selecting first makes the insert replace the old content instead of adding to it.
        editor->selectAll();
        editor->insert(text); // typed (QTest types ASCII only)
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the grid writes the text once the editor is closed
    }
    void click(const char* name) { QTest::mouseClick(qvtest::child<QPushButton>(w.get(), name), Qt::LeftButton); }
    QString text(const char* name) const { return qvtest::child<QLineEdit>(w.get(), name)->text(); }
    // A table name cannot be bound as a parameter, so it is joined into the statement.
    int count(const QString& table) { return qv::db::scalar(dm->ADOConn(), u"select count(*) from "_s + table).toInt(); }

    std::unique_ptr<TFEditGoodsBuy> w;
    // Belongs to the window and is valid for as long as w holds that window.
    qv::grid::LineGrid* grid = nullptr;
    std::vector<qv::OpenGoodsLibrary> pickerCalls;
    std::vector<int> pickerAnswers;
    int provider = -1;
    int cola = -1;
    // Advanced by 150 at each reading, so keys typed in the tests look too slow for a scanner.
    // ScannedCodes puts its own counter in its place.
    quint32 handTick = 100000;
};

TEST_F(EditGoodsBuyTest, ANewBillAsPrepared)
{
    // The highest number of the day is 0003, so the new bill must propose 0004. With no bill
    // stored, the numbering starts at 0001, as the save test below shows.
    run(u"insert into S_BuyMaster (BuyNo) values ('202612140003')"_s);
    writeFile(u"costconfig.ini"_s, "[COST]\r\nDefaultStyle=3\r\n");
    open();
    EXPECT_EQ(text("DBE_BuyNo"), u"202612140004"_s);
    EXPECT_EQ(qvtest::child<qv::ui::DateBox>(w.get(), "DTP_BuyDate")->dateTime(), qv::Clock::now());
    EXPECT_EQ(qvtest::child<qv::ui::DateBox>(w.get(), "DTP_PayDate")->dateTime(), qv::Clock::now());
    EXPECT_EQ(qvtest::child<QLabel>(w.get(), "lblPayState")->text(), u"已完成"_s);
    // The provider is shown as number and name run together with nothing between them.
    EXPECT_EQ(qvtest::child<QComboBox>(w.get(), "DBLCB_Provider")->currentText(), u"P1甲"_s);
    EXPECT_EQ(lines()->lineCount(), 1);
    EXPECT_TRUE(qvtest::child<QRadioButton>(w.get(), "RB_cost3")->isChecked());
    EXPECT_TRUE(qvtest::child<QGroupBox>(w.get(), "GB_cost")->isVisible());
    EXPECT_FALSE(qvtest::child<QPushButton>(w.get(), "BB_preview")->isEnabled());
    EXPECT_FALSE(qvtest::child<QPushButton>(w.get(), "BB_print")->isEnabled());
    EXPECT_TRUE(qvtest::child<QPushButton>(w.get(), "BB_save")->isEnabled());
    // a click on a rule takes it and writes it at once
    QTest::mouseClick(qvtest::child<QRadioButton>(w.get(), "RB_cost2"), Qt::LeftButton);
    EXPECT_EQ(w->costRule(), 2);
    // Read back from the folder and not from the window: the choice is on disk although the bill
    // was never saved.
    EXPECT_EQ(qv::goods::readCostRule(folder()), 2);
}

TEST_F(EditGoodsBuyTest, DefaultBuyMakesTheNewBillUnpaid)
{
    writeFile(u"DefaultBuy.ini"_s, "[A]\r\nB=0\r\n");
    open();
    EXPECT_TRUE(qvtest::child<qv::ui::DateBox>(w.get(), "DTP_PayDate")->isEmpty());
    EXPECT_EQ(qvtest::child<QLabel>(w.get(), "lblPayState")->text(), u"未完成"_s);
    typeCell(0, 1, u"A001"_s);
    // The price comes from the goods' last price, so 2 × 7.00 = 14.00. As the bill is unpaid, the
    // whole sum is also the amount owed.
    typeCell(0, 5, u"2"_s); // 2 @ 7.00
    EXPECT_EQ(text("DBE_BuyMoney"), u"14.00"_s);
    EXPECT_EQ(text("DBE_NOTPAY"), u"14.00"_s);
    EXPECT_EQ(text("DBE_PAYMONEY"), u"0"_s);
    auto* lbl = qvtest::child<QLabel>(w.get(), "lblNotPay");
    EXPECT_EQ(lbl->palette().color(QPalette::WindowText), QColor(Qt::red));
    boxes->expect(); // 保存完成！
    click("BB_save");
    // An unpaid bill writes no payment entry and keeps its 14 in NOTPAY; a bill paid by default
    // writes one, as the save test shows.
    EXPECT_EQ(count(u"S_BUYPAYLIST"_s), 0);
    EXPECT_DOUBLE_EQ(qv::db::scalar(dm->ADOConn(), u"select NOTPAY from S_BuyMaster"_s).toDouble(), 14);
}

TEST_F(EditGoodsBuyTest, TypedLookUpsPutGoodsOnTheLine)
{
    struct Case {
        const char* what;
        int column;
        QString typed;
        std::vector<int> answers;      // the picker's picks, -1 cancels
        int pickers;                   // how often the picker opened
        QString boxText;               // the warning, empty when none
        QString goodsName;             // on the line afterwards, empty when none
        // A hit moves the cursor to the quantity, column 5. A miss puts it on the goods number,
        // column 1, even when the text was typed into the name column.
        int currentColumn;
    } cases[] = {
        {"one number", 1, u"A001"_s, {}, 0, {}, u"可乐"_s, 5},
        {"two goods of one number: the picker", 1, u"DUP"_s, {4}, 1, {}, u"橙汁大"_s, 5},
        {"a contained number: the picker", 1, u"A00"_s, {2}, 1, {}, u"雪碧"_s, 5},
        {"no number, picker cancelled", 1, u"ZZ"_s, {-1}, 1, u"该货号不存在！"_s, {}, 1},
        {"one name", 2, u"雪碧"_s, {}, 0, {}, u"雪碧"_s, 5},
        {"a Chinese part of a name: the picker", 2, u"橙"_s, {3}, 1, {}, u"橙汁"_s, 5},
        {"a Chinese text nowhere, cancelled", 2, u"咖啡"_s, {-1}, 1, u"该商品不存在！"_s, {}, 1},
        {"pinyin initials exactly", 2, u"KL"_s, {}, 0, {}, u"可乐"_s, 5},
        {"pinyin initials contained", 2, u"c"_s, {3}, 1, {}, u"橙汁"_s, 5},
        {"pinyin nowhere, cancelled", 2, u"qq"_s, {-1}, 1, u"该商品不存在！"_s, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so row 0 is blank again and nothing is carried over from the
        // case before.
        open();
        pickerCalls.clear();
        // Set before typing, because the picker may open while typeCell is still running and would
        // then find no answer.
        pickerAnswers = c.answers;
        boxes->expectAny();
        boxes->clear();
        typeCell(0, c.column, c.typed);
        EXPECT_EQ(int(pickerCalls.size()), c.pickers);
        EXPECT_EQ(boxes->texts().join(u'|'), c.boxText);
        EXPECT_EQ(cell(0, "GoodsName"), c.goodsName);
        EXPECT_EQ(grid->currentColumn(), c.currentColumn);
        // Checked for one case as a sample: the goods brings its unit and its last price along,
        // not just its name.
        if (!c.goodsName.isEmpty() && c.column == 1 && c.typed == u"A001"_s) {
            EXPECT_EQ(cell(0, "GoodsUnit"), u"瓶"_s);
            EXPECT_EQ(cell(0, "BuySlavePrice"), u"7"_s);
        }
    }
    // what the picker was asked
    open();
    pickerCalls.clear();
    pickerAnswers = {4};
    typeCell(0, 1, u"DUP"_s);
    ASSERT_EQ(pickerCalls.size(), 1u);
    ASSERT_TRUE(pickerCalls[0].filter.has_value());
    // Several goods with the very same number reach the picker as an exact filter, whereas the
    // initials below are handed over as a search text.
    EXPECT_EQ(pickerCalls[0].filter->exactNo, u"DUP"_s);
    pickerCalls.clear();
    pickerAnswers = {3};
    // Row 0 already holds a goods, so the second look-up gets a fresh line.
    grid->appendAndGo();
    typeCell(1, 2, u"c"_s);
    ASSERT_EQ(pickerCalls.size(), 1u);
    EXPECT_EQ(pickerCalls[0].py, u"c"_s);
    EXPECT_TRUE(pickerCalls[0].search);
}

// A goods number nothing matches opens the goods picker once the cell's editor is
// closed, however the cell was left: a modal picker inside the view's commit would
// resume on an editor that is gone.
TEST_F(EditGoodsBuyTest, ThePickerOpensAfterTheCellIsTaken)
{
    enum class Left { Enter, Tab, Click };
    for (Left left : {Left::Enter, Left::Tab, Left::Click}) {
        SCOPED_TRACE(left == Left::Enter ? "Enter" : left == Left::Tab ? "Tab" : "a click");
        // Destroys the last pass's window first; open() alone would have the old and the new one
        // alive together for a moment.
        w.reset();
        open();
        QTableView* view = grid->view();
        // Turns null if the view is destroyed, so the checks after the picker cannot touch a dead
        // object.
        QPointer<QTableView> alive = view;
        // A persistent index follows its cell if rows are inserted or removed meanwhile, where a
        // plain one could point elsewhere.
        const QPersistentModelIndex typed = lines()->index(0, 1);
        int opened = 0;
        // Replaces the fixture's picker and refers to this pass's locals, so it is registered anew
        // in each pass.
        qv::registerOpener<qv::OpenGoodsLibrary>([&](QWidget*, const qv::OpenGoodsLibrary&) {
            ++opened;
            // No widget on the typed cell means its editor has been closed and the commit is over.
            EXPECT_TRUE(alive && !alive->indexWidget(typed)) << "the picker opened inside the cell's commit";
            qvtest::runAsAModalLoop();
            qv::OpenGoodsLibrary::Result r;
            r.picked = true;
            r.goodsLibId = cola;
            return r;
        });
        grid->setCurrentCell(0, 1);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(typed));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, u"ZZ"_s);
        switch (left) {
        case Left::Enter: QTest::keyClick(editor, Qt::Key_Return); break;
        case Left::Tab: QTest::keyClick(editor, Qt::Key_Tab); break;
        case Left::Click:
            // Column 9 of the same line: a click on another cell ends the edit without any key.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(lines()->index(0, 9)).center());
            break;
        }
        // The picker may open from a later event and not from the key itself, so the test waits
        // for it rather than checking at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened > 0; }, 60000));
        // Lets events still queued run before the count, so that a second opening would be
        // noticed.
        qvtest::pumpEvents();
        ASSERT_TRUE(alive);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(cell(0, "GoodsName"), u"可乐"_s); // the picked goods is on the line
        EXPECT_EQ(view->indexWidget(view->currentIndex()), nullptr);
    }
}

TEST_F(EditGoodsBuyTest, APickedGoodsGoneMeanwhileLeavesTheLineEmpty)
{
    open();
    const int sprite =
        qv::db::scalar(dm->ADOConn(), u"select GoodsLibId from S_GoodsLib where GoodsNo = 'A002'"_s).toInt();
    run(u"delete from S_GoodsLib where GoodsLibId = ?"_s, {sprite}); // another counter deleted it
    pickerAnswers = {sprite};                                          // the picker still listed it
    boxes->expect();
    // A00 is no complete number but is contained in A001, which is still there, so the picker
    // opens. The deleted id it returns is then looked up in vain.
    typeCell(0, 1, u"A00"_s);
    EXPECT_EQ(pickerCalls.size(), 1u);
    EXPECT_EQ(boxes->texts(), QStringList{u"该商品不存在！"_s});
    // Nothing of the vanished goods may stay behind, and the cursor is back on the number so that
    // another can be typed.
    EXPECT_TRUE(lines()->isBlank(0));
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 1);
    // Enter walks on to the name as on any empty line
    QTest::keyClick(grid->view(), Qt::Key_Return);
    EXPECT_EQ(grid->currentColumn(), 2);
    EXPECT_TRUE(lines()->isBlank(0));
}

TEST_F(EditGoodsBuyTest, TheLineAmountAndTheCostFollowTheRuleLive)
{
    writeFile(u"costconfig.ini"_s, "[COST]\r\nDefaultStyle=1\r\n");
    open();
    typeCell(0, 1, u"A001"_s); // stock 10 at cost 5.00, last price 7.00
    // Rule 1 averages the new goods with the stock: 10 × 7.00 plus 10 × 5.00 is 120, over 20
    // pieces 6.00.
    typeCell(0, 5, u"10"_s);
    EXPECT_EQ(lines()->displayText(0, 8), u"70.00"_s);
    EXPECT_EQ(lines()->displayText(0, 7), u"6.00"_s);
    // A new price recalculates amount, cost, footer and bill total at once, without a save.
    typeCell(0, 6, u"9"_s);
    EXPECT_EQ(lines()->displayText(0, 7), u"7.00"_s); // (90 + 50) / 20
    EXPECT_EQ(grid->footerText(u"BuySlaveMoney"_s), u"90.00"_s);
    EXPECT_EQ(text("DBE_BuyMoney"), u"90.00"_s);
    // Marks the line's cost as typed. The save then stores 6.50 as the goods' cost and not the
    // average of 7.00.
    typeCell(0, 7, u"6.5"_s); // typed by hand: kept by the save
    EXPECT_TRUE(lines()->value(0, u"CostTyped"_s).toBool());
    boxes->expect();
    click("BB_save");
    EXPECT_DOUBLE_EQ(qv::db::scalar(dm->ADOConn(), u"select BuyNowPrice from S_GoodsLib where GoodsLibId = ?"_s, {cola})
                         .toDouble(),
                     6.5);
}

TEST_F(EditGoodsBuyTest, SaveChecksNameTheirFieldAndCell)
{
    struct Case {
        const char* what;
        bool provider;
        // Receives the fixture as a base pointer from inside a derived test class, which needs the
        // fixture's members to be public; protected ones could not be reached this way.
        std::function<void(EditGoodsBuyTest*)> fill;
        QString text;
        // Where the cursor must stand after the refusal; -1 means no cell is checked.
        int row, column;
    } cases[] = {
        {"no provider", false, [](EditGoodsBuyTest*) {}, u"请选择供应商！"_s, -1, -1},
        {"only a blank line", true, [](EditGoodsBuyTest*) {}, u"请添加入库商品！"_s, -1, -1},
        {"a remark without goods", true, [](EditGoodsBuyTest* t) { t->typeCell(0, 9, u"x"_s); },
         u"请选择入库商品！"_s, 0, 1},
        {"no quantity", true,
         [](EditGoodsBuyTest* t) {
             // A cost is typed so that just the quantity is missing. The next case lacks both and
             // is told about the cost, so the cost is checked before the quantity.
             t->typeCell(0, 1, u"A001"_s);
             t->typeCell(0, 7, u"5"_s);
         },
         u"请填写入库数量！"_s, 0, 5},
        {"no cost: rule 3 sets it only with the quantity", true, [](EditGoodsBuyTest* t) { t->typeCell(0, 1, u"A001"_s); },
         u"不填写成本单价，销售利润统计将不准确，请填写！"_s, 0, 7},
        {"no cost on the second line", true,
         [](EditGoodsBuyTest* t) {
             // The first line is complete, as rule 3 gives it a cost once the quantity is in. The
             // refusal must therefore name row 1, counted from 0.
             t->typeCell(0, 1, u"A001"_s);
             t->typeCell(0, 5, u"1"_s);
             t->grid->appendAndGo();
             t->typeCell(1, 1, u"A002"_s); // no cost, rule 3 finds none
             t->typeCell(1, 5, u"1"_s);
         },
         u"不填写成本单价，销售利润统计将不准确，请填写！"_s, 1, 7},
    };
    // Needed before the first open(): the cases without a cost rely on rule 3.
    writeFile(u"costconfig.ini"_s, "[COST]\r\nDefaultStyle=3\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.provider);
        c.fill(this);
        // Drops what filling the lines may have raised, so the list below holds the save's own
        // message.
        boxes->clear();
        boxes->expect();
        click("BB_save");
        EXPECT_EQ(boxes->texts(), QStringList{c.text});
        if (!c.provider) {
            EXPECT_EQ(QApplication::focusWidget(), qvtest::child<QComboBox>(w.get(), "DBLCB_Provider"));
        }
        if (c.row >= 0) {
            EXPECT_EQ(grid->currentRow(), c.row);
            EXPECT_EQ(grid->currentColumn(), c.column);
        }
        // A refused save writes no header and leaves the bill new, so the user can correct it and
        // save again.
        EXPECT_EQ(count(u"S_BuyMaster"_s), 0);
        EXPECT_TRUE(w->isNew());
    }
}

TEST_F(EditGoodsBuyTest, ASavedBillIsShownAsStored)
{
    // Cola is on the first, third and fifth line. The same goods on several lines must stay
    // separate and yet add up in the stock.
    const char* nos[] = {"A001", "A002", "A001", "A002", "A001"};
    open();
    qvtest::child<QLineEdit>(w.get(), "DBE_BuySubject")->setText(u"十二月进货"_s);
    for (int i = 0; i < 5; ++i) {
        // A new bill already has one blank line, so a line is added from the second goods on.
        if (i > 0)
            grid->appendAndGo();
        typeCell(i, 1, QString::fromLatin1(nos[i]));
        // Quantities run from 1 to 5, which gives cola 1, 3 and 5 and raises its stock from 10 to
        // 19.
        typeCell(i, 5, QString::number(i + 1));
        typeCell(i, 9, u"第%1行"_s.arg(i + 1));
    }
    EXPECT_EQ(lines()->lineCount(), 5);
    qvtest::shot(w.get(), "stockin_new_five_lines");
    boxes->expect();
    click("BB_save");
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    qvtest::shot(w.get(), "stockin_saved");
    EXPECT_EQ(text("DBE_BuyNo"), u"202612140001"_s);
    EXPECT_FALSE(w->isNew());
    EXPECT_TRUE(w->stored());
    EXPECT_FALSE(qvtest::child<QPushButton>(w.get(), "BB_save")->isEnabled());
    EXPECT_TRUE(qvtest::child<QPushButton>(w.get(), "BB_preview")->isEnabled());
    EXPECT_TRUE(qvtest::child<QPushButton>(w.get(), "BB_print")->isEnabled());
    EXPECT_FALSE(qvtest::child<QGroupBox>(w.get(), "GB_cost")->isVisible());
    ASSERT_EQ(lines()->lineCount(), 5); // read again from the stored lines, in their order
    // An id exists once a line is stored, so a valid one shows that the grid was loaded again and
    // is not just showing the typed lines.
    EXPECT_TRUE(lines()->value(0, u"BuySlaveID"_s).isValid());
    EXPECT_EQ(cell(4, "BuySlaveRemark"), u"第5行"_s);
    EXPECT_TRUE(lines()->isReadOnly());
    EXPECT_EQ(count(u"S_BuySlave"_s), 5);
    EXPECT_EQ(count(u"S_BUYPAYLIST"_s), 1);
    EXPECT_DOUBLE_EQ(
        qv::db::scalar(dm->ADOConn(), u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {cola}).toDouble(),
        10 + 1 + 3 + 5);
    // a scan on a saved bill does nothing; the providers' buttons refuse
    qv::postMessage(w.get(), qv::WM_BUY_BARCODE, 0, 0, u"6901"_s);
    // Posted messages wait for the event loop; without this the count would be taken before the
    // scan arrives.
    QCoreApplication::processEvents();
    EXPECT_EQ(lines()->lineCount(), 5);
    boxes->expect();
    click("BB_quick");
    EXPECT_EQ(boxes->texts().last(), u"该入库单已保存，如果需要修改，请点\"修改\"按钮。"_s);
    w->close();
    // Closing after a successful save reports Accepted to the caller, while a bill that was never
    // stored reports Rejected, as in the next test.
    EXPECT_EQ(w->result(), QDialog::Accepted);
}

TEST_F(EditGoodsBuyTest, AFailedSaveKeepsTheBillNew)
{
    open();
    typeCell(0, 1, u"A002"_s);
    typeCell(0, 5, u"1"_s);
    // The goods has no cost of its own. One is typed so that the save gets past its checks and
    // fails at the database.
    typeCell(0, 7, u"3"_s);
    run(u"delete from S_GoodsLib where GoodsNo = 'A002'"_s); // gone meanwhile
    boxes->expect();
    click("BB_save");
    ASSERT_EQ(boxes->calls().size(), 1u);
    // Just the fixed beginning is compared, because the reason that follows depends on the error.
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"无法保存。\n\r\n\r"_s)) << boxes->calls()[0].text.toStdString();
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Error);
    EXPECT_TRUE(w->isNew());
    EXPECT_TRUE(qvtest::child<QPushButton>(w.get(), "BB_save")->isEnabled());
    // The failed save must not leave a header without its lines.
    EXPECT_EQ(count(u"S_BuyMaster"_s), 0);
    w->close();
    EXPECT_EQ(w->result(), QDialog::Rejected);
}

TEST_F(EditGoodsBuyTest, ScannedCodes)
{
    open();
    quint32 now = 50000;
    // Replaces the hand's pace from open() by a counter the test moves itself, so the gap between
    // keys is exact whatever the machine's speed.
    w->scanner()->setTick([&now] { return now; });
    auto scan = [&](const QString& code, quint32 gap) {
        grid->view()->setFocus();
        // A pause of 1000 sets this code apart from the keys before it, so that two scans do not
        // run into one.
        now += 1000;
        for (QChar ch : code + u'\r') {
            now += gap;
            // Looked up again for each key, since a key may open an editor and move the focus to
            // it.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : grid->view();
            if (ch == u'\r')
                QTest::keyClick(target, Qt::Key_Return);
            else
                QTest::keyClicks(target, QString(ch));
        }
        QCoreApplication::processEvents();
    };
    // Starts in the remark cell, where the digits would be ordinary text if they were not taken
    // for a scan.
    grid->setCurrentCell(0, 9);
    scan(u"6901"_s, 10);
    EXPECT_EQ(cell(0, "GoodsName"), u"可乐"_s);
    EXPECT_EQ(cell(0, "BuySlaveRemark"), QString()); // the burst's first key left no trace in the cell
    scan(u"6901"_s, 10); // the line has a goods: a new line
    ASSERT_EQ(lines()->lineCount(), 2);
    EXPECT_EQ(cell(1, "GoodsName"), u"可乐"_s);
    // The second scan of the same code starts a new line and does not count up the first, whose
    // quantity is still empty.
    EXPECT_TRUE(lines()->value(0, u"BuySlaveAmount"_s).isNull());
    // two goods of one code: the picker on them
    pickerAnswers = {4};
    scan(u"6903"_s, 10);
    ASSERT_EQ(pickerCalls.size(), 1u);
    EXPECT_EQ(pickerCalls[0].filter->exactBar, u"6903"_s);
    ASSERT_EQ(lines()->lineCount(), 3);
    EXPECT_EQ(cell(2, "GoodsName"), u"橙汁大"_s);
    // a code of no goods changes nothing
    boxes->expect();
    scan(u"999999"_s, 10);
    EXPECT_EQ(boxes->texts(), QStringList{u"该商品不存在！"_s});
    EXPECT_EQ(lines()->lineCount(), 3);
    // typing at 120 ms a key into a cell stays typing
    grid->setCurrentCell(2, 9);
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid->view()->indexWidget(grid->view()->currentIndex()));
    ASSERT_NE(editor, nullptr);
    // The same digits as cola's barcode, so the pace alone decides: 10 between keys counts as a
    // scan, 120 as typing.
    for (QChar ch : u"6901"_s) {
        now += 120;
        QTest::keyClicks(editor, QString(ch));
    }
    now += 120;
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(2, "BuySlaveRemark"), u"6901"_s);
    EXPECT_EQ(lines()->lineCount(), 3);
}

TEST_F(EditGoodsBuyTest, ContextMenuAddsAndDeletesLines)
{
    open();
    typeCell(0, 1, u"A001"_s);
    auto* add = qvtest::child<QAction>(w.get(), "N_add");
    auto* del = qvtest::child<QAction>(w.get(), "N_delete");
    add->trigger();
    EXPECT_EQ(lines()->lineCount(), 2);
    EXPECT_EQ(grid->currentRow(), 1);
    // Delete works on the line of the current cell, whichever column that is in. The goods line
    // goes and the blank one moves up to row 0.
    grid->setCurrentCell(0, 3);
    del->trigger();
    ASSERT_EQ(lines()->lineCount(), 1);
    EXPECT_TRUE(lines()->isBlank(0));
}

TEST_F(EditGoodsBuyTest, TheDefaultPaidDialog)
{
    struct Case {
        // Selects which default the dialog edits, and with it the file and the wording: 1 for
        // stock-in payments, 0 for sale receipts.
        int flag;
        QString file, caption, paid, unpaid;
    } cases[] = {
        {1, u"DefaultBuy.ini"_s, u"入库登记默认是否已经付款"_s, u"默认已付款"_s, u"默认未付款"_s},
        {0, u"DefaultPay.ini"_s, u"收款设置"_s, u"默认已收款"_s, u"默认未收款"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The content is arbitrary: the file being there is enough for the dialog to show unpaid.
        writeFile(c.file, "x");
        TFSaveConfirm dlg;
        dlg.setBuyOrPay(c.flag);
        EXPECT_EQ(dlg.windowTitle(), c.caption);
        auto* paid = qvtest::child<QRadioButton>(&dlg, "RB_paid");
        auto* unpaid = qvtest::child<QRadioButton>(&dlg, "RB_unpaid");
        EXPECT_EQ(paid->text(), c.paid);
        EXPECT_EQ(unpaid->text(), c.unpaid);
        EXPECT_TRUE(unpaid->isChecked());
        // Paid is stored as the absence of the file, so confirming it removes the file written
        // above.
        paid->setChecked(true);
        boxes->expect();
        dlg.BB_OKClick();
        EXPECT_EQ(boxes->texts().last(), u"设置完成！"_s);
        EXPECT_FALSE(QFile::exists(path(c.file)));
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    // the stock-in default leaves the sale's file alone
    writeFile(u"DefaultPay.ini"_s, "x");
    TFSaveConfirm dlg;
    dlg.setBuyOrPay(1);
    qvtest::child<QRadioButton>(&dlg, "RB_unpaid")->setChecked(true);
    boxes->expect();
    dlg.BB_OKClick();
    EXPECT_TRUE(QFile::exists(path(u"DefaultBuy.ini"_s)));
    EXPECT_TRUE(QFile::exists(path(u"DefaultPay.ini"_s)));
}

} // namespace
