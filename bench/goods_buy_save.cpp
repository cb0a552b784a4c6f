// links: qv_goods qv_bench_dm
// Saving a new stock-in bill of 20 lines (the number of the day, 20 goods read and
// updated by the weighted-average rule, 20 lines, the header and the payment, one
// transaction) beside the same writes made by prepared statements on a raw SQLite
// connection in one transaction (the floor), on 2,000 goods.
#include "BenchDb.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "ProgramDb.h"
#include "UnitDM.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

namespace {

// Two benchmarks write bills of the same shape to one database file: the first hands a filled
// draft to saveNewBuyBill, the second does the reads and writes itself on a raw connection. Both
// count bills in n, which picks the day through billDay and spreads the goods ids. They start in
// different years, so neither meets the other's bill numbers. The set-up in main inserts the
// provider and the goods that the bills refer to.
constexpr int kLines = 20;
constexpr int kGoods = 2000;

// A day of its own for every 9,000 bills: a day holds 9,999 numbers.
QDate billDay(QDate first, long long n) { return first.addDays(n / 9000); }

void BM_BuyBillSave20Lines(benchmark::State& state)
{
    const QSqlDatabase db = qv::programDb();
    const QDate first(2030, 1, 1);
    long long n = 0;
    for (auto _ : state) {
        qv::goods::BuyBillDraft d;
        d.buyDate = QDateTime(billDay(first, n), QTime(10, 0));
        d.providerId = 1;
        d.operatorName = QStringLiteral("张三");
        d.costRule = 1;
        d.paidAt = d.buyDate;
        for (int i = 0; i < kLines; ++i) {
            qv::goods::BuyLineDraft l;
            // No goods id repeats within a bill: i * 101 is at most 19 * 101 = 1,919, below 2,000,
            // so the 20 remainders differ. Bill 0 takes ids 1, 102, 203 and so on; bill 1 starts
            // at 38.
            l.goodsLibId = 1 + int((n * 37 + i * 101) % kGoods);
            l.amount = 1 + i % 7;
            l.price = 3.5 + i;
            l.cost = 3.5 + i;
            l.remark = QStringLiteral("箱");
            d.lines.push_back(l);
        }
        benchmark::DoNotOptimize(qv::goods::saveNewBuyBill(db, d, billDay(first, n)));
        ++n;
    }
}
BENCHMARK(BM_BuyBillSave20Lines)->Unit(benchmark::kMillisecond);

// The floor: the same statements, prepared once, on the same file.
void BM_RawSqlite20LineBill(benchmark::State& state)
{
    qvbench::RawConnection raw(qvbench::databasePath(), false);
    sqlite3* h = raw.handle();
    // Waits up to 5,000 ms for a lock held by another connection instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(h, 5000);
    // IMMEDIATE takes the write lock before the day's highest number is read, so no other writer
    // can take the same number before the commit.
    qvbench::Stmt begin(h, "BEGIN IMMEDIATE");
    qvbench::Stmt commit(h, "COMMIT");
    qvbench::Stmt serial(h, "select max(substr(BuyNo, 9, 4)) from S_BuyMaster where BuyNo like ? "
                            "and substr(BuyNo, 9, 4) glob '[0-9][0-9][0-9][0-9]'");
    qvbench::Stmt goods(h, "select GoodsStock, BuyNowPrice from S_GoodsLib where GoodsLibId = ?");
    qvbench::Stmt update(h, "update S_GoodsLib set LastPrice = ?, GoodsStock = coalesce(GoodsStock, 0) + ?, "
                            "BuyNowPrice = ?, StrDef2 = ? where GoodsLibId = ?");
    qvbench::Stmt line(h, "insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, "
                          "BuySlaveRemark, BuySlaveMoney) values (?, ?, ?, ?, ?, ?)");
    qvbench::Stmt header(h, "insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, GProviderID, BuySubject, BuyRemark, "
                            "StrDef1, StrDef2, StrDef3, NOTPAY, PAYMONEY) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    qvbench::Stmt pay(h, "insert into S_BUYPAYLIST (BUYNO, BUYPAYMONEY, BUYPAYDATE, BUYPAYDEF1) values (?, ?, ?, '')");
    const QDate first(2040, 1, 1);
    long long n = 0;
    for (auto _ : state) {
        const QByteArray day = billDay(first, n).toString(QStringLiteral("yyyyMMdd")).toUtf8();
        begin.step();
        begin.done();
        // Each underscore in LIKE stands for one character, so 20400101____ matches numbers of
        // exactly twelve characters; the glob then drops those whose last four are not all digits.
        serial.text(1, day + "____");
        int next = 1;
        // max() gives a row even when no bill matches, with NULL in it, so next stays 1 for a
        // day's first bill. Otherwise the text 0041 reads as 41 and the new number ends in 0042.
        if (serial.step() && sqlite3_column_type(serial.get(), 0) != SQLITE_NULL)
            next = sqlite3_column_int(serial.get(), 0) + 1;
        serial.done();
        const QByteArray no = day + QByteArray::number(next).rightJustified(4, '0');
        double total = 0;
        for (int i = 0; i < kLines; ++i) {
            const long long id = 1 + (n * 37 + i * 101) % kGoods;
            const double q = 1 + i % 7, p = 3.5 + i;
            goods.num(1, id);
            double s = 0, c = 0;
            if (goods.step()) {
                // A negative stock or cost counts as 0 in the average, and NULL reads as 0 too.
                // The update still adds q to the stored stock, not to this s.
                s = std::max(0.0, sqlite3_column_double(goods.get(), 0));
                c = std::max(0.0, sqlite3_column_double(goods.get(), 1));
            }
            goods.done();
            // 10 in stock at 3 and 2 bought at 4.5 give (9 + 30) / 12 = 3.25. q is at least 1 and
            // s at least 0, so the divisor is never zero.
            const double cost = (q * p + c * s) / (s + q);
            update.real(1, p);
            update.real(2, q);
            update.real(3, cost);
            update.text(4, QByteArray());
            update.num(5, id);
            update.step();
            update.done();
            line.text(1, no);
            line.num(2, id);
            line.real(3, q);
            line.real(4, p);
            line.text(5, QByteArrayLiteral("箱"));
            line.real(6, p * q);
            line.step();
            line.done();
            total += p * q;
        }
        header.text(1, no);
        header.text(2, "2040-01-01 10:00:00");
        header.real(3, total);
        header.num(4, 1);
        header.text(5, QByteArray());
        header.text(6, QByteArray());
        header.text(7, "0.00");
        header.text(8, "2040-1-1 10:00:00");
        header.text(9, QByteArrayLiteral("张三"));
        // Nothing is left owing: NOTPAY is 0, and PAYMONEY and the payment row carry the same
        // total.
        header.real(10, 0);
        header.real(11, total);
        header.step();
        header.done();
        pay.text(1, no);
        pay.real(2, total);
        pay.text(3, "2040-01-01 10:00:00");
        pay.step();
        pay.done();
        commit.step();
        commit.done();
        ++n;
    }
}
BENCHMARK(BM_RawSqlite20LineBill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn&) {
        const QSqlDatabase db = qv::programDb();
        qv::db::run(db, QStringLiteral("insert into S_GoodsProvider (GProviderID, GProviderName) values (1, '华南五金')"));
        qvbench::makeGoods(db, kGoods, 50);
    });
}
