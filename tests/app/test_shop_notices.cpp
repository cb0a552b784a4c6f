// The shop's records announce their saves as the customers do: goods, stock-in bills,
// payouts, incomes, providers and SMS templates each send one notice after the commit
// and none when an enclosing transaction rolls back; an open list of goods, payouts,
// payout items, providers, incomes, stock-in bills or SMS templates reloads from the
// notice of a save made elsewhere.
#include "Changes.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "GoodsLibRules.h"
#include "GoodsRecord.h"
#include "GridKit.h"
#include "IncomeRules.h"
#include "ManGoodsBuy.h"
#include "ManGoodsLib.h"
#include "ManIncomeList.h"
#include "ManPayoutList.h"
#include "ManPayoutName.h"
#include "ManProvider.h"
#include "ManSmsLib.h"
#include "PayoutListRules.h"
#include "PayoutRules.h"
#include "ProviderRules.h"
#include "RetailConfig.h"
#include "SmsLibRules.h"
#include "WindowKit.h"

#include <QCoreApplication>
#include <QDialog>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// One emission of the change signal, with its arguments copied so a test can look at them after
// the save has returned.
struct Notice {
    qv::Entity entity;
    QList<qint64> ids;
    qv::ChangeKind kind;
};

// Records the change signal into seen while a test saves through the shop's own functions.
// Recording happens inside the emission itself, so the tests can read seen right after a commit
// without running the event loop.
class ShopNotices : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Pins now() and today(), so goods, bills, payouts and incomes are dated 2026-12-14
        // whatever day the test runs.
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        // no question about goods without cost
        qv::goods::writeProfitChk(folder(), true);
        // Plain SQL rather than a save function; the type is only needed as a parent for addGoods,
        // which reads typeId and so must come after the next line.
        qv::db::run(db(), u"insert into S_GoodsType (TypeName, PARENTID, TypeNo) values ('饮料', 0, '1')"_s);
        typeId = qv::db::scalar(db(), u"select max(GoodsTypeId) from S_GoodsType"_s).toInt();
        cola = addGoods(u"A1"_s, u"可乐"_s);
        // Connected after cola is saved, so the notice of that save is not in seen. The receiver
        // member is the context object: when the fixture is destroyed the connection ends with it,
        // and the lambda cannot be called with a dangling this.
        QObject::connect(&qv::changes(), &qv::ChangeNotifier::changed, &receiver,
                         [this](qv::Entity e, const QList<qint64>& ids, qv::ChangeKind k) { seen.push_back({e, ids, k}); });
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int addGoods(const QString& no, const QString& name)
    {
        // Starts from the defaults of newGoods and fills in number and name; saveGoods writes the
        // new key back into r, which is where the returned id comes from.
        qv::goods::GoodsRecord r = qv::goods::newGoods(typeId, qv::Clock::today());
        r.goodsNo = no;
        r.goodsName = name;
        qv::goods::saveGoods(db(), r);
        return r.goodsLibId;
    }
    // The notices of one entity seen so far.
    std::vector<Notice> of(qv::Entity e) const
    {
        // Filters by entity so that notices of other entities do not disturb the counts, and keeps
        // the order of arrival, which lets a test index the first and second notice. The result is
        // a copy, so a reference from front() lasts only for the expression it is used in.
        std::vector<Notice> out;
        for (const Notice& n : seen)
            if (n.entity == e)
                out.push_back(n);
        return out;
    }

    int typeId = 0;
    int cola = 0;
    QObject receiver;
    std::vector<Notice> seen;
};

// One kind of record to save. The function runs twice per case, first in a transaction that
// commits and then in one that rolls back, so it builds its record afresh on each call.
struct SaveCase {
    const char* name;
    qv::Entity entity;
    qv::ChangeKind kind;
    // the save; the id it names, -1 when the notice names none
    std::function<int(const QSqlDatabase& conn, int goodsLibId)> save;
};

