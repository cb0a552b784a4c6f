// A saved stock-in bill in its windows: the entry shows it locked, "修改" unlocks the
// header and "保存修改" writes only what it unlocked; the line editor adds and changes
// lines and the entry shows the new totals; a line is deleted after a question; the
// payment list records payments and the entry announces a bill paid in it.
#include "BuyBillRules.h"
#include "BuyPayList.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "EditGoodsBuy.h"
#include "GoodsBuyRules.h"
#include "GoodsOpeners.h"
#include "GoodsOpenings.h"
#include "GridKit.h"
#include "LineGrid.h"
#include "LoadedRow.h"
#include "ModiBuyDetail.h"
#include "SecondCounter.h"
#include "UserSettings.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Works the windows of a saved stock-in bill and compares what they show with what the database
// holds. A test inserts one bill of ten cola by SQL, then opens the entry or one of its editors
// and goes on with clicks, typed text and menu actions. Message boxes are announced to boxes
// beforehand and their texts compared afterwards. An action that opens a modal dialog blocks, so
// the steps inside the dialog are queued first and must close it. The fixed clock keeps dates
// predictable.
const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 15, 0));
const QString kBill = u"202612010001"_s;

// The other counter: its line editor changes a saved line's quantity ("line id|quantity").
const qvtest::CounterEditAdder kOtherBuyQuantity{"buy line quantity", [](const QSqlDatabase& db, const QString& arg) {
    const QStringList a = arg.split(u'|');
    // The line is read when the edit is loaded, not when it is saved, just as an open editor would
    // hold it. The id must exist, because the result is dereferenced unchecked.
    const auto loaded = qv::goods::buyLineEntryOf(*qv::goods::loadBuyLine(db, a.value(0).toInt()));
    // The values are captured by copy because the returned function runs after this lambda has
    // ended. It passes both the values first read and the changed ones, so changeBuyLine can tell
    // what this counter really altered.
    return std::function<void()>([db, loaded, a] {
        auto e = loaded;
        e.amount = a.value(1).toDouble();
        qv::goods::changeBuyLine(db, a.value(0).toInt(), loaded, e);
    });
}};

