// The stock-in bill list, line search and totals below their windows: the
// statements of one filter (exact text matches, day bounds, the provider limit,
// the unpaid bills), the delete with its stock effect, set paid once from two
// counters, and the date-range periods.
#include "BuyListRules.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateRange.h"
#include "Db.h"

#include <QSqlQuery>
#include <QThread>
#include <atomic>

using namespace Qt::StringLiterals;
using namespace qv::goods;
using qv::BuyFilter;

namespace {

// Checks what the bill list, line search and totals find for a filter, and what deleting a bill or
// setting it paid leaves in the tables. A BuyFilter becomes a BuyQuery, a statement with its bound
// values, which column() wraps to read one field in a fixed order. Rows are inserted directly, so
// stock, open amounts and lines agree only as far as a test makes them. SetUp adds two providers,
// and a provider or goods id without a row stands for a deleted one. The date periods at the end
// are worked out without the database.
class BuyListRulesTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Set-paid takes its date from the program clock in these tests, so fixing it makes the
        // stored date 2026-12-14 on whatever day they run.
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(10, 30, 0)));
        provA = addProvider(u"甲供应"_s);
        provB = addProvider(u"乙供应"_s);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int addProvider(const QString& name)
    {
        return qv::db::run(db(), u"insert into S_GoodsProvider (GProviderName) values (?)"_s, {name})
            .lastInsertId()
            .toInt();
    }
    // The stock is a QVariant so that a test can store null, which differs from 0 in SQL
    // arithmetic. The size goes to StrDef1.
    int addGoods(const QString& no, const QString& name, const QVariant& stock = 0, const QString& size = {})
    {
        return qv::db::run(db(),
                           u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, StrDef1) "
                           u"values (1, ?, ?, ?, ?)"_s,
                           {no, name, stock, size})
            .lastInsertId()
            .toInt();
    }
    // StrDef2 holds the paid date, and its default of null means an unpaid bill. PAYMONEY starts
    // at 0 here, and addPayment does not raise it.
    void addBill(const QString& no, int provider, const QString& date = u"2026-12-01 09:00:00"_s,
                 const QVariant& paidDate = QVariant(), const QVariant& notPay = 0, const QString& remark = {},
                 double money = 0)
    {
        qv::db::run(db(),
                    u"insert into S_BuyMaster (BuyNo, GProviderID, BuyDate, StrDef2, NOTPAY, PAYMONEY, BuyRemark, "
                    u"BuyMoney) values (?, ?, ?, ?, ?, 0, ?, ?)"_s,
                    {no, provider, date, paidDate, notPay, remark, money});
    }
    // The goods' stock is left alone, so a test gives the stock it wants before the delete takes
    // the lines' amounts off.
    void addLine(const QString& no, int goods, double amount, double money = 0)
    {
        qv::db::run(db(),
                    u"insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlaveMoney) values (?, ?, ?, ?)"_s,
                    {no, goods, amount, money});
    }
    void addPayment(const QString& no, double money)
    {
        qv::db::run(db(), u"insert into S_BUYPAYLIST (BUYNO, BUYPAYMONEY) values (?, ?)"_s, {no, money});
    }
    // A column of every row the query gives, in the order given by orderBy.
    QStringList column(const BuyQuery& q, const QString& field, const QString& orderBy) const
    {
        QStringList out;
        // The query stands as a subselect, so its bound values still fit while the outer statement
        // picks the field and sets the order. Without an order by, SQL promises no row order and
        // the list comparisons could fail by chance.
        QSqlQuery r = qv::db::run(db(), u"select "_s + field + u" from ("_s + q.sql + u") order by "_s + orderBy,
                                  q.params);
        while (r.next())
            out << r.value(0).toString();
        return out;
    }
    QVariant scalar(const QString& sql, const QVariantList& params = {}) const
    {
        return qv::db::scalar(db(), sql, params);
    }
    // These hold no valid id until SetUp stores the inserted ones.
    int provA = -1, provB = -1;
};