// The table lives outside the fixture, so its lambdas capture nothing; the connection and the
// goods id for the bill line are passed in.
const SaveCase kSaves[] = {
    {"goods", qv::Entity::Goods, qv::ChangeKind::Added,
     [](const QSqlDatabase& conn, int) {
         qv::goods::GoodsRecord r = qv::goods::newGoods(0, qv::Clock::today());
         r.goodsNo = u"B1"_s;
         r.goodsName = u"薯片"_s;
         qv::goods::saveGoods(conn, r);
         return r.goodsLibId;
     }},
    {"stock-in bill", qv::Entity::BuyBill, qv::ChangeKind::Added,
     [](const QSqlDatabase& conn, int goods) {
         qv::goods::BuyBillDraft d;
         d.buyDate = qv::Clock::now();
         d.lines.push_back({.goodsLibId = goods, .amount = 2.0, .price = 3.0, .cost = 3.0, .remark = {}, .saleRemark = {}});
         // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void
         // and this lambda returns an int.
         EXPECT_TRUE(qv::goods::saveNewBuyBill(conn, d, qv::Clock::today()).saved);
         return -1;
     }},
    {"payout", qv::Entity::Payout, qv::ChangeKind::Added,
     [](const QSqlDatabase& conn, int) {
         return qv::finance::savePayout(conn, {.date = qv::Clock::now(), .name = u"房租"_s, .money = 100.0, .memo = {}, .saleNo = {}, .state = {}});
     }},
    {"payout item", qv::Entity::Payout, qv::ChangeKind::Added,
     [](const QSqlDatabase& conn, int) {
         // Payout items share the Payout entity with the payouts themselves, so this case looks
         // for the same entity as the one above; -1 skips the check of the ids.
         qv::finance::savePayoutType(conn, {.no = {}, .name = u"水电"_s, .money = {}, .memo = {}});
         return -1;
     }},
    {"income", qv::Entity::Income, qv::ChangeKind::Added,
     [](const QSqlDatabase& conn, int) {
         return qv::finance::saveIncome(conn, {.date = qv::Clock::now(), .name = u"利息"_s, .money = 5.0, .memo = {}});
     }},
    {"provider", qv::Entity::Provider, qv::ChangeKind::Added,
     [](const QSqlDatabase& conn, int) {
         qv::goods::Provider p;
         p.values = {{u"GProviderNo"_s, u"P1"_s}, {u"GProviderName"_s, u"东方商行"_s}};
         qv::goods::saveProvider(conn, p);
         // saveProvider fills in p.id, so it may be read only after the call.
         return int(p.id);
     }},
    {"SMS template", qv::Entity::SmsTemplate, qv::ChangeKind::Added,
     [](const QSqlDatabase& conn, int) { return qv::smslib::saveTemplate(conn, {.content = u"节日快乐"_s}); }},
};

TEST_F(ShopNotices, EachSaveSendsOneNoticeAfterItsCommitAndNoneOnARollback)
{
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.name);
        // inside a larger transaction: nothing until its commit
        seen.clear();
        int id = -1;
        {
            qv::db::Transaction outer(db());
            id = c.save(db(), cola);
            // The save has already returned here, yet its notice is held back until the outer
            // transaction commits.
            EXPECT_TRUE(of(c.entity).empty());
            outer.commit();
        }
        // Fatal on purpose: the next lines call front(), which is undefined on an empty vector.
        ASSERT_EQ(of(c.entity).size(), 1u);
        EXPECT_EQ(of(c.entity).front().kind, c.kind);
        if (id >= 0) {
            EXPECT_EQ(of(c.entity).front().ids, QList<qint64>{id});
        }
        // rolled back with the transaction around it: no notice
        seen.clear();
        {
            // No commit() follows, so the transaction is rolled back when outer goes out of scope
            // at the closing brace; the check must stay after that brace to cover the rollback
            // too.
            qv::db::Transaction outer(db());
            c.save(db(), cola);
        }
        EXPECT_TRUE(of(c.entity).empty());
    }
}

