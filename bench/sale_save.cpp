// links: qv_sales qv_bench_dm
// Saving a new sale of 20 lines (the number of the day, 20 goods updated, 20 lines,
// the customer's points and dates, the receipt and the header, one transaction)
// beside the same writes made by prepared statements on a raw SQLite connection in
// one transaction (the floor), on 50,000 goods, 100,000 customers and 1,000,000 sale
// lines, with the file synced as the program syncs it. Run with TMPDIR=/dev/shm for
// the figures without the disk, on a disk folder for the fsync-bound ones.
#include "BenchDb.h"
#include "Changes.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "ProgramDb.h"
#include "SaleSave.h"
#include "WriteLengths.h"
#include "UnitDM.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLines = 20;
constexpr int kGoods = 50000;
constexpr int kCustomers = 100000;
constexpr int kSales = 200000; // of 5 lines: 1,000,000 lines

// A day of its own for every 9,000 sales: a day holds 9,999 numbers.
QDate saleDay(QDate first, long long n) { return first.addDays(n / 9000); }

void BM_SaleSave20Lines(benchmark::State& state)
{
    const QSqlDatabase db = qv::programDb();
    const QDate first(2030, 1, 1);
    long long n = 0;
    for (auto _ : state) {
        const QDateTime now(saleDay(first, n), QTime(10, 0));
        qv::sales::SaleDraft d;
        d.saleDate = now;
        d.customId = 1 + int((n * 7919) % kCustomers);
        d.operatorName = u"张三"_s;
        d.howSend = u"自提"_s;
        d.sendDate = now;
        for (int i = 0; i < kLines; ++i) {
            qv::sales::SaleLineDraft l;
            l.goodsLibId = 1 + int((n * 37 + i * 101) % kGoods);
            l.amount = 1 + i % 7;
            l.price = 3.5 + i;
            l.money = *l.amount * *l.price;
            l.point = *l.amount;
            l.cost = 2.5 + i;
            l.remark = u"箱"_s;
            l.size = u"大号"_s;
            d.lines.push_back(l);
        }
        const auto r = qv::sales::saveNewSale(db, d, now);
        if (!r.saved())
            state.SkipWithError("not saved");
        benchmark::DoNotOptimize(r);
        ++n;
    }
}
BENCHMARK(BM_SaleSave20Lines)->Unit(benchmark::kMillisecond);

// The same save with the database layer deaf to the rows written (no change notices
// heard): what hearing them costs is the difference to the one above.
void BM_SaleSave20LinesNotHeard(benchmark::State& state)
{
    qv::db::setHearingWrites(false);
    BM_SaleSave20Lines(state);
    qv::db::setHearingWrites(true);
}
BENCHMARK(BM_SaleSave20LinesNotHeard)->Unit(benchmark::kMillisecond);

// The same save without the declared text lengths held to (the connection's length
// triggers dropped): what they cost is the difference to the first.
void BM_SaleSave20LinesLengthsNotHeld(benchmark::State& state)
{
    qv::db::setHoldingTextLengths(qv::programDb(), false);
    BM_SaleSave20Lines(state);
    qv::db::setHoldingTextLengths(qv::programDb(), true);
}
BENCHMARK(BM_SaleSave20LinesLengthsNotHeld)->Unit(benchmark::kMillisecond);

