// links: qv_customers qv_shell qv_schema qv_platform qv_bench_dm
// The customer list's actions on 10,000 chosen customers out of 100,000, and the
// slow Excel export of the whole list with the sales and contact text of each
// customer (1,000,000 sale lines); each figure beside the plain SQLite work that
// gives the same result (the floor):
//   delete    deleteCustomersWithoutSales / the sale check, delete and alarm update per id in one raw transaction
//   move      moveCustomers / one update per id in one raw transaction
//   stage     stageGroupSms / the staging filled by one INSERT ... SELECT and one UPDATE ... FROM, raw
//   slow      the slow export with memos / the quick export plus the raw reads of every memo's rows
#include "BenchDb.h"
#include "Browser.h"
#include "CustomerMaintenance.h"
#include "CustomerSideLists.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "DirectoryRules.h"
#include "GridExport.h"
#include "ListActions.h"
#include "ProgramDb.h"
#include "SearchPerson.h"
#include "UnitDM.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
constexpr int kChosen = 10000;
int gOther = 0; // a second directory, the target of the moves

struct Raw : qvbench::RawConnection {
    explicit Raw(bool readOnly = true) : RawConnection(qvbench::databasePath(), readOnly) {}
};

// Customers 50,001 to 99,996 in steps of 5: none of them has a sale.
QList<int> chosen()
{
    QList<int> ids;
    for (int i = 0; i < kChosen; ++i)
        ids.append(50001 + 5 * i);
    return ids;
}

// Puts the deleted customers back (not measured).
void restoreDeleted()
{
    Raw raw(false);
    qvbench::exec(raw.handle(), "insert or ignore into S_CustomInfo select * from bench_deleted");
    qvbench::exec(raw.handle(), "update Events set AlarmSet = 1");
}

