// The payout statistics per item and per month: their sums, the empty period, the
// whole year with empty months, the item filter, and the drill-down into the payout
// list, which lists exactly the payouts a row summed.
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "FinanceOpeners.h"
#include "GridKit.h"
#include "ManPayoutList.h"
#include "PayoutStatRules.h"
#include "StatChart.h"
#include "StatPayout.h"
#include "WindowKit.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace qv::finance;
using qvtest::child;

namespace {

// Checks the payout sums per item and per month, first through the functions that compute them,
// then through the two statistics windows and the payout list they open for a row. SetUp stores
// five payouts whose dates and names sit on the edges that matter: late on a day, the last day of
// a month, the year before, and a name contained in another. In a drill-down test, look() queues a
// reader that fills an Opened record from the modal list and closes it, so it has to be called
// before the button is pressed. The record is then compared with the statistics row it came from.
class PayoutStatTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        // XA contains A, which tells a search for part of a name from one for the exact name. The
        // payouts at 23:59:59 and at 18:00 on 31 March get lost if an end date is taken as its
        // midnight.
        pay(u"2026-01-05 09:00:00"_s, u"A"_s, 100);
        pay(u"2026-01-20 23:59:59"_s, u"XA"_s, 40);
        pay(u"2026-03-31 18:00:00"_s, u"A"_s, 50);
        pay(u"2026-03-02 00:00:00"_s, u"房租"_s, 3000);
        pay(u"2025-12-31 23:00:00"_s, u"A"_s, 7); // last year
    }
    void TearDown() override
    {
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    void pay(const QString& at, const QString& name, double money)
    {
        qv::db::run(db(), u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values (?, ?, ?)"_s,
                    {at, name, money});
    }
    // the payout list a drill-down opens: its rows' sum, count and item box, then closed
    struct Opened {
        // The -1 values tell a list that was not opened from one that opened empty, which would
        // give 0.
        double sum = -1;
        int rows = -1;
        QString name, caption, footer, count;
        QDate begin, end;
    };
    // Keeps a reference to o, so o has to live until the click that opens the list has returned.
    void look(Opened& o)
    {
        // The button's click blocks in the list's modal loop; the queued call runs inside that
        // loop, where the list is the active modal widget.
        QTimer::singleShot(0, [&o] {
            auto* list = qobject_cast<TFManPayoutList*>(QApplication::activeModalWidget());
            ASSERT_NE(list, nullptr);
            auto* m = child<qv::grid::GridView>(list, "DBGE_list_grid")->model();
            o.rows = m->rowCount();
            // Starts from 0 again, as the -1 set beforehand would end up in the sum.
            o.sum = 0;
            for (int r = 0; r < o.rows; ++r)
                o.sum += m->value(r, u"PayoutMoney"_s).toDouble();
            // The footer is read beside the sum added up here, so a test can compare the total the
            // user sees with the rows themselves.
            o.footer = child<qv::grid::GridView>(list, "DBGE_list_grid")->footerText(u"PayoutMoney"_s);
            o.count = child<QLabel>(list, "L_count")->text();
            o.name = child<QLineEdit>(list, "E_name")->text();
            o.caption = list->windowTitle();
            o.begin = child<qv::ui::DateBox>(list, "DTP_begin")->date();
            o.end = child<qv::ui::DateBox>(list, "DTP_end")->date();
            // Ends the modal loop, so the click in the test returns and o can be read.
            list->reject();
        });
    }
};

TEST_F(PayoutStatTest, ItemTotalsPerPeriodLargestFirst)
{
    // Without dates the payout of 2025 counts too: 100 + 50 + 7 makes 157 for A in three payouts.
    // XA stays an item of its own.
    EXPECT_EQ(payoutItemTotals(db(), {}, {}),
              (QList<ItemTotal>{{u"房租"_s, 3000, 1}, {u"A"_s, 157, 3}, {u"XA"_s, 40, 1}}));
    // The 7 of last year falls out and leaves 150. The 50 paid on 31 March at 18:00 is still in,
    // so the end date covers its whole day.
    EXPECT_EQ(payoutItemTotals(db(), QDate(2026, 1, 1), QDate(2026, 3, 31)),
              (QList<ItemTotal>{{u"房租"_s, 3000, 1}, {u"A"_s, 150, 2}, {u"XA"_s, 40, 1}}));
    // An open begin reaches back to the first payout: 7 from 2025 and 100 from 5 January at 09:00
    // make 107.
    EXPECT_EQ(payoutItemTotals(db(), {}, QDate(2026, 1, 5)), (QList<ItemTotal>{{u"A"_s, 107, 2}}));
    EXPECT_TRUE(payoutItemTotals(db(), QDate(2026, 6, 1), QDate(2026, 6, 30)).isEmpty());
}

