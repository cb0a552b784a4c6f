// What the sales' saves announce and how the open lists follow: every sale notice
// names the changed sales by SaleId; a sale, a receipt or a fee written by its rule
// function shows in every open list of sales/ at the next turn of the event loop,
// each list keeping its current row; a deleted sale leaves the sale list.
#include "Changes.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GridKit.h"
#include "ManGoodsSale.h"
#include "ProgramDb.h"
#include "RecieveList.h"
#include "SaleCost.h"
#include "SaleListRules.h"
#include "SaleMoney.h"
#include "SalePay.h"
#include "SaleQueryRules.h"
#include "SaleSave.h"
#include "SearchCustomSale.h"
#include "SearchGoodsSale.h"
#include "ShowCustomSaleList.h"
#include "ShowSaleGroup.h"
#include "WindowKit.h"

#include <QLabel>
#include <QPointer>
#include <QSet>
#include <functional>
#include <ostream>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Later than the sale dates in the fixture (1, 5 and 8 December), so a sale saved at this moment
// is the newest one and is expected at the top of the lists that show the newest first.
const QDateTime kSaleNoticeNow(QDate(2026, 12, 14), QTime(10, 0));

// Two goods, two customers and three sales: S1 (甲, pen, paid, one receipt), S2 (甲,
// pen and cup, 120 open, one fee), S3 (乙, cup, 30 open).
class SaleNoticeTest : public qvtest::DatabaseTest {
public:
    // The base SetUp runs first because the inserts need its connection. The listener is connected
    // last, so nothing announced while the fixture is being written can end up in saleNotices.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(kSaleNoticeNow);
        pen = addGoods(u"P01"_s, u"圆珠笔"_s);
        cup = addGoods(u"C01"_s, u"水杯"_s);
        jia = addCustomer(u"张三"_s);
        yi = addCustomer(u"李四"_s);
        addSale(u"S1"_s, jia, u"2026-12-01 09:00:00"_s, {{pen, 3}}, 0);
        addSale(u"S2"_s, jia, u"2026-12-05 10:00:00"_s, {{pen, 2}, {cup, 10}}, 120);
        addSale(u"S3"_s, yi, u"2026-12-08 11:00:00"_s, {{cup, 3}}, 30);
        // Plain SQL, so the master row is not touched by it. S1 was already inserted with 30
        // received and 0 open, and this receipt of 30 makes its receipt list agree with that.
        receipt = qv::db::run(db(),
                              u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY, RECIEVEMEMO) "
                              u"values ('S1', '2026-12-01 09:00:00', 30, '现金')"_s)
                      .lastInsertId()
                      .toInt();
        fee = qv::db::run(db(),
                          u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, SaleNo) "
                          u"values ('2026-12-05 10:00:00', '运费', 1, 'S2')"_s)
                  .lastInsertId()
                  .toInt();
        // The lambda runs as long as heard is connected. It keeps Sale notices only, one entry per
        // notice, with the ids turned into a set so that their order and repeats don't matter.
        QObject::connect(&qv::changes(), &qv::ChangeNotifier::changed, &heard,
                         [this](qv::Entity e, const QList<qint64>& ids, qv::ChangeKind k) {
                             if (e == qv::Entity::Sale)
                                 saleNotices.append({QSet<int>(ids.begin(), ids.end()), k});
                         });
    }
    // Cuts every connection to heard, including those the tests add themselves. Their lambdas hold
    // references to locals of the test body, which are gone by now, so this must come before the
    // base class takes the database down.
    void TearDown() override
    {
        QObject::disconnect(&qv::changes(), nullptr, &heard, nullptr);
        DatabaseTest::TearDown();
    }
    // Copies of a QSqlDatabase share one connection, so returning it by value still writes on the
    // program's own connection, the one dm holds.
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Goods start with a stock of 100. addSale does not lower it, so a test that checks the stock
    // counts from 100 and not from 100 less the fixture's sales.
    int addGoods(const QString& no, const QString& name)
    {
        return qv::db::run(db(),
                           u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, SaleAmount, GoodsUnit) "
                           u"values (1, ?, ?, 100, 0, '个')"_s,
                           {no, name})
            .lastInsertId()
            .toInt();
    }
    int addCustomer(const QString& name)
    {
        return qv::db::run(db(),
                           u"insert into S_CustomInfo (CustomName, MobileNo, NowPoint, TotalPoint, REMAINMONEY) "
                           u"values (?, '13900000000', 0, 0, 500)"_s,
                           {name})
            .lastInsertId()
            .toInt();
    }
    // Lines of (goods, quantity) at 10 each; open: what is not received yet.
    void addSale(const QString& no, int customId, const QString& date, const QList<std::pair<int, double>>& lines,
                 double open)
    {
        // Summed from the lines, then split by open. For S2: 2 * 10 + 10 * 10 = 120 with open 120
        // gives 0 received; for S1: 3 * 10 = 30 with open 0 gives 30 received.
        double total = 0;
        for (const auto& [goods, amount] : lines) {
            // No cost is given for the line. The case that fills the cost into uncosted lines
            // depends on that.
            qv::db::run(db(),
                        u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
                        u"SaleSlavePoint) values (?, ?, ?, 10, ?, 0)"_s,
                        {no, goods, amount, amount * 10});
            total += amount * 10;
        }
        // SendDate stays null while something is open and takes the sale's date once nothing is,
        // so S1 has one and S2 and S3 do not.
        qv::db::run(db(),
                    u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, CustomID, RECIEVEMONEY, NOTRECIEVEMONEY, "
                    u"SendDate, mrefDef1, mrefDef2, mintDef1, mintDef2) values (?, ?, ?, ?, ?, ?, ?, 0, 1, 0, 0)"_s,
                    {no, date, total, customId, total - open, open, open > 0 ? QVariant() : QVariant(date)});
    }
    // Notices carry ids while the tests speak of sale numbers; this turns one into the other. It
    // reads the live table, so call it before the sale is deleted.
    int saleId(const QString& no) const
    {
        return qv::db::scalar(db(), u"select SaleMasterID from S_SaleMaster where SaleNo = ?"_s, {no}).toInt();
    }
    // Sale and goods name a single line only while the sale has no two lines of the same goods,
    // which holds for the sales SetUp writes.
    int lineOf(const QString& no, int goods) const
    {
        return qv::db::scalar(db(), u"select SaleSlaveID from S_SaleSlave where SaleNo = ? and GoodsLibId = ?"_s,
                              {no, goods})
            .toInt();
    }
    // A new sale of 甲 (one pen), saved as the sale entry saves it; its number.
    QString saveSaleOfJia(double pens = 1)
    {
        // The draft is filled by hand and money must be kept equal to amount * price: 7 pens at 10
        // give 70. The sale number is not set here; saveNewSale returns it.
        qv::sales::SaleDraft d;
        d.saleDate = kSaleNoticeNow;
        d.customId = jia;
        d.customName = u"张三"_s;
        qv::sales::SaleLineDraft l;
        l.goodsLibId = pen;
        l.goodsName = u"圆珠笔"_s;
        l.amount = pens;
        l.price = 10;
        l.money = pens * 10;
        l.cost = 4;
        d.lines.push_back(l);
        const qv::sales::SaleSaveResult r = qv::sales::saveNewSale(db(), d, kSaleNoticeNow);
        // EXPECT and not ASSERT, because a fatal googletest assertion can only be used in a
        // function that returns void.
        EXPECT_EQ(r.outcome, qv::sales::SaleSaveResult::Outcome::Saved);
        return r.saleNo;
    }

    // One notice as it was received: the ids it named and the kind of change. The entity is not
    // kept, since only Sale notices are stored.
    struct Heard {
        QSet<int> ids;
        qv::ChangeKind kind;
    };
    // The fixture is no QObject, so this one stands in as the receiver of the connections and
    // gives TearDown a single handle to cut them by.
    QObject heard;
    QList<Heard> saleNotices;
    // Row ids, filled by SetUp; -1 until then. They are public so that the lambdas of the case
    // table can reach them through the fixture.
    int pen = -1, cup = -1, jia = -1, yi = -1, receipt = -1, fee = -1;
};

