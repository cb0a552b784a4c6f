// links: qv_finance qv_telephony qv_sales qv_goods qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The first opening of three windows that sum a shop's years of records on the UI
// thread: 100,000 customers, 50,000 goods, 200,000 sales with 1,000,000 lines over
// 2,000 days, 100,000 receipts, 10,000 other incomes, 100,000 payouts (a third of a
// sale) and 100,000 calls, without ANALYZE (a shop's file has no statistics). Each
// window is made, shown and timed until its result is in and its first rows are
// painted and read; beside it, in the same run, the floor: the plain statements of the
// same figures or rows, stepped on a connection of their own.
//   gain      利润分析 opening on today: the five sums with plain date conditions
//   calls     来去电查询 with no period (清除, 查询): the list's count and first page of
//             200 newest first, and a plain count and sum over the duration column
//   payouts   支出管理 over all payouts: count and total of S_PayoutList alone, and the
//             first page of 200 rows newest first with the sale and customer joined
#include "BenchDb.h"
#include "Clock.h"
#include "DataModuleMain.h"
#include "DateRange.h"
#include "Db.h"
#include "GainStat.h"
#include "GridKit.h"
#include "ManPayoutList.h"
#include "SearchTel.h"
#include "UnitDM.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
constexpr int kGoods = 50000;
constexpr int kSales = 200000;
constexpr int kPayouts = 100000;
constexpr int kCalls = 100000;
constexpr int kIncomes = 10000;
const QDate kToday(2022, 6, 15);

struct Raw : qvbench::RawConnection {
    Raw() : RawConnection(qvbench::databasePath(), true) {}
};

