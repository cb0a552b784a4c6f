// The sale entry as the user drives it: a new sale as prepared, the levels of the
// customer, a sale typed with the keyboard alone, the typed discounts, the look-ups
// and the scanner, the formats, the rights, a viewed sale and its header change, and
// the closing question.
#include "BarcodeScanner.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "GoodsOpenings.h"
#include "LineGrid.h"
#include "RetailConfig.h"
#include "Openings.h"
#include "SaleLines.h"
#include "WinMessages.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Drives the sale entry window with key presses, clicks and scanner bursts and checks the grid's
// cells, the header boxes, the message boxes and the stored rows. SetUp fills the database with
// goods and customers and puts a scripted goods picker in place of the library window. A test then
// calls open(), or makes the window itself and fetches grid, before it uses the cell helpers, as
// these work on w and grid. The scanner reads its time from now, so a test decides whether keys
// look typed or scanned. Goods, customers and settings have to be there before the window or the
// line that needs them.
class EditGoodsSaleTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        // The base comes first: the inserts below go through dm, which it provides.
        DatabaseTest::SetUp();
        // The fixed day decides the number of a new sale: 202612140001 for the first one on
        // 2026-12-14.
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 15, 0)));
        // One goods with a different price at each level, so a cell shows which level was used:
        // 9.99 at level 0, 8 at level 1, 7 at level 2. Its 2 points count per piece.
        pen = addGoods(u"A001"_s, u"钢笔"_s, u"gb"_s, u"6901"_s, 9.99, 8, 7, 2);
        // Two goods share the number 001 and the bar code 6903, so a typed 001 names no single
        // goods and the entry has to ask the picker.
        addGoods(u"001"_s, u"红茶"_s, u"hc"_s, u"6903"_s, 3, 0, 0, 0);
        addGoods(u"001"_s, u"绿茶"_s, u"lc"_s, u"6903"_s, 4, 0, 0, 0);
        // The card kind 充值扣款 is what brings up the card panel; the big customer below has none, so
        // the panel goes again when he is chosen.
        wholesaler = addCustomer(u"批发商"_s, 1, u"充值扣款"_s);
        bigOne = addCustomer(u"大客户甲"_s, 2, QString());
        // Stands in for the goods library: keeps each request in pickerCalls and answers with the
        // ids of pickerAnswers in turn. It holds this fixture's pointer, so it must not outlive
        // the test.
        qv::registerOpener<qv::OpenGoodsLibrary>([this](QWidget*, const qv::OpenGoodsLibrary& o) {
            pickerCalls.push_back(o);
            qv::OpenGoodsLibrary::Result r;
            // With no answer left, or with -1 as the answer, the picker returns as if the user had
            // chosen nothing.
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
        // A test may have deleted its window already, and then w is null. The window is hidden and
        // not closed, because closing an unsaved sale asks a question that nobody here would
        // answer.
        if (w) {
            w->hide();
            delete w.data();
        }
        // Drops the picker that points into this fixture before the fixture itself goes.
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(dm->ADOConn(), sql, p); }
    int addGoods(const QString& no, const QString& name, const QString& py, const QString& bar, double retail,
                 double whole, double big, double points, const QVariant& intDef1 = {})
    {
        // The values follow the column list: whole goes to RealDef1 (level 1), big to DaySale
        // (level 2). Type 1 and the unit are fixed, and an intDef1 left out is stored as NULL. The
        // row's id is returned for use as GoodsLibId.
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GOODSPY, GoodsBar, GoodsUnit, GoodsPrice, "
                   u"RealDef1, DaySale, GoodsPoint, IntDef1) values (1, ?, ?, ?, ?, '支', ?, ?, ?, ?, ?)"_s,
                   {no, name, py, bar, retail, whole, big, points, intDef1})
            .lastInsertId()
            .toInt();
    }
    int addCustomer(const QString& name, int level, const QString& card)
    {
        // An empty card name is stored as NULL, not as an empty text. The level goes to MyInt1,
        // from which the window takes its price level.
        return run(u"insert into S_CustomInfo (CustomName, MyInt1, AlarmContent, RemainMoney) values (?, ?, ?, 50)"_s,
                   {name, level, card.isEmpty() ? QVariant() : QVariant(card)})
            .lastInsertId()
            .toInt();
    }
    void open(const QString& customId = {}, bool show = true)
    {
        // An earlier window is not deleted here: w would only point to the new one. A test that
        // opens twice deletes the first window itself.
        w = new TFEditGoodsSale;
        // Each reading of the tick moves now on by 150, so two keys are at least that far apart. A
        // test that scans calls fixTick() afterwards, since this line sets the tick anew for each
        // window.
        w->SaleAppend(customId);
        // keys typed by the tests come at a hand's pace, not as a scanner's burst
        w->scanner()->setTick([this] { return now += 150; });
        // A plain pointer into the window: it is stale once the window is deleted and has to be
        // fetched again for the next one.
        grid = qvtest::child<qv::grid::LineGrid>(w.data(), "DBGE_Slave_grid");
        // Model and grid can be used without a visible window, which is enough for a test that
        // only reads formatted cells.
        if (!show)
            return;
        w->show();
        w->activateWindow();
        // Keys and clicks need a window on the screen, so this one is required. The wait for
        // activation after it may fail without failing the test. An ASSERT here leaves open()
        // only, and the test itself runs on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
        (void)QTest::qWaitForWindowActive(w.data());
    }
    qv::grid::LineModel* lines() const { return grid->model(); }
    // The text as the cell shows it, with the column's decimals; value() of the model gives the
    // stored value instead.
    QString shown(int row, int column) const { return lines()->displayText(row, column); }
    QLineEdit* editor() const
    {
        // Looks only at the current cell, so it is null when that cell is not being edited, even
        // if an editor is open elsewhere.
        return qobject_cast<QLineEdit*>(grid->view()->indexWidget(grid->view()->currentIndex()));
    }
    // Types into a cell as the user does and ends with Enter.
    void typeCell(int row, int column, const QString& text)
    {
        // The cell has to be current before F2, as both the key and editor() work on the current
        // cell.
        grid->setCurrentCell(row, column);
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_F2);
        QLineEdit* e = editor();
        ASSERT_NE(e, nullptr);
        // Selecting first lets the new text replace the old one. insert() puts it in without key
        // events, so Chinese text works and the scanner sees no keys.
        e->selectAll();
        e->insert(text);
        QTest::keyClick(e, Qt::Key_Return);
        QCoreApplication::processEvents(); // the grid writes the text once the editor is closed
    }
    QString text(const char* name) const { return qvtest::child<QLineEdit>(w.data(), name)->text(); }
    void scan(QWidget* target, const QString& keys, quint32 gap)
    {
        // Sends a code key by key, with now moved on by gap before each one. The gap is exact only
        // after fixTick(); under the tick set by open() every reading would add 150 more.
        for (QChar ch : keys) {
            now += gap;
            // Without a target the focus is asked for at each key, as the first key may open a
            // cell editor that then takes the rest.
            QWidget* t = target ? target : (QApplication::focusWidget() ? QApplication::focusWidget() : grid->view());
            // The Enter that ends a code goes as a real key; a scan without it leaves the code
            // unfinished.
            if (ch == u'\r') {
                QTest::keyClick(t, Qt::Key_Return);
            } else {
                // QTest types ASCII only: a key with its text, as an input method hands it on
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(t, &press);
            }
        }
        QCoreApplication::processEvents();
    }
    // From here time moves only when a test changes now, so keys 10 apart stay 10 apart. Needs an
    // open window.
    void fixTick() { w->scanner()->setTick([this] { return now; }); }

    // Turns null by itself when the window is deleted, by a test or by its own closing, so
    // TearDown never deletes twice.
    QPointer<TFEditGoodsSale> w;
    qv::grid::LineGrid* grid = nullptr;
    std::vector<qv::OpenGoodsLibrary> pickerCalls;
    std::vector<int> pickerAnswers;
    int pen = -1, wholesaler = -1, bigOne = -1;
    // The scanner's time in milliseconds. Tests add 1000 between two codes so that the second is
    // not taken as a continuation of the first.
    quint32 now = 100000;
};

