// The money rules of a saved sale: receipts with the sale's received amount, open
// amount and completion date; the fee sum; the deduction from the stored balance,
// also by two connections at once.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "SaleMoney.h"

#include <QSqlQuery>

#include <latch>
#include <thread>

using namespace Qt::StringLiterals;
using namespace qv::sales;

namespace {

// All dates in these tests are offsets from this fixed moment, so an expected completion date can
// be worked out exactly and does not depend on when the test runs.
const QDateTime kMoneyNow(QDate(2026, 12, 14), QTime(10, 0, 0));

// The helpers put rows into the tables by plain SQL. The sale money functions then change them,
// and the checks read the columns straight back, so a wrong stored value cannot hide behind a
// correct return value.
class SaleMoneyTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(kMoneyNow);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    // The balance is a QVariant so that a test can store NULL as well as a number.
    int addCustomer(const QVariant& balance, const QString& cardPass = {})
    {
        return run(u"insert into S_CustomInfo (CustomName, REMAINMONEY, AlarmContent, cardPass) "
                   u"values ('甲', ?, '充值扣款', ?)"_s,
                   {balance, cardPass})
            .lastInsertId()
            .toInt();
    }
    // A sale of that total; sendDate set: fully received by one receipt dated then.
    void addSale(const QString& no, double total, const QDateTime& sendDate = {}, int customId = -1)
    {
        // An invalid sendDate means unpaid. A total of 300 without a date gives received 0, open
        // 300 and a NULL SendDate; with a date it gives received 300, open 0 and one receipt of
        // 300.
        const bool paid = sendDate.isValid();
        run(u"insert into S_SaleMaster (SaleNo, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, SendDate, CustomID, "
            u"DecMoney) values (?, ?, ?, ?, ?, ?, 0)"_s,
            {no, total, paid ? total : 0.0, paid ? 0.0 : total,
             paid ? QVariant(qv::db::toDbText(sendDate)) : QVariant(), customId});
        if (paid)
            run(u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) values (?, ?, ?)"_s,
                {no, qv::db::toDbText(sendDate), total});
    }
    struct Header {
        double received = 0, open = 0;
        QString sendDate;
    };
    Header header(const QString& no)
    {
        // coalesce turns a NULL SendDate into an empty text, which compares equal to QString(), so
        // an open sale is checked against QString().
        QSqlQuery q = run(u"select RECIEVEMONEY, NOTRECIEVEMONEY, coalesce(SendDate, '') from S_SaleMaster "
                          u"where SaleNo = ?"_s,
                          {no});
        // This cannot be ASSERT_TRUE, because that returns without a value and the method has to
        // return a Header.
        EXPECT_TRUE(q.next());
        return {q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toString()};
    }
    int receipt(const QString& no, double money, const QDateTime& at)
    {
        Receipt r;
        r.saleNo = no;
        r.date = at;
        r.money = money;
        return addReceipt(db(), r);
    }
    double balance(int customId)
    {
        return one(u"select REMAINMONEY from S_CustomInfo where CustomId = ?"_s, {customId}).toDouble();
    }
    double decMoney(const QString& no)
    {
        return one(u"select DecMoney from S_SaleMaster where SaleNo = ?"_s, {no}).toDouble();
    }
    // a reaches the log's CHARGEMONEY with its sign turned, and need goes into SALEMONEY: 30 and
    // 100 are logged as -30 and 100.
    Deduction deduction(int customId, const QString& no, double a, double need)
    {
        Deduction d;
        d.customId = customId;
        d.saleNo = no;
        d.amount = a;
        d.needMoney = need;
        d.userName = u"管理员"_s;
        d.remark = u"会员消费"_s;
        d.now = kMoneyNow;
        return d;
    }
};

// ---- receipts ----

