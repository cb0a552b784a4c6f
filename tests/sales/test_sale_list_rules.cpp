// The sale list's rules below its window: the list statement from the filter (bound
// texts with quotes, % and _; the company's case), the delete of a whole sale with
// stock, sold quantity, points, receipts, fees and the stored balance given back,
// "设为已收款(&G)" and the batch receipt, a save and delete round trip, and two
// connections working on one sale at once.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "SaleListRules.h"
#include "SaleMoney.h"
#include "SaleSave.h"

#include <QSqlQuery>

#include <functional>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;
using namespace qv::sales;

namespace {

// One moment for the fixed clock and for every call that takes a time, so stored dates can be
// compared exactly.
const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 30, 0));

// The members are public because the two-connection cases reach them from lambdas through a
// reference to the fixture, which protected access would not allow.
class SaleListRulesTest : public qvtest::DatabaseTest {
public:
    // The base class comes first since the rows below need its database. Later expectations count
    // from these values: pen stock 100, and a customer with 100 current points, 500 total points
    // and a balance of 200.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(kNow);
        pen = addGoods(u"A001"_s, 100);
        ink = addGoods(u"A002"_s, 50);
        customer = addCustomer(u"甲"_s, u""_s, 100, 500, 200);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    // Each goods starts with a sold quantity of 10, so a deleted sale of 3 units shows as 7.
    int addGoods(const QString& no, double stock)
    {
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, SaleAmount, BuyNowPrice) "
                   u"values (1, ?, ?, ?, 10, 6)"_s,
                   {no, u"商品"_s + no, stock})
            .lastInsertId()
            .toInt();
    }
    int addCustomer(const QString& name, const QString& company, double nowPoint, double totalPoint, double remain,
                    const QString& mobile = {})
    {
        return run(u"insert into S_CustomInfo (CustomName, CustomCompany, NowPoint, TotalPoint, REMAINMONEY, "
                   u"MobileNo, AlarmContent) values (?, ?, ?, ?, ?, ?, '充值扣款')"_s,
                   {name, company, nowPoint, totalPoint, remain, mobile})
            .lastInsertId()
            .toInt();
    }
    // A stored sale written directly: its lines as (goods, quantity, points).
    struct Line {
        int goods;
        double amount, point;
    };
    // Writes the rows only: stock, sold quantity, points and balance are not touched. A later
    // delete therefore moves them away from the start values, for example from 100 to 103 for 3
    // units. Each unit costs 10, and open is the unpaid part: 5 units with 45.5 open store 50 in
    // total and 4.5 received. The completion date is set only when nothing is open.
    void addSale(const QString& no, int customId, const QList<Line>& lines, double open = 0,
                 const QString& saleDate = u"2026-12-14 09:00:00"_s, const QVariant& howPay = {})
    {
        double total = 0;
        for (const Line& l : lines) {
            run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
                u"SaleSlavePoint) values (?, ?, ?, 10, ?, ?)"_s,
                {no, l.goods, l.amount, l.amount * 10, l.point});
            total += l.amount * 10;
        }
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, CustomID, RECIEVEMONEY, NOTRECIEVEMONEY, "
            u"SendDate, HowPay, mrefDef1, mintDef1) values (?, ?, ?, ?, ?, ?, ?, ?, 0, -1)"_s,
            {no, saleDate, total, customId, total - open, open,
             open == 0 ? QVariant(u"2026-12-14 09:00:00"_s) : QVariant(), howPay});
    }
    // Table and column names cannot be bound as parameters, so they go into the text and must be
    // literals from the tests. The id is bound.
    double value(const char* table, const char* column, const char* key, int id)
    {
        return one(u"select %1 from %2 where %3 = ?"_s.arg(QLatin1StringView(column), QLatin1StringView(table),
                                                          QLatin1StringView(key)),
                   {id})
            .toDouble();
    }
    double stock(int goods) { return value("S_GoodsLib", "GoodsStock", "GoodsLibId", goods); }
    double sold(int goods) { return value("S_GoodsLib", "SaleAmount", "GoodsLibId", goods); }
    double nowPoint(int c) { return value("S_CustomInfo", "NowPoint", "CustomId", c); }
    double totalPoint(int c) { return value("S_CustomInfo", "TotalPoint", "CustomId", c); }
    double remain(int c) { return value("S_CustomInfo", "REMAINMONEY", "CustomId", c); }
    int countOf(const QString& table, const QString& saleNo)
    {
        return one(u"select count(*) from %1 where SaleNo = ?"_s.arg(table), {saleNo}).toInt();
    }
    // Wraps the list statement as a subquery to get a fixed order for comparing. The outer part
    // adds no placeholders, so the parameters still match by position.
    QStringList listed(const SaleListFilter& f)
    {
        const SqlWithParams q = saleListQuery(f);
        QStringList out;
        QSqlQuery r = run(u"select SaleNo from ("_s + q.sql + u") order by SaleNo"_s, q.params);
        while (r.next())
            out << r.value(0).toString();
        return out;
    }
    QVariant header(const QString& no, const char* column)
    {
        return one(u"select %1 from S_SaleMaster where SaleNo = ?"_s.arg(QLatin1StringView(column)), {no});
    }

    int pen = -1, ink = -1, customer = -1;
};