// The values of a field down the list, as its model holds them.
QStringList columnOf(qv::grid::GridView* g, const QString& field)
{
    QStringList out;
    for (int r = 0; r < g->model()->rowCount(); ++r)
        out << g->model()->value(r, field).toString();
    return out;
}

// An empty string means that no row is current, so comparing with a real key also fails when the
// list has lost its current row.
QString currentOf(qv::grid::GridView* g, const QString& field)
{
    const int r = g->currentRow();
    return r < 0 ? QString() : g->model()->value(r, field).toString();
}

// Takes the first row whose field equals the value. If there is none, the failure is recorded but
// the test goes on with the current row as it was, so later checks may fail as a result of this
// one.
void makeCurrent(qv::grid::GridView* g, const QString& field, const QVariant& value)
{
    for (int r = 0; r < g->model()->rowCount(); ++r)
        if (g->model()->value(r, field) == value) {
            g->setCurrentRow(r);
            return;
        }
    ADD_FAILURE() << "no row with " << field.toStdString() << " = " << value.toString().toStdString();
}

namespace S = qv::sales;
using K = qv::ChangeKind;

struct SaleNoticeCase {
    const char* what;
    // Returns numbers and not ids because a new sale has neither before the write. The test looks
    // the ids up afterwards, so a case must not delete the sale it names; deletion has its own
    // test below.
    std::function<QStringList(SaleNoticeTest&)> write; // the sales it changes (by number)
    K kind;
};