TEST_F(SaleMoneyTest, ReceiptsSetTheReceivedAmountAndTheCompletionDate)
{
    addSale(u"S1"_s, 300);
    receipt(u"S1"_s, 100, kMoneyNow.addDays(-3));
    receipt(u"S1"_s, 50, kMoneyNow.addDays(-2));
    Header h = header(u"S1"_s);
    EXPECT_DOUBLE_EQ(h.received, 150);
    EXPECT_DOUBLE_EQ(h.open, 150);
    EXPECT_EQ(h.sendDate, QString());
    // the last receipt is dated before the second one: the latest date counts
    const int last = receipt(u"S1"_s, 150, kMoneyNow.addDays(-5));
    h = header(u"S1"_s);
    EXPECT_DOUBLE_EQ(h.received, 300);
    EXPECT_DOUBLE_EQ(h.open, 0);
    // The receipts are dated 3, 2 and 5 days back in the order of entry; the latest of these is 2
    // days back.
    EXPECT_EQ(h.sendDate, qv::db::toDbText(kMoneyNow.addDays(-2)));
    // changed to 149.99: a cent open again
    const Receipt loaded = *loadReceipt(db(), last);
    // changeReceipt wants the row as it was loaded beside the changed one, so the amount is
    // altered in a copy.
    Receipt r = loaded;
    r.money = 149.99;
    changeReceipt(db(), r, loaded);
    h = header(u"S1"_s);
    EXPECT_DOUBLE_EQ(h.received, 299.99);
    // In doubles 300 - 299.99 misses 0.01 by far more than EXPECT_DOUBLE_EQ tolerates, so the open
    // amount has to come out rounded.
    EXPECT_DOUBLE_EQ(h.open, 0.01);
    EXPECT_EQ(h.sendDate, QString());
}

TEST_F(SaleMoneyTest, TheHeaderAfterEachReceiptChangeWithAndWithoutACompletionDate)
{
    const QDateTime chosen = kMoneyNow.addDays(-10);
    // a sale of 200 saved as paid (one receipt of 200, its completion date chosen by
    // the user) and one saved unpaid go through the same changes
    for (const bool paidAtSave : {true, false}) {
        const QString no = paidAtSave ? u"P"_s : u"U"_s;
        addSale(no, 200, paidAtSave ? chosen : QDateTime());
        // This is what the receipts add up to before the changes: 200 for the paid sale, 0 for the
        // unpaid one. The expectations below are written relative to it.
        const double base = paidAtSave ? 200 : 0;
        // a receipt of 0 changes no amount: the stored completion date stays as it is
        receipt(no, 0, kMoneyNow.addDays(-1));
        Header h = header(no);
        EXPECT_DOUBLE_EQ(h.received, base) << no.toStdString();
        // The receipt of 0 is nine days younger than the chosen date, so a recomputed date would
        // show up here as yesterday.
        EXPECT_EQ(h.sendDate, paidAtSave ? qv::db::toDbText(chosen) : QString()) << no.toStdString();
        // a receipt of -50 opens 50 (of a paid sale) or lowers the received amount
        const int minus = receipt(no, -50, kMoneyNow.addDays(-1));
        h = header(no);
        EXPECT_DOUBLE_EQ(h.received, base - 50) << no.toStdString();
        // Paid: 200 - 150 leaves 50 open. Unpaid: 200 - (-50) leaves 250 open, so the received
        // amount may fall below zero and the open amount may exceed the total.
        EXPECT_DOUBLE_EQ(h.open, 200 - (base - 50)) << no.toStdString();
        EXPECT_EQ(h.sendDate, QString()) << no.toStdString();
        // deleting it again completes the paid sale at the latest receipt date
        deleteReceipt(db(), minus);
        h = header(no);
        EXPECT_DOUBLE_EQ(h.received, base) << no.toStdString();
        // The receipt of 0 is still there, dated yesterday, and is later than the receipt of 200
        // from ten days ago. It therefore supplies the date, and the one the user had chosen does
        // not come back.
        EXPECT_EQ(h.sendDate, paidAtSave ? qv::db::toDbText(kMoneyNow.addDays(-1)) : QString()) << no.toStdString();
        // the unpaid one is completed by a receipt of the rest
        if (!paidAtSave) {
            // A minute before now is later than yesterday's receipt of 0, so this receipt decides
            // the completion date.
            receipt(no, 200, kMoneyNow.addSecs(-60));
            h = header(no);
            EXPECT_DOUBLE_EQ(h.open, 0);
            EXPECT_EQ(h.sendDate, qv::db::toDbText(kMoneyNow.addSecs(-60)));
        }
    }
}

