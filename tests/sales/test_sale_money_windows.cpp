// The receipts list, the fees list and the deduction as the user drives them from a
// saved sale: what the lists show, the sale window's amounts, completion date and
// messages afterwards, the card kind and password checks of "扣款".
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "GridKit.h"
#include "InputBox.h"
#include "PasswordHash.h"
#include "RecieveList.h"
#include "SaleDec.h"
#include "SalePay.h"
#include "UserSettings.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The helpers below all use this one number, so a test that needs a fresh sale must delete the old
// rows first.
const QString kSale = u"202612140001"_s;
const QDateTime kWindowNow(QDate(2026, 12, 14), QTime(15, 20, 0));

// The tests write rows by SQL, open the real windows on them and click their buttons. Modal
// dialogs block the click that opens them, so whatever is to happen inside one is queued
// beforehand with onModal or a timer, and message boxes are announced through boxes before the
// click that raises them.
class SaleMoneyWindowTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(kWindowNow);
        goods = run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsPrice, GoodsStock) "
                    u"values (1, 'A001', '钢笔', 10, 100)"_s)
                    .lastInsertId()
                    .toInt();
    }
    void TearDown() override
    {
        // The responder may hold references to locals of the test that has just ended. The window
        // is deleted before the base class tears down, since it works on that class's database;
        // deleting a null pointer does nothing when no window was opened.
        qv::clearInputBoxResponder();
        delete w.data();
        DatabaseTest::TearDown();
    }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(dm->ADOConn(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(dm->ADOConn(), sql, p); }
    int addCustomer(double balance, const QString& cardPass = {})
    {
        return run(u"insert into S_CustomInfo (CustomName, REMAINMONEY, AlarmContent, cardPass) "
                   u"values ('甲', ?, '充值扣款', ?)"_s,
                   {balance, cardPass})
            .lastInsertId()
            .toInt();
    }
    // Nothing is received yet: the whole total is open, SendDate stays NULL and the card kind goes
    // into StrDef3. Header and single line agree, because the line has amount 1 at a price equal
    // to the total.
    void addSale(double total, int customId, const QString& cardKind = u"充值扣款"_s)
    {
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, "
            u"DecMoney, StrDef3, mintDef2) values (?, ?, ?, ?, 0, ?, 0, ?, 0)"_s,
            {kSale, qv::db::toDbText(kWindowNow.addDays(-1)), customId, total, total, cardKind});
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney) "
            u"values (?, ?, 1, ?, ?)"_s,
            {kSale, goods, total, total});
    }
    // Only the receipt row is written; the header goes on saying that nothing was received. A
    // window showing the right open amount must therefore have added up the rows.
    void addReceipt(double money, const QDateTime& at)
    {
        run(u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY, RECIEVEMEMO) values (?, ?, ?, 'x')"_s,
            {kSale, qv::db::toDbText(at), money});
    }
    void openSale()
    {
        // The previous window is not deleted here, so a test that opens a second one has to delete
        // the first itself.
        w = new TFEditGoodsSale;
        w->EditState(kSale);
        w->show();
    }
    QPushButton* button(const char* name) const { return qvtest::child<QPushButton>(w.data(), name); }
    QString text(const char* name) const { return qvtest::child<QLineEdit>(w.data(), name)->text(); }
    // Runs fn on the modal dialog of class T that the next action opens.
    template <class T>
    static void onModal(std::function<void(T*)> fn)
    {
        // A timer of 0 fires as soon as an event loop runs. After the click that is the dialog's
        // own loop, so onModal has to be called before the click, which returns only when the
        // dialog is closed.
        QTimer::singleShot(0, [fn] {
            auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dlg) {
                ADD_FAILURE() << "no " << T::staticMetaObject.className();
                // Some other modal window is closed as well as reported; otherwise its loop would
                // never end and the test would hang.
                if (auto* any = QApplication::activeModalWidget())
                    any->close();
                return;
            }
            fn(dlg);
        });
    }
    static QString label(QWidget* dlg, const char* name) { return qvtest::child<QLabel>(dlg, name)->text(); }
    double stored(const char* column)
    {
        // A column name cannot be bound as a parameter, so it is put into the SQL text; the
        // callers pass fixed names.
        return one(u"select %1 from S_SaleMaster where SaleNo = ?"_s.arg(QLatin1StringView(column)), {kSale})
            .toDouble();
    }

    // A QPointer turns null when the window is deleted, so a test may delete it early and TearDown
    // will not delete it a second time.
    QPointer<TFEditGoodsSale> w;
    int goods = -1;
};

