// The save of a new sale and the changes of a saved sale's lines below the windows:
// the numbering, stock, points, receipts and profit of a save, the refusals that
// store nothing, and the line added, changed or deleted with the totals put right.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "LoadedRow.h"
#include "SaleRecord.h"
#include "SaleLines.h"
#include "SaleSave.h"
#include "SecondCounter.h"

#include <QSqlQuery>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace qv::sales;

namespace {

// The other counter deletes a customer (the argument: its id) when told to save.
const qvtest::CounterEditAdder kDeleteCustomer{"delete customer", [](const QSqlDatabase& db, const QString& id) {
    // The outer function runs at load time and the returned one later, at save, when the outer
    // parameters are gone; db and id are therefore captured by copy.
    return [db, id] { qv::db::run(db, u"delete from S_CustomInfo where CustomId = ?"_s, {id.toInt()}); };
}};

// Fixes the clock at 2026-12-14 10:30, so sale numbers and dates can be written out as literals,
// and starts with two goods and one customer who has 10 current and 20 total points. save() hands
// the fixed time over apart from the draft's own sale date.
class SaleSaveTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(now);
        pen = addGoods(u"A001"_s, 100, 6);
        ink = addGoods(u"A002"_s, 50, 0);
        customer = run(u"insert into S_CustomInfo (CustomName, NowPoint, TotalPoint, MyInt1) values ('甲', 10, 20, 0)"_s)
                       .lastInsertId()
                       .toInt();
    }
    void TearDown() override
    {
        // The hook is set through a free function and would outlive this fixture, so a test that
        // installed failAt must not leave it for the next.
        setSaveStepHook(nullptr);
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    int addGoods(const QString& no, double stock, double cost)
    {
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, SaleAmount, BuyNowPrice, "
                   u"StrDef1) values (1, ?, ?, ?, 0, ?, '大号')"_s,
                   {no, u"商品"_s + no, stock, cost})
            .lastInsertId()
            .toInt();
    }
    // The cost defaults to 6 whatever goods is named, so ink, whose own purchase price is 0,
    // counts as costed unless a test passes another value. std::nullopt leaves the cost out. The
    // money is q × p without rounding.
    SaleLineDraft line(int goods, double q, double p, double points = 0, std::optional<double> cost = 6)
    {
        SaleLineDraft l;
        l.goodsLibId = goods;
        l.goodsName = u"商品"_s;
        l.size = u"大号"_s;
        l.amount = q;
        l.price = p;
        l.money = q * p;
        l.point = points;
        l.cost = cost;
        return l;
    }
    // The sale date lies an hour before the save, at 09:30, so a test can tell which of the two
    // times was stored. Without a sendDate the sale counts as unpaid; tests that want a receipt
    // set it themselves.
    SaleDraft draft(std::vector<SaleLineDraft> lines)
    {
        SaleDraft d;
        d.saleDate = now.addSecs(-3600);
        d.customId = customer;
        d.operatorName = u"管理员"_s;
        d.lines = std::move(lines);
        return d;
    }
    SaleSaveResult save(const SaleDraft& d) { return saveNewSale(db(), d, qv::Clock::now()); }
    void addSale(const QString& no) { run(u"insert into S_SaleMaster (SaleNo, SaleMoney) values (?, 0)"_s, {no}); }
    // The row with portNum -1 notes the last number given out; the numbering reads it beside the
    // stored sales.
    void setSignText(const QString& t) { run(u"update S_EMailSetup set SignText = ? where portNum = -1"_s, {t}); }
    double stock(int goods) { return one(u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {goods}).toDouble(); }
    double customerValue(const char* column)
    {
        return one(u"select %1 from S_CustomInfo where CustomId = ?"_s.arg(QLatin1StringView(column)), {customer})
            .toDouble();
    }
    int count(const char* table) { return one(u"select count(*) from %1"_s.arg(QLatin1StringView(table))).toInt(); }
    QVariant header(const QString& no, const char* column)
    {
        return one(u"select %1 from S_SaleMaster where SaleNo = ?"_s.arg(QLatin1StringView(column)), {no});
    }

    const QDateTime now{QDate(2026, 12, 14), QTime(10, 30, 0)};
    int pen = -1, ink = -1, customer = -1;
};

// ---- the number ----