// ---- the list statement ----

TEST_F(SaleListRulesTest, FilterTextsAreBoundWithQuotesPercentAndUnderscore)
{
    // The first three names each hold one special character, and the last holds none. If % or _
    // worked as a wildcard, a filter with just that character would list the other sales too.
    const int quote = addCustomer(u"O'Brien"_s, u""_s, 0, 0, 0, u"139'1"_s);
    const int percent = addCustomer(u"百分100%"_s, u""_s, 0, 0, 0, u"1381"_s);
    const int under = addCustomer(u"a_b"_s, u""_s, 0, 0, 0);
    const int plain = addCustomer(u"axb"_s, u"ACME Ltd"_s, 0, 0, 0, u"13900"_s);
    addSale(u"Q1"_s, quote, {{pen, 1, 0}});
    addSale(u"P1"_s, percent, {{pen, 1, 0}});
    addSale(u"U1"_s, under, {{pen, 1, 0}});
    addSale(u"X1"_s, plain, {{pen, 1, 0}}, 10);
    // The doubled quote is SQL for a single one inside the text. Only P1 gets these values, so
    // each text filter on them has exactly one right answer.
    run(u"update S_SaleMaster set SaleRemark = '50%', HowSend = '送''货', HowPay = '现_金', StrDef2 = '王' "
        u"where SaleNo = 'P1'"_s);
    // Each case sets one field of an empty filter. ACME is found through the company alone, as
    // that customer's name is axb, and only in its own case, while names ignore case. The salesman
    // is typed with blanks around it, which must not matter.
    struct Case {
        const char* what;
        std::function<void(SaleListFilter&)> set;
        QStringList expected;
    } cases[] = {
        {"a quote in the name", [](SaleListFilter& f) { f.customName = u"'"_s; }, {u"Q1"_s}},
        {"a percent sign in the name", [](SaleListFilter& f) { f.customName = u"%"_s; }, {u"P1"_s}},
        {"an underscore in the name", [](SaleListFilter& f) { f.customName = u"_"_s; }, {u"U1"_s}},
        {"the company in its own case", [](SaleListFilter& f) { f.customName = u"ACME"_s; }, {u"X1"_s}},
        {"the company in another case is not found", [](SaleListFilter& f) { f.customName = u"acme"_s; }, {}},
        {"the name in any case", [](SaleListFilter& f) { f.customName = u"O'BRIEN"_s; }, {u"Q1"_s}},
        {"a quote in the phone", [](SaleListFilter& f) { f.mobileOrTel = u"9'"_s; }, {u"Q1"_s}},
        {"the phone contains", [](SaleListFilter& f) { f.mobileOrTel = u"139"_s; }, {u"Q1"_s, u"X1"_s}},
        {"remark with a percent sign", [](SaleListFilter& f) { f.remark = u"0%"_s; }, {u"P1"_s}},
        {"delivery with a quote", [](SaleListFilter& f) { f.howSend = u"'"_s; }, {u"P1"_s}},
        {"payment with an underscore", [](SaleListFilter& f) { f.howPay = u"_"_s; }, {u"P1"_s}},
        {"salesman", [](SaleListFilter& f) { f.salesman = u" 王 "_s; }, {u"P1"_s}},
        {"one customer", [&](SaleListFilter& f) { f.customId = under; }, {u"U1"_s}},
        {"only unpaid", [](SaleListFilter& f) { f.onlyUnpaid = true; }, {u"X1"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new filter for each case, so that no condition carries over from the one before.
        SaleListFilter f;
        c.set(f);
        EXPECT_EQ(listed(f), c.expected);
    }
}

TEST_F(SaleListRulesTest, DatesCountWholeDaysAndTheGreenListIgnoresTheFilter)
{
    // The sales sit on the edges of the range: the first second of the first day, the last second
    // of the last day, and midnight just after it.
    addSale(u"D1"_s, customer, {{pen, 1, 0}}, 0, u"2026-12-01 00:00:00"_s);
    addSale(u"D2"_s, customer, {{pen, 1, 0}}, 0, u"2026-12-13 23:59:59"_s);
    addSale(u"D3"_s, customer, {{pen, 1, 0}}, 0, u"2026-12-14 00:00:00"_s);
    // D3 gets 0 and D1 gets null below, while D2 keeps the -1 from addSale. Both 0 and null have
    // to count as having no cost.
    run(u"update S_SaleMaster set mintDef1 = 0 where SaleNo = 'D3'"_s);
    run(u"update S_SaleMaster set mintDef1 = null where SaleNo = 'D1'"_s);
    SaleListFilter f;
    f.from = QDate(2026, 12, 1);
    f.to = QDate(2026, 12, 13);
    EXPECT_EQ(listed(f), (QStringList{u"D1"_s, u"D2"_s}));
    // The dates are still set in this filter, yet D3 from outside the range must be listed and D2
    // from inside must not.
    f.onlyNoCost = true;
    EXPECT_EQ(listed(f), (QStringList{u"D1"_s, u"D3"_s}));
    // the date conditions are plain comparisons of the stored text, which the index serves
    SaleListFilter dates;
    dates.from = QDate(2026, 12, 1);
    const SqlWithParams q = saleListQuery(dates);
    // SQLite puts the description of each plan step in the fourth column. A function wrapped
    // around SaleDate in the statement would keep the index from being used and its name from
    // appearing here.
    QSqlQuery plan = run(u"explain query plan "_s + q.sql, q.params);
    QString details;
    while (plan.next())
        details += plan.value(3).toString() + u'\n';
    EXPECT_TRUE(details.contains(u"INDEX_THEMASTERSALEDATE"_s)) << details.toStdString();
}

// ---- the delete ----

TEST_F(SaleListRulesTest, DeleteGivesStockSoldQuantityAndPointsBack)
{
    // All cases start from stock 100, sold 10, and 100 and 500 points. Selling 3 units for 30
    // points goes back to 103, 7, 70 and 470. A return of -2 runs the other way, to 98 and 12.
    // Points of -5 on a sale raise the current points to 105 but leave the total at 500. The final
    // text mentions points only if some changed.
    struct Case {
        const char* what;
        QList<Line> lines;
        double stockAfter, soldAfter, nowAfter, totalAfter;
        QString text;
    } cases[] = {
        {"3 units, 30 points", {{pen, 3, 30}}, 103, 7, 70, 470, u"删除完成，库存改变，积分改变。"_s},
        // the return bill's save lowered the total points too: they come back with the current ones
        {"a return of -2 units, -20 points", {{pen, -2, -20}}, 98, 12, 120, 520, u"删除完成，库存改变，积分改变。"_s},
        {"negative points on a sale: only the current points", {{pen, 1, -5}}, 101, 9, 105, 500,
         u"删除完成，库存改变，积分改变。"_s},
        {"no points", {{pen, 1, 0}, {pen, 2, 0}}, 103, 7, 100, 500, u"删除完成，库存改变。"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the effect of the previous case. Without a where clause it also lifts ink from 50
        // to 100, which is the value checked for ink at the end.
        run(u"update S_GoodsLib set GoodsStock = 100, SaleAmount = 10"_s);
        run(u"update S_CustomInfo set NowPoint = 100, TotalPoint = 500 where CustomId = ?"_s, {customer});
        addSale(u"S1"_s, customer, c.lines, 20);
        // A receipt and a fee row give the delete something to remove in all four tables. Because
        // nothing is left of S1, the next case can use the number again.
        run(u"insert into S_RECIEVELIST (SaleNo, RECIEVEMONEY) values ('S1', 5)"_s);
        run(u"insert into S_PayoutList (SaleNo, PayoutMoney) values ('S1', 3)"_s);
        const SaleDeleteResult r = deleteSale(db(), u"S1"_s, u"管理员"_s, kNow);
        EXPECT_TRUE(r.deleted);
        EXPECT_EQ(deleteDoneText(r), c.text);
        EXPECT_DOUBLE_EQ(stock(pen), c.stockAfter);
        EXPECT_DOUBLE_EQ(sold(pen), c.soldAfter);
        EXPECT_DOUBLE_EQ(nowPoint(customer), c.nowAfter);
        EXPECT_DOUBLE_EQ(totalPoint(customer), c.totalAfter);
        for (const char* table : {"S_SaleMaster", "S_SaleSlave", "S_RECIEVELIST", "S_PayoutList"})
            EXPECT_EQ(countOf(QLatin1StringView(table), u"S1"_s), 0) << table;
        EXPECT_DOUBLE_EQ(stock(ink), 100); // goods of no line stay
    }
}

TEST_F(SaleListRulesTest, DeleteGivesTheDeductedBalanceBackWithALogRow)
{
    addSale(u"S1"_s, customer, {{pen, 3, 0}}, 30);
    // Takes 25 of the 200 through the real deduction, so the sale itself carries the amount that
    // the delete has to give back.
    Deduction dd;
    dd.customId = customer;
    dd.saleNo = u"S1"_s;
    dd.amount = 25;
    dd.needMoney = 30;
    dd.userName = u"管理员"_s;
    dd.now = kNow;
    ASSERT_TRUE(deductFromBalance(db(), dd).done());
    EXPECT_DOUBLE_EQ(remain(customer), 175);
    // Another user and a later time than the deduction, so that the log row read below can be told
    // from one written for the deduction.
    const SaleDeleteResult r = deleteSale(db(), u"S1"_s, u"店员"_s, kNow.addSecs(60));
    EXPECT_DOUBLE_EQ(r.givenBack, 25);
    EXPECT_DOUBLE_EQ(remain(customer), 200);
    // The highest id is the row written last. It must carry the 25 as a positive amount and the
    // name of the user who deleted the sale.
    QSqlQuery q = run(u"select LOGFLAG, CHARGETYPE, CHARGEMONEY, SALENO, REMARK, USERNAME from S_MONEYLOG2 "
                      u"order by MONEYLOGID desc limit 1"_s);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    EXPECT_EQ(q.value(1).toString(), u"扣款"_s);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 25);
    EXPECT_EQ(q.value(3).toString(), u"S1"_s);
    EXPECT_EQ(q.value(4).toString(), u"删除销售单"_s);
    EXPECT_EQ(q.value(5).toString(), u"店员"_s);
}

TEST_F(SaleListRulesTest, DeleteOfASaleGoneChangesNothingAndAFailureWritesNothing)
{
    // An unknown number is no error: the result just says that nothing was deleted.
    const SaleDeleteResult gone = deleteSale(db(), u"NONE"_s, u"管理员"_s, kNow);
    EXPECT_FALSE(gone.deleted);
    // a failing statement in the middle (the lines' table locked by a trigger) rolls all back
    addSale(u"S1"_s, customer, {{pen, 3, 30}}, 30);
    // Makes the delete of the lines fail inside the database. Whatever was written before that
    // point must be rolled back, hence the checks of header, stock and points after the exception.
    run(u"create trigger stopLines before delete on S_SaleSlave begin select raise(abort, 'locked'); end"_s);
    EXPECT_THROW(deleteSale(db(), u"S1"_s, u"管理员"_s, kNow), qv::db::DbError);
    run(u"drop trigger stopLines"_s);
    EXPECT_EQ(countOf(u"S_SaleMaster"_s, u"S1"_s), 1);
    EXPECT_DOUBLE_EQ(stock(pen), 100);
    EXPECT_DOUBLE_EQ(nowPoint(customer), 100);
}

// ---- the round trip: saved through the sale save, deleted here ----

TEST_F(SaleListRulesTest, SaveThenDeleteReturnsEverythingToTheStart)
{
    // Unlike the delete test above, the sale is written by the real save, so its changes and those
    // of the delete have to cancel out exactly.
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> lines; // quantity, points, of pen
        bool returnBill = false;
        bool money = false; // a receipt, a fee and a deduction after the save
    } cases[] = {
        {"a normal sale", {{3, 30}, {1, 10}}},
        {"a return bill", {{-2, -20}}, true},
        {"negative points", {{2, -5}}},
        {"receipts, fees and a deduction", {{4, 12}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start is read anew for each case instead of assuming the values from SetUp, and the
        // end is compared with it.
        const double stock0 = stock(pen), sold0 = sold(pen);
        const double now0 = nowPoint(customer), total0 = totalPoint(customer), remain0 = remain(customer);
        SaleDraft d;
        d.saleDate = kNow.addSecs(-600);
        d.customId = customer;
        d.returnBill = c.returnBill;
        for (const auto& [q, p] : c.lines) {
            SaleLineDraft l;
            l.goodsLibId = pen;
            l.goodsName = u"笔"_s;
            l.amount = q;
            l.price = 12.5;
            // The line money is worked out here from the price 12.5, so it turns negative along
            // with the quantity on a return bill.
            l.money = q * 12.5;
            l.point = p;
            l.cost = 6;
            d.lines.push_back(l);
        }
        const SaleSaveResult saved = saveNewSale(db(), d, kNow);
        ASSERT_TRUE(saved.saved());
        const QString no = saved.saleNo;
        if (c.money) {
            Receipt r;
            r.saleNo = no;
            r.date = kNow;
            r.money = 20;
            addReceipt(db(), r);
            {
                // The fee row and the update by putSaleFees belong together, so they share one
                // transaction, and it takes the commit to keep them.
                qv::db::Transaction t(db());
                run(u"insert into S_PayoutList (SaleNo, PayoutMoney, PayoutName) values (?, 7.5, '运费')"_s, {no});
                putSaleFees(db(), no);
                t.commit();
            }
            Deduction dd;
            dd.customId = customer;
            dd.saleNo = no;
            dd.amount = 15.25;
            // The sale is 4 x 12.5 = 50, so the deduction of 15.25 stays below what is asked for.
            dd.needMoney = 50;
            dd.now = kNow;
            ASSERT_TRUE(deductFromBalance(db(), dd).done());
            // Makes sure the balance really moved; otherwise finding the start value after the
            // delete would prove nothing. The stock check below does the same for the save.
            EXPECT_NE(remain(customer), remain0);
        }
        EXPECT_NE(stock(pen), stock0);
        ASSERT_TRUE(deleteSale(db(), no, u"管理员"_s, kNow).deleted);
        // Exact comparison is possible because the quantities, points and amounts used here have
        // exact binary values.
        EXPECT_EQ(stock(pen), stock0);
        EXPECT_EQ(sold(pen), sold0);
        EXPECT_EQ(nowPoint(customer), now0);
        EXPECT_EQ(totalPoint(customer), total0);
        EXPECT_EQ(remain(customer), remain0);
        for (const char* table : {"S_SaleMaster", "S_SaleSlave", "S_RECIEVELIST", "S_PayoutList"})
            EXPECT_EQ(countOf(QLatin1StringView(table), no), 0) << table;
    }
}

// ---- receipts from the list ----

TEST_F(SaleListRulesTest, SetPaidWritesOneReceiptAndMarksThePaymentWay)
{
    struct Case {
        const char* what;
        QVariant howPay;
        QString expected;
    } cases[] = {
        {"empty payment way", QVariant(), u"(管理员)"_s},
        {"a payment way", u"现金"_s, u"现金(管理员)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases use the number S1, and a receipt left from the first would spoil the count of
        // the second.
        run(u"delete from S_SaleMaster"_s);
        run(u"delete from S_RECIEVELIST"_s);
        addSale(u"S1"_s, customer, {{pen, 12, 0}}, 120, u"2026-12-01 09:00:00"_s, c.howPay);
        ASSERT_DOUBLE_EQ(saleOpenAmount(header(u"S1"_s, "NOTRECIEVEMONEY")), 120);
        // The third argument is the open amount as the list showed it. The sale is paid only if
        // the stored one still agrees, which is how a change made meanwhile is noticed.
        EXPECT_EQ(setSalePaid(db(), u"S1"_s, 120, u"管理员"_s, kNow), PaidOutcome::Paid);
        EXPECT_EQ(header(u"S1"_s, "SendDate").toString(), qv::db::toDbText(kNow));
        EXPECT_DOUBLE_EQ(header(u"S1"_s, "RECIEVEMONEY").toDouble(), 120);
        EXPECT_DOUBLE_EQ(header(u"S1"_s, "NOTRECIEVEMONEY").toDouble(), 0);
        // The user is added in brackets behind the payment way, and stands alone if there was
        // none.
        EXPECT_EQ(header(u"S1"_s, "HowPay").toString(), c.expected);
        QSqlQuery q = run(u"select RECIEVEMONEY, RECIEVEMEMO, RECIEVEDATE from S_RECIEVELIST where SaleNo = 'S1'"_s);
        ASSERT_TRUE(q.next());
        EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 120);
        EXPECT_EQ(q.value(1).toString(), u"管理员"_s);
        EXPECT_EQ(q.value(2).toString(), qv::db::toDbText(kNow));
        // A second row would mean a second receipt for the same click.
        EXPECT_FALSE(q.next());
        // a second click on the list as it was shown: nothing more
        EXPECT_EQ(setSalePaid(db(), u"S1"_s, 120, u"管理员"_s, kNow), PaidOutcome::Stale);
        // The stored open amount is 0 by now while the caller still passes 120, so the repeat is
        // refused before it writes a receipt.
        EXPECT_EQ(countOf(u"S_RECIEVELIST"_s, u"S1"_s), 1);
    }
    EXPECT_EQ(setPaidQuestion(120), u"确定要将该销售单设置为已收款吗？\r\n\r\n收款：120"_s);
    EXPECT_EQ(saleChangedText(u"S1"_s), u"无法保存。\n\r\n\r销售单S1已被修改，请重新查询。"_s);
}

TEST_F(SaleListRulesTest, BatchReceiptPaysOnlyTheTickedBillsOfOneCustomer)
{
    const int other = addCustomer(u"乙"_s, u""_s, 0, 0, 0);
    // Two different customers are refused, and so is an empty selection. The same customer twice
    // is fine, because it is the number of different customers that counts.
    EXPECT_EQ(batchRefusal({customer, other}).value_or(QString()),
              u"批量收款只适用于同一客户，而列表中存在多个客户！"_s);
    EXPECT_EQ(batchRefusal({}).value_or(QString()), u"没有记录。"_s);
    EXPECT_FALSE(batchRefusal({customer, customer}).has_value());

    addSale(u"B1"_s, customer, {{pen, 3, 0}}, 30);
    // This bill is partly paid: 50 in total with 45.5 open. The batch must receive the open part,
    // not the total.
    addSale(u"B2"_s, customer, {{pen, 5, 0}}, 45.5, u"2026-12-14 09:00:00"_s, u"转账"_s);
    addSale(u"B3"_s, customer, {{pen, 1, 0}}, 10);
    const QList<BatchPay> ticked{{u"B1"_s, 30}, {u"B2"_s, 45.5}};
    EXPECT_EQ(batchQuestion(2, batchSum(ticked)), u"确定要将选中的2笔销售单设置为已收款吗？\r\n\r\n收款金额：75.5"_s);
    // The payment way has blanks around it, which must be gone when it is stored. It goes into the
    // brackets after the user, so 转账 becomes 转账(管理员现金).
    const BatchOutcome r = batchReceive(db(), ticked, u" 现金 "_s, u"管理员"_s, kNow);
    EXPECT_TRUE(r.paid);
    QSqlQuery q = run(u"select SaleNo, RECIEVEMONEY, RECIEVEMEMO from S_RECIEVELIST order by SaleNo"_s);
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString();
    // Each receipt holds the amount of its own bill, while the memo holds the sum of the batch, 30
    // + 45.5, written with two decimals. The question above shows the same sum as 75.5.
    EXPECT_EQ(rows, (QStringList{u"B1|30|批量收款(管理员):75.50"_s, u"B2|45.5|批量收款(管理员):75.50"_s}));
    EXPECT_EQ(header(u"B1"_s, "HowPay").toString(), u"(管理员现金)"_s);
    EXPECT_EQ(header(u"B2"_s, "HowPay").toString(), u"转账(管理员现金)"_s);
    EXPECT_TRUE(header(u"B3"_s, "SendDate").isNull());
    EXPECT_DOUBLE_EQ(header(u"B3"_s, "NOTRECIEVEMONEY").toDouble(), 10);

    // a bill changed meanwhile stops the whole batch: nothing is written
    run(u"update S_SaleMaster set NOTRECIEVEMONEY = 9 where SaleNo = 'B3'"_s);
    addSale(u"B4"_s, customer, {{pen, 2, 0}}, 20);
    // B4 agrees with its stored amount, but B3 is passed as 10 and is stored as 9. B4 comes first
    // in the list, so this also proves that nothing of it remains once B3 turns out to be stale.
    const BatchOutcome stale = batchReceive(db(), {{u"B4"_s, 20}, {u"B3"_s, 10}}, {}, u"管理员"_s, kNow);
    EXPECT_FALSE(stale.paid);
    EXPECT_EQ(stale.staleSaleNo, u"B3"_s);
    EXPECT_EQ(countOf(u"S_RECIEVELIST"_s, u"B4"_s), 0);
    EXPECT_TRUE(header(u"B4"_s, "SendDate").isNull());
}

// ---- two connections at once ----

class SaleListTwoConnections : public SaleListRulesTest {
public:
    // Runs work on two connections of their own to the file at the same moment.
    void together(const std::function<void(const QSqlDatabase&, int)>& work)
    {
        const QString file = path(u"MassNote.mdb"_s);
        // Holds both threads until each has its connection open, so that the work starts as close
        // together as possible.
        std::latch ready(2);
        QString errors[2];
        // Qt allows a connection to be used only in the thread that created it, so each thread
        // opens, uses, closes and removes its own under its own name. The work must use the
        // connection it is handed, not the one of the fixture.
        auto counter = [&](int i) {
            const QString name = u"listCounter%1"_s.arg(i);
            {
                QString error;
                if (!qv::db::openExisting(name, file, &error)) {
                    errors[i] = error;
                    // Counts this thread as arrived even though opening failed; otherwise the
                    // other one would wait for ever.
                    ready.count_down();
                    return;
                }
                // The handle ends with the inner block, before removeDatabase is called below.
                const QSqlDatabase c = QSqlDatabase::database(name);
                ready.arrive_and_wait();
                // An exception that leaves a thread function ends the whole program, so a database
                // error is kept as text for the check after the threads have finished.
                try {
                    work(c, i);
                } catch (const qv::db::DbError& e) {
                    errors[i] = e.text();
                }
                QSqlDatabase::database(name).close();
            }
            QSqlDatabase::removeDatabase(name);
        };
        std::thread a(counter, 0), b(counter, 1);
        // Each thread writes only its own slot of the errors, and they are read after both joins,
        // so no lock is needed.
        a.join();
        b.join();
        EXPECT_TRUE(errors[0].isEmpty() && errors[1].isEmpty())
            << errors[0].toStdString() << errors[1].toStdString();
    }
};

TEST_F(SaleListTwoConnections, OneSaleIsDeletedOrPaidOnce)
{
    // The fixture is passed in by reference, so each check can add its own sale and start the two
    // threads itself.
    struct Case {
        const char* what;
        std::function<void(SaleListTwoConnections&)> check;
    } cases[] = {
        {"both delete one sale: stock, points and balance restored once",
         [](SaleListTwoConnections& t) {
             t.addSale(u"S1"_s, t.customer, {{t.pen, 3, 30}}, 30);
             // Sets the deducted amount on the sale without lowering the balance, so one delete
             // brings 200 to 212. Giving it back twice would show as 224.
             t.run(u"update S_SaleMaster set DecMoney = 12 where SaleNo = 'S1'"_s);
             bool deleted[2] = {false, false};
             t.together([&](const QSqlDatabase& c, int i) {
                 deleted[i] = deleteSale(c, u"S1"_s, u"管理员"_s, kNow).deleted;
             });
             // Exactly one of the two may report the delete. The other finds the sale gone and
             // must leave stock, points and balance alone.
             EXPECT_NE(deleted[0], deleted[1]);
             EXPECT_DOUBLE_EQ(t.stock(t.pen), 103);
             EXPECT_DOUBLE_EQ(t.nowPoint(t.customer), 70);
             EXPECT_DOUBLE_EQ(t.totalPoint(t.customer), 470);
             EXPECT_DOUBLE_EQ(t.remain(t.customer), 212);
         }},
        {"both set the same sale paid: one receipt",
         [](SaleListTwoConnections& t) {
             t.addSale(u"S1"_s, t.customer, {{t.pen, 12, 0}}, 120);
             PaidOutcome out[2];
             t.together([&](const QSqlDatabase& c, int i) {
                 out[i] = setSalePaid(c, u"S1"_s, 120, u"管理员"_s, kNow);
             });
             // One call pays and the other finds the open amount changed. Which of them wins is
             // left open, so only the difference is checked.
             EXPECT_NE(out[0], out[1]);
             EXPECT_EQ(t.countOf(u"S_RECIEVELIST"_s, u"S1"_s), 1);
             EXPECT_DOUBLE_EQ(t.header(u"S1"_s, "RECIEVEMONEY").toDouble(), 120);
             EXPECT_EQ(t.header(u"S1"_s, "HowPay").toString(), u"(管理员)"_s);
         }},
        {"set paid after another connection's receipt: refused, nothing written",
         [](SaleListTwoConnections& t) {
             t.addSale(u"S1"_s, t.customer, {{t.pen, 12, 0}}, 120);
             const double shown = saleOpenAmount(t.header(u"S1"_s, "NOTRECIEVEMONEY")); // the list as read
             // Only the first connection does anything here. Its receipt of 50 is stored when the
             // call returns, since both threads are joined by then.
             t.together([&](const QSqlDatabase& c, int i) {
                 if (i == 0) {
                     Receipt r;
                     r.saleNo = u"S1"_s;
                     r.date = kNow;
                     r.money = 50;
                     addReceipt(c, r);
                 }
             });
             // The list still shows 120 but 70 is stored, so the call is refused. The one receipt
             // counted below is the 50 from the other connection.
             EXPECT_EQ(setSalePaid(t.db(), u"S1"_s, shown, u"管理员"_s, kNow), PaidOutcome::Stale);
             EXPECT_EQ(t.countOf(u"S_RECIEVELIST"_s, u"S1"_s), 1);
             EXPECT_DOUBLE_EQ(t.header(u"S1"_s, "NOTRECIEVEMONEY").toDouble(), 70);
             EXPECT_TRUE(t.header(u"S1"_s, "SendDate").isNull());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each check uses S1 and counts from the same start values, so the sales, lines and
        // receipts are emptied and stock, points and balance put back first.
        run(u"delete from S_SaleMaster"_s);
        run(u"delete from S_SaleSlave"_s);
        run(u"delete from S_RECIEVELIST"_s);
        run(u"update S_GoodsLib set GoodsStock = 100, SaleAmount = 10"_s);
        run(u"update S_CustomInfo set NowPoint = 100, TotalPoint = 500, REMAINMONEY = 200"_s);
        c.check(*this);
    }
}

} // namespace
