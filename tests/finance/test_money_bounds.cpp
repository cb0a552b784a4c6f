// Numbers no money box can show, handed straight to the saves that store money:
// receipts, stock-in payments, payouts and the fees of a sale, incomes, payout items'
// default amounts, customer and customer-type fees, member-card top-ups and
// deductions, the cells of both batch grids, "设为已收款", "设为已付款" and the batch
// receipt of an open amount no box can show. Each is refused with its field named and
// the file stays as it was, also where two values within bounds would make a total
// (received, paid, open, fees, balance) beyond them.
#include "BatchEditRules.h"
#include "BatchGoodsRules.h"
#include "BuyBillRules.h"
#include "BuyListRules.h"
#include "CardMoneyRules.h"
#include "CustomerRecord.h"
#include "CustomerSettings.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "IncomeRules.h"
#include "LoadedRow.h"
#include "PayoutListRules.h"
#include "PayoutRules.h"
#include "SaleListRules.h"
#include "SaleMoney.h"
#include "SecondCounter.h"

#include <QSqlQuery>

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kBoundsNow(QDate(2026, 12, 14), QTime(10, 0, 0));
const QString kBoundsSale = u"202612140001"_s;
const QString kBoundsBill = u"202612140001"_s;

class MoneyBoundsTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(kBoundsNow);
        customer = newCustomer();
        newSale(kBoundsSale, customer);
        newBill(kBoundsBill);
        receipt = addReceipt(30);
        payment = addPayment(30);
        payout = savePayout(payoutOf(30, QString()));
        income = qv::finance::saveIncome(db(), incomeOf(30));
        payoutType = qv::finance::savePayoutType(db(), {-1, u"01"_s, u"运费"_s, 30, QString()});
        qv::customers::CustomerType t{-1, u"零售"_s, 30, QString()};
        qv::customers::saveCustomerType(db(), t);
        customerType = t.id;
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }

    // A customer with a balance of 100, a sale of 100 and a stock-in bill of 100, neither paid.
    int newCustomer()
    {
        return run(u"insert into S_CustomInfo (CustomName, REMAINMONEY, AlarmContent) values ('甲', 100, '充值扣款')"_s)
            .lastInsertId()
            .toInt();
    }
    void newSale(const QString& no, int customId)
    {
        run(u"insert into S_SaleMaster (SaleNo, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, CustomID, DecMoney) "
            u"values (?, 100, 0, 100, ?, 0)"_s,
            {no, customId});
    }
    void newBill(const QString& no)
    {
        run(u"insert into S_BuyMaster (BuyNo, BuyMoney, PAYMONEY, NOTPAY, StrDef1, StrDef2) "
            u"values (?, 100, 0, 100, '0.00', '')"_s,
            {no});
    }
    int addReceipt(const QVariant& money, const QString& saleNo = kBoundsSale)
    {
        return qv::sales::addReceipt(db(), {-1, saleNo, kBoundsNow, money, QString()});
    }
    int addPayment(const QVariant& money, const QString& buyNo = kBoundsBill)
    {
        return qv::goods::addBuyPayment(db(), {-1, buyNo, kBoundsNow, money, QString(), u"管理员"_s});
    }
    static qv::finance::Payout payoutOf(const QVariant& money, const QString& saleNo)
    {
        return {-1, kBoundsNow, u"运费"_s, money, QString(), saleNo, QString()};
    }
    int savePayout(const qv::finance::Payout& p) { return qv::finance::savePayout(db(), p); }
    static qv::finance::Income incomeOf(const QVariant& money) { return {-1, kBoundsNow, u"利息"_s, money, QString()}; }
    qv::sales::Deduction deductionOf(double amount, int customId = -1, const QString& saleNo = kBoundsSale) const
    {
        return {customId < 0 ? customer : customId, saleNo, amount, 100, u"管理员"_s, QString(), kBoundsNow};
    }
    qv::finance::TopUp topUpOf(double charge, double bonus, int customId = -1) const
    {
        return {customId < 0 ? customer : customId, charge, bonus, QString(), u"管理员"_s, kBoundsNow};
    }

    // The save refuses with the field's own text and the file stays as it was.
    void expectRefused(const std::function<void()>& save, const QString& field)
    {
        const QString before = qvtest::dumpOf(db());
        try {
            save();
            ADD_FAILURE() << "saved";
        } catch (const qv::db::RefusedValueError& e) {
            EXPECT_EQ(e.text(), qv::goods::outOfRangeText(field));
            // the windows that word their own failures show this text, not theirs
            EXPECT_EQ(qv::db::saveFailureText(e, u"保存出错。"_s), e.text());
        }
        EXPECT_EQ(qvtest::dumpOf(db()), before);
    }

    int customer = -1, receipt = -1, payment = -1, payout = -1, income = -1, payoutType = -1, customerType = -1;
};

