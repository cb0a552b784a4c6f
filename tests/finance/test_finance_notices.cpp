// The money lists follow the saves made elsewhere: a sale deleted leaves the sale
// list and takes its payouts out of an open payout list; a payout or an income saved
// by its rule function shows in every open list of it; the customer statistic runs
// again after a sale. Each list keeps its current row. Every other list of money, the
// statistics, the card log and the envelope queue follow every kind they show.
#include "ChangeMoney.h"
#include "Changes.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EnvelopeQueue.h"
#include "GridKit.h"
#include "IncomeRules.h"
#include "ManGoodsSale.h"
#include "ManIncomeList.h"
#include "ManPayoutList.h"
#include "ManPayoutName.h"
#include "PayoutRules.h"
#include "PrintCover.h"
#include "SaleListRules.h"
#include "SalePay.h"
#include "SaleSave.h"
#include "SateAreaSale.h"
#include "StatCustomSale.h"
#include "StatGoodsSale.h"
#include "StatPayout.h"
#include "StatRunWait.h"
#include "StatSaleMonth.h"
#include "WindowKit.h"

#include <functional>
#include <memory>

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// Checks that open money windows follow writes made outside them. The fixture stores a few sales,
// payouts and incomes; a test opens a window, writes through a rule function or plain SQL on the
// same connection, and then reads the grid. Statistics that sum on a worker need one more step:
// the end of their run is waited for before and after the write. The first four tests also check
// which row is current, and the last two walk tables of windows and writes. This time is later
// than the fixture's dates, so a record saved with it sorts first.
const QDateTime kMoneyNoticeNow(QDate(2026, 12, 14), QTime(10, 0));

// Goods tea; customers 甲 (S1, S2) and 乙 (S3); payouts: rent (no sale), two fees of
// S2, one of S3; incomes: interest and rent.
class MoneyNoticeTest : public qvtest::DatabaseTest {
public:
    // The goods item and the customers come first because the sales carry their keys, and sale()
    // reads tea. The payouts' dates all differ, so newest first allows one order: feeC (9th), feeB
    // (6th), feeA (5th), rent (2nd).
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(kMoneyNoticeNow);
        tea = run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, SaleAmount) "
                  u"values (1, 'T01', '绿茶', 100, 0)"_s)
                  .lastInsertId()
                  .toInt();
        jia = customer(u"甲"_s);
        yi = customer(u"乙"_s);
        sale(u"S1"_s, jia, u"2026-12-01 09:00:00"_s, 100);
        sale(u"S2"_s, jia, u"2026-12-05 09:00:00"_s, 200);
        sale(u"S3"_s, yi, u"2026-12-08 09:00:00"_s, 300);
        rent = payout(u"2026-12-02 00:00:00"_s, u"房租"_s, 1000, QString());
        feeA = payout(u"2026-12-05 00:00:00"_s, u"运费"_s, 10, u"S2"_s);
        feeB = payout(u"2026-12-06 00:00:00"_s, u"包装"_s, 5, u"S2"_s);
        feeC = payout(u"2026-12-09 00:00:00"_s, u"运费"_s, 8, u"S3"_s);
        interest = income(u"2026-12-03 00:00:00"_s, u"利息"_s, 12.5);
        lease = income(u"2026-12-07 00:00:00"_s, u"租金"_s, 800);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    int customer(const QString& name)
    {
        return run(u"insert into S_CustomInfo (CustomName, MobileNo, NowPoint) values (?, '13900000000', 0)"_s, {name})
            .lastInsertId()
            .toInt();
    }
    // Writes a sale as two rows under one number: a line with one piece of tea, and a master row
    // paid in full. Both carry the same money here, but later cases change one without the other,
    // since some statistics follow the lines and others the master row.
    void sale(const QString& no, int cu, const QString& date, double money)
    {
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
            u"SaleSlavePoint) values (?, ?, 1, ?, ?, 0)"_s,
            {no, tea, money, money});
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, saleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, "
            u"SendDate, mrefDef1, mrefDef2, mintDef1, mintDef2) values (?, ?, ?, ?, ?, 0, ?, 1, 0, 0, 0)"_s,
            {no, date, cu, money, money, date});
    }
    // An empty saleNo is stored as null, so the payout belongs to no sale, as with rent.
    int payout(const QString& date, const QString& name, double money, const QString& saleNo)
    {
        return run(u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, SaleNo) values (?, ?, ?, ?)"_s,
                   {date, name, money, saleNo.isEmpty() ? QVariant() : QVariant(saleNo)})
            .lastInsertId()
            .toInt();
    }
    int income(const QString& date, const QString& name, double money)
    {
        return run(u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) values (?, ?, ?)"_s,
                   {date, name, money})
            .lastInsertId()
            .toInt();
    }
    // The keys come in the order of the rows, so comparing the list checks the sorting as well as
    // the content.
    static QList<int> keysOf(qv::grid::GridView* g)
    {
        QList<int> out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->value(r, g->model()->keyField()).toInt();
        return out;
    }
    // Gives -1 when no row is current, so a lost current row fails the comparison instead of
    // reading outside the model.
    static int currentKeyOf(qv::grid::GridView* g)
    {
        const int r = g->currentRow();
        return r < 0 ? -1 : g->model()->value(r, g->model()->keyField()).toInt();
    }
    // Selects by key, since a row number may stand for another record after a refill, and reads
    // the result back to prove the starting point of the test.
    static void makeCurrent(qv::grid::GridView* g, int key)
    {
        const int r = g->model()->findRow(key);
        ASSERT_GE(r, 0) << "no row " << key;
        g->setCurrentRow(r);
        ASSERT_EQ(currentKeyOf(g), key); // read as the user sees it
    }
    // Filled in by SetUp() with the keys the database gave out; the tests name their records by
    // these.
    int tea = -1, jia = -1, yi = -1, rent = -1, feeA = -1, feeB = -1, feeC = -1, interest = -1, lease = -1;
};

