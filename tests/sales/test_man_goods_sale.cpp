// The sale list and the batch receipt as the user sees them: rows, colours, footers
// and labels; the row preview; delete, set paid and the batch receipt with their
// boxes; "批量收款(&B)" only on the unpaid list; the date buttons on a Sunday, a
// Monday, 31 March and 1 January; the rights.
#include "BatchRecieve.h"
#include "Changes.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "GridKit.h"
#include "LineGrid.h"
#include "ManGoodsSale.h"
#include "AppPaths.h"
#include "RetailConfig.h"
#include "SalesOpeners.h"
#include "WindowKit.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Runs the sale list and the batch receipt window against a small seeded database: one pen at 10
// apiece, two customers and four sales with different payment states. Tests build a window, reach
// its widgets by object name, and click or trigger them as a user would. Answers for message boxes
// are queued in boxes before the click that shows them, and a window opened modally is handled by
// a timer armed beforehand. Results are read twice over, from the grid and labels and from the
// tables themselves. Figures expected in the tests follow from the seeded sales, so changing a
// seed means reworking those sums.
class SaleListWindows : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        // The base comes first, because the inserts below need dm and its open connection.
        DatabaseTest::SetUp();
        // 14 December 2026 is a Monday, a few days after the newest seeded sale. Fixing the clock
        // before a window is built keeps the results independent of the day the tests run.
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        // The stock of 100 is the starting point for the delete test. The inserts of addSale leave
        // it alone, so the seeded sales do not lower it.
        pen = qv::db::run(db(), u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, SaleAmount, "
                                u"StrDef1, GoodsUnit) values (1, 'A001', '圆珠笔', 100, 10, '蓝色', '支')"_s)
                  .lastInsertId()
                  .toInt();
        // This customer has a company and the next has none, so the shown name can be checked with
        // the company in front: 甲公司 and 张三 give 甲公司张三.
        jia = addCustomer(u"张三"_s, u"甲公司"_s, u"001"_s);
        yi = addCustomer(u"李四"_s, QString(), u"002"_s);
        // newest first: S4 green (no cost), S3 maroon return paid, S2 red unpaid, S1 paid
        addSale(u"S1"_s, jia, u"2026-12-01 09:00:00"_s, 3, 0, -1, u"送货"_s);
        // 12 pens make 120 with 120 open, so nothing is received and SendDate stays null. This is
        // the one unpaid sale of the seed, and several tests count on that.
        addSale(u"S2"_s, jia, u"2026-12-05 10:00:00"_s, 12, 120, -1, u"自提"_s);
        // A return is a negative quantity: -2 pens give a total of -20, nothing open and -20
        // received, which lowers the totals of the list.
        addSale(u"S3"_s, yi, u"2026-12-08 11:00:00"_s, -2, 0, -1, u"退货"_s);
        addSale(u"S4"_s, yi, u"2026-12-10 12:00:00"_s, 1, 0, 0, u"自提"_s);
        // The login name turns up later in HowPay, as (小李), and in the memo of a batch receipt.
        dm->SetLogUserName(u"小李"_s);
    }
    void TearDown() override
    {
        // Some tests register openers whose lambdas hold references to their own local variables.
        // Clearing them here keeps such a lambda from being called after its test has ended.
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Returns the new row's id, which addSale stores as CustomID. A null company is bound as it
    // is, and no nodeId is given, so the customer starts without a class chosen by the test.
    int addCustomer(const QString& name, const QString& company, const QString& no)
    {
        return qv::db::run(db(),
                           u"insert into S_CustomInfo (CustomName, CustomCompany, CustomNo, MobileNo, NowPoint, "
                           u"TotalPoint) values (?, ?, ?, '13900000000', 100, 500)"_s,
                           {name, company, no})
            .lastInsertId()
            .toInt();
    }
    // One line of pen of the quantity; open > 0: that much not received yet.
    void addSale(const QString& no, int customId, const QString& date, double amount, double open, int costed,
                 const QString& howSend)
    {
        // The price is fixed at 10, matching the literal in the line insert, so line total and
        // master total agree. A quantity of 3 gives 30.
        const double total = amount * 10;
        qv::db::run(db(),
                    u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
                    u"SaleSlavePoint) values (?, ?, ?, 10, ?, 0)"_s,
                    {no, pen, amount, total});
        // Received is the total less the open part, so the two always add up to SaleMoney.
        // SendDate is null while something is open and otherwise takes the sale's own date. The
        // parameter costed lands in mintDef1, where 0 gives the green row of S4.
        qv::db::run(db(),
                    u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, CustomID, RECIEVEMONEY, NOTRECIEVEMONEY, "
                    u"SendDate, HowSend, mrefDef1, mrefDef2, mintDef1, mintDef2, StrDef4) "
                    u"values (?, ?, ?, ?, ?, ?, ?, ?, 5, 1, ?, 0, '管理员')"_s,
                    {no, date, total, customId, total - open, open, open > 0 ? QVariant() : QVariant(date), howSend,
                     costed});
    }
    static qv::grid::GridView* grid(QWidget* w) { return qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid"); }
    // Returns one column from top to bottom as displayed text, so expectations carry the grid's
    // formatting, such as 20.00 and not 20. The order of the result is the order of the rows.
    static QStringList shown(QWidget* w, const QString& field)
    {
        auto* m = grid(w)->model();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->data(m->index(r, m->columnOf(field))).toString();
        return out;
    }
    static QString label(QWidget* w, const char* name) { return qvtest::child<QLabel>(w, name)->text(); }
    static QAction* action(QWidget* w, const char* name) { return qvtest::child<QAction>(w, name); }
    // Asks the database directly, so a test can tell what was stored from what the window merely
    // shows.
    QVariant scalar(const QString& sql, const QVariantList& params = {}) const
    {
        return qv::db::scalar(db(), sql, params);
    }
    // Finds the row by sale number at the time of the call, because row numbers shift when a sale
    // is added or deleted or the list is sorted.
    static void selectSale(QWidget* w, const QString& no)
    {
        auto* g = grid(w);
        g->setCurrentRow(g->model()->findRow(no));
    }
    // Filled by SetUp with the ids of the inserted rows; -1 stands for not inserted yet.
    int pen = -1, jia = -1, yi = -1;
};

TEST_F(SaleListWindows, TheListShowsSalesWithColoursFootersLabelsAndThePreview)
{
    qv::ui::Modal<TFManGoodsSale> w(nullptr);
    w->resize(1180, 660);
    EXPECT_EQ(w->windowTitle(), u"商品销售管理"_s);
    // Newest sale first. Elsewhere in these tests first() therefore means the latest sale, last()
    // means S1, and row 2 is S2.
    EXPECT_EQ(shown(w.get(), u"SaleNo"_s), (QStringList{u"S4"_s, u"S3"_s, u"S2"_s, u"S1"_s}));
    EXPECT_EQ(shown(w.get(), u"CustomShow"_s).last(), u"甲公司张三"_s);
    // Month and day are shown without a leading zero, so 2026-12-01 appears as 2026-12-1, while
    // the time keeps its two digits.
    EXPECT_EQ(shown(w.get(), u"SaleDate"_s).last(), u"2026-12-1 09:00"_s);
    EXPECT_EQ(shown(w.get(), u"mintDef2"_s).last(), u"零售"_s);
    // The 4.00 agrees with 5 less 1, the mrefDef1 and mrefDef2 that addSale stores with a sale.
    EXPECT_EQ(shown(w.get(), u"grossProfit"_s).last(), u"4.00"_s);
    auto* m = grid(w.get())->model();
    // Reads the text colour of a row from its first column. A row without a colour of its own
    // gives an invalid QColor, which is what S1, paid in the ordinary way, must return.
    const auto colour = [m](int row) { return m->data(m->index(row, 0), Qt::ForegroundRole).value<QColor>(); };
    EXPECT_EQ(colour(0), QColor(Qt::darkGreen));
    EXPECT_EQ(colour(1), QColor(0x80, 0, 0));
    EXPECT_EQ(colour(2), QColor(Qt::red));
    EXPECT_FALSE(colour(3).isValid());
    EXPECT_EQ(grid(w.get())->footerText(u"CustomShow"_s), u"合计"_s);
    // 30 + 120 - 20 + 10 = 140: the return counts with its minus sign.
    EXPECT_EQ(grid(w.get())->footerText(u"SaleMoney"_s), u"140.00"_s);
    EXPECT_EQ(label(w.get(), "lblCount"), u"记录数：4"_s);
    // Received: 30 from S1, 0 from S2, -20 from S3 and 10 from S4 make 20. Together with the 120
    // still open this matches the footer's 140.
    EXPECT_EQ(label(w.get(), "lblRecv"), u"已收款金额：20.00"_s);
    EXPECT_EQ(label(w.get(), "lblNotRecv"), u"未收款金额：120.00"_s);

    // the mouse over the fourth column of a row shows that sale's lines below it
    w->show();
    // Lets pending events run after show, so that the cell rectangles taken next come from a view
    // that has been laid out.
    QTest::qWait(0);
    auto* view = grid(w.get())->view();
    const QRect cell = view->visualRect(m->index(2, 3));
    // Item views get their mouse events through the viewport, so the event is built in viewport
    // coordinates and sent there. Sending it directly makes the check independent of the real
    // pointer.
    QMouseEvent move(QEvent::MouseMove, cell.center(), view->viewport()->mapToGlobal(cell.center()), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    auto* preview = qvtest::child<QWidget>(w.get(), "frmSaleDetail");
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(label(preview, "lblSaleDate"), u"销售日期：2026-12-5 10:00"_s);
    EXPECT_EQ(preview->height(), 15 + 88);
    qvtest::shot(w.get(), "sale_list");
    // another row over another column hides it
    const QRect other = view->visualRect(m->index(1, 1));
    // Row and column both change here, so the test does not show which of the two hides the
    // preview.
    QMouseEvent away(QEvent::MouseMove, other.center(), view->viewport()->mapToGlobal(other.center()), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &away);
    EXPECT_FALSE(preview->isVisible());
}

TEST_F(SaleListWindows, AMovedColumnAsksAtCloseAndYesKeepsTheLayout)
{
    {
        qv::ui::Modal<TFManGoodsSale> w(nullptr);
        w->show();
        grid(w.get())->view()->horizontalHeader()->moveSection(0, 5);
        // Queued before the click, because the box opens and must be answered inside click().
        boxes->answer(qv::MbResult::Yes);
        qvtest::child<QPushButton>(w.get(), "BB_exit")->click();
        ASSERT_FALSE(boxes->calls().empty());
        EXPECT_EQ(boxes->calls().back().text, u"列表布局已经改变，保存当前布局吗？"_s);
        // Saving a layout is no change to the sales, so the dialog still reports Rejected to its
        // caller.
        EXPECT_EQ(w->result(), QDialog::Rejected); // nothing changed
    }
    EXPECT_TRUE(QFile::exists(path(u"GLManGoodsSale1.ini"_s)));
    // The first window was destroyed at the end of the block, and this new one has to pick up the
    // layout that was kept.
    qv::ui::Modal<TFManGoodsSale> again(nullptr);
    // Logical column 0 now sits at visual position 5, the place it was moved to. The logical index
    // itself never changes when a header section is moved.
    EXPECT_EQ(grid(again.get())->view()->horizontalHeader()->visualIndex(0), 5);
    // The recorded boxes include the question of the first window, so the count before and after
    // is compared and not tested for zero.
    const size_t before = boxes->calls().size();
    qvtest::child<QPushButton>(again.get(), "BB_exit")->click(); // unchanged: no question
    EXPECT_EQ(boxes->calls().size(), before);
}

TEST_F(SaleListWindows, DeleteAsksThenReportsAndRollsTheSaleBack)
{
    qv::ui::Modal<TFManGoodsSale> w(nullptr);
    selectSale(w.get(), u"S1"_s);
    // Answering No must leave the four rows in place. This question is entry 0 of the recorded
    // calls, which is why the checks below begin at 1.
    boxes->answer(qv::MbResult::No);
    qvtest::child<QPushButton>(w.get(), "BB_delete")->click();
    EXPECT_EQ(shown(w.get(), u"SaleNo"_s).size(), 4);
    boxes->answer(qv::MbResult::Yes);
    // Two boxes follow one click: the question takes the Yes, and the report after it needs an
    // expectation of its own.
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_delete")->click();
    // An assertion and not an expectation, since at(1) and at(2) below need three recorded boxes.
    ASSERT_GE(boxes->calls().size(), 3u);
    EXPECT_EQ(boxes->calls().at(1).text, u"确定要删除所选记录吗？"_s);
    EXPECT_EQ(boxes->calls().at(2).text, u"删除完成，库存改变。"_s);
    EXPECT_EQ(shown(w.get(), u"SaleNo"_s), (QStringList{u"S4"_s, u"S3"_s, u"S2"_s}));
    EXPECT_EQ(label(w.get(), "lblCount"), u"记录数：3"_s);
    // S1 sold 3 pens, and deleting it puts them back: 100 + 3 = 103.
    EXPECT_DOUBLE_EQ(scalar(u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {pen}).toDouble(), 103);
    EXPECT_TRUE(w->changed());
}

TEST_F(SaleListWindows, SetPaidOnlyForAnOpenSaleAndRefusedWhenChangedMeanwhile)
{
    qv::ui::Modal<TFManGoodsSale> w(nullptr);
    selectSale(w.get(), u"S1"_s);
    // S1 has nothing open, so the action is disabled, whereas S2 with its 120 open enables it.
    EXPECT_FALSE(action(w.get(), "N_setPaid")->isEnabled());
    selectSale(w.get(), u"S2"_s);
    EXPECT_TRUE(action(w.get(), "N_setPaid")->isEnabled());
    boxes->answer(qv::MbResult::Yes);
    action(w.get(), "N_setPaid")->trigger();
    EXPECT_EQ(boxes->calls().back().text, u"确定要将该销售单设置为已收款吗？\r\n\r\n收款：120"_s);
    EXPECT_EQ(scalar(u"select HowPay from S_SaleMaster where SaleNo = 'S2'"_s).toString(), u"(小李)"_s);
    EXPECT_EQ(scalar(u"select count(*) from S_RECIEVELIST where SaleNo = 'S2'"_s).toInt(), 1);
    EXPECT_EQ(label(w.get(), "lblNotRecv"), u"未收款金额：0.00"_s);
    // The selection was not touched after the payment, so the action must have been updated along
    // with the row.
    EXPECT_FALSE(action(w.get(), "N_setPaid")->isEnabled());

    // another counter took a receipt after the list was read: refused, the list read again
    addSale(u"S5"_s, jia, u"2026-12-11 10:00:00"_s, 5, 50, -1, QString());
    // The list must hold S5 with 50 open before the stored row is altered, otherwise there would
    // be no difference to detect.
    qvtest::child<QPushButton>(w.get(), "BB_query")->click();
    selectSale(w.get(), u"S5"_s);
    // Changes the sale behind the window's back: 30 of the 50 is received and 20 stays open, while
    // the list still shows 50 open.
    qv::db::run(db(), u"update S_SaleMaster set NOTRECIEVEMONEY = 20, RECIEVEMONEY = 30 where SaleNo = 'S5'"_s);
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    action(w.get(), "N_setPaid")->trigger();
    EXPECT_EQ(boxes->calls().back().text, u"无法保存。\n\r\n\r销售单S5已被修改，请重新查询。"_s);
    // A refusal must leave no receipt behind. The 20.00 checked next can only come from reading
    // the list again, and S5 is the first row as the newest sale.
    EXPECT_EQ(scalar(u"select count(*) from S_RECIEVELIST where SaleNo = 'S5'"_s).toInt(), 0);
    EXPECT_EQ(shown(w.get(), u"NOTRECIEVEMONEY"_s).first(), u"20.00"_s);
}

TEST_F(SaleListWindows, SetPaidAndDeleteRefileTheCustomerWhenRulesAreSetUp)
{
    const int gold = qv::db::run(db(), u"insert into S_ClassType (prentId, nodeName) values (NULL, '金卡')"_s)
                         .lastInsertId()
                         .toInt();
    // The rule names a lower limit of 100 for the class 金卡.
    qv::db::run(db(), u"insert into S_AUTOCLASSSETUP (CLASSID, SALEMONEY_LOW) values (?, 100)"_s, {gold});
    // Called once the rule is stored, so that it can be taken into account. The assertion after it
    // ends the test early if automatic filing is not switched on, as nothing below would make
    // sense.
    dm->SetDirAutoOrNot();
    ASSERT_TRUE(dm->GetDirAutoOrNot());
    qv::ui::Modal<TFManGoodsSale> w(nullptr);
    // S4's customer has 10 received: deleting S4 moves nobody and says nothing more
    selectSale(w.get(), u"S4"_s);
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_delete")->click();
    // The last box is still the plain delete report, which shows that no message about a class
    // followed it.
    EXPECT_EQ(boxes->calls().back().text, u"删除完成，库存改变。"_s);
    // S2 paid: 120 received in all reaches the rule
    selectSale(w.get(), u"S2"_s);
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    action(w.get(), "N_setPaid")->trigger();
    EXPECT_TRUE(boxes->calls().back().text.contains(u"金卡"_s)) << boxes->calls().back().text.toStdString();
    // addCustomer sets no nodeId, so finding the id of 金卡 here shows that the payment moved the
    // customer and did not just announce it.
    EXPECT_EQ(scalar(u"select nodeId from S_CustomInfo where CustomId = ?"_s, {jia}).toInt(), gold);
}

TEST_F(SaleListWindows, BatchReceiptOnlyOnTheUnpaidListOfOneCustomer)
{
    // Gives the second customer an unpaid sale too. Without it the unpaid list would hold S2 alone
    // and the refusal for several customers could not be reached.
    addSale(u"S6"_s, yi, u"2026-12-12 10:00:00"_s, 3, 30, -1, QString());
    qv::ui::Modal<TFManGoodsSale> w(nullptr);
    auto* batch = qvtest::child<QPushButton>(w.get(), "BB_batch");
    EXPECT_FALSE(batch->isEnabled());
    auto* unpaid = qvtest::child<QCheckBox>(w.get(), "chkNotPay");
    unpaid->click();
    // The button depends on the unpaid filter and is enabled even with two customers listed. The
    // customer check comes at the click.
    EXPECT_TRUE(batch->isEnabled());
    EXPECT_EQ(shown(w.get(), u"SaleNo"_s), (QStringList{u"S6"_s, u"S2"_s}));
    boxes->expect();
    batch->click(); // two customers
    EXPECT_EQ(boxes->calls().back().text, u"批量收款只适用于同一客户，而列表中存在多个客户！"_s);

    // one customer: the batch window opens with every row ticked
    qvtest::child<QLineEdit>(w.get(), "edtCustomName")->setText(u"李四"_s);
    qvtest::child<QPushButton>(w.get(), "BB_query")->click();
    EXPECT_EQ(shown(w.get(), u"SaleNo"_s), (QStringList{u"S6"_s}));
    QString shownSum;
    // Armed before the click, because click() does not return while the batch window is open. The
    // timer fires in that window's event loop, reads the sum and rejects it, which lets the test
    // go on. If another window were active, shownSum would stay empty and the comparison below
    // would fail.
    QTimer::singleShot(0, [&shownSum] {
        auto* b = qobject_cast<TFBatchRecieve*>(QApplication::activeModalWidget());
        if (!b)
            return;
        shownSum = qvtest::child<QLabel>(b, "lblPayMoney")->text();
        b->reject();
    });
    batch->click();
    EXPECT_EQ(shownSum, u"付款金额：30.00"_s);
    unpaid->click();
    EXPECT_FALSE(batch->isEnabled());
}

TEST_F(SaleListWindows, TheBatchWindowPaysOnlyTheTickedRows)
{
    addSale(u"B1"_s, jia, u"2026-12-12 10:00:00"_s, 3, 30, -1, QString());
    addSale(u"B3"_s, jia, u"2026-12-12 11:00:00"_s, 1, 10, -1, QString());
    // Builds a row as the list would hand it over, with nothing received and the full amount open.
    // The figures equal those stored for the same sale numbers.
    const auto row = [](const QString& no, double open) {
        qv::sales::BatchRow r;
        r.saleNo = no;
        r.customShow = u"甲公司张三"_s;
        r.saleMoney = open;
        r.recieveMoney = 0;
        r.notRecieveMoney = open;
        return r;
    };
    qv::ui::Modal<TFBatchRecieve> b(nullptr);
    b->setRows({row(u"B1"_s, 30), row(u"S2"_s, 120), row(u"B3"_s, 10)});
    EXPECT_EQ(b->windowTitle(), u"批量收款"_s);
    // Rows start out ticked, so the sum begins at 30 + 120 + 10 = 160.
    EXPECT_EQ(label(b.get(), "lblPayMoney"), u"付款金额：160.00"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(b.get(), "edtHowPay")->maxLength(), 30);
    auto* lines = qvtest::child<qv::grid::LineGrid>(b.get(), "DBGE_list_grid");
    auto* m = lines->model();
    const int tick = m->columnOf(u"ISCHECKED"_s);
    // The tick is the one editable column; amounts and sale numbers must refuse typing.
    for (int c = 0; c < m->columnCount(); ++c)
        EXPECT_EQ(m->isEditable(c), c == tick) << c;
    EXPECT_EQ(m->data(m->index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // Row 2 is B3 with 10. Unticking it lowers the sum to 150 and takes the red from its text.
    m->setData(m->index(2, tick), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(label(b.get(), "lblPayMoney"), u"付款金额：150.00"_s);
    EXPECT_FALSE(m->data(m->index(2, 1), Qt::ForegroundRole).value<QColor>().isValid());
    b->show();
    qvtest::shot(b.get(), "batch_receipt");
    qvtest::child<QLineEdit>(b.get(), "edtHowPay")->setText(u"现金"_s);
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(b.get(), "BB_recieve")->click();
    EXPECT_EQ(boxes->calls().back().text, u"确定要将选中的2笔销售单设置为已收款吗？\r\n\r\n收款金额：150"_s);
    EXPECT_EQ(b->result(), QDialog::Accepted);
    // The receipt of a sale carries that sale's own amount, 30 or 120, while the memo carries the
    // 150.00 of the whole batch. The inner select orders the rows so the joined text has a fixed
    // order. B3 must not appear.
    EXPECT_EQ(scalar(u"select group_concat(SaleNo || ':' || RECIEVEMONEY || ':' || RECIEVEMEMO, ';') from "
                     u"(select * from S_RECIEVELIST order by SaleNo)"_s)
                  .toString(),
              u"B1:30.0:批量收款(小李):150.00;S2:120.0:批量收款(小李):150.00"_s);
    // The payment method typed in the window follows the login name inside the brackets.
    EXPECT_EQ(scalar(u"select HowPay from S_SaleMaster where SaleNo = 'B1'"_s).toString(), u"(小李现金)"_s);
    // B3 was unticked, so its SendDate keeps the null that addSale gave an open sale.
    EXPECT_TRUE(scalar(u"select SendDate from S_SaleMaster where SaleNo = 'B3'"_s).isNull());
}

TEST_F(SaleListWindows, NothingTickedIsRefused)
{
    // Just the sale number and the open amount are set, as the click is refused before anything is
    // paid.
    qv::sales::BatchRow r;
    r.saleNo = u"S2"_s;
    r.notRecieveMoney = 120;
    qv::ui::Modal<TFBatchRecieve> b(nullptr);
    b->setRows({r});
    auto* m = qvtest::child<qv::grid::LineGrid>(b.get(), "DBGE_list_grid")->model();
    m->setData(m->index(0, m->columnOf(u"ISCHECKED"_s)), Qt::Unchecked, Qt::CheckStateRole);
    boxes->expect();
    qvtest::child<QPushButton>(b.get(), "BB_recieve")->click();
    EXPECT_EQ(boxes->calls().back().text, u"您没有勾选要批量付款的记录！"_s);
    // The whole table can be counted because neither SetUp nor addSale writes a receipt.
    EXPECT_EQ(scalar(u"select count(*) from S_RECIEVELIST"_s).toInt(), 0);
}

// Weeks run from Monday to Sunday: Sunday 13 December still belongs to the week begun on the 7th,
// and the next day starts a new one. 1 January 2027 is a Friday in the week of 28 December, so the
// week before is 21 to 27 December. From 31 March the previous month must end on 28 February.
TEST_F(SaleListWindows, DateButtonsOnASundayAMondayThe31stOfMarchAndTheFirstOfJanuary)
{
    struct Case {
        QDate today;
        QString caption;
        QDate from, to;
    } cases[] = {
        {QDate(2026, 12, 13), u"今天"_s, QDate(2026, 12, 13), QDate(2026, 12, 13)},
        {QDate(2026, 12, 13), u"本周"_s, QDate(2026, 12, 7), QDate(2026, 12, 13)}, // a Sunday
        {QDate(2026, 12, 13), u"上周"_s, QDate(2026, 11, 30), QDate(2026, 12, 6)},
        {QDate(2026, 12, 14), u"本周"_s, QDate(2026, 12, 14), QDate(2026, 12, 20)}, // a Monday
        {QDate(2026, 12, 14), u"上周"_s, QDate(2026, 12, 7), QDate(2026, 12, 13)},
        {QDate(2027, 3, 31), u"本月"_s, QDate(2027, 3, 1), QDate(2027, 3, 31)},
        {QDate(2027, 3, 31), u"上月"_s, QDate(2027, 2, 1), QDate(2027, 2, 28)},
        {QDate(2027, 1, 1), u"上月"_s, QDate(2026, 12, 1), QDate(2026, 12, 31)},
        {QDate(2027, 1, 1), u"本年"_s, QDate(2027, 1, 1), QDate(2027, 12, 31)},
        {QDate(2027, 1, 1), u"上年"_s, QDate(2026, 1, 1), QDate(2026, 12, 31)},
        {QDate(2027, 1, 1), u"上周"_s, QDate(2026, 12, 21), QDate(2026, 12, 27)},
    };
    // One window serves the whole table while the clock is moved between cases, so the buttons
    // must read the date when clicked and not when the window is built.
    qv::ui::Modal<TFManGoodsSale> w(nullptr);
    auto* begin = qvtest::child<qv::ui::DateBox>(w.get(), "DE_Begin");
    auto* end = qvtest::child<qv::ui::DateBox>(w.get(), "DE_End");
    auto* dates = qvtest::child<QWidget>(w.get(), "P_dates");
    QStringList captions;
    for (auto* b : dates->findChildren<QPushButton*>())
        captions << b->text();
    // Fixes both the captions and their order. It also guards the loop below, which clicks by
    // caption and would click nothing if one were missing.
    EXPECT_EQ(captions, (QStringList{u"今天"_s, u"本周"_s, u"上周"_s, u"本月"_s, u"上月"_s, u"本年"_s, u"上年"_s}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " " + c.caption.toStdString());
        qv::Clock::setFixed(QDateTime(c.today, QTime(9, 0)));
        for (auto* b : dates->findChildren<QPushButton*>())
            if (b->text() == c.caption)
                b->click();
        EXPECT_EQ(begin->date(), c.from);
        EXPECT_EQ(end->date(), c.to);
    }
    // the list follows the last button: no sale in the week of 21 December
    EXPECT_EQ(label(w.get(), "lblCount"), u"记录数：0"_s);
}

TEST_F(SaleListWindows, Rights)
{
    // BB_view needs a registered opener for the sale entry, which is checked at the end of the
    // loop.
    qv::sales::registerSalesOpeners();
    // A set entry of L takes something away. 6 and 10 both hide the gross profit, 20 disables
    // print and export, 21 setting paid and 22 deleting; 0 is the case with none of them set.
    struct Case {
        int right;
        bool profitShown, printAndExport, del, setPaid;
    } cases[] = {
        {0, true, true, true, true},   {6, false, true, true, true}, {10, false, true, true, true},
        {20, true, false, true, true}, {21, true, true, true, false}, {22, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        // Writes the five entries afresh in each round, which clears the one set before. It has to
        // happen before the window is built.
        for (int i : {6, 10, 20, 21, 22})
            dm->L[i] = i == c.right;
        qv::ui::Modal<TFManGoodsSale> w(nullptr);
        auto* g = grid(w.get());
        EXPECT_EQ(g->isColumnVisible(g->model()->columnOf(u"grossProfit"_s)), c.profitShown);
        EXPECT_EQ(qvtest::child<QPushButton>(w.get(), "BB_print")->isEnabled(), c.printAndExport);
        EXPECT_EQ(qvtest::child<QPushButton>(w.get(), "BB_export")->isEnabled(), c.printAndExport);
        EXPECT_EQ(qvtest::child<QPushButton>(w.get(), "BB_delete")->isEnabled(), c.del);
        // S2 has money open, so a disabled action here is due to the right and not to the sale.
        selectSale(w.get(), u"S2"_s);
        EXPECT_EQ(action(w.get(), "N_setPaid")->isEnabled(), c.setPaid);
        EXPECT_TRUE(qvtest::child<QPushButton>(w.get(), "BB_view")->isEnabled()); // the sale entry is registered
    }
}

TEST_F(SaleListWindows, TheDetailWindowGetsTheListsFilter)
{
    // the detail window gets the list's filter structure
    qv::sales::SaleListFilter handed;
    // Stands in for the detail window and keeps the filter it is given. A missing filter becomes a
    // default one, in which case onlyUnpaid must not come out true below.
    qv::registerOpener<qv::OpenSaleDetail>([&handed](QWidget*, const qv::OpenSaleDetail& o) {
        handed = o.listFilter.value_or(qv::sales::SaleListFilter{});
        return false;
    });
    qv::ui::Modal<TFManGoodsSale> w2(nullptr);
    // Moves the filter away from its starting state, so that the comparison with w2->filter()
    // covers a setting made by the user.
    qvtest::child<QCheckBox>(w2.get(), "chkNotPay")->click();
    EXPECT_TRUE(action(w2.get(), "N_detail")->isEnabled());
    action(w2.get(), "N_detail")->trigger();
    EXPECT_TRUE(handed.onlyUnpaid);
    EXPECT_EQ(handed, w2->filter());
}

TEST_F(SaleListWindows, TheDetailAndSummaryShowTheLinesOfTheListedSales)
{
    qv::sales::registerSalesOpeners();
    qv::ui::Modal<TFManGoodsSale> w(nullptr);
    qvtest::child<QCheckBox>(w.get(), "chkNotPay")->click(); // S2 alone is unpaid
    ASSERT_EQ(shown(w.get(), u"SaleNo"_s), QStringList{u"S2"_s});
    QStringList detail, group;
    // The action blocks while the detail window is open, so the reading and closing are queued
    // first and run inside that window's event loop.
    QTimer::singleShot(0, [&] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_TRUE(d && d->inherits("TFSearchGoodsSale"));
        auto* m = qvtest::child<qv::grid::GridView>(d, "DBGE_list_grid")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            detail << m->value(r, u"SaleNo"_s).toString();
        d->close();
    });
    action(w.get(), "N_detail")->trigger();
    EXPECT_EQ(detail, QStringList{u"S2"_s});
    // Armed after the first trigger has returned. Queued earlier, it could fire while the detail
    // window was still open and meet the wrong class.
    QTimer::singleShot(0, [&] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_TRUE(d && d->inherits("TFShowSaleGroup"));
        auto* m = qvtest::child<qv::grid::GridView>(d, "DBGE_list_grid")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            group << m->value(r, u"GoodsNo"_s).toString() + u':' + m->value(r, u"SUMAMOUNT"_s).toString();
        d->close();
    });
    action(w.get(), "N_group")->trigger();
    // All four sales would give 3 + 12 - 2 + 1 = 14, so 12 shows that the summary keeps to the
    // unpaid filter.
    EXPECT_EQ(group, QStringList{u"A001:12"_s}); // S2's 12 pens, not the 14 of all sales
}

TEST_F(SaleListWindows, RetailConfigCaptionsReplaceTheDefaultOnes)
{
    // Four cases of a caption: switched on with spaces around it, switched off, switched on but
    // blank, and switched on as it is. The first is trimmed, the second and third fall back to the
    // default caption, and the fourth is taken over.
    qv::goods::RetailConfig cfg;
    cfg.useTitle = true;
    cfg.howSend = {true, u" 配送 "_s};
    cfg.howPay = {false, u"结算"_s};
    cfg.whoSale = {true, u"  "_s};
    cfg.contractNo = {true, u"订单号"_s};
    // Written before the window is built, since the captions are checked without any later reload.
    ASSERT_TRUE(qv::goods::writeRetailConfig(qv::programFolder(), cfg));
    qv::ui::Modal<TFManGoodsSale> w(nullptr);
    auto* m = grid(w.get())->model();
    const auto title = [m](const QString& field) {
        return m->headerData(m->columnOf(field), Qt::Horizontal).toString();
    };
    EXPECT_TRUE(title(u"HowSend"_s).startsWith(u"配送"_s));
    EXPECT_TRUE(title(u"HowPay"_s).startsWith(u"付款方式"_s));
    EXPECT_TRUE(title(u"StrDef2"_s).startsWith(u"归属业务员"_s));
    EXPECT_TRUE(title(u"CONTRACTNO"_s).startsWith(u"订单号"_s));
    EXPECT_EQ(label(w.get(), "lblSend"), u"配送"_s);
    EXPECT_EQ(label(w.get(), "lblPay"), u"付款方式"_s);
}

TEST_F(SaleListWindows, ViewReturnsToTheSaleAndTheMenuOpensTheWaybillAndTheGreenList)
{
    QStringList asked;
    // Plays a sale entry that saves: it alters the stored amount, records the change and reports
    // saved. The window must then show 99.00 by itself, with no click on the query button.
    qvtest::fakeOpening<qv::OpenSaleEntry>([&](QWidget*, const QVariantMap& args) {
        asked << args.value(u"saleNo"_s).toString() + u'|' + args.value(u"caption"_s).toString();
        qv::db::run(db(), u"update S_SaleMaster set SaleMoney = 99 where SaleNo = ?"_s, {args.value(u"saleNo"_s)});
        qv::recordChange(db(), qv::Entity::Sale, {}, qv::ChangeKind::Changed); // as the entry's save does
        return qv::OpenSaleEntry::Result{.saved = true}; // stored
    });
    QVariantMap receiver;
    qvtest::fakeOpening<qv::OpenPrintExpress>([&](QWidget*, const QVariantMap& args) {
        receiver = args;
    });
    // City and province are filled in ahead, because the waybill check expects the city as its
    // destination.
    qv::db::run(db(), u"update S_CustomInfo set CustomCity = '杭州', CustomProvince = '浙江' where CustomId = ?"_s,
                {jia});
    qv::ui::Modal<TFManGoodsSale> w(nullptr);
    selectSale(w.get(), u"S2"_s);
    qvtest::child<QPushButton>(w.get(), "BB_view")->click();
    EXPECT_EQ(asked, QStringList{u"S2|查看销售登记单"_s});
    // The list was read again after the save, and the viewed sale must still be the current row.
    EXPECT_EQ(grid(w.get())->model()->value(grid(w.get())->currentRow(), u"SaleNo"_s).toString(), u"S2"_s);
    EXPECT_EQ(shown(w.get(), u"SaleMoney"_s).at(2), u"99.00"_s);
    EXPECT_TRUE(w->changed());
    action(w.get(), "N_express")->trigger();
    EXPECT_EQ(receiver.value(u"customName"_s).toString(), u"张三"_s);
    EXPECT_EQ(receiver.value(u"destination"_s).toString(), u"杭州"_s);
    EXPECT_EQ(receiver.value(u"customProvince"_s).toString(), u"浙江"_s);
    EXPECT_EQ(receiver.value(u"customCompany"_s).toString(), u"甲公司"_s);
    // Sorting by customer number brings 001 to the top, though the newest sale belongs to 002.
    action(w.get(), "N_sortNo")->trigger();
    EXPECT_EQ(shown(w.get(), u"CustomNo"_s).first(), u"001"_s);
    qvtest::child<QLineEdit>(w.get(), "edtCustomName")->setText(u"张三"_s);
    qvtest::child<QPushButton>(w.get(), "BB_query")->click();
    // The name filter asks for 张三, but S4 belongs to 李四. Its appearance shows that the green list
    // does not apply the filter.
    action(w.get(), "N_green")->trigger(); // the filter is ignored
    EXPECT_EQ(shown(w.get(), u"SaleNo"_s), QStringList{u"S4"_s});
    EXPECT_EQ(label(w.get(), "lblCount"), u"记录数：1"_s);
}

TEST_F(SaleListWindows, TheOpenerTakesAPeriodOrACustomer)
{
    qv::sales::registerSalesOpeners();
    QStringList seen;
    // openWindow blocks until the window closes, so the timer is armed first, notes the title and
    // row count, and rejects the window.
    QTimer::singleShot(0, [&seen] {
        auto* w = qobject_cast<TFManGoodsSale*>(QApplication::activeModalWidget());
        if (!w)
            return;
        seen << w->windowTitle() << QString::number(grid(w)->model()->rowCount());
        w->reject();
    });
    // Both end days count: S2 is from the 5th and S3 from 11:00 on the 8th, which makes 2 rows.
    // The result is false because nothing was changed.
    EXPECT_FALSE(qv::openWindow(qv::OpenSaleList{.first = QDate(2026, 12, 5), .last = QDate(2026, 12, 8)}));
    QTimer::singleShot(0, [&seen] {
        auto* w = qobject_cast<TFManGoodsSale*>(QApplication::activeModalWidget());
        if (!w)
            return;
        seen << w->windowTitle() << QString::number(grid(w)->model()->rowCount());
        w->reject();
    });
    // The second customer has S3 and S4, again 2 rows, and here the name given to the opener
    // becomes part of the title.
    qv::openWindow(qv::OpenSaleList{.customId = QString::number(yi), .customName = u"李四"_s});
    EXPECT_EQ(seen, (QStringList{u"商品销售管理"_s, u"2"_s, u"商品销售记录(客户姓名：李四)"_s, u"2"_s}));
}

} // namespace