// ---- receipts ----

TEST_F(SaleMoneyWindowTest, TheReceiptListShowsTheAmountsNewestFirst)
{
    addSale(300, addCustomer(0));
    addReceipt(100, kWindowNow.addDays(-2));
    addReceipt(50, kWindowNow.addDays(-1));
    TFRecieveList list;
    // The total is handed in by the caller. The open amount is 300 - (100 + 50) = 150, although
    // the header still has 300 in NOTRECIEVEMONEY.
    list.EditState(kSale, 300);
    list.show();
    EXPECT_EQ(list.windowTitle(), u"收款明细"_s);
    EXPECT_EQ(label(&list, "lblShould"), u"应收金额：300"_s);
    EXPECT_EQ(label(&list, "lblNotRcv"), u"未收金额：150"_s);
    auto* m = list.grid()->view()->model();
    ASSERT_EQ(m->rowCount(), 2);
    // The 50 is the later receipt and comes first, though it was inserted last.
    EXPECT_EQ(m->index(0, 1).data().toString(), u"50.00"_s);
    EXPECT_EQ(m->index(1, 1).data().toString(), u"100.00"_s);
    EXPECT_EQ(list.grid()->footerText(u"RECIEVEMONEY"_s), u"150.00"_s);
    qvtest::shot(&list, "receipt_list");
}

TEST_F(SaleMoneyWindowTest, AnUnreadableReceiptDateIsRefusedAndNothingStored)
{
    addSale(300, addCustomer(0));
    TFEditRecieveList ed;
    ed.AppendRecieve(kSale);
    qvtest::child<QLineEdit>(&ed, "DTP_RecieveDate")->setText(u"2026-13-45"_s);
    qvtest::child<QLineEdit>(&ed, "DBE_RecieveMoney")->setText(u"100"_s);
    ed.show();
    qvtest::shot(&ed, "receipt_editor");
    // The message box blocks the click, so it has to be announced before the button is pressed.
    boxes->expect();
    qvtest::child<QPushButton>(&ed, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"收款日期不是有效的日期，请重新输入。"_s});
    EXPECT_EQ(one(u"select count(*) from S_RECIEVELIST"_s).toInt(), 0);
    EXPECT_EQ(one(u"select RECIEVEMONEY from S_SaleMaster"_s).toDouble(), 0.0);
    // A dialog's result is Rejected until it is accepted, so this shows that the save did not go
    // through to accept().
    EXPECT_EQ(ed.result(), QDialog::Rejected); // the editor stays with what was typed
    EXPECT_EQ(qvtest::child<QLineEdit>(&ed, "DTP_RecieveDate")->text(), u"2026-13-45"_s);
}

// An amount that is no number yet, or one beyond the bound (a row of an older build
// loaded into the box): refused with the field named, nothing stored, the editor open.
TEST_F(SaleMoneyWindowTest, AReceiptAmountNoSaveMayStoreIsRefusedWithItsField)
{
    addSale(300, addCustomer(0));
    TFEditRecieveList ed;
    ed.AppendRecieve(kSale);
    ed.show();
    auto* money = qvtest::child<QLineEdit>(&ed, "DBE_RecieveMoney");
    // A lone minus sign is a number not yet finished, and 5000000000000 is five times the bound
    // named in the message.
    const struct {
        QString text, said;
    } cases[] = {
        {u"-"_s, u"收款金额不是有效的数字！"_s},
        {u"5000000000000"_s, u"收款金额超出范围，不能保存（绝对值最大 1000000000000）！"_s},
    };
    for (const auto& c : cases) {
        money->setText(c.text);
        // The earlier message has to go, because each pass expects exactly one.
        boxes->clear();
        boxes->expect();
        qvtest::child<QPushButton>(&ed, "BB_save")->click();
        ASSERT_EQ(boxes->texts().size(), 1);
        EXPECT_TRUE(boxes->texts().front().endsWith(c.said)) << boxes->texts().front().toStdString();
        EXPECT_EQ(one(u"select count(*) from S_RECIEVELIST"_s).toInt(), 0);
        EXPECT_EQ(one(u"select RECIEVEMONEY from S_SaleMaster"_s).toDouble(), 0.0);
        EXPECT_EQ(ed.result(), QDialog::Rejected);
        // The same editor serves both cases, so it must still be usable, with its text untouched,
        // after a refusal.
        EXPECT_EQ(money->text(), c.text);
    }
}