TEST_F(SaleSaveTest, TheNumberOfTheDay)
{
    // A number is the day as eight digits and a four-digit serial. The next one follows the higher
    // of the day's highest stored number and the noted one: with 0001 and 0002 stored and 0003
    // noted it is 0004, so a deleted sale's number isn't given out again. Notes of another day or
    // of a length other than 12 characters, and stored numbers of another length, don't count.
    struct Case {
        const char* what;
        QStringList stored;
        QString signText;
        QString expected;
    } cases[] = {
        {"first of the day, yesterday's number noted", {u"202612130007"_s}, u"202612130007"_s, u"202612140001"_s},
        {"after the day's highest", {u"202612140001"_s, u"202612140002"_s}, u"202612140002"_s, u"202612140003"_s},
        {"the highest deleted, still noted", {u"202612140001"_s, u"202612140002"_s}, u"202612140003"_s,
         u"202612140004"_s},
        {"empty note ignored", {u"202612140005"_s}, u""_s, u"202612140006"_s},
        {"13-character note ignored", {u"202612140002"_s}, u"2026121400099"_s, u"202612140003"_s},
        {"numbers of another length not counted", {u"2026121410000"_s, u"20261214001"_s}, u""_s, u"202612140001"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's sales, including the one its save added; the note is
        // overwritten below, so the cases don't depend on their order.
        run(u"delete from S_SaleMaster"_s);
        for (const QString& no : c.stored)
            addSale(no);
        setSignText(c.signText);
        // Asking for the next number uses none up: the save right after gets the same one and
        // writes it as the new note.
        EXPECT_EQ(nextSaleNo(db(), now.date()).value_or(u"none"_s), c.expected);
        const SaleSaveResult r = save(draft({line(pen, 1, 10)}));
        ASSERT_TRUE(r.saved());
        EXPECT_EQ(r.saleNo, c.expected);
        EXPECT_EQ(one(u"select SignText from S_EMailSetup where portNum = -1"_s).toString(), c.expected);
        EXPECT_EQ(one(u"select isSign from S_EMailSetup where portNum = -1"_s).toInt(), 0);
    }
}

TEST_F(SaleSaveTest, WithSerial9999TakenNothingIsStored)
{
    // The last serial four digits can hold. The save reports this through its outcome rather than
    // by an exception, and the one header counted below is this seeded row.
    addSale(u"202612149999"_s);
    const int lines = count("S_SaleSlave");
    const SaleSaveResult r = save(draft({line(pen, 2, 10, 4)}));
    EXPECT_EQ(r.outcome, SaleSaveResult::Outcome::NumbersUsedUp);
    EXPECT_EQ(saleNumbersUsedUpText(), u"当天的销售单号已用完，无法保存。"_s);
    EXPECT_EQ(count("S_SaleMaster"), 1);
    EXPECT_EQ(count("S_SaleSlave"), lines);
    EXPECT_DOUBLE_EQ(stock(pen), 100);
    EXPECT_DOUBLE_EQ(customerValue("NowPoint"), 10);
}

TEST_F(SaleSaveTest, TheNumberTakesTheDayOfTheSaveAndTwoPreviewsGetTwoNumbers)
{
    // Sold on the 13th and saved on the 14th: the number follows the day of the save, while
    // SaleDate keeps the 13th. Numbers are settled in the save, in order of saving, so a preview
    // reserves nothing.
    SaleDraft yesterday = draft({line(pen, 1, 10)});
    yesterday.saleDate = QDateTime(QDate(2026, 12, 13), QTime(18, 0));
    // two windows opened at once show the same number
    EXPECT_EQ(previewSaleNo(db(), now.date()), u"202612140001"_s);
    EXPECT_EQ(previewSaleNo(db(), now.date()), u"202612140001"_s);
    const SaleSaveResult a = save(yesterday);
    const SaleSaveResult b = save(draft({line(ink, 1, 5)}));
    EXPECT_EQ(a.saleNo, u"202612140001"_s);
    EXPECT_EQ(b.saleNo, u"202612140002"_s);
    EXPECT_EQ(header(a.saleNo, "SaleDate").toString(), u"2026-12-13 18:00:00"_s);
    EXPECT_EQ(previewSaleNo(db(), now.date()), u"202612140003"_s);
}

TEST_F(SaleSaveTest, ACounterHoldingTheFileLeavesTheSaveBusyWithNothingWritten)
{
    QString error;
    ASSERT_TRUE(qv::db::openExisting(u"other"_s, path(u"MassNote.mdb"_s), &error)) << error.toStdString();
    {
        // The handle lives in its own block because QSqlDatabase::removeDatabase() expects no
        // QSqlDatabase object of that connection to be left.
        QSqlDatabase other = QSqlDatabase::database(u"other"_s);
        // Without a wait SQLite reports the lock at once; with a timeout the save would sit it out
        // before answering Busy.
        qv::db::run(db(), u"pragma busy_timeout = 0"_s);
        {
            qv::db::Transaction held(other);
            const SaleSaveResult r = save(draft({line(pen, 1, 10)}));
            EXPECT_EQ(r.outcome, SaleSaveResult::Outcome::Busy);
        }
        other.close();
    }
    QSqlDatabase::removeDatabase(u"other"_s);
    EXPECT_EQ(count("S_SaleMaster"), 0);
    EXPECT_EQ(saleBusyText(), u"请稍候，如果多次出现该提示，请重新登录或者联系软件供应商。"_s);
}

// ---- stock, points, receipts ----

TEST_F(SaleSaveTest, StockAndPoints)
{
    // Stock falls and the sold amount rises by the signed sum of the quantities: 5 and -2 give 100
    // - 3 = 97. Current points follow the sum of the points. Total points drop where the quantity
    // is negative, as 20 + 5 - 8 = 17 shows, but -5 points on a quantity of 1 leave them at 20 and
    // lower the current points alone.
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> lines; // quantity, points
        bool returnBill;
        double stock, saleAmount, nowPoint, totalPoint;
    } cases[] = {
        {"a sale", {{3, 6}}, false, 97, 3, 16, 26},
        {"quantity -2 on a normal sale", {{5, 5}, {-2, -8}}, false, 97, 3, 7, 17},
        {"points -5 without a negative quantity", {{1, -5}}, false, 99, 1, 5, 20},
        {"a return bill", {{-4, -4}}, true, 104, -4, 6, 16},
        {"two lines of one goods", {{1, 1}, {2, 2}}, false, 97, 3, 13, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same stock and points. The sales and lines of earlier cases
        // stay in their tables, which is why the new lines are counted against a count taken
        // before the save.
        run(u"update S_GoodsLib set GoodsStock = 100, SaleAmount = 0"_s);
        run(u"update S_CustomInfo set NowPoint = 10, TotalPoint = 20"_s);
        std::vector<SaleLineDraft> lines;
        for (const auto& [q, p] : c.lines)
            lines.push_back(line(pen, q, 10, p));
        SaleDraft d = draft(lines);
        d.returnBill = c.returnBill;
        const int before = count("S_SaleSlave");
        const SaleSaveResult r = save(d);
        ASSERT_TRUE(r.saved());
        EXPECT_EQ(count("S_SaleSlave") - before, int(c.lines.size()));
        EXPECT_DOUBLE_EQ(stock(pen), c.stock);
        EXPECT_DOUBLE_EQ(one(u"select SaleAmount from S_GoodsLib where GoodsLibId = ?"_s, {pen}).toDouble(),
                         c.saleAmount);
        EXPECT_EQ(one(u"select lastSaleDate from S_GoodsLib where GoodsLibId = ?"_s, {pen}).toString(),
                  u"2026-12-14 00:00:00"_s);
        EXPECT_DOUBLE_EQ(customerValue("NowPoint"), c.nowPoint);
        EXPECT_DOUBLE_EQ(customerValue("TotalPoint"), c.totalPoint);
    }
}

TEST_F(SaleSaveTest, PaidOrOpen)
{
    // No sendDate, so the whole 2 × 10 + 0.5 = 20.5 stands as not received and no receipt row is
    // written.
    SaleDraft open = draft({line(pen, 2, 10), line(ink, 1, 0.5)});
    const SaleSaveResult a = save(open);
    EXPECT_DOUBLE_EQ(header(a.saleNo, "SaleMoney").toDouble(), 20.5);
    EXPECT_DOUBLE_EQ(header(a.saleNo, "NOTRECIEVEMONEY").toDouble(), 20.5);
    EXPECT_DOUBLE_EQ(header(a.saleNo, "RECIEVEMONEY").toDouble(), 0);
    EXPECT_TRUE(header(a.saleNo, "SendDate").isNull());
    EXPECT_EQ(count("S_RECIEVELIST"), 0);

    SaleDraft paid = open;
    // This date alone turns the copied draft into a paid sale: the money moves from not received
    // to received, and one receipt over the full sum is stored under the sale's number, dated
    // 10:30 and not with the sale's 09:30.
    paid.sendDate = now;
    const SaleSaveResult b = save(paid);
    EXPECT_DOUBLE_EQ(header(b.saleNo, "NOTRECIEVEMONEY").toDouble(), 0);
    EXPECT_DOUBLE_EQ(header(b.saleNo, "RECIEVEMONEY").toDouble(), 20.5);
    QSqlQuery q = run(u"select SaleNo, RECIEVEDATE, RECIEVEMONEY from S_RECIEVELIST"_s);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), b.saleNo);
    EXPECT_EQ(q.value(1).toString(), u"2026-12-14 10:30:00"_s);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 20.5);
    EXPECT_FALSE(q.next());
}