TEST_F(EditGoodsSaleTest, LevelsFollowTheCustomerAndEnteredLinesKeepTheirPrices)
{
    qv::goods::RetailConfig c;
    c.retail.send = u"自提"_s;
    c.retail.pay = u"现金"_s;
    c.whole.send = u"物流"_s;
    c.whole.pay = u"月结"_s;
    // The titles apply only with this switch on; the name set for howSend then appears on its
    // button.
    c.useTitle = true;
    c.howSend = {true, u"配送方式"_s};
    // Written before the window opens, so that the window starts with these defaults.
    ASSERT_TRUE(qv::goods::writeRetailConfig(folder(), c));
    open();
    auto* retail = qvtest::child<QRadioButton>(w.data(), "RB_retail");
    EXPECT_TRUE(retail->isChecked());
    EXPECT_EQ(w->level(), 0);
    EXPECT_EQ(qvtest::child<QComboBox>(w.data(), "DBCB_HowSend")->currentText(), u"自提"_s);
    EXPECT_EQ(qvtest::child<QComboBox>(w.data(), "DBCB_HowPay")->currentText(), u"现金"_s);
    EXPECT_EQ(qvtest::child<QPushButton>(w.data(), "BB_howSend")->text(), u"配送方式"_s);
    // The date of the fixed clock and a four-digit count, 0001 as no sale is stored yet.
    EXPECT_EQ(text("DBE_SaleNo"), u"202612140001"_s);
    EXPECT_EQ(lines()->lineCount(), 1);
    typeCell(0, 1, u"A001"_s);
    EXPECT_EQ(shown(0, 6), u"9.99"_s);
    // a wholesale customer: level 1 and its defaults, the entered line as it was
    w->SetCustomId(QString::number(wholesaler));
    // The level comes from the customer's MyInt1, and the send and pay boxes change to the
    // wholesale defaults with it.
    EXPECT_EQ(w->level(), 1);
    EXPECT_EQ(qvtest::child<QComboBox>(w.data(), "DBCB_HowSend")->currentText(), u"物流"_s);
    EXPECT_EQ(qvtest::child<QComboBox>(w.data(), "DBCB_HowPay")->currentText(), u"月结"_s);
    EXPECT_EQ(text("DBCB_PID"), u"批发商"_s);
    EXPECT_TRUE(qvtest::child<QWidget>(w.data(), "p_card")->isVisible());
    // Changing the customer does not price the line again: it keeps 9.99 though level 1 would give
    // 8.00. Only the line added next takes the new price.
    EXPECT_EQ(shown(0, 6), u"9.99"_s);
    grid->appendAndGo();
    typeCell(1, 1, u"A001"_s);
    EXPECT_EQ(shown(1, 6), u"8.00"_s);
    // a big customer prices at DaySale; the card panel goes with a card kind other than 充值扣款
    w->SetCustomId(QString::number(bigOne));
    EXPECT_EQ(w->level(), 2);
    EXPECT_FALSE(qvtest::child<QWidget>(w.data(), "p_card")->isVisible());
    grid->appendAndGo();
    typeCell(2, 1, u"A001"_s);
    EXPECT_EQ(shown(2, 6), u"7.00"_s);
}

