// The statistics menu and the goods statistic as the user sees them: the rows by
// quantity with their champions, the drill-down's goods and remembered period, the
// summary report's groups (read back from its PDF) and a statistic without sales.
#include "AppPaths.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "EditGoodsLib.h"
#include "Db.h"
#include "FinanceOpeners.h"
#include "GridKit.h"
#include "PdfText.h"
#include "ProgramDb.h"
#include "PrintRender.h"
#include "PrintTemplate.h"
#include "SaleSave.h"
#include "ShowProgress.h"
#include "SaleStatRules.h"
#include "StatRunWait.h"
#include "StatSaleMonth.h"
#include "StatGoodsSale.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"
#include "WorkSteps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using qvtest::child;

namespace {

// The goods statistic sums on a worker connection: a test waits for the run's end,
// the signal itself.
void waitForStat(TFStatGoodsSale* stat)
{
    if (!stat->isRunning())
        return;
    QSignalSpy done(stat, &TFStatGoodsSale::statDone);
    ASSERT_TRUE(done.wait(60000));
}

class StatGoodsWindowTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 20), QTime(11, 30)));
        tea = goods(u"T1"_s, u"绿茶"_s, u"500g"_s);
        tea2 = goods(u"T2"_s, u"绿茶"_s, QString());
        cup = goods(u"C1"_s, u"茶杯"_s, QString());
        sale(u"S1"_s, u"2026-03-01 10:00:00"_s);
        line(u"S1"_s, tea, 9, 18, 1);
        line(u"S1"_s, tea2, 1, 100, 1);
        line(u"S1"_s, cup, 2, 60, 40);
        sale(u"S2"_s, u"2026-02-01 10:00:00"_s);
        line(u"S2"_s, cup, 1, 30, 20);
    }
    void TearDown() override
    {
        delete w.data();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int goods(const QString& no, const QString& name, const QString& size)
    {
        return qv::db::run(db(),
                           u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, StrDef1, GoodsUnit, GoodsPrice) "
                           u"values (1, ?, ?, ?, '件', 10)"_s,
                           {no, name, size})
            .lastInsertId()
            .toInt();
    }
    void sale(const QString& no, const QString& date)
    {
        qv::db::run(db(), u"insert into S_SaleMaster (SaleNo, SaleDate) values (?, ?)"_s, {no, date});
    }
    void line(const QString& no, int g, double qty, double money, double cost)
    {
        qv::db::run(db(),
                    u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1) "
                    u"values (?, ?, ?, ?, ?)"_s,
                    {no, g, qty, money, cost});
    }
    int tea = 0, tea2 = 0, cup = 0;
    QPointer<QDialog> w;
};

TEST_F(StatGoodsWindowTest, TheMenuOpensItsWindows)
{
    const char* buttons[] = {"BB_goods", "BB_custom", "BB_month", "BB_card", "BB_area"};
    qv::finance::registerFinanceOpeners();
    EXPECT_TRUE(qv::hasOpener<qv::OpenSaleStatistics>());
    QStringList opened;
    qvtest::fakeOpening<qv::OpenCardLog>([&opened](QWidget*, const QVariantMap& a) {
        opened << u"card "_s + a.value(u"allMembers"_s).toString();
    });
    qvtest::fakeOpening<qv::OpenAreaSaleStat>([&opened](QWidget*, const QVariantMap& a) {
        opened << u"area "_s + a.value(u"runAtOnce"_s).toString();
    });
    auto* menu = new TFStatWin;
    w = menu;
    menu->show();
    qvtest::shot(menu, "stat_menu");
    for (const char* b : buttons)
        EXPECT_TRUE(child<QPushButton>(menu, b)->isEnabled()) << b;
    child<QPushButton>(menu, "BB_card")->click();
    child<QPushButton>(menu, "BB_area")->click();
    EXPECT_EQ(opened, (QStringList{u"card true"_s, u"area true"_s}));
}