// Each entry runs on a freshly built fixture, so no case sees the writes of another. A new
// function that writes sales gets an entry here, with every sale it changes in the returned list.
const SaleNoticeCase kSaleNoticeCases[] = {
    {"a new sale", [](SaleNoticeTest& t) { return QStringList{t.saveSaleOfJia()}; }, K::Added},
    {"a line added",
     [](SaleNoticeTest& t) {
         S::SaleLineEntry e;
         e.goodsLibId = t.cup;
         e.amount = 1;
         e.price = 10;
         e.money = 10;
         S::appendSaleLine(t.db(), u"S2"_s, e, kSaleNoticeNow);
         return QStringList{u"S2"_s};
     },
     K::Changed},
    {"a line changed",
     [](SaleNoticeTest& t) {
         // The line is loaded first because changeSaleLine takes both states, the old one before
         // the new one. Here 2 pens for 20 become 5 pens for 50.
         const auto v = S::loadSaleLine(t.db(), t.lineOf(u"S2"_s, t.pen));
         S::SaleLineEntry e = S::saleLineEntryOf(*v);
         e.amount = 5;
         e.money = 50;
         S::changeSaleLine(t.db(), v->saleSlaveId, S::saleLineEntryOf(*v), e, kSaleNoticeNow);
         return QStringList{u"S2"_s};
     },
     K::Changed},
    {"a line deleted",
     [](SaleNoticeTest& t) {
         S::deleteSaleLine(t.db(), t.lineOf(u"S2"_s, t.cup), kSaleNoticeNow);
         return QStringList{u"S2"_s};
     },
     K::Changed},
    {"the totals put right",
     [](SaleNoticeTest& t) {
         // S3's totals already agree with its one line (3 at 10 make 30), so the case expects a
         // notice even when the figures come out the same.
         S::recomputeSaleTotals(t.db(), u"S3"_s, kSaleNoticeNow);
         return QStringList{u"S3"_s};
     },
     K::Changed},
    {"a receipt added",
     [](SaleNoticeTest& t) {
         // The leading -1 is the id of a receipt that is not stored yet; addReceipt returns the
         // real one.
         S::addReceipt(t.db(), {-1, u"S2"_s, kSaleNoticeNow, 20.0, u"转账"_s});
         return QStringList{u"S2"_s};
     },
     K::Changed},
    {"a receipt's memo changed (its sum stays)",
     [](SaleNoticeTest& t) {
         // changeReceipt takes the new state first and the old one second, the reverse of
         // changeSaleLine. Only the memo differs, so a notice sent just for changed sums would
         // fail here.
         const auto r = S::loadReceipt(t.db(), t.receipt);
         S::Receipt e = *r;
         e.memo = u"刷卡"_s;
         S::changeReceipt(t.db(), e, *r);
         return QStringList{u"S1"_s};
     },
     K::Changed},
    {"a receipt deleted",
     [](SaleNoticeTest& t) {
         // Only the receipt's id is passed in, yet the notice has to name the sale it belonged to,
         // S1.
         S::deleteReceipt(t.db(), t.receipt);
         return QStringList{u"S1"_s};
     },
     K::Changed},
    {"a fee deleted",
     [](SaleNoticeTest& t) {
         // As with the receipt, the call gets the fee's id alone and the notice must name S2.
         S::deletePayout(t.db(), t.fee);
         return QStringList{u"S2"_s};
     },
     K::Changed},
    {"the balance deducted",
     [](SaleNoticeTest& t) {
         // Deducts 20 of the 120 that S2 has open; addCustomer gave the customer a balance of 500,
         // which covers it.
         S::Deduction d;
         d.customId = t.jia;
         d.saleNo = u"S2"_s;
         d.amount = 20;
         d.needMoney = 120;
         d.userName = u"小李"_s;
         d.now = kSaleNoticeNow;
         S::deductFromBalance(t.db(), d);
         return QStringList{u"S2"_s};
     },
     K::Changed},
    {"set paid",
     [](SaleNoticeTest& t) {
         // 30 is all that S3 has open.
         EXPECT_EQ(S::setSalePaid(t.db(), u"S3"_s, 30, u"小李"_s, kSaleNoticeNow), S::PaidOutcome::Paid);
         return QStringList{u"S3"_s};
     },
     K::Changed},
    {"the batch receipt",
     [](SaleNoticeTest& t) {
         // Pays the full open sums of two sales of different customers. Both must be named,
         // whether in one notice or in two.
         EXPECT_TRUE(S::batchReceive(t.db(), {{u"S2"_s, 120}, {u"S3"_s, 30}}, u"现金"_s, u"小李"_s,
                                     kSaleNoticeNow)
                         .paid);
         return QStringList{u"S2"_s, u"S3"_s};
     },
     K::Changed},
    {"the cost correction",
     [](SaleNoticeTest& t) {
         // Pens are on S1 and S2 only, so S3 must not be named.
         EXPECT_TRUE(S::correctSaleCost(t.db(), t.pen, {}, {}, 4).ok);
         return QStringList{u"S1"_s, u"S2"_s};
     },
     K::Changed},
    {"the cost filled into uncosted lines",
     [](SaleNoticeTest& t) {
         // Cups are on S2 and S3 only, so S1 must not be named.
         qv::goods::fillCostIntoSales(t.db(), t.cup, 6);
         return QStringList{u"S2"_s, u"S3"_s};
     },
     K::Changed},
};