TEST_F(PayoutStatTest, MonthTotalsCoverEveryMonthAndTheItemFilterLimitsEach)
{
    const QList<MonthTotal> year = payoutMonthTotals(db(), QDate(2026, 1, 1), QDate(2026, 12, 31), {});
    ASSERT_EQ(year.size(), 12);
    // 100 of A and 40 of XA. March below is 3000 + 50, and February has a row although nothing was
    // paid.
    EXPECT_EQ(year[0], (MonthTotal{u"2026-01"_s, 140, 2}));
    EXPECT_EQ(year[1], (MonthTotal{u"2026-02"_s, 0, 0}));
    EXPECT_EQ(year[2], (MonthTotal{u"2026-03"_s, 3050, 2}));
    // The blanks around A are dropped and the rest is searched as part of the name, so January
    // keeps XA's 40 and stays at 140, while March loses the rent and falls to 50. The filter must
    // not remove February, which stays as a zero row.
    const QList<MonthTotal> a = payoutMonthTotals(db(), QDate(2026, 1, 1), QDate(2026, 3, 31), u" A "_s);
    EXPECT_EQ(a, (QList<MonthTotal>{{u"2026-01"_s, 140, 2}, {u"2026-02"_s, 0, 0}, {u"2026-03"_s, 50, 1}}));
    // the months live in the statement: the old scratch table stays untouched
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_TempMonth"_s).toInt(), 0);
    // % and _ are no wildcards
    for (const MonthTotal& m : payoutMonthTotals(db(), QDate(2026, 1, 1), QDate(2026, 3, 31), u"%"_s))
        EXPECT_EQ(m.count, 0) << m.month.toStdString();
}

TEST_F(PayoutStatTest, NoPayoutsShowNoRowsAndAnEmptyChart)
{
    // Emptied before the window is made, because the window runs its statistic as it opens.
    qv::db::run(db(), u"delete from S_PayoutList"_s);
    qv::ui::Modal<TFStatPayout> w(nullptr);
    EXPECT_EQ(child<qv::grid::GridView>(w.get(), "DBGE_list_grid")->model()->rowCount(), 0);
    EXPECT_EQ(child<QLabel>(w.get(), "L_count")->text(), u"记录数：0"_s);
    EXPECT_TRUE(child<qv::ui::StatChart>(w.get(), "DBChart1")->values().isEmpty());
}

TEST_F(PayoutStatTest, TheItemDrillDownListsOnlyThatItemAndAddsUpToTheRow)
{
    registerFinanceOpeners();
    qv::ui::Modal<TFStatPayout> w(nullptr);
    child<qv::ui::DateBox>(w.get(), "DTP_begin")->setDate(QDate(2026, 1, 1));
    child<qv::ui::DateBox>(w.get(), "DTP_end")->setDate(QDate(2026, 3, 31));
    // The new dates count only once this button is pressed; the rows from the opening still
    // include 2025.
    child<QPushButton>(w.get(), "BB_stat")->click();
    auto* grid = child<qv::grid::GridView>(w.get(), "DBGE_list_grid");
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(child<QLabel>(w.get(), "L_count")->text(), u"记录数：3"_s);
    auto* chart = child<qv::ui::StatChart>(w.get(), "DBChart1");
    EXPECT_EQ(chart->title(), u"2026-01-01至2026-03-31支出项目统计"_s);
    EXPECT_EQ(chart->values().size(), 3);
    EXPECT_EQ(chart->kind(), qv::ui::StatChart::Kind::Bar);
    // The radio buttons switch the kind of the same chart object, so the pointer taken above stays
    // usable.
    child<QRadioButton>(w.get(), "RB_pie")->click();
    EXPECT_EQ(chart->kind(), qv::ui::StatChart::Kind::Pie);
    child<QRadioButton>(w.get(), "RB_bar")->click();
    w->resize(1000, 560);
    w->show();
    qvtest::shot(w.get(), "stat_payout");
    int rowA = -1;
    // Compares the whole name, so XA's row is not taken for A's.
    for (int r = 0; r < 3; ++r)
        if (grid->model()->value(r, u"PayoutName"_s).toString() == u"A"_s)
            rowA = r;
    ASSERT_GE(rowA, 0);
    grid->setCurrentRow(rowA);
    Opened o;
    look(o);
    child<QPushButton>(w.get(), "BB_view")->click();
    EXPECT_EQ(o.caption, u"查看支出明细"_s);
    // 100 and 50. A search for part of the name, as the list's own item box does, would add XA's
    // 40 and give three rows, which no longer match the statistics row.
    EXPECT_EQ(o.rows, 2); // not XA's payout
    EXPECT_DOUBLE_EQ(o.sum, grid->model()->value(rowA, u"totalMoney"_s).toDouble());
    EXPECT_EQ(o.name, u"A"_s);
    // The period goes along with the item; without it the 7 of 2025 would be listed too.
    EXPECT_EQ(o.begin, QDate(2026, 1, 1));
    EXPECT_EQ(o.end, QDate(2026, 3, 31));
}