TEST_F(SaleMoneyTest, DeletingTheOnlyReceiptEmptiesTheCompletionDate)
{
    addSale(u"S1"_s, 300, kMoneyNow.addDays(-1));
    const int id = one(u"select RECIEVELISTID from S_RECIEVELIST where SaleNo = 'S1'"_s).toInt();
    deleteReceipt(db(), id);
    const Header h = header(u"S1"_s);
    // With no receipt left the sum has to count as 0, which puts the whole 300 back into the open
    // amount.
    EXPECT_DOUBLE_EQ(h.received, 0);
    EXPECT_DOUBLE_EQ(h.open, 300);
    EXPECT_EQ(h.sendDate, QString());
}

TEST_F(SaleMoneyTest, AReceiptOfASaleThatIsGoneStoresNothing)
{
    EXPECT_THROW(receipt(u"NONE"_s, 10, kMoneyNow), qv::db::DbError);
    EXPECT_EQ(one(u"select count(*) from S_RECIEVELIST"_s).toInt(), 0);
    // a failing header write takes the receipt back with it
    addSale(u"S1"_s, 100);
    // The trigger aborts any update of the sale header. SQLite's abort undoes only the failing
    // statement, so a receipt inserted before it disappears only if both writes share a
    // transaction that is rolled back.
    run(u"create trigger fail_sale before update on S_SaleMaster begin select raise(abort, 'locked'); end"_s);
    EXPECT_THROW(receipt(u"S1"_s, 10, kMoneyNow), qv::db::DbError);
    EXPECT_EQ(one(u"select count(*) from S_RECIEVELIST"_s).toInt(), 0);
}

// ---- fees ----

TEST_F(SaleMoneyTest, TheFeeSumFollowsThePayoutsOfTheSale)
{
    addSale(u"S1"_s, 100);
    addSale(u"S2"_s, 100);
    // Both parameters are QVariants because either column may be NULL: no amount, or an expense
    // that belongs to no sale.
    auto payout = [this](const QVariant& no, const QVariant& money) {
        return run(u"insert into S_PayoutList (PayoutName, PayoutMoney, SaleNo) values ('运费', ?, ?)"_s, {money, no})
            .lastInsertId()
            .toInt();
    };
    const int a = payout(u"S1"_s, 10.25);
    payout(u"S1"_s, 4.76);
    payout(u"S1"_s, QVariant()); // an empty amount counts as 0
    payout(u"S2"_s, 99);
    const int other = payout(QVariant(), 7); // an ordinary expense
    // The payouts were inserted by plain SQL, which leaves mrefDef2 alone, so the sum has to be
    // put there once. The later deletePayout calls are expected to renew it themselves.
    putSaleFees(db(), u"S1"_s);
    auto fees = [this](const char* no) {
        return one(u"select mrefDef2 from S_SaleMaster where SaleNo = ?"_s, {QString::fromLatin1(no)}).toDouble();
    };
    EXPECT_DOUBLE_EQ(fees("S1"), 15.01);
    // 10.25 + 4.76 + 0 = 15.01; the payout without an amount still counts as one of the three. The
    // 99 of the other sale and the loose 7 stay out.
    EXPECT_EQ(saleFeesText(loadSaleFees(db(), u"S1"_s)), u"费用(3笔15.01元)"_s);
    EXPECT_EQ(saleFeesText(loadSaleFees(db(), u"S9"_s)), u"费用(0笔0元)"_s);
    deletePayout(db(), a);
    EXPECT_DOUBLE_EQ(fees("S1"), 4.76);
    EXPECT_EQ(one(u"select coalesce(mrefDef2, -1) from S_SaleMaster where SaleNo = 'S2'"_s).toDouble(), -1);
    deletePayout(db(), other); // no sale: nothing else changes
    EXPECT_DOUBLE_EQ(fees("S1"), 4.76);
    // Deleting a payout that is already gone is reported as an error, not passed over.
    EXPECT_THROW(deletePayout(db(), a), qv::db::DbError);
}