// googletest finds this by the type's namespace, so it has to stay beside SaleNoticeCase. Without
// it a failing case would be printed as raw bytes and not by its description.
void PrintTo(const SaleNoticeCase& c, std::ostream* os) { *os << c.what; }

class SaleNoticeIds : public SaleNoticeTest, public testing::WithParamInterface<SaleNoticeCase> {};

TEST_P(SaleNoticeIds, TheNoticeNamesTheChangedSales)
{
    const SaleNoticeCase& c = GetParam();
    // The write comes before the ids are looked up, since the new sale exists only after it. The
    // notices are read without turning the event loop, so they must have been sent by the time the
    // write returns.
    const QStringList changed = c.write(*this);
    QSet<int> want;
    for (const QString& no : changed)
        want.insert(saleId(no));
    ASSERT_FALSE(saleNotices.isEmpty());
    QSet<int> named;
    for (const Heard& h : saleNotices) {
        // Checked for each notice, because one without ids would add nothing to the union below
        // and go unseen there.
        EXPECT_FALSE(h.ids.isEmpty()) << "a sale notice without the sales' ids";
        EXPECT_EQ(h.kind, c.kind);
        named += h.ids;
    }
    // Equal sets: a changed sale left out fails, and so does an unchanged one named. How many
    // notices the ids are spread over is left open.
    EXPECT_EQ(named, want);
}

// Tests are named by index because googletest allows only letters, digits and underscores in such
// names, and the descriptions have spaces. An entry put in the middle of the table renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(EverySaleWrite, SaleNoticeIds, testing::ValuesIn(kSaleNoticeCases),
                         [](const testing::TestParamInfo<SaleNoticeCase>& i) { return std::to_string(i.index); });

TEST_F(SaleNoticeTest, ADeletedSaleIsNamedWithItsPayoutsAndGoods)
{
    // Read before the deletion, as the row that maps the number to the id is gone afterwards.
    const int s2 = saleId(u"S2"_s);
    // A second listener that keeps every entity, next to the fixture's, which keeps sales only.
    QList<std::pair<qv::Entity, QList<qint64>>> all;
    QObject::connect(&qv::changes(), &qv::ChangeNotifier::changed, &heard,
                     [&all](qv::Entity e, const QList<qint64>& ids, qv::ChangeKind) { all.append({e, ids}); });
    ASSERT_TRUE(qv::sales::deleteSale(db(), u"S2"_s, u"小李"_s, kSaleNoticeNow).deleted);
    // Stricter than the case table: the deletion must send exactly one sale notice, not several
    // that add up.
    ASSERT_EQ(saleNotices.size(), 1);
    EXPECT_EQ(saleNotices.first().ids, QSet<int>{s2});
    EXPECT_EQ(saleNotices.first().kind, qv::ChangeKind::Removed);
    QSet<int> payouts, goods;
    for (const auto& [e, ids] : all) {
        if (e == qv::Entity::Payout)
            payouts += QSet<int>(ids.begin(), ids.end());
        if (e == qv::Entity::Goods)
            goods += QSet<int>(ids.begin(), ids.end());
    }
    EXPECT_EQ(payouts, QSet<int>{fee});
    // S2 held both pens and cups. The extra parentheses keep the macro from splitting its
    // arguments at the comma inside the braces.
    EXPECT_EQ(goods, (QSet<int>{pen, cup}));
}

