// The rules of a saved stock-in bill: a line added, changed or deleted moves the goods'
// stock and puts the bill's totals right from its stored lines; a payment added,
// changed or deleted puts the paid amount and date right from the stored payments;
// every write rolls back whole when the header cannot be written; the header change
// writes only what it unlocks.
#include "BuyBillRules.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "SecondCounter.h"
#include "UserSettings.h"

using namespace Qt::StringLiterals;
using namespace qv::goods;

namespace {

// Writes to a saved stock-in bill through the line, payment and header rules and reads back what
// the database then holds. Each test puts its starting bill in by plain SQL, calls the rules, and
// compares header, lines, payments and goods with numbers worked out by hand. The goods row made
// in SetUp is shared by the bill's lines, so its stock and prices show what a line write did. The
// clock stands at this moment, which lets a paid date set to "now" be compared exactly.
const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 30, 0));

// The base SetUp has to run first, because db() gets its connection through dm. The helpers insert
// or load rows without checks of their own, so a test sees the effect of the rules alone.
class BuyBillRulesTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(kNow);
        // The starting prices 5 and 6 differ from the 7 and 10 that entry() usually brings, so a
        // test can tell whether a line write replaced them. A line's price goes to LastPrice and
        // its cost to BuyNowPrice.
        goods = qv::db::run(db(), u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, BuyNowPrice, "
                                  u"LastPrice) values (1, 'A1', '可乐', 50, 5, 6)"_s)
                    .lastInsertId()
                    .toInt();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // A saved bill with one line of quantity 10 at price 10 (100.00); paid: with its
    // payment of the whole total, as a new bill saves it.
    int addBill(const QString& no, bool paid)
    {
        // These inserts bypass the rules, so the goods' stock does not move: the 50 from SetUp
        // counts as already holding this line's 10. Deleting the line therefore leaves 40.
        qv::db::run(db(),
                    u"insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, StrDef1, StrDef2, NOTPAY, PAYMONEY) "
                    u"values (?, '2026-12-01 09:00:00', 100, '0.00', ?, ?, ?)"_s,
                    {no, paid ? u"2026-12-01 9:00:00"_s : u""_s, paid ? 0.0 : 100.0, paid ? 100.0 : 0.0});
        // The payment row has to back the header's 100, because a later payment write sums the
        // stored rows again. Without it, such a write would lose the first 100.
        if (paid)
            qv::db::run(db(), u"insert into S_BUYPAYLIST (BUYNO, BUYPAYDATE, BUYPAYMONEY) values (?, ?, 100)"_s,
                        {no, u"2026-12-01 09:00:00"_s});
        // The result is the id of the line, which the line calls need; the bill itself is
        // addressed by its number.
        return qv::db::run(db(),
                           u"insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, BuySlaveMoney) "
                           u"values (?, ?, 10, 10, 100)"_s,
                           {no, goods})
            .lastInsertId()
            .toInt();
    }
    QVariant goodsValue(const QString& column) const
    {
        // A column name cannot be a bound value, so it is joined into the statement; the goods id
        // is bound.
        return qv::db::scalar(db(), u"select "_s + column + u" from S_GoodsLib where GoodsLibId = ?"_s, {goods});
    }
    // value() throws on an empty result, so a bill that cannot be loaded fails the test here
    // instead of being compared as zeros.
    BuyBillHeader bill(const QString& no) const { return loadBuyBill(db(), no).value(); }
    int lineCount() const { return qv::db::scalar(db(), u"select count(*) from S_BuySlave"_s).toInt(); }
    BuyLineEntry entry(double amount, double price, std::optional<double> cost = 7.0) const
    {
        BuyLineEntry e;
        e.goodsLibId = goods;
        e.amount = amount;
        e.price = price;
        e.cost = cost;
        return e;
    }
    // The line editor's save: the line loaded now, then changed to e.
    void changeLine(int line, const BuyLineEntry& e) const
    {
        // The state before the change is read fresh from the row, so it agrees with what is stored
        // when the change is made. A line id that cannot be loaded throws at value().
        changeBuyLine(db(), line, buyLineEntryOf(loadBuyLine(db(), line).value()), e);
    }
    BuyPayment payment(const QString& no, double money, const QDateTime& at) const
    {
        BuyPayment p;
        p.buyNo = no;
        p.money = money;
        p.date = at;
        p.operatorName = u"张三"_s;
        return p;
    }
    int goods = -1;
};