TEST_F(MoneyNoticeTest, ADeletedSaleLeavesTheSaleListAndItsPayoutsLeaveTheOpenPayoutList)
{
    qv::ui::Modal<TFManGoodsSale> sales(nullptr);
    auto* saleGrid = qvtest::child<qv::grid::GridView>(sales.get(), "DBGE_list_grid");
    qv::ui::Modal<TFManPayoutList> payouts(nullptr);
    auto* payoutGrid = qvtest::child<qv::grid::GridView>(payouts.get(), "DBGE_list_grid");
    // newest first
    ASSERT_EQ(keysOf(payoutGrid), (QList<int>{feeC, feeB, feeA, rent}));
    // rent is the last of four rows, and S2 owns two of those above it, so the deletion takes its
    // row number from 3 to 1. Keeping the number instead of the record would fail the check below.
    makeCurrent(payoutGrid, rent);
    saleGrid->setCurrentRow(saleGrid->model()->findRow(u"S1"_s));

    ASSERT_TRUE(qv::sales::deleteSale(db(), u"S2"_s, u"小李"_s, kMoneyNoticeNow).deleted);
    // Lets pending events run, so that a refresh that was queued is in the grids before they are
    // read.
    qvtest::pumpEvents();
    EXPECT_EQ(saleGrid->model()->findRow(u"S2"_s), -1);
    EXPECT_EQ(saleGrid->model()->rowCount(), 2);
    EXPECT_EQ(saleGrid->model()->value(saleGrid->currentRow(), u"SaleNo"_s).toString(), u"S1"_s);
    EXPECT_EQ(keysOf(payoutGrid), (QList<int>{feeC, rent}));
    EXPECT_EQ(currentKeyOf(payoutGrid), rent);
    EXPECT_EQ(qvtest::child<QLabel>(payouts.get(), "L_count")->text(), u"记录数：2"_s);

    // the current payout going with its sale: the row that took its place is current
    makeCurrent(payoutGrid, feeC);
    // feeC is the first row and the only payout of S3, so just rent is left, and it has to become
    // current without being selected.
    ASSERT_TRUE(qv::sales::deleteSale(db(), u"S3"_s, u"小李"_s, kMoneyNoticeNow).deleted);
    qvtest::pumpEvents();
    EXPECT_EQ(keysOf(payoutGrid), QList<int>{rent});
    EXPECT_EQ(currentKeyOf(payoutGrid), rent);
}