TEST_F(EditGoodsSaleTest, ASaleTypedWithTheKeyboardAlone)
{
    open(QString::number(wholesaler));
    auto* view = grid->view();
    // A new sale starts in the goods number cell, so the user can type at once.
    EXPECT_EQ(grid->currentColumn(), 1);
    auto type = [&](const QString& keys) {
        // The focus is looked up for each character: the first goes to the grid, which opens an
        // editor, and the next ones belong to that editor.
        for (QChar ch : keys)
            QTest::keyClicks(QApplication::focusWidget(), QString(ch));
    };
    auto enter = [&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    view->setFocus();
    type(u"A001"_s);
    enter(); // the goods number: the cursor goes to the quantity
    EXPECT_EQ(lines()->value(0, u"GoodsName"_s).toString(), u"钢笔"_s);
    EXPECT_EQ(grid->currentColumn(), 5);
    type(u"3"_s);
    enter();
    EXPECT_EQ(grid->currentColumn(), 6);
    enter(); // the price as it is
    EXPECT_EQ(grid->currentColumn(), 7);
    type(u"0.5"_s);
    enter();
    EXPECT_EQ(shown(0, 8), u"12.00"_s); // 0.5 x 8.00 x 3
    // Points follow the quantity alone, 2 x 3, and are not lowered by the discount.
    EXPECT_EQ(shown(0, 9), u"6.00"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // on the last line: a new one
    ASSERT_EQ(lines()->lineCount(), 2);
    EXPECT_EQ(grid->currentRow(), 1);
    grid->setCurrentCell(1, 1);
    view->setFocus();
    type(u"A001"_s);
    enter();
    enter(); // quantity 1
    // 12.00 of the first line and 1 x 8.00 of the second; the header's amount has to agree with
    // the footer.
    EXPECT_EQ(grid->footerText(u"SaleSlaveMoney"_s), u"20.00"_s);
    EXPECT_EQ(text("DBE_SaleMoney"), u"20.00"_s);
    EXPECT_EQ(text("DBE_RecieveMoney"), u"20.00"_s); // paid now: no DefaultPay.ini
    EXPECT_EQ(text("DBE_NotRecieveMoney"), u"0.00"_s);
}

// The discount's check shows its box once the cell's editor is closed, whether the
// cell was left by Enter, Tab or a click on another cell: a box inside the view's
// commit resumes on an editor that is gone.
TEST_F(EditGoodsSaleTest, ACellsBoxComesAfterTheCellIsTaken)
{
    enum class Left { Enter, Tab, Click };
    for (Left left : {Left::Enter, Left::Tab, Left::Click}) {
        SCOPED_TRACE(left == Left::Enter ? "Enter" : left == Left::Tab ? "Tab" : "a click");
        // Each way of leaving the cell gets a fresh window, and the last round's window must go
        // first as open() does not remove it.
        if (w) {
            w->hide();
            delete w.data();
        }
        open();
        typeCell(0, 1, u"A001"_s);
        QTableView* view = grid->view();
        QPointer<QTableView> alive = view;
        // Leaving the cell moves the current cell, so the edited one is remembered by its own
        // index to ask whether its editor is still open.
        const QPersistentModelIndex typed = lines()->index(0, 7);
        QStringList seen;
        // Answers in place of the usual box helper, because the state of the grid has to be
        // checked at the very moment the box appears.
        qv::setMessageBoxResponder([&](const qv::MessageBoxCall& call) {
            seen << call.text;
            EXPECT_TRUE(alive && !alive->indexWidget(typed)) << "the box came inside the cell's commit";
            qvtest::runAsAModalLoop();
            return qv::MbResult::Ok;
        });
        grid->setCurrentCell(0, 7);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F2);
        QLineEdit* e = editor();
        ASSERT_NE(e, nullptr);
        e->selectAll();
        QTest::keyClicks(e, u"1.5"_s);
        switch (left) {
        case Left::Enter: QTest::keyClick(e, Qt::Key_Return); break;
        case Left::Tab: QTest::keyClick(e, Qt::Key_Tab); break;
        case Left::Click:
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(lines()->index(0, 5)).center());
            break;
        }
        // The box is put off until the cell's commit is over, so it comes from the event loop and
        // not from within the key or click above.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 60000));
        qvtest::pumpEvents();
        ASSERT_TRUE(alive);
        EXPECT_EQ(seen, QStringList{u"折扣必须是0和1之间的小数！"_s});
        // No editor is left open after the box, whichever way the cell was left.
        EXPECT_EQ(view->indexWidget(view->currentIndex()), nullptr);
        EXPECT_EQ(lines()->value(0, u"GoodsName"_s).toString(), u"钢笔"_s);
        EXPECT_EQ(shown(0, 8), u"9.99"_s); // the refused discount changed nothing
    }
}