// Holds the entry window and the goods and provider that the tests share. SetUp fills the master
// data only; a test calls addBill and then open, in that order, because the window loads the bill
// when EditState is called.
class SavedBuyBillTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(kNow);
        provider = run(u"insert into S_GoodsProvider (GProviderNo, GProviderName) values ('P1', '甲')"_s)
                       .lastInsertId()
                       .toInt();
        // Cola starts with 50 in stock. The goods differ in IntDef1, 4 for juice and 2 for the
        // second one, which decides how many decimals the line editor shows for their price.
        cola = addGoods(u"A001"_s, u"可乐"_s, 50, {});
        juice = addGoods(u"B001"_s, u"果汁"_s, 0, 4);
        addGoods(u"B002"_s, u"果汁二"_s, 0, 2);
    }
    void TearDown() override
    {
        // The window goes before the base class takes the database down. The openers are cleared
        // so that those registered by one test do not reach the next.
        w.reset();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(dm->ADOConn(), sql, p); }
    int addGoods(const QString& no, const QString& name, double stock, const QVariant& intDef1)
    {
        // BuyNowPrice 5 and LastPrice 6 differ on purpose: the 6 later seen in the line editor
        // shows that it proposes LastPrice.
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, StrDef1, GoodsStock, "
                   u"BuyNowPrice, LastPrice, IntDef1) values (1, ?, ?, '瓶', '330ml', ?, 5, 6, ?)"_s,
                   {no, name, stock, intDef1})
            .lastInsertId()
            .toInt();
    }
    // The bill of 100.00 (10 of cola at 10), paid or not, its prices shown as format.
    void addBill(bool paid, const QString& format = u"0.00"_s)
    {
        // The amounts keep to BuyMoney = NOTPAY + PAYMONEY: 0 and 100 for a paid bill, 100 and 0
        // for an open one. StrDef2 holds the paid date and is empty while money is owed.
        run(u"insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, GProviderID, BuySubject, BuyRemark, StrDef1, "
            u"StrDef2, StrDef3, NOTPAY, PAYMONEY) values (?, '2026-12-01 09:00:00', 100, ?, '进货', '', ?, ?, '张三', "
            u"?, ?)"_s,
            {kBill, provider, format, paid ? qv::formatDateTime(QDateTime(QDate(2026, 12, 1), QTime(9, 0))) : u""_s,
             paid ? 0.0 : 100.0, paid ? 100.0 : 0.0});
        // A paid bill also needs its row in the payment list, so that the list and the header
        // agree when payments are deleted.
        if (paid)
            run(u"insert into S_BUYPAYLIST (BUYNO, BUYPAYDATE, BUYPAYMONEY) values (?, '2026-12-01 09:00:00', 100)"_s,
                {kBill});
        // This plain insert does not move the stock, so the 50 cola count as already including
        // these ten. Deleting the line must therefore leave 40.
        run(u"insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, BuySlaveMoney) "
            u"values (?, ?, 10, 10, 100)"_s,
            {kBill, cola});
    }
    void open()
    {
        w = std::make_unique<TFEditGoodsBuy>();
        w->EditState(kBill);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        grid = qvtest::child<qv::grid::LineGrid>(w.get(), "DBGE_Detail_grid");
    }
    template <class T>
    T* c(const char* name) const
    {
        return qvtest::child<T>(w.get(), name);
    }
    QString text(const char* name) const { return c<QLineEdit>(name)->text(); }
    void click(const char* name) { QTest::mouseClick(c<QPushButton>(name), Qt::LeftButton); }
    void trigger(const char* action) { c<QAction>(action)->trigger(); }
    // Reads the header from the database on every call, so a test compares the stored values and
    // not what the window shows.
    qv::goods::BuyBillHeader bill() const { return qv::goods::loadBuyBill(dm->ADOConn(), kBill).value(); }
    double stock(int goods)
    {
        return qv::db::scalar(dm->ADOConn(), u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {goods})
            .toDouble();
    }
    // Runs fn on the modal dialog of class T that the next action opens.
    template <class T>
    void onModal(std::function<void(T*)> fn)
    {
        // Call this before the action that opens the dialog. The action blocks while the dialog is
        // open, and the zero timer then fires inside the dialog's event loop.
        QTimer::singleShot(0, [fn] {
            auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dlg) {
                ADD_FAILURE() << "no " << T::staticMetaObject.className();
                // Some other dialog is open instead. It is closed so that the blocked action
                // returns and the test fails rather than hangs.
                if (auto* any = QApplication::activeModalWidget())
                    any->close();
                return;
            }
            fn(dlg);
        });
    }
    static void typeInto(QWidget* dlg, const char* box, const QString& text)
    {
        auto* e = qvtest::child<QLineEdit>(dlg, box);
        e->setFocus();
        // With the old text selected, insert replaces it instead of adding to it. It counts as an
        // edit, whereas setText would not emit textEdited.
        e->selectAll();
        e->insert(text);
    }

    std::unique_ptr<TFEditGoodsBuy> w;
    // Belongs to the window and is valid only while w lives; open sets it.
    qv::grid::LineGrid* grid = nullptr;
    int provider = -1, cola = -1, juice = -1;
};