// Two windows show payouts here, the full list and the fees of one sale. Each has its own current
// row, and the save goes through neither of them.
TEST_F(MoneyNoticeTest, APayoutSavedElsewhereShowsInEveryOpenPayoutListKeepingTheCurrentRow)
{
    qv::ui::Modal<TFManPayoutList> payouts(nullptr);
    auto* payoutGrid = qvtest::child<qv::grid::GridView>(payouts.get(), "DBGE_list_grid");
    makeCurrent(payoutGrid, feeA);
    qv::ui::Modal<TFSalePay> fees(nullptr);
    // Loads the fees of S2, which are feeA and feeB, so makeCurrent() can find feeB in the next
    // step.
    fees->EditState(u"S2"_s);
    makeCurrent(fees->grid(), feeB);

    // The new payout belongs in both lists. Its date is the latest, so it goes on top of the full
    // list, and its saleNo makes it the third fee of S2.
    qv::finance::Payout p;
    p.date = kMoneyNoticeNow;
    p.name = u"保险"_s;
    p.money = 7.0;
    p.saleNo = u"S2"_s;
    const int added = qv::finance::savePayout(db(), p);
    qvtest::pumpEvents();
    EXPECT_EQ(keysOf(payoutGrid), (QList<int>{added, feeC, feeB, feeA, rent}));
    EXPECT_EQ(currentKeyOf(payoutGrid), feeA);
    EXPECT_EQ(keysOf(fees->grid()).size(), 3);
    EXPECT_TRUE(keysOf(fees->grid()).contains(added));
    EXPECT_EQ(currentKeyOf(fees->grid()), feeB);

    // a change of the current one shows in place
    auto loaded = qv::finance::loadPayout(db(), feeA);
    ASSERT_TRUE(loaded);
    // Only the money differs from the loaded record, which is passed along with the save. The date
    // stays, so feeA keeps its place while 10 becomes 12.
    qv::finance::Payout changed = *loaded;
    changed.money = 12.0;
    qv::finance::savePayout(db(), changed, loaded);
    qvtest::pumpEvents();
    EXPECT_EQ(currentKeyOf(payoutGrid), feeA);
    EXPECT_EQ(payoutGrid->model()->value(payoutGrid->currentRow(), u"PayoutMoney"_s).toDouble(), 12);
}

// interest moves from row 1 to row 2 when the new income goes on top, and back to 1 when lease is
// deleted. It must be current after both steps.
TEST_F(MoneyNoticeTest, AnIncomeSavedOrDeletedElsewhereShowsInTheOpenIncomeList)
{
    qv::ui::Modal<TFManIncomeList> incomes(nullptr);
    auto* g = qvtest::child<qv::grid::GridView>(incomes.get(), "DBGE_list_grid");
    ASSERT_EQ(keysOf(g), (QList<int>{lease, interest}));
    makeCurrent(g, interest);
    // The -1 stands where a stored income has its key; the key of the new row is returned.
    const int added = qv::finance::saveIncome(db(), {-1, kMoneyNoticeNow, u"返利"_s, 50.0, QString()});
    qvtest::pumpEvents();
    EXPECT_EQ(keysOf(g), (QList<int>{added, lease, interest}));
    EXPECT_EQ(currentKeyOf(g), interest);
    qv::finance::deleteIncome(db(), lease);
    qvtest::pumpEvents();
    EXPECT_EQ(keysOf(g), (QList<int>{added, interest}));
    EXPECT_EQ(currentKeyOf(g), interest);
}

