#pragma once
// What the benchmarks share: a copy of the template database to measure on, the
// plain SQLite statements of the floors, and the generated customers.
// Everything here stops the program with a message when the data cannot be
// made: a benchmark on half-made data would measure nothing.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qvbench {

// Stops the benchmark program with the text.
[[noreturn]] void fail(const QString& text);

// The shipped template database.
QString templatePath();
// Copies the template to `to` (writable).
void copyTemplate(const QString& to);

// A copy of the template in a temporary folder, open on a program connection
// (the program's functions and pragmas, qv::db::openExisting).
struct TemplateDb {
    QTemporaryDir dir;
    QString file;
    QSqlDatabase db;
    sqlite3* raw = nullptr; // the same connection's SQLite handle
};
std::unique_ptr<TemplateDb> openTemplateCopy(const QString& fileName = QStringLiteral("MassNote.mdb"),
                                             const QString& connection = QStringLiteral("bench"));

// For generating data, which is not measured: no syncs, and a cache that holds the
// whole load.
void setForBulkLoad(const QSqlDatabase& db);

// Runs SQL text on a handle (no rows).
void exec(sqlite3* h, const char* sql);
void exec(sqlite3* h, const QString& sql);

// A statement prepared on a handle, finalized with it.
class Stmt {
public:
    Stmt(sqlite3* h, const char* sql);
    Stmt(sqlite3* h, const QString& sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return m_st; }
    // Binds text (copied), an integer, a number or NULL to the 1-based index.
    void text(int i, const QByteArray& t);
    void num(int i, long long v);
    void real(int i, double v);
    void null(int i);
    // Binds each value by its type (integers, numbers, NULL, else text).
    void bindAll(const QVariantList& params);
    // One step: true on a row.
    bool step();
    // Ready for the next run, the bindings cleared.
    void done();
    // Steps through every row, reading every column when asked; the rows.
    int readAll(bool everyColumn = true);

private:
    sqlite3* m_h;
    sqlite3_stmt* m_st = nullptr;
};

// The alarm scan's two statements (the next armed advance, then the due rows of
// each advance) prepared once and stepped through the C interface: the floor of
// the scan benchmarks. Each due row goes to `row` with the statement on it;
// returns the number of due rows.
class RawDueScan {
public:
    explicit RawDueScan(sqlite3* h);
    int run(const QDateTime& now, int resourceId, const std::function<void(sqlite3_stmt*)>& row);

private:
    Stmt m_next;
    Stmt m_rows;
};

// A plain SQLite connection on a file, without the program's functions: the
// floor of a read.
class RawConnection {
public:
    explicit RawConnection(const QString& file, bool readOnly = true);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    sqlite3* handle() const { return m_h; }
    // Steps through the statement with the values bound, reading every column
    // when asked; the rows.
    int run(const QString& sql, const QVariantList& params = {}, bool everyColumn = true);
    // The first column of the first row as a number, -1 without a row.
    double number(const QString& sql, const QVariantList& params = {});

private:
    sqlite3* m_h = nullptr;
};

// How generated customers differ from bench to bench. Customer i (from `first`
// on) is named "客户" + i; further columns are SQL expressions in i.
struct CustomerOptions {
    int first = 1;
    bool numberIsId = false; // CustomId = i, else the table numbers the rows
    int nodeId = 1;          // the directory of every customer
    std::vector<std::pair<QString, QString>> columns; // column, expression in i
};
// Inserts count customers in one statement.
void makeCustomers(sqlite3* h, int count, const CustomerOptions& options = {});
void makeCustomers(const QSqlDatabase& db, int count, const CustomerOptions& options = {});

// Generated goods: `types` goods types (a tenth of them level 1, the rest under
// them) and `count` goods spread over them. Goods i has the number "G" + i (six
// digits), the name "商品" + i + one of ten words, the pinyin initials "SP" + i, the
// size "规格" + i % 50, a 13-digit bar code 6900000000000 + i, prices, stock and a
// warning level. Returns nothing; each kind is made by one statement.
void makeGoods(sqlite3* h, int count, int types);
void makeGoods(const QSqlDatabase& db, int count, int types);

// Generated sales: `sales` sales (numbers "2025" + eight digits, one a day from
// 2020-01-01 over 2,000 days, customers 1..customers in turn) of `linesPerSale`
// lines each on goods 1..goods; every `regularEvery`-th sale is customer
// `regular`'s instead. Two statements.
struct SaleOptions {
    int sales = 0;
    int linesPerSale = 5;
    int customers = 1;
    int goods = 1;
    int regular = 1;
    int regularEvery = 0; // 0: none
};
void makeSales(sqlite3* h, const SaleOptions& options);
void makeSales(const QSqlDatabase& db, const SaleOptions& options);

// Text as an SQL string literal, for a constant column of makeCustomers.
QString sqlText(const QString& text);

} // namespace qvbench
