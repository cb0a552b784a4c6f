/*
 * Generates a large shop by prepared inserts and a few set-based statements, the same rows at
 * every run because both random generators have fixed seeds. fillShop has to run first:
 * addShopMoney updates its sale lines and derives receipts and send dates from its sales. Each of
 * the two works in one transaction and refreshes the planner's statistics afterwards. Adding,
 * removing or moving a random draw changes every value drawn after it in that function.
 */
#include "ShopData.h"

#include "BenchDb.h"

#include <sqlite3.h>

#include <QRandomGenerator>

#include <cstdio>

namespace qvbench {

namespace {
const QDate kToday = kShopToday;
const QDate kFirstDay = kShopFirstDay;
} // namespace

std::string dayText(const QDate& d, const char* time)
{
    return (d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + QLatin1StringView(time)).toStdString();
}

void fillShop(sqlite3* h)
{
    QRandomGenerator rng(42);
    // Both ends count: 1095 days lie between the first day and the last, so days is 1096,
    // bounded(days) gives 0 to 1095, and 1095 lands on kShopToday itself.
    const int days = int(kFirstDay.daysTo(kToday)) + 1;
    auto moment = [&](std::string& out) {
        const QDate d = kFirstDay.addDays(rng.bounded(days));
        char t[16];
        std::snprintf(t, sizeof t, "%02d:%02d:%02d", rng.bounded(24), rng.bounded(60), rng.bounded(60));
        out = dayText(d, t);
    };
    // the customers too: their dates come from the one random sequence of the whole shop
    auto insert = [&](const char* sql, int rows, auto bind) {
        // Prepared once per table and reused for each row. done() clears the bindings, so a bind
        // callback has to set every parameter again for each row.
        qvbench::Stmt st(h, sql);
        std::string a;
        for (int i = 0; i < rows; ++i) {
            bind(st.get(), i, a);
            st.step();
            st.done();
        }
    };
    // One transaction around all 2,000,000 inserts; without it each row would be a commit of its
    // own.
    qvbench::exec(h, "BEGIN");
    // The ids are left to the table, while the inserts below draw customer ids from 1 to 100000
    // and so rely on the numbering starting at 1.
    insert("insert into S_CustomInfo (nodeId, CustomName, curDate) values (1, ?, ?)", 100000,
           [&](sqlite3_stmt* st, int i, std::string& a) {
               const std::string name = "客户" + std::to_string(i);
               // The name is local to the callback and the step comes after it returns, so SQLite
               // has to take its own copy.
               sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
               a = dayText(kFirstDay.addDays(rng.bounded(days)), "00:00:00");
               sqlite3_bind_text(st, 2, a.c_str(), -1, SQLITE_TRANSIENT);
           });
    insert("insert into S_SaleMaster (SaleNo, SaleDate, CustomID) values (?, ?, ?)", 200000,
           [&](sqlite3_stmt* st, int i, std::string& a) {
               const std::string no = "S" + std::to_string(i);
               sqlite3_bind_text(st, 1, no.c_str(), -1, SQLITE_TRANSIENT);
               moment(a);
               sqlite3_bind_text(st, 2, a.c_str(), -1, SQLITE_TRANSIENT);
               sqlite3_bind_int(st, 3, rng.bounded(100000) + 1);
           });
    insert("insert into S_SaleSlave (SaleNo, GoodsLibId, SALESLAVEAMOUNT) values (?, ?, 1)", 1000000,
           [&](sqlite3_stmt* st, int i, std::string&) {
               // Integer division puts five lines on each sale: rows 0 to 4 go to S0, and the last
               // row, 999999, goes to S199999.
               const std::string no = "S" + std::to_string(i / 5);
               sqlite3_bind_text(st, 1, no.c_str(), -1, SQLITE_TRANSIENT);
               // Goods ids run from 1 to 5000, the same range addShopMoney later gives its goods.
               sqlite3_bind_int(st, 2, rng.bounded(5000) + 1);
           });
    insert("insert into S_CustomHistory (CustomId, recNo, recTime) values (?, ?, ?)", 300000,
           [&](sqlite3_stmt* st, int i, std::string& a) {
               sqlite3_bind_int(st, 1, rng.bounded(100000) + 1);
               const int kind = rng.bounded(10);
               // About a tenth of the records are notices and a tenth remarks; the others get a
               // number unique to the row, such as 1000007 for i = 7.
               const std::string no = kind == 0 ? "notice" : kind == 1 ? "remark" : std::to_string(1000000 + i);
               sqlite3_bind_text(st, 2, no.c_str(), -1, SQLITE_TRANSIENT);
               a = dayText(kFirstDay.addDays(rng.bounded(days)), "00:00:00");
               sqlite3_bind_text(st, 3, a.c_str(), -1, SQLITE_TRANSIENT);
           });
    insert("insert into s_smslog (MobileNo, CurTime) values ('13800000000', ?)", 300000,
           [&](sqlite3_stmt* st, int, std::string& a) {
               moment(a);
               sqlite3_bind_text(st, 1, a.c_str(), -1, SQLITE_TRANSIENT);
           });
    const char* directions[] = {"手机来电", "座机来电", "手机去电", "座机去电"};
    insert("insert into s_telRecord (customId, userDefField2, userDefField10) values (1, ?, ?)", 100000,
           [&](sqlite3_stmt* st, int i, std::string& a) {
               // These literals live as long as the program, so no copy is needed. The four
               // directions take turns, 25,000 calls each.
               sqlite3_bind_text(st, 1, directions[i % 4], -1, SQLITE_STATIC);
               moment(a);
               sqlite3_bind_text(st, 2, a.c_str(), -1, SQLITE_TRANSIENT);
           });
    qvbench::exec(h, "COMMIT");
    // Gives the query planner statistics on the full tables, so it is run after the load.
    qvbench::exec(h, "ANALYZE");
}

void addShopMoney(sqlite3* h)
{
    // A seed of its own keeps these amounts independent of how many draws fillShop makes.
    QRandomGenerator rng(4242);
    const int days = int(kFirstDay.daysTo(kToday)) + 1;
    auto moment = [&](std::string& out) {
        const QDate d = kFirstDay.addDays(rng.bounded(days));
        char t[16];
        std::snprintf(t, sizeof t, "%02d:%02d:%02d", rng.bounded(24), rng.bounded(60), rng.bounded(60));
        out = dayText(d, t);
    };
    exec(h, "BEGIN");
    // amounts and cost prices of the lines; some lines without cost
    exec(h, "update S_SaleSlave set SaleSlaveMoney = 10 + (SaleSlaveID % 97), "
            "srefDef1 = case when SaleSlaveID % 50 = 0 then null else 5 + (SaleSlaveID % 41) end");
    // The ids are written explicitly so that they match those on the sale lines. Goods 5000, for
    // example, has stock 5000 % 300 = 200 and price 3 + 5000 % 17 = 5.
    exec(h, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
            "insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName, GoodsStock, LastPrice) "
            "select i, 1, 'G' || i, '商品' || i, i % 300, 3 + i % 17 from n");
    // Every sale gets a flat receipt of 50 on its own date, whatever its lines add up to.
    exec(h, "insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) "
            "select SaleNo, SaleDate, 50 from S_SaleMaster");
    // A sale whose rowid divides by 4 keeps its send date as it was; the other three in four are
    // sent on the day of sale.
    exec(h, "update S_SaleMaster set SendDate = SaleDate where rowid % 4 <> 0");
    {
        Stmt st(h, "insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values (?, ?, ?)");
        std::string a;
        for (int i = 0; i < 100000; ++i) {
            moment(a);
            sqlite3_bind_text(st.get(), 1, a.c_str(), -1, SQLITE_TRANSIENT);
            const std::string name = "支出项目" + std::to_string(rng.bounded(40));
            sqlite3_bind_text(st.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
            // Dividing by 100.0 keeps the cents: payouts run from 1.00 to 1000.99.
            sqlite3_bind_double(st.get(), 3, 1 + rng.bounded(100000) / 100.0);
            st.step();
            st.done();
        }
    }
    {
        Stmt st(h, "insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) values (?, '利息', ?)");
        std::string a;
        for (int i = 0; i < 20000; ++i) {
            moment(a);
            sqlite3_bind_text(st.get(), 1, a.c_str(), -1, SQLITE_TRANSIENT);
            // The smaller bound keeps other incomes between 1.00 and 100.99.
            sqlite3_bind_double(st.get(), 2, 1 + rng.bounded(10000) / 100.0);
            st.step();
            st.done();
        }
    }
    exec(h, "COMMIT");
    exec(h, "ANALYZE");
}

} // namespace qvbench