// The stock a sale moves is announced with the goods, so the goods lists follow it.
TEST_F(SaleNoticeTest, TheGoodsASaleMovesAreNamed)
{
    QList<QSet<int>> goods;
    QObject::connect(&qv::changes(), &qv::ChangeNotifier::changed, &heard,
                     [&goods](qv::Entity e, const QList<qint64>& ids, qv::ChangeKind) {
                         if (e == qv::Entity::Goods)
                             goods.append(QSet<int>(ids.begin(), ids.end()));
                     });
    // Clears what was heard, runs one write and returns the union of the goods named during it, so
    // each check sees its own write only.
    const auto namedBy = [&](const std::function<void()>& write) {
        goods.clear();
        write();
        QSet<int> all;
        for (const QSet<int>& g : goods)
            all += g;
        return all;
    };
    EXPECT_EQ(namedBy([&] { saveSaleOfJia(2); }), QSet<int>{pen});
    EXPECT_EQ(namedBy([&] {
                  qv::sales::SaleLineEntry e;
                  e.goodsLibId = cup;
                  e.amount = 1;
                  e.price = 10;
                  e.money = 10;
                  qv::sales::appendSaleLine(db(), u"S1"_s, e, kSaleNoticeNow);
              }),
              QSet<int>{cup});
    EXPECT_EQ(namedBy([&] { qv::sales::deleteSaleLine(db(), lineOf(u"S2"_s, pen), kSaleNoticeNow); }),
              QSet<int>{pen});
    // 100 - 2 for the new sale, + 2 for the deleted pen line of S2, is 100 again. The appended
    // line was a cup and does not count here.
    EXPECT_EQ(qv::db::scalar(db(), u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {pen}).toDouble(),
              100);
}

// A sale saved by the rule function (as the sale entry, another window or a worker
// saves it) shows in every open list of sales/; each keeps its current row.
TEST_F(SaleNoticeTest, ASavedSaleShowsInEveryOpenSalesListKeepingTheCurrentRow)
{
    qv::ui::Modal<TFManGoodsSale> list(nullptr);
    auto* listGrid = qvtest::child<qv::grid::GridView>(list.get(), "DBGE_list_grid");
    // S2 is the middle row of S3, S2, S1. The new sale on top pushes it from row 1 to row 2, so a
    // list that kept the row number and not the sale would end on S3.
    makeCurrent(listGrid, u"SaleNo"_s, u"S2"_s);

    qv::ui::Modal<TFSearchGoodsSale> lines(nullptr);
    lines->DoSaleDetail({});
    auto* linesGrid = qvtest::child<qv::grid::GridView>(lines.get(), "DBGE_list_grid");
    makeCurrent(linesGrid, u"SaleSlaveID"_s, lineOf(u"S2"_s, cup));

    qv::ui::Modal<TFSearchCustomSale> custom(nullptr);
    custom->setCustomId(jia, {}, {});
    auto* customGrid = qvtest::child<qv::grid::GridView>(custom.get(), "DBGE_list_grid");
    makeCurrent(customGrid, u"SaleSlaveID"_s, lineOf(u"S1"_s, pen));

    // This widget is not held by a Modal, so the test deletes it itself at the end. The QPointer
    // turns null should it be destroyed earlier, and deleting null does nothing.
    QPointer<TFShowCustomSaleList> bought = new TFShowCustomSaleList;
    bought->setCustomSaleList(jia, u"张三"_s);
    makeCurrent(bought->grid(), u"SaleSlaveID"_s, lineOf(u"S2"_s, pen));

    qv::ui::Modal<TFShowSaleGroup> group(nullptr);
    group->DoGroupSql({});
    auto* groupGrid = qvtest::child<qv::grid::GridView>(group.get(), "DBGE_list_grid");
    makeCurrent(groupGrid, u"GoodsLibId"_s, cup);
    // Cups 10 + 3 = 13 and pens 3 + 2 = 5, the starting point for the check after the save.
    EXPECT_EQ(columnOf(groupGrid, u"SUMAMOUNT"_s), (QStringList{u"13"_s, u"5"_s}));

    const QString no = saveSaleOfJia(7);
    // The lists reload on a later turn of the event loop and not inside the save, so without this
    // the grids would still show the old rows.
    qvtest::pumpEvents();

    EXPECT_EQ(columnOf(listGrid, u"SaleNo"_s), (QStringList{no, u"S3"_s, u"S2"_s, u"S1"_s}));
    EXPECT_EQ(currentOf(listGrid, u"SaleNo"_s), u"S2"_s);
    // The four lines of the fixture and the one just saved.
    EXPECT_EQ(linesGrid->model()->rowCount(), 5);
    EXPECT_EQ(columnOf(linesGrid, u"SaleNo"_s).first(), no);
    EXPECT_EQ(currentOf(linesGrid, u"SaleSlaveID"_s), QString::number(lineOf(u"S2"_s, cup)));
    // One entry per line, so S2 appears twice for its pens and cups. S3 is missing because it
    // belongs to the other customer.
    EXPECT_EQ(columnOf(customGrid, u"SaleNo"_s), (QStringList{no, u"S2"_s, u"S2"_s, u"S1"_s}));
    EXPECT_EQ(currentOf(customGrid, u"SaleSlaveID"_s), QString::number(lineOf(u"S1"_s, pen)));
    EXPECT_EQ(bought->grid()->model()->rowCount(), 4);
    EXPECT_EQ(currentOf(bought->grid(), u"SaleSlaveID"_s), QString::number(lineOf(u"S2"_s, pen)));
    // Pens are now 5 + 7 = 12; cups stay at 13.
    EXPECT_EQ(columnOf(groupGrid, u"SUMAMOUNT"_s), (QStringList{u"13"_s, u"12"_s}));
    EXPECT_EQ(currentOf(groupGrid, u"GoodsLibId"_s), QString::number(cup));
    delete bought.data();
}