TEST_F(MoneyNoticeTest, TheCustomerStatisticRunsAgainAfterASaleKeepingTheCurrentCustomer)
{
    // The window has no parent and is deleted by hand at the end. The QPointer would turn null if
    // the window were destroyed earlier, and deleting null does nothing.
    QPointer<TFStatCustomSale> stat = new TFStatCustomSale;
    qvtest::waitForStatRun(stat.data());
    auto* g = qvtest::child<qv::grid::GridView>(stat.data(), "DBG_list_grid");
    // by amount: 乙 300, 甲 300 (S1 100 + S2 200)
    makeCurrent(g, jia);
    // One line of 50 for 乙, who had 300 from one sale, so a sum of 350 and a count of 2 are
    // expected.
    qv::sales::SaleDraft d;
    d.saleDate = kMoneyNoticeNow;
    d.customId = yi;
    qv::sales::SaleLineDraft l;
    l.goodsLibId = tea;
    l.amount = 1;
    l.price = 50;
    l.money = 50;
    l.cost = 20;
    d.lines.push_back(l);
    ASSERT_EQ(qv::sales::saveNewSale(db(), d, kMoneyNoticeNow).outcome, qv::sales::SaleSaveResult::Outcome::Saved);
    // Events must run before the wait: waitForStatRun() returns at once when no run is going, so a
    // refresh still sitting in the event queue would be missed and the old sums read.
    qvtest::pumpEvents();
    qvtest::waitForStatRun(stat.data());
    const int row = g->model()->findRow(yi);
    ASSERT_GE(row, 0);
    EXPECT_EQ(g->model()->value(row, u"SaleSumMoney"_s).toDouble(), 350);
    EXPECT_EQ(g->model()->value(row, u"totalCount"_s).toInt(), 2);
    // Both customers stood at 300 before; now 乙 is ahead with 350, yet the current row must still
    // be the one of 甲.
    EXPECT_EQ(currentKeyOf(g), jia);
    delete stat.data();
}

// Every open money list and statistic follows every kind of record it shows: one row
// of each kind written by SQL on the program's connection, in a transaction, shows on
// its row after the commit. A list that stopped watching a kind fails its row here.
TEST_F(MoneyNoticeTest, EveryOpenMoneyListFollowsEveryKindItShows)
{
    // open makes a new window for each case, so no case can pass on a list left over from an
    // earlier one.
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
        const char* grid;
    };
    const Window statistic{"sales per customer", [] { return new TFStatCustomSale; }, "DBG_list_grid"};
    const Window payouts{"payout list", [] { return new TFManPayoutList(nullptr); }, "DBGE_list_grid"};
    const Window incomes{"income list", [] { return new TFManIncomeList(nullptr); }, "DBGE_list_grid"};
    // window refers to the locals above, which outlive the table. kind is used only in the trace
    // text; the write depends on sql and param. The cases run in order on one database, so each
    // finds the changes of those before it: once S3 has been moved to 甲, it stays there.
    const struct {
        const Window& window;
        qv::Entity kind;
        const char16_t* sql; // one ? takes `param`
        // The first case names its sale in the SQL and merely compares the parameter with 0, to
        // fit the form of one parameter per statement. S1 at 900 and S2 at 200 give 甲 the 1100 it
        // expects.
        int param;
        int row; // the key of the row that shows it
        const char16_t* field;
        const char16_t* shown;
    } cases[] = {
        {statistic, qv::Entity::Sale, u"update S_SaleMaster set saleMoney = 900 where SaleNo = 'S1' and ? > 0", 1, jia,
         u"SaleSumMoney", u"1100"},
        {statistic, qv::Entity::Customer, u"update S_CustomInfo set CustomName = '乙丙' where CustomId = ?", yi, yi,
         u"CustomName", u"乙丙"},
        {payouts, qv::Entity::Payout, u"update S_PayoutList set PayoutListMemo = '改过的备注' where PayoutListID = ?",
         rent, rent, u"PayoutListMemo", u"改过的备注"},
        {payouts, qv::Entity::Sale, u"update S_SaleMaster set CustomID = ? where SaleNo = 'S3'", jia, feeC,
         u"customName", u"甲"},
        {payouts, qv::Entity::Customer, u"update S_CustomInfo set CustomName = '甲丁' where CustomId = ?", jia, feeA,
         u"customName", u"甲丁"},
        {incomes, qv::Entity::Income, u"update S_IncomeList set IncomeName = '存款利息' where IncomeListId = ?",
         interest, interest, u"IncomeName", u"存款利息"},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromUtf16(c.field), shown = QString::fromUtf16(c.shown);
        SCOPED_TRACE(std::string(c.window.name) + " / entity " + std::to_string(int(c.kind)) + " / " +
                     shown.toStdString());
        const std::unique_ptr<QWidget> w(c.window.open());
        // the statistic sums on a worker: its run's end is waited for
        const auto settle = [&] { qvtest::waitForStatRun(qobject_cast<TFStatCustomSale*>(w.get())); };
        // qobject_cast yields null for the payout and income lists, and waitForStatRun() returns
        // at once on null, so one call serves every window of the table.
        settle();
        auto* m = qvtest::child<qv::grid::GridView>(w.get(), c.window.grid)->model();
        // Looks the row up again on each call, since a refill may move it. A missing row gives an
        // empty text, which then fails the comparison.
        const auto value = [&] {
            const int r = m->findRow(c.row);
            return r < 0 ? QString() : m->value(r, field).toString();
        };
        // The row must be there and must not show the new text yet; otherwise the last check could
        // pass without a refresh.
        ASSERT_GE(m->findRow(c.row), 0);
        ASSERT_NE(value(), shown);
        // Exactly one row is to be changed, so a statement that matches nothing fails here and is
        // not mistaken for a missed refresh.
        ASSERT_EQ(qvtest::writeElsewhere(db(), {QString::fromUtf16(c.sql)}, {c.param}), 1);
        settle();
        EXPECT_EQ(value(), shown);
    }
}