TEST_F(BuyListRulesTest, DeletingABillLowersTheStockBelowZeroAndRemovesItsPayments)
{
    const int g = addGoods(u"G1"_s, u"螺丝"_s, 4);
    // A null stock has to count as 0 when the bill goes: 0 - 3 = -3. Plain SQL subtraction from
    // null would leave null.
    const int h = addGoods(u"G2"_s, u"螺母"_s, QVariant());
    addBill(u"202612010001"_s, provA);
    addLine(u"202612010001"_s, g, 10);
    // Two lines of the same goods in one bill must both come off: 4 - 10 - 2.5 = -8.5. Taking one
    // line per goods would give -6 or 1.5.
    addLine(u"202612010001"_s, g, 2.5);
    addLine(u"202612010001"_s, h, 3);
    addPayment(u"202612010001"_s, 5);
    addPayment(u"202612010001"_s, 7);
    // A second bill with the same goods shows that the delete keeps to its own number: this bill,
    // its line and its payment have no part in the result.
    addBill(u"202612010002"_s, provA);
    addLine(u"202612010002"_s, g, 1);
    addPayment(u"202612010002"_s, 1);

    ASSERT_TRUE(deleteBuyBill(db(), u"202612010001"_s));
    EXPECT_DOUBLE_EQ(scalar(u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {g}).toDouble(), -8.5);
    EXPECT_DOUBLE_EQ(scalar(u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {h}).toDouble(), -3);
    EXPECT_EQ(scalar(u"select count(*) from S_BuyMaster"_s).toInt(), 1);
    EXPECT_EQ(scalar(u"select count(*) from S_BuySlave where BuyNo = '202612010001'"_s).toInt(), 0);
    EXPECT_EQ(scalar(u"select count(*) from S_BUYPAYLIST where BUYNO = '202612010001'"_s).toInt(), 0);
    EXPECT_EQ(scalar(u"select count(*) from S_BUYPAYLIST"_s).toInt(), 1);

    // deleted meanwhile on another counter: nothing more happens
    EXPECT_FALSE(deleteBuyBill(db(), u"202612010001"_s));
    // A second delete that took the lines' amounts off again would lower the stock to -21.
    EXPECT_DOUBLE_EQ(scalar(u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {g}).toDouble(), -8.5);
}

TEST_F(BuyListRulesTest, SetPaidDatesTheBillTodayAndWritesOnePaymentOfTheOpenAmount)
{
    addBill(u"B1"_s, provA, u"2026-12-01 09:00:00"_s, QVariant(), 123.45);
    // The amount goes through openAmount as the user would be shown it, and the same value is
    // handed to the set-paid call, which compares it with the stored one.
    const double a = openAmount(scalar(u"select NOTPAY from S_BuyMaster where BuyNo = 'B1'"_s));
    EXPECT_DOUBLE_EQ(a, 123.45);
    EXPECT_EQ(setPaidQuestion(a), u"确定要将该入库单设置为已付款吗？\r\n\r\n付款：123.45"_s);
    // A whole amount is shown without decimals.
    EXPECT_EQ(setPaidQuestion(20), u"确定要将该入库单设置为已付款吗？\r\n\r\n付款：20"_s);

    ASSERT_EQ(setBuyBillPaid(db(), u"B1"_s, a, u"王五"_s, qv::Clock::today()), PaidOutcome::Paid);
    QSqlQuery q = qv::db::run(db(), u"select StrDef2, NOTPAY, PAYMONEY from S_BuyMaster where BuyNo = 'B1'"_s);
    ASSERT_TRUE(q.next());
    // The header keeps the bare day, while the payment row stores the same day with a midnight
    // time.
    EXPECT_EQ(q.value(0).toString(), u"2026-12-14"_s);
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 0);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 123.45);
    QSqlQuery p = qv::db::run(db(), u"select BUYPAYDATE, BUYPAYMONEY, BUYPAYDEF1 from S_BUYPAYLIST"_s);
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.value(0).toString(), u"2026-12-14 00:00:00"_s);
    EXPECT_DOUBLE_EQ(p.value(1).toDouble(), 123.45);
    EXPECT_EQ(p.value(2).toString(), u"王五"_s);
    EXPECT_FALSE(p.next());

    // a bill is paid once
    EXPECT_EQ(setBuyBillPaid(db(), u"B1"_s, a, u"王五"_s, qv::Clock::today()), PaidOutcome::Stale);
    EXPECT_EQ(scalar(u"select count(*) from S_BUYPAYLIST"_s).toInt(), 1);
}

