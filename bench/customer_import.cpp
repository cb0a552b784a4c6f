// links: qv_customers qv_shell qv_bench_core_main
// The customer import of 50,000 rows x 45 columns from a CSV file into a database of
// 100,000 customers, with the test of every mobile number against the stored ones:
// reading, checking, the removal of repeated mobiles and the writing. Beside it the
// floor: the sqlite3 shell's .import of the same file into a table of the same 45
// columns, in the same run, and the same .import into the customer table with its
// indexes and trigger (the second floor). And the removal of repeated mobiles in 50,000 rows beside
// sorting the same numbers alone.
#include "BenchDb.h"
#include "Changes.h"
#include "CustomerImport.h"
#include "Db.h"
#include "SheetTable.h"
#include "Spreadsheet.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCustomers = 100000;
constexpr int kRows = 50000;

struct Data {
    std::unique_ptr<qvbench::TemplateDb> tdb;
    QString csv;
    QString floorDb;
    QStringList titles;
    int directory = 1;
};

QString cellFor(const qv::customers::ImportField& f, int i)
{
    switch (f.type) {
    case qv::customers::ImportType::Date:
        return QDate(2020, 1, 1).addDays(i % 1500).toString(u"yyyy-MM-dd"_s);
    case qv::customers::ImportType::Number:
        return QString::number((i % 9000) / 4.0);
    case qv::customers::ImportType::Text: break;
    }
    if (f.sysName == u"mobileNo")
        return QString::number(15000000000LL + i); // none of them stored
    if (f.sysName == u"MobileType")
        return u"移动"_s;
    if (f.sysName == u"CustomMemo")
        return u"\"备注 第%1行, 两句\""_s.arg(i);
    return (f.caption + QString::number(i)).left(qMin(f.length, 12));
}

Data& data()
{
    static Data d = [] {
        Data x;
        qv::changes(); // the rows written are heard as in the program
        x.tdb = qvbench::openTemplateCopy();
        qvbench::CustomerOptions o;
        o.columns = {{u"mobileNo"_s, u"'13' || printf('%09d', i)"_s}, {u"ContactTel"_s, u"'0571-' || i"_s}};
        qvbench::makeCustomers(x.tdb->db, kCustomers, o);
        const auto fields = qv::customers::importFields(x.tdb->db);
        for (const auto& f : fields)
            x.titles.append(f.caption);
        QByteArray text = x.titles.join(u',').toUtf8() + "\r\n";
        for (int i = 0; i < kRows; ++i) {
            QStringList row;
            for (const auto& f : fields)
                row.append(cellFor(f, i));
            text += row.join(u',').toUtf8() + "\r\n";
        }
        x.csv = x.tdb->dir.filePath(u"customers.csv"_s);
        QFile f(x.csv);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            qvbench::fail(u"cannot write the CSV file"_s);
        f.close();
        x.floorDb = x.tdb->dir.filePath(u"floor.db"_s);
        return x;
    }();
    return d;
}