TEST_F(StatGoodsWindowTest, RowsByQuantityChampionsAndTheDrillDownsPeriod)
{
    QVariantMap detail;
    qvtest::fakeOpening<qv::OpenSaleDetail>([&detail](QWidget*, const QVariantMap& a) {
        detail = a;
        return false;
    });
    auto* stat = new TFStatGoodsSale;
    w = stat;
    stat->show();
    waitForStat(stat);
    auto* grid = child<qv::grid::GridView>(stat, "DBG_list_grid");
    ASSERT_EQ(grid->model()->rowCount(), 3); // all sales at first
    EXPECT_EQ(grid->model()->value(0, u"GoodsLibId"_s).toInt(), tea);
    EXPECT_EQ(grid->model()->value(1, u"GoodsLibId"_s).toInt(), cup); // 3 cups over both months
    EXPECT_EQ(child<QLabel>(stat, "L_numChamp")->text(), u"绿茶(500g)"_s);
    EXPECT_EQ(child<QLabel>(stat, "L_moneyChamp")->text(), u"绿茶"_s);
    EXPECT_EQ(child<QLabel>(stat, "L_profitChamp")->text(), u"绿茶"_s);

    child<qv::ui::DateBox>(stat, "DTP_begin")->setDate(QDate(2026, 3, 1));
    child<qv::ui::DateBox>(stat, "DTP_end")->setDate(QDate(2026, 3, 31));
    child<QPushButton>(stat, "BB_stat")->click();
    waitForStat(stat);
    qvtest::shot(stat, "stat_goods_sale");
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->model()->value(1, u"saleNum"_s).toDouble(), 2);
    // the boxes change, the drill-down keeps the last run's period
    child<qv::ui::DateBox>(stat, "DTP_begin")->setDate(QDate(2025, 1, 1));
    grid->setCurrentRow(1);
    emit grid->rowDoubleClicked(1);
    EXPECT_EQ(detail.value(u"goodsLibId"_s).toInt(), cup);
    EXPECT_EQ(detail.value(u"begin"_s).toDate(), QDate(2026, 3, 1));
    EXPECT_EQ(detail.value(u"end"_s).toDate(), QDate(2026, 3, 31));
}

// Goods without a cost price take their last purchase price as the window starts; which
// goods lack one is read on the worker, so the window's own connection (the UI thread's)
// runs nothing over the goods' cost prices unless one lacks it, and then only the
// update: the editor shows the price, and the rows and the first row are the statistic's.
TEST_F(StatGoodsWindowTest, TheCostPriceIsLookedForOnTheWorkerAndFilledAsTheWindowStarts)
{
    for (const bool lacking : {false, true}) {
        SCOPED_TRACE(lacking ? "a cup without its cost price" : "no goods lack one");
        if (lacking)
            qv::db::run(db(), u"update S_GoodsLib set LastPrice = 7.5 where GoodsLibId = ?"_s, {cup});
        QStringList overCost;
        qv::db::watchStatements(db(), [&overCost](sqlite3_stmt* st) {
            const QString sql = QString::fromUtf8(sqlite3_sql(st));
            if (sql.contains(u"BuyNowPrice"_s, Qt::CaseInsensitive))
                overCost << sql;
        });
        auto* stat = new TFStatGoodsSale;
        w = stat;
        stat->show();
        waitForStat(stat);
        qv::db::watchStatements(db(), {});
        EXPECT_EQ(overCost.size(), lacking ? 1 : 0) << overCost.join(u'\n').toStdString();
        if (lacking) {
            EXPECT_TRUE(overCost.value(0).startsWith(u"update"_s, Qt::CaseInsensitive));
        }
        auto* grid = child<qv::grid::GridView>(stat, "DBG_list_grid");
        ASSERT_EQ(grid->model()->rowCount(), 3);
        EXPECT_EQ(grid->model()->value(0, u"GoodsLibId"_s).toInt(), tea);
        EXPECT_EQ(grid->currentRow(), 0);
        EXPECT_EQ(child<QLabel>(stat, "L_numChamp")->text(), u"绿茶(500g)"_s);
        delete stat;

        // the editor of the cup: its cost price, else its warning that it has none
        boxes->clear();
        boxes->expectAny();
        TFEditGoodsLib editor;
        ASSERT_TRUE(editor.EditState(QString::number(cup), true));
        editor.show();
        EXPECT_EQ(child<QLineEdit>(&editor, "edtBuyNowPrice")->text(), lacking ? u"7.50"_s : QString());
        EXPECT_EQ(boxes->texts(), lacking ? QStringList() : QStringList{u"该商品没有填写成本单价，利润统计数据将不准确！"_s});
        editor.hide();
        boxes->expectAny(false);
        boxes->clear();
    }
}