TEST_F(SaleSaveTest, HeaderLevelAndProfit)
{
    // The ink's cost of 1.115 is chosen to show where rounding happens: the profit uses 1.12 per
    // piece, while the line stores 1.115 as entered. The pen's 8 and the ink's 3.33 - 1.12 = 2.21
    // make 10.21.
    SaleDraft d = draft({line(pen, 2, 10, 0, 6), line(ink, 1, 3.33, 0, 1.115)});
    d.level = 1;
    d.priceFormat = u"0.000"_s;
    d.howSend = u"快递"_s;
    d.lines[1].discount = u"0.9"_s;
    d.lines[0].remark = u"赠品"_s;
    const SaleSaveResult r = save(d);
    ASSERT_TRUE(r.saved());
    // 20 - 12 + 3.33 - SSWR(1.12 * 1)
    EXPECT_DOUBLE_EQ(header(r.saleNo, "mrefDef1").toDouble(), 10.21);
    // -1 marks a sale whose lines have a cost throughout; a single line without one, as in the
    // second save below, makes it 0.
    EXPECT_EQ(header(r.saleNo, "mintDef1").toInt(), -1);
    EXPECT_EQ(header(r.saleNo, "mintDef2").toInt(), 1);
    EXPECT_EQ(header(r.saleNo, "StrDef1").toString(), u"0.000"_s);
    EXPECT_EQ(header(r.saleNo, "StrDef4").toString(), u"管理员"_s);
    EXPECT_EQ(header(r.saleNo, "HowSend").toString(), u"快递"_s);
    EXPECT_EQ(header(r.saleNo, "CustomID").toInt(), customer);
    EXPECT_EQ(customerValue("MyInt1"), 1); // a wholesale sale makes the customer a wholesaler
    EXPECT_EQ(one(u"select LastSaleDate from S_CustomInfo where CustomId = ?"_s, {customer}).toString(),
              u"2026-12-14 09:30:00"_s);
    QSqlQuery q = run(u"select SaleSlaveDisCount, SaleSlaveRemark, StrDef1, srefDef1 from S_SaleSlave order by "
                      u"SaleSlaveID"_s);
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).isNull());
    EXPECT_EQ(q.value(1).toString(), u"赠品"_s);
    EXPECT_EQ(q.value(2).toString(), u"大号"_s);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"0.9"_s);
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 1.115);

    // a line without cost: not fully costed, its cost counting as 0
    const SaleSaveResult u = save(draft({line(pen, 1, 10, 0, std::nullopt), line(ink, 1, 5, 0, 2)}));
    EXPECT_EQ(header(u.saleNo, "mintDef1").toInt(), 0);
    EXPECT_DOUBLE_EQ(header(u.saleNo, "mrefDef1").toDouble(), 13);
}