TEST_F(PayoutStatTest, TheBlankItemIsOneRowAndItsDrillDownAddsUpToIt)
{
    registerFinanceOpeners();
    // In SQL, null and an empty text form two groups unless they are brought together first. The
    // amounts 1.5 + 2.25 + 4 give 7.75, and leaving out either kind of blank gives another sum.
    qv::db::run(db(), u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values "
                      u"('2026-02-01 09:00:00', null, 1.5), ('2026-02-02 09:00:00', '', 2.25), "
                      u"('2026-02-03 09:00:00', null, 4)"_s);
    qv::ui::Modal<TFStatPayout> w(nullptr);
    child<qv::ui::DateBox>(w.get(), "DTP_begin")->setDate(QDate(2026, 1, 1));
    child<qv::ui::DateBox>(w.get(), "DTP_end")->setDate(QDate(2026, 3, 31));
    child<QPushButton>(w.get(), "BB_stat")->click();
    auto* grid = child<qv::grid::GridView>(w.get(), "DBGE_list_grid");
    auto* m = grid->model();
    ASSERT_EQ(m->rowCount(), 4); // A, XA, 房租 and one blank row for no name and an empty one
    int blank = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->value(r, u"PayoutName"_s).toString().isEmpty())
            blank = r;
    ASSERT_GE(blank, 0);
    EXPECT_EQ(m->value(blank, u"countPay"_s).toInt(), 3);
    EXPECT_DOUBLE_EQ(m->value(blank, u"totalMoney"_s).toDouble(), 7.75);
    grid->setCurrentRow(blank);
    Opened o;
    look(o);
    child<QPushButton>(w.get(), "BB_view")->click();
    // The period holds seven payouts. An empty name taken to mean "no filter" would list them all.
    EXPECT_EQ(o.rows, 3); // not every payout of the period
    EXPECT_DOUBLE_EQ(o.sum, 7.75);
    EXPECT_EQ(o.name, QString());
}

TEST_F(PayoutStatTest, OneItemInAnyCaseIsOneRowAndItsDrillDownListsAndTotalsAllOfIt)
{
    registerFinanceOpeners();
    // Three spellings of one name, and Rents, which begins with it but must stay apart. The four
    // amounts add up to 6004.85; with the 99 of Rents it would be 6103.85.
    pay(u"2026-02-01 09:00:00"_s, u"Rent"_s, 1000.25);
    pay(u"2026-02-02 09:00:00"_s, u"rent"_s, 2000.5);
    pay(u"2026-02-03 09:00:00"_s, u"RENT"_s, 3000);
    pay(u"2026-02-04 09:00:00"_s, u"Rent"_s, 4.1);
    pay(u"2026-02-05 09:00:00"_s, u"Rents"_s, 99); // another item
    qv::ui::Modal<TFStatPayout> w(nullptr);
    child<qv::ui::DateBox>(w.get(), "DTP_begin")->setDate(QDate(2026, 1, 1));
    child<qv::ui::DateBox>(w.get(), "DTP_end")->setDate(QDate(2026, 3, 31));
    child<QPushButton>(w.get(), "BB_stat")->click();
    auto* grid = child<qv::grid::GridView>(w.get(), "DBGE_list_grid");
    auto* m = grid->model();
    int rent = -1, rows = 0;
    // Counts the matches as well as keeping the last one, since a statistic split by spelling
    // would still offer a row to open. Which spelling the row shows is left open.
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->value(r, u"PayoutName"_s).toString().compare(u"rent"_s, Qt::CaseInsensitive) == 0) {
            rent = r;
            ++rows;
        }
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(m->rowCount(), 5); // A, XA, 房租, rent, Rents
    EXPECT_EQ(m->value(rent, u"countPay"_s).toInt(), 4);
    EXPECT_DOUBLE_EQ(m->value(rent, u"totalMoney"_s).toDouble(), 6004.85);
    grid->setCurrentRow(rent);
    Opened o;
    look(o);
    child<QPushButton>(w.get(), "BB_view")->click();
    // The drill-down has to ignore case just as the grouping does, or it would list only the
    // payouts spelled like the row.
    EXPECT_EQ(o.rows, 4);
    EXPECT_DOUBLE_EQ(o.sum, 6004.85);
    // Compared as text, so a rounding tail from adding the amounts would show here.
    EXPECT_EQ(o.footer, u"6004.85"_s);
    EXPECT_EQ(o.count, u"记录数：4"_s);
}