TEST_F(EditGoodsSaleTest, TypedDiscountsAndAmounts)
{
    open();
    typeCell(0, 1, u"A001"_s);
    typeCell(0, 5, u"3"_s);
    typeCell(0, 7, u"0.9"_s);
    // 0.9 x 9.99 x 3 = 26.973, shown with two decimals.
    EXPECT_EQ(shown(0, 8), u"26.97"_s);
    // Typing the amount works the other way round: 25 / 29.97 = 0.834, shown as 0.83. The amount
    // stays 25.00 as typed and is not worked out again from the rounded discount, which would give
    // 24.88.
    typeCell(0, 8, u"25"_s);
    EXPECT_EQ(shown(0, 7), u"0.83"_s);
    EXPECT_EQ(shown(0, 8), u"25.00"_s);
    struct Case {
        int column;
        QString typed;
        QString box;
        int focusColumn;
    } cases[] = {
        {7, u"1.5"_s, u"折扣必须是0和1之间的小数！"_s, 7},
        {7, u"x"_s, u"折扣必须是0和1之间的小数！"_s, 7},
        {8, u"100"_s, u"根据您输入的金额计算的折扣已超出范围。\r\n\r\n折扣必须是0和1之间的小数。"_s, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        boxes->clear();
        // Announces the box before the typing that brings it up.
        boxes->expect();
        typeCell(0, c.column, c.typed);
        EXPECT_EQ(boxes->texts(), QStringList{c.box});
        // A refused discount keeps the cursor in its cell. After a refused amount the cursor has
        // already moved on to column 9: 100 / 29.97 is about 3.34, far above 1.
        EXPECT_EQ(grid->currentColumn(), c.focusColumn);
        EXPECT_EQ(shown(0, 7), u"0.83"_s);
    }
    // the full amount typed back empties the discount
    typeCell(0, 8, u"29.97"_s);
    // 29.97 is 3 x 9.99, the undiscounted amount, so the discount is left empty and not shown as
    // 1.
    EXPECT_TRUE(shown(0, 7).isEmpty());

    // a text that is no number is told with the column named, changes nothing and stays
    // in its cell to correct
    struct Refused {
        int column;
        QString typed;
        QString box;
    } refused[] = {
        {8, u"abc"_s, u"销售金额不是有效的数字！"_s},
        {9, u"x"_s, u"积分不是有效的数字！"_s},
        {5, u"-1e999x"_s, u"销售数量不是有效的数字！"_s},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.typed.toStdString());
        boxes->clear();
        boxes->expect();
        typeCell(0, r.column, r.typed);
        // The box and the reopened editor come only after the cell's commit, so the events have to
        // run before either is checked.
        qvtest::pumpEvents();
        EXPECT_EQ(boxes->texts(), QStringList{r.box});
        EXPECT_EQ(grid->currentColumn(), r.column);
        ASSERT_NE(editor(), nullptr);
        EXPECT_EQ(editor()->text(), r.typed);
        // Escape drops the wrong text, so the checks below see the stored values and the next case
        // starts from a closed editor.
        QTest::keyClick(editor(), Qt::Key_Escape);
        EXPECT_EQ(shown(0, 5), u"3.00"_s);
        EXPECT_EQ(shown(0, 8), u"29.97"_s);
        EXPECT_EQ(shown(0, 9), u"6.00"_s);
    }
}

