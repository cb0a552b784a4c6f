// The sales detail query, its summary, the cost correction dialog and the customer
// window as the user sees them: the colours, the directory check, a drill-down that
// ends today, right L6 over a saved layout, the customer chart's messages, and the
// correction's question, count and roll-back message.
#include "SalesOpenings.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "FileChooser.h"
#include "Db.h"
#include "GridKit.h"
#include "IniFile.h"
#include "LineChart.h"
#include "Openings.h"
#include "ModiCost.h"
#include "SaleQueryRules.h"
#include "SalesOpeners.h"
#include "SearchCustomSale.h"
#include "SearchGoodsSale.h"
#include "ShowSaleGroup.h"
#include "WindowKit.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QApplication>
#include <QTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

using namespace Qt::StringLiterals;
using qvtest::child;

namespace {

// The fixture fixes the clock on this day, so "today" and "this month" in the tests hang on it:
// the month drill-down must begin on 1 December, and S3's sale of 20 November must stay outside
// it. Move this date and the sample sales have to move too.
const QDate kToday(2026, 12, 14);

// Each test starts from the same three sales with four lines, and the tests compare against
// literal counts and sums. A row added or changed in SetUp therefore shifts the expectations of
// several tests at once; S4 is added inside its own test for that reason.
class SearchGoodsSaleTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Ten seconds before midnight, and twenty after S2's sale at 23:59:30. S2 is thus already
        // past but late on the last day, so a query that read its end date as 00:00 of that day
        // would lose it.
        qv::Clock::setFixed(QDateTime(kToday, QTime(23, 59, 50)));
        // VIP is a directory of its own with id 20. 张三 is put into it and 李四 into node 1, so a
        // query by the directory VIP can tell the two customers apart.
        run(u"insert into S_ClassType (ClassId, prentId, nodeName) values (20, 1, 'VIP')"_s);
        zhang = run(u"insert into S_CustomInfo (CustomName, customCompany, nodeId) values ('张三', '茶庄', 20)"_s)
                    .lastInsertId()
                    .toInt();
        li = run(u"insert into S_CustomInfo (CustomName, nodeId) values ('李四', 1)"_s).lastInsertId().toInt();
        tea = goods(u"T01"_s, u"绿茶"_s);
        cup = goods(u"C01"_s, u"茶杯"_s);
        sale(u"S1"_s, zhang, u"2026-12-01 09:00:00"_s, false); // not fully received
        line(u"S1"_s, tea, 2, 20, 6);                          // red
        line(u"S1"_s, cup, 1, 15, 0);                          // green wins over red
        sale(u"S2"_s, li, u"2026-12-14 23:59:30"_s, true);     // today, late
        line(u"S2"_s, tea, 3, 30, QVariant());                 // green
        sale(u"S3"_s, zhang, u"2026-11-20 10:00:00"_s, true);
        line(u"S3"_s, cup, 4, 60, 5); // black
    }
    // The openers that tests register hold references to locals of the test body, which are gone
    // by now. Clearing them keeps a later test from calling into a dead frame.
    void TearDown() override
    {
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    // Returns the id the database gave the new row; the sale lines and the lookups by GoodsLibId
    // use it, so nothing depends on fixed goods ids.
    int goods(const QString& no, const QString& name)
    {
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, GoodsPrice) "
                   u"values (1, ?, ?, '件', 12)"_s,
                   {no, name})
            .lastInsertId()
            .toInt();
    }
    // A received sale gets its sale date as SendDate as well, one that is not gets NULL, which is
    // what turns a line red. mintDef1 starts at 0 so that the cost correction can be seen to
    // change it.
    void sale(const QString& no, int customId, const QString& date, bool received)
    {
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SendDate, HowPay, mrefDef1, mintDef1) "
            u"values (?, ?, ?, ?, '现金', 0, 0)"_s,
            {no, date, customId, received ? QVariant(date) : QVariant()});
    }
    // The price is derived from the other two numbers, for example 60 / 4 = 15 for S3, so the
    // amount must not be zero. An empty QVariant as cost is stored as NULL, which differs from the
    // 0 of S1's cup although both lines show green.
    void line(const QString& saleNo, int goodsId, double amount, double money, const QVariant& cost)
    {
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
            u"srefDef1) values (?, ?, ?, ?, ?, ?)"_s,
            {saleNo, goodsId, amount, money / amount, money, cost});
    }
    static qv::grid::GridView* grid(QWidget* w) { return child<qv::grid::GridView>(w, "DBGE_list_grid"); }
    // Asks the model for the colour of the first cell, which stands for the row here. Where the
    // model gives no colour, the conversion yields an invalid QColor, and that is how a black line
    // is recognised.
    static QColor textColour(qv::grid::GridView* g, int row)
    {
        return g->model()->data(g->model()->index(row, 0), Qt::ForegroundRole).value<QColor>();
    }
    // The sale number alone is not enough, as S1 has a tea line and a cup line. Looking the row up
    // also keeps the tests free of the order of lines within one sale. The answer is -1 when there
    // is no such line.
    static int rowOf(qv::grid::GridView* g, const QString& saleNo, int goodsId)
    {
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->value(r, u"SaleNo"_s).toString() == saleNo &&
                g->model()->value(r, u"GoodsLibId"_s).toInt() == goodsId)
                return r;
        return -1;
    }
    int zhang = 0, li = 0, tea = 0, cup = 0;
};