TEST_F(SavedBuyBillTest, ASavedBillIsShownLocked)
{
    // Three decimals are chosen so that the grid's 10.000 can be told from the header's amounts,
    // which keep two.
    addBill(true, u"0.000"_s);
    open();
    EXPECT_EQ(text("DBE_BuyNo"), kBill);
    EXPECT_EQ(text("DBE_BuySubject"), u"进货"_s);
    EXPECT_EQ(text("DBE_StrDef3"), u"张三"_s);
    EXPECT_EQ(text("DBE_BuyMoney"), u"100.00"_s);
    EXPECT_EQ(text("DBE_NOTPAY"), u"0.00"_s);
    EXPECT_EQ(text("DBE_PAYMONEY"), u"100.00"_s);
    EXPECT_EQ(c<QLabel>("lblPayState")->text(), u"已完成"_s);
    EXPECT_EQ(c<QComboBox>("DBLCB_Provider")->currentData().toInt(), provider);
    EXPECT_FALSE(c<QPushButton>("BB_save")->isEnabled());
    for (const char* b : {"BB_modify", "BB_payList", "BB_print", "BB_preview"})
        EXPECT_TRUE(c<QPushButton>(b)->isEnabled()) << b;
    EXPECT_FALSE(c<QPushButton>("BB_saveModify")->isEnabled());
    for (const char* e : {"DBE_BuySubject", "DBE_BuyRemark", "DTP_BuyDate", "DTP_PayDate"}) {
        EXPECT_TRUE(c<QLineEdit>(e)->isReadOnly()) << e;
        EXPECT_EQ(c<QLineEdit>(e)->palette().color(QPalette::Base), w->palette().color(QPalette::Button)) << e;
    }
    EXPECT_FALSE(c<QComboBox>("DBLCB_Provider")->isEnabled());
    EXPECT_EQ(grid->model()->lineCount(), 1);
    EXPECT_EQ(grid->model()->displayText(0, 6), u"10.000"_s); // the bill's price format
    EXPECT_TRUE(grid->model()->isReadOnly());
    // the provider pickers are refused outside "修改"
    for (const char* b : {"BB_provider", "BB_quick"}) {
        // Drops the text of the previous button, so the comparison sees one message per click.
        boxes->clear();
        boxes->expect();
        click(b);
        EXPECT_EQ(boxes->texts(), QStringList{u"该入库单已保存，如果需要修改，请点\"修改\"按钮。"_s});
    }
    // the saved bill's menu
    emit grid->contextMenuAboutToShow();
    // The signal stands in for opening the menu, so the items can be checked without a popup.
    EXPECT_FALSE(c<QAction>("N_add")->isVisible());
    EXPECT_TRUE(c<QAction>("N_appendSaved")->isVisible());
    EXPECT_TRUE(c<QAction>("N_deleteSaved")->isEnabled());
    // Looking at a bill is not a change; stored() turns true only after something was written.
    EXPECT_FALSE(w->stored());
}

TEST_F(SavedBuyBillTest, TheOpenerShowsASavedBillByItsNumber)
{
    addBill(false);
    // Must run before openWindow, which finds the window through the registered openers.
    qv::goods::registerGoodsOpeners();
    QString caption, shown;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TFEditGoodsBuy*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        caption = dlg->windowTitle();
        shown = dlg->buyNo();
        dlg->close();
    });
    // Returns once the queued step has closed the dialog, so the captured strings are filled by
    // then. The result is false because nothing was stored.
    EXPECT_FALSE(qv::openWindow(qv::OpenBuyBillEntry{.append = false, .buyNo = kBill}));
    EXPECT_EQ(caption, u"查看入库登记单"_s);
    EXPECT_EQ(shown, kBill);
}

