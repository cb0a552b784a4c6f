// links: qv_schema qv_shell qv_bench_core_main
// The schema upgrade chain: the check at every start of an up-to-date database, and a
// whole upgrade from version 3.0 of a shop with many customers and old sales; each
// beside the plain SQLite work it cannot do without.
#include "BenchDb.h"
#include "Db.h"
#include "SchemaDef.h"
#include "UnitDM.h"
#include "Upgrade.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

// The highest generated customer id, not the number of customers made: ids start at 10, which
// gives 19,991 rows.
constexpr int kCustomers = 20000;
// Likewise the highest old-sale id; these ids start at 10 too.
constexpr int kOldSales = 20000;

QString sourceData(const QString& name)
{
    // Found relative to this source file's compiled-in path, so the source tree has to be where it
    // was at build time.
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../tests/schema/data/") + name;
}

using qvbench::exec;

// A 3.0 database with many customers and old sales, made once.
QString version30File(const QString& dir)
{
    const QString file = dir + QStringLiteral("/v30.mdb");
    if (QFile::exists(file))
        return file;
    qv::schema::Schema s;
    QString error;
    if (!qv::schema::loadFiles({sourceData(QStringLiteral("v30.tables")), sourceData(QStringLiteral("v30.rows.sql"))}, s,
                               &error)) {
        fprintf(stderr, "%s\n", error.toUtf8().constData());
        std::abort();
    }
    sqlite3* h = nullptr;
    sqlite3_open(file.toUtf8().constData(), &h);
    if (!qv::schema::createDatabase(h, s, &error)) {
        fprintf(stderr, "%s\n", error.toUtf8().constData());
        std::abort();
    }
    exec(h, QStringLiteral("DROP TABLE qv_ColumnSize"));
    // A single transaction covers the customers and the old sales, so the load is committed once.
    exec(h, QStringLiteral("BEGIN"));
    qvbench::CustomerOptions customers;
    customers.first = 10;
    customers.numberIsId = true;
    // Customer 10, for example, gets mobile number 13800000010, memo 备注10 and fee 2.5.
    customers.columns = {
        {QStringLiteral("mobileNo"), QStringLiteral("'138' || printf('%08d', i)")},
        {QStringLiteral("CustomMemo"), QStringLiteral("'备注' || i")},
        {QStringLiteral("fee"), QStringLiteral("i * 0.25")},
        {QStringLiteral("curDate"), QStringLiteral("'2020-01-01 00:00:00'")},
    };
    qvbench::makeCustomers(h, kCustomers - customers.first + 1, customers);
    // Old sale i belongs to customer i, so the two id ranges have to stay equal. The discount is
    // written as text with two decimals: sale 10 gets '0.50'.
    exec(h, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO S_CustomSale (CustomSaleId, CustomId, DisCountMoney, Remark) "
                           "SELECT i, i, printf('%.2f', i * 0.05), '单' || i FROM n")
                .arg(kOldSales));
    exec(h, QStringLiteral("COMMIT"));
    // Closed before anyone copies the file, since freshCopy takes the database file alone, without
    // any journal beside it.
    sqlite3_close(h);
    return file;
}

struct Folder {
    QTemporaryDir dir;
    QString v30;
    // dir is declared above v30 and therefore exists when the path is asked for here.
    Folder() { v30 = version30File(dir.path()); }
};

Folder& folder()
{
    // Made on the first call, by whichever benchmark comes first, and removed at program exit. The
    // calls lie before the measured loops or in paused stretches, so generating the 3.0 file is
    // not timed.
    static Folder f;
    return f;
}

QString freshCopy(const QString& from, const QString& name)
{
    const QString to = folder().dir.path() + QLatin1Char('/') + name;
    // The wildcard also removes files SQLite left beside the last copy, such as old.mdb-wal, which
    // do not belong to the new one. The old database has to go as well, because QFile::copy does
    // not overwrite.
    for (const QString& f : QDir(folder().dir.path()).entryList({name + QLatin1Char('*')}, QDir::Files))
        QFile::remove(folder().dir.path() + QLatin1Char('/') + f);
    QFile::copy(from, to);
    // A copy takes over the permissions of its source, so a read-only template would otherwise
    // give a database that cannot be written.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return to;
}

qv::schema::UpgradeOptions options()
{
    // Hands the upgrade the data module's own rounding and pinyin functions, so their cost is part
    // of what is measured.
    qv::schema::UpgradeOptions o;
    o.roundMoney = &TDM_ADOConn::SSWR;
    o.pinyin = &TDM_ADOConn::transGB2PY;
    return o;
}

// ---- every start: an up-to-date database ----

void BM_StartCheck_UpToDate(benchmark::State& state)
{
    const QString file = freshCopy(qvbench::templatePath(), QStringLiteral("current.mdb"));
    QString error;
    if (!qv::db::openExisting(QStringLiteral("bench"), file, &error))
        state.SkipWithError(error.toUtf8().constData());
    // The false only fetches the connection registered by openExisting, without trying to open it
    // again.
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench"), false);
    for (auto _ : state) {
        const auto r = qv::schema::upgradeDatabase(db, options());
        // Any other status means the loop timed something other than the check, so the result is
        // rejected.
        if (r.status != qv::schema::UpgradeResult::Status::UpToDate)
            state.SkipWithError("not up to date");
    }
    db.close();
}
BENCHMARK(BM_StartCheck_UpToDate)->Unit(benchmark::kMillisecond);