TEST_F(MoneyBoundsTest, EverySaveRefusesANumberNoBoxCanShow)
{
    using namespace qv;
    const struct {
        const char* what;
        std::function<void(double)> save;
        QString field;
    } saves[] = {
        {"a new receipt", [&](double v) { addReceipt(v); }, u"收款金额"_s},
        {"a changed receipt",
         [&](double v) {
             const auto loaded = sales::loadReceipt(db(), receipt);
             ASSERT_TRUE(loaded);
             auto r = *loaded;
             r.money = v;
             sales::changeReceipt(db(), r, *loaded);
         },
         u"收款金额"_s},
        {"a new stock-in payment", [&](double v) { addPayment(v); }, u"付款金额"_s},
        {"a changed stock-in payment",
         [&](double v) {
             const auto loaded = goods::loadBuyPayment(db(), payment);
             ASSERT_TRUE(loaded);
             auto p = *loaded;
             p.money = v;
             goods::changeBuyPayment(db(), p, *loaded);
         },
         u"付款金额"_s},
        {"a new payout", [&](double v) { savePayout(payoutOf(v, QString())); }, u"支出金额"_s},
        {"a fee of a sale", [&](double v) { savePayout(payoutOf(v, kBoundsSale)); }, u"支出金额"_s},
        {"a changed payout",
         [&](double v) {
             const auto loaded = finance::loadPayout(db(), payout);
             ASSERT_TRUE(loaded);
             auto p = *loaded;
             p.money = v;
             finance::savePayout(db(), p, loaded);
         },
         u"支出金额"_s},
        {"a new income", [&](double v) { finance::saveIncome(db(), incomeOf(v)); }, u"收入金额"_s},
        {"a changed income",
         [&](double v) {
             const auto loaded = finance::loadIncome(db(), income);
             ASSERT_TRUE(loaded);
             auto i = *loaded;
             i.money = v;
             finance::saveIncome(db(), i, loaded);
         },
         u"收入金额"_s},
        {"a payout item's default amount",
         [&](double v) { finance::savePayoutType(db(), {payoutType, u"01"_s, u"运费"_s, v, QString()}); },
         u"默认金额"_s},
        {"a top-up", [&](double v) { finance::topUpCard(db(), topUpOf(v, 0)); }, u"充值金额"_s},
        {"a top-up's bonus", [&](double v) { finance::topUpCard(db(), topUpOf(0, v)); }, u"赠送金额"_s},
        {"a deduction", [&](double v) { sales::deductFromBalance(db(), deductionOf(v)); }, u"扣款金额"_s},
        {"a customer's fee",
         [&](double v) {
             auto r = customers::loadCustomer(db(), customer);
             r.fee = v;
             customers::saveCustomer(db(), r);
         },
         u"费用"_s},
        {"a new customer type's fee",
         [&](double v) {
             customers::CustomerType t{-1, u"批发"_s, v, QString()};
             customers::saveCustomerType(db(), t);
         },
         u"费用"_s},
        {"a customer type's fee",
         [&](double v) {
             const auto loaded = customers::loadCustomerType(db(), customerType);
             ASSERT_TRUE(loaded);
             auto t = *loaded;
             t.fee = v;
             customers::saveCustomerType(db(), t, loaded);
         },
         u"费用"_s},
    };
    const struct {
        const char* what;
        double v;
    } values[] = {
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"Inf", std::numeric_limits<double>::infinity()},
        {"-Inf", -std::numeric_limits<double>::infinity()},
        {"1e308", 1e308},
        {"1e15", 1e15},
        {"-1e15", -1e15},
        {"one cent past the bound", 1e12 + 0.01},
    };
    for (const auto& s : saves)
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(s.what) + " of " + v.what);
            expectRefused([&] { s.save(v.v); }, s.field);
        }
    // the bound itself is stored
    EXPECT_NO_THROW(finance::saveIncome(db(), incomeOf(-1e12)));
    EXPECT_NO_THROW(savePayout(payoutOf(1e12, QString())));
}