TEST_F(StatGoodsWindowTest, TwoOpenStatisticsFollowASaleSavedElsewhereWithThePeriodTheUserRan)
{
    auto* stat = new TFStatGoodsSale;
    w = stat;
    stat->show();
    waitForStat(stat);
    QPointer<TFStatSaleMonth> month = new TFStatSaleMonth;
    month->show();
    qvtest::waitForStatRun(month.data());
    for (QDialog* win : std::initializer_list<QDialog*>{stat, month}) {
        child<qv::ui::DateBox>(win, "DTP_begin")->setDate(QDate(2026, 3, 1));
        child<qv::ui::DateBox>(win, "DTP_end")->setDate(QDate(2026, 3, 31));
        child<QPushButton>(win, "BB_stat")->click();
        if (win == stat)
            waitForStat(stat);
        else
            qvtest::waitForStatRun(month.data());
        // typed after the run: not what the statistic follows
        child<qv::ui::DateBox>(win, "DTP_begin")->setDate(QDate(2025, 1, 1));
    }
    auto* goodsGrid = child<qv::grid::GridView>(stat, "DBG_list_grid");
    auto* monthGrid = child<qv::grid::GridView>(month, "DBGE_list_grid");
    const auto cups = [&] {
        for (int r = 0; r < goodsGrid->model()->rowCount(); ++r)
            if (goodsGrid->model()->value(r, u"GoodsLibId"_s).toInt() == cup)
                return goodsGrid->model()->value(r, u"saleNum"_s).toDouble();
        return -1.0;
    };
    ASSERT_EQ(cups(), 2); // March alone
    ASSERT_EQ(monthGrid->model()->rowCount(), 1);
    EXPECT_EQ(monthGrid->model()->value(0, u"totoalMoney1"_s).toDouble(), 178);

    // a sale of five cups saved on the sale entry
    qv::sales::SaleDraft d;
    d.saleDate = QDateTime(QDate(2026, 3, 20), QTime(11, 0));
    qv::sales::SaleLineDraft l;
    l.goodsLibId = cup;
    l.amount = 5;
    l.price = 8;
    l.money = 40;
    l.cost = 5;
    d.lines.push_back(l);
    ASSERT_TRUE(qv::sales::saveNewSale(db(), d, d.saleDate).saved());
    QCoreApplication::processEvents(); // the turn of the event loop after the commit
    waitForStat(stat); // the run the notice started
    qvtest::waitForStatRun(month.data());
    EXPECT_EQ(cups(), 7);
    ASSERT_EQ(monthGrid->model()->rowCount(), 1) << "the month of the period run, not of the boxes";
    EXPECT_EQ(monthGrid->model()->value(0, u"totoalMoney1"_s).toDouble(), 218);
    EXPECT_EQ(child<QLabel>(stat, "L_numChamp")->text(), u"绿茶(500g)"_s);
    delete month.data();
}

TEST_F(StatGoodsWindowTest, ThePrintedListEndsWithItsTotalsUnderASixteenPointTitle)
{
    auto* stat = new TFStatGoodsSale;
    w = stat;
    stat->show();
    waitForStat(stat);
    auto* grid = child<qv::grid::GridView>(stat, "DBG_list_grid");
    const qvtest::PdfText pdf =
        qvtest::printedPreview([&] { child<QPushButton>(stat, "BB_print")->click(); }, path(u"list.pdf"_s));
    ASSERT_FALSE(pdf.pages.isEmpty());
    QList<double> heights;
    const QStringList first = pdf.lines(0, &heights);
    const QStringList last = pdf.lines(int(pdf.pages.size()) - 1);
    ASSERT_GE(last.size(), 3);
    // the footer after the last row, above the page number: as the window shows it
    EXPECT_EQ(last.at(last.size() - 2), u"合计 %1 %2"_s.arg(grid->footerText(u"SaleSumMoney"_s),
                                                           grid->footerText(u"BenMoney"_s)))
        << last.join(u'|').toStdString();
    EXPECT_EQ(grid->footerText(u"SaleSumMoney"_s), u"208.00"_s);
    // the title is twice the rows' 8 pt
    ASSERT_GE(heights.size(), 3);
    EXPECT_TRUE(first.at(0).endsWith(u"商品销售统计"_s)) << first.at(0).toStdString();
    EXPECT_NEAR(heights.at(0) / heights.at(2), 2.0, 0.15);
}

TEST_F(StatGoodsWindowTest, NoSalesLeaveTheChampionsEmptyAndTheSummaryDoesNothing)
{
    QFile::copy(QStringLiteral(QUORVIA_SHIPPED_DIR "/GoodsSaleSum.rmf"), qv::programFolder() + u"GoodsSaleSum.rmf"_s);
    auto* stat = new TFStatGoodsSale;
    w = stat;
    child<qv::ui::DateBox>(stat, "DTP_begin")->setDate(QDate(2020, 1, 1));
    child<qv::ui::DateBox>(stat, "DTP_end")->setDate(QDate(2020, 1, 31));
    child<QPushButton>(stat, "BB_stat")->click();
    waitForStat(stat);
    EXPECT_EQ(child<qv::grid::GridView>(stat, "DBG_list_grid")->model()->rowCount(), 0);
    EXPECT_TRUE(child<QLabel>(stat, "L_numChamp")->text().isEmpty());
    EXPECT_TRUE(child<QLabel>(stat, "L_profitChamp")->text().isEmpty());
    child<QPushButton>(stat, "BB_sum")->click(); // no box, no preview
    // without the template: the message
    QFile::remove(qv::programFolder() + u"GoodsSaleSum.rmf"_s);
    boxes->expect();
    child<QPushButton>(stat, "BB_sum")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"不存在报表文件，请到官方网站下载完整版软件安装到原目录。"_s});
}