// ---- the deduction ----

TEST_F(SaleMoneyTest, TheBalanceDecidesWhatMayBeDeducted)
{
    // remain is checked twice: as the value the call returns and as the balance stored afterwards.
    // For a refused deduction it equals the starting balance.
    struct Case {
        double balance, amount;
        bool done;
        double remain;
    };
    // The balance may reach exactly 0 but not go below: 50 - 50 passes and 50 - 50.01 is refused
    // over one cent. A negative amount pays in, so 0 - (-20) gives 20 even from an empty balance.
    for (const Case c : {Case{50, 80, false, 50}, Case{50, 50, true, 0}, Case{50, 50.01, false, 50},
                         Case{0, -20, true, 20}}) {
        const int customer = addCustomer(c.balance);
        const QString no = u"D%1"_s.arg(customer);
        addSale(no, c.amount, {}, customer);
        const DeductionResult r = deductFromBalance(db(), deduction(customer, no, c.amount, c.amount));
        // Too little money is an ordinary result with done() false, not an exception. It must
        // leave DecMoney at 0 and write no log row.
        EXPECT_EQ(r.done(), c.done) << c.amount;
        EXPECT_DOUBLE_EQ(r.remain, c.remain) << c.amount;
        EXPECT_DOUBLE_EQ(balance(customer), c.remain) << c.amount;
        EXPECT_DOUBLE_EQ(decMoney(no), c.done ? c.amount : 0) << c.amount;
        EXPECT_EQ(one(u"select count(*) from S_MONEYLOG2 where CUSTOMID = ?"_s, {customer}).toInt(), c.done ? 1 : 0);
    }
}

TEST_F(SaleMoneyTest, TwoDeductionsOfOneSaleLeaveTwoLogRows)
{
    const int customer = addCustomer(500);
    addSale(u"S1"_s, 100, {}, customer);
    EXPECT_TRUE(deductFromBalance(db(), deduction(customer, u"S1"_s, 30, 100)).done());
    const DeductionResult r = deductFromBalance(db(), deduction(customer, u"S1"_s, 70, 70));
    EXPECT_TRUE(r.done());
    // decMoney in the result is the running total of the sale, 30 + 70, not the amount of this
    // call.
    EXPECT_DOUBLE_EQ(r.decMoney, 100);
    EXPECT_DOUBLE_EQ(decMoney(u"S1"_s), 100);
    EXPECT_DOUBLE_EQ(balance(customer), 400);
    QSqlQuery q = run(u"select LOGFLAG, CUSTOMID, USERNAME, CHARGETYPE, CHARGEMONEY, REMARK, SALENO, SALEMONEY, "
                      u"CHARGEBONUS, LOGTIME from S_MONEYLOG2 order by MONEYLOGID"_s);
    for (const auto& [charge, sale] : {std::pair{-30.0, 100.0}, std::pair{-70.0, 70.0}}) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 2);
        EXPECT_EQ(q.value(1).toInt(), customer);
        EXPECT_EQ(q.value(2).toString(), u"管理员"_s);
        EXPECT_EQ(q.value(3).toString(), u"扣款"_s);
        EXPECT_DOUBLE_EQ(q.value(4).toDouble(), charge);
        EXPECT_EQ(q.value(5).toString(), u"会员消费"_s);
        EXPECT_EQ(q.value(6).toString(), u"S1"_s);
        EXPECT_DOUBLE_EQ(q.value(7).toDouble(), sale);
        EXPECT_TRUE(q.value(8).isNull());
        EXPECT_EQ(q.value(9).toString(), qv::db::toDbText(kMoneyNow));
    }
    EXPECT_FALSE(q.next());
}