// Stock moves by the new quantity less the stored 10: 7 gives 50 - 3 = 47, 12 gives 50 + 2 = 52,
// and 10 leaves it at 50.
TEST_F(BuyBillRulesTest, AChangedLineMovesTheStockByTheDifference)
{
    struct Case {
        double quantity;
        double stock;
    } cases[] = {{7, 47}, {12, 52}, {10, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        // Every case starts from the same rows. A line left from the case before would carry the
        // same bill number and be summed into the total, and the moved stock would shift the
        // expected numbers.
        qv::db::run(db(), u"delete from S_BuySlave"_s);
        qv::db::run(db(), u"delete from S_BuyMaster"_s);
        qv::db::run(db(), u"update S_GoodsLib set GoodsStock = 50, LastPrice = 6, BuyNowPrice = 5"_s);
        const int line = addBill(u"202612010001"_s, false);
        changeLine(line, entry(c.quantity, 10)); // the price as it was
        EXPECT_DOUBLE_EQ(goodsValue(u"GoodsStock"_s).toDouble(), c.stock);
        // the purchase and cost prices become the editor's, also when unchanged
        EXPECT_DOUBLE_EQ(goodsValue(u"LastPrice"_s).toDouble(), 10);
        EXPECT_DOUBLE_EQ(goodsValue(u"BuyNowPrice"_s).toDouble(), 7);
        const auto b = bill(u"202612010001"_s);
        EXPECT_DOUBLE_EQ(b.buyMoney, c.quantity * 10);
        EXPECT_DOUBLE_EQ(b.notPay, c.quantity * 10);
        EXPECT_TRUE(b.paidDate.isEmpty());
    }
}

// The line editor's numbers (a text that is no number reaches the rules as NaN):
// refused with the field's name before the save and by the save; nothing stored.
TEST_F(BuyBillRulesTest, NumbersNoBoxCanShowAreRefused)
{
    const int line = addBill(u"202612010001"_s, false);
    // The expected field is the first one at fault: with 1e308 twice the quantity is named, not
    // the price. In the last case 1e7 passes as quantity and as price, and it is their product of
    // 1e14 that is refused.
    const struct {
        const char* what;
        BuyLineEntry e;
        QString field;
    } cases[] = {
        {"1e308 x 1e308", entry(1e308, 1e308), u"入库数量"_s},
        {"a quantity of 1e15", entry(1e15, 1), u"入库数量"_s},
        {"NaN text as the price", entry(2, qQNaN()), u"进货单价"_s},
        {"1e999 as the cost", entry(1, 1, qInf()), u"成本单价"_s},
        {"an amount beyond the boxes", entry(1e7, 1e7), u"入库金额"_s},
    };
    // A dump of the database is compared, not single columns, so a stray write to stock, header or
    // lines by one of the refused calls would show.
    const QString before = qvtest::dumpOf(db());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fault = buyLineEntryFault(c.e);
        ASSERT_TRUE(fault.has_value());
        EXPECT_TRUE(fault->startsWith(c.field)) << fault->toStdString();
        EXPECT_THROW(changeLine(line, c.e), qv::db::DbError);
        EXPECT_THROW(appendBuyLine(db(), u"202612010001"_s, c.e), qv::db::DbError);
    }
    EXPECT_EQ(qvtest::dumpOf(db()), before);
    // a line within bounds that takes the bill's total beyond them: rolled back whole
    EXPECT_FALSE(buyLineEntryFault(entry(100000, 9000000)).has_value());
    // This line comes to 900000000000 and brings the bill to 900000000100, which is still
    // accepted. The same line again would make 1800000000100, and that is refused by the total,
    // not by the line.
    appendBuyLine(db(), u"202612010001"_s, entry(100000, 9000000));
    const QString withOne = qvtest::dumpOf(db());
    try {
        // The message has to name the total, so the exception is caught and read; ADD_FAILURE
        // covers the case where nothing is thrown.
        appendBuyLine(db(), u"202612010001"_s, entry(100000, 9000000));
        ADD_FAILURE() << "added";
    } catch (const qv::db::DbError& e) {
        EXPECT_TRUE(e.text().contains(u"总金额"_s)) << e.text().toStdString();
    }
    // The comparison is with the dump taken after the first large line, since that line stays
    // stored.
    EXPECT_EQ(qvtest::dumpOf(db()), withOne);
}