TEST_F(SavedBuyBillTest, TheHeaderChangeWritesWhatItUnlocksAndKeepsAPaymentMadeMeanwhile)
{
    addBill(false);
    // The second provider is added before the window opens, so that its list can offer it.
    const int other = run(u"insert into S_GoodsProvider (GProviderNo, GProviderName) values ('P2', '乙')"_s)
                          .lastInsertId()
                          .toInt();
    open();
    click("BB_modify");
    EXPECT_TRUE(c<QPushButton>("BB_saveModify")->isEnabled());
    EXPECT_FALSE(c<QLineEdit>("DBE_BuySubject")->isReadOnly());
    EXPECT_TRUE(c<QLineEdit>("DTP_PayDate")->isReadOnly()); // the paid date stays locked
    EXPECT_TRUE(c<QComboBox>("DBLCB_Provider")->isEnabled());
    c<QLineEdit>("DBE_BuySubject")->setText(u"补货"_s);
    c<QComboBox>("DBLCB_Provider")->setCurrentIndex(c<QComboBox>("DBLCB_Provider")->findData(other));
    qvtest::shot(w.get(), "stockin_saved_modify");
    // another counter pays the whole bill meanwhile
    qv::goods::BuyPayment p;
    // The payment is written behind the window's back, which still shows 100 as unpaid. If saving
    // wrote the whole header from the boxes, it would set the paid amount back to 0 and lose the
    // paid date.
    p.buyNo = kBill;
    p.money = 100.0;
    p.date = kNow;
    qv::goods::addBuyPayment(dm->ADOConn(), p);
    boxes->expect();
    click("BB_saveModify");
    EXPECT_EQ(boxes->texts(), QStringList{u"修改生效。"_s});
    const auto b = bill();
    EXPECT_EQ(b.subject, u"补货"_s);
    EXPECT_EQ(b.providerId, other);
    EXPECT_DOUBLE_EQ(b.payMoney, 100);
    EXPECT_DOUBLE_EQ(b.notPay, 0);
    EXPECT_FALSE(b.paidDate.isEmpty());
    // After a successful save the header is locked again, and another change needs a new click on
    // BB_modify.
    EXPECT_TRUE(c<QLineEdit>("DBE_BuySubject")->isReadOnly());
    EXPECT_FALSE(c<QPushButton>("BB_saveModify")->isEnabled());
    EXPECT_TRUE(w->stored());
}

TEST_F(SavedBuyBillTest, ALineAddedThroughTheEditorShowsWithTheNewTotals)
{
    addBill(true);
    open();
    QString caption, priceShown;
    onModal<TFModiBuyDetail>([&](TFModiBuyDetail* dlg) {
        caption = dlg->windowTitle();
        typeInto(dlg, "DBE_GoodsNo", u"B001"_s);
        // Return starts the look-up by goods number, which fills the name and the price; so the
        // price is typed after it.
        QTest::keyClick(qvtest::child<QLineEdit>(dlg, "DBE_GoodsNo"), Qt::Key_Return);
        EXPECT_EQ(qvtest::child<QLineEdit>(dlg, "DBE_GoodsName")->text(), u"果汁"_s);
        priceShown = qvtest::child<QLineEdit>(dlg, "DBE_Price")->text();
        typeInto(dlg, "DBE_Amount", u"5"_s);
        typeInto(dlg, "DBE_Price", u"10"_s);
        EXPECT_EQ(qvtest::child<QLineEdit>(dlg, "DBE_Money")->text(), u"50.00"_s); // live
        qvtest::shot(dlg, "stockin_line_editor");
        boxes->expect();
        qvtest::child<QPushButton>(dlg, "BB_save")->click();
        // One editor saves one line. After that its button and boxes are disabled, so a second
        // click cannot add the line twice.
        EXPECT_FALSE(qvtest::child<QPushButton>(dlg, "BB_save")->isEnabled());
        for (const char* e : {"DBE_GoodsNo", "DBE_Amount", "DBE_Price", "DBE_Remark"})
            EXPECT_FALSE(qvtest::child<QLineEdit>(dlg, e)->isEnabled()) << e;
        dlg->close();
    });
    trigger("N_appendSaved");
    EXPECT_EQ(caption, u"追加入库商品"_s);
    EXPECT_EQ(priceShown, u"6.0000"_s); // IntDef1 4
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(grid->model()->lineCount(), 2);
    EXPECT_EQ(grid->currentRow(), 1); // the new line
    EXPECT_EQ(grid->model()->value(1, u"GoodsName"_s).toString(), u"果汁"_s);
    // The new line brings 5 x 10 = 50: the total goes from 100 to 150, of which 100 is paid. The
    // bill that was settled is therefore open again.
    EXPECT_EQ(text("DBE_BuyMoney"), u"150.00"_s);
    EXPECT_EQ(text("DBE_NOTPAY"), u"50.00"_s);
    EXPECT_EQ(c<QLabel>("lblPayState")->text(), u"未完成"_s);
    EXPECT_EQ(grid->model()->displayText(0, 6), u"10.0000"_s); // the bill's format widened
    EXPECT_DOUBLE_EQ(stock(juice), 5);
    EXPECT_TRUE(w->stored());
}