// The worker held at its first step, its connection open, until the test lets it go.
struct WorkerHold {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool held = false;
    static void atStep(const char* what)
    {
        if (qstrcmp(what, "backgroundRead.opened") != 0)
            return;
        std::unique_lock g(lock);
        changed.wait(g, [] { return !held; });
    }
    WorkerHold()
    {
        held = true;
        qv::steps::listener = &atStep;
    }
    void release()
    {
        {
            const std::lock_guard g(lock);
            held = false;
        }
        changed.notify_all();
    }
    ~WorkerHold()
    {
        release();
        qv::steps::listener = nullptr;
    }
};

TEST_F(StatGoodsWindowTest, CancelledFromItsProgressBoxTheWindowStaysUsable)
{
    WorkerHold hold;
    auto* stat = new TFStatGoodsSale;
    w = stat;
    stat->show();
    ASSERT_TRUE(stat->isRunning());
    // the window is up and paints while its statistic sums; the box over it says so
    QPointer<TfrmShowProgress> box = stat->findChild<TfrmShowProgress*>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
              Qt::WaitCursor);
    EXPECT_FALSE(stat->grab().isNull());
    qvtest::shot(stat, "stat_goods_progress", {box.data()});
    QSignalSpy done(stat, &TFStatGoodsSale::statDone);
    QTest::mouseClick(child<QPushButton>(box, "Bcancel"), Qt::LeftButton);
    hold.release();
    ASSERT_TRUE(done.wait(60000));
    // no rows and no champions of a statistic that did not run; no box, no hourglass
    EXPECT_FALSE(stat->isRunning());
    EXPECT_TRUE(!box || !box->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    auto* grid = child<qv::grid::GridView>(stat, "DBG_list_grid");
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_TRUE(child<QLabel>(stat, "L_numChamp")->text().isEmpty());
    // the user runs it again: the rows and the champions come
    QTest::mouseClick(child<QPushButton>(stat, "BB_stat"), Qt::LeftButton);
    waitForStat(stat);
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(child<QLabel>(stat, "L_numChamp")->text(), u"绿茶(500g)"_s);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(StatGoodsWindowTest, TheSummaryReportGroupsGoodsByName)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"sum.pdf"_s);
    qv::print::ReportData data = qv::finance::goodsSummaryData(
        db(), {QDate(2026, 3, 1), QDate(2026, 3, 31)}, qv::finance::goodsSummaryTitle(u"2026-3-1"_s, u"2026-3-31"_s));
    qv::print::writePdf(
        qv::print::render(qv::print::loadTemplate(QStringLiteral(QUORVIA_SHIPPED_DIR "/GoodsSaleSum.rmf")), data), pdf);
    const qvtest::PdfText t = qvtest::readPdf(pdf);
    ASSERT_EQ(t.pages.size(), 1);
    const QString text = t.pageText(0).remove(u' ');
    EXPECT_TRUE(text.contains(u"商品销售汇总(日期：2026-3-1至2026-3-31)"_s)) << text.toStdString();
    // two goods named 绿茶: one group with two rows and their subtotal 10 / 118
    EXPECT_EQ(t.find(u"产品名称：绿茶"_s).size(), 1);
    EXPECT_EQ(t.find(u"产品名称：茶杯"_s).size(), 1);
    EXPECT_EQ(t.find(u"118.00"_s).size(), 1);
    EXPECT_EQ(t.find(u"10.00"_s).size(), 1);
    // fields where the template puts them: the quantity column's right edge at 10 + 126 mm
    auto nine = t.find(u"9.00"_s); // the quantity and the profit of the first row
    ASSERT_EQ(nine.size(), 2);
    if (nine[1].box.left() < nine[0].box.left())
        std::swap(nine[0], nine[1]);
    EXPECT_NEAR(nine[0].box.right(), 10 + 126 - 0.5, 0.5);
    EXPECT_NEAR(nine[1].box.right(), 10 + 190 - 0.5, 0.5);
    EXPECT_NEAR(t.find(u"产品名称：绿茶"_s).first().box.left(), 10 + 0.5, 0.5);
}

} // namespace