TEST_F(ShopNotices, ChangedAndRemovedRecordsAreNamed)
{
    const int income = qv::finance::saveIncome(db(), {.date = qv::Clock::now(), .name = u"利息"_s, .money = 5.0, .memo = {}});
    // Drops the Added notice of the first save, so the income notices counted below are just the
    // change and the removal.
    seen.clear();
    // Passing the existing id makes this an update of the same income, announced as Changed
    // instead of Added.
    qv::finance::saveIncome(db(), {.id = income, .date = qv::Clock::now(), .name = u"租金"_s, .money = 6.0, .memo = {}});
    qv::finance::deleteIncome(db(), income);
    qv::goods::deleteGoods(db(), {cola});
    ASSERT_EQ(of(qv::Entity::Income).size(), 2u);
    EXPECT_EQ(of(qv::Entity::Income)[0].kind, qv::ChangeKind::Changed);
    EXPECT_EQ(of(qv::Entity::Income)[1].kind, qv::ChangeKind::Removed);
    EXPECT_EQ(of(qv::Entity::Income)[1].ids, QList<qint64>{income});
    ASSERT_EQ(of(qv::Entity::Goods).size(), 1u);
    EXPECT_EQ(of(qv::Entity::Goods)[0].ids, QList<qint64>{cola});
    EXPECT_EQ(of(qv::Entity::Goods)[0].kind, qv::ChangeKind::Removed);
}

// One list window and a save that concerns it. The save must add exactly one row to the list, as
// the test expects the count to grow by one; with keepsCurrentRow set, open must leave at least
// two rows.
struct ListCase {
    const char* name;
    std::function<QDialog*()> open;
    const char* grid;
    std::function<void(const QSqlDatabase& conn)> save; // a save made elsewhere
    bool keepsCurrentRow = false; // the row current before the save is current after it
};

int rows(QDialog* w, const char* grid)
{
    return qvtest::child<qv::grid::GridView>(w, grid)->model()->rowCount();
}

// The key of the grid's current row; invalid when none is current.
QVariant currentKey(QDialog* w, const char* grid)
{
    // Compares by key and not by row index, since a reload can move a record: one at row 1 is at
    // row 2 once a new row is listed above it.
    const auto* g = qvtest::child<qv::grid::GridView>(w, grid);
    const int row = g->currentRow();
    return row < 0 ? QVariant() : g->model()->value(row, g->model()->keyField());
}

// A bill of the provider for the goods (the list shows only bills of a provider).
void saveBuyBill(const QSqlDatabase& conn, int provider, int goods)
{
    qv::goods::BuyBillDraft d;
    d.buyDate = qv::Clock::now();
    d.providerId = provider;
    d.lines.push_back({.goodsLibId = goods, .amount = 1.0, .price = 2.0, .cost = 2.0, .remark = {}, .saleRemark = {}});
    // A failure here ends only this helper, not the test that called it.
    ASSERT_TRUE(qv::goods::saveNewBuyBill(conn, d, qv::Clock::today()).saved);
}

