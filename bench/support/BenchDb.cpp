/*
 * Fills a database copied from the template with made-up customers, goods and sales, and runs
 * plain SQLite statements on it for comparison. The makers write each table with a single
 * recursive insert whose values are computed from the row number, so every run gets the same rows.
 * Stmt carries the bound statements, both for RawConnection, which opens its own handle on a file,
 * and for RawDueScan, which works on a handle it is given. A failed open, prepare or exec ends the
 * process through fail, so the callers carry no error paths.
 */
#include "BenchDb.h"

#include <limits>

#include "AppPaths.h"
#include "Db.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace qvbench {

void fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::exit(2);
}

QString templatePath() { return qv::shippedFolder() + QStringLiteral("MassNote.emp"); }

void copyTemplate(const QString& to)
{
    if (!QFile::copy(templatePath(), to))
        fail(QStringLiteral("no template database at ") + templatePath());
    // QFile::copy carries the template's permissions over, so a read-only template would otherwise
    // give a copy that can't be written.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// Call it before a transaction begins, since SQLite refuses to change synchronous inside one. The
// negative cache size counts KiB: 262144 KiB is 256 MiB. Both settings last until they are set
// again on this connection.
void setForBulkLoad(const QSqlDatabase& db)
{
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -262144"));
}

std::unique_ptr<TemplateDb> openTemplateCopy(const QString& fileName, const QString& connection)
{
    auto t = std::make_unique<TemplateDb>();
    t->file = t->dir.filePath(fileName);
    copyTemplate(t->file);
    QString error;
    if (!qv::db::openExisting(connection, t->file, &error))
        fail(error);
    t->db = QSqlDatabase::database(connection);
    t->raw = qv::db::rawHandle(t->db);
    return t;
}

void exec(sqlite3* h, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(h, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is SQLite's own memory, so it is copied before it is freed; fail doesn't
        // return, so nothing after it could free it.
        const QString text = QString::fromUtf8(error ? error : "?") + QStringLiteral("\n  in ") + QString::fromUtf8(sql);
        sqlite3_free(error);
        fail(text);
    }
}

void exec(sqlite3* h, const QString& sql) { exec(h, sql.toUtf8().constData()); }

Stmt::Stmt(sqlite3* h, const char* sql) : m_h(h)
{
    if (sqlite3_prepare_v2(h, sql, -1, &m_st, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sql) + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(h)));
}

Stmt::Stmt(sqlite3* h, const QString& sql) : Stmt(h, sql.toUtf8().constData()) {}

Stmt::~Stmt() { sqlite3_finalize(m_st); }

// Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, which bindAll needs
// because its byte arrays are gone before the step.
void Stmt::text(int i, const QByteArray& t) { sqlite3_bind_text(m_st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT); }
void Stmt::num(int i, long long v) { sqlite3_bind_int64(m_st, i, v); }
void Stmt::real(int i, double v) { sqlite3_bind_double(m_st, i, v); }
void Stmt::null(int i) { sqlite3_bind_null(m_st, i); }

// Nulls are tested first, since a null QVariant still has a type. Whole numbers and doubles keep
// their kind, because SQLite may not find 5 equal to '5'; other types go as text, a QDate as
// 2022-01-01.
void Stmt::bindAll(const QVariantList& params)
{
    int i = 1;
    for (const QVariant& p : params) {
        if (p.isNull())
            null(i);
        else if (p.typeId() == QMetaType::Int || p.typeId() == QMetaType::LongLong)
            num(i, p.toLongLong());
        else if (p.typeId() == QMetaType::Double)
            real(i, p.toDouble());
        else
            text(i, p.toString().toUtf8());
        ++i;
    }
}

bool Stmt::step() { return sqlite3_step(m_st) == SQLITE_ROW; }

// SQLite refuses new bindings on a stepped statement until it is reset. The reset keeps the old
// values, so they are cleared separately.
void Stmt::done()
{
    sqlite3_reset(m_st);
    sqlite3_clear_bindings(m_st);
}

// Asking for each column's text makes SQLite decode it, so the time includes reading the row and
// not just finding it. The statement isn't reset here; call done before using it again.
int Stmt::readAll(bool everyColumn)
{
    int rows = 0;
    while (step()) {
        ++rows;
        if (everyColumn)
            for (int c = 0, n = sqlite3_column_count(m_st); c < n; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(m_st, c));
    }
    return rows;
}