TEST_F(SearchGoodsSaleTest, GreenWinsOverRedAndTheFootersSumTheLines)
{
    qv::ui::Modal<TFSearchGoodsSale> w(nullptr);
    // After clearing, the list holds all four lines, the November sale included, so the tests that
    // start this way are not bound to the current month.
    w->BB_clearClick();
    auto* g = grid(w.get());
    ASSERT_EQ(g->model()->rowCount(), 4);
    EXPECT_EQ(child<QLabel>(w.get(), "L_count")->text(), u"记录数：4"_s);
    EXPECT_EQ(g->model()->value(0, u"SaleNo"_s).toString(), u"S2"_s); // newest first
    const QColor green(0, 128, 0);
    // S1's tea is not received and has a cost, so it is red. S1's cup belongs to the same sale but
    // its cost is 0, so green wins. S2's tea is received and its cost is NULL, so it is green
    // without any contest.
    struct Case {
        const char* saleNo;
        int goodsId;
        QColor colour;
    };
    for (const Case& c : {Case{"S1", tea, QColor(Qt::red)}, Case{"S1", cup, green}, Case{"S2", tea, green}}) {
        const int row = rowOf(g, QLatin1StringView(c.saleNo), c.goodsId);
        ASSERT_GE(row, 0);
        EXPECT_EQ(textColour(g, row), c.colour) << c.saleNo;
    }
    // S3 is received and has a cost of 5, so neither rule applies and the model leaves the colour
    // to the view.
    EXPECT_FALSE(textColour(g, rowOf(g, u"S3"_s, cup)).isValid());
    // 20 + 15 + 30 + 60 = 125 for the money and 2 + 1 + 3 + 4 = 10 for the amount.
    EXPECT_EQ(g->footerText(u"SaleSlaveMoney"_s), u"125.00"_s);
    EXPECT_EQ(g->footerText(u"SaleSlaveAmount"_s), u"10.00"_s);
    w->show();
    g->setCurrentRow(3);
    qvtest::shot(w.get(), "sale_detail");
    // the summary of the same lines sums the same
    qv::ui::Modal<TFShowSaleGroup> s(nullptr);
    // The summary gets its conditions from the detail window's filter rather than from fields of
    // its own. Four lines fall into two groups, and the equal footers show that grouping neither
    // drops a line nor counts one twice.
    s->DoGroupSql(w->groupFilter());
    auto* sg = grid(s.get());
    ASSERT_EQ(sg->model()->rowCount(), 2);
    EXPECT_EQ(sg->footerText(u"SUMMONEY"_s), u"125.00"_s);
    EXPECT_EQ(sg->footerText(u"SUMAMOUNT"_s), u"10.00"_s);
    s->show();
    qvtest::shot(s.get(), "sale_group");
}

