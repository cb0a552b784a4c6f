// The money lists follow the saves made elsewhere: a sale deleted leaves the sale
// list and takes its payouts out of an open payout list; a payout or an income saved
// by its rule function shows in every open list of it; the customer statistic runs
// again after a sale. Each list keeps its current row.
#include "Changes.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GridKit.h"
#include "IncomeRules.h"
#include "ManGoodsSale.h"
#include "ManIncomeList.h"
#include "ManPayoutList.h"
#include "PayoutRules.h"
#include "SaleListRules.h"
#include "SalePay.h"
#include "SaleSave.h"
#include "StatCustomSale.h"
#include "WindowKit.h"

#include <functional>
#include <memory>

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kMoneyNoticeNow(QDate(2026, 12, 14), QTime(10, 0));

// Goods tea; customers 甲 (S1, S2) and 乙 (S3); payouts: rent (no sale), two fees of
// S2, one of S3; incomes: interest and rent.
class MoneyNoticeTest : public qvtest::DatabaseTest {
public:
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
    void sale(const QString& no, int cu, const QString& date, double money)
    {
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
            u"SaleSlavePoint) values (?, ?, 1, ?, ?, 0)"_s,
            {no, tea, money, money});
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, saleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, "
            u"SendDate, mrefDef1, mrefDef2, mintDef1, mintDef2) values (?, ?, ?, ?, ?, 0, ?, 1, 0, 0, 0)"_s,
            {no, date, cu, money, money, date});
    }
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
    static QList<int> keysOf(qv::grid::GridView* g)
    {
        QList<int> out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->value(r, g->model()->keyField()).toInt();
        return out;
    }
    static int currentKeyOf(qv::grid::GridView* g)
    {
        const int r = g->currentRow();
        return r < 0 ? -1 : g->model()->value(r, g->model()->keyField()).toInt();
    }
    static void makeCurrent(qv::grid::GridView* g, int key)
    {
        const int r = g->model()->findRow(key);
        ASSERT_GE(r, 0) << "no row " << key;
        g->setCurrentRow(r);
        ASSERT_EQ(currentKeyOf(g), key); // read as the user sees it
    }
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
    makeCurrent(payoutGrid, rent);
    saleGrid->setCurrentRow(saleGrid->model()->findRow(u"S1"_s));

    ASSERT_TRUE(qv::sales::deleteSale(db(), u"S2"_s, u"小李"_s, kMoneyNoticeNow).deleted);
    qvtest::pumpEvents();
    EXPECT_EQ(saleGrid->model()->findRow(u"S2"_s), -1);
    EXPECT_EQ(saleGrid->model()->rowCount(), 2);
    EXPECT_EQ(saleGrid->model()->value(saleGrid->currentRow(), u"SaleNo"_s).toString(), u"S1"_s);
    EXPECT_EQ(keysOf(payoutGrid), (QList<int>{feeC, rent}));
    EXPECT_EQ(currentKeyOf(payoutGrid), rent);
    EXPECT_EQ(qvtest::child<QLabel>(payouts.get(), "L_count")->text(), u"记录数：2"_s);

    // the current payout going with its sale: the row that took its place is current
    makeCurrent(payoutGrid, feeC);
    ASSERT_TRUE(qv::sales::deleteSale(db(), u"S3"_s, u"小李"_s, kMoneyNoticeNow).deleted);
    qvtest::pumpEvents();
    EXPECT_EQ(keysOf(payoutGrid), QList<int>{rent});
    EXPECT_EQ(currentKeyOf(payoutGrid), rent);
}

TEST_F(MoneyNoticeTest, APayoutSavedElsewhereShowsInEveryOpenPayoutListKeepingTheCurrentRow)
{
    qv::ui::Modal<TFManPayoutList> payouts(nullptr);
    auto* payoutGrid = qvtest::child<qv::grid::GridView>(payouts.get(), "DBGE_list_grid");
    makeCurrent(payoutGrid, feeA);
    qv::ui::Modal<TFSalePay> fees(nullptr);
    fees->EditState(u"S2"_s);
    makeCurrent(fees->grid(), feeB);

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
    qv::finance::Payout changed = *loaded;
    changed.money = 12.0;
    qv::finance::savePayout(db(), changed, loaded);
    qvtest::pumpEvents();
    EXPECT_EQ(currentKeyOf(payoutGrid), feeA);
    EXPECT_EQ(payoutGrid->model()->value(payoutGrid->currentRow(), u"PayoutMoney"_s).toDouble(), 12);
}

TEST_F(MoneyNoticeTest, AnIncomeSavedOrDeletedElsewhereShowsInTheOpenIncomeList)
{
    qv::ui::Modal<TFManIncomeList> incomes(nullptr);
    auto* g = qvtest::child<qv::grid::GridView>(incomes.get(), "DBGE_list_grid");
    ASSERT_EQ(keysOf(g), (QList<int>{lease, interest}));
    makeCurrent(g, interest);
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
    QPointer<TFStatCustomSale> stat = new TFStatCustomSale;
    auto* g = qvtest::child<qv::grid::GridView>(stat.data(), "DBG_list_grid");
    // by amount: 乙 300, 甲 300 (S1 100 + S2 200)
    makeCurrent(g, jia);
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
    qvtest::pumpEvents();
    const int row = g->model()->findRow(yi);
    ASSERT_GE(row, 0);
    EXPECT_EQ(g->model()->value(row, u"SaleSumMoney"_s).toDouble(), 350);
    EXPECT_EQ(g->model()->value(row, u"totalCount"_s).toInt(), 2);
    EXPECT_EQ(currentKeyOf(g), jia);
    delete stat.data();
}

// Every open money list and statistic follows every kind of record it shows: one row
// of each kind written by SQL on the program's connection, in a transaction, shows on
// its row after the commit. A list that stopped watching a kind fails its row here.
TEST_F(MoneyNoticeTest, EveryOpenMoneyListFollowsEveryKindItShows)
{
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
        const char* grid;
    };
    const Window statistic{"sales per customer", [] { return new TFStatCustomSale; }, "DBG_list_grid"};
    const Window payouts{"payout list", [] { return new TFManPayoutList(nullptr); }, "DBGE_list_grid"};
    const Window incomes{"income list", [] { return new TFManIncomeList(nullptr); }, "DBGE_list_grid"};
    const struct {
        const Window& window;
        qv::Entity kind;
        const char16_t* sql; // one ? takes `param`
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
        auto* m = qvtest::child<qv::grid::GridView>(w.get(), c.window.grid)->model();
        const auto value = [&] {
            const int r = m->findRow(c.row);
            return r < 0 ? QString() : m->value(r, field).toString();
        };
        ASSERT_GE(m->findRow(c.row), 0);
        ASSERT_NE(value(), shown);
        ASSERT_EQ(qvtest::writeElsewhere(db(), {QString::fromUtf16(c.sql)}, {c.param}), 1);
        EXPECT_EQ(value(), shown);
    }
}

} // namespace