TEST_F(SaleMoneyWindowTest, ReceiptsFromTheSaleCompleteItAndADeleteOpensItAgain)
{
    addSale(300, addCustomer(0));
    openSale();
    EXPECT_TRUE(button("BB_recieveList")->isEnabled());
    // The receipts are dated 13:05:30 and 14:05:30, both different from the fixed clock's 15:20,
    // so a completion date taken from the clock would be noticed.
    const QDateTime at(QDate(2026, 12, 14), QTime(14, 5, 30));
    QStringList shown;
    onModal<TFRecieveList>([&](TFRecieveList* list) {
        for (const auto& receipt : {std::pair{u"100"_s, at.addSecs(-3600)}, std::pair{u"200"_s, at}}) {
            const QString money = receipt.first;
            const QDateTime when = receipt.second;
            // The handler for the editor is queued from inside the list's handler, before BB_add
            // is clicked. Queued any earlier, it would have found the list as the active modal
            // window.
            onModal<TFEditRecieveList>([&, money, when](TFEditRecieveList* ed) {
                EXPECT_EQ(ed->windowTitle(), u"收款"_s);
                qvtest::child<qv::ui::DateBox>(ed, "DTP_RecieveDate")->setDateTime(when);
                qvtest::child<QLineEdit>(ed, "DBE_RecieveMoney")->setText(money);
                // A save brings a message of its own, which is why the completion message is
                // looked up further down as the last text and not as the only one.
                boxes->expect();
                qvtest::child<QPushButton>(ed, "BB_save")->click();
            });
            qvtest::child<QPushButton>(list, "BB_add")->click();
            // The click has returned, so the editor is closed and the list has been refreshed: 300
            // - 100 = 200 after the first receipt, 200 - 200 = 0 after the second.
            shown << label(list, "lblNotRcv");
        }
        boxes->expect(); // the completion message after the list closes
        list->close();
    });
    button("BB_recieveList")->click();
    EXPECT_EQ(shown, (QStringList{u"未收金额：200"_s, u"未收金额：0"_s}));
    // The date in the message is that of the latest receipt, 14:05:30.
    EXPECT_EQ(boxes->texts().last(), u"收款完成，完成收款时间已自动填写为："_s + qv::formatDateTime(at));
    EXPECT_EQ(text("DBE_RecieveMoney"), u"300.00"_s);
    EXPECT_EQ(text("DBE_NotRecieveMoney"), u"0.00"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w.data(), "lblIsPay")->text(), u"已完成"_s);
    // A change made in the list must show in the window's stored(); the test that closes the list
    // without a change expects false.
    EXPECT_TRUE(w->stored());

    // deleting one of them opens the sale again, without a message
    boxes->clear();
    onModal<TFRecieveList>([this](TFRecieveList* list) {
        // Row 0 is the newest receipt, the 200, so 100 stays received.
        list->grid()->setCurrentRow(0);
        boxes->answer(qv::MbResult::Yes);
        qvtest::child<QPushButton>(list, "BB_delete")->click();
        EXPECT_EQ(list->grid()->model()->rowCount(), 1);
        list->close();
    });
    button("BB_recieveList")->click();
    // The question is the only box: the completion message must not come when the sale is open
    // again.
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要删除所选记录吗？"_s});
    EXPECT_EQ(text("DBE_RecieveMoney"), u"100.00"_s);
    EXPECT_TRUE(qvtest::child<qv::ui::DateBox>(w.data(), "DTP_SendDate")->isEmpty());
    EXPECT_EQ(qvtest::child<QLabel>(w.data(), "lblIsPay")->text(), u"未完成"_s);
    // The column has to be NULL again; an empty text would not be counted here.
    EXPECT_EQ(one(u"select count(*) from S_SaleMaster where SendDate is null"_s).toInt(), 1);
}

TEST_F(SaleMoneyWindowTest, TheListClosedWithoutAChangeWritesNothing)
{
    addSale(300, addCustomer(0));
    // There is no receipt at all, so a recalculation would write 0. The 7 still being there at the
    // end proves that closing the list did not touch the header.
    run(u"update S_SaleMaster set RECIEVEMONEY = 7"_s); // disagreeing, as an old build may have left it
    openSale();
    onModal<TFRecieveList>([](TFRecieveList* list) { list->close(); });
    button("BB_recieveList")->click();
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_FALSE(w->stored());
    EXPECT_DOUBLE_EQ(stored("RECIEVEMONEY"), 7);
}