TEST_F(SaleSaveTest, TheLineChecksInOrder)
{
    struct Case {
        const char* what;
        std::vector<SaleLineDraft> lines;
        bool returnBill;
        int line, column;
        QString text;
    };
    SaleLineDraft empty;
    SaleLineDraft noPrice = line(pen, 1, 10);
    noPrice.price.reset();
    SaleLineDraft noAmount = line(pen, 1, 10);
    noAmount.amount.reset();
    const Case cases[] = {
        {"no lines", {}, false, -1, 1, u"请添加销售商品！"_s},
        {"an empty trailing line", {line(pen, 1, 10), empty}, false, 1, 1, u"请选择销售商品！"_s},
        {"no price", {line(pen, 1, 10), noPrice}, false, 1, 6, u"请填写销售单价！"_s},
        {"no quantity", {noAmount}, false, 0, 5, u"请填写销售数量！"_s},
        {"a return with a positive quantity", {line(pen, -1, 10), line(pen, 1, 10)}, true, 1, 5,
         u"这是一张退货单，销售数量必须为负数！"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaleDraft d = draft(c.lines);
        d.returnBill = c.returnBill;
        const auto f = checkSaleLines(d);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->line, c.line);
        EXPECT_EQ(f->column, c.column);
        EXPECT_EQ(f->text, c.text);
    }
    EXPECT_FALSE(checkSaleLines(draft({line(pen, 1, 10)})).has_value());
    // Collects the indexes of lines with no cost or one rounding to 0: 0.004 counts as missing
    // like std::nullopt, the default 6 doesn't. Such lines can still be saved; costMissingText()
    // words a warning about the profit.
    const SaleDraft costs = draft({line(pen, 1, 10, 0, 0.004), line(pen, 1, 10), line(ink, 1, 1, 0, std::nullopt)});
    EXPECT_EQ(uncostedLines(costs), (std::vector<int>{0, 2}));
    EXPECT_EQ(costMissingText(u"钢笔"_s, u"大号"_s), u"钢笔 大号 的成本单价没有填写，将使利润统计不准确！"_s);
}

// Installed as the save's step hook and called with the name of the step. Being a plain function
// it has no state of its own, so the environment variable says where to fail; with the variable
// unset qgetenv() gives an empty array, no step matches and the save runs through.
void failAt(const char* step)
{
    if (qgetenv("QV_TEST_FAIL_STEP") == step)
        throw qv::db::DbError(u"injected"_s);
}

TEST_F(SaleSaveTest, AFailureAtAnyStepLeavesNothingAndUsesUpNoNumber)
{
    setSaveStepHook(&failAt);
    for (const char* step : {"goods", "lines", "customer", "receipt", "header"}) {
        SCOPED_TRACE(step);
        qputenv("QV_TEST_FAIL_STEP", step);
        // Paid and at level 1 with points, so that the receipt, the customer's points and MyInt1
        // would be written; a plain open sale would leave the receipt step with nothing to undo.
        SaleDraft d = draft({line(pen, 2, 10, 4), line(ink, 1, 5, 1)});
        d.sendDate = now;
        d.level = 1;
        EXPECT_THROW(save(d), qv::db::DbError);
        EXPECT_EQ(count("S_SaleMaster"), 0);
        EXPECT_EQ(count("S_SaleSlave"), 0);
        EXPECT_EQ(count("S_RECIEVELIST"), 0);
        EXPECT_DOUBLE_EQ(stock(pen), 100);
        EXPECT_DOUBLE_EQ(customerValue("NowPoint"), 10);
        EXPECT_EQ(customerValue("MyInt1"), 0);
        // The note of the last number goes back too. If it stayed, the final save would get 0002
        // instead of 0001.
        EXPECT_EQ(one(u"select SignText from S_EMailSetup where portNum = -1"_s).toString(), u""_s);
    }
    qunsetenv("QV_TEST_FAIL_STEP");
    EXPECT_EQ(save(draft({line(pen, 1, 10)})).saleNo, u"202612140001"_s);
}