TEST_F(SavedBuyBillTest, AChangedLineMovesTheStockAndStaysCurrent)
{
    addBill(false);
    open();
    // The change works on the current line, so a cell must be current before the action runs.
    grid->setCurrentCell(0, 1);
    bool numberLocked = false;
    onModal<TFModiBuyDetail>([&](TFModiBuyDetail* dlg) {
        // The goods of a saved line cannot be exchanged; its number box is disabled while the
        // quantity stays editable.
        numberLocked = !qvtest::child<QLineEdit>(dlg, "DBE_GoodsNo")->isEnabled();
        EXPECT_EQ(dlg->windowTitle(), u"修改已入库商品"_s);
        EXPECT_EQ(qvtest::child<QLineEdit>(dlg, "DBE_Amount")->text(), u"10.00"_s);
        typeInto(dlg, "DBE_Amount", u"7"_s);
        boxes->expect();
        qvtest::child<QPushButton>(dlg, "BB_save")->click();
        dlg->close();
    });
    trigger("N_modifySaved");
    EXPECT_TRUE(numberLocked);
    // The stock moves by the difference: 50 - 10 + 7 = 47. The bill follows with 7 x 10 = 70, all
    // of it unpaid.
    EXPECT_DOUBLE_EQ(stock(cola), 47);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(text("DBE_BuyMoney"), u"70.00"_s);
    EXPECT_EQ(text("DBE_NOTPAY"), u"70.00"_s);
}

TEST_F(SavedBuyBillTest, TheLineEditorKeepsAnotherCountersQuantityAndTheStoredPrice)
{
    // the line's price has a third decimal; the other counter changes the quantity
    // 10 to 8 while this editor is open: a remark saved here keeps their 8, the total
    // and stock they moved, and the price to the last digit; a quantity typed here
    // over theirs is refused with the line's text and nothing is stored
    addBill(false);
    // 10 x 12.345 = 123.45. Line and header are set to match, so the later totals start from a
    // consistent bill.
    run(u"update S_BuySlave set BuySlavePrice = 12.345, BuySlaveMoney = 123.45"_s);
    run(u"update S_BuyMaster set BuyMoney = 123.45, NOTPAY = 123.45"_s);
    const int line = qv::db::scalar(dm->ADOConn(), u"select BuySlaveID from S_BuySlave"_s).toInt();
    const auto stored = [&](const char* col) {
        return qv::db::scalar(dm->ADOConn(),
                              u"select %1 from S_BuySlave where BuySlaveID = ?"_s.arg(QLatin1StringView(col)), {line});
    };
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    // The cases build on each other: the first leaves the quantity at 8, and the second starts
    // there when the other counter sets 6.
    const struct {
        const char* what;
        const char* box;
        QString typed;
        QString theirs;
        QString shown;
    } cases[] = {
        {"the remark only", "DBE_Remark", u"补货"_s, u"8"_s, u"保存完成！"_s},
        {"a quantity over theirs", "DBE_Amount", u"9"_s, u"6"_s, u"无法保存。\n\r\n\r"_s + qv::goods::kStaleBuyLineText},
    };
    // The loop variable hides the fixture's c<T>() helper, so boxes are found through
    // qvtest::child here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFModiBuyDetail dlg;
        // The editor has to read the line before the other counter saves; otherwise it would
        // already hold the new quantity and there would be no conflict.
        dlg.EditState(QString::number(line));
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        ASSERT_EQ(other.load(u"buy line quantity"_s, u"%1|%2"_s.arg(line).arg(c.theirs)), QString());
        ASSERT_EQ(other.save(), QString());
        const double theirs = c.theirs.toDouble();
        const double total = bill().buyMoney;
        // Counted from the starting stock and not from the previous round: 50 - 10 + 8 = 48, then
        // 50 - 10 + 6 = 46.
        EXPECT_DOUBLE_EQ(stock(cola), 50 - 10 + theirs);
        typeInto(&dlg, c.box, c.typed);
        // Taken after the other counter's save, so any later difference comes from this editor. A
        // refused save must leave the dump unchanged.
        const QString before = qvtest::dumpOf(dm->ADOConn());
        boxes->clear();
        boxes->expect();
        qvtest::child<QPushButton>(&dlg, "BB_save")->click();
        EXPECT_EQ(boxes->texts(), QStringList{c.shown});
        EXPECT_DOUBLE_EQ(stored("BuySlaveAmount").toDouble(), theirs);
        // Compared exactly. The bill's format shows two decimals, so writing the shown text back
        // would lose the third one.
        EXPECT_EQ(stored("BuySlavePrice").toDouble(), 12.345);
        EXPECT_DOUBLE_EQ(stock(cola), 50 - 10 + theirs);
        EXPECT_DOUBLE_EQ(bill().buyMoney, total);
        if (dlg.saved()) {
            EXPECT_EQ(stored("BuySlaveRemark").toString(), c.typed);
        } else {
            EXPECT_EQ(qvtest::dumpOf(dm->ADOConn()), before);
        }
        EXPECT_EQ(dlg.saved(), c.shown == u"保存完成！"_s);
    }
    // The last accepted quantity is the other counter's 6, which makes 74.07; the refused 9 has
    // left no trace in the total.
    EXPECT_DOUBLE_EQ(bill().buyMoney, qv::goods::lineMoney(12.345, 6));
}

