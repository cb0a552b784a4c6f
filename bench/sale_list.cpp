// links: qv_sales qv_goods qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The sale list on 100,000 customers, 50,000 goods, 200,000 sales and 1,000,000 sale
// lines, each figure beside the plain SQLite work that gives the same result (the
// floor):
//   all        the list as it opens on every sale: count, footer sums, first rows
//   month      the list of one month
//   delete     the delete of a 20-line sale with its receipt, fee, stock and points,
//              one transaction each
#include "BenchDb.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "GridKit.h"
#include "SaleListRules.h"
#include "UnitDM.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
constexpr int kGoods = 50000;
constexpr int kSales = 200000;
constexpr int kLinesPerSale = 5;
constexpr int kDeleteSales = 3000; // 20-line sales for each of the two delete runs
constexpr int kDeleteLines = 20;

// Both sides use these names: the grid as its footer fields, the raw run inside total(). A name
// that the list query does not return breaks the raw statement.
const QStringList kFooter{u"SaleMoney"_s, u"RECIEVEMONEY"_s, u"NOTRECIEVEMONEY"_s, u"mrefDef2"_s,
                          u"grossProfit"_s};
// Keep this in step by hand with saleListSortText(), which orders the grid; otherwise the two
// figures sort differently.
const QString kOrder = u"SaleDate desc, SaleNo desc, SaleNo"_s;

// Times the list through the grid model. The grid, its key and its sort are set up once outside
// the loop, so an iteration pays only for the query and the rows read.
void listRun(benchmark::State& state, const qv::sales::SqlWithParams& q)
{
    qv::grid::GridView g(nullptr, "DBGE_list");
    g.model()->setKeyField(u"SaleNo"_s);
    g.model()->presetSortKeys(qv::grid::parseSortText(qv::sales::saleListSortText()));
    g.setFooterFields(kFooter);
    for (auto _ : state) {
        g.model()->setQuery(DM_ADOConn->ADOConn(), q.sql, q.params);
        // Reads at most 40 rows, about a screenful; a list of 12 rows stops at 12.
        for (int r = 0; r < qMin(40, g.model()->rowCount()); ++r)
            benchmark::DoNotOptimize(g.model()->value(r, u"SaleNo"_s));
    }
    state.counters["rows"] = g.model()->rowCount();
    // An empty result would give a fast but meaningless figure, so the run fails instead.
    if (g.model()->rowCount() == 0)
        qvbench::fail(u"the list is empty"_s);
}

// Gets the count, the footer sums and the first page with three separate statements. They all wrap
// the same q.sql as a subquery, so they see the same rows and bind the same parameters.
void rawRun(benchmark::State& state, const qv::sales::SqlWithParams& q)
{
    qvbench::RawConnection raw(qvbench::databasePath());
    QStringList sums;
    // total() returns 0.0 where sum() would return null, on no rows or only nulls.
    for (const QString& f : kFooter)
        sums << u"total("_s + f + u')';
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(u"select count(*) from ("_s + q.sql + u')', q.params));
        benchmark::DoNotOptimize(raw.run(u"select "_s + sums.join(u", "_s) + u" from ("_s + q.sql + u')', q.params));
        // A fresh copy for the page statement. Its limit and offset placeholders follow those
        // inside q.sql, so 200 and 0 must be appended last.
        QVariantList params = q.params;
        params << 200 << 0;
        benchmark::DoNotOptimize(
            raw.run(u"select * from ("_s + q.sql + u") order by "_s + kOrder + u" limit ? offset ?"_s, params));
    }
}

qv::sales::SaleListFilter month()
{
    qv::sales::SaleListFilter f;
    f.from = QDate(2024, 6, 1);
    f.to = QDate(2024, 6, 30);
    return f;
}