TEST_F(EditGoodsSaleTest, LookUpsOpenThePicker)
{
    open();
    // The user leaves the picker without choosing. The entry then says that the number does not
    // exist and stays in the number cell.
    pickerAnswers = {-1};
    boxes->expect();
    typeCell(0, 1, u"001"_s);
    ASSERT_EQ(pickerCalls.size(), 1u);
    // The filter is read through on the next line, so a missing one must end the test here.
    ASSERT_TRUE(pickerCalls[0].filter);
    EXPECT_EQ(pickerCalls[0].filter->exactNo, u"001"_s);
    EXPECT_EQ(boxes->texts(), QStringList{u"该货号不存在！"_s});
    EXPECT_EQ(grid->currentColumn(), 1);
    pickerAnswers = {pen};
    typeCell(0, 2, u"笔"_s);
    ASSERT_EQ(pickerCalls.size(), 2u);
    // A typed name goes to the picker as a name to look for, not as an exact number. The goods
    // picked fills the line and the cursor goes on to the quantity.
    EXPECT_EQ(pickerCalls[1].name, u"笔"_s);
    EXPECT_EQ(lines()->value(0, u"GoodsNo"_s).toString(), u"A001"_s);
    EXPECT_EQ(grid->currentColumn(), 5);
}

TEST_F(EditGoodsSaleTest, TheScanner)
{
    open();
    fixTick();
    grid->setCurrentCell(0, 1);
    grid->view()->setFocus();
    now += 1000;
    scan(nullptr, u"6901\r"_s, 10);
    now += 1000;
    scan(nullptr, u"6901\r"_s, 10);
    // The same code scanned again raises the quantity of its line and adds no new one: 2 x 9.99 =
    // 19.98 and 2 x 2 points.
    ASSERT_EQ(lines()->lineCount(), 1);
    EXPECT_EQ(shown(0, 5), u"2.00"_s);
    EXPECT_EQ(shown(0, 8), u"19.98"_s);
    EXPECT_EQ(shown(0, 9), u"4.00"_s);
    EXPECT_EQ(grid->currentColumn(), 5);

    // in the remark column the code is typed there
    grid->setCurrentCell(0, 10);
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    now += 1000;
    // The keys are as fast as a scanner's, but in the remark cell they are plain text: the remark
    // takes the code and the quantity stays 2.
    scan(editor(), u"6901"_s, 10);
    QTest::keyClick(editor(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(lines()->value(0, u"SaleSlaveRemark"_s).toString(), u"6901"_s);
    EXPECT_EQ(shown(0, 5), u"2.00"_s);

    // a box of the header: keys 120 ms apart are typing; a burst leaves the box as it was
    auto* contract = qvtest::child<QLineEdit>(w.data(), "DBE_contractNo");
    contract->setFocus();
    now += 1000;
    scan(contract, u"12"_s, 120);
    EXPECT_EQ(contract->text(), u"12"_s);
    // Notes each bar code message sent to the window and returns false, so the window still
    // handles it and shows its own box.
    struct Codes : QObject {
        QStringList seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (qv::isMessage(e, qv::WM_SALE_BARCODE))
                seen << static_cast<qv::WinMessageEvent*>(e)->payload.toString();
            return false;
        }
    } codes;
    w->installEventFilter(&codes);
    now += 1000;
    boxes->expect(); // no goods has the code
    scan(contract, u"6901000000\r"_s, 10); // ten keys and Enter
    EXPECT_EQ(codes.seen, QStringList{u"6901000000"_s});
    // The ten fast keys went into the box at first sight like any others, yet afterwards only the
    // typed 12 is there.
    EXPECT_EQ(contract->text(), u"12"_s);
    EXPECT_EQ(boxes->texts(), QStringList{u"该商品不存在！"_s});
    // Chinese input clears the buffer: the code is what the scanner sent after it
    now += 1000;
    boxes->clear();
    boxes->expect();
    scan(contract, u"69中01\r"_s, 10);
    EXPECT_EQ(codes.seen.last(), u"01"_s);
    // The broken code made one message, not two: the 69 before the Chinese character is lost and
    // was not sent on its own.
    EXPECT_EQ(codes.seen.size(), 2);
    w->removeEventFilter(&codes);
}

TEST_F(EditGoodsSaleTest, QuantityAndPriceFormats)
{
    struct Case {
        // AmountDec gives the decimals of the quantity: 0 shows 2 and 3 shows 2.000, while 5 is
        // not taken and falls back to two decimals.
        const char* amountDec;
        QString shown;
    } cases[] = {{"0", u"2"_s}, {"3", u"2.000"_s}, {"2", u"2.00"_s}, {"5", u"2.00"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amountDec);
        writeFile(u"retailconfig.ini"_s, QByteArray("[OTHER]\r\nAmountDec=") + c.amountDec + "\r\n");
        // The setting was written just before, and each round makes a new window to pick it up;
        // nothing is typed, so it is not shown.
        open({}, false);
        lines()->setValue(0, u"SaleSlaveAmount"_s, 2);
        EXPECT_EQ(shown(0, 5), c.shown);
        delete w.data();
    }
    // The last argument is the goods' own count of price decimals, here 3, and 2 for the next
    // goods.
    const int three = addGoods(u"B3"_s, u"螺丝"_s, u"ls"_s, u"7001"_s, 0.125, 0, 0, 0, 3);
    const int two = addGoods(u"B2"_s, u"螺母"_s, u"lm"_s, u"7002"_s, 0.5, 0, 0, 0, 2);
    open();
    typeCell(0, 1, u"B3"_s);
    EXPECT_EQ(shown(0, 6), u"0.125"_s);
    grid->appendAndGo();
    typeCell(1, 1, u"B2"_s);
    // The second goods asks for two decimals, but the column keeps the three that the first one
    // needed, or 0.125 above would be shown rounded.
    EXPECT_EQ(shown(1, 6), u"0.500"_s); // not narrowed
    (void)three;
    (void)two;
}

TEST_F(EditGoodsSaleTest, RightsL21AndL22)
{
    dm->L[21] = true; // new sales stay unpaid
    open();
    // An unpaid sale has no payment date, and the box is locked so that none can be entered.
    EXPECT_TRUE(qvtest::child<qv::ui::DateBox>(w.data(), "DTP_SendDate")->isEmpty());
    EXPECT_FALSE(qvtest::child<qv::ui::DateBox>(w.data(), "DTP_SendDate")->isEnabled());
    EXPECT_EQ(qvtest::child<QLabel>(w.data(), "lblIsPay")->text(), u"未完成"_s);
    typeCell(0, 1, u"A001"_s);
    // The whole amount is owed, where a sale without this right set counts it as received at once.
    EXPECT_EQ(text("DBE_NotRecieveMoney"), u"9.99"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w.data(), "lblnotrcv")->palette().color(QPalette::WindowText), QColor(Qt::red));
    delete w.data();

    run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mintDef2) "
        u"values ('202612130001', '2026-12-13 10:00:00', ?, 9.99, 1)"_s,
        {wholesaler});
    run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney) "
        u"values ('202612130001', ?, 1, 9.99, 9.99)"_s,
        {pen});
    // Set before the windows are made. The same stored sale is then shown in two ways, and only
    // the one opened with EditState loses its menu.
    dm->L[22] = true;
    // a sale just saved in the window keeps its menu; a sale opened for viewing has none
    open();
    w->showSaved(u"202612130001"_s);
    EXPECT_NE(grid->contextMenu(), nullptr);
    delete w.data();
    w = new TFEditGoodsSale;
    w->EditState(u"202612130001"_s);
    // open() is for new sales only, so a viewed sale's grid is fetched by hand; the old pointer
    // went with the old window.
    grid = qvtest::child<qv::grid::LineGrid>(w.data(), "DBGE_Slave_grid");
    EXPECT_EQ(grid->contextMenu(), nullptr);
    dm->L[22] = false;
    delete w.data();
    w = new TFEditGoodsSale;
    w->EditState(u"202612130001"_s);
    grid = qvtest::child<qv::grid::LineGrid>(w.data(), "DBGE_Slave_grid");
    // Without the right set a viewed sale does have the menu, which shows that it was L[22] that
    // took it away above.
    ASSERT_NE(grid->contextMenu(), nullptr);
    EXPECT_EQ(grid->contextMenu()->actions().first()->text(), u"追加销售商品"_s);
}