TEST_F(SaleSaveTest, AGoodsDeletedMeanwhileFailsTheSave)
{
    // The pen's line is good and comes first, so its stock movement is the thing a partial save
    // would leave behind.
    run(u"delete from S_GoodsLib where GoodsLibId = ?"_s, {ink});
    EXPECT_THROW(save(draft({line(pen, 1, 10), line(ink, 1, 5)})), qv::db::DbError);
    EXPECT_EQ(count("S_SaleMaster"), 0);
    EXPECT_DOUBLE_EQ(stock(pen), 100);
}

TEST_F(SaleSaveTest, PointsWrittenByAnotherCounterMeanwhileStay)
{
    // the window loaded the customer with 10 points; a top-up gave 90 more since
    run(u"update S_CustomInfo set NowPoint = 100, TotalPoint = 110 where CustomId = ?"_s, {customer});
    // The save adds its 3 points to what the table holds now, 100 + 3 and 110 + 3. Writing a value
    // computed from the 10 the window knew would wipe out the top-up.
    ASSERT_TRUE(save(draft({line(pen, 1, 10, 3)})).saved());
    EXPECT_DOUBLE_EQ(customerValue("NowPoint"), 103);
    EXPECT_DOUBLE_EQ(customerValue("TotalPoint"), 113);
}

// ---- a saved sale's lines ----

class SavedSaleLinesTest : public SaleSaveTest {
protected:
    void SetUp() override
    {
        // The base has to create the goods and the customer first, as the draft names their ids.
        // After the save the pen's stock is 97 and the customer has 13 and 23 points, the state
        // the tests below count from.
        SaleSaveTest::SetUp();
        // a saved sale of 3 pens at 10 (cost 6), 3 points, fully received
        SaleDraft d = draft({line(pen, 3, 10, 3, 6)});
        d.sendDate = now;
        saleNo = save(d).saleNo;
        lineId = one(u"select SaleSlaveID from S_SaleSlave where SaleNo = ?"_s, {saleNo}).toInt();
    }
    SaleLineEntry entry(int goods, double q, double p, double points, std::optional<double> cost = 6)
    {
        SaleLineEntry e;
        e.goodsLibId = goods;
        e.amount = q;
        e.price = p;
        e.money = q * p;
        e.point = points;
        e.cost = cost;
        e.size = u"大号"_s;
        return e;
    }
    // The line editor's save: the line loaded now, then changed to e.
    void changeLine(const SaleLineEntry& e, const QDateTime& at)
    {
        // The line is loaded right before the change, so what is stored and what the editor loaded
        // agree; the conflict between the two is tested by calling changeSaleLine() directly.
        changeSaleLine(db(), lineId, saleLineEntryOf(loadSaleLine(db(), lineId).value()), e, at);
    }
    QString saleNo;
    int lineId = -1;
};