TEST_F(SaleMoneyTest, ANullBalanceCountsAsZeroAndAMissingRowStoresNothing)
{
    const int customer = addCustomer(QVariant());
    addSale(u"S1"_s, -15, {}, customer);
    // storedBalance separates two cases: a NULL balance reads as 0, and a customer without a row
    // gives nullopt, as the last check shows.
    EXPECT_EQ(storedBalance(db(), customer), std::optional<double>(0));
    EXPECT_TRUE(deductFromBalance(db(), deduction(customer, u"S1"_s, -15, -15)).done());
    EXPECT_DOUBLE_EQ(balance(customer), 15);
    // The balance of 15 would cover the 5, so it is the missing sale that makes this fail. The
    // balance must still be 15 afterwards.
    EXPECT_THROW(deductFromBalance(db(), deduction(customer, u"GONE"_s, 5, 5)), qv::db::DbError);
    EXPECT_THROW(deductFromBalance(db(), deduction(customer + 100, u"S1"_s, 5, 5)), qv::db::DbError);
    EXPECT_DOUBLE_EQ(balance(customer), 15);
    EXPECT_EQ(one(u"select count(*) from S_MONEYLOG2"_s).toInt(), 1);
    EXPECT_EQ(storedBalance(db(), customer + 100), std::nullopt);
}

TEST_F(SaleMoneyTest, TwoConnectionsDeductingAtOnceCannotOverdraw)
{
    // 50 covers one deduction of 30 but not two. If both read 50 before either wrote, both would
    // pass.
    const int customer = addCustomer(50);
    addSale(u"A"_s, 30, {}, customer);
    addSale(u"B"_s, 30, {}, customer);
    // Each thread opens the file under a connection name of its own, because Qt allows a
    // connection to be used only in the thread that created it.
    const QString file = path(u"MassNote.mdb"_s);
    std::latch ready(2);
    std::optional<DeductionResult> results[2];
    QString errors[2];
    // Each thread writes only to its own index of results and errors, and the arrays are read
    // after both joins, so no lock is needed.
    auto counter = [&](int i) {
        const QString name = u"counter%1"_s.arg(i);
        {
            QString error;
            if (!qv::db::openExisting(name, file, &error)) {
                errors[i] = error;
                // The other thread waits for two arrivals; without this count it would hang for
                // good.
                ready.count_down();
                return;
            }
            // This copy lives in the inner block so that it is gone before removeDatabase, which
            // must not run while a connection object is still in use.
            const QSqlDatabase c = QSqlDatabase::database(name);
            ready.arrive_and_wait();
            try {
                results[i] = deductFromBalance(c, deduction(customer, i == 0 ? u"A"_s : u"B"_s, 30, 30));
            } catch (const qv::db::DbError& e) {
                // An exception that left the thread function would end the whole test program.
                errors[i] = e.text();
            }
            QSqlDatabase::database(name).close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    std::thread a(counter, 0), b(counter, 1);
    a.join();
    b.join();
    // A lock conflict reported as a DbError fails the test here: the slower connection has to come
    // back with a refusal, not with an error.
    ASSERT_TRUE(errors[0].isEmpty() && errors[1].isEmpty()) << errors[0].toStdString() << errors[1].toStdString();
    ASSERT_TRUE(results[0] && results[1]);
    EXPECT_NE(results[0]->done(), results[1]->done()); // one of them is told "余额不够！"
    EXPECT_DOUBLE_EQ(balance(customer), 20);
    EXPECT_EQ(one(u"select count(*) from S_MONEYLOG2"_s).toInt(), 1);
    // Which sale wins depends on timing, so only the sum is fixed: 30 + 0.
    EXPECT_DOUBLE_EQ(decMoney(u"A"_s) + decMoney(u"B"_s), 30);
}

} // namespace