TEST_F(EditGoodsSaleTest, AViewedSaleAndItsHeaderChange)
{
    run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, HowSend, "
        u"mintDef2, StrDef1) values ('202612130001', '2026-12-13 10:00:00', ?, 19.98, 0, 19.98, '自提', 1, '0.000')"_s,
        {wholesaler});
    run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney) "
        u"values ('202612130001', ?, 2, 9.99, 19.98)"_s,
        {pen});
    w = new TFEditGoodsSale;
    w->EditState(u"202612130001"_s);
    w->show();
    grid = qvtest::child<qv::grid::LineGrid>(w.data(), "DBGE_Slave_grid");
    EXPECT_EQ(w->windowTitle(), u"查看销售登记单"_s);
    EXPECT_EQ(lines()->lineCount(), 1);
    // The format 0.000 stored with the sale in StrDef1 is used for the price, so 9.99 shows three
    // decimals.
    EXPECT_EQ(shown(0, 6), u"9.990"_s);
    EXPECT_TRUE(lines()->isReadOnly());
    EXPECT_EQ(qvtest::child<QLabel>(w.data(), "lblIsPay")->text(), u"未完成"_s);
    EXPECT_FALSE(qvtest::child<QGroupBox>(w.data(), "Dbrg_retail")->isEnabled());
    EXPECT_FALSE(qvtest::child<QComboBox>(w.data(), "DBCB_HowSend")->isEnabled());
    EXPECT_FALSE(qvtest::child<QPushButton>(w.data(), "BB_save")->isEnabled());
    // a receipt comes in from another counter meanwhile
    run(u"update S_SaleMaster set RECIEVEMONEY = 19.98, NOTRECIEVEMONEY = 0, SendDate = '2026-12-14 00:00:00'"_s);
    // The window still holds the amounts it loaded before the receipt, 0 received and 19.98 owed.
    qvtest::child<QPushButton>(w.data(), "BB_modify")->click();
    auto* howSend = qvtest::child<QComboBox>(w.data(), "DBCB_HowSend");
    EXPECT_TRUE(howSend->isEnabled());
    howSend->setCurrentText(u"快递"_s);
    boxes->expect();
    qvtest::child<QPushButton>(w.data(), "BB_saveModify")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"修改生效。"_s});
    EXPECT_FALSE(howSend->isEnabled());
    // Only the changed send way may be written. Had the save put back all the header's loaded
    // values, the receipt of 19.98 and its date would be lost.
    QSqlQuery r = run(u"select HowSend, RECIEVEMONEY, NOTRECIEVEMONEY, SendDate from S_SaleMaster"_s);
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(0).toString(), u"快递"_s);
    EXPECT_DOUBLE_EQ(r.value(1).toDouble(), 19.98);
    EXPECT_DOUBLE_EQ(r.value(2).toDouble(), 0);
    EXPECT_FALSE(r.value(3).isNull());
    w->close();
    // Closing may delete the window, and w is then null; the result is checked only if it is still
    // there.
    EXPECT_EQ(w ? w->result() : QDialog::Accepted, QDialog::Accepted);
}