TEST_F(SavedSaleLinesTest, ALineAddedChangedOrDeleted)
{
    // What is still owed is the new total less the 30 already received, and SendDate is cleared
    // when that isn't 0: adding 20 gives 50 - 30 = 20, cutting to one pen 10 - 30 = -20. The
    // profit moves with the lines, from 12 to 12 + 20 - 12 = 20 for the added ink.
    struct Case {
        const char* what;
        std::function<void()> change;
        double saleMoney, profit, stockPen, stockInk, nowPoint, totalPoint, notReceived;
        bool paid;
    };
    const QDateTime t = now;
    const Case cases[] = {
        {"a line of 2 x 10 with cost 6 added",
         [&] { appendSaleLine(db(), saleNo, entry(ink, 2, 10, 2), t); }, 50, 20, 97, 48, 15, 25, 20, false},
        {"quantity 3 to 1", [&] { changeLine(entry(pen, 1, 10, 1), t); }, 10, 4, 99, 50, 11, 21,
         -20, false},
        {"only the remark changed",
         [&] {
             SaleLineEntry e = entry(pen, 3, 10, 3);
             e.remark = u"改了备注"_s;
             changeLine(e, t);
         },
         30, 12, 97, 50, 13, 23, 0, true},
        {"the line deleted", [&] { deleteSaleLine(db(), lineId, t); }, 0, 0, 100, 50, 10, 20, -30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // each case on the sale as saved
        run(u"delete from S_SaleSlave where SaleNo = ? and SaleSlaveID <> ?"_s, {saleNo, lineId});
        // Put back under its old id, which lineId still names, because a case may have deleted or
        // changed the line. The header, stock and points are then set to match three pens sold, so
        // no case depends on the one before.
        run(u"delete from S_SaleSlave where SaleSlaveID = ?"_s, {lineId});
        run(u"insert into S_SaleSlave (SaleSlaveID, SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
            u"SaleSlavePoint, SaleSlaveMoney, srefDef1) values (?, ?, ?, 3, 10, 3, 30, 6)"_s,
            {lineId, saleNo, pen});
        run(u"update S_SaleMaster set SaleMoney = 30, mrefDef1 = 12, RECIEVEMONEY = 30, NOTRECIEVEMONEY = 0, "
            u"SendDate = '2026-12-14 10:30:00' where SaleNo = ?"_s,
            {saleNo});
        run(u"update S_GoodsLib set GoodsStock = case GoodsLibId when ? then 97 else 50 end"_s, {pen});
        run(u"update S_CustomInfo set NowPoint = 13, TotalPoint = 23"_s);
        c.change();
        EXPECT_DOUBLE_EQ(header(saleNo, "SaleMoney").toDouble(), c.saleMoney);
        EXPECT_DOUBLE_EQ(header(saleNo, "mrefDef1").toDouble(), c.profit);
        EXPECT_DOUBLE_EQ(header(saleNo, "RECIEVEMONEY").toDouble(), 30);
        EXPECT_DOUBLE_EQ(header(saleNo, "NOTRECIEVEMONEY").toDouble(), c.notReceived);
        EXPECT_EQ(!header(saleNo, "SendDate").isNull(), c.paid);
        EXPECT_DOUBLE_EQ(stock(pen), c.stockPen);
        EXPECT_DOUBLE_EQ(stock(ink), c.stockInk);
        EXPECT_DOUBLE_EQ(customerValue("NowPoint"), c.nowPoint);
        EXPECT_DOUBLE_EQ(customerValue("TotalPoint"), c.totalPoint);
        const auto check = checkStoredSale(db(), saleNo);
        ASSERT_TRUE(check.has_value());
        EXPECT_FALSE(check->moneyDiffers());
        EXPECT_FALSE(check->profitDiffers());
    }
}

TEST_F(SavedSaleLinesTest, TheStoredLineCountsNotTheOneTheEditorLoaded)
{
    // the editor loaded the line with 3; another counter changed it to 5 since
    const SaleLineEntry loaded = saleLineEntryOf(loadSaleLine(db(), lineId).value());
    run(u"update S_SaleSlave set SaleSlaveAmount = 5, SaleSlaveMoney = 50, SaleSlavePoint = 5 where SaleSlaveID = ?"_s,
        {lineId});
    run(u"update S_GoodsLib set GoodsStock = 95 where GoodsLibId = ?"_s, {pen});
    run(u"update S_SaleMaster set SaleMoney = 50 where SaleNo = ?"_s, {saleNo});
    // a quantity of its own over theirs: refused, nothing written
    const QString before = qvtest::dumpOf(db());
    try {
        // Three quantities meet: 3 loaded, 5 stored, 4 wanted. Since this editor changed the field
        // and the stored value is no longer the loaded one, taking the 4 would lose the other
        // counter's 5.
        changeSaleLine(db(), lineId, loaded, entry(pen, 4, 10, 4), now);
        ADD_FAILURE() << "saved over the other counter's quantity";
    } catch (const qv::db::StaleRowError& e) {
        EXPECT_EQ(e.text(), kStaleSaleLineText);
    }
    EXPECT_EQ(qvtest::dumpOf(db()), before);
    // only the remark: theirs stays, and nothing moves by the quantity this editor loaded
    SaleLineEntry e = loaded;
    // The quantity in e is still the loaded 3, so it counts as untouched and the stored 5 stays;
    // the stock stays at 95 because nothing is moved by the difference of 3 and 5.
    e.remark = u"改了备注"_s;
    changeSaleLine(db(), lineId, loaded, e, now);
    EXPECT_DOUBLE_EQ(one(u"select SaleSlaveAmount from S_SaleSlave where SaleSlaveID = ?"_s, {lineId}).toDouble(), 5);
    EXPECT_EQ(one(u"select SaleSlaveRemark from S_SaleSlave where SaleSlaveID = ?"_s, {lineId}).toString(),
              u"改了备注"_s);
    EXPECT_DOUBLE_EQ(stock(pen), 95);
    EXPECT_DOUBLE_EQ(header(saleNo, "SaleMoney").toDouble(), 50);
    EXPECT_DOUBLE_EQ(customerValue("NowPoint"), 13);
}

// The line editor's numbers as it reads its boxes (a text that is no number is NaN):
// each refused with the field's name before the save, and by the save itself.
TEST_F(SavedSaleLinesTest, NumbersNoBoxCanShowAreRefusedBeforeTheSave)
{
    // Builds the entry from raw numbers without a check. The money is the plain product, so 1e308
    // × 1e308 overflows to infinity, and NaN carries over from the price.
    const auto typed = [&](double q, double p) {
        SaleLineEntry e = entry(pen, 1, 1, 1);
        e.amount = q;
        e.price = p;
        e.money = q * p;
        e.point = q;
        return e;
    };
    // The message names the first field out of range, in the order quantity, price, money: 1e308
    // twice is reported as the quantity. In the last case 1e7 passes in both boxes and the product
    // 1e14 doesn't.
    const struct {
        const char* what;
        SaleLineEntry e;
        QString field;
    } cases[] = {
        {"1e308 x 1e308", typed(1e308, 1e308), u"销售数量"_s},
        {"a quantity of 1e15", typed(1e15, 1), u"销售数量"_s},
        {"NaN text as the price", typed(2, qQNaN()), u"单价"_s},
        {"1e999 as the price", typed(1, qInf()), u"单价"_s},
        {"an amount beyond the boxes", typed(1e7, 1e7), u"销售金额"_s},
    };
    const QString before = qvtest::dumpOf(db());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fault = saleLineEntryFault(c.e);
        ASSERT_TRUE(fault.has_value());
        EXPECT_TRUE(fault->startsWith(c.field)) << fault->toStdString();
        // a caller that skips the check stores nothing either
        try {
            changeLine(c.e, now);
            ADD_FAILURE() << "changed";
        } catch (const qv::db::DbError& e) {
            EXPECT_EQ(e.text(), *fault);
        }
        EXPECT_THROW(appendSaleLine(db(), saleNo, c.e, now), qv::db::DbError);
    }
    EXPECT_EQ(qvtest::dumpOf(db()), before);
    // two lines each within bounds whose sum is not: the whole change rolls back
    SaleLineEntry big = typed(100000, 9000000);
    // 100000 × 9000000 = 9e11 is accepted on its own; a second such line would bring the sale to
    // about 1.8e12, which shows only in the sale's total. The dump for comparison is therefore
    // taken after the first.
    EXPECT_FALSE(saleLineEntryFault(big).has_value());
    appendSaleLine(db(), saleNo, big, now);
    const QString withOne = qvtest::dumpOf(db());
    try {
        appendSaleLine(db(), saleNo, big, now);
        ADD_FAILURE() << "added";
    } catch (const qv::db::DbError& e) {
        EXPECT_TRUE(e.text().contains(u"总金额"_s)) << e.text().toStdString();
    }
    EXPECT_EQ(qvtest::dumpOf(db()), withOne);
}