// The floor: the same statements, prepared once, on the same file.
void BM_RawSqlite20LineSale(benchmark::State& state)
{
    qvbench::RawConnection raw(qvbench::databasePath(), false);
    sqlite3* h = raw.handle();
    sqlite3_busy_timeout(h, 5000);
    qvbench::Stmt begin(h, "BEGIN IMMEDIATE");
    qvbench::Stmt commit(h, "COMMIT");
    qvbench::Stmt serial(h, "select max(substr(SaleNo, 9, 4)) from S_SaleMaster where SaleNo >= ? and SaleNo <= ? "
                            "and length(SaleNo) = 12 and substr(SaleNo, 9, 4) glob '[0-9][0-9][0-9][0-9]'");
    qvbench::Stmt sign(h, "select SignText from S_EMailSetup where portNum = -1");
    qvbench::Stmt note(h, "update S_EMailSetup set SignText = ? where portNum = -1");
    qvbench::Stmt goods(h, "update S_GoodsLib set SaleAmount = coalesce(SaleAmount, 0) + ?, "
                           "GoodsStock = coalesce(GoodsStock, 0) - ?, lastSaleDate = ? where GoodsLibId = ?");
    qvbench::Stmt line(h, "insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                          "SaleSlavePoint, SaleSlaveMoney, SaleSlaveRemark, StrDef1, srefDef1, SaleSlaveDisCount) "
                          "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    qvbench::Stmt customer(h, "select NowPoint, TotalPoint, MyInt1 from S_CustomInfo where CustomId = ?");
    qvbench::Stmt points(h, "update S_CustomInfo set NowPoint = ?, TotalPoint = ? where CustomId = ?");
    qvbench::Stmt dates(h, "update S_CustomInfo set alarmDate = ?, LastSaleDate = ? where CustomId = ?");
    qvbench::Stmt receipt(h, "insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) values (?, ?, ?)");
    qvbench::Stmt header(h, "insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, CustomID, HowPay, HowSend, "
                            "SendDate, SaleRemark, StrDef1, StrDef2, StrDef3, StrDef4, invoiceDate, DecMoney, "
                            "mrefDef1, mrefDef2, mintDef1, mintDef2, RECIEVEMONEY, NOTRECIEVEMONEY, CONTRACTNO) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, ?, ?, ?, ?, ?)");
    const QDate first(2040, 1, 1);
    long long n = 0;
    for (auto _ : state) {
        const QByteArray day = saleDay(first, n).toString(u"yyyyMMdd"_s).toUtf8();
        const QByteArray when = saleDay(first, n).toString(u"yyyy-MM-dd"_s).toUtf8() + " 10:00:00";
        const long long cid = 1 + (n * 7919) % kCustomers;
        begin.step();
        begin.done();
        serial.text(1, day + "0000");
        serial.text(2, day + "9999");
        int next = 1;
        if (serial.step() && sqlite3_column_type(serial.get(), 0) != SQLITE_NULL)
            next = sqlite3_column_int(serial.get(), 0) + 1;
        serial.done();
        sign.step();
        sign.done();
        const QByteArray no = day + QByteArray::number(next).rightJustified(4, '0');
        note.text(1, no);
        note.step();
        note.done();
        double total = 0, cost = 0, pts = 0;
        for (int i = 0; i < kLines; ++i) {
            const long long id = 1 + (n * 37 + i * 101) % kGoods;
            const double q = 1 + i % 7, p = 3.5 + i;
            goods.real(1, q);
            goods.real(2, q);
            goods.text(3, saleDay(first, n).toString(u"yyyy-MM-dd"_s).toUtf8() + " 00:00:00");
            goods.num(4, id);
            goods.step();
            goods.done();
            total += p * q;
            cost += (2.5 + i) * q;
            pts += q;
        }
        for (int i = 0; i < kLines; ++i) {
            const long long id = 1 + (n * 37 + i * 101) % kGoods;
            const double q = 1 + i % 7, p = 3.5 + i;
            line.text(1, no);
            line.num(2, id);
            line.real(3, q);
            line.real(4, p);
            line.real(5, q);
            line.real(6, p * q);
            line.text(7, QByteArrayLiteral("箱"));
            line.text(8, QByteArrayLiteral("大号"));
            line.real(9, 2.5 + i);
            line.null(10);
            line.step();
            line.done();
        }
        customer.num(1, cid);
        double nowPoint = 0, totalPoint = 0;
        if (customer.step()) {
            nowPoint = sqlite3_column_double(customer.get(), 0);
            totalPoint = sqlite3_column_double(customer.get(), 1);
        }
        customer.done();
        points.real(1, nowPoint + pts);
        points.real(2, totalPoint + pts);
        points.num(3, cid);
        points.step();
        points.done();
        dates.text(1, when);
        dates.text(2, when);
        dates.num(3, cid);
        dates.step();
        dates.done();
        receipt.text(1, no);
        receipt.text(2, when);
        receipt.real(3, total);
        receipt.step();
        receipt.done();
        header.text(1, no);
        header.text(2, when);
        header.real(3, total);
        header.num(4, cid);
        header.null(5);
        header.text(6, QByteArrayLiteral("自提"));
        header.text(7, when);
        header.null(8);
        header.text(9, "0.00");
        header.null(10);
        header.null(11);
        header.text(12, QByteArrayLiteral("张三"));
        header.null(13);
        header.real(14, total - cost);
        header.num(15, -1);
        header.num(16, 0);
        header.real(17, total);
        header.real(18, 0);
        header.null(19);
        header.step();
        header.done();
        commit.step();
        commit.done();
        ++n;
    }
}
BENCHMARK(BM_RawSqlite20LineSale)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn& dm) {
        qv::changes(); // the rows written are heard as in the program
        const QSqlDatabase db = dm.ADOConn();
        qvbench::setForBulkLoad(db);
        qvbench::makeGoods(db, kGoods, 500);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        qvbench::makeCustomers(db, kCustomers, customers);
        qvbench::makeSales(db, {.sales = kSales, .linesPerSale = 5, .customers = kCustomers, .goods = kGoods});
        qv::db::run(db, u"analyze"_s);
        // measured as the program writes: every commit synced
        qv::db::run(db, u"pragma synchronous = full"_s);
    });
}