// The set-paid call has to find the bill both undated and with the open amount the user saw. In
// the last case the amounts agree at 50 and the paid date alone stops it.
TEST_F(BuyListRulesTest, SetPaidWritesNothingWhenTheShownAmountIsStale)
{
    struct Case {
        const char* name;
        QVariant paidDate;
        QVariant notPay;
        double shown;
    };
    const Case cases[] = {
        {"paid meanwhile", u"2026-12-13"_s, 0.0, 50.0},
        {"open amount changed meanwhile", QVariant(), 80.0, 50.0},
        {"paid but amount still open", u"2026-12-13"_s, 50.0, 50.0},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each case gets a bill of its own, so the payment count at the end covers them all at
        // once.
        const QString no = u"S"_s + QString::number(++i);
        addBill(no, provA, u"2026-12-01 09:00:00"_s, c.paidDate, c.notPay);
        EXPECT_EQ(setBuyBillPaid(db(), no, c.shown, u"u"_s, qv::Clock::today()), PaidOutcome::Stale) << c.name;
        EXPECT_EQ(scalar(u"select coalesce(PAYMONEY, 0) from S_BuyMaster where BuyNo = ?"_s, {no}).toDouble(), 0)
            << c.name;
    }
    // A bill that no longer exists gives the same outcome as a changed one, even with a shown
    // amount of 0.
    EXPECT_EQ(setBuyBillPaid(db(), u"gone"_s, 0, u"u"_s, qv::Clock::today()), PaidOutcome::Stale);
    EXPECT_EQ(scalar(u"select count(*) from S_BUYPAYLIST"_s).toInt(), 0);
}

TEST_F(BuyListRulesTest, SetPaidFromTwoConnectionsAtOnceRaisesThePaidAmountOnce)
{
    addBill(u"B1"_s, provA, u"2026-12-01 09:00:00"_s, QVariant(), 99.9);
    const QString file = dm->databaseFile();
    // Both threads count themselves in here and wait for each other, so that neither pays before
    // the other has its connection open.
    std::atomic<int> ready{0};
    std::atomic<int> paid{0}, stale{0}, failed{0};
    // Each thread opens its own connection, since Qt allows a connection to be used only in the
    // thread that created it. Connection names are shared by the whole process, so each needs a
    // different one.
    auto counter = [&](int n) {
        const QString name = u"counter-%1"_s.arg(n);
        {
            // The block ends the life of the handle c before the connection is closed and removed
            // below.
            QString error;
            if (!qv::db::openExisting(name, file, &error)) {
                qWarning() << "open" << error;
                ++failed;
                return;
            }
            const QSqlDatabase c = QSqlDatabase::database(name);
            ++ready;
            while (ready < 2) {
            }
            try {
                (setBuyBillPaid(c, u"B1"_s, 99.9, u"u"_s, QDate(2026, 12, 14)) == PaidOutcome::Paid ? paid : stale)++;
            } catch (const qv::db::DbError& e) {
                // A database error is counted apart from Stale, so a lock failure cannot pass for
                // the expected refusal.
                qWarning() << "pay" << e.what();
                ++failed;
            }
        }
        QSqlDatabase::database(name).close();
        QSqlDatabase::removeDatabase(name);
    };
    QThread* a = QThread::create(counter, 1);
    QThread* b = QThread::create(counter, 2);
    a->start();
    b->start();
    a->wait();
    b->wait();
    // QThread::create leaves the object to the caller, and a thread must have finished before it
    // is deleted, so the waits come first.
    delete a;
    delete b;
    EXPECT_EQ(failed, 0);
    // Which thread wins is open; the test asks for one of each outcome. Had both paid, the paid
    // amount could reach 199.8 with two payment rows.
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(stale, 1);
    EXPECT_EQ(scalar(u"select count(*) from S_BUYPAYLIST"_s).toInt(), 1);
    EXPECT_DOUBLE_EQ(scalar(u"select PAYMONEY from S_BuyMaster"_s).toDouble(), 99.9);
    EXPECT_DOUBLE_EQ(scalar(u"select NOTPAY from S_BuyMaster"_s).toDouble(), 0);
}