// The bill of 100 gains 5 x 10 = 50: total 150, paid still 100, open 50. As something is open
// again, the paid date is cleared.
TEST_F(BuyBillRulesTest, ALineAddedToAPaidBillOpensItAgain)
{
    addBill(u"202612010001"_s, true);
    BuyLineEntry e = entry(5, 10);
    e.priceFormat = u"0.0000"_s;
    e.size = u"330ml"_s;
    e.remark = u"补货"_s;
    const int id = appendBuyLine(db(), u"202612010001"_s, e);
    const auto b = bill(u"202612010001"_s);
    EXPECT_DOUBLE_EQ(b.buyMoney, 150);
    EXPECT_DOUBLE_EQ(b.payMoney, 100);
    EXPECT_DOUBLE_EQ(b.notPay, 50);
    EXPECT_TRUE(b.paidDate.isEmpty());
    EXPECT_EQ(b.priceFormat, u"0.0000"_s); // widened
    EXPECT_DOUBLE_EQ(goodsValue(u"GoodsStock"_s).toDouble(), 55);
    const auto l = loadBuyLine(db(), id).value();
    EXPECT_EQ(l.buyNo, u"202612010001"_s);
    EXPECT_DOUBLE_EQ(l.money.toDouble(), 50);
    EXPECT_EQ(l.remark, u"补货"_s);
    // StrDef1 of a line holds the size, while StrDef1 of the header, as addBill fills it, holds
    // the price format.
    EXPECT_EQ(qv::db::scalar(db(), u"select StrDef1 from S_BuySlave where BuySlaveID = ?"_s, {id}).toString(),
              u"330ml"_s);
    // a narrower format never narrows the bill's
    appendBuyLine(db(), u"202612010001"_s, entry(1, 1));
    EXPECT_EQ(bill(u"202612010001"_s).priceFormat, u"0.0000"_s);
}

TEST_F(BuyBillRulesTest, TheTotalComesFromTheStoredLinesAndSettlesThePaidDate)
{
    // an unpaid bill whose header says 80 with 100 paid: a change that brings the lines
    // to what was paid sets the paid date to now
    const int line = addBill(u"202612010001"_s, false);
    // The header is made to disagree with its line of 100. After the change the total is 9 x 10 =
    // 90 from the lines; moving the old 80 by the difference would give 70. No payment row exists,
    // so the paid 90 comes from the header, and 90 - 90 leaves nothing open.
    qv::db::run(db(), u"update S_BuyMaster set BuyMoney = 80, PAYMONEY = 90, NOTPAY = -10"_s);
    changeLine(line, entry(9, 10));
    const auto b = bill(u"202612010001"_s);
    EXPECT_DOUBLE_EQ(b.buyMoney, 90);
    EXPECT_DOUBLE_EQ(b.notPay, 0);
    EXPECT_EQ(b.paidDate, qv::db::toDbText(kNow));
}

// With no line left the total is 0 against 100 paid, so the open amount is -100. That is not zero,
// so the paid date goes even though nothing is owed. Deleting the same line again throws.
TEST_F(BuyBillRulesTest, DeletingTheLastLineOfAPaidBill)
{
    const int line = addBill(u"202612010001"_s, true);
    deleteBuyLine(db(), line);
    EXPECT_EQ(lineCount(), 0);
    const auto b = bill(u"202612010001"_s);
    EXPECT_DOUBLE_EQ(b.buyMoney, 0);
    EXPECT_DOUBLE_EQ(b.payMoney, 100);
    EXPECT_DOUBLE_EQ(b.notPay, -100);
    EXPECT_TRUE(b.paidDate.isEmpty());
    EXPECT_DOUBLE_EQ(goodsValue(u"GoodsStock"_s).toDouble(), 40);
    EXPECT_DOUBLE_EQ(goodsValue(u"LastPrice"_s).toDouble(), 6); // not restored
    EXPECT_DOUBLE_EQ(goodsValue(u"BuyNowPrice"_s).toDouble(), 5);
    EXPECT_THROW(deleteBuyLine(db(), line), qv::db::DbError); // gone
}