TEST_F(SavedBuyBillTest, TheLineEditorsGoodsLookUp)
{
    addBill(false);
    // An unknown number gives two messages, that it does not exist and that a goods must be
    // chosen, and the price stays empty.
    struct Case {
        const char* what;
        QString number;
        QStringList texts;
        QString price;
    } cases[] = {
        {"IntDef1 4", u"B001"_s, {}, u"6.0000"_s},
        {"IntDef1 2", u"B002"_s, {}, u"6.00"_s},
        {"unknown, then left", u"ZZZ"_s, {u"该货号不存在！"_s, u"请重新选择商品！"_s}, u""_s},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TFModiBuyDetail dlg;
        dlg.AppendSalve(kBill);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // Focus is checked below, so the dialog is made the active window first.
        dlg.activateWindow();
        (void)QTest::qWaitForWindowActive(&dlg);
        boxes->clear();
        // The number of messages differs by case, so any are accepted here and compared as a list;
        // the end of the loop turns this off again.
        boxes->expectAny();
        typeInto(&dlg, "DBE_GoodsNo", k.number);
        QTest::keyClick(qvtest::child<QLineEdit>(&dlg, "DBE_GoodsNo"), Qt::Key_Return); // on to the next box
        // Lets posted events run before the messages and the focus are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes->texts(), k.texts);
        EXPECT_EQ(qvtest::child<QLineEdit>(&dlg, "DBE_Price")->text(), k.price);
        // Enter leaves the number box only with a goods on the line
        QWidget* numberBox = qvtest::child<QLineEdit>(&dlg, "DBE_GoodsNo");
        if (k.texts.isEmpty())
            EXPECT_NE(dlg.focusWidget(), numberBox);
        else
            EXPECT_EQ(dlg.focusWidget(), numberBox);
        boxes->expectAny(false);
    }
}

TEST_F(SavedBuyBillTest, DeletingTheLastLineOfAPaidBill)
{
    addBill(true);
    open();
    grid->setCurrentCell(0, 1);
    // Answering No must leave line and bill alone. The recorded question is then cleared, so the
    // list below holds just the second round.
    boxes->answer(qv::MbResult::No);
    trigger("N_deleteSaved");
    EXPECT_EQ(grid->model()->lineCount(), 1);
    EXPECT_FALSE(w->stored());
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    trigger("N_deleteSaved");
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要删除该条记录？"_s, u"删除完成，库存改变。"_s}));
    EXPECT_EQ(grid->model()->lineCount(), 0);
    EXPECT_EQ(text("DBE_BuyMoney"), u"0.00"_s);
    // The payment stays when the line goes: 0 - 100 = -100. The bill counts as unfinished although
    // nothing is owed, so finished means an open amount of exactly zero.
    EXPECT_EQ(text("DBE_NOTPAY"), u"-100.00"_s);
    EXPECT_EQ(c<QLabel>("lblPayState")->text(), u"未完成"_s);
    EXPECT_DOUBLE_EQ(stock(cola), 40);
    EXPECT_TRUE(w->stored());
}