TEST_F(SavedSaleLinesTest, AFailedHeaderWriteRollsTheLineBack)
{
    // The trigger blocks header updates while writes to lines, stock and points can still succeed,
    // so the values below show whether those are taken back with the failed header.
    run(u"create trigger no_header before update on S_SaleMaster begin select raise(abort, 'locked'); end"_s);
    EXPECT_THROW(appendSaleLine(db(), saleNo, entry(ink, 2, 10, 2), now), qv::db::DbError);
    EXPECT_THROW(deleteSaleLine(db(), lineId, now), qv::db::DbError);
    EXPECT_EQ(count("S_SaleSlave"), 1);
    EXPECT_DOUBLE_EQ(stock(ink), 50);
    EXPECT_DOUBLE_EQ(stock(pen), 97);
    EXPECT_DOUBLE_EQ(customerValue("NowPoint"), 13);
    EXPECT_THROW(deleteSaleLine(db(), 9999, now), qv::db::DbError);
}

TEST_F(SavedSaleLinesTest, ProfitComparedToTheCent)
{
    auto c = checkStoredSale(db(), saleNo);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->profitDiffers());
    // Puts the header a cent beside what the lines give, 30 - 18 = 12.00, to show that a
    // difference of 0.01 is reported. The text names the recomputed profit first and the stored
    // one second.
    run(u"update S_SaleMaster set mrefDef1 = 11.99, SaleMoney = 29.99 where SaleNo = ?"_s, {saleNo});
    c = checkStoredSale(db(), saleNo);
    EXPECT_TRUE(c->profitDiffers()); // 12.00 against 11.99
    EXPECT_TRUE(c->moneyDiffers());
    EXPECT_EQ(profitMismatchText(*c), u"利润计算出错，请核对：12.00:11.99"_s);
    recomputeSaleTotals(db(), saleNo, now);
    EXPECT_DOUBLE_EQ(header(saleNo, "mrefDef1").toDouble(), 12);
    EXPECT_DOUBLE_EQ(header(saleNo, "SaleMoney").toDouble(), 30);
}

TEST_F(SaleSaveTest, ASaleForACustomerAnotherCounterDeletedIsRefused)
{
    // this counter has the sale open for the customer; the other deletes it
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    // The name picks kDeleteCustomer and the id is its argument. The deletion takes place at
    // save(), and both calls answer with an empty string on success.
    ASSERT_EQ(other.load(u"delete customer"_s, QString::number(customer)), QString());
    ASSERT_EQ(other.save(), QString());
    SaleDraft d = draft({line(pen, 2, 10, 3)});
    d.customName = u"甲"_s;
    d.sendDate = now; // paid at once: a receipt too
    const QString before = qvtest::dumpOf(db());
    try {
        save(d);
        ADD_FAILURE() << "the sale was saved";
    } catch (const qv::db::DbError& e) {
        EXPECT_EQ(e.text(), saleCustomerGoneText(u"甲"_s));
        EXPECT_TRUE(e.text().contains(u"甲"_s));
    }
    // nothing stored, no stock moved, no number used up
    EXPECT_EQ(qvtest::dumpOf(db()), before);
    EXPECT_EQ(nextSaleNo(db(), now.date()).value_or(QString()), u"202612140001"_s);
}