// Each write touches other rows besides the header, so a failing header update has to take those
// back too: the line, the stock, both prices and the payment.
TEST_F(BuyBillRulesTest, AFailingHeaderWriteStoresNothing)
{
    struct Case {
        const char* what;
        // The line id is a parameter because this table is built before the bill is inserted.
        std::function<void(BuyBillRulesTest*, int line)> write;
    } cases[] = {
        {"add a line", [](BuyBillRulesTest* t, int) { appendBuyLine(t->db(), u"202612010001"_s, t->entry(5, 8)); }},
        {"change a line", [](BuyBillRulesTest* t, int line) { t->changeLine(line, t->entry(3, 8)); }},
        {"delete a line", [](BuyBillRulesTest* t, int line) { deleteBuyLine(t->db(), line); }},
        {"add a payment",
         [](BuyBillRulesTest* t, int) { addBuyPayment(t->db(), t->payment(u"202612010001"_s, 40, kNow)); }},
    };
    const int line = addBill(u"202612010001"_s, false);
    // SQLite's abort undoes just the failing statement and leaves an open transaction open, so the
    // earlier writes vanish only if the rules roll back themselves. The trigger fires on updates,
    // not on inserts.
    qv::db::run(db(), u"create trigger fail_header before update on S_BuyMaster "
                      u"begin select raise(abort, 'header write failed'); end"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.write(this, line);
            ADD_FAILURE() << "no failure";
        } catch (const qv::db::DbError& e) {
            EXPECT_TRUE(e.text().contains(u"header write failed"_s)) << e.text().toStdString();
        }
        // All cases share one bill. Since each must leave it as it was, anything left behind by
        // one case would also upset the next.
        EXPECT_EQ(lineCount(), 1);
        EXPECT_DOUBLE_EQ(qv::db::scalar(db(), u"select BuySlaveAmount from S_BuySlave"_s).toDouble(), 10);
        EXPECT_DOUBLE_EQ(goodsValue(u"GoodsStock"_s).toDouble(), 50);
        EXPECT_DOUBLE_EQ(goodsValue(u"LastPrice"_s).toDouble(), 6);
        EXPECT_DOUBLE_EQ(goodsValue(u"BuyNowPrice"_s).toDouble(), 5);
        EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_BUYPAYLIST"_s).toInt(), 0);
        const auto b = bill(u"202612010001"_s);
        EXPECT_DOUBLE_EQ(b.buyMoney, 100);
        EXPECT_DOUBLE_EQ(b.notPay, 100);
        // A transaction left open would make the next case nest inside it, and its writes would
        // not be final.
        EXPECT_EQ(qv::db::Transaction::depth(db()), 0);
    }
}

// Payments of 30 and 70 settle the bill of 100. Deleting the first leaves 70 paid and 30 open,
// deleting the second 30 paid and 70 open.
TEST_F(BuyBillRulesTest, PaymentsSettleTheBillAndADeleteOpensItAgain)
{
    const QDateTime first(QDate(2026, 12, 2), QTime(8, 0, 0)), second(QDate(2026, 12, 3), QTime(16, 45, 30));
    struct Case {
        int deleted; // 0: the first payment, 1: the second
        double open;
    } cases[] = {{0, 30}, {1, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        qv::db::run(db(), u"delete from S_BuyMaster"_s);
        qv::db::run(db(), u"delete from S_BUYPAYLIST"_s);
        addBill(u"202612010001"_s, false);
        const int ids[] = {addBuyPayment(db(), payment(u"202612010001"_s, 30, first)),
                           addBuyPayment(db(), payment(u"202612010001"_s, 70, second))};
        auto b = bill(u"202612010001"_s);
        EXPECT_DOUBLE_EQ(b.payMoney, 100);
        EXPECT_DOUBLE_EQ(b.notPay, 0);
        // A bill settled by payments takes its paid date from a payment; one settled by a line
        // change takes the clock's time.
        EXPECT_EQ(b.paidDate, qv::db::toDbText(second)); // the later payment's
        const auto list = loadBuyPayments(db(), u"202612010001"_s);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].date, second); // latest first
        EXPECT_EQ(list[0].operatorName, u"张三"_s);
        deleteBuyPayment(db(), ids[c.deleted]);
        b = bill(u"202612010001"_s);
        EXPECT_DOUBLE_EQ(b.payMoney, 100 - c.open);
        EXPECT_DOUBLE_EQ(b.notPay, c.open);
        EXPECT_TRUE(b.paidDate.isEmpty());
    }
}

