// The customer statistic as the user sees it: red open amounts, customers in no
// directory, the hover panel's period and rows, "not select!", the move of selected
// customers and of the current one, the group send's list with points, a new sale
// and the printed summary (read back from its PDF).
#include "AppPaths.h"
#include "Changes.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "FinanceOpeners.h"
#include "GridKit.h"
#include "NoticeLog.h"
#include "Openings.h"
#include "PdfText.h"
#include "ProgramDb.h"
#include "PrintRender.h"
#include "PrintTemplate.h"
#include "SaleStatRules.h"
#include "SmsStaging.h"
#include "StatCustomSale.h"
#include "StatRunWait.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using qvtest::child;

namespace {

// Opens the customer statistic window on a small seeded set and drives it through its actions,
// buttons and mouse events. SetUp creates the customers, sales and lines; open then shows the
// window, waits for its statistic run and sets grid and w, so a test must call it before using
// either. Tests that need other data change the tables before open. Rows are ordered by amount,
// therefore most checks find a customer through rowOf by id.
class StatCustomWindowTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Only directories 20 and 21 are added; customer b is put in 999, which has no row here.
        run(u"insert into S_ClassType (ClassId, prentId, nodeName) values (20, 1, 'VIP'), (21, 1, '新目录')"_s);
        a = customer(u"甲"_s, 20, 12.5);
        b = customer(u"乙"_s, 999, {});
        c = customer(u"丙"_s, 20, 3);
        tea = run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, StrDef1, GoodsUnit) "
                  u"values (1, 'T1', '绿茶', '500g', '件')"_s)
                  .lastInsertId()
                  .toInt();
        sale(u"S1"_s, a, u"2026-03-01 10:00:00"_s, 100, 0.004);
        // The goods of customer a come at two prices, 10 in both lines of S1 and 30 in S2. In
        // total they are 2 + 8 + 1 = 11 pieces for 130.
        line(u"S1"_s, 2, 10, 20);
        line(u"S1"_s, 8, 10, 80);
        sale(u"S2"_s, a, u"2026-03-09 18:00:00"_s, 30, 0);
        line(u"S2"_s, 1, 30, 30);
        sale(u"S3"_s, b, u"2026-03-02 10:00:00"_s, 50, -5);
        sale(u"S4"_s, c, u"2026-03-03 10:00:00"_s, 10, 0);
    }
    // The window goes first, while the openers and the database it uses still exist. If a test has
    // deleted it already, the QPointer is null and the delete does nothing.
    void TearDown() override
    {
        delete w.data();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    int customer(const QString& name, int node, const QVariant& points)
    {
        return run(u"insert into S_CustomInfo (CustomName, CustomCompany, nodeId, MobileNo, NowPoint) "
                   u"values (?, ?, ?, ?, ?)"_s,
                   {name, name + u"公司"_s, node, u"1390000000"_s + QString::number(node), points})
            .lastInsertId()
            .toInt();
    }
    // Received is money less open, so S3 with 50 and -5 open stores 55 received: an overpaid sale.
    void sale(const QString& no, int cu, const QString& date, double money, double open)
    {
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, saleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, "
            u"mrefDef1) values (?, ?, ?, ?, ?, ?, 1)"_s,
            {no, date, cu, money, money - open, open});
    }
    void line(const QString& no, double qty, double price, double money)
    {
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, StrDef1) "
            u"values (?, ?, ?, ?, ?, '500g')"_s,
            {no, tea, qty, price, money});
    }
    // The rows are there only after the statistic run has ended, so the wait comes before the grid
    // is handed to the test.
    TFStatCustomSale* open()
    {
        auto* s = new TFStatCustomSale;
        w = s;
        s->show();
        qvtest::waitForStatRun(s);
        grid = child<qv::grid::GridView>(s, "DBG_list_grid");
        return s;
    }
    // Takes a customer id and must be asked again after every run, because a changed amount or
    // directory can move the row.
    int rowOf(int id) { return grid->model()->findRow(id); }
    int a = 0, b = 0, c = 0, tea = 0;
    qv::grid::GridView* grid = nullptr;
    QPointer<QDialog> w;
};

TEST_F(StatCustomWindowTest, RedOpenAmountsAndCustomersInNoDirectory)
{
    open();
    ASSERT_EQ(grid->model()->rowCount(), 3);
    // The amounts are 130 for a, 50 for b and 10 for c.
    EXPECT_EQ(grid->model()->value(0, u"CustomId"_s).toInt(), a); // by amount
    auto colour = [this](int id) {
        return grid->model()->data(grid->model()->index(rowOf(id), 1), Qt::ForegroundRole).value<QColor>();
    };
    EXPECT_NE(colour(a), QColor(Qt::red)); // 0.004 open is 0.00
    EXPECT_EQ(colour(b), QColor(Qt::red)); // -5: overpaid
    EXPECT_EQ(grid->model()->value(rowOf(b), u"nodeName"_s).toString(), QString()); // its directory is gone
}