// floor: reading the version row on a plain connection
void BM_Floor_ReadVersion(benchmark::State& state)
{
    const QString file = freshCopy(qvbench::templatePath(), QStringLiteral("current-raw.mdb"));
    sqlite3* h = nullptr;
    sqlite3_open(file.toUtf8().constData(), &h);
    for (auto _ : state) {
        // Prepared and finalized in each round, so the floor includes parsing the statement as
        // well as reading the row.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "select DBVersion, UserDefField2, UserDefField3, UserDefField5 from s_DBInfo", -1, &st,
                           nullptr);
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
}
BENCHMARK(BM_Floor_ReadVersion)->Unit(benchmark::kMillisecond);

// ---- a whole upgrade from 3.0 ----

void BM_Upgrade_From30(benchmark::State& state)
{
    for (auto _ : state) {
        // An upgrade changes its file, so each round needs a new 3.0 copy; copying, opening and
        // closing stay outside the time.
        state.PauseTiming();
        const QString file = freshCopy(folder().v30, QStringLiteral("old.mdb"));
        QString error;
        qv::db::openExisting(QStringLiteral("bench"), file, &error);
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench"), false);
        state.ResumeTiming();
        const auto r = qv::schema::upgradeDatabase(db, options());
        if (r.status != qv::schema::UpgradeResult::Status::Upgraded)
            state.SkipWithError(r.message.toUtf8().constData());
        state.PauseTiming();
        db.close();
        state.ResumeTiming();
    }
    state.counters["customers"] = kCustomers;
}
BENCHMARK(BM_Upgrade_From30)->Unit(benchmark::kMillisecond)->Iterations(5);

// floor: the same file, the work SQLite cannot skip: the customer and old-sales
// tables copied into their new form, the added columns, the customer look-up indexes
void BM_Floor_From30(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshCopy(folder().v30, QStringLiteral("old-raw.mdb"));
        sqlite3* h = nullptr;
        sqlite3_open(file.toUtf8().constData(), &h);
        // Done before the transaction, since SQLite cannot switch to or from WAL inside one.
        exec(h, QStringLiteral("PRAGMA journal_mode=WAL"));
        state.ResumeTiming();
        exec(h, QStringLiteral("BEGIN IMMEDIATE"));
        const qv::schema::Schema& target = qv::schema::programSchema();
        for (const char* name : {"S_CustomInfo", "S_CustomSale"}) {
            const qv::schema::Table* t = target.table(QString::fromLatin1(name));
            QString create = qv::schema::createTableSql(*t);
            // The new table needs another name while the old one still exists. The replacement
            // matches the exact start of the text from createTableSql, so a change in its quoting
            // or spacing would leave the old name in place and the create would fail.
            create.replace(QStringLiteral("CREATE TABLE \"%1\"").arg(t->name), QStringLiteral("CREATE TABLE new_t"));
            exec(h, create);
            QStringList cols;
            sqlite3_stmt* st = nullptr;
            // Reads the columns of the old table, which still has the name at this point. Only
            // these are copied, so columns new in the target get their defaults, and every old
            // column has to exist in the target too.
            sqlite3_prepare_v2(h, "select name from pragma_table_info(?1)", -1, &st, nullptr);
            const QByteArray tableName = t->name.toUtf8();
            sqlite3_bind_text(st, 1, tableName.constData(), static_cast<int>(tableName.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                cols << QLatin1Char('"') + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) +
                            QLatin1Char('"');
            sqlite3_finalize(st);
            // %1 is filled in twice, which keeps both column lists in the same order: columns a
            // and b give ("a","b") SELECT "a","b".
            exec(h, QStringLiteral("INSERT INTO new_t (%1) SELECT %1 FROM \"%2\"").arg(cols.join(QLatin1Char(',')), t->name));
            // Dropping the old table frees its name for the rename and takes its indexes with it.
            exec(h, QStringLiteral("DROP TABLE \"%1\"").arg(t->name));
            exec(h, QStringLiteral("ALTER TABLE new_t RENAME TO \"%1\"").arg(t->name));
        }
        // Built after the copy, in one pass over the filled table, instead of being kept up to
        // date row by row.
        for (const qv::schema::Index& i : target.indexes)
            if (i.table.compare(QLatin1String("S_CustomInfo"), Qt::CaseInsensitive) == 0)
                exec(h, qv::schema::createIndexSql(i));
        exec(h, QStringLiteral("COMMIT"));
        // The commit is timed but the close is not, so the WAL checkpoint that closing the last
        // connection brings is left out.
        state.PauseTiming();
        sqlite3_close(h);
        state.ResumeTiming();
    }
    state.counters["customers"] = kCustomers;
}
BENCHMARK(BM_Floor_From30)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