void BM_Delete(benchmark::State& state)
{
    const QSqlDatabase db = qv::programDb();
    const QList<int> ids = chosen();
    int deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restoreDeleted();
        state.ResumeTiming();
        deleted = int(qv::customers::deleteCustomersWithoutSales(db, ids).deleted.size());
    }
    state.counters["deleted"] = deleted;
    restoreDeleted();
}
BENCHMARK(BM_Delete)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Delete_RawFloor(benchmark::State& state)
{
    const QList<int> ids = chosen();
    for (auto _ : state) {
        state.PauseTiming();
        restoreDeleted();
        Raw raw(false);
        state.ResumeTiming();
        qvbench::exec(raw.handle(), "begin immediate");
        {
            qvbench::Stmt sales(raw.handle(), "select 1 from S_SaleMaster where CustomID = ? limit 1");
            qvbench::Stmt del(raw.handle(), "delete from S_CustomInfo where CustomId = ?");
            qvbench::Stmt events(raw.handle(),
                                 "update Events set AlarmSet = 0 where AlarmSet = 1 and ((UserField0 in ('2', '3') "
                                 "and UserField1 = ?) or (UserField0 in ('1', '4', '5') and UserField1 in (select "
                                 "cast(CHistoryID as text) from S_CustomHistory where CustomId = ?)))");
            for (int id : ids) {
                sales.num(1, id);
                const bool has = sales.step();
                sales.done();
                if (has)
                    continue;
                del.num(1, id);
                del.step();
                del.done();
                events.text(1, QByteArray::number(id));
                events.num(2, id);
                events.step();
                events.done();
            }
        }
        qvbench::exec(raw.handle(), "commit");
    }
    restoreDeleted();
}
BENCHMARK(BM_Delete_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Move(benchmark::State& state)
{
    const QSqlDatabase db = qv::programDb();
    const QList<int> ids = chosen();
    int moved = 0, round = 0;
    for (auto _ : state)
        moved = qv::customers::moveCustomers(db, ids, ++round % 2 ? gOther : 1);
    state.counters["moved"] = moved;
}
BENCHMARK(BM_Move)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Move_RawFloor(benchmark::State& state)
{
    const QList<int> ids = chosen();
    int round = 0;
    Raw raw(false);
    for (auto _ : state) {
        const int node = ++round % 2 ? gOther : 1;
        qvbench::exec(raw.handle(), "begin immediate");
        {
            qvbench::Stmt u(raw.handle(), "update S_CustomInfo set nodeId = ? where CustomId = ?");
            for (int id : ids) {
                u.num(1, node);
                u.num(2, id);
                u.step();
                u.done();
            }
        }
        qvbench::exec(raw.handle(), "commit");
    }
}
BENCHMARK(BM_Move_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Stage(benchmark::State& state)
{
    const QSqlDatabase db = qv::programDb();
    const QList<int> ids = chosen();
    int staged = 0;
    for (auto _ : state)
        staged = qv::customers::stageGroupSms(db, ids).staged;
    state.counters["staged"] = staged;
}
BENCHMARK(BM_Stage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Stage_RawFloor(benchmark::State& state)
{
    const QByteArray list = qv::customers::idListParam(chosen()).toUtf8();
    Raw raw(false);
    qvbench::exec(raw.handle(), "create temp table Temp_Ready_sms as select * from main.Temp_Ready_sms where 0");
    qvbench::exec(raw.handle(), "create index temp.ix_stage on Temp_Ready_sms (CustomId)");
    for (auto _ : state) {
        qvbench::exec(raw.handle(), "begin immediate");
        qvbench::exec(raw.handle(), "delete from temp.Temp_Ready_sms");
        {
            qvbench::Stmt add(raw.handle(),
                              "insert into temp.Temp_Ready_sms (CustomId, MobileNo, CustomName, MobileType, "
                              "CustomPosition, CustomSex, StrDef1, StrDef2) select c.CustomId, c.mobileNo, "
                              "c.CustomName, c.MobileType, c.CustomPosition, c.CustomSex, c.MyField10, "
                              "printf('%.2f', coalesce(c.NowPoint, 0)) from json_each(?) j join S_CustomInfo c on "
                              "c.CustomId = j.value where trim(coalesce(c.mobileNo, '')) <> '' order by j.key");
            add.text(1, list);
            add.step();
        }
        qvbench::exec(raw.handle(), "update temp.Temp_Ready_sms set NodeName = t.nodeName from S_CustomInfo c "
                                    "join S_ClassType t on t.ClassId = c.nodeId where c.CustomId = "
                                    "Temp_Ready_sms.CustomId");
        qvbench::exec(raw.handle(), "commit");
    }
}
BENCHMARK(BM_Stage_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

QString exportFile(const char* name) { return QDir(qvbench::benchFolder()).filePath(QLatin1StringView(name)); }

void BM_SlowExportWithMemos(benchmark::State& state)
{
    qv::setBrowser([](const QUrl&) { return true; });
    auto* list = new TFSearchPerson(nullptr);
    list->show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        benchmark::DoNotOptimize(list->slowExport(exportFile("slow.xlsx"), true));
    state.counters["rows"] = list->model()->rowCount();
    delete list;
}
BENCHMARK(BM_SlowExportWithMemos)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SlowExport_Floor(benchmark::State& state)
{
    // the quick export of the list, then the raw reads of every customer's memo rows
    auto* list = new TFSearchPerson(nullptr);
    list->show();
    QCoreApplication::processEvents();
    const QList<qv::grid::Column> columns = qv::grid::shownColumns(*list->grid());
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::grid::exportRows(*list->model(), columns, exportFile("quick.xlsx")));
        Raw raw;
        qvbench::Stmt sales(raw.handle(),
                            "select m.SaleDate, g.GoodsNo, g.GoodsName, g.StrDef1, s.SaleSlavePrice, "
                            "s.SaleSlaveAmount, s.SaleSlaveMoney from S_SaleMaster m join S_SaleSlave s on s.SaleNo = "
                            "m.SaleNo join S_GoodsLib g on g.GoodsLibId = s.GoodsLibId where m.CustomID = ? order by "
                            "m.SaleDate desc, s.SaleSlaveID");
        qvbench::Stmt records(raw.handle(),
                              "select recTime, whoDo, recSubject, howDo, recContent, nextTime, NextContent from "
                              "S_CustomHistory where recNo <> 'notice' and recNo <> 'remark' and CustomId = ? order "
                              "by recTime desc, CHistoryID desc");
        int lines = 0;
        for (int id = 1; id <= kCustomers; ++id) {
            sales.num(1, id);
            lines += sales.readAll();
            sales.done();
            records.num(1, id);
            lines += records.readAll();
            records.done();
        }
        benchmark::DoNotOptimize(lines);
    }
    delete list;
}
BENCHMARK(BM_SlowExport_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        const QSqlDatabase db = dm.ADOConn();
        qvbench::CustomerOptions o;
        o.numberIsId = true;
        o.columns = {{u"mobileNo"_s, u"'13' || printf('%09d', i)"_s},
                     {u"ContactTel"_s, u"'0571-' || printf('%08d', i)"_s},
                     {u"MyField10"_s, u"'昵称' || i"_s},
                     {u"NowPoint"_s, u"i % 100 + 0.5"_s},
                     {u"CustomMemo"_s, u"'备注' || i"_s}};
        qvbench::makeCustomers(db, kCustomers, o);
        qv::db::run(db, u"insert into S_ClassType (prentId, nodeName) values (null, '目标')"_s);
        gOther = qv::db::scalar(db, u"select max(ClassId) from S_ClassType"_s).toInt();
        qvbench::makeGoods(db, 1000, 20);
        // 200,000 sales of five lines: the first 50,000 customers bought
        qvbench::makeSales(db, {.sales = 200000, .linesPerSale = 5, .customers = 50000, .goods = 1000});
        // a contact record and a birthday event of every tenth customer
        qv::db::run(db, u"insert into S_CustomHistory (CustomId, recNo, recTime, recSubject, whoDo) select CustomId, "
                        u"printf('%07d', CustomId), '2026-01-01 10:00:00', '回访', '王' from S_CustomInfo "
                        u"where CustomId % 10 = 1"_s);
        qv::db::run(db, u"insert into Events (RecordID, StartTime, EndTime, ResourceID, AlarmSet, AlarmAdvance, "
                        u"AlarmAdvanceType, UserField0, UserField1) select CustomId, '2026-05-10 08:00:00', "
                        u"'2026-05-10 08:30:00', 1, 1, 0, 0, '2', cast(CustomId as text) from S_CustomInfo "
                        u"where CustomId % 10 = 1"_s);
        qv::db::run(db, u"create table bench_deleted as select * from S_CustomInfo where CustomId > 50000"_s);
        qv::db::run(db, u"analyze"_s);
    });
}
