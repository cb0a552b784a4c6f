// links: qv_customers qv_shell qv_bench_dm
// Opening the customer editor on an existing customer in a database of 100,000
// customers (with their calls, SMS and sales), beside the floor: the statements an
// opening runs, replayed with their values on the same connection through SQLite's C
// interface; the same window opened for a new customer (its controls' own cost); and
// the plain SQLite read of the row beside the record's own load.
#include "BenchDb.h"
#include "CustomerRecord.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "EditPerson.h"
#include "UnitDM.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCustomers = 100000;

QSqlDatabase db() { return DM_ADOConn->ADOConn(); }

void fill()
{
    const QSqlDatabase d = db();
    qv::db::Transaction t(d);
    qvbench::CustomerOptions customers;
    customers.columns = {
        {u"CustomSex"_s, u"'男'"_s},
        {u"mobileNo"_s, u"'139' || printf('%08d', i)"_s},
        {u"ContactTel"_s, u"'0755-' || printf('%08d', i)"_s},
        {u"CustomCompany"_s, u"'公司' || (i % 5000)"_s},
        {u"CompanyAddress"_s, u"'深圳市南山区科技园' || i || '号'"_s},
        {u"CustomCity"_s, u"'深圳'"_s},
        {u"CustomProvince"_s, u"'广东'"_s},
        {u"curDate"_s, u"'2024-01-02 00:00:00'"_s},
        {u"AlarmDate"_s, u"'2024-02-03 00:00:00'"_s},
        {u"CustomMemo"_s, qvbench::sqlText(u"备注"_s.repeated(20))},
        {u"MyField1"_s, u"'字段' || i"_s},
        {u"RemainMoney"_s, u"10"_s},
    };
    qvbench::makeCustomers(d, kCustomers, customers);
    // every tenth customer has calls, SMS and sales
    QSqlQuery call(d), sms(d), sale(d);
    call.prepare(u"insert into s_telRecord (customId, userDefField4) values (?, '88776655')"_s);
    sms.prepare(u"insert into s_smslog (MobileNo, SmsInfo) values (?, 'hello')"_s);
    sale.prepare(u"insert into S_SaleMaster (SaleNo, CustomID, SaleMoney) values (?, ?, 99.5)"_s);
    for (int i = 1; i <= kCustomers; i += 10) {
        for (int k = 0; k < 3; ++k) {
            call.addBindValue(i);
            call.exec();
            sms.addBindValue(u"139%1"_s.arg(i, 8, 10, QLatin1Char('0')));
            sms.exec();
            sale.addBindValue(u"S%1-%2"_s.arg(i).arg(k));
            sale.addBindValue(i);
            sale.exec();
        }
    }
    t.commit();
}

int randomId() { return 1 + int(QRandomGenerator::global()->bounded(kCustomers / 10)) * 10; }

// The editor made, prepared by fill, shown with its first painting, and destroyed, as
// often as the state asks.
void openEditor(benchmark::State& state, void (*fill)(TFEditPerson&))
{
    for (auto _ : state) {
        auto* w = new TFEditPerson;
        fill(*w);
        w->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w->customName());
        delete w;
    }
}

void BM_OpenEditor(benchmark::State& state)
{
    openEditor(state, [](TFEditPerson& w) { w.EditState(QString::number(randomId())); });
}

// The same window opened for a new customer: nothing of a customer to read or show,
// so what is left is the window's own controls, made, shown, painted and destroyed.
void BM_OpenEditor_NewRecord(benchmark::State& state)
{
    openEditor(state, [](TFEditPerson& w) { w.startNewRecord(); });
}

void BM_LoadCustomer(benchmark::State& state)
{
    for (auto _ : state) {
        auto r = qv::customers::loadCustomer(db(), randomId());
        benchmark::DoNotOptimize(r.customName);
    }
}

// The floor: the plain SQLite read of the same row, every column as text.
void BM_RawSqliteRow(benchmark::State& state)
{
    sqlite3* h = qv::db::rawHandle(db());
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "select * from S_CustomInfo where CustomId = ?", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, randomId());
        size_t bytes = 0;
        if (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                sqlite3_column_text(st, c);
                bytes += size_t(sqlite3_column_bytes(st, c));
            }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(bytes);
    }
}

// The reads one opening runs, with their values, as SQLite saw them.
QStringList openingStatements()
{
    QStringList out;
    qv::db::watchStatements(db(), [&out](sqlite3_stmt* st) {
        // the reads: a write of the opening, if any, is no part of the floor
        char* sql = sqlite3_expanded_sql(st);
        const QString text = sql ? QString::fromUtf8(sql).trimmed() : QString();
        if (text.startsWith(u"select"_s, Qt::CaseInsensitive) || text.startsWith(u"with"_s, Qt::CaseInsensitive))
            out.append(text);
        sqlite3_free(sql);
    });
    auto* w = new TFEditPerson;
    w->EditState(QString::number(randomId()));
    w->show();
    QCoreApplication::processEvents();
    delete w;
    qv::db::watchStatements(db(), {});
    return out;
}

// The floor of the opening: the same statements with the same values, each prepared,
// stepped through (every column of every row read as text) and finalized on the same
// connection, without the window.
void BM_OpenEditor_RawFloor(benchmark::State& state)
{
    const QStringList statements = openingStatements();
    std::vector<QByteArray> texts;
    for (const QString& s : statements)
        texts.push_back(s.toUtf8());
    sqlite3* h = qv::db::rawHandle(db());
    for (auto _ : state) {
        size_t bytes = 0;
        for (const QByteArray& t : texts) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, t.constData(), int(t.size()), &st, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(h));
                return;
            }
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    sqlite3_column_text(st, c);
                    bytes += size_t(sqlite3_column_bytes(st, c));
                }
            sqlite3_finalize(st);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["statements"] = double(texts.size());
}

BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEditor_RawFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEditor_NewRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCustomer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawSqliteRow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn&) { fill(); });
}