TEST_F(SaleNoticeTest, ADeletedSaleLeavesTheSaleListAndTheOthersStayCurrent)
{
    qv::ui::Modal<TFManGoodsSale> list(nullptr);
    auto* g = qvtest::child<qv::grid::GridView>(list.get(), "DBGE_list_grid");
    makeCurrent(g, u"SaleNo"_s, u"S1"_s);
    ASSERT_TRUE(qv::sales::deleteSale(db(), u"S2"_s, u"小李"_s, kSaleNoticeNow).deleted);
    qvtest::pumpEvents();
    // S1 moves from row 2 to row 1 and must still be the current one.
    EXPECT_EQ(columnOf(g, u"SaleNo"_s), (QStringList{u"S3"_s, u"S1"_s}));
    EXPECT_EQ(currentOf(g, u"SaleNo"_s), u"S1"_s);

    // the current sale deleted: the row that took its place becomes current
    ASSERT_TRUE(qv::sales::deleteSale(db(), u"S1"_s, u"小李"_s, kSaleNoticeNow).deleted);
    qvtest::pumpEvents();
    EXPECT_EQ(columnOf(g, u"SaleNo"_s), QStringList{u"S3"_s});
    // S1 was the last row, so nothing below could move up; the row above it, the only one left,
    // has to be picked.
    EXPECT_EQ(currentOf(g, u"SaleNo"_s), u"S3"_s);
}

TEST_F(SaleNoticeTest, AReceiptWrittenElsewhereShowsInTheOpenReceiptsAndTheSaleList)
{
    qv::ui::Modal<TFManGoodsSale> list(nullptr);
    auto* listGrid = qvtest::child<qv::grid::GridView>(list.get(), "DBGE_list_grid");
    makeCurrent(listGrid, u"SaleNo"_s, u"S3"_s);
    qv::ui::Modal<TFRecieveList> receipts(nullptr);
    receipts->EditState(u"S2"_s, 120);
    auto* g = receipts->grid();
    // The fixture's receipt belongs to S1, so the list for S2 starts empty.
    EXPECT_EQ(g->model()->rowCount(), 0);
    // Dated a day earlier than the second receipt, which is therefore expected above it.
    const int first = qv::sales::addReceipt(db(), {-1, u"S2"_s, kSaleNoticeNow.addDays(-1), 20.0, u"现金"_s});
    qvtest::pumpEvents();
    // Fatal on failure, because the next step needs row 0 to exist.
    ASSERT_EQ(columnOf(g, u"RECIEVELISTID"_s), QStringList{QString::number(first)});
    g->setCurrentRow(0);
    const int second = qv::sales::addReceipt(db(), {-1, u"S2"_s, kSaleNoticeNow, 30.0, u"转账"_s});
    qvtest::pumpEvents();
    EXPECT_EQ(columnOf(g, u"RECIEVELISTID"_s), (QStringList{QString::number(second), QString::number(first)}));
    // The first receipt was at row 0 and is now at row 1, so this tells keeping the receipt from
    // keeping the row number.
    EXPECT_EQ(currentOf(g, u"RECIEVELISTID"_s), QString::number(first));
    // 120 - 20 - 30 = 70: the label has to follow both receipts, not only the grid.
    EXPECT_EQ(qvtest::child<QLabel>(receipts.get(), "lblNotRcv")->text(), u"未收金额：70"_s);
    // the sale list shows the sale's received amount, its current row kept
    const int s2 = listGrid->model()->findRow(u"S2"_s);
    // 20 + 30 = 50, read from the row found again after the reload, since positions may have
    // changed.
    EXPECT_EQ(listGrid->model()->value(s2, u"RECIEVEMONEY"_s).toDouble(), 50);
    EXPECT_EQ(currentOf(listGrid, u"SaleNo"_s), u"S3"_s);
}