TEST_F(SaleSaveTest, NumbersNoBoxCanShowAreRefusedBeforeTheSave)
{
    // the lines as the window reads them from the grid's cells
    const auto typed = [&](const QString& q, const QString& p) {
        SaleLineDraft l = line(pen, 1, 1);
        // readNumber() gives an optional, so a text it can't read leaves the quantity or price
        // unset. The money is computed when both are there and is 0 otherwise.
        l.amount = readNumber(q);
        l.price = readNumber(p);
        l.money = l.amount && l.price ? lineAmount(*l.amount, *l.price, QString()) : 0;
        l.point = l.amount.value_or(0) * 2;
        return l;
    };
    const struct {
        const char* what;
        SaleLineDraft l;
        int column;
        QString field;
    } cases[] = {
        {"1e308 x 1e308", typed(u"1e308"_s, u"1e308"_s), 5, u"销售数量"_s},
        {"a quantity of 1e15", typed(u"1e15"_s, u"1"_s), 5, u"销售数量"_s},
        {"a price of 1e13", typed(u"1"_s, u"1e13"_s), 6, u"单价"_s},
        {"an amount beyond the boxes", typed(u"1e7"_s, u"1e7"_s), 8, u"销售金额"_s},
        {"NaN as the quantity", typed(u"nan"_s, u"10"_s), 5, u"销售数量"_s},
        {"1e999 as the price", typed(u"1"_s, u"1e999"_s), 6, u"单价"_s},
    };
    const QString before = qvtest::dumpOf(db());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SaleDraft d = draft({c.l});
        const auto f = checkSaleLines(d);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->line, 0);
        EXPECT_EQ(f->column, c.column);
        EXPECT_TRUE(f->text.contains(c.field)) << f->text.toStdString();
        // a caller that skips the check stores nothing either
        if (c.l.amount && c.l.price) {
            EXPECT_THROW(save(d), qv::db::DbError);
        }
    }
    // two lines each within bounds whose sum is not
    const auto big = typed(u"100000"_s, u"9000000"_s);
    const auto total = checkSaleLines(draft({big, big}));
    ASSERT_TRUE(total.has_value());
    // Line -1, since 9e11 + 9e11 breaks the bound for the sale as a whole while neither line does
    // so alone.
    EXPECT_EQ(total->line, -1);
    EXPECT_TRUE(total->text.contains(u"总金额"_s));
    EXPECT_EQ(qvtest::dumpOf(db()), before);
    EXPECT_FALSE(checkSaleLines(draft({typed(u"3"_s, u"999999"_s)})).has_value());
}

// Each sale's points are within bounds, but the customer's points they would make are
// not: the sale is refused with the field named and nothing is stored, no number used.
TEST_F(SaleSaveTest, PointsASaleWouldPushPastTheBoundAreRefused)
{
    // The bound applies to the customer's sum, which a look at the draft alone can't show. 10 +
    // 6e11 passes and another 6e11 doesn't; 1e12 - 5 plus 10 goes past it in the total points
    // while the current ones reach just 20; -6e11 less 6e11 breaks it on the negative side.
    const struct {
        const char* what;
        double nowPoint, totalPoint; // the customer's before the refused sale
        SaleDraft first;             // saved before it, when it has lines
        SaleDraft refused;
        QString field;
    } cases[] = {
        {"two sales of 6e11 points", 10, 20, draft({line(pen, 1, 10, 6e11)}), draft({line(pen, 1, 10, 6e11)}),
         u"客户目前积分"_s},
        {"the total points alone", 10, 1e12 - 5, {}, draft({line(pen, 1, 10, 10)}), u"客户历史总积分"_s},
        {"a return below minus the bound", -6e11, 0, {}, draft({line(pen, -1, 10, -6e11)}), u"客户目前积分"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run(u"update S_CustomInfo set NowPoint = ?, TotalPoint = ? where CustomId = ?"_s,
            {c.nowPoint, c.totalPoint, customer});
        ASSERT_FALSE(checkSaleLines(c.refused).has_value()); // each sale alone passes its checks
        if (!c.first.lines.empty()) {
            ASSERT_TRUE(save(c.first).saved());
        }
        // Taken after the first sale, which is meant to stay; the refused one must leave the data
        // and the next number as they are here.
        const QString before = qvtest::dumpOf(db());
        const QString next = nextSaleNo(db(), now.date()).value_or(QString());
        try {
            save(c.refused);
            ADD_FAILURE() << "saved";
        } catch (const qv::db::RefusedValueError& e) {
            EXPECT_EQ(e.text(), qv::goods::outOfRangeText(c.field));
        }
        EXPECT_EQ(qvtest::dumpOf(db()), before);
        EXPECT_EQ(nextSaleNo(db(), now.date()).value_or(QString()), next);
    }
    // a line added to a saved sale moves the points by the same bound
    run(u"update S_CustomInfo set NowPoint = 999999999990, TotalPoint = 0 where CustomId = ?"_s, {customer});
    // A sale without points goes through at 10 below 1e12, so the refusal that follows comes from
    // the added line: 999999999990 + 20 = 1000000000010.
    const SaleSaveResult saved = save(draft({line(pen, 1, 10, 0)}));
    ASSERT_TRUE(saved.saved());
    const QString before = qvtest::dumpOf(db());
    SaleLineEntry e;
    e.goodsLibId = ink;
    e.amount = 1;
    e.price = 10;
    e.money = 10;
    e.point = 20;
    try {
        appendSaleLine(db(), saved.saleNo, e, now);
        ADD_FAILURE() << "added";
    } catch (const qv::db::RefusedValueError& err) {
        EXPECT_EQ(err.text(), qv::goods::outOfRangeText(u"客户目前积分"_s));
    }
    EXPECT_EQ(qvtest::dumpOf(db()), before);
}

} // namespace