void BM_ListAll(benchmark::State& state) { listRun(state, qv::sales::saleListQuery({})); }
BENCHMARK(BM_ListAll)->Unit(benchmark::kMillisecond)->MinTime(1);
void BM_ListAll_RawFloor(benchmark::State& state) { rawRun(state, qv::sales::saleListQuery({})); }
BENCHMARK(BM_ListAll_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_ListMonth(benchmark::State& state) { listRun(state, qv::sales::saleListQuery(month())); }
BENCHMARK(BM_ListMonth)->Unit(benchmark::kMillisecond)->MinTime(1);
void BM_ListMonth_RawFloor(benchmark::State& state) { rawRun(state, qv::sales::saleListQuery(month())); }
BENCHMARK(BM_ListMonth_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_Delete20LineSale(benchmark::State& state)
{
    // Restarts at 0 whenever the function is called, so the numbers stay unique only within one
    // call.
    int next = 0;
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
    for (auto _ : state) {
        if (next >= kDeleteSales)
            qvbench::fail(u"out of sales to delete"_s);
        // Pads to six digits, giving D000000, D000001 and so on, which must match the
        // printf('%06d') in makeDeleteSales.
        const QString no = u"D%1"_s.arg(next++, 6, 10, QChar(u'0'));
        if (!qv::sales::deleteSale(DM_ADOConn->ADOConn(), no, u"管理员"_s, now).deleted)
            qvbench::fail(u"nothing deleted"_s);
    }
}
// The count is fixed because a delete cannot be repeated: left to choose its own count, the
// library would call the function again with larger ones, and it would start over at sales already
// gone. 500 stays well inside the 3,000 prepared.
BENCHMARK(BM_Delete20LineSale)->Unit(benchmark::kMillisecond)->Iterations(500);

// The same writes as plain statements in one transaction: read the header and the
// points, delete the sale, its fees and receipts, the goods in one update, the
// customer's points, the lines.
void BM_Delete20LineSale_RawFloor(benchmark::State& state)
{
    // The false opens the connection for writing.
    qvbench::RawConnection raw(qvbench::databasePath(), false);
    sqlite3* h = raw.handle();
    // The data module has the same file open, so wait up to five seconds for a lock instead of
    // failing at once.
    qvbench::exec(h, "pragma busy_timeout = 5000");
    int next = 0;
    for (auto _ : state) {
        const QString no = u"E%1"_s.arg(next++, 6, 10, QChar(u'0'));
        // Takes the write lock before the reads, so the transaction never has to upgrade from a
        // read lock halfway.
        qvbench::exec(h, "begin immediate");
        raw.run(u"select CustomID, coalesce(DecMoney, 0), coalesce(SaleMoney, 0) from S_SaleMaster where SaleNo = ?"_s,
                {no});
        // The second column is 1 when some line has a negative amount; coalesce makes it 0 for a
        // sale without lines.
        raw.run(u"select total(SaleSlavePoint), coalesce(max(SaleSlaveAmount < 0), 0) from S_SaleSlave "
                u"where SaleNo = ?"_s,
                {no});
        raw.run(u"delete from S_SaleMaster where SaleNo = ?"_s, {no});
        raw.run(u"delete from S_PayoutList where SaleNo = ?"_s, {no});
        raw.run(u"delete from S_RECIEVELIST where SaleNo = ?"_s, {no});
        // Must run before the lines are deleted, as both subqueries sum them. total() also covers
        // goods that appear on several lines. A line of amount 1 raises GoodsStock by 1 and lowers
        // SaleAmount by 1.
        raw.run(u"update S_GoodsLib set GoodsStock = coalesce(GoodsStock, 0) + (select total(SaleSlaveAmount) "
                u"from S_SaleSlave where SaleNo = ?1 and S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId), "
                u"SaleAmount = coalesce(SaleAmount, 0) - (select total(SaleSlaveAmount) from S_SaleSlave "
                u"where SaleNo = ?1 and S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId) "
                u"where GoodsLibId in (select GoodsLibId from S_SaleSlave where SaleNo = ?1)"_s,
                {no});
        raw.run(u"update S_CustomInfo set NowPoint = NowPoint - 20, TotalPoint = TotalPoint - 20 "
                u"where CustomId = (select 1 + ? % 1000)"_s,
                {next});
        raw.run(u"delete from S_SaleSlave where SaleNo = ?"_s, {no});
        qvbench::exec(h, "commit");
    }
}
BENCHMARK(BM_Delete20LineSale_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(500);

// Sales "D000000".. and "E000000".. of 20 lines each, with a receipt and a fee.
void makeDeleteSales(const QSqlDatabase& db, const QString& prefix)
{
    // The recursion yields i from 0 to 2999. The money agrees with the other inserts: 20 lines of
    // 20 make 400, of which 100 is received and 300 open, and mrefDef2 equals the fee of 5. The
    // December 2026 dates keep these sales out of the June 2024 list.
    qv::db::run(db,
                u"with recursive n(i) as (select 0 union all select i + 1 from n where i < ? - 1) "
                u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, "
                u"mrefDef1, mrefDef2, mintDef1, mintDef2) select ? || printf('%06d', i), "
                u"datetime('2026-12-01', '+' || (i % 600) || ' minutes'), 1 + i % 1000, 400, 100, 300, 40, 5, -1, 0 "
                u"from n"_s,
                {kDeleteSales, prefix});
    // Integer division groups the lines: i from 0 to 19 goes to sale 000000, 20 to 39 to 000001.
    // The step 7919 shares no factor with 50,000, so the 20 lines of a sale name 20 different
    // goods, starting with 1 and 7920.
    qv::db::run(db,
                u"with recursive n(i) as (select 0 union all select i + 1 from n where i < ? - 1) "
                u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
                u"SaleSlavePoint) select ? || printf('%06d', i / ?), 1 + (i * 7919) % ?, 1, 20, 20, 1 from n"_s,
                {kDeleteSales * kDeleteLines, prefix, kDeleteLines, kGoods});
    // Selects from the headers inserted above, so it has to follow them.
    qv::db::run(db,
                u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) select SaleNo, SaleDate, 100 "
                u"from S_SaleMaster where SaleNo like ? || '%'"_s,
                {prefix});
    qv::db::run(db,
                u"insert into S_PayoutList (SaleNo, PayoutDate, PayoutMoney, PayoutName) select SaleNo, SaleDate, 5, "
                u"'运费' from S_SaleMaster where SaleNo like ? || '%'"_s,
                {prefix});
}

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        qvbench::makeCustomers(db, kCustomers, customers);
        qvbench::makeGoods(db, kGoods, 500);
        qvbench::makeSales(db, {.sales = kSales, .linesPerSale = kLinesPerSale, .customers = kCustomers,
                                .goods = kGoods});
        // One transaction around the bulk writes avoids a commit per statement.
        qv::db::Transaction t(db);
        // a third unpaid, profits and fees on every sale
        qv::db::run(db, u"update S_SaleMaster set mrefDef1 = 20, mrefDef2 = 2, mintDef1 = -1, "
                        u"RECIEVEMONEY = case when SaleMasterID % 3 = 0 then 0 else SaleMoney end, "
                        u"NOTRECIEVEMONEY = case when SaleMasterID % 3 = 0 then SaleMoney else 0 end, "
                        u"SendDate = case when SaleMasterID % 3 = 0 then null else SaleDate end"_s);
        // The sales to delete belong to customers 1 to 1000, so these get enough points to stay
        // above zero as points are taken back.
        qv::db::run(db, u"update S_CustomInfo set NowPoint = 100000, TotalPoint = 100000 where CustomId <= 1000"_s);
        // Comes after the update of S_SaleMaster, which has no filter and would overwrite the
        // amounts set here.
        makeDeleteSales(db, u"D"_s);
        makeDeleteSales(db, u"E"_s);
        t.commit();
        // Runs last so that the planner's statistics describe the final tables.
        qv::db::run(db, u"analyze"_s);
    });
}