TEST_F(StatCustomWindowTest, TheHoverPanelShowsTheFirstAndLastSaleDatesAndTheGoods)
{
    auto* s = open();
    s->resize(1150, 600);
    // Calls the hover step directly with a row; the mouse path that leads to it has its own test
    // at the end.
    s->hoverRow(rowOf(a));
    auto* panel = child<TfrmCustomSaleStat>(s, "frmCustomSaleStat");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(child<QLabel>(panel, "L_who")->text(), u"甲公司甲"_s);
    EXPECT_EQ(child<QLabel>(panel, "L_period")->text(), u"销售日期：2026-03-01至2026-03-09"_s);
    EXPECT_EQ(child<qv::grid::GridView>(panel, "DBG_goods_grid")->model()->rowCount(), 2); // two prices
    // Two goods rows at 15 each plus 88 give 118, the full height, so the window must be large
    // enough not to cut the panel.
    EXPECT_EQ(panel->height(), 2 * 15 + 88);
    qvtest::shot(s, "stat_custom_sale");
    s->hoverRow(grid->model()->rowCount()); // past the last row
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(StatCustomWindowTest, MovingSelectedCustomersAndTheCurrentOne)
{
    // Answers the directory question with 21 at once, so no dialog waits for input.
    qv::registerOpener<qv::OpenMoveToDirectory>(
        [](QWidget*, const qv::OpenMoveToDirectory&) -> std::optional<int> { return 21; });
    auto* s = open();
    grid->selectAllRows();
    // Announced before the action, because the message box appears while the trigger is still
    // running.
    boxes->expect();
    child<QAction>(s, "N_move")->trigger();
    qvtest::waitForStatRun(s);
    EXPECT_EQ(boxes->texts(), QStringList{u"操作完成。\n\r\n\r共移动了3条记录。"_s});
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_CustomInfo where nodeId = 21"_s).toInt(), 3);
    // The selection must not outlive the move, or a next move would take the same customers again.
    EXPECT_TRUE(grid->selectedRows().isEmpty());
    EXPECT_EQ(grid->model()->value(0, u"nodeName"_s).toString(), u"新目录"_s); // re-read

    // Puts all three back directly in the table, so the next count shows only what the second move
    // did.
    run(u"update S_CustomInfo set nodeId = 20"_s);
    // Makes c the current row and then clears the selection. With nothing selected the move falls
    // back to the current customer, so exactly one record moves.
    grid->setCurrentRow(rowOf(c), false);
    grid->view()->clearSelection();
    boxes->clear();
    boxes->expect();
    // Hands over the target directory directly, which skips the menu action and its question.
    s->setGMoveNodeID(21);
    EXPECT_EQ(boxes->texts(), QStringList{u"操作完成。\n\r\n\r共移动了1条记录。"_s});
    EXPECT_EQ(qv::db::scalar(db(), u"select nodeId from S_CustomInfo where CustomId = ?"_s, {c}).toInt(), 21);
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_CustomInfo where nodeId = 21"_s).toInt(), 1);
}

// The statistic's move is the customers' own: its notice names the customers moved
// once the move committed, so the customer lists and directory counts follow; a
// move that fails half-way names nobody.
TEST_F(StatCustomWindowTest, TheMoveNoticesTheCustomersMovedAndAFailedOneNothing)
{
    auto* s = open();
    grid->selectAllRows();
    {
        // The log lives only in this block, so the notices of the successful move cannot mix with
        // those of the failing one.
        qvtest::NoticeLog log;
        boxes->expect();
        s->setGMoveNodeID(21);
        qvtest::waitForStatRun(s);
        // Compared as a set, since the order in which the customers are named does not matter.
        EXPECT_EQ(log.ids(qv::Entity::Customer, qv::ChangeKind::Changed), (QSet<qint64>{a, b, c}));
    }
    run(u"create trigger failMove before update on S_CustomInfo when new.CustomId = "_s + QString::number(c) +
        u" begin select raise(abort, 'no'); end"_s);
    // Selected anew because the first move cleared the selection; otherwise only the current row
    // would be moved.
    grid->selectAllRows();
    qvtest::NoticeLog log;
    boxes->clear();
    boxes->expect();
    s->setGMoveNodeID(20);
    // Only the start is compared, as the box may go on with the reason from the database.
    EXPECT_TRUE(boxes->texts().value(0).startsWith(u"无法移动客户。"_s)) << boxes->texts().join(u'|').toStdString();
    EXPECT_TRUE(log.notices.isEmpty());
    // All three are still in 21: the failure on c also undid whatever was updated before it.
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_CustomInfo where nodeId = 21"_s).toInt(), 3);
}

TEST_F(StatCustomWindowTest, TheGroupSendGetsTheSelectedCustomersWithPointsAndANewSaleRunsAgain)
{
    // Stays -1 if the group send is never opened, which tells that apart from an empty list.
    int staged = -1;
    QStringList points;
    // Stands in for the group send and reads the staging table at the moment of opening, so the
    // list must be complete before the window is asked for.
    qvtest::fakeOpening<qv::OpenGroupSend>([&](QWidget*, const QVariantMap&) {
        staged = qv::staging::stagingCount(qv::programDb());
        QSqlQuery q = qv::db::run(qv::programDb(),
                                  u"select StrDef2 from Temp_Ready_sms order by StrDef2"_s);
        while (q.next())
            points << q.value(0).toString();
    });
    QVariantMap saleArgs;
    // Plays the sale entry: it keeps the arguments, stores a sale of 500 for the given customer
    // and reports it as saved.
    qvtest::fakeOpening<qv::OpenSaleEntry>([&](QWidget*, const QVariantMap& args) {
        saleArgs = args;
        qv::db::run(qv::programDb(),
                    u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, saleMoney) values ('S9', "
                    u"'2026-03-10 10:00:00', ?, 500)"_s,
                    {args.value(u"customId"_s).toInt()});
        // The statistic runs again on this notice, so without it the new sale would stay unseen.
        qv::recordChange(qv::programDb(), qv::Entity::Sale, {}, qv::ChangeKind::Added); // as the entry's save does
        return qv::OpenSaleEntry::Result{.saved = true}; // saved
    });
    auto* s = open();
    grid->setCurrentRow(rowOf(a));
    // selectRow replaces the selection with c alone, and the next call adds a to it. That leaves
    // two selected rows and b out.
    grid->view()->selectRow(rowOf(c));
    grid->view()->selectionModel()->select(grid->model()->index(rowOf(a), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    child<QAction>(s, "N_sms")->trigger();
    EXPECT_EQ(staged, 2);
    // The points are sorted as text, which puts 12.50 before 3.00.
    EXPECT_EQ(points, (QStringList{u"12.50"_s, u"3.00"_s}));

    grid->setCurrentRow(rowOf(c));
    child<QAction>(s, "N_sale")->trigger();
    EXPECT_EQ(saleArgs.value(u"caption"_s).toString(), u"商品销售登记"_s);
    EXPECT_EQ(saleArgs.value(u"customId"_s).toString(), QString::number(c));
    EXPECT_TRUE(s->saleEntered());
    // The notice arrives through the event loop, so events have to be handled before there is a
    // new run to wait for.
    qvtest::pumpEvents(); // the sale's notice
    qvtest::waitForStatRun(s);
    // re-run and back on that customer, now first by amount
    EXPECT_EQ(grid->currentRow(), rowOf(c));
    // With the new sale c has 10 + 500 = 510 and passes the 130 of a.
    EXPECT_EQ(grid->model()->value(0, u"CustomId"_s).toInt(), c);
}

TEST_F(StatCustomWindowTest, NoCustomerMeansNotSelect)
{
    // Deleted before the window opens, so its first run finds no customer at all.
    run(u"delete from S_SaleMaster"_s);
    auto* s = open();
    EXPECT_FALSE(child<QAction>(s, "N_detail")->isEnabled());
    // A new sale can be started without a customer, unlike the detail view, which needs one.
    EXPECT_TRUE(child<QAction>(s, "N_sale")->isEnabled());
    boxes->expect();
    // The signal is sent by hand because an empty grid has no row to double-click.
    emit grid->rowDoubleClicked(0);
    EXPECT_EQ(boxes->texts(), QStringList{u"not select!"_s});
}

TEST_F(StatCustomWindowTest, TheCustomerSummaryReport)
{
    // Removes the existing company row so the header can only come from the one inserted next.
    run(u"delete from S_CompanyName"_s);
    run(u"insert into S_CompanyName (CompanyName, CompanyAddress) values ('茶庄', '西湖路1号')"_s);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"c.pdf"_s);
    qv::print::ReportData data = qv::finance::customSummaryData(db(), a, {QDate(2026, 3, 1), QDate(2026, 3, 31)},
                                                                u"甲公司"_s, u"2026-03-01至2026-03-31"_s);
    qv::print::writePdf(
        qv::print::render(qv::print::loadTemplate(QStringLiteral(QUORVIA_SHIPPED_DIR "/CustomSaleSum.rmf")), data),
        pdf);
    const qvtest::PdfText t = qvtest::readPdf(pdf);
    ASSERT_EQ(t.pages.size(), 1);
    // Spaces are dropped so that gaps in the text read back from the PDF do not break the
    // comparisons.
    const QString text = t.pageText(0).remove(u' ');
    EXPECT_TRUE(text.contains(u"销售单位：茶庄"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"地址：西湖路1号"_s));
    EXPECT_TRUE(text.contains(u"购货单位：甲公司"_s));
    EXPECT_TRUE(text.contains(u"销售日期：2026-03-01至2026-03-31"_s));
    // Memo5: the quantity sum as N0.000
    const auto sum = t.find(u"11.000"_s);
    ASSERT_EQ(sum.size(), 1);
    // The number is right-aligned: its box ends at 10 + 146 - 0.5 = 155.5, give or take 0.5.
    EXPECT_NEAR(sum.first().box.right(), 10 + 146 - 0.5, 0.5);
    // The money sum of the three lines is 20 + 80 + 30 = 130.
    EXPECT_EQ(t.find(u"130.00"_s).size(), 1);
}

} // namespace

namespace {

TEST_F(StatCustomWindowTest, ThePrintedListEndsWithItsTotals)
{
    open();
    const qvtest::PdfText pdf =
        qvtest::printedPreview([&] { child<QPushButton>(w.data(), "BB_print")->click(); }, path(u"list.pdf"_s));
    ASSERT_FALSE(pdf.pages.isEmpty());
    // The totals stand on the last page only, as its last line but one, which is why at least
    // three lines are required.
    const QStringList last = pdf.lines(int(pdf.pages.size()) - 1);
    ASSERT_GE(last.size(), 3);
    const QString footer = last.at(last.size() - 2);
    EXPECT_TRUE(footer.startsWith(u"合计 "_s)) << last.join(u'|').toStdString();
    // Each printed total is compared with the footer text of the grid on screen, so both have to
    // use the same sum and format.
    for (const char* field : {"SaleSumMoney", "sumRecieve", "sumNotRecieve"})
        EXPECT_TRUE(footer.contains(grid->footerText(QString::fromLatin1(field)))) << field << footer.toStdString();
    EXPECT_TRUE(footer.contains(u"190.00"_s)) << footer.toStdString(); // 100 + 30 + 50 + 10
}

TEST_F(StatCustomWindowTest, RightL20DisablesPrintAndExport)
{
    {
        auto* s = open();
        EXPECT_TRUE(child<QPushButton>(s, "BB_print")->isEnabled());
        // The first window is gone before the right is changed, so the second one starts with
        // L[20] already set.
        delete s;
    }
    dm->L[20] = true;
    auto* s = open();
    EXPECT_FALSE(child<QPushButton>(s, "BB_print")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(s, "BB_export")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(s, "BB_exit")->isEnabled());
}

} // namespace

namespace {

TEST_F(StatCustomWindowTest, TheMouseOverTheCompanyColumnShowsThePanelAndElsewhereHidesIt)
{
    auto* s = open();
    auto* panel = child<TfrmCustomSaleStat>(s, "frmCustomSaleStat");
    QTableView* v = grid->view();
    const int company = grid->model()->columnOf(u"CustomCompany"_s);
    const int name = grid->model()->columnOf(u"CustomName"_s);
    // Sends the move event straight to the viewport, so the test does not depend on where the real
    // mouse pointer is. No button is pressed, as in plain hovering.
    auto moveTo = [v](const QModelIndex& i) {
        QMouseEvent e(QEvent::MouseMove, v->visualRect(i).center(), v->viewport()->mapToGlobal(v->visualRect(i).center()),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v->viewport(), &e);
    };
    moveTo(grid->model()->index(rowOf(b), company));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(child<QLabel>(panel, "L_who")->text(), u"乙公司乙"_s);
    // Row 0 is customer a. Hovering over b fills the panel for b without moving the current row.
    EXPECT_EQ(grid->currentRow(), 0); // the grid keeps its own current row
    // The row is the same and only the column differs, so the panel must hide because of the
    // column.
    moveTo(grid->model()->index(rowOf(b), name));
    EXPECT_FALSE(panel->isVisible());
}

} // namespace