TEST_F(PayoutStatTest, TheMonthStatisticOpensOnThisYearAndHandsItsFilterOn)
{
    registerFinanceOpeners();
    qv::ui::Modal<TFStatPayoutMonth> w(nullptr);
    auto* grid = child<qv::grid::GridView>(w.get(), "DBGE_list_grid");
    ASSERT_EQ(grid->model()->rowCount(), 12); // 今年 pressed at creation
    EXPECT_EQ(child<QLabel>(w.get(), "L_count")->text(), u"记录数：12"_s);
    EXPECT_DOUBLE_EQ(grid->model()->value(1, u"totoalMoney1"_s).toDouble(), 0);
    child<QLineEdit>(w.get(), "E_name")->setText(u"A"_s);
    child<QPushButton>(w.get(), "BB_stat")->click();
    // January is 100 + 40, as the item box matches part of the name here too.
    EXPECT_DOUBLE_EQ(grid->model()->value(0, u"totoalMoney1"_s).toDouble(), 140);
    EXPECT_DOUBLE_EQ(grid->model()->value(2, u"totoalMoney1"_s).toDouble(), 50);
    auto* chart = child<qv::ui::StatChart>(w.get(), "DBChart1");
    EXPECT_EQ(chart->title(), u"2026-01-01至2026-12-31A月份支出统计图"_s);
    w->show();
    qvtest::shot(w.get(), "stat_payout_month");
    // Row 2 is March, since the months start with January at row 0. The list must open on that
    // month's first and last day, not on the whole year of the statistic.
    grid->setCurrentRow(2);
    Opened o;
    look(o);
    child<QPushButton>(w.get(), "BB_view")->click();
    EXPECT_EQ(o.begin, QDate(2026, 3, 1));
    EXPECT_EQ(o.end, QDate(2026, 3, 31));
    EXPECT_EQ(o.name, u"A"_s);
    EXPECT_DOUBLE_EQ(o.sum, 50);

    // an empty box is refused before anything runs
    child<qv::ui::DateBox>(w.get(), "DTP_end")->setDate({});
    boxes->expect();
    child<QPushButton>(w.get(), "BB_stat")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择支出日期。"_s});
    // The refusal leaves the twelve rows of the last run in the grid.
    EXPECT_EQ(grid->model()->rowCount(), 12);
}

TEST_F(PayoutStatTest, AChangeInTheDrillDownRunsTheStatisticAgain)
{
    // the payout list stands in: it receives the drill-down and deletes a payout
    QVariantMap got;
    QWidget changed;
    // Takes the place of the real opener: it keeps the arguments for the checks below, and
    // returning true tells the caller that something was changed.
    qvtest::fakeOpening<qv::OpenPayoutList>([&](QWidget*, const QVariantMap& args) {
        got = args;
        qv::db::run(db(), u"delete from S_PayoutList where PayoutName = '房租'"_s);
        return true;
    });
    qv::ui::Modal<TFStatPayout> w(nullptr);
    auto* grid = child<qv::grid::GridView>(w.get(), "DBGE_list_grid");
    ASSERT_EQ(grid->model()->rowCount(), 3); // all payouts: 房租, A, XA
    grid->setCurrentRow(0);
    child<QPushButton>(w.get(), "BB_view")->click();
    EXPECT_EQ(got.value(u"exactName"_s).toString(), u"房租"_s);
    EXPECT_EQ(got.value(u"caption"_s).toString(), u"查看支出明细"_s);
    // The statistic ran without dates, so none may be handed on; an invalid date stands for an
    // open begin.
    EXPECT_FALSE(got.value(u"begin"_s).toDate().isValid());
    // The window ran its statistic again after the true result; without that the deleted item
    // would still stand in the grid.
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(child<QLabel>(w.get(), "L_count")->text(), u"记录数：2"_s);
}

} // namespace