TEST_F(SaleMoneyWindowTest, WithoutRightL21TheReceiptsCanOnlyBeSeen)
{
    addSale(300, addCustomer(0));
    addReceipt(100, kWindowNow);
    // The flag is a denial, not a grant: true takes the right away. It is set before the list is
    // opened.
    dm->L[21] = true;
    TFRecieveList list;
    list.EditState(kSale, 300);
    list.show();
    // The double click further down needs the real position of a cell, which is reliable only once
    // the window has been laid out and exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    for (const char* name : {"BB_add", "BB_edit", "BB_delete"})
        EXPECT_FALSE(qvtest::child<QPushButton>(&list, name)->isEnabled()) << name;
    EXPECT_TRUE(qvtest::child<QPushButton>(&list, "BB_close")->isEnabled());
    bool opened = false;
    // If the double click opened an editor, it would block there. The timer notes that and closes
    // it, so the test fails instead of hanging.
    QTimer::singleShot(0, [&opened] {
        if (auto* any = QApplication::activeModalWidget()) {
            opened = true;
            any->close();
        }
    });
    QTableView* view = list.grid()->view();
    const QRect cell = view->visualRect(view->model()->index(0, 0));
    // The mouse events go to the viewport because visualRect gives its position in viewport
    // coordinates.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    // When no dialog came, the timer may still be waiting; it has to run before opened is read and
    // goes out of scope.
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    // The amounts are still shown without the right: 300 - 100 = 200.
    EXPECT_EQ(label(&list, "lblNotRcv"), u"未收金额：200"_s);
}

TEST_F(SaleMoneyWindowTest, ReceiptsChangedInTheWindowRefileTheCustomerAtClose)
{
    const int start = run(u"insert into S_ClassType (prentId, nodeName) values (NULL, '新客户')"_s).lastInsertId().toInt();
    const int silver = run(u"insert into S_ClassType (prentId, nodeName) values (NULL, '银卡')"_s).lastInsertId().toInt();
    // The class takes customers from 250 upwards; the receipt of 260 below lies above that bound.
    run(u"insert into S_AUTOCLASSSETUP (CLASSID, SALEMONEY_LOW) values (?, 250)"_s, {silver});
    // This runs after the rule has been stored and must return true, or the rest of the test would
    // have nothing to check.
    ASSERT_TRUE(dm->SetDirAutoOrNot());
    const int customer = addCustomer(0);
    run(u"update S_CustomInfo set nodeId = ? where CustomId = ?"_s, {start, customer});
    addSale(300, customer);
    auto nodeOf = [&] { return one(u"select nodeId from S_CustomInfo where CustomId = ?"_s, {customer}).toInt(); };
    // opened and closed without a receipt: nothing moves
    openSale();
    w->close();
    EXPECT_EQ(nodeOf(), start);
    // openSale replaces the pointer without deleting the window, so the first one has to go here.
    delete w.data();
    openSale();
    onModal<TFRecieveList>([&](TFRecieveList* list) {
        onModal<TFEditRecieveList>([&](TFEditRecieveList* ed) {
            qvtest::child<QLineEdit>(ed, "DBE_RecieveMoney")->setText(u"260"_s);
            boxes->expect();
            qvtest::child<QPushButton>(ed, "BB_save")->click();
        });
        qvtest::child<QPushButton>(list, "BB_add")->click();
        list->close();
    });
    button("BB_recieveList")->click();
    EXPECT_EQ(nodeOf(), start); // not before the sale window closes
    // Dropping the message of the save leaves exactly one box to count, the one that closing the
    // window brings.
    boxes->clear();
    boxes->expect();
    w->close();
    EXPECT_EQ(nodeOf(), silver);
    ASSERT_EQ(boxes->texts().size(), 1);
    EXPECT_TRUE(boxes->texts().first().contains(u"银卡"_s));
}