void BM_ImportCsv(benchmark::State& state)
{
    Data& d = data();
    const QSqlDatabase& db = d.tdb->db;
    for (auto _ : state) {
        // as the window loads a CSV file: its cells stay in the file's text until they are read
        auto load = *qv::sheet::loadCsvTable(qv::sheet::openWorkbook(d.csv));
        auto fields = qv::customers::importFields(db);
        qv::customers::matchImportFields(fields, load.table.titles);
        const auto check = qv::customers::checkImport(load.table, fields);
        if (!check.ok())
            state.SkipWithError(qPrintable(check.report.value(1)));
        qv::customers::removeRepeatedMobiles(load.table, load.table.columnOf(u"手机号码"_s));
        const auto out = qv::customers::importCustomers(db, load.table, fields, d.directory,
                                                        qv::customers::DuplicateMode::Mobile);
        if (out.imported != kRows)
            state.SkipWithError("not every row imported");
        state.PauseTiming();
        qv::db::run(db, u"delete from S_CustomInfo where CustomId > ?"_s, {kCustomers});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The floor: the sqlite3 shell's .import of the same file into a table of 45 columns.
void BM_SqliteShellImportFloor(benchmark::State& state)
{
    Data& d = data();
    const QString shell = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (shell.isEmpty()) {
        state.SkipWithError("no sqlite3 shell");
        return;
    }
    QStringList cols;
    for (int i = 0; i < d.titles.size(); ++i)
        cols.append(u"c%1 text"_s.arg(i));
    const QString create = u"create table t ("_s + cols.join(u", "_s) + u");"_s;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(d.floorDb);
        {
            QProcess p;
            p.start(shell, {d.floorDb, create});
            p.waitForFinished(-1);
        }
        state.ResumeTiming();
        QProcess p;
        p.start(shell, {d.floorDb, u".import --csv --skip 1 "_s + d.csv + u" t"_s});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError(p.readAllStandardError().constData());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The second floor: the same .import, then one statement that writes its rows into the
// customer table of a copy of the same database (100,000 customers, its case-insensitive
// indexes and its number trigger), empty cells as Null, with the page cache the import
// takes. A row-by-row insert through a view would keep a statement journal per row,
// which the import avoids; one statement keeps it once.
void BM_SqliteShellImportIndexedFloor(benchmark::State& state)
{
    Data& d = data();
    const QString shell = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (shell.isEmpty()) {
        state.SkipWithError("no sqlite3 shell");
        return;
    }
    QStringList cols, columns, values;
    int i = 0;
    for (const auto& f : qv::customers::importFields(d.tdb->db)) {
        cols.append(u"c%1 text"_s.arg(i));
        columns.append(f.sysName);
        values.append(u"nullif(c%1, '')"_s.arg(i++));
    }
    const QString create = u"create table imp ("_s + cols.join(u", "_s) + u");"_s;
    const QString insert = u"insert or fail into S_CustomInfo (nodeId, "_s + columns.join(u", "_s) + u") select 1, "_s
                           + values.join(u", "_s) + u" from imp;"_s;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(d.floorDb);
        qv::db::run(d.tdb->db, u"vacuum into ?"_s, {d.floorDb});
        {
            QProcess p;
            p.start(shell, {d.floorDb, create});
            p.waitForFinished(-1);
            if (p.exitCode() != 0)
                state.SkipWithError(p.readAllStandardError().constData());
        }
        state.ResumeTiming();
        QProcess p;
        p.start(shell, {d.floorDb, u"-cmd"_s, u"pragma cache_size = -262144"_s, u"begin"_s,
                        u".import --csv --skip 1 "_s + d.csv + u" imp"_s, insert, u"commit"_s});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError(p.readAllStandardError().constData());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

qv::sheet::SheetTable mobileTable()
{
    qv::sheet::SheetTable t;
    t.titles = {u"手机号码"_s};
    for (int i = 0; i < kRows; ++i) {
        // every tenth number repeats an earlier one
        const qint64 n = 13000000000LL + (i % 10 == 9 ? i - 5 : i) * 7919LL % 1000000000LL;
        t.rows.push_back({QString::number(n)});
        t.sheetRowNumbers.push_back(i + 2);
    }
    return t;
}

void BM_RemoveRepeatedMobiles(benchmark::State& state)
{
    const qv::sheet::SheetTable base = mobileTable();
    for (auto _ : state) {
        state.PauseTiming();
        qv::sheet::SheetTable t = base;
        state.ResumeTiming();
        benchmark::DoNotOptimize(qv::customers::removeRepeatedMobiles(t, 0));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The floor: the same numbers sorted alone.
void BM_SortNumbersFloor(benchmark::State& state)
{
    const qv::sheet::SheetTable base = mobileTable();
    std::vector<QString> numbers;
    for (const qv::sheet::TableRow& r : base.rows)
        numbers.push_back(r.at(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QString> v = numbers;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same import with the database layer deaf to the rows written (no change notices
// heard): what hearing them costs is the difference to the one above.
void BM_ImportCsvNotHeard(benchmark::State& state)
{
    qv::db::setHearingWrites(false);
    BM_ImportCsv(state);
    qv::db::setHearingWrites(true);
}

// wall time: the import runs on two threads, the floors in the shell's own process
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportCsvNotHeard)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SqliteShellImportFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SqliteShellImportIndexedFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RemoveRepeatedMobiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SortNumbersFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