// Without the create flag a missing file is an error instead of a new, empty database.
RawConnection::RawConnection(const QString& file, bool readOnly)
{
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_h,
                        readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot open ") + file);
}

RawConnection::~RawConnection() { sqlite3_close(m_h); }

// The statement is prepared anew on each call, so a timed run includes its parsing and planning.
int RawConnection::run(const QString& sql, const QVariantList& params, bool everyColumn)
{
    Stmt st(m_h, sql);
    st.bindAll(params);
    return st.readAll(everyColumn);
}

// Gives -1 when there is no row; a NULL in the first column reads as 0.
double RawConnection::number(const QString& sql, const QVariantList& params)
{
    Stmt st(m_h, sql);
    st.bindAll(params);
    return st.step() ? sqlite3_column_double(st.get(), 0) : -1;
}

QString sqlText(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Numbers run from o.first to o.first + count - 1. Count must be at least 1, as the recursion
// yields its first row before testing the bound.
void makeCustomers(sqlite3* h, int count, const CustomerOptions& o)
{
    QString columns = QStringLiteral("nodeId, CustomName");
    QString values = QString::number(o.nodeId) + QStringLiteral(", '客户' || i");
    if (o.numberIsId) {
        columns += QStringLiteral(", CustomId");
        values += QStringLiteral(", i");
    }
    // Each expression goes into the select as SQL, so it may use the row number i; plain text must
    // be quoted first, as sqlText does.
    for (const auto& [column, expression] : o.columns) {
        columns += QStringLiteral(", ") + column;
        values += QStringLiteral(", ") + expression;
    }
    // one statement: a loop of single inserts spills the page cache
    exec(h, QStringLiteral("with recursive n(i) as (select %1 union all select i + 1 from n where i < %2) "
                           "insert into S_CustomInfo (%3) select %4 from n")
                .arg(o.first)
                .arg(o.first + count - 1)
                .arg(columns, values));
}

// Works on the handle under db, so the rows join a transaction already open there.
void makeCustomers(const QSqlDatabase& db, int count, const CustomerOptions& options)
{
    sqlite3* h = qv::db::rawHandle(db);
    if (!h)
        fail(QStringLiteral("no SQLite handle"));
    makeCustomers(h, count, options);
}

void makeGoods(sqlite3* h, int count, int types)
{
    // A tenth of the types are roots and the rest hang under them. With 500 types, 1 to 50 have
    // parent 0 and type 51 gets 1 + 51 % 50 = 2. The minimum of 1 keeps the modulo from dividing
    // by zero.
    const int top = qMax(1, types / 10);
    exec(h, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                           "insert into S_GoodsType (GoodsTypeId, TypeName, TypeNo, PARENTID) "
                           "select i, '类别' || i, printf('%04d', i), case when i <= %2 then 0 else 1 + (i % %2) end "
                           "from n")
                .arg(types)
                .arg(top));
    // Goods are spread over the types in turn. The substr picks one of ten two-character words: i
    // = 13 starts at character 7.
    exec(h, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                           "insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GOODSPY, StrDef1, GoodsBar, "
                           "GoodsUnit, GoodsPrice, RealDef1, LastPrice, BuyNowPrice, GoodsStock, riskyStock, "
                           "SaleAmount, GoodsPoint) "
                           "select 1 + (i % %2), printf('G%06d', i), "
                           "'商品' || i || substr('饮料零食日用文具家电服装鞋帽玩具图书工具', 1 + (i % 10) * 2, 2), "
                           "'SP' || i, '规格' || (i % 50), cast(6900000000000 + i as text), '个', "
                           "10 + i % 90, 9 + i % 80, 5 + i % 40, case when i % 7 = 0 then 0 else 4 + i % 30 end, "
                           "i % 60, i % 20, i % 100, 1 from n")
                .arg(count)
                .arg(types));
}

void makeGoods(const QSqlDatabase& db, int count, int types)
{
    sqlite3* h = qv::db::rawHandle(db);
    if (!h)
        fail(QStringLiteral("no SQLite handle"));
    makeGoods(h, count, types);
}