TEST_F(SavedBuyBillTest, PaymentsInTheListSettleTheBill)
{
    addBill(false);
    open();
    const QDateTime later(QDate(2026, 12, 3), QTime(16, 45, 30));
    QStringList amounts;
    int rows = 0;
    onModal<TFBuyPayList>([&](TFBuyPayList* list) {
        EXPECT_EQ(list->windowTitle(), u"付款明细"_s);
        amounts << qvtest::child<QLabel>(list, "lblShould")->text() << qvtest::child<QLabel>(list, "lblNotPay")->text();
        // The first payment falls on 2 December (14 less 12 days) and the second on the 3rd, so
        // the second one is the latest and settles the bill.
        for (const auto& payment : {std::pair{u"30"_s, kNow.addDays(-12)}, std::pair{u"70"_s, later}}) {
            const QString money = payment.first;
            const auto at = payment.second;
            // Queued before each click on BB_add, because that click blocks in the payment editor,
            // a second modal dialog on top of the list.
            QTimer::singleShot(0, [&, money, at] {
                auto* ed = qobject_cast<TFEditBuyPayList*>(QApplication::activeModalWidget());
                ASSERT_TRUE(ed);
                EXPECT_FALSE(qvtest::child<QLineEdit>(ed, "DBE_Operator")->isEnabled());
                qvtest::child<qv::ui::DateBox>(ed, "DTP_PayDate")->setDateTime(at);
                typeInto(ed, "DBE_PayMoney", money);
                qvtest::shot(ed, "stockin_payment_editor");
                boxes->expect();
                qvtest::child<QPushButton>(ed, "BB_save")->click();
            });
            qvtest::child<QPushButton>(list, "BB_add")->click();
        }
        rows = list->grid()->model()->rowCount();
        qvtest::shot(list, "stockin_payments");
        amounts << qvtest::child<QLabel>(list, "lblNotPay")->text()
                << list->grid()->view()->model()->index(0, 0).data().toString(); // latest first
        // The announcement appears while the click on BB_payList is still running, after the list
        // has closed, so it must be expected before close.
        boxes->expect(); // the announcement after the list closes
        list->close();
    });
    click("BB_payList");
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(amounts, (QStringList{u"应付金额：100"_s, u"未付金额：100"_s, u"未付金额：0"_s, u"2026-12-3 16:45:30"_s}));
    const auto b = bill();
    EXPECT_DOUBLE_EQ(b.payMoney, 100);
    EXPECT_DOUBLE_EQ(b.notPay, 0);
    // The paid date is the date entered for the payment that settled the bill, not the clock's
    // time.
    EXPECT_EQ(b.paidDate, qv::db::toDbText(later));
    EXPECT_EQ(boxes->texts().last(), u"收款完成，完成收款日期已自动填写为："_s + qv::formatDateTime(later));
    EXPECT_EQ(c<QLabel>("lblPayState")->text(), u"已完成"_s);
    EXPECT_EQ(text("DBE_PAYMONEY"), u"100.00"_s);
    EXPECT_TRUE(w->stored());
}

TEST_F(SavedBuyBillTest, ThePaymentListClosedWithoutChangesTouchesNothing)
{
    addBill(true);
    open();
    boxes->clear();
    // Closing the list of a bill that was already paid must not announce it as paid once more.
    onModal<TFBuyPayList>([](TFBuyPayList* list) { list->close(); });
    click("BB_payList");
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_FALSE(w->stored());
    EXPECT_DOUBLE_EQ(bill().payMoney, 100);
}

