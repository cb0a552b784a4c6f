// links: qv_customers qv_shell qv_bench_core_main
// The web-shop buyer import of 10,000 buyers (half of them customers already, found
// by their mobile numbers) into a database of 100,000 customers: the look-up of each
// buyer and the insert of the new ones in one transaction, each row under its
// savepoint. Beside it the floor in the same run: the same look-ups and inserts as
// statements prepared once and stepped through SQLite's C interface in one
// transaction, without savepoints.
#include "BenchDb.h"
#include "CityTable.h"
#include "Db.h"
#include "TaobaoBuyers.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <sqlite3.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
constexpr int kBuyers = 10000;

struct Data {
    std::unique_ptr<qvbench::TemplateDb> tdb;
    std::vector<qv::customers::BuyerRow> rows;
};

Data& data()
{
    static Data d = [] {
        Data x;
        x.tdb = qvbench::openTemplateCopy();
        qvbench::CustomerOptions o;
        o.columns = {{u"mobileNo"_s, u"'13' || printf('%09d', i)"_s}, {u"CustomName"_s, u"'客户' || i"_s}};
        qvbench::makeCustomers(x.tdb->db, kCustomers, o);
        for (int i = 0; i < kBuyers; ++i) {
            qv::customers::BuyerRow b;
            b.orderNo = QString::number(900000 + i);
            b.wangwang = u"buyer"_s + QString::number(i);
            b.receiver = u"买家"_s + QString::number(i);
            // even buyers are stored customers (spread over the table), odd ones new
            b.mobile = i % 2 == 0 ? u"13"_s + u"%1"_s.arg(qlonglong(1 + i * 9), 9, 10, QChar(u'0'))
                                  : u"15"_s + u"%1"_s.arg(qlonglong(i), 9, 10, QChar(u'0'));
            b.province = u"浙江省"_s;
            b.city = u"杭州市"_s;
            b.county = u"西湖区"_s;
            b.street = u"文三路"_s + QString::number(i) + u"号"_s;
            b.postCode = u"310000"_s;
            b.address = qv::customers::composeAddress(b.province, b.city, b.county, b.street);
            x.rows.push_back(b);
        }
        return x;
    }();
    return d;
}

void removeNew(const QSqlDatabase& db) { qv::db::run(db, u"delete from S_CustomInfo where CustomId > ?"_s, {kCustomers}); }

void BM_ImportBuyers(benchmark::State& state)
{
    Data& d = data();
    const QSqlDatabase& db = d.tdb->db;
    const qv::CityTable cities;
    for (auto _ : state) {
        const auto r = qv::customers::importBuyers(db, d.rows, 1, false, cities);
        if (r.imported != kBuyers / 2 || r.repeated != kBuyers / 2)
            state.SkipWithError("not the buyers expected");
        state.PauseTiming();
        removeNew(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBuyers);
}

// The floor: the look-up by mobile and the insert, prepared once, in one transaction.
void BM_RawLookUpAndInsertFloor(benchmark::State& state)
{
    Data& d = data();
    sqlite3* h = d.tdb->raw;
    std::vector<QByteArray> mobiles, names, wangwangs, addresses;
    for (const auto& b : d.rows) {
        mobiles.push_back(b.mobile.toUtf8());
        names.push_back(b.receiver.toUtf8());
        wangwangs.push_back(b.wangwang.toUtf8());
        addresses.push_back(b.address.toUtf8());
    }
    for (auto _ : state) {
        qvbench::Stmt find(h, "select CustomID, CustomName, CompanyAddress, ContactTel from S_CustomInfo "
                              "where MobileNo = ? order by CustomID limit 1");
        qvbench::Stmt insert(h, "insert into S_CustomInfo (nodeId, StrDef3, ContactEmail, CustomName, MobileNo, "
                                "ContactTel, CustomProvince, CustomCity, userDefField3, CUSTOMREGION, postCode, "
                                "CompanyAddress) values (1, ?, NULL, ?, ?, NULL, '浙江省', '杭州市', NULL, '西湖区', "
                                "'310000', ?)");
        qvbench::exec(h, "BEGIN IMMEDIATE");
        int added = 0;
        for (size_t i = 0; i < mobiles.size(); ++i) {
            find.text(1, mobiles[i]);
            const bool known = find.step();
            find.done();
            if (known)
                continue;
            insert.text(1, wangwangs[i]);
            insert.text(2, names[i]);
            insert.text(3, mobiles[i]);
            insert.text(4, addresses[i]);
            insert.step();
            insert.done();
            ++added;
        }
        qvbench::exec(h, "COMMIT");
        if (added != kBuyers / 2)
            state.SkipWithError("not the buyers expected");
        state.PauseTiming();
        removeNew(d.tdb->db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBuyers);
}

BENCHMARK(BM_ImportBuyers)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawLookUpAndInsertFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