void makeSales(sqlite3* h, const SaleOptions& o)
{
    // With regularEvery 4, regular 7 and 100 customers, sale 8 goes to customer 7 and sale 9 to
    // customer 10.
    const QString customer = o.regularEvery > 0
                                 ? QStringLiteral("case when i % %1 = 0 then %2 else 1 + i % %3 end")
                                       .arg(o.regularEvery)
                                       .arg(o.regular)
                                       .arg(o.customers)
                                 : QStringLiteral("1 + i % %1").arg(o.customers);
    exec(h, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                           "insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mintDef2) "
                           "select printf('2025%08d', i), datetime('2020-01-01', '+' || (i % 2000) || ' days', "
                           "'+' || (i % 86400) || ' seconds'), %2, 100, 0 from n")
                .arg(o.sales)
                .arg(customer));
    exec(h, QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < %1 - 1) "
                           "insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                           "SaleSlaveMoney, SaleSlavePoint) "
                           "select printf('2025%08d', 1 + i / %2), 1 + (i * 7919) % %3, 1 + i % 3, "
                           "10 + i % 50, (1 + i % 3) * (10 + i % 50), 1 from n")
                .arg(qint64(o.sales) * o.linesPerSale)
                .arg(o.linesPerSale)
                .arg(o.goods));
}

void makeSales(const QSqlDatabase& db, const SaleOptions& options)
{
    sqlite3* h = qv::db::rawHandle(db);
    if (!h)
        fail(QStringLiteral("no SQLite handle"));
    makeSales(h, options);
}

// m_next jumps to the next distinct pair of advance type and advance; m_rows then reads the due
// events of that one pair, so StartTime is compared with a single fixed limit.
RawDueScan::RawDueScan(sqlite3* h)
    : m_next(h, "select AlarmAdvanceType, AlarmAdvance from Events where AlarmSet = 1 and "
                "(AlarmAdvanceType, AlarmAdvance) > (?, ?) order by AlarmAdvanceType, AlarmAdvance limit 1"),
      m_rows(h, "select RecordID, StartTime, EndTime, ResourceID, Description, Notes, Category, AllDayEvent, "
                "DingPath, AlarmSet, AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, RepeatRangeEnd, "
                "CustomInterval, UserField0, UserField1, UserField2, UserField3, UserField4, UserField5, "
                "UserField6, UserField7, UserField8, UserField9 from Events where AlarmSet = 1 and "
                "AlarmAdvanceType = ? and AlarmAdvance = ? and StartTime <= ? and ResourceID = ? and "
                "(SnoozeTime is null or SnoozeTime <= ?)")
{
}

int RawDueScan::run(const QDateTime& now, int resourceId, const std::function<void(sqlite3_stmt*)>& row)
{
    const QByteArray nowText = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    int n = 0;
    // The search is strictly greater than the last pair, so it starts from the lowest possible
    // values.
    long long type = std::numeric_limits<long long>::min(), adv = type;
    for (;;) {
        m_next.num(1, type);
        m_next.num(2, adv);
        const bool found = m_next.step();
        if (found) {
            type = sqlite3_column_int64(m_next.get(), 0);
            adv = sqlite3_column_int64(m_next.get(), 1);
        }
        // Reset before the break too, so that the next run can bind again.
        m_next.done();
        if (!found)
            break;
        // Type 2 counts days, type 1 hours, anything else minutes. Type 1 with advance 2 is 120
        // minutes, so at 09:00 events starting up to 11:00 are due.
        const long long minutes = adv * (type == 2 ? 1440 : type == 1 ? 60 : 1);
        m_rows.num(1, type);
        m_rows.num(2, adv);
        // The limit is compared as text, which follows time order only while StartTime is stored
        // in this same format.
        m_rows.text(3, now.addSecs(minutes * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
        m_rows.num(4, resourceId);
        m_rows.text(5, nowText);
        while (m_rows.step()) {
            // The callback gets the live statement on its current row: it may read columns but
            // must not step or reset it, and column pointers end with the next step.
            row(m_rows.get());
            ++n;
        }
        m_rows.done();
    }
    return n;
}

} // namespace qvbench