TEST_F(ShopNotices, AnOpenListReloadsFromTheNoticeOfASaveMadeElsewhere)
{
    // Shared by reference between two lambdas of the stock-in case: open stores the new provider's
    // id and save reads it, so open has to run first.
    int provider = -1;
    const ListCase cases[] = {
        {"goods library",
         [this] {
             // A second goods beside cola, giving the two rows that the current-row check needs.
             addGoods(u"A2"_s, u"雪碧"_s);
             auto* w = new TFManGoodsLib(nullptr);
             w->btnSearchClick(); // every goods
             return w;
         },
         "DBGE_list_grid",
         [](const QSqlDatabase& conn) {
             qv::goods::GoodsRecord r = qv::goods::newGoods(0, qv::Clock::today());
             r.goodsNo = u"C1"_s;
             r.goodsName = u"饼干"_s;
             qv::goods::saveGoods(conn, r);
         },
         true},
        {"payout list", [] { return new TFManPayoutList(nullptr); }, "DBGE_list_grid",
         [](const QSqlDatabase& conn) {
             qv::finance::savePayout(conn, {.date = qv::Clock::now(), .name = u"房租"_s, .money = 100.0, .memo = {}, .saleNo = {}, .state = {}});
         }},
        {"payout items", [] { return new TFManPayoutName(nullptr); }, "DBGE_list_grid",
         [](const QSqlDatabase& conn) { qv::finance::savePayoutType(conn, {.no = {}, .name = u"网费"_s, .money = {}, .memo = {}}); }},
        {"provider list", [] { return new TFManProvider(nullptr); }, "DBGE_list_grid",
         [](const QSqlDatabase& conn) {
             qv::goods::Provider p;
             p.values = {{u"GProviderNo"_s, u"P9"_s}, {u"GProviderName"_s, u"南方商行"_s}};
             qv::goods::saveProvider(conn, p);
         }},
        {"income list", [] { return new TFManIncomeList(nullptr); }, "DBGE_list_grid",
         [](const QSqlDatabase& conn) {
             qv::finance::saveIncome(conn, {.date = qv::Clock::now(), .name = u"利息"_s, .money = 5.0, .memo = {}});
         }},
        {"stock-in bill list",
         [this, &provider] {
             qv::goods::Provider p;
             p.values = {{u"GProviderNo"_s, u"P5"_s}, {u"GProviderName"_s, u"西城批发"_s}};
             qv::goods::saveProvider(db(), p);
             provider = int(p.id);
             // Two bills, so that the last row differs from the first.
             saveBuyBill(db(), provider, cola);
             saveBuyBill(db(), provider, cola);
             return new TFManGoodsBuy(nullptr);
         },
         "DBGE_list_grid", [this, &provider](const QSqlDatabase& conn) { saveBuyBill(conn, provider, cola); }, true},
        {"SMS template list",
         [this] {
             qv::smslib::saveTemplate(db(), {.content = u"新年好"_s});
             qv::smslib::saveTemplate(db(), {.content = u"周末特价"_s});
             return new TFManSmsLib(nullptr);
         },
         "DBGE_list_grid", [](const QSqlDatabase& conn) { qv::smslib::saveTemplate(conn, {.content = u"节日快乐"_s}); },
         true},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog* w = c.open();
        // Keeps the window from deleting itself on close; the test owns it and deletes it at the
        // end of the loop.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QCoreApplication::processEvents();
        // Counts are taken relative to this one, because the cases share a database and rows saved
        // by earlier cases remain.
        const int before = rows(w, c.grid);
        QVariant shown;
        if (c.keepsCurrentRow) {
            // the last row, so a reload that only put the first row current is seen
            ASSERT_GE(before, 2);
            qvtest::child<qv::grid::GridView>(w, c.grid)->setCurrentRow(before - 1);
            shown = currentKey(w, c.grid);
            ASSERT_TRUE(shown.isValid());
        }
        c.save(db());
        EXPECT_EQ(rows(w, c.grid), before); // not before the event loop turns
        // The reload is queued by the notice and runs in this pass. With two rows before, the grid
        // still shows 2 after the save and 3 from here on.
        QCoreApplication::processEvents();
        EXPECT_EQ(rows(w, c.grid), before + 1);
        if (c.keepsCurrentRow) {
            EXPECT_EQ(currentKey(w, c.grid), shown);
        }
        // a save rolled back leaves it as it is
        {
            qv::db::Transaction outer(db());
            c.save(db());
        }
        // Gives a wrongly queued reload the chance to run; without this pass the unchanged count
        // would prove nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(rows(w, c.grid), before + 1);
        // Deleted before the next case, so its saves do not reach a list left open from this one.
        delete w;
    }
}

} // namespace
