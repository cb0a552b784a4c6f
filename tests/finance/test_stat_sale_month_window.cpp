// The month statistic of sales as the user sees it: 今年 at once with twelve rows,
// the title's total equal to the footer, an unknown goods number warned once the
// window is visible, empty dates refused, the drill-down on February 2024, the
// opener's presets, the chart as bars and as a pie, and the OpenDocument export of
// one chart and of every goods item's chart read back.
#include "SalesOpenings.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "FinanceOpeners.h"
#include "GoodsOpenings.h"
#include "GridKit.h"
#include "StatChart.h"
#include "StatRunWait.h"
#include "StatSaleMonth.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"
#include "Browser.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <QAction>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

using namespace Qt::StringLiterals;
using qvtest::child;

namespace {

// Drives the month statistic's window against a small database whose sums can be checked by hand:
// February 2024 holds 17, of which 15 is tea and 2 cup, and May holds 30 of cup, 47 in all. SetUp
// fixes the clock in 2024 before a window exists, so that is the year counted. Except in the
// opener's test, windows come from open(), which waits for the first run and points grid and chart
// at the new window's widgets. Rows are months counted from 0, so row 1 is February and row 4 is
// May.
class StatSaleMonthWindowTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2024, 5, 20), QTime(11, 30)));
        tea = goods(u"T1"_s, u"绿茶"_s, u"500g"_s);
        cup = goods(u"C1"_s, u"茶杯"_s, QString());
        sale(u"S1"_s, u"2024-02-29 18:00:00"_s);
        line(u"S1"_s, tea, 10);
        line(u"S1"_s, tea, 5);
        line(u"S1"_s, cup, 2);
        sale(u"S2"_s, u"2024-05-02 10:00:00"_s);
        line(u"S2"_s, cup, 30);
    }
    void TearDown() override
    {
        // The window goes before the base class tears the database down. The QPointer turns null
        // if the window was deleted earlier, and deleting null does nothing. Openers are cleared
        // because a test's opener may capture its own locals or the fixture.
        delete w.data();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int goods(const QString& no, const QString& name, const QString& size)
    {
        return qv::db::run(db(), u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, StrDef1) values (1, ?, ?, ?)"_s,
                           {no, name, size})
            .lastInsertId()
            .toInt();
    }
    void sale(const QString& no, const QString& date)
    {
        qv::db::run(db(), u"insert into S_SaleMaster (SaleNo, SaleDate) values (?, ?)"_s, {no, date});
    }
    // Adds one row with a fixed amount of 1, so two calls with the same goods give two lines of
    // one sale, as S1 has for tea.
    void line(const QString& no, int g, double money)
    {
        qv::db::run(db(), u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney) "
                          u"values (?, ?, 1, ?)"_s,
                    {no, g, money});
    }
    // Leaves the window hidden; a test that needs it visible calls show() itself. Only the latest
    // window is kept in w, so a test that opens several must delete each before opening the next.
    TFStatSaleMonth* open()
    {
        auto* s = new TFStatSaleMonth;
        w = s;
        qvtest::waitForStatRun(s);
        grid = child<qv::grid::GridView>(s, "DBGE_list_grid");
        chart = child<qv::ui::StatChart>(s, "DBChart1");
        return s;
    }
    int tea = 0, cup = 0;
    // Null until open() has run, and valid only as long as the window it made last.
    qv::grid::GridView* grid = nullptr;
    qv::ui::StatChart* chart = nullptr;
    QPointer<QDialog> w;
};

