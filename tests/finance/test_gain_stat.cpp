// The profit analysis: its figures over a table of periods and shops (an empty
// period, the worked example, the day bounds, only finished sales, returns, a line
// of deleted goods, a line without cost), and the window opening on today.
#include "Changes.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "FinanceOpeners.h"
#include "GainStat.h"
#include "GainStatRules.h"
#include "WindowKit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace qv::finance;
using qvtest::child;

namespace {

class GainStatTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        // stock value 10 × 3 + 2 × 5 = 40, whatever the dates
        run(u"insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsName, GoodsStock, LastPrice) values (1, 1, '茶', 10, 3), "
            u"(2, 1, '杯', 2, 5)"_s);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    void run(const QString& sql, const QVariantList& p = {}) { qv::db::run(db(), sql, p); }
    // a sale of one line: amount, money and cost price (null: none), finished or not
    void sale(const QString& no, const QString& at, double amount, double money, const QVariant& cost, bool finished,
              int goods = 1)
    {
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, SendDate) values (?, ?, ?)"_s,
            {no, at, finished ? QVariant(at) : QVariant()});
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1) "
            u"values (?, ?, ?, ?, ?)"_s,
            {no, goods, amount, money, cost});
    }
};

TEST_F(GainStatTest, TheFiguresFollowTheArithmetic)
{
    const QDate first(2026, 12, 1), last(2026, 12, 14);
    // an empty period: all 0, rate "0", the stock value still there
    EXPECT_EQ(gainFigures(db(), first, last, false),
              (GainFigures{0, 0, 0, 0, 0, 0, 0, 0, u"0"_s, 40}));

    sale(u"S1"_s, u"2026-12-14 10:00:00"_s, 10, 1000, 60, true); // end day at 10:00 counts
    sale(u"S0"_s, u"2026-11-30 23:59:59"_s, 1, 999, 1, true);    // the day before: not
    run(u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) values ('S1', '2026-12-14 23:59:59', 800), "
        u"('S0', '2026-11-30 12:00:00', 999)"_s);
    run(u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) values ('2026-12-14 22:00:00', '租金', 50)"_s);
    run(u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values ('2026-12-01 00:00:00', '房租', 150)"_s);
    const GainFigures worked{800, 1000, 600, 400, 50, 150, 700, 300, u"30%"_s, 40};
    EXPECT_EQ(gainFigures(db(), first, last, false), worked);
    EXPECT_EQ(gainFigures(db(), first, last, true), worked); // S1 is finished

    struct Case {
        const char* what;
        std::function<void()> add;
        bool onlyFinished;
        GainFigures want;
    };
    const Case cases[] = {
        {"an unfinished sale counts unless the box is ticked",
         [&] { sale(u"S2"_s, u"2026-12-05 09:00:00"_s, 1, 200, 100, false); }, false,
         {800, 1200, 700, 500, 50, 150, 700, 400, u"33.33%"_s, 40}},
        {"ticked: not in sales, cost, profit or rate; received and balance unchanged",
         [&] { sale(u"S2"_s, u"2026-12-05 09:00:00"_s, 1, 200, 100, false); }, true, worked},
        {"a line of deleted goods still counts", [&] { sale(u"S3"_s, u"2026-12-05 09:00:00"_s, 1, 100, 40, true, 99); },
         false, {800, 1100, 640, 460, 50, 150, 700, 360, u"32.73%"_s, 40}},
        {"a line without cost counts its whole amount",
         [&] { sale(u"S4"_s, u"2026-12-05 09:00:00"_s, 2, 100, QVariant(), true); }, false,
         {800, 1100, 600, 500, 50, 150, 700, 400, u"36.36%"_s, 40}},
        {"returns outweighing sales give rate 0",
         [&] { sale(u"S5"_s, u"2026-12-05 09:00:00"_s, -20, -2000, 60, true); }, false,
         {800, -1000, -600, -400, 50, 150, 700, -500, u"0"_s, 40}},
    };
    for (const Case& c : cases) {
        run(u"savepoint t"_s);
        c.add();
        EXPECT_EQ(gainFigures(db(), first, last, c.onlyFinished), c.want) << c.what;
        run(u"rollback to t"_s);
        run(u"release t"_s);
    }
    // no dates: every row
    EXPECT_DOUBLE_EQ(gainFigures(db(), {}, {}, false).sales, 1999);
}

TEST_F(GainStatTest, TheWindowOpensOnTodayAndTheBoxRunsItAgain)
{
    sale(u"S1"_s, u"2026-12-14 10:00:00"_s, 10, 1000, 60, true);
    sale(u"S2"_s, u"2026-12-14 11:00:00"_s, 1, 250, QVariant(), false);
    registerFinanceOpeners();
    qv::ui::Modal<TFGainStat> w(nullptr);
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_sale")->text(), u"1250.00"_s);
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_rate")->text(), u"52%"_s);
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_stock")->text(), u"40.00"_s);
    child<QCheckBox>(w.get(), "CB_finished")->click();
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_sale")->text(), u"1000.00"_s);
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_profit")->text(), u"400.00"_s);
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_rate")->text(), u"40%"_s);
    w->show();
    qvtest::shot(w.get(), "gain_stat");
}

// The figures follow every kind of record they are made of, written by SQL on the
// program's connection (another window, a worker), each in a transaction: the period
// the user ran is computed again after the commit. A kind no longer watched fails here.
TEST_F(GainStatTest, TheFiguresFollowEveryKindTheyAreMadeOf)
{
    sale(u"S1"_s, u"2026-12-14 10:00:00"_s, 10, 1000, 60, true);
    registerFinanceOpeners();
    qv::ui::Modal<TFGainStat> w(nullptr);
    ASSERT_EQ(child<QLineEdit>(w.get(), "E_sale")->text(), u"1000.00"_s);
    const struct {
        qv::Entity kind;
        QStringList sql;
        const char* box;
        QString shown;
    } writes[] = {
        {qv::Entity::Sale,
         {u"insert into S_SaleMaster (SaleNo, SaleDate, SendDate) values ('S2', '2026-12-14 11:00:00', "
          u"'2026-12-14 11:00:00')"_s,
          u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1) "
          u"values ('S2', 2, 1, 250, 100)"_s},
         "E_sale", u"1250.00"_s},
        {qv::Entity::Income,
         {u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) values ('2026-12-14 09:00:00', '利息', 80)"_s},
         "E_income", u"80.00"_s},
        {qv::Entity::Payout,
         {u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values ('2026-12-14 09:00:00', '房租', 30)"_s},
         "E_payout", u"30.00"_s},
        {qv::Entity::Goods, {u"update S_GoodsLib set GoodsStock = 20 where GoodsLibId = 1"_s}, "E_stock", u"70.00"_s},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.box);
        ASSERT_NE(child<QLineEdit>(w.get(), c.box)->text(), c.shown);
        qvtest::writeElsewhere(db(), c.sql);
        EXPECT_EQ(child<QLineEdit>(w.get(), c.box)->text(), c.shown) << "entity " << int(c.kind);
    }
}

} // namespace