// An amount typed as text that reads as no number is refused too, never stored as 0;
// an empty one stays empty.
TEST_F(MoneyBoundsTest, AnAmountThatIsNoNumberIsRefusedAndAnEmptyOneStaysEmpty)
{
    expectRefused([&] { addReceipt(u"abc"_s); }, u"收款金额"_s);
    expectRefused([&] { addPayment(u"nan"_s); }, u"付款金额"_s);
    expectRefused([&] { savePayout(payoutOf(u"1e999"_s, QString())); }, u"支出金额"_s);
    const int id = qv::finance::saveIncome(db(), incomeOf(QVariant()));
    EXPECT_TRUE(run(u"select IncomeMoney from S_IncomeList where IncomeListId = ?"_s, {id}).next());
    EXPECT_TRUE(qv::finance::loadIncome(db(), id)->money.isNull());
}

// Each value within bounds, the total it makes beyond them: refused with the total's
// field named, the row itself not written either. Each case on a sale, bill and
// customer of its own (a total of 100, nothing received or paid, a balance of 100).
TEST_F(MoneyBoundsTest, ATotalBeyondTheBoundIsRefusedWithItsField)
{
    using namespace qv;
    struct Own {
        QString sale, bill;
        int customer = -1;
    };
    const struct {
        const char* what;
        std::function<void(const Own&)> first, second;
        QString field;
    } cases[] = {
        {"received: the bound, then a cent", [&](const Own& o) { addReceipt(1e12, o.sale); },
         [&](const Own& o) { addReceipt(0.01, o.sale); }, u"已收金额"_s},
        {"open: a receipt of minus the bound", [](const Own&) {}, [&](const Own& o) { addReceipt(-1e12, o.sale); },
         u"未收金额"_s},
        {"paid: the bound, then a cent", [&](const Own& o) { addPayment(1e12, o.bill); },
         [&](const Own& o) { addPayment(0.01, o.bill); }, u"已付金额"_s},
        {"unpaid: a payment of minus the bound", [](const Own&) {}, [&](const Own& o) { addPayment(-1e12, o.bill); },
         u"未付金额"_s},
        {"fees: the bound, then a cent", [&](const Own& o) { savePayout(payoutOf(1e12, o.sale)); },
         [&](const Own& o) { savePayout(payoutOf(0.01, o.sale)); }, u"销售单费用合计"_s},
        {"balance: a top-up of the bound on 100", [](const Own&) {},
         [&](const Own& o) { finance::topUpCard(db(), topUpOf(1e12, 0, o.customer)); }, u"会员卡余额"_s},
        {"balance: charge and bonus each within", [&](const Own& o) { finance::topUpCard(db(), topUpOf(6e11, 0, o.customer)); },
         [&](const Own& o) { finance::topUpCard(db(), topUpOf(2e11, 2e11, o.customer)); }, u"会员卡余额"_s},
        {"balance: minus the bound deducted (given back)", [](const Own&) {},
         [&](const Own& o) { sales::deductFromBalance(db(), deductionOf(-1e12, o.customer, o.sale)); },
         u"会员卡余额"_s},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Own o;
        o.customer = newCustomer();
        o.sale = u"20261214%1"_s.arg(++n + 100, 4, 10, QLatin1Char('0'));
        o.bill = o.sale;
        newSale(o.sale, o.customer);
        newBill(o.bill);
        ASSERT_NO_THROW(c.first(o));
        expectRefused([&] { c.second(o); }, c.field);
    }
}