TEST_F(SaleNoticeTest, AFeeDeletedElsewhereLeavesTheOpenFeeList)
{
    // A second fee on S2, so that the list still has a row to be current on once the first is
    // deleted.
    const int second = qv::db::run(db(),
                                   u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, SaleNo) "
                                   u"values ('2026-12-06 10:00:00', '包装', 2, 'S2')"_s)
                           .lastInsertId()
                           .toInt();
    qv::ui::Modal<TFSalePay> fees(nullptr);
    fees->EditState(u"S2"_s);
    auto* g = fees->grid();
    ASSERT_EQ(g->model()->rowCount(), 2);
    makeCurrent(g, u"PayoutListID"_s, second);
    qv::sales::deletePayout(db(), fee);
    qvtest::pumpEvents();
    EXPECT_EQ(columnOf(g, u"PayoutListID"_s), QStringList{QString::number(second)});
    EXPECT_EQ(currentOf(g, u"PayoutListID"_s), QString::number(second));
}

// Every open list of sales, the fees and the receipts of a sale included, follows
// every kind of record it shows: one row of each kind written by SQL on the program's
// connection, in a transaction, shows in the list after the commit, the row the user
// was on still current. A list that stopped watching a kind (a sale list watching
// Goods only) fails its row here.
TEST_F(SaleNoticeTest, EveryOpenSalesListFollowsEveryKindItShows)
{
    // Names a fixture row whose id goes into the statement; None is for statements without a
    // placeholder.
    enum class Key { None, Jia, Pen, Cup };
    // How to open a window with its rows loaded and how to reach its grid. The two belong
    // together: some grid functions cast to the type that their own open creates.
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
        std::function<qv::grid::GridView*(QWidget*)> grid;
    };
    const auto listGrid = [](QWidget* w) { return qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid"); };
    const Window saleList{"sale list", [] { return new TFManGoodsSale(nullptr); }, listGrid};
    const Window saleLines{"sale lines", [] {
                               auto* w = new TFSearchGoodsSale(nullptr);
                               w->DoSaleDetail({});
                               return w;
                           },
                           listGrid};
    const Window customerSales{"a customer's sales", [this] {
                                   auto* w = new TFSearchCustomSale(nullptr);
                                   w->setCustomId(jia, {}, {});
                                   return w;
                               },
                               listGrid};
    const Window goodsTotals{"sales per goods", [] {
                                 auto* w = new TFShowSaleGroup(nullptr);
                                 w->DoGroupSql({});
                                 return w;
                             },
                             listGrid};
    const Window bought{"what a customer bought", [this] {
                            auto* w = new TFShowCustomSaleList;
                            w->setCustomSaleList(jia, u"张三"_s);
                            return w;
                        },
                        [](QWidget* w) { return static_cast<TFShowCustomSaleList*>(w)->grid(); }};
    // Opened on S2, the only sale with a fee in the fixture; the receipts window below uses S1 for
    // the same reason. Otherwise the lists would be empty and the row count check would fail.
    const Window fees{"fees of a sale", [] {
                          auto* w = new TFSalePay(nullptr);
                          w->EditState(u"S2"_s);
                          return w;
                      },
                      [](QWidget* w) { return static_cast<TFSalePay*>(w)->grid(); }};
    const Window receipts{"receipts of a sale", [] {
                              auto* w = new TFRecieveList(nullptr);
                              w->EditState(u"S1"_s, 30);
                              return w;
                          },
                          [](QWidget* w) { return static_cast<TFRecieveList*>(w)->grid(); }};
    const struct {
        const Window& window;
        // Used only in the trace text of a failure. What the case really tests is decided by the
        // table its statement writes.
        qv::Entity kind;
        const char16_t* sql; // one ? takes the key
        Key key;
        const char16_t* field;
        const char16_t* shown; // what the field then shows on a row
    } cases[] = {
        {saleList, qv::Entity::Sale, u"update S_SaleMaster set SaleRemark = '改过的备注' where SaleNo = 'S2'", Key::None,
         u"SaleRemark", u"改过的备注"},
        {saleList, qv::Entity::Customer, u"update S_CustomInfo set CustomName = '张三丰' where CustomId = ?", Key::Jia,
         u"CustomShow", u"张三丰"},
        {saleLines, qv::Entity::Sale, u"update S_SaleSlave set SaleSlaveAmount = 777 where SaleNo = 'S3'", Key::None,
         u"SaleSlaveAmount", u"777"},
        {saleLines, qv::Entity::Goods, u"update S_GoodsLib set GoodsName = '保温杯' where GoodsLibId = ?", Key::Cup,
         u"GoodsName", u"保温杯"},
        {saleLines, qv::Entity::Customer, u"update S_CustomInfo set CustomName = '张小三' where CustomId = ?", Key::Jia,
         u"CustomShow", u"张小三"},
        {customerSales, qv::Entity::Sale,
         u"update S_SaleSlave set SaleSlaveAmount = 555 where SaleNo = 'S2' and GoodsLibId = ?", Key::Pen,
         u"SaleSlaveAmount", u"555"},
        {customerSales, qv::Entity::Goods, u"update S_GoodsLib set GoodsName = '钢笔' where GoodsLibId = ?", Key::Pen,
         u"GoodsName", u"钢笔"},
        {customerSales, qv::Entity::Customer, u"update S_CustomInfo set CustomName = '张老三' where CustomId = ?",
         Key::Jia, u"CustomShow", u"张老三"},
        {goodsTotals, qv::Entity::Sale, u"update S_SaleSlave set SaleSlaveAmount = 333 where SaleNo = 'S3'", Key::None,
         u"SUMAMOUNT", u"343"},
        {goodsTotals, qv::Entity::Goods, u"update S_GoodsLib set GoodsName = '马克杯' where GoodsLibId = ?", Key::Cup,
         u"GoodsName", u"马克杯"},
        {bought, qv::Entity::Sale, u"update S_SaleSlave set SaleSlaveAmount = 444 where SaleNo = 'S1'", Key::None,
         u"SaleSlaveAmount", u"444"},
        {bought, qv::Entity::Goods, u"update S_GoodsLib set GoodsName = '签字笔' where GoodsLibId = ?", Key::Pen,
         u"GoodsName", u"签字笔"},
        {fees, qv::Entity::Payout, u"update S_PayoutList set PayoutName = '送货费' where SaleNo = 'S2'", Key::None,
         u"PayoutName", u"送货费"},
        {receipts, qv::Entity::Sale, u"update S_RECIEVELIST set RECIEVEMEMO = '微信' where SaleNo = 'S1'", Key::None,
         u"RECIEVEMEMO", u"微信"},
    };
    // The database is not reset between cases, so each one needs a value that no earlier case has
    // left in its column. The 343 is S3's new 333 plus the 10 cups of S2.
    for (const auto& c : cases) {
        const QString shown = QString::fromUtf16(c.shown);
        SCOPED_TRACE(std::string(c.window.name) + " / entity " + std::to_string(int(c.kind)) + " / " +
                     shown.toStdString());
        // A fresh window per case, destroyed at the end of the pass, so only the list under test
        // is open during its write.
        const std::unique_ptr<QWidget> w(c.window.open());
        qv::grid::GridView* g = c.window.grid(w.get());
        const auto showsIt = [&] { return columnOf(g, QString::fromUtf16(c.field)).contains(shown); };
        // Identifies the current row by the model's key field, so a reload that moves the row does
        // not matter. An invalid value means that no row is current.
        const auto currentKey = [g] {
            return g->currentRow() < 0 ? QVariant() : g->model()->value(g->currentRow(), g->model()->keyField());
        };
        ASSERT_GT(g->model()->rowCount(), 0);
        // Without this a value already on display would let the case pass even if the list never
        // reloaded.
        ASSERT_FALSE(showsIt());
        QVariantList params;
        if (c.key != Key::None)
            params << (c.key == Key::Jia ? jia : c.key == Key::Pen ? pen : cup);
        // the user is on the last row: it stays current
        g->setCurrentRow(g->model()->rowCount() - 1);
        const QVariant current = currentKey();
        // Two invalid values would compare equal below, so a list without a current row has to
        // fail here.
        ASSERT_TRUE(current.isValid());
        // Each statement matches a single row of the fixture. The grid is read straight after this
        // call, with no pumpEvents of the test's own, so the list must have reloaded by the time
        // it returns.
        ASSERT_EQ(qvtest::writeElsewhere(db(), {QString::fromUtf16(c.sql)}, params), 1);
        EXPECT_TRUE(showsIt()) << columnOf(g, QString::fromUtf16(c.field)).join(u'|').toStdString();
        EXPECT_EQ(currentKey(), current) << "the current row moved";
    }
}

} // namespace