TEST_F(EditGoodsSaleTest, ClosingAnUnsavedSaleAsks)
{
    open();
    // The answer is set before close(), as the question is asked while close() runs.
    boxes->answer(qv::MbResult::No);
    w->close();
    EXPECT_EQ(boxes->texts(), QStringList{u"销售单没有保存，确定要退出吗？"_s});
    EXPECT_TRUE(w->isVisible());
    boxes->answer(qv::MbResult::Yes);
    w->close();
    // The window is only hidden by a confirmed closing, so its result can still be read: Rejected,
    // as nothing was saved.
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
}

} // namespace

namespace {

// The three faces of the window, saved as pictures when QUORVIA_SHOT_DIR names a folder.
TEST_F(EditGoodsSaleTest, TheWindowsFaces)
{
    // Nine goods with the bar codes 7000 to 7008, so that together with the pen ten different
    // lines can be scanned.
    for (int i = 0; i < 9; ++i)
        addGoods(u"C%1"_s.arg(i), u"商品%1"_s.arg(i), u"sp%1"_s.arg(i), u"7%1"_s.arg(i, 3, 10, QLatin1Char('0')),
                 1.5 + i, 1 + i, 1 + i, 1);
    open(QString::number(wholesaler));
    fixTick();
    for (int i = 0; i < 10; ++i) {
        now += 1000;
        grid->view()->setFocus();
        // The pen comes first, so the round i scans the goods i - 1: round 1 sends 7000 and round
        // 9 sends 7008.
        scan(nullptr, (i == 0 ? u"6901"_s : u"7%1"_s.arg(i - 1, 3, 10, QLatin1Char('0'))) + u'\r', 10);
    }
    EXPECT_EQ(lines()->lineCount(), 10);
    EXPECT_TRUE(qvtest::child<QWidget>(w.data(), "p_card")->isVisible());
    EXPECT_EQ(text("DBE_SaleMoney"), grid->footerText(u"SaleSlaveMoney"_s));
    qvtest::shot(w.data(), "sale_new");
    delete w.data();

    // A sale paid in part: 9.97 of 29.97 received leaves 20 owed, which turns the label red.
    run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, HowSend, "
        u"HowPay, StrDef4, mintDef2, StrDef3) values ('202612130001', '2026-12-13 10:00:00', ?, 29.97, 9.97, 20, "
        u"'自提', '现金', 'admin', 1, '充值扣款')"_s,
        {wholesaler});
    run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
        u"SaleSlavePoint) values ('202612130001', ?, 3, 9.99, 29.97, 6)"_s,
        {pen});
    w = new TFEditGoodsSale;
    w->EditState(u"202612130001"_s);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
    EXPECT_EQ(qvtest::child<QLabel>(w.data(), "lblnotrcv")->palette().color(QPalette::WindowText), QColor(Qt::red));
    qvtest::shot(w.data(), "sale_viewed");
    delete w.data();

    w = new TFEditGoodsSale;
    w->SaleAppend(QString::number(bigOne));
    // Called after SaleAppend: it turns the new sale into a return, with its own title and send
    // way and the customer button locked.
    w->SetReturngoods();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
    EXPECT_EQ(w->windowTitle(), u"商品退货登记，请注意销售数量必须为负数！"_s);
    EXPECT_EQ(qvtest::child<QComboBox>(w.data(), "DBCB_HowSend")->currentText(), u"退货单"_s);
    EXPECT_FALSE(qvtest::child<QPushButton>(w.data(), "BB_custom")->isEnabled());
    qvtest::shot(w.data(), "sale_return");
}

} // namespace

namespace {

TEST_F(EditGoodsSaleTest, LastPricesThatCannotBeReadLeaveTheSaleGoingOn)
{
    open();
    // With the table away the look-up of the customer's last prices fails, while the customer
    // himself can still be read.
    run(u"alter table S_SaleSlave rename to S_SaleSlave_away"_s);
    boxes->expect();
    w->SetCustomId(QString::number(wholesaler));
    // The table is back before the first check, so the line typed below meets a whole database
    // again.
    run(u"alter table S_SaleSlave_away rename to S_SaleSlave"_s);
    ASSERT_EQ(boxes->texts().size(), 1);
    EXPECT_TRUE(boxes->texts()[0].startsWith(u"数据出错："_s)) << boxes->texts()[0].toStdString();
    EXPECT_EQ(w->level(), 1);
    typeCell(0, 1, u"A001"_s);
    EXPECT_EQ(shown(0, 6), u"8.00"_s);
    // The failed look-up leaves no last price on the line, but the price itself still comes from
    // the goods at level 1.
    EXPECT_TRUE(lines()->value(0, u"LastSalePrice"_s).isNull());
}

} // namespace