TEST_F(SavedBuyBillTest, AnUnreadablePaymentDateIsRefusedAndNothingStored)
{
    addBill(false);
    const int before = qv::db::scalar(dm->ADOConn(), u"select count(*) from S_BUYPAYLIST"_s).toInt();
    TFEditBuyPayList ed;
    ed.AppendRecieve(kBill);
    // The text is set directly, since setDateTime takes a date value and could not put month 13
    // into the box.
    qvtest::child<QLineEdit>(&ed, "DTP_PayDate")->setText(u"2026-13-45"_s);
    qvtest::child<QLineEdit>(&ed, "DBE_PayMoney")->setText(u"100"_s);
    boxes->expect();
    qvtest::child<QPushButton>(&ed, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"付款日期不是有效的日期，请重新输入。"_s});
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from S_BUYPAYLIST"_s).toInt(), before);
    EXPECT_DOUBLE_EQ(bill().payMoney, 0);
    // Rejected is also a dialog's initial result, so this holds as long as the save did not accept
    // the editor.
    EXPECT_EQ(ed.result(), QDialog::Rejected); // the editor stays with what was typed
}

TEST_F(SavedBuyBillTest, DeletingAPaymentOpensTheBillAgain)
{
    addBill(true);
    open();
    onModal<TFBuyPayList>([this](TFBuyPayList* list) {
        // The delete button works on the selected row, so the only payment is made current first.
        list->grid()->setCurrentRow(0);
        boxes->answer(qv::MbResult::Yes);
        qvtest::child<QPushButton>(list, "BB_delete")->click();
        EXPECT_EQ(list->grid()->model()->rowCount(), 0);
        EXPECT_EQ(qvtest::child<QLabel>(list, "lblNotPay")->text(), u"未付金额：100"_s);
        list->close();
    });
    click("BB_payList");
    // The question is the only box: with 100 owed again there is no paid bill to announce. The
    // stored paid date is emptied along with it.
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要删除所选记录吗？"_s});
    EXPECT_EQ(text("DBE_NOTPAY"), u"100.00"_s);
    EXPECT_EQ(c<QLabel>("lblPayState")->text(), u"未完成"_s);
    EXPECT_TRUE(bill().paidDate.isEmpty());
    EXPECT_TRUE(w->stored());
}

TEST_F(SavedBuyBillTest, AFailedHeaderWriteInTheLineEditorStoresNothingAndSaysSo)
{
    addBill(true);
    // Refuses any update of the header. The new line and the stock movement must be undone with
    // it, or juice would have 5 in stock with no bill total to match.
    run(u"create trigger fail_header before update on S_BuyMaster "
        u"begin select raise(abort, 'header write failed'); end"_s);
    TFModiBuyDetail dlg;
    dlg.AppendSalve(kBill);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    typeInto(&dlg, "DBE_GoodsNo", u"B001"_s);
    boxes->expect();
    QTest::keyClick(qvtest::child<QLineEdit>(&dlg, "DBE_GoodsNo"), Qt::Key_Return);
    typeInto(&dlg, "DBE_Amount", u"5"_s);
    qvtest::child<QPushButton>(&dlg, "BB_save")->click();
    ASSERT_EQ(boxes->texts().size(), 1);
    // The message starts with the program's own text and carries the database's reason after it.
    EXPECT_TRUE(boxes->texts().first().startsWith(u"无法保存。\n\r\n\r"_s)) << boxes->texts().first().toStdString();
    EXPECT_TRUE(boxes->texts().first().contains(u"header write failed"_s));
    EXPECT_FALSE(dlg.saved());
    EXPECT_FALSE(qvtest::child<QLineEdit>(&dlg, "DBE_Amount")->isEnabled()); // one attempt per editor
    EXPECT_DOUBLE_EQ(stock(juice), 0);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from S_BuySlave"_s).toInt(), 1);
    EXPECT_DOUBLE_EQ(bill().buyMoney, 100);
}

} // namespace