TEST_F(BuyListRulesTest, OnlyUnpaidGoesByTheEmptyPaidDateWhateverNotPayHolds)
{
    // The bills cross the two fields: N0 owes nothing but has no paid date and is listed, P5 has 5
    // open but is dated and is not. E0 shows that an empty text counts as no date, like null.
    addBill(u"N0"_s, provA, u"2026-12-01 09:00:00"_s, QVariant(), 0);
    addBill(u"N5"_s, provA, u"2026-12-01 09:00:00"_s, QVariant(), 5);
    addBill(u"E0"_s, provA, u"2026-12-01 09:00:00"_s, u""_s, 0);
    addBill(u"P5"_s, provA, u"2026-12-01 09:00:00"_s, u"2026-12-02"_s, 5);
    addBill(u"P0"_s, provA, u"2026-12-01 09:00:00"_s, u"2026-12-02"_s, 0);
    BuyFilter f;
    f.onlyUnpaid = true;
    EXPECT_EQ(column(buyListQuery(f), u"BuyNo"_s, u"BuyNo"_s), (QStringList{u"E0"_s, u"N0"_s, u"N5"_s}));
    f.onlyUnpaid = false;
    EXPECT_EQ(column(buyListQuery(f), u"BuyNo"_s, u"BuyNo"_s).size(), 5);
}

TEST_F(BuyListRulesTest, TheProviderLimitAndDeletedProvidersDecideTheBillsListed)
{
    addBill(u"A1"_s, provA);
    addBill(u"B1"_s, provB);
    // No provider row has this id, so the bill is missing even from the list of an empty filter.
    addBill(u"X1"_s, 9999); // its provider was deleted
    BuyFilter f;
    EXPECT_EQ(column(buyListQuery(f), u"BuyNo"_s, u"BuyNo"_s), (QStringList{u"A1"_s, u"B1"_s}));
    f.providerId = provB;
    EXPECT_EQ(column(buyListQuery(f), u"BuyNo"_s, u"BuyNo"_s), (QStringList{u"B1"_s}));
    // This text fits the first provider alone while the limit names the second. Both conditions
    // apply together, so nothing is left.
    f.providerText = u"甲"_s; // the limit stays beside the typed text
    EXPECT_TRUE(column(buyListQuery(f), u"BuyNo"_s, u"BuyNo"_s).isEmpty());
}

// The bills sit a second apart on each side of the bounds: midnight of the first day and 23:59:59
// of the last are in, the second before and the midnight after are out.
TEST_F(BuyListRulesTest, DatesBindTheWholeFirstAndLastDay)
{
    addBill(u"D1"_s, provA, u"2026-11-30 23:59:59"_s);
    addBill(u"D2"_s, provA, u"2026-12-01 00:00:00"_s);
    addBill(u"D3"_s, provA, u"2026-12-31 23:59:59"_s);
    addBill(u"D4"_s, provA, u"2027-01-01 00:00:00"_s);
    BuyFilter f;
    f.from = QDate(2026, 12, 1);
    f.to = QDate(2026, 12, 31);
    EXPECT_EQ(column(buyListQuery(f), u"BuyNo"_s, u"BuyNo"_s), (QStringList{u"D2"_s, u"D3"_s}));
    // A null date leaves that end open, so D1 comes in while the upper bound still keeps D4 out.
    f.from = {};
    EXPECT_EQ(column(buyListQuery(f), u"BuyNo"_s, u"BuyNo"_s), (QStringList{u"D1"_s, u"D2"_s, u"D3"_s}));
}

