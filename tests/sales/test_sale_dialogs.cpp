// The sale entry's small dialogs: the discount calculator, the quick customer
// chooser, the customer's sale lines, the sale-lines frame, and the sale entry's
// buttons that open them and the multi-pick.
#include "CalDiscount.h"
#include "Changes.h"
#include "CustomSaleLines.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "GridKit.h"
#include "InputBox.h"
#include "LineGrid.h"
#include "NewMTBatch.h"
#include "QuickSCustom.h"
#include "QuickTable.h"
#include "SaleDetailFrame.h"
#include "SaleLines.h"
#include "ShowCustomSaleList.h"
#include "WindowKit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Base for the dialog tests: it writes customers, goods and sales straight into the test database
// by SQL, so the dialogs read known rows. Such inserts bypass the program's change announcements.
// A dialog that blocks its caller is operated through whenShown, which has to be set up before the
// action that opens it.
class SaleDialogsTest : public qvtest::DatabaseTest {
public:
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(dm->ADOConn(), sql, p); }
    // Returns the id of the new row, which the tests use to link sales and to check selections.
    int addCustomer(const QString& name, const QString& company, const QString& no)
    {
        return run(u"insert into S_CustomInfo (nodeId, CustomName, CustomCompany, CustomNo, CustomCity) "
                   u"values (1, ?, ?, ?, '杭州')"_s,
                   {name, company, no})
            .lastInsertId()
            .toInt();
    }
    // The same price goes into GoodsPrice and RealDef1, so a test can't tell from the amount which
    // of the two was used.
    int addGoods(const QString& no, const QString& name, double price)
    {
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GOODSPY, GoodsUnit, GoodsPrice, "
                   u"RealDef1, GoodsStock, StrDef1) values (1, ?, ?, 'x', '个', ?, ?, 5, '大')"_s,
                   {no, name, price, price})
            .lastInsertId()
            .toInt();
    }
    // Each tuple is goods id, amount and price, and the line money is their product. The master
    // row keeps a money of 0, so sums shown by a dialog have to come from the lines. Each line
    // carries one point, so three lines add up to 3.
    void addSale(const QString& saleNo, const QString& date, int customId,
                 const QList<std::tuple<int, double, double>>& lines)
    {
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney) values (?, ?, ?, 0)"_s,
            {saleNo, date, customId});
        for (const auto& [goods, q, p] : lines)
            run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
                u"SaleSlavePoint, SaleSlaveDisCount) values (?, ?, ?, ?, ?, 1, 1)"_s,
                {saleNo, goods, q, p, q * p});
    }
    // Runs f when the next modal dialog of class T shows, then lets the test go on.
    template <class T>
    void whenShown(std::function<void(T*)> f)
    {
        // The timer fires once an event loop runs, normally the loop of the modal dialog itself,
        // while the opening call is still waiting. For that reason f must close the dialog, or
        // that call doesn't return. Anything f captures by reference has to live until then. If no
        // dialog of class T appears within 60 seconds, the test is marked as failed.
        QTimer::singleShot(0, qApp, [f] {
            T* d = nullptr;
            if (QTest::qWaitFor([&] { return (d = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; },
                                60000))
                f(d);
            else
                ADD_FAILURE() << "no " << T::staticMetaObject.className() << " shown";
        });
    }
};