TEST_F(SaleMoneyWindowTest, ANewSaleHasNoReceiptsFeesOrDeduction)
{
    w = new TFEditGoodsSale;
    // The customer has a balance of 100, so an empty balance cannot be the reason for the disabled
    // deduction button.
    w->SaleAppend(QString::number(addCustomer(100)));
    for (const char* name : {"BB_recieveList", "BB_fee", "BB_dec"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
}

// ---- fees ----

TEST_F(SaleMoneyWindowTest, UnpaidFeesAreRedAndTheDeleteSetsTheFeeSum)
{
    addSale(300, addCustomer(0));
    // The older fee of 20 is marked unpaid; the newer one of 5.5 has NULL as its state, which the
    // list has to show as paid.
    run(u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, SaleNo, userDefField1) values "
        u"('2026-12-12 00:00:00', '运费', 20, ?, '未支付'), ('2026-12-13 00:00:00', '包装', 5.5, ?, NULL)"_s,
        {kSale, kSale});
    // Rows inserted by SQL do not update the header, so its sum is set to 20 + 5.5 by hand. The
    // 5.5 expected at the end must then come from the delete.
    run(u"update S_SaleMaster set mrefDef2 = 25.5"_s);
    openSale();
    EXPECT_EQ(button("BB_fee")->text(), u"费用(2笔25.5元)"_s);
    onModal<TFSalePay>([this](TFSalePay* pay) {
        EXPECT_EQ(pay->windowTitle(), u"费用"_s);
        EXPECT_TRUE(qvtest::child<QPushButton>(pay, "BB_add")->isEnabled());
        auto* m = pay->grid()->view()->model();
        EXPECT_EQ(m->rowCount(), 2);
        EXPECT_EQ(m->index(0, 1).data().toString(), u"包装"_s); // newest first
        EXPECT_EQ(m->index(0, 3).data().toString(), u"已支付"_s);
        // A cell without a colour of its own returns an invalid QColor, which also differs from
        // red, so the check does not depend on the normal text colour.
        EXPECT_NE(m->index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        EXPECT_EQ(m->index(1, 3).data().toString(), u"未支付"_s);
        EXPECT_EQ(m->index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        // The footer prints two decimals, 25.50, while the button's text drops the trailing zero.
        EXPECT_EQ(pay->grid()->footerText(u"PayoutMoney"_s), u"25.50"_s);
        qvtest::shot(pay, "sale_fees");
        // Row 1 is the older fee, the 20, so 5.5 is what remains.
        pay->grid()->setCurrentRow(1);
        boxes->answer(qv::MbResult::Yes);
        qvtest::child<QPushButton>(pay, "BB_delete")->click();
        EXPECT_EQ(m->rowCount(), 1);
        pay->close();
    });
    button("BB_fee")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要删除所选记录吗？"_s});
    EXPECT_EQ(button("BB_fee")->text(), u"费用(1笔5.5元)"_s);
    EXPECT_DOUBLE_EQ(stored("mrefDef2"), 5.5);
    EXPECT_TRUE(w->stored());
}

// ---- the deduction ----

TEST_F(SaleMoneyWindowTest, TheDeductionTestsTheBalanceAndAsksFirst)
{
    const int customer = addCustomer(50);
    addSale(300, customer);
    openSale();
    EXPECT_EQ(text("DBE_remainMoney"), u"50.00"_s);
    // All three attempts run in the same dialog: a refused one has to leave it open for the next.
    onModal<TFSaleDec>([this](TFSaleDec* dec) {
        EXPECT_EQ(dec->windowTitle(), u"销售扣款"_s);
        auto* money = qvtest::child<QDoubleSpinBox>(dec, "CE_decMoney");
        // The box starts with what the sale still owes, 300 - 0, even though the balance is only
        // 50.
        EXPECT_DOUBLE_EQ(money->value(), 300);
        qvtest::shot(dec, "sale_deduction");
        money->setValue(80);
        boxes->expect();
        qvtest::child<QPushButton>(dec, "BB_dec")->click();
        EXPECT_EQ(boxes->texts(), QStringList{u"余额不够！"_s});
        money->setValue(0);
        boxes->expect();
        qvtest::child<QPushButton>(dec, "BB_dec")->click();
        EXPECT_EQ(boxes->texts().last(), u"扣款金额为0？？？"_s);
        // 50 equals the balance and is therefore allowed, but it is not the 300 owed, so the
        // question about unequal amounts comes first.
        money->setValue(50);
        boxes->answer(qv::MbResult::Yes);
        boxes->expect();
        qvtest::child<QPushButton>(dec, "BB_dec")->click();
    });
    button("BB_dec")->click();
    // mid(2) skips the two messages of the refused attempts.
    EXPECT_EQ(boxes->texts().mid(2), (QStringList{u"消费金额和扣款金额不相等，确定要扣款吗？"_s,
                                                  u"扣款完成！\r\n\r\n扣款金额：50\r\n剩余金额：0"_s}));
    // Once money has been deducted the sale can no longer be modified; with DecMoney at 0 the
    // button stays enabled, as the card test checks.
    EXPECT_FALSE(button("BB_modify")->isEnabled());
    EXPECT_EQ(text("DBE_decMoney"), u"50.00"_s);
    EXPECT_EQ(text("DBE_remainMoney"), u"0.00"_s);
    EXPECT_TRUE(w->stored());
    EXPECT_DOUBLE_EQ(stored("DecMoney"), 50);
}

TEST_F(SaleMoneyWindowTest, TwoDeductionsOfASaleOwing100)
{
    const int customer = addCustomer(500);
    addSale(100, customer);
    openSale();
    // 30 first (the unequal question), then the 70 still owed (the plain question)
    for (const auto& [amountTyped, question] :
         {std::pair{30.0, u"消费金额和扣款金额不相等，确定要扣款吗？"_s}, std::pair{0.0, u"确定要扣款吗？"_s}}) {
        // A lambda could not capture a structured binding before C++20, so the amount is copied
        // into a plain variable.
        const double amount = amountTyped;
        boxes->clear();
        onModal<TFSaleDec>([this, amount](TFSaleDec* dec) {
            auto* money = qvtest::child<QDoubleSpinBox>(dec, "CE_decMoney");
            if (amount != 0)
                money->setValue(amount);
            else
                EXPECT_DOUBLE_EQ(money->value(), 70);
            // Two boxes follow one click: the question, answered with Yes, and then the completion
            // message.
            boxes->answer(qv::MbResult::Yes);
            boxes->expect();
            qvtest::child<QPushButton>(dec, "BB_dec")->click();
        });
        button("BB_dec")->click();
        ASSERT_EQ(boxes->texts().size(), 2);
        EXPECT_EQ(boxes->texts().first(), question);
    }
    EXPECT_DOUBLE_EQ(stored("DecMoney"), 100);
    EXPECT_EQ(text("DBE_decMoney"), u"100.00"_s);
    EXPECT_EQ(text("DBE_remainMoney"), u"400.00"_s);
    QSqlQuery q = run(u"select CHARGEMONEY, LOGFLAG, CHARGETYPE from S_MONEYLOG2 order by MONEYLOGID"_s);
    // Deductions are logged with a negative sign, in the order in which they were made.
    for (const double charge : {-30.0, -70.0}) {
        ASSERT_TRUE(q.next());
        EXPECT_DOUBLE_EQ(q.value(0).toDouble(), charge);
        EXPECT_EQ(q.value(1).toInt(), 2);
        EXPECT_EQ(q.value(2).toString(), u"扣款"_s);
    }
    EXPECT_FALSE(q.next());
}

TEST_F(SaleMoneyWindowTest, ANegativeDeductionOfAReturnGivesMoneyBack)
{
    const int customer = addCustomer(10);
    addSale(-40, customer);
    openSale();
    onModal<TFSaleDec>([this](TFSaleDec* dec) {
        // The amount offered is negative like the sale. It equals what is owed, so the plain
        // question comes, and 10 - (-40) gives a balance of 50.
        EXPECT_DOUBLE_EQ(qvtest::child<QDoubleSpinBox>(dec, "CE_decMoney")->value(), -40);
        boxes->answer(qv::MbResult::Yes);
        boxes->expect();
        qvtest::child<QPushButton>(dec, "BB_dec")->click();
    });
    button("BB_dec")->click();
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要扣款吗？"_s, u"扣款完成！\r\n\r\n扣款金额：-40\r\n剩余金额：50"_s}));
    EXPECT_DOUBLE_EQ(one(u"select REMAINMONEY from S_CustomInfo where CustomId = ?"_s, {customer}).toDouble(), 50);
    // The log turns the sign of the amount: a deduction of -40 is a charge of +40.
    EXPECT_DOUBLE_EQ(one(u"select CHARGEMONEY from S_MONEYLOG2"_s).toDouble(), 40);
}

TEST_F(SaleMoneyWindowTest, TheCardKindAndThePasswordComeFirst)
{
    struct Case {
        const char* what;
        QString cardKind;
        QString stored;                // CARDPASS
        std::optional<QString> typed;  // nothing: the box is cancelled
        bool asked;                    // the password box came
        QStringList boxes;             // the message boxes before the deduction dialog
        bool opened;                   // the deduction dialog came
    };
    const QString refused = u"会员卡类型为充值扣款，才可以进行扣款操作。"_s;
    // The card kind is tested before the password, so the first case must not ask for one. In the
    // last case the stored text is the beginning of the typed one, so a mere prefix match would
    // wrongly pass.
    const QList<Case> cases = {
        {"other card kind", u"身份识别"_s, QString(), QString(), false, {refused}, false},
        {"no password", u"充值扣款"_s, QString(), QString(), false, {}, true},
        {"right", u"充值扣款"_s, qv::hashPassword(u"8899"_s), u"8899"_s, true, {}, true},
        {"wrong", u"充值扣款"_s, qv::hashPassword(u"8899"_s), u"8890"_s, true, {u"密码错误！"_s}, false},
        {"cancelled", u"充值扣款"_s, qv::hashPassword(u"8899"_s), std::nullopt, true, {}, false},
        {"plain text of an old build", u"充值扣款"_s, u"1234"_s, u"1234"_s, true, {}, true},
        {"plain text, wrong", u"充值扣款"_s, u"1234"_s, u"12345"_s, true, {u"密码错误！"_s}, false},
    };
    bool opened = false;
    for (const Case& c : cases) {
        // Each pass stores its sale under the same number again, so the old rows go first. The
        // customers stay, which is why the newest one is read back below.
        run(u"delete from S_SaleSlave"_s);
        run(u"delete from S_SaleMaster"_s);
        addSale(100, addCustomer(500, c.stored), c.cardKind);
        openSale();
        std::vector<qv::InputBoxCall> asked;
        // The responder refers to c and asked, which live for one pass only; it is cleared at the
        // end of the pass for that reason. Returning nullopt stands for a cancelled box.
        qv::setInputBoxResponder([&](const qv::InputBoxCall& call) {
            asked.push_back(call);
            return c.typed;
        });
        opened = false;
        // onModal would report a failure when no dialog comes, but in four of these cases that is
        // the right outcome.
        QTimer::singleShot(0, [&opened] {
            if (auto* dec = qobject_cast<TFSaleDec*>(QApplication::activeModalWidget())) {
                opened = true;
                dec->close();
            }
        });
        boxes->clear();
        // The number of message boxes differs from case to case, so any are let through here and
        // the texts are compared afterwards.
        boxes->expectAny();
        // The handler is called directly, so whether the button is enabled plays no part in these
        // checks.
        w->BB_decClick();
        QApplication::processEvents(); // the look for the dialog runs now when none came
        boxes->expectAny(false);
        EXPECT_EQ(boxes->texts(), c.boxes) << c.what;
        EXPECT_EQ(opened, c.opened) << c.what;
        // asked[0] is read next, so a wrong count has to stop the test here.
        ASSERT_EQ(asked.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked) {
            EXPECT_EQ(asked[0].caption, u"密码验证"_s);
            EXPECT_EQ(asked[0].prompt, u"请输入密码："_s);
            EXPECT_TRUE(asked[0].password);
        }
        // a plain-text password that opened is stored as a hash from now on
        const QString after = one(u"select cardPass from S_CustomInfo order by CustomId desc limit 1"_s).toString();
        if (c.opened && !c.stored.isEmpty()) {
            EXPECT_TRUE(qv::isPasswordHash(after)) << c.what;
            // The new hash is checked by verifying the typed password against it, not by comparing
            // texts.
            EXPECT_TRUE(qv::verifyPassword(*c.typed, after)) << c.what;
        } else {
            // A wrong or cancelled entry leaves the column exactly as it was, so an old plain-text
            // password is not converted by a failed attempt.
            EXPECT_EQ(after, c.stored) << c.what;
        }
        // The dialog was closed without pressing its deduct button, so opening it alone must
        // change nothing.
        EXPECT_DOUBLE_EQ(stored("DecMoney"), 0) << c.what;
        EXPECT_TRUE(button("BB_modify")->isEnabled()) << c.what;
        qv::clearInputBoxResponder();
        // The next pass assigns a new window to w, so this one would otherwise be left behind.
        delete w.data();
    }
}

} // namespace