TEST_F(BuyListRulesTest, EveryTextBoxFindsQuotesPercentAndUnderscoreExactly)
{
    // one bill per text; its provider, remark and goods carry the text
    const QStringList texts{u"O'Brien"_s, u"100%"_s, u"a_b"_s, u"axb"_s, u"a\\b"_s, u"1000"_s};
    for (int i = 0; i < texts.size(); ++i) {
        const QString no = u"T%1"_s.arg(i);
        // The bill number is the index of its text, so T0 carries O'Brien. The leading character
        // put before each text means that a match has to be found inside the field, not just at
        // its start.
        const int p = addProvider(u"供"_s + texts.at(i));
        addBill(no, p, u"2026-12-01 09:00:00"_s, QVariant(), 0, u"注"_s + texts.at(i));
        addLine(no, addGoods(u"N"_s + texts.at(i), u"品"_s + texts.at(i)), 1);
    }
    struct Case {
        QString typed;
        QStringList bills;
    };
    const Case cases[] = {
        {u"'"_s, {u"T0"_s}},
        {u"%"_s, {u"T1"_s}},
        {u"_"_s, {u"T2"_s}},
        {u"\\"_s, {u"T4"_s}},
        {u"O'B"_s, {u"T0"_s}},
        {u"0%"_s, {u"T1"_s}},
        {u"a_b"_s, {u"T2"_s}},
        {u"100"_s, {u"T1"_s, u"T5"_s}},
    };
    using Setter = void (*)(BuyFilter&, const QString&);
    const std::pair<const char*, Setter> textBoxes[] = {
        {"provider", [](BuyFilter& f, const QString& t) { f.providerText = t; }},
        {"remark", [](BuyFilter& f, const QString& t) { f.remarkText = t; }},
        {"goods name", [](BuyFilter& f, const QString& t) { f.goodsName = t; }},
        {"goods number", [](BuyFilter& f, const QString& t) { f.goodsNo = t; }},
    };
    // Every box is tried with every typed text on both queries. Each bill has a single line, so
    // the line search gives the same bill numbers as the list, without repeats.
    for (const auto& [box, set] : textBoxes) {
        for (const Case& c : cases) {
            BuyFilter f;
            set(f, c.typed);
            EXPECT_EQ(column(buyListQuery(f), u"BuyNo"_s, u"BuyNo"_s), c.bills) << box << " " << c.typed.toStdString();
            EXPECT_EQ(column(buyLineQuery(f), u"BuyNo"_s, u"BuyNo"_s), c.bills) << box << " " << c.typed.toStdString();
        }
    }
}

TEST_F(BuyListRulesTest, TheLineSearchOfOneGoodsWidensWithAnEmptyFilter)
{
    const int g = addGoods(u"G1"_s, u"螺丝"_s);
    const int h = addGoods(u"G2"_s, u"螺母"_s);
    addBill(u"B1"_s, provA);
    addLine(u"B1"_s, g, 1);
    addLine(u"B1"_s, h, 2);
    addBill(u"B2"_s, provA);
    addLine(u"B2"_s, h, 3);
    BuyFilter one;
    one.goodsLibId = h;
    // Amounts are read as text, so 2.0 appears as "2". The goods h has lines in both bills, and
    // the line id gives the order in which they were added.
    EXPECT_EQ(column(buyLineQuery(one), u"BuySlaveAmount"_s, u"BuySlaveID"_s), (QStringList{u"2"_s, u"3"_s}));
    EXPECT_EQ(column(buyLineQuery(BuyFilter{}), u"BuySlaveAmount"_s, u"BuySlaveID"_s),
              (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    // the bill list of a goods lists the bills holding it
    BuyFilter named;
    // B1 also holds the other goods; one matching line is enough to list the bill, and it appears
    // once.
    named.goodsName = u"螺丝"_s;
    EXPECT_EQ(column(buyListQuery(named), u"BuyNo"_s, u"BuyNo"_s), (QStringList{u"B1"_s}));
}

// For G1 the lines of 10 and 5 count, 25 + 12.5 = 37.5 in money. The 100 on X1 is left out with
// its provider, and the 4 of goods 9999 forms no row.
TEST_F(BuyListRulesTest, TotalsLeaveOutDeletedGoodsAndBillsOfDeletedProviders)
{
    const int g = addGoods(u"G1"_s, u"螺丝"_s, 0, u"M6"_s);
    const int h = addGoods(u"G2"_s, u"螺母"_s, 0, u"M8"_s);
    addBill(u"B1"_s, provA, u"2026-01-05 09:00:00"_s);
    addLine(u"B1"_s, g, 10, 25);
    addLine(u"B1"_s, 9999, 4, 40); // a goods deleted from the library
    addBill(u"B2"_s, provB, u"2026-06-05 09:00:00"_s);
    addLine(u"B2"_s, g, 5, 12.5);
    addLine(u"B2"_s, h, 1, 3);
    addBill(u"X1"_s, 9999); // a deleted provider's bill
    addLine(u"X1"_s, g, 100, 100);
    // the goods' size changed after the first bill: one row, the current one
    qv::db::run(db(), u"update S_GoodsLib set StrDef1 = 'M6x20' where GoodsLibId = ?"_s, {g});

    const BuyQuery q = buyGroupQuery(BuyFilter{});
    QSqlQuery r = qv::db::run(db(),
                              u"select GoodsNo, StrDef1, SUMBUYAMOUNT, SUMBUYMONEY from ("_s + q.sql +
                                  u") order by GoodsNo"_s,
                              q.params);
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(0).toString(), u"G1"_s);
    EXPECT_EQ(r.value(1).toString(), u"M6x20"_s);
    EXPECT_DOUBLE_EQ(r.value(2).toDouble(), 15);
    EXPECT_DOUBLE_EQ(r.value(3).toDouble(), 37.5);
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(0).toString(), u"G2"_s);
    EXPECT_DOUBLE_EQ(r.value(2).toDouble(), 1);
    EXPECT_FALSE(r.next());

    BuyFilter june;
    june.from = QDate(2026, 6, 1);
    june.to = QDate(2026, 6, 30);
    // In June only B2 remains, so G1 falls from 15 to 5 while G2 keeps its 1.
    EXPECT_EQ(column(buyGroupQuery(june), u"SUMBUYAMOUNT"_s, u"GoodsNo"_s), (QStringList{u"5"_s, u"1"_s}));
    BuyFilter nuts;
    nuts.goodsName = u"母"_s;
    EXPECT_EQ(column(buyGroupQuery(nuts), u"GoodsNo"_s, u"GoodsNo"_s), (QStringList{u"G2"_s}));
    // The conditions add up, so the name has to be cleared: the old name together with number G1
    // would find nothing.
    nuts.goodsName.clear();
    nuts.goodsNo = u"G1"_s;
    EXPECT_EQ(column(buyGroupQuery(nuts), u"SUMBUYAMOUNT"_s, u"GoodsNo"_s), (QStringList{u"15"_s}));
}