// The discount is new money divided by old money, rounded to four decimals: 10 / 30 gives 0.3333.
// An old total of 0 can't be divided by and gives 1, while a new total of 0 gives 0.
TEST(CalDiscountRules, DiscountAndNewTotal)
{
    struct Case {
        double oldMoney, newMoney, discount;
    } cases[] = {{100, 80, 0.8}, {0, 55, 1}, {30, 10, 0.3333}, {100, 0, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(qv::sales::discountOf(c.oldMoney, c.newMoney), c.discount) << c.oldMoney << " " << c.newMoney;
    // The new total is not rounded to cents here: 99.99 × 0.85 stays 84.9915.
    EXPECT_DOUBLE_EQ(qv::sales::newMoneyOf(99.99, 0.85), 84.9915);
}

// The two boxes drive each other, so each direction is typed once and the opposite box is read.
TEST_F(SaleDialogsTest, DiscountDialogComputesBothWaysAndZeroCancels)
{
    qv::ui::Modal<TFCalDiscount> cal;
    cal->setOldMoney(200);
    auto* newMoney = qvtest::child<QLineEdit>(cal.get(), "CE_NewMoney");
    auto* discount = qvtest::child<QLineEdit>(cal.get(), "CE_DisCount");
    EXPECT_EQ(qvtest::child<QLineEdit>(cal.get(), "CE_OldMoney")->text(), u"200.00"_s);
    EXPECT_EQ(newMoney->text(), u"200.00"_s);
    // 150 / 200 gives 0.75.
    qvtest::typeInto(newMoney, u"150"_s, Qt::Key_unknown);
    EXPECT_EQ(discount->text(), u"0.75"_s);
    // The discount applies to the old total of 200 and not to the 150 typed before, hence 100.00.
    qvtest::typeInto(discount, u"0.5"_s, Qt::Key_unknown);
    EXPECT_EQ(newMoney->text(), u"100.00"_s);
    // With a new total of 0 the OK button ends the dialog as rejected, so the caller sees a
    // cancel.
    qvtest::typeInto(newMoney, u"0"_s, Qt::Key_unknown);
    cal->BB_okClick();
    EXPECT_EQ(cal->result(), QDialog::Rejected);

    // With nothing to divide by, the discount stays at 1.00 whatever new total is typed.
    qv::ui::Modal<TFCalDiscount> zero;
    zero->setOldMoney(0);
    qvtest::typeInto(qvtest::child<QLineEdit>(zero.get(), "CE_NewMoney"), u"30"_s, Qt::Key_unknown);
    EXPECT_EQ(qvtest::child<QLineEdit>(zero.get(), "CE_DisCount")->text(), u"1.00"_s);
}

// The typed text is compared with the initials of name and company and with the customer number,
// regardless of case. The Chinese text itself is not searched, so typing 王 finds nobody.
TEST_F(SaleDialogsTest, QuickChooserMatchesInitialsAndNumbersNotChinese)
{
    const int wang = addCustomer(u"王伟"_s, u"杭州丝绸"_s, u"c001"_s);
    addCustomer(u"李四"_s, u"华为"_s, u"x9"_s);
    // Neither the name nor the company of this customer has the initials HW; only the number can
    // match.
    const int third = addCustomer(u"张三"_s, u"某某"_s, u"hw-7"_s);
    addCustomer(u"赵六"_s, u"无名"_s, u"b1"_s);
    qv::ui::Modal<TFQuickSCustom> quick;
    auto* box = qvtest::child<QLineEdit>(quick.get(), "edtPY");
    auto* count = qvtest::child<QLabel>(quick.get(), "lblCount");
    EXPECT_EQ(count->text(), u"记录数：4"_s);
    // Collects the names in the order of the rows, so the comparisons below check the order too.
    const auto shown = [&] {
        QStringList out;
        for (int r = 0; r < quick->kmt_List()->rowCount(); ++r)
            out << quick->kmt_List()->index(r, qv::quick::ListModel::CUSTOMNAME).data().toString();
        return out;
    };
    // An empty text brings all four customers back, in the order they were added.
    struct Case {
        QString typed;
        QStringList names;
    } cases[] = {
        {u"HW"_s, {u"李四"_s, u"张三"_s}},  // company 华为, number hw-7
        {u"hw"_s, {u"李四"_s, u"张三"_s}},  // typed in lower case
        {u"WW"_s, {u"王伟"_s}},            // initials of the name
        {u"C0"_s, {u"王伟"_s}},            // the number
        {u"王"_s, {}},                     // Chinese matches no name
        {u"华为"_s, {}},
        {u""_s, {u"王伟"_s, u"李四"_s, u"张三"_s, u"赵六"_s}},
    };
    for (const Case& c : cases) {
        // Setting the text is enough to filter the list and renew the count; no button or key is
        // needed.
        box->setText(c.typed);
        EXPECT_EQ(shown(), c.names) << c.typed.toStdString();
        EXPECT_EQ(count->text(), u"记录数：%1"_s.arg(c.names.size()));
    }
    // The hyphen rules out the match by the company initials, which leaves a single row, and its
    // id is returned.
    box->setText(u"hw-"_s);
    EXPECT_EQ(quick->GetSelectID(), third);
    box->setText(u"zzz"_s);
    EXPECT_EQ(quick->GetSelectID(), -1); // closed without a row
    box->setText(u"WW"_s);
    EXPECT_EQ(quick->GetSelectID(), wang);
}

// The chooser's customer table is shared between openings and read again only after a customer
// change was announced.
TEST_F(SaleDialogsTest, QuickChooserKeepsItsTableUntilCustomersChange)
{
    addCustomer(u"王伟"_s, QString(), u"1"_s);
    // The counter outlives a single dialog, so the test compares with its value at the start and
    // not with fixed numbers.
    const int before = qv::quick::sharedTableReads();
    { qv::ui::Modal<TFQuickSCustom> quick; }
    { qv::ui::Modal<TFQuickSCustom> quick; }
    EXPECT_EQ(qv::quick::sharedTableReads(), before + 1);
    // a customer saved through the program announces itself: the next opening reads again
    qv::recordChange(dm->ADOConn(), qv::Entity::Customer, {1}, qv::ChangeKind::Added);
    addCustomer(u"李四"_s, QString(), u"2"_s);
    qv::ui::Modal<TFQuickSCustom> quick;
    EXPECT_EQ(qv::quick::sharedTableReads(), before + 2);
    EXPECT_EQ(quick->kmt_List()->rowCount(), 2);
}

// Checks that the window shows one customer's lines only, newest sale first, and that the footers
// and both search boxes agree with the rows.
TEST_F(SaleDialogsTest, CustomersSaleLinesNewestFirstWithSumsAndBoundFilters)
{
    const int c = addCustomer(u"王伟"_s, QString(), u"1"_s);
    const int other = addCustomer(u"李四"_s, QString(), u"2"_s);
    // The apostrophe ends a string in SQL, and % and _ are wildcards in LIKE. These goods show
    // whether the search boxes take them as ordinary characters.
    const int pen = addGoods(u"A'1"_s, u"钢笔_50%"_s, 10);
    const int ink = addGoods(u"B2"_s, u"墨水"_s, 3);
    addSale(u"S1"_s, u"2026-12-01 10:00:00"_s, c, {{ink, 1, 3}});
    addSale(u"S2"_s, u"2026-12-10 10:00:00"_s, c, {{pen, 2, 10}, {ink, 4, 3}, {pen, 1, 9}});
    // The other customer's sale is the newest, so it would stand on top if the filter by customer
    // failed.
    addSale(u"S3"_s, u"2026-12-11 10:00:00"_s, other, {{pen, 9, 10}});

    // Created with new and never deleted by the test, because the window frees itself when closed.
    // The guarded pointer becomes null at that moment.
    auto* w = new TFShowCustomSaleList;
    QPointer<TFShowCustomSaleList> guard = w;
    w->setCustomSaleList(c, u"王伟"_s);
    EXPECT_EQ(w->windowTitle(), u"王伟销售明细列表"_s);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    qv::grid::SqlPageModel* m = w->grid()->model();
    // Three lines from S2 and one from S1.
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->value(0, u"SaleNo"_s).toString(), u"S2"_s);
    EXPECT_EQ(m->value(3, u"SaleNo"_s).toString(), u"S1"_s);
    // Amounts 2 + 4 + 1 + 1 give 8.00, and money 20 + 12 + 9 + 3 gives 44.00.
    EXPECT_EQ(w->grid()->footerText(u"SaleSlaveAmount"_s), u"8.00"_s);
    EXPECT_EQ(w->grid()->footerText(u"SaleSlaveMoney"_s), u"44.00"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblCount")->text(), u"记录数：4"_s);
    auto* names = qvtest::child<QComboBox>(w, "cbbE_name");
    // Each goods name is offered once, although the pen stands on two lines.
    EXPECT_EQ(names->count(), 2);

    // % and _ find only the two pen lines that really contain them. As a wildcard, 墨_ would match
    // 墨水, so its 0 rows prove the escaping. Both boxes apply together: 钢笔 with the number B2
    // leaves nothing.
    struct Case {
        QString name, number;
        int rows;
    } cases[] = {{u"钢笔"_s, {}, 2}, {u"_50%"_s, {}, 2}, {u"%"_s, {}, 2}, {u"_"_s, {}, 2},
                 {u"墨_"_s, {}, 0},   {{}, u"'"_s, 2},   {{}, u"b"_s, 2},   {u"钢笔"_s, u"B2"_s, 0}};
    for (const Case& k : cases) {
        names->setEditText(k.name);
        qvtest::child<QLineEdit>(w, "E_No")->setText(k.number);
        // Enter in the number box presses "快速查找(&F)"
        QTest::keyClick(qvtest::child<QLineEdit>(w, "E_No"), Qt::Key_Return);
        EXPECT_EQ(m->rowCount(), k.rows) << k.name.toStdString() << "|" << k.number.toStdString();
        EXPECT_EQ(qvtest::child<QLabel>(w, "lblCount")->text(), u"记录数：%1"_s.arg(k.rows));
    }
    // Both boxes have to be emptied, since either one alone still narrows the list.
    names->setEditText(QString());
    qvtest::child<QLineEdit>(w, "E_No")->clear();
    w->BB_findClick();
    EXPECT_EQ(m->rowCount(), 4);
    w->show();
    qvtest::shot(w, "customer_sale_lines");
    w->close();
    // No event loop runs here, so the pending deletion is carried out by hand before the pointer
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()); // frees itself
}

// The frame is loaded by sale number, and EditState hands the number of lines back through its
// second argument.
TEST_F(SaleDialogsTest, SaleDetailFrameShowsTheLinesWithSums)
{
    const int c = addCustomer(u"王伟"_s, QString(), u"1"_s);
    const int pen = addGoods(u"A1"_s, u"钢笔"_s, 10);
    const int ink = addGoods(u"B2"_s, u"墨水"_s, 3);
    addSale(u"S2"_s, u"2026-12-10 10:00:00"_s, c, {{pen, 2, 10}, {ink, 4, 3}, {pen, 1, 9}});
    TfrmSaleDetail frame;
    // Starts at a value no sale can have, so the check shows that EditState really set it.
    int count = -1;
    frame.EditState(u"S2"_s, count);
    EXPECT_EQ(count, 3);
    qv::grid::GridView* g = frame.grid();
    EXPECT_EQ(g->model()->headerData(0, Qt::Horizontal).toString(), u"序号"_s);
    EXPECT_EQ(g->model()->columns().last().caption, u"备注"_s);
    // The first column counts the rows from 1, so the row with index 1 shows 2.
    EXPECT_EQ(g->model()->index(1, 0).data().toString(), u"2"_s);
    EXPECT_EQ(g->model()->index(1, 2).data().toString(), u"墨水"_s);
    // Amounts 2 + 4 + 1 give 7.00, money 20 + 12 + 9 gives 41.00, and one point per line gives
    // 3.00.
    EXPECT_EQ(g->footerText(qv::sales::field::amount), u"7.00"_s);
    EXPECT_EQ(g->footerText(qv::sales::field::money), u"41.00"_s);
    EXPECT_EQ(g->footerText(qv::sales::field::point), u"3.00"_s);
    // An unknown sale number is no error: the count is set to 0 in place of the earlier 3.
    frame.EditState(u"none"_s, count);
    EXPECT_EQ(count, 0);
    frame.setHeading(u"王伟"_s, QString());
    frame.EditState(u"S2"_s, count);
    frame.resize(760, 220);
    frame.show();
    qvtest::shot(&frame, "sale_detail_frame");
}

// ---- the sale entry's buttons ----

class SaleEntryDialogsTest : public SaleDialogsTest {
public:
    // The base has to prepare the database first, since the goods and the customer are inserted
    // through its connection.
    void SetUp() override
    {
        SaleDialogsTest::SetUp();
        pen = addGoods(u"A1"_s, u"钢笔"_s, 10);
        ink = addGoods(u"B2"_s, u"墨水"_s, 3);
        customer = addCustomer(u"王伟"_s, QString(), u"WW1"_s);
    }
    // The window goes before the base cleans up, so that it doesn't outlive the database it works
    // on. Deleting a null pointer is harmless if no window was opened.
    void TearDown() override
    {
        delete w.data();
        SaleDialogsTest::TearDown();
    }
    // Replaces any earlier window, so a test can call it again for a fresh sale. An empty customId
    // starts the sale without a customer.
    void open(const QString& customId = {})
    {
        delete w.data();
        w = new TFEditGoodsSale;
        w->SaleAppend(customId);
    }
    // A disabled button ignores click(), so a test that uses it also depends on the button being
    // enabled.
    void click(const char* name) { qvtest::child<QPushButton>(w.data(), name)->click(); }
    // The goods on the lines, in line order.
    QList<int> goodsOnLines() const
    {
        QList<int> out;
        qv::grid::LineModel* lines = w->lineGrid()->model();
        // Lines without goods are skipped, so an empty entry line doesn't show up in the result.
        for (int r = 0; r < lines->lineCount(); ++r)
            if (w->lines()->hasGoods(r))
                out << lines->value(r, qv::sales::field::goodsId).toInt();
        return out;
    }
    QPointer<TFEditGoodsSale> w;
    int pen = 0, ink = 0, customer = 0;
};

TEST_F(SaleEntryDialogsTest, ButtonsAreLive)
{
    open();
    for (const char* name : {"BB_quick", "BB_newCustom", "BB_batch", "BB_history"})
        EXPECT_TRUE(qvtest::child<QPushButton>(w.data(), name)->isEnabled()) << name;
}

// The order of ticking decides the order of the lines, not the order in the list.
TEST_F(SaleEntryDialogsTest, MultiPickPutsTheTickedGoodsOnLinesInTheirOrder)
{
    open();
    whenShown<TFNewMTBatch>([this](TFNewMTBatch* pick) {
        // Goes from the goods id to the row in the table and from there to the row in the list, so
        // the test doesn't depend on how the list is sorted.
        const auto rowOf = [pick](int goods) {
            return pick->listModel()->rowOf(pick->table().rowOfGoods(goods));
        };
        // The ink is ticked first although the pen was added to the database first.
        pick->tickListRow(rowOf(ink));
        pick->tickListRow(rowOf(pen));
        qvtest::shot(pick, "multi_pick_plain");
        pick->BB_okClick();
    });
    w->N_multiClick();
    EXPECT_EQ(goodsOnLines(), (QList<int>{ink, pen}));
    // One piece of each: 3 + 10.
    EXPECT_EQ(w->lines()->total(), 13);
}

// Goes through the three answers of the history button: no customer, a customer without earlier
// sales, and one with a sale.
TEST_F(SaleEntryDialogsTest, HistoryNeedsACustomerAndShowsEarlierGoods)
{
    open();
    boxes->expect();
    click("BB_history");
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择客户。"_s});
    boxes->clear();

    // a customer without earlier sales: said, and the pick opens with all goods
    w->SetCustomId(QString::number(customer));
    boxes->expect();
    int shown = -1;
    bool hisVisible = true;
    whenShown<TFNewMTBatch>([&](TFNewMTBatch* pick) {
        shown = pick->listModel()->rowCount();
        // isHidden asks about the box itself; isVisible would also be false if only a parent were
        // not shown.
        hisVisible = !pick->findChild<QWidget*>(u"chkHis"_s)->isHidden();
        // The pick is cancelled, and the check at the end of the test shows that it left no goods
        // on the lines.
        pick->reject();
    });
    click("BB_history");
    EXPECT_EQ(boxes->texts(), QStringList{u"没有历销商品。"_s});
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(hisVisible);

    // Only the pen was sold to this customer, so the pick must now list one row instead of two.
    addSale(u"S1"_s, u"2026-12-01 10:00:00"_s, customer, {{pen, 1, 12.5}});
    w->SetCustomId(QString::number(customer));
    whenShown<TFNewMTBatch>([&](TFNewMTBatch* pick) {
        shown = pick->listModel()->rowCount();
        pick->tickListRow(0);
        pick->resize(1000, 560);
        qvtest::shot(pick, "multi_pick_history");
        pick->BB_okClick();
    });
    click("BB_history");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(goodsOnLines(), QList<int>{pen});
}

// First without goods, where only the message appears, then with two lines whose total is changed
// through the discount dialog.
TEST_F(SaleEntryDialogsTest, BatchDiscountScalesTheLines)
{
    open();
    boxes->expect();
    click("BB_batch");
    EXPECT_EQ(boxes->texts(), QStringList{u"您没有添加销售商品！"_s});
    whenShown<TFNewMTBatch>([&](TFNewMTBatch* pick) {
        pick->tickListRow(0);
        pick->tickListRow(1);
        pick->BB_okClick();
    });
    w->N_multiClick();
    ASSERT_EQ(w->lines()->total(), 13);
    whenShown<TFCalDiscount>([](TFCalDiscount* cal) {
        EXPECT_EQ(cal->findChild<QLineEdit*>(u"CE_OldMoney"_s)->text(), u"13.00"_s);
        // 10 / 13 is 0.7692 at four decimals, and 13 × 0.7692 is only 9.9996. The total must still
        // come to the 10 that was typed, so the rounded discount alone is not enough.
        qvtest::typeInto(cal->findChild<QLineEdit*>(u"CE_NewMoney"_s), u"10"_s, Qt::Key_unknown);
        cal->BB_okClick();
    });
    click("BB_batch");
    EXPECT_DOUBLE_EQ(w->lines()->total(), 10);
}

TEST_F(SaleEntryDialogsTest, QuickChooserSetsTheCustomer)
{
    open();
    // The typed initials leave one row, and accepting the dialog takes it without an explicit
    // selection.
    whenShown<TFQuickSCustom>([](TFQuickSCustom* quick) {
        quick->findChild<QLineEdit*>(u"edtPY"_s)->setText(u"WW"_s);
        quick->resize(460, 300);
        qvtest::shot(quick, "quick_chooser");
        quick->accept();
    });
    click("BB_quick");
    EXPECT_EQ(w->customId(), customer);
    // closed without a row: nothing changes
    open();
    whenShown<TFQuickSCustom>([](TFQuickSCustom* quick) {
        quick->findChild<QLineEdit*>(u"edtPY"_s)->setText(u"QQQ"_s);
        EXPECT_EQ(quick->GetSelectID(), -1);
        quick->accept();
    });
    click("BB_quick");
    EXPECT_EQ(w->customId(), -1);
}

TEST_F(SaleEntryDialogsTest, DoubleClickOnTheBackgroundShowsTheCustomersLines)
{
    // The customer has no sales here, so the window must open even with an empty list.
    open(QString::number(customer));
    w->show();
    // The window must be on screen before the mouse event is sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
    // A point close to the corner, meant to hit the window itself and not one of its controls.
    QTest::mouseDClick(w.data(), Qt::LeftButton, {}, QPoint(2, 2));
    // The list is found as a child of the sale entry. It doesn't block, so the test can go
    // straight on without whenShown.
    auto* list = w->findChild<TFShowCustomSaleList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->windowTitle(), u"王伟销售明细列表"_s);
    EXPECT_FALSE(list->isModal());
}

} // namespace