TEST_F(BuyBillRulesTest, PaymentsOfAnyAmountAndTheirChange)
{
    addBill(u"202612010001"_s, false);
    BuyPayment empty = payment(u"202612010001"_s, 0, kNow);
    // A payment without an amount is stored as null and counts as 0 in the sum, so the bill stays
    // 100 open.
    empty.money = QVariant(); // no amount at all
    const int id = addBuyPayment(db(), empty);
    auto b = bill(u"202612010001"_s);
    EXPECT_DOUBLE_EQ(b.payMoney, 0);
    EXPECT_DOUBLE_EQ(b.notPay, 100);
    BuyPayment p = loadBuyPayment(db(), id).value();
    EXPECT_TRUE(p.money.isNull());
    const BuyPayment loaded = p;
    p.money = 120.0; // more than the bill: it owes -20 and is not paid
    p.memo = u"多付"_s;
    changeBuyPayment(db(), p, loaded);
    b = bill(u"202612010001"_s);
    EXPECT_DOUBLE_EQ(b.payMoney, 120);
    EXPECT_DOUBLE_EQ(b.notPay, -20);
    EXPECT_TRUE(b.paidDate.isEmpty());
    EXPECT_EQ(loadBuyPayment(db(), id)->memo, u"多付"_s);
    // The next change starts from the row as just stored, so a copy is kept before p is altered.
    // The negative amount then raises the debt: 100 - (-5) = 105.
    const BuyPayment changed = p;
    p.money = -5.0;
    changeBuyPayment(db(), p, changed);
    EXPECT_DOUBLE_EQ(bill(u"202612010001"_s).notPay, 105);
}

// A payment stored in the older date form ("2026-12-01 9:00:00", as a paid bill once
// wrote it) is not taken for one another counter changed: its date and amount change.
TEST_F(BuyBillRulesTest, APaymentDatedInTheOlderFormChanges)
{
    addBill(u"202612010001"_s, true);
    const int id = qv::db::scalar(db(), u"select BUYPAYLISTID from S_BUYPAYLIST"_s).toInt();
    // addBill stores the hour with two digits, so the older form is put in by hand. Loading has to
    // read it as the same moment, and the change writes the padded form back.
    qv::db::run(db(), u"update S_BUYPAYLIST set BUYPAYDATE = '2026-12-01 9:00:00' where BUYPAYLISTID = ?"_s, {id});
    const BuyPayment loaded = loadBuyPayment(db(), id).value();
    EXPECT_EQ(loaded.date, QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    BuyPayment p = loaded;
    p.date = QDateTime(QDate(2026, 12, 2), QTime(8, 5, 1));
    p.money = 60.0;
    changeBuyPayment(db(), p, loaded);
    EXPECT_EQ(qv::db::scalar(db(), u"select BUYPAYDATE from S_BUYPAYLIST where BUYPAYLISTID = ?"_s, {id}).toString(),
              u"2026-12-02 08:05:01"_s);
    EXPECT_DOUBLE_EQ(bill(u"202612010001"_s).notPay, 40);
}

TEST_F(BuyBillRulesTest, TheHeaderChangeKeepsAPaymentMadeMeanwhile)
{
    addBill(u"202612010001"_s, false);
    // This copy still says 0 paid and 100 open. If the header save wrote those fields, the payment
    // made below would be lost from the bill.
    const auto shown = bill(u"202612010001"_s); // the window shows the bill
    // another counter pays the bill in the meantime
    QString error;
    ASSERT_TRUE(qv::db::openFile(u"counter2"_s, path(u"MassNote.mdb"_s), false, &error)) << error.toStdString();
    {
        // The handle lives in its own block because Qt wants no QSqlDatabase object in use when
        // removeDatabase drops the connection.
        auto other = QSqlDatabase::database(u"counter2"_s, false);
        addBuyPayment(other, payment(u"202612010001"_s, 100, kNow));
        other.close();
    }
    QSqlDatabase::removeDatabase(u"counter2"_s);
    const QDateTime date(QDate(2026, 12, 5), QTime(11, 0, 0));
    auto edited = shown;
    edited.buyDate = date;
    edited.providerId = 7;
    edited.subject = u"新摘要"_s;
    edited.remark = u"新备注"_s;
    EXPECT_TRUE(saveBuyBillHeader(db(), shown.buyNo, shown, edited));
    const auto b = bill(u"202612010001"_s);
    EXPECT_EQ(b.buyDate, date);
    EXPECT_EQ(b.providerId, 7);
    EXPECT_EQ(b.subject, u"新摘要"_s);
    EXPECT_EQ(b.remark, u"新备注"_s);
    EXPECT_DOUBLE_EQ(b.payMoney, 100);
    EXPECT_DOUBLE_EQ(b.notPay, 0);
    EXPECT_EQ(b.paidDate, qv::db::toDbText(kNow));
    // An unknown bill number is reported by false, not by an exception.
    EXPECT_FALSE(saveBuyBillHeader(db(), u"999"_s, shown, edited));
}

} // namespace