// The same for the statistics, the payout items, the card log and the envelope queue,
// each opened as its opener does (its query clicked where the list fills on a click).
// A row is found by a column the user reads (a statistic has no record of its own).
TEST_F(MoneyNoticeTest, EveryOpenStatisticAndSideListFollowsEveryKindItShows)
{
    // 甲 in 杭州 and 乙 in 宁波, both of 浙江 and of the directory 1; a payout item; a
    // top-up of 甲; both queued for envelopes
    run(u"update S_CustomInfo set nodeId = 1, CustomProvince = '浙江', "
        u"CustomCity = case CustomId when ? then '杭州' else '宁波' end"_s,
        {jia});
    // The item has the same name as the payout rent, but it lies in S_PayoutType and not in
    // S_PayoutList.
    const int item = run(u"insert into S_PayoutType (PayoutNo, PayoutName, PayoutMoney) values ('01', '房租', 1000)"_s)
                         .lastInsertId()
                         .toInt();
    // Written straight into the log without topUpCard(), so the balance of 甲 stays as it was.
    const int topUp = run(u"insert into S_MONEYLOG2 (LOGTIME, LOGFLAG, CUSTOMID, CHARGETYPE, CHARGEMONEY, CHARGEBONUS) "
                          u"values ('2026-12-01 09:30:00', 1, ?, '充值', 100, 0)"_s,
                          {jia})
                          .lastInsertId()
                          .toInt();
    qv::envelopes::addToQueue(db(), {jia, yi});
    const auto queued = [this](int customId) {
        return qv::db::scalar(db(), u"select PrintCoverTempID from s_PrintCoverTemp where customId = ?"_s, {customId})
            .toInt();
    };
    // Both keys are read before the cases run: the first one hands the envelope of 乙 to 甲, and
    // from then on customId no longer tells the two rows apart.
    const int envelopeOfJia = queued(jia), envelopeOfYi = queued(yi);
    ASSERT_GT(envelopeOfJia, 0);
    ASSERT_GT(envelopeOfYi, 0);

    const auto click = [](QWidget* w, const char* button) { qvtest::child<QPushButton>(w, button)->click(); };
    // the goods statistic sums on a worker connection: its end is waited for, the signal itself
    const auto goodsStatDone = [](QWidget* w) {
        // The cast is unchecked, so this function may be set only for a window that really is a
        // TFStatGoodsSale.
        auto* stat = static_cast<TFStatGoodsSale*>(w);
        // The signal of a run that has already ended does not come again, so waiting on an idle
        // window would last until the timeout.
        if (!stat->isRunning())
            return;
        QSignalSpy done(stat, &TFStatGoodsSale::statDone);
        ASSERT_TRUE(done.wait(60000));
    };
    // As in the test above, with two additions: rowField names the column that identifies a row,
    // and settled is left empty where there is no run to wait for.
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
        const char* grid;
        const char16_t* rowField;              // the column the row is found by
        std::function<void(QWidget*)> settled; // waits for a list filled by a worker
    };
    const Window envelopes{"envelope queue", [] { return new TFPrintCover; }, "DBG_cover_grid", u"PrintCoverTempID", {}};
    const auto customerStatDone = [](QWidget* w) { qvtest::waitForStatRun(static_cast<TFStatCustomSale*>(w)); };
    const auto monthStatDone = [](QWidget* w) { qvtest::waitForStatRun(static_cast<TFStatSaleMonth*>(w)); };
    const Window customerStat{"sales per customer", [] { return new TFStatCustomSale; }, "DBG_list_grid", u"CustomId",
                              customerStatDone};
    // The customer is set before the query is clicked, so the list is filled for 甲, whose top-up
    // the cases look for.
    const Window cardLog{"card log", [this, click] {
                             auto* w = new TFCardLogQuery;
                             w->setCustomId(jia);
                             click(w, "BB_query");
                             return w;
                         },
                         "DBGE_list_grid", u"MONEYLOGID", {}};
    const Window items{"payout items", [] { return new TFManPayoutName; }, "DBGE_list_grid", u"PayoutTypeId", {}};
    const Window payoutStat{"payouts per item", [] { return new TFStatPayout; }, "DBGE_list_grid", u"PayoutName", {}};
    const Window payoutMonths{"payouts per month", [] { return new TFStatPayoutMonth; }, "DBGE_list_grid",
                              u"TempMonthId", {}};
    // Serves two entries of the table: the same window has a province grid and a city grid, and
    // each entry reads one of them.
    const auto area = [click] {
        auto* w = new TFSateAreaSale;
        click(w, "BB_stat");
        return w;
    };
    const Window provinces{"sales per province", area, "DBG_province_grid", u"province", {}};
    const Window cities{"sales per city of the province", area, "DBG_city_grid", u"city", {}};
    const Window goodsStat{"sales per goods", [] { return new TFStatGoodsSale; }, "DBG_list_grid", u"GoodsLibId",
                           goodsStatDone};
    // The cases look for the row 2026-12, the month of the fixed clock and of all three sales.
    const Window months{"sales per month", [] {
                            auto* w = new TFStatSaleMonth;
                            w->thisYear();
                            return w;
                        },
                        "DBGE_list_grid", u"TempMonthId", monthStatDone};
    // The goods are set before the period, and by name rather than by key. Renaming them therefore
    // takes the month from the 550 of the case before to 0.
    const Window teaMonths{"sales of a goods item per month", [] {
                               auto* w = new TFStatSaleMonth;
                               w->setGoods({u"绿茶"_s, {}, {}});
                               w->thisYear();
                               return w;
                           },
                           "DBGE_list_grid", u"TempMonthId", monthStatDone};
    // The cases build on each other, so their order matters. The month total of 1233 needs the
    // 1200 written for rent one case earlier, and 乙 must still be in 宁波 when S3 is set to 50,
    // because the next case moves that customer to 杭州.
    const struct {
        const Window& window;
        qv::Entity kind;
        const char16_t* sql; // one ? takes `param`
        // A QVariant because the statements take a numeric key in some cases and a sale number
        // such as S1 in others.
        QVariant param;
        // Compared as text, so a numeric key, a city and a month like 2026-12 are all found the
        // same way.
        QVariant row; // the row that shows it, by the window's row column
        const char16_t* field;
        const char16_t* shown;
    } cases[] = {
        {envelopes, qv::Entity::Envelope, u"update s_PrintCoverTemp set customId = ? where customId = "
                                          u"(select CustomId from S_CustomInfo where CustomName = '乙')",
         jia, envelopeOfYi, u"CustomName", u"甲"},
        {envelopes, qv::Entity::Customer, u"update S_CustomInfo set CompanyAddress = '西湖路1号' where CustomId = ?",
         jia, envelopeOfJia, u"CompanyAddress", u"西湖路1号"},
        {envelopes, qv::Entity::Directory, u"update S_ClassType set nodeName = '老客户' where ClassId = ?", 1,
         envelopeOfJia, u"NodeName", u"老客户"},
        {customerStat, qv::Entity::Directory, u"update S_ClassType set nodeName = '常客' where ClassId = ?", 1, jia,
         u"nodeName", u"常客"},
        {cardLog, qv::Entity::Customer, u"update S_MONEYLOG2 set REMARK = '补录' where MONEYLOGID = ?", topUp, topUp,
         u"REMARK", u"补录"},
        {cardLog, qv::Entity::Customer, u"update S_CustomInfo set CustomName = '甲戊' where CustomId = ?", jia, topUp,
         u"CUSTOMNAME", u"甲戊"},
        {items, qv::Entity::Payout, u"update S_PayoutType set PayoutTypeMemo = '每月五日' where PayoutTypeId = ?", item,
         item, u"PayoutTypeMemo", u"每月五日"},
        {payoutStat, qv::Entity::Payout, u"update S_PayoutList set PayoutMoney = 1200 where PayoutListID = ?", rent,
         u"房租"_s, u"totalMoney", u"1200"},
        // rent 1200, fees 20, 5 and 8
        {payoutMonths, qv::Entity::Payout, u"update S_PayoutList set PayoutMoney = 20 where PayoutListID = ?", feeA,
         u"2026-12"_s, u"totoalMoney1", u"1233"},
        // 浙江: S1 900, S2 200, S3 300
        {provinces, qv::Entity::Sale, u"update S_SaleMaster set saleMoney = 900 where SaleNo = ?", u"S1"_s,
         u"浙江"_s, u"thesaleMoney", u"1400"},
        {cities, qv::Entity::Sale, u"update S_SaleMaster set saleMoney = 50 where SaleNo = ?", u"S3"_s, u"宁波"_s,
         u"thesaleMoney", u"50"},
        {cities, qv::Entity::Customer, u"update S_CustomInfo set CustomCity = '杭州' where CustomId = ?", yi,
         u"杭州"_s, u"CustomCount", u"2"},
        {provinces, qv::Entity::Customer, u"update S_CustomInfo set CustomProvince = '江苏' where CustomId = ?", yi,
         u"浙江"_s, u"CustomCount", u"1"},
        // the lines: S1 100, S2 150, S3 300
        {months, qv::Entity::Sale, u"update S_SaleSlave set SaleSlaveMoney = 150 where SaleNo = ?", u"S2"_s,
         u"2026-12"_s, u"totoalMoney1", u"550"},
        // "绿茶" no longer names the goods sold
        {teaMonths, qv::Entity::Goods, u"update S_GoodsLib set GoodsName = '红茶' where GoodsLibId = ?", tea,
         u"2026-12"_s, u"totoalMoney1", u"0"},
        // tea: 7 in S1, 1 in S2 and in S3
        {goodsStat, qv::Entity::Sale, u"update S_SaleSlave set SaleSlaveAmount = 7 where SaleNo = ?", u"S1"_s, tea,
         u"saleNum", u"9"},
        {goodsStat, qv::Entity::Goods, u"update S_GoodsLib set GoodsName = '乌龙' where GoodsLibId = ?", tea, tea,
         u"GoodsName", u"乌龙"},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromUtf16(c.field), shown = QString::fromUtf16(c.shown);
        SCOPED_TRACE(std::string(c.window.name) + " / entity " + std::to_string(int(c.kind)) + " / " +
                     shown.toStdString());
        // The window lives for one round and is deleted at its end, so the next case starts with
        // one that has loaded the data as it then stands.
        const std::unique_ptr<QWidget> w(c.window.open());
        const auto settle = [&] {
            // Calling an empty std::function throws, so entries without a wait are passed over.
            if (c.window.settled)
                c.window.settled(w.get());
        };
        settle();
        auto* m = qvtest::child<qv::grid::GridView>(w.get(), c.window.grid)->model();
        const QString rowField = QString::fromUtf16(c.window.rowField);
        // Goes through the rows and compares text instead of using findRow(), because some rows
        // are told apart by a column such as province or PayoutName. The search is repeated on
        // each call, as a refresh may change the order.
        const auto rowOf = [&] {
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->value(r, rowField).toString() == c.row.toString())
                    return r;
            return -1;
        };
        const auto value = [&] {
            const int r = rowOf();
            return r < 0 ? QString() : m->value(r, field).toString();
        };
        // Guards against a pass without a refresh: 浙江 must not already count 1 customer, for
        // instance, before 乙 leaves it for 江苏 and the count drops from 2 to 1.
        ASSERT_GE(rowOf(), 0);
        ASSERT_NE(value(), shown);
        ASSERT_EQ(qvtest::writeElsewhere(db(), {QString::fromUtf16(c.sql)}, {c.param}), 1);
        // The statistics with a worker sum again after the write, and without this second wait the
        // old figures could be read.
        settle();
        EXPECT_EQ(value(), shown);
    }
}

} // namespace