TEST_F(SearchGoodsSaleTest, AnUnknownDirectoryWarnsNamingItAndRunsNoQuery)
{
    qv::ui::Modal<TFSearchGoodsSale> w(nullptr);
    w->BB_clearClick();
    auto* g = grid(w.get());
    ASSERT_EQ(g->model()->rowCount(), 4);
    // The quote inside the name would break an SQL text built by plain joining. The name has to
    // reach the lookup as a value and come back unchanged in the warning.
    child<QLineEdit>(w.get(), "E_dir")->setText(u"没有'这个"_s);
    child<QLineEdit>(w.get(), "E_goodsName")->setText(u"茶杯"_s);
    boxes->expect();
    w->BB_queryClick();
    EXPECT_EQ(boxes->texts(), QStringList{u"目录：没有'这个 不存在，请检查。"_s});
    // The goods name 茶杯 was already typed in and would have cut the list to two lines. Four lines
    // still standing prove that the query did not run.
    EXPECT_EQ(g->model()->rowCount(), 4);
    child<QLineEdit>(w.get(), "E_dir")->setText(u"VIP"_s);
    w->BB_queryClick();
    ASSERT_EQ(g->model()->rowCount(), 2); // 张三's cups
    // A percent sign is searched for as a plain character, and no goods name holds one. Taken as a
    // wildcard it would have matched 张三's three lines, since the directory is still VIP.
    child<QLineEdit>(w.get(), "E_goodsName")->setText(u"%"_s);
    w->BB_queryClick();
    EXPECT_EQ(g->model()->rowCount(), 0);
}

TEST_F(SearchGoodsSaleTest, ADrillDownEndingTodayListsTodaysLinesAndDisablesTheSummary)
{
    qv::ui::Modal<TFSearchGoodsSale> w(nullptr);
    // S1 also has tea, but on 1 December, one day before the range begins. S2 at 23:59:30 must be
    // found, so the end date has to cover its whole day.
    w->setGoodsLibId(tea, QDate(2026, 12, 2), kToday);
    auto* g = grid(w.get());
    ASSERT_EQ(g->model()->rowCount(), 1);
    EXPECT_EQ(g->model()->value(0, u"SaleNo"_s).toString(), u"S2"_s);
    EXPECT_EQ(child<qv::ui::DateBox>(w.get(), "DTP_end")->date(), kToday);
    EXPECT_FALSE(child<QPushButton>(w.get(), "BB_group")->isEnabled());
    // only the green lines, alone; the summary keeps its own filter
    const qv::sales::SaleFilter kept = w->groupFilter();
    // Two lines come back, S1's cup and S2's tea. The cup is neither the goods nor within the
    // dates of the drill-down, so this list ignores both, and groupFilter() must not pick up the
    // change.
    child<QAction>(w.get(), "N_onlyGreen")->trigger();
    EXPECT_EQ(g->model()->rowCount(), 2);
    EXPECT_EQ(w->groupFilter(), kept);
}