TEST_F(StatSaleMonthWindowTest, ThisYearAtOnceWithTheTotalInTheTitleAndTheDrillDown)
{
    // Declared before the opener because the lambda fills it by reference when the drill-down asks
    // for the sale detail.
    QVariantMap detail;
    qvtest::fakeOpening<qv::OpenSaleDetail>([&detail](QWidget*, const QVariantMap& a) {
        detail = a;
        return false;
    });
    auto* s = open();
    ASSERT_EQ(grid->model()->rowCount(), 12); // 今年 before it shows
    // 10 + 5 + 2 from the three lines of S1, dated on the leap day.
    EXPECT_EQ(grid->model()->value(1, u"totoalMoney1"_s).toDouble(), 17);
    EXPECT_EQ(grid->model()->value(1, u"totalCount"_s).toInt(), 1); // three lines, one sale
    EXPECT_EQ(grid->model()->value(0, u"totoalMoney1"_s).toDouble(), 0);
    EXPECT_EQ(chart->title(), u"2024-01-01至2024-12-31 销售统计图 (总计：47.00元)"_s);
    EXPECT_EQ(chart->values().size(), 12);
    s->show();
    qvtest::shot(s, "stat_sale_month_bars");
    child<QRadioButton>(s, "RB_pie")->click();
    EXPECT_EQ(chart->kind(), qv::ui::StatChart::Kind::Pie);
    qvtest::shot(s, "stat_sale_month_pie");

    // The spaces are deliberate: the drill-down below must hand the name on without them.
    child<QLineEdit>(s, "edtGoodsName")->setText(u" 绿茶 "_s);
    child<QLineEdit>(s, "edtGoodsNo")->setText(u"T1"_s);
    child<QPushButton>(s, "BB_stat")->click();
    qvtest::waitForStatRun(s);
    // Only the two tea lines remain, 10 + 5; the cup's 2 is filtered out.
    EXPECT_EQ(grid->model()->value(1, u"totoalMoney1"_s).toDouble(), 15);
    // The drill-down takes its period from the current row, so February is selected before the
    // click.
    grid->setCurrentRow(1);
    child<QPushButton>(s, "BB_view")->click();
    EXPECT_EQ(detail.value(u"begin"_s).toDate(), QDate(2024, 2, 1));
    EXPECT_EQ(detail.value(u"end"_s).toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(detail.value(u"goodsName"_s).toString(), u"绿茶"_s);
    EXPECT_EQ(detail.value(u"goodsNo"_s).toString(), u"T1"_s);
}

TEST_F(StatSaleMonthWindowTest, UnknownGoodsWarnsOnceVisibleAndEmptyDatesAreRefused)
{
    auto* s = open();
    child<QLineEdit>(s, "edtGoodsNo")->setText(u"X9"_s);
    child<QPushButton>(s, "BB_stat")->click(); // not yet visible: no box
    s->show();
    // Announced only now, so the box belongs to the second click and not to the one made while
    // hidden.
    boxes->expect();
    child<QPushButton>(s, "BB_stat")->click();
    qvtest::waitForStatRun(s);
    EXPECT_EQ(boxes->texts(), QStringList{u"该商品不存在。"_s});
    ASSERT_EQ(grid->model()->rowCount(), 12);
    // The unknown number still filters: May drops from 30 to 0 while the twelve rows stay.
    EXPECT_EQ(grid->model()->value(4, u"totoalMoney1"_s).toDouble(), 0);
    // Forgets the first warning, so the next comparison sees only the box about the dates.
    boxes->clear();
    boxes->expect();
    child<qv::ui::DateBox>(s, "DTP_end")->setDate(QDate());
    child<QPushButton>(s, "BB_stat")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择销售日期。"_s});
}

TEST_F(StatSaleMonthWindowTest, TheOpenerPresetsTheGoods)
{
    qv::finance::registerFinanceOpeners();
    EXPECT_TRUE(qv::hasOpener<qv::OpenMonthSaleStat>());
    // Queued before openWindow, which does not return until the modal window closes; the checks
    // run inside its event loop and reject() lets the test go on. The opener makes this window
    // itself, so the fixture's grid is not set and the widgets are looked up here.
    QTimer::singleShot(0, [] {
        auto* s = qobject_cast<TFStatSaleMonth*>(QApplication::activeModalWidget());
        ASSERT_NE(s, nullptr);
        qvtest::waitForStatRun(s);
        EXPECT_EQ(child<QLineEdit>(s, "edtGoodsNo")->text(), u"C1"_s);
        auto* g = child<qv::grid::GridView>(s, "DBGE_list_grid");
        EXPECT_EQ(g->model()->value(4, u"totoalMoney1"_s).toDouble(), 30);
        EXPECT_EQ(g->model()->value(1, u"totoalMoney1"_s).toDouble(), 2);
        s->reject();
    });
    qv::openWindow(qv::OpenMonthSaleStat{.goods = qv::OpenMonthSaleStat::Goods{u"茶杯"_s, u"C1"_s, QString()},
                                         .thisYear = true});
}

TEST_F(StatSaleMonthWindowTest, TheGoodsPickerFillsTheBoxesAndRuns)
{
    // Stands in for the goods library and answers at once with the cup, as if the user had picked
    // it.
    qv::registerOpener<qv::OpenGoodsLibrary>([this](QWidget*, const qv::OpenGoodsLibrary& o) {
        EXPECT_TRUE(o.picker);
        return qv::OpenGoodsLibrary::Result{.picked = true, .goodsLibId = cup, .goodsName = u"茶杯"_s, .goodsNo = u"C1"_s};
    });
    auto* s = open();
    s->show();
    // The click on the label alone must fill both boxes and start the run; the statistic button is
    // not pressed.
    QTest::mouseClick(child<QLabel>(s, "L_goodsNo"), Qt::LeftButton);
    qvtest::waitForStatRun(s);
    EXPECT_EQ(child<QLineEdit>(s, "edtGoodsName")->text(), u"茶杯"_s);
    EXPECT_EQ(child<QLineEdit>(s, "edtGoodsNo")->text(), u"C1"_s);
    EXPECT_EQ(grid->model()->value(4, u"totoalMoney1"_s).toDouble(), 30);
    EXPECT_EQ(grid->model()->value(1, u"totoalMoney1"_s).toDouble(), 2);
}

TEST_F(StatSaleMonthWindowTest, TheOpenDocumentExportHoldsOnePicturePerGoodsPlusOne)
{
    QTemporaryDir dir;
    auto* s = open();
    // Unpacks content.xml to standard output and counts the opening image tags in it. If unzip
    // cannot run, the output is empty and the count is 0, which fails the checks below.
    auto pictures = [](const QString& path) {
        QProcess unzip;
        unzip.start(u"unzip"_s, {u"-p"_s, path, u"content.xml"_s});
        unzip.waitForFinished(120000);
        const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
        return xml.count(QRegularExpression(u"<draw:image "_s));
    };
    ASSERT_TRUE(s->exportChart(dir.filePath(u"one.odt"_s)));
    EXPECT_EQ(pictures(dir.filePath(u"one.odt"_s)), 1);
    ASSERT_TRUE(s->exportAllCharts(dir.filePath(u"all.odt"_s)));
    // One picture for tea, one for cup and one for all goods.
    EXPECT_EQ(pictures(dir.filePath(u"all.odt"_s)), 3);
    EXPECT_TRUE(child<QLineEdit>(s, "edtGoodsNo")->text().isEmpty()); // the last chart is of all goods
    EXPECT_EQ(chart->title(), u"2024-01-01至2024-12-31 销售统计图 (总计：47.00元)"_s);

    // With no goods left there is nothing to draw one by one, so the export of all charts must
    // refuse with a box.
    qv::db::run(db(), u"delete from S_GoodsLib"_s);
    boxes->expect();
    EXPECT_FALSE(s->exportAllCharts(dir.filePath(u"none.odt"_s)));
    EXPECT_EQ(boxes->texts(), QStringList{u"没有产品"_s});
    boxes->clear();
    boxes->expect();
    EXPECT_FALSE(s->exportChart(dir.filePath(u"no/such/folder/x.odt"_s)));
    EXPECT_EQ(boxes->texts(), QStringList{u"创建word对象失败！"_s});
}

TEST_F(StatSaleMonthWindowTest, TheChartGoesToTheUsersOwnTemporaryFolderAndNobodyOpeningItIsTold)
{
    const QString folderName = u"quorvia-%1"_s.arg(::getuid());
    const struct {
        const char* name;
        bool sharedFolderFirst; // someone made the folder first, writable by all
        bool opens;             // a program opens the file
        const char* box;        // the start of the box shown, or none
    } cases[] = {
        {"opened", false, true, nullptr},
        {"nothing opens it", false, false, "没有可以打开统计图的程序"},
        {"a folder not the user's alone", true, true, "无法建立本用户的临时文件夹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        // A null value means the variable was not set at all, which the restore below keeps apart
        // from set but empty.
        const QByteArray oldTmp = qgetenv("TMPDIR");
        // Qt takes its temporary folder from TMPDIR on Unix, so each case gets an empty one of its
        // own.
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        const QString own = tmp.path() + u'/' + folderName;
        if (c.sharedFolderFirst) {
            ASSERT_TRUE(QDir().mkdir(own));
            // Qt's permission flags use one hex digit each for owner, user, group and other; 7 in
            // each grants read, write and execute to everybody.
            ASSERT_TRUE(QFile::setPermissions(own, QFile::Permissions(0x7777)));
        }
        QList<QUrl> opened;
        // The lambda refers to this round's locals, so it is taken out again right after the
        // trigger.
        qv::setBrowser([&](const QUrl& u) {
            opened.append(u);
            return c.opens;
        });
        auto* s = open();
        boxes->clear();
        if (c.box)
            boxes->expect();
        s->findChild<QAction*>(u"N_word"_s)->trigger();
        qv::setBrowser(nullptr);
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
        // Each round opens a new window, and TearDown would delete only the last. The browser and
        // TMPDIR are already restored, so a failing check below leaves neither behind.
        delete w.data();
        if (c.box) {
            ASSERT_EQ(boxes->calls().size(), 1u);
            // Only the start is compared, because the text can go on with a path that differs on
            // each run.
            EXPECT_TRUE(boxes->texts().at(0).startsWith(QString::fromUtf8(c.box))) << boxes->texts().at(0).toStdString();
        } else {
            EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
        }
        // A folder open to others must be refused outright: nothing handed to the browser and no
        // file written into it.
        if (c.sharedFolderFirst) {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_FALSE(QFile::exists(own + u"/月份销售统计图.odt"_s));
            continue;
        }
        // the file lies in the user's own folder (0700), never in the shared one
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.at(0).toLocalFile(), own + u"/月份销售统计图.odt"_s);
        EXPECT_TRUE(QFile::exists(own + u"/月份销售统计图.odt"_s));
        EXPECT_FALSE(QFile::exists(tmp.path() + u"/月份销售统计图.odt"_s));
        // Masks out the owner's bits; an empty rest means group and others have no access.
        EXPECT_EQ(QFileInfo(own).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
        if (!c.opens) {
            // When no program opens the chart, the box must name the folder so the user can find
            // the file.
            EXPECT_TRUE(boxes->texts().at(0).contains(own)) << boxes->texts().at(0).toStdString();
        }
    }
}

} // namespace