// The day is passed in, so this needs neither the fixture nor a fixed clock.
TEST(DateRanges, ThePeriodsOfEachButtonOnTheProgramClock)
{
    using qv::dates::Period;
    using qv::dates::Range;
    struct Case {
        const char* name;
        QDate today;
        Range range;
        Period expected;
    };
    // Weeks run from Monday to Sunday, so Sunday the 13th belongs to the week from the 7th, and
    // Monday the 14th starts a new one that reaches to the 20th. The month before lies two months
    // back: 1 January 2027 gives November 2026. The month ends come from the calendar, as 31 March
    // 2028 has no matching day in February, which ends on the 29th.
    const Case cases[] = {
        {"today", QDate(2026, 12, 14), Range::Today, {QDate(2026, 12, 14), QDate(2026, 12, 14)}},
        {"this week on a Sunday", QDate(2026, 12, 13), Range::ThisWeek, {QDate(2026, 12, 7), QDate(2026, 12, 13)}},
        {"this week on a Monday", QDate(2026, 12, 14), Range::ThisWeek, {QDate(2026, 12, 14), QDate(2026, 12, 20)}},
        {"last week on a Sunday", QDate(2026, 12, 13), Range::LastWeek, {QDate(2026, 11, 30), QDate(2026, 12, 6)}},
        {"this week over the new year", QDate(2027, 1, 1), Range::ThisWeek, {QDate(2026, 12, 28), QDate(2027, 1, 3)}},
        {"last month on 1 January", QDate(2027, 1, 1), Range::LastMonth, {QDate(2026, 12, 1), QDate(2026, 12, 31)}},
        {"month before on 1 January", QDate(2027, 1, 1), Range::MonthBefore,
         {QDate(2026, 11, 1), QDate(2026, 11, 30)}},
        {"last year on 1 January", QDate(2027, 1, 1), Range::LastYear, {QDate(2026, 1, 1), QDate(2026, 12, 31)}},
        {"this year", QDate(2027, 1, 1), Range::ThisYear, {QDate(2027, 1, 1), QDate(2027, 12, 31)}},
        {"this month in a leap February", QDate(2028, 2, 29), Range::ThisMonth,
         {QDate(2028, 2, 1), QDate(2028, 2, 29)}},
        {"month before in a leap February", QDate(2028, 2, 29), Range::MonthBefore,
         {QDate(2027, 12, 1), QDate(2027, 12, 31)}},
        {"last month on 31 March of a leap year", QDate(2028, 3, 31), Range::LastMonth,
         {QDate(2028, 2, 1), QDate(2028, 2, 29)}},
        {"month before on 31 March", QDate(2027, 3, 31), Range::MonthBefore, {QDate(2027, 1, 1), QDate(2027, 1, 31)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::dates::periodOf(c.range, c.today), c.expected) << c.name;
}

} // namespace