TEST_F(SearchGoodsSaleTest, RightL6HidesTheCostColumnOverASavedLayoutAndL20StopsPrintAndExport)
{
    {
        // This window lives in its own block and saves its layout before L[6] is set. The later
        // windows then meet a layout file that knows nothing of the right, and the right has to
        // win over it.
        qv::ui::Modal<TFSearchGoodsSale> w(nullptr);
        qv::IniFile ini(path(u"GLSearchGoodsSale1.ini"_s));
        ASSERT_TRUE(grid(w.get())->saveLayout(ini, u"Sec_GoodsSale"_s));
        EXPECT_TRUE(child<QPushButton>(w.get(), "BB_print")->isEnabled());
    }
    dm->L[6] = true;
    dm->L[20] = true;
    // The caption of a user-defined field comes from this table. The window built next must show
    // it in two places, the grid's column and the label beside the query field.
    run(u"update S_MyField set MyFieldShow = '生日' where MyFieldName = 'MyField1'"_s);
    qv::ui::Modal<TFSearchGoodsSale> w(nullptr);
    auto* g = grid(w.get());
    EXPECT_FALSE(g->isColumnVisible(g->model()->columnOf(u"srefDef1"_s)));
    // L6 takes away the cost only; the money column next to it has to stay.
    EXPECT_TRUE(g->isColumnVisible(g->model()->columnOf(u"SaleSlaveMoney"_s)));
    EXPECT_EQ(g->model()->columns()[g->model()->columnOf(u"MyField1"_s)].caption, u"生日"_s);
    EXPECT_EQ(child<QLabel>(w.get(), "L_myField")->text(), u"生日"_s);
    EXPECT_FALSE(child<QPushButton>(w.get(), "BB_print")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w.get(), "BB_export")->isEnabled());
    qv::ui::Modal<TFShowSaleGroup> s(nullptr);
    EXPECT_FALSE(child<QPushButton>(s.get(), "BB_export")->isEnabled());
    // the export writes the shown columns only: no cost under L6 (export allowed again)
    dm->L[20] = false;
    // A new window is built after L[20] is taken back, and its export button has to work again
    // while L[6] still holds.
    qv::ui::Modal<TFSearchGoodsSale> x(nullptr);
    x->BB_clearClick();
    // The chosen path has no ending, yet the file is looked for as lines.csv below, so the export
    // must take the ending from the chosen file type.
    qv::setFileChooser([this](QWidget*, const qv::FileQuestion&) {
        return qv::FileChoice{path(u"lines"_s), u"CSV文件(*.csv)"_s};
    });
    boxes->clear();
    boxes->expect();
    child<QPushButton>(x.get(), "BB_export")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"导出完成"_s});
    QFile f(path(u"lines.csv"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The two captions and values found first show that the file has a header and rows, so the
    // missing cost caption is not just the sign of an empty export.
    EXPECT_TRUE(text.contains(u"销售金额"_s));
    EXPECT_TRUE(text.contains(u"绿茶"_s));
    EXPECT_FALSE(text.contains(u"成本单价"_s));
    qv::setFileChooser({});
}

TEST_F(SearchGoodsSaleTest, AMovedColumnAsksOnCloseAndYesKeepsTheLayout)
{
    {
        qv::ui::Modal<TFSearchGoodsSale> w(nullptr);
        w->show();
        auto* g = grid(w.get());
        g->view()->horizontalHeader()->moveSection(0, 3); // the user drags the sale number
        // The answer is laid ready before close(), because the question is put and answered while
        // close() is still running.
        boxes->answer(qv::MbResult::Yes);
        boxes->expect();
        w->close();
        EXPECT_EQ(boxes->texts(), QStringList{u"列表布局已经改变，保存当前布局吗？"_s});
    }
    ASSERT_TRUE(QFile::exists(path(u"GLSearchGoodsSale1.ini"_s)));
    // A second window reads the file the first one wrote. The sale number standing at visual
    // position 3 shows that the move was stored and applied again.
    qv::ui::Modal<TFSearchGoodsSale> w(nullptr);
    auto* g = grid(w.get());
    EXPECT_EQ(g->view()->horizontalHeader()->visualIndex(g->model()->columnOf(u"SaleNo"_s)), 3);
    // an untouched layout closes without a question
    w->show();
    // This window opened with the column already moved and still asks nothing, so a change is
    // measured against the layout that was loaded, not against the built-in order.
    boxes->clear();
    boxes->expect();
    w->close();
    EXPECT_TRUE(boxes->texts().isEmpty());
}

TEST_F(SearchGoodsSaleTest, TheLineOpensItsCustomerAndItsSaleAndAChangedSaleMarksTheQuery)
{
    qv::OpenCustomerEditor seen;
    qv::registerOpener<qv::OpenCustomerEditor>([&seen](QWidget*, const qv::OpenCustomerEditor& o) {
        seen = o;
        return qv::OpenCustomerEditor::Result{};
    });
    QString saleNo;
    QWidget closedSale;
    qvtest::fakeOpening<qv::OpenSaleEntry>([&](QWidget*, const QVariantMap& args) {
        saleNo = args.value(u"saleNo"_s).toString();
        EXPECT_EQ(args.value(u"caption"_s).toString(), u"查看销售登记单"_s);
        return qv::OpenSaleEntry::Result{.saved = true}; // saved
    });
    qv::ui::Modal<TFSearchGoodsSale> w(nullptr);
    w->BB_clearClick();
    auto* g = grid(w.get());
    // Newest first puts S2 on top, so S1's cup is not in row 0. Being back on this row later
    // therefore means that the line was found again.
    const int row = rowOf(g, u"S1"_s, cup);
    g->setCurrentRow(row);
    emit g->rowDoubleClicked(row);
    EXPECT_EQ(seen.customId, zhang);
    EXPECT_EQ(seen.caption, u"查看客户资料"_s);
    // The menu and the double click use the same opener, but the menu sends no caption. The
    // editor's default result leaves the query unmarked.
    child<QAction>(w.get(), "N_custom")->trigger();
    EXPECT_EQ(seen.caption, QString());
    EXPECT_FALSE(w->changed());
    // The faked sale entry reports that it saved. The window then runs its query again, marks
    // itself changed, and later closes with Accepted so that its caller can tell.
    child<QAction>(w.get(), "N_sale")->trigger();
    EXPECT_EQ(saleNo, u"S1"_s);
    EXPECT_TRUE(w->changed());
    EXPECT_EQ(g->currentRow(), row); // back on the line after the query ran again
    w->show();
    w->close();
    EXPECT_EQ(w->result(), int(QDialog::Accepted));
}

TEST_F(SearchGoodsSaleTest, TheCostDialogAsksCorrectsAndReportsOrSaysWhatFailed)
{
    qv::ui::Modal<TFModiCost> w(nullptr);
    w->setGoodsLibId(QString::number(tea));
    boxes->expect();
    // With no cost entered the dialog stops at once: a single box, and no question before it.
    child<QPushButton>(w.get(), "BB_ok")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请填写成本单价！"_s});
    child<QLineEdit>(w.get(), "CE_cost")->setText(u"4.500"_s);
    // All sales lie before 2027, so the run finds nothing. last() is used since the confirming
    // question comes first in the list of boxes.
    child<qv::ui::DateBox>(w.get(), "DTP_begin")->setDate(QDate(2027, 1, 1));
    w->show();
    qvtest::shot(w.get(), "modi_cost");
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    child<QPushButton>(w.get(), "BB_ok")->click();
    EXPECT_EQ(boxes->texts().last(), u"没有记录！"_s);
    // An empty date lifts the lower bound, which brings the tea lines of S1 and S2 into the run.
    child<qv::ui::DateBox>(w.get(), "DTP_begin")->setDate({});
    // a failure: nothing written, the gathered message after the run, the dialog stays
    run(u"create trigger f before update on S_SaleMaster when new.SaleNo = 'S2' "
        u"begin select raise(abort, '磁盘已满'); end"_s);
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    child<QPushButton>(w.get(), "BB_ok")->click();
    // The question and then the failure, nothing in between. The trigger refuses only S2's update,
    // so S1 could have been written by itself.
    ASSERT_EQ(boxes->texts().size(), 2);
    EXPECT_TRUE(boxes->texts()[1].startsWith(u"更新销售单出错：磁盘已满"_s));
    // No line may carry the new cost, S1's included: the run is rolled back as a whole.
    EXPECT_EQ(one(u"select count(*) from S_SaleSlave where srefDef1 = 4.5"_s).toInt(), 0);
    EXPECT_EQ(w->result(), 0);
    run(u"drop trigger f"_s);
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    // Same dialog and same input with the trigger gone, so a failed run leaves it usable. Two
    // sales are counted, S1 and S2, as S3 has no tea.
    child<QPushButton>(w.get(), "BB_ok")->click();
    EXPECT_EQ(boxes->texts().last(), u"操作完成，更新的销售单数：2"_s);
    EXPECT_EQ(w->result(), int(QDialog::Accepted));
    EXPECT_EQ(one(u"select mintDef1 from S_SaleMaster where SaleNo = 'S2'"_s).toInt(), -1);
}

TEST_F(SearchGoodsSaleTest, TheCustomerWindowChartsEachSaleTimeAndSaysWhenThereIsNoSale)
{
    // A second sale to 张三 on S1's day but at 15:00, to show that the chart goes by time and not by
    // day.
    sale(u"S4"_s, zhang, u"2026-12-01 15:00:00"_s, true);
    line(u"S4"_s, tea, 1, 40.4, 6);
    {
        qv::ui::Modal<TFSearchCustomSale> w(nullptr);
        w->setCustomId(zhang, {}, {});
        EXPECT_EQ(grid(w.get())->model()->rowCount(), 4);
        auto* chart = child<qv::ui::LineChart>(w.get(), "DBChart1");
        // Four lines make three points, since S1's two lines share one time. The axis reaches to
        // 60, the money of S3.
        ASSERT_EQ(chart->points().size(), 3); // two sales of 1 December are two points
        EXPECT_DOUBLE_EQ(chart->leftMaximum(), 60);
        w->show();
        qvtest::shot(w.get(), "custom_sale");
    }
    const int nobody = run(u"insert into S_CustomInfo (CustomName) values ('王五')"_s).lastInsertId().toInt();
    qv::ui::Modal<TFSearchCustomSale> w(nullptr);
    // The warning comes up inside setCustomId, so the boxes have to be prepared before the call.
    boxes->expect();
    w->setCustomId(nobody, QDate(2026, 12, 1), kToday);
    EXPECT_EQ(boxes->texts(), QStringList{u"max data error!"_s});
    EXPECT_EQ(grid(w.get())->model()->rowCount(), 0);
    // Without a sale there is no largest value to scale by, and the axis falls back to 9999.
    EXPECT_DOUBLE_EQ(child<qv::ui::LineChart>(w.get(), "DBChart1")->leftMaximum(), 9999);
}

TEST_F(SearchGoodsSaleTest, TheChartMatchesItsPicture)
{
    qv::ui::LineChart chart(nullptr, "chart");
    chart.setTitle(u"销售金额示意图"_s);
    chart.setLeftTitle(u"销售金额"_s);
    chart.setLeftMaximum(100);
    chart.setPoints({{QDateTime(QDate(2026, 1, 1), QTime(9, 0)), 20},
                     {QDateTime(QDate(2026, 1, 3), QTime(9, 0)), 100},
                     {QDateTime(QDate(2026, 1, 4), QTime(18, 0)), 55}});
    const QImage got = chart.render(QSize(400, 220));
    const QString golden = qEnvironmentVariable("QUORVIA_SOURCE_DIR") + u"/tests/fixtures/line_chart.png"_s;
    // With this variable set, the picture just drawn replaces the stored one and is then read
    // back, so such a run compares the chart with itself. Look at the new picture before keeping
    // it.
    if (qEnvironmentVariableIsSet("QUORVIA_WRITE_GOLDEN"))
        got.save(golden);
    QImage want(golden);
    ASSERT_FALSE(want.isNull()) << golden.toStdString();
    // Both pictures need one pixel layout, as a PNG may load with another format. The size check
    // that follows keeps the pixel loop within both images.
    want = want.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(want.size(), got.size());
    // text may be drawn a little differently by another font build: a few pixels only
    int differ = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            differ += got.pixel(x, y) != want.pixel(x, y);
    // 400 * 220 = 88000 pixels, divided by 50 gives 1760, so fewer than two in a hundred may
    // differ.
    EXPECT_LT(differ, got.width() * got.height() / 50);
    // the series' marks are where the values put them: the top of the axis at 100
    EXPECT_NE(got.pixelColor(got.width() / 2, 0), QColor(Qt::red));
}

TEST_F(SearchGoodsSaleTest, TheOpenersPresetTheQuery)
{
    qv::sales::registerSalesOpeners();
    EXPECT_TRUE(qv::hasOpener<qv::OpenSaleDetail>());
    EXPECT_TRUE(qv::hasOpener<qv::OpenCustomerSales>());
    // -1 is no possible count, so a look that never took place shows up. The later calls expect 2
    // and 1, which differ from the count before them, so a stale value fails too.
    int rows = -1;
    QDate begin;
    // looks at the query once it shows, and closes it
    auto look = [&] {
        // openWindow does not return until the dialog closes, so the look must be queued before
        // it. The zero timer fires once the dialog runs its own event loop, and reject() lets
        // openWindow go on.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TFSearchGoodsSale*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            rows = grid(d)->model()->rowCount();
            begin = child<qv::ui::DateBox>(d, "DTP_begin")->date();
            d->reject();
        });
    };
    look();
    EXPECT_FALSE(qv::openWindow(qv::OpenSaleDetail{.period = u"month"_s}));
    EXPECT_EQ(rows, 3); // 本月: S1's two lines and S2's, not the November sale
    EXPECT_EQ(begin, QDate(2026, 12, 1));
    look();
    // No period is given, so the cups of S1 and of the November sale S3 are both listed.
    qv::openWindow(qv::OpenSaleDetail{.goodsLibId = cup});
    EXPECT_EQ(rows, 2);
    look();
    // Part of a goods name is enough. Begin and end are the same day, which must still cover S2
    // late in the evening, while S1's green tea of 1 December stays out.
    qv::openWindow(qv::OpenSaleDetail{.begin = QDate(2026, 12, 14), .end = kToday, .goodsName = u"绿"_s});
    EXPECT_EQ(rows, 1);
}

} // namespace