void settle()
{
    while (QApplication::overrideCursor())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

void BM_GainStatOpen(benchmark::State& state)
{
    QString sales;
    for (auto _ : state) {
        auto w = std::make_unique<TFGainStat>();
        w->show();
        settle();
        sales = w->findChild<QLineEdit*>(u"E_sale"_s)->text();
        w.reset();
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(sales);
}
BENCHMARK(BM_GainStatOpen)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
void BM_GainStatOpen_RawFloor(benchmark::State& state)
{
    Raw raw;
    const QVariantList day{qv::dates::firstSecondText(kToday), qv::dates::lastSecondText(kToday)};
    for (auto _ : state) {
        raw.number(u"select sum(RECIEVEMONEY) from S_RECIEVELIST where RECIEVEDATE >= ? and RECIEVEDATE <= ?"_s, day);
        raw.run(u"select sum(S_SaleSlave.srefDef1 * S_SaleSlave.SaleSlaveAmount), sum(S_SaleSlave.SaleSlaveMoney) "
                u"from S_SaleSlave join S_SaleMaster on S_SaleSlave.SaleNo = S_SaleMaster.SaleNo "
                u"where S_SaleMaster.SaleDate >= ? and S_SaleMaster.SaleDate <= ?"_s,
                day);
        raw.number(u"select sum(IncomeMoney) from S_IncomeList where IncomeDate >= ? and IncomeDate <= ?"_s, day);
        raw.number(u"select sum(PayoutMoney) from S_PayoutList where PayoutDate >= ? and PayoutDate <= ?"_s, day);
        raw.number(u"select sum(GoodsStock * LastPrice) from S_GoodsLib"_s);
    }
}
BENCHMARK(BM_GainStatOpen_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_CallListNoPeriodOpen(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        auto w = std::make_unique<TFSearchTel>();
        w->show();
        QCoreApplication::processEvents();
        w->findChild<QPushButton*>(u"BB_clear"_s)->click();
        w->findChild<QPushButton*>(u"BB_query"_s)->click();
        settle();
        auto* g = w->findChild<qv::grid::GridView*>(u"DBGE_tel_grid"_s);
        qvbench::readFirstRows(*g->model());
        rows = g->model()->rowCount();
        w.reset();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_CallListNoPeriodOpen)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
void BM_CallListNoPeriodOpen_RawFloor(benchmark::State& state)
{
    Raw raw;
    const QString list =
        u"select s_telRecord.*, s_customInfo.CustomName, s_customInfo.CustomPosition, s_customInfo.CustomCompany, "
        u"s_customInfo.CompanyAddress, s_customInfo.CustomProvince, s_customInfo.CustomCity, s_classtype.nodeName "
        u"from (s_telRecord left join s_customInfo on s_telRecord.customId = s_customInfo.CustomId) "
        u"left join s_classtype on s_customInfo.nodeId = s_classtype.classid"_s;
    for (auto _ : state) {
        raw.run(u"select count(*) from s_telRecord"_s);
        raw.run(list + u" order by UserDefField10 desc, TelRecordID desc limit 200"_s);
        raw.run(u"select count(*), sum(length(RecordTime) > 0), total(length(RecordTime)) from s_telRecord"_s);
    }
}
BENCHMARK(BM_CallListNoPeriodOpen_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_PayoutListOpen(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        auto w = std::make_unique<TFManPayoutList>();
        w->show();
        settle();
        auto* g = w->findChild<qv::grid::GridView*>(u"DBGE_list_grid"_s);
        qvbench::readFirstRows(*g->model());
        rows = g->model()->rowCount();
        w.reset();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PayoutListOpen)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
void BM_PayoutListOpen_RawFloor(benchmark::State& state)
{
    Raw raw;
    for (auto _ : state) {
        raw.run(u"select count(*), total(PayoutMoney) from S_PayoutList"_s);
        raw.run(u"select S_PayoutList.PayoutListID, S_PayoutList.PayoutDate, S_PayoutList.PayoutName, "
                u"S_PayoutList.PayoutMoney, S_PayoutList.PayoutListMemo, S_PayoutList.SaleNo, "
                u"S_PayoutList.userDefField1, S_SaleMaster.SaleNo, S_CustomInfo.CustomID, S_CustomInfo.customName, "
                u"S_CustomInfo.CustomCompany from S_PayoutList "
                u"left join S_SaleMaster on S_SaleMaster.SaleNo = S_PayoutList.SaleNo "
                u"left join S_CustomInfo on S_CustomInfo.CustomID = S_SaleMaster.CustomID "
                u"order by S_PayoutList.PayoutDate desc, S_PayoutList.PayoutListID limit 200"_s);
    }
}
BENCHMARK(BM_PayoutListOpen_RawFloor)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qv::Clock::setFixed(QDateTime(kToday, QTime(10, 0)));
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        qvbench::setForBulkLoad(db);
        qv::db::run(db, u"begin"_s);
        qvbench::makeGoods(db, kGoods, 500);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        qvbench::makeCustomers(db, kCustomers, customers);
        qvbench::makeSales(db, {.sales = kSales, .linesPerSale = 5, .customers = kCustomers, .goods = kGoods});
        qv::db::run(db, u"update S_SaleSlave set srefDef1 = 3 where SaleSlaveID % 4 <> 0"_s);
        // every other sale received on its day
        qv::db::run(db, u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) select SaleNo, SaleDate, "
                        u"SaleMoney from S_SaleMaster where SaleMasterID % 2 = 0"_s);
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) select "
                        u"date('2020-01-01', '+' || (i % 2000) || ' days'), '收入' || (i % 20), 5 + i % 100 from n"_s
                            .arg(kIncomes));
        // a third of the payouts belong to a sale, one in fifty names a sale no longer there
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, PayoutListMemo, SaleNo, "
                        u"userDefField1) select date('2020-01-01', '+' || (i % 2000) || ' days'), "
                        u"'项目' || (i % 40), 1 + i % 300, '备注' || i, "
                        u"case when i % 50 = 0 then 'X' || i when i % 3 = 0 then printf('2025%08d', 1 + (i * 7) % %2) "
                        u"end, case when i % 10 = 0 then '未支付' else '已支付' end from n"_s.arg(kPayouts).arg(kSales));
        // calls over the same years, every fourth without a customer, a third connected
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        u"insert into s_telRecord (customId, userDefField1, userDefField2, UserDefField10, RecordTime, "
                        u"FileName, userDefField7) select case when i % 4 = 0 then -1 else 1 + i % %2 end, "
                        u"'139' || printf('%08d', i % %2), case i % 3 when 0 then '手机去电' when 1 then '手机来电' "
                        u"else '未接手机来电' end, datetime('2020-01-01 08:00:00', '+' || (i * 1728) || ' seconds'), "
                        u"case i % 3 when 1 then '0:0' || (i % 10) || ':1' || (i % 10) else '0' end, '', '1' from n"_s
                            .arg(kCalls)
                            .arg(kCustomers));
        qv::db::run(db, u"commit"_s);
        // the program's connection as the program opens it (the bulk load's cache goes)
        qv::db::run(db, u"pragma cache_size = -2000"_s);
        qv::db::run(db, u"pragma synchronous = full"_s);
    });
}