// "设为已收款", the batch receipt and "设为已付款" take the open amount the list showed:
// one no box can show, or one that makes the received or paid total such a number, is
// refused with the field named and nothing is written. Each case on a sale and a bill
// of its own.
TEST_F(MoneyBoundsTest, SettingPaidRefusesAnOpenAmountNoBoxCanShow)
{
    using namespace qv;
    int n = 0;
    const auto ownSale = [&](double open, double received) {
        const QString no = u"20261215%1"_s.arg(++n, 4, 10, QLatin1Char('0'));
        run(u"insert into S_SaleMaster (SaleNo, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, CustomID) "
            u"values (?, 0, ?, ?, ?)"_s,
            {no, received, open, customer});
        return no;
    };
    const auto ownBill = [&](double open, double paid) {
        const QString no = u"20261215%1"_s.arg(++n, 4, 10, QLatin1Char('0'));
        run(u"insert into S_BuyMaster (BuyNo, BuyMoney, PAYMONEY, NOTPAY, StrDef2) values (?, 0, ?, ?, '')"_s,
            {no, paid, open});
        return no;
    };
    const auto saleShown = [&](const QString& no) {
        return sales::saleOpenAmount(
            qv::db::scalar(db(), u"select NOTRECIEVEMONEY from S_SaleMaster where SaleNo = ?"_s, {no}));
    };
    const struct {
        const char* what;
        // makes the rows with that open and received or paid amount; the save of them
        std::function<std::function<void()>(double open, double done)> rows;
        QString amountField, totalField;
    } saves[] = {
        {"设为已收款",
         [&](double open, double done) -> std::function<void()> {
             const QString no = ownSale(open, done);
             return [&, no] { sales::setSalePaid(db(), no, saleShown(no), u"管理员"_s, kBoundsNow); };
         },
         u"收款金额"_s, u"已收金额"_s},
        {"the batch receipt",
         [&](double open, double done) -> std::function<void()> {
             // a sale within bounds first: nothing of the batch is written
             const QString fine = ownSale(10, 0);
             const QString no = ownSale(open, done);
             return [&, fine, no] {
                 sales::batchReceive(db(), {{fine, 10}, {no, saleShown(no)}}, u"现金"_s, u"管理员"_s, kBoundsNow);
             };
         },
         u"收款金额"_s, u"已收金额"_s},
        {"设为已付款",
         [&](double open, double done) -> std::function<void()> {
             const QString no = ownBill(open, done);
             return [&, no] {
                 const double shown = goods::openAmount(
                     qv::db::scalar(db(), u"select NOTPAY from S_BuyMaster where BuyNo = ?"_s, {no}));
                 goods::setBuyBillPaid(db(), no, shown, u"管理员"_s, kBoundsNow.date());
             };
         },
         u"付款金额"_s, u"已付金额"_s},
    };
    const struct {
        const char* what;
        double open, done;
        bool total; // the total is named, not the amount
    } values[] = {
        {"Inf", std::numeric_limits<double>::infinity(), 0, false},
        {"1e308", 1e308, 0, false},
        {"1e15", 1e15, 0, false},
        {"-1e15", -1e15, 0, false},
        {"one cent past the bound", 1e12 + 0.01, 0, false},
        {"a cent onto the bound received", 0.01, 1e12, true},
    };
    for (const auto& s : saves)
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(s.what) + " of " + v.what);
            const std::function<void()> save = s.rows(v.open, v.done);
            expectRefused(save, v.total ? s.totalField : s.amountField);
        }
}

// A number typed into a cell of either batch grid that no box can show: refused with
// the column named, nothing of the save written (the other cells neither).
TEST_F(MoneyBoundsTest, ABatchGridRefusesACellNoBoxCanShow)
{
    using namespace qv;
    const int goodsId = run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsPrice) "
                            u"values (1, 'B1', '笔', 5)"_s)
                            .lastInsertId()
                            .toInt();
    const struct {
        const char* what;
        std::function<void(const QString& typed)> save;
        QString field;
    } grids[] = {
        {"the customer batch grid",
         [&](const QString& typed) {
             grid::GridEdits e;
             e.changed.append({customer, {{u"fee"_s, typed}, {u"CustomMemo"_s, u"改了"_s}}});
             customers::saveBatchEdit(db(), e);
         },
         u"费用"_s},
        {"the goods batch grid",
         [&](const QString& typed) {
             grid::GridEdits e;
             e.changed.append({goodsId, {{u"GoodsPrice"_s, typed}, {u"GoodsRemark"_s, u"改了"_s}}});
             goods::saveGoodsBatch(db(), e, 1);
         },
         u"零售单价"_s},
        {"a row added to the goods batch grid",
         [&](const QString& typed) {
             grid::GridEdits e;
             e.added.append({{u"GoodsName"_s, u"新"_s}, {u"GoodsPrice"_s, typed}});
             goods::saveGoodsBatch(db(), e, 1);
         },
         u"零售单价"_s},
    };
    for (const auto& g : grids)
        for (const QString& typed :
             {u"99999999999999999999"_s, u"1e308"_s, u"-1e15"_s, u"1000000000000.01"_s}) {
            SCOPED_TRACE(std::string(g.what) + " of " + typed.toStdString());
            expectRefused([&] { g.save(typed); }, g.field);
        }
}

} // namespace
