// links: qv_customers qv_shell Qt6::Widgets
// Opening the customer editor on an existing customer in a database of 100,000
// customers (with their calls, SMS and sales), beside the plain SQLite read of the
// same row and the record's own load.
#include "CustomerRecord.h"
#include "Db.h"
#include "EditPerson.h"
#include "UnitDM.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCustomers = 100000;

QSqlDatabase db() { return DM_ADOConn->ADOConn(); }

void fill()
{
    const QSqlDatabase d = db();
    qv::db::Transaction t(d);
    QSqlQuery q(d);
    q.prepare(u"insert into S_CustomInfo (nodeId, CustomName, CustomSex, mobileNo, ContactTel, CustomCompany, "
              u"CompanyAddress, CustomCity, CustomProvince, curDate, AlarmDate, CustomMemo, MyField1, RemainMoney) "
              u"values (1, ?, '男', ?, ?, ?, ?, '深圳', '广东', '2024-01-02 00:00:00', '2024-02-03 00:00:00', ?, ?, 10)"_s);
    for (int i = 1; i <= kCustomers; ++i) {
        q.addBindValue(u"客户%1"_s.arg(i));
        q.addBindValue(u"139%1"_s.arg(i, 8, 10, QLatin1Char('0')));
        q.addBindValue(u"0755-%1"_s.arg(i, 8, 10, QLatin1Char('0')));
        q.addBindValue(u"公司%1"_s.arg(i % 5000));
        q.addBindValue(u"深圳市南山区科技园%1号"_s.arg(i));
        q.addBindValue(u"备注"_s.repeated(20));
        q.addBindValue(u"字段%1"_s.arg(i));
        if (!q.exec())
            throw qv::db::DbError::fromQuery(q, q.lastQuery());
    }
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

void BM_OpenEditor(benchmark::State& state)
{
    for (auto _ : state) {
        auto* w = new TFEditPerson;
        w->EditState(QString::number(randomId()));
        w->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w->customName());
        delete w;
    }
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

BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCustomer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawSqliteRow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVIA_HOME", home.path().toUtf8());
    qputenv("QUORVIA_SETTINGS", (home.path() + u"/settings.conf"_s).toUtf8());
    qputenv("QUORVIA_RUNTIME_DIR", home.path().toUtf8());
    qputenv("QUORVIA_LOG_DIR", home.path().toUtf8());
    QApplication app(argc, argv);
    TDM_ADOConn dm;
    if (!dm.create()) {
        fprintf(stderr, "data module: %s\n", qPrintable(dm.lastError()));
        return 1;
    }
    fill();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
