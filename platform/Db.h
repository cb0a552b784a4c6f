#pragma once
// Database connections. Every connection, also the ones worker threads open,
// goes through setupConnection: the Jet functions the statements use are
// registered as SQLite functions, and waiting on locks and the journal are set.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QSqlError>
#include <QHash>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::db {

// A text longer than the declared length of the column it was written to (qv_ColumnSize),
// refused by SQLite before the row was written (WriteLengths).
struct TextPastColumn {
    QString table;
    QString column; // as the table declares it
    int limit = 0;
    int length = 0; // of the text refused
};
// "字段 <caption> 的内容太长：最多 <limit> 个字符，输入了 <length> 个字符。", the column's
// name when no caption is given.
QString pastColumnText(const TextPastColumn& past, const QString& caption = {});

// A failed database operation: what failed, SQLite's own result code, the
// statement and the driver's text. Thrown by everything below the windows; the
// window reports it (qv::reportError) with its own sentence in front.
class DbError : public std::runtime_error {
public:
    enum class Kind { Connection, Statement, Transaction };

    explicit DbError(const QString& text, Kind kind = Kind::Statement, int sqliteCode = 0,
                     const QString& statement = {});
    // Builds the error from a failed query or connection.
    static DbError fromQuery(const QSqlQuery& q, const QString& statement);
    static DbError fromError(const QSqlError& e, Kind kind, const QString& statement = {});

    const QString& text() const { return m_text; }
    Kind kind() const { return m_kind; }
    // SQLite's extended result code (SQLITE_BUSY, SQLITE_CONSTRAINT_UNIQUE ...), 0 when unknown.
    int sqliteCode() const { return m_code; }
    // The primary result code (the low byte of the extended one).
    int primaryCode() const { return m_code & 0xFF; }
    const QString& statement() const { return m_statement; }

    bool isBusy() const;       // locked by another connection or process
    bool isConstraint() const; // a unique index or not-null rule refused the row
    bool isCorrupt() const;    // the file is damaged or not a database
    bool isFull() const;       // the disk or the file system is full
    // A text refused for its column's declared length: set whichever code read SQLite's
    // message, and the text names the column.
    const std::optional<TextPastColumn>& pastColumn() const { return m_pastColumn; }

protected:
    void setPastColumn(const TextPastColumn& past) { m_pastColumn = past; }

private:
    std::optional<TextPastColumn> m_pastColumn;
    QString m_text;
    Kind m_kind;
    int m_code;
    QString m_statement;
};

// Registers cdate, format, DateDiff, DateAdd, date, now, year, month, day,
// isNumeric, len, left, right, mid, val, instr, round, iif on a raw handle, all of
// them innocuous (no side effects) and the pure ones deterministic.
// "left" and "right" are SQL key words: statements call them as "left"(...).
void registerJetFunctions(sqlite3* handle);

// Opens the database file at path on a new connection of the given name. The file
// must exist and be a database (it is never created here). On failure the text
// says why and the connection is left closed.
bool openExisting(const QString& connectionName, const QString& path, QString* error);
// Opens (creating when asked) a database for tools and tests.
bool openFile(const QString& connectionName, const QString& path, bool create, QString* error);
// A write that a killed or powered-off program left half done (its rollback journal
// beside the file) is undone, as SQLite's first read on a writable connection does: a
// read-only connection cannot undo it and cannot read the file until it is. Nothing
// happens without such a journal. False, with SQLite's text in error, when it failed.
bool rollBackInterruptedWrite(const QString& path, QString* error);
// Opens a database file only to look at it: read-only, no pragma written, so the
// file and its journal mode stay exactly as they were.
bool openForCheck(const QString& connectionName, const QString& path, QString* error);
// Looks at a database file before the program writes to it: an empty file, a file
// without SQLite's header, one whose schema cannot be read, and (when the file is
// at most quickCheckBytes long) one whose pages fail SQLite's quick check are
// refused. Empty when the file looks sound, else the reason. Writes nothing.
constexpr qint64 kQuickCheckBytes = 64LL * 1024 * 1024; // the files checked page by page at most
QString checkDatabaseFile(const QString& path, qint64 quickCheckBytes = kQuickCheckBytes);
// True when the connection can write its main database (false for a read-only file
// or file system, which SQLite would otherwise open read-only without a word).
bool isWritable(const QSqlDatabase& db);

// Registers the functions and sets the pragmas (busy time-out, rollback journal)
// on an opened connection; false with the reason when the journal mode cannot be set.
bool setupConnection(QSqlDatabase& db, QString* error);
// What the layers above add to every connection's set-up: the scratch tables each
// connection keeps to itself (TEMP tables that unqualified statements find before
// the file's table of the same name). setupConnection runs every setUp after its
// pragmas; the schema upgrade runs every takeDown before it reads and changes the
// file's tables (an unqualified ALTER TABLE would reach the TEMP table) and setUp
// again afterwards. Registered once, before the first connection opens.
struct ConnectionExtra {
    std::function<void(const QSqlDatabase&)> setUp;
    std::function<void(const QSqlDatabase&)> takeDown;
};
void addConnectionExtra(ConnectionExtra extra);
void setUpConnectionExtras(const QSqlDatabase& db);
void takeDownConnectionExtras(const QSqlDatabase& db);
// The SQLite handle of a QSQLITE connection, or nullptr.
sqlite3* rawHandle(const QSqlDatabase& db);

// Runs a statement with positional parameters (?); throws DbError on failure.
QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
// First column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});

// The current row of readRows: its values read in place, without a QVariant per
// value. Valid only inside the callback it is given to.
class RowView {
public:
    int toInt(int column) const;
    qint64 toInt64(int column) const;
    double toDouble(int column) const;
    // A NULL value gives a null string.
    QString toString(int column) const;
    // Appends the column's text to out without a string of its own (NULL appends
    // nothing): for reads of many rows that copy their texts into one buffer.
    void appendText(int column, QString& out) const;
    bool isNull(int column) const;
    // The value as the driver's query gives it: a whole number as qlonglong, a real as
    // double, a blob as QByteArray, text as QString, NULL as an invalid QVariant.
    QVariant value(int column) const;
    int columnCount() const;

private:
    RowView(sqlite3_stmt* st, const QSqlQuery* q) : m_st(st), m_q(q) {}
    sqlite3_stmt* m_st;   // the row on a SQLite handle, or
    const QSqlQuery* m_q; // the row of the driver's query (another driver)
    friend void readRows(const QSqlDatabase&, const QString&, const QVariantList&,
                         const std::function<void(const RowView&)>&);
};

// Runs a query with positional parameters (?) and calls onRow for every row, in
// order. On a SQLite connection the rows are stepped straight on its handle (for
// the reads of many rows that must be fast); elsewhere through QSqlQuery. Throws
// DbError when the statement cannot be prepared or a step fails; the rows before
// the failure have been handed on.
void readRows(const QSqlDatabase& db, const QString& sql, const QVariantList& params,
              const std::function<void(const RowView&)>& onRow);

// Escapes % _ and \ for a LIKE pattern written with ESCAPE '\'.
QString likeEscape(const QString& text);

// Stored form of dates and times: local-time text yyyy-MM-dd HH:mm:ss.
QString toDbText(const QDateTime& dt);
QString toDbText(const QDate& d);
// Reads stored or typed date text (also short-date text and OLE day numbers).
QDateTime parseDateTime(const QVariant& v, bool* ok = nullptr);

// A write transaction. The outermost one on a connection begins it (BEGIN
// IMMEDIATE) and alone commits it; one opened while another is open on the same
// connection joins it, so a rule that opens its own transaction can be called from
// inside a larger save. An inner transaction that ends without commit() dooms the
// whole: the outer commit() then rolls everything back and throws. Nothing is ever
// committed halfway.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    void commit();
    // True when this transaction began the work (is the outermost).
    bool isOutermost() const { return m_outermost; }
    // How many transactions are open on the connection (0 when none).
    static int depth(const QSqlDatabase& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    QSqlDatabase m_db;
    bool m_open = false;
    bool m_outermost = false;
};

// What a save changed, kept with the transaction of its connection until the
// outermost commit. The entity and kind are numbers this layer does not read (the
// shell's change notifier gives them their meaning).
struct PendingChange {
    int entity = 0;
    QList<qint64> ids;
    int kind = 0;
};
// Records a change made on db. Inside a transaction it waits for the outermost
// commit of that connection and is dropped by a rollback or a doomed inner
// transaction; outside one (the write is already stored) it is delivered at once.
void recordChange(const QSqlDatabase& db, PendingChange change);
// Receives the changes of one outermost commit, in the order recorded, on the
// thread of the connection, after the commit succeeded. One sink for the program,
// installed by the shell's change notifier; none installed: changes are dropped.
using ChangeSink = std::function<void(const QList<PendingChange>&)>;
void setChangeSink(ChangeSink sink);

// Changes heard from SQLite itself. setupConnection registers SQLite's pre-update
// hook on every connection it sets up: each row a statement inserts, updates or
// deletes (also by a trigger, an INSERT ... SELECT, a statement of the upgrade) is
// noted with its table and the id that the table's entry below reads from the row
// (a deleted row as it was). The notes of a transaction go to the change sink after
// its outermost commit, once per entity and kind with all their ids, together with
// the changes recorded by hand; a rollback, a doomed inner transaction or a failed
// commit drops them. Only rows that are stored are told: a statement that fails while
// its transaction goes on (a constraint refusing a row of a multi-row insert, the error
// caught) drops what it wrote and so what was heard of it, and a ROLLBACK TO a
// savepoint drops the rows heard since that savepoint, whether the Savepoint class or
// SQL text of any caller ran it. A write outside a transaction is its own transaction:
// delivered after it is stored. Ids are SQLite's 64-bit integers up to the receivers.
enum class RowChange { Added = 0, Changed = 1, Removed = 2 };
struct TableNotice {
    int entity = -1;       // the entity its rows belong to; -1: none (scratch, settings and index tables)
    QString idColumn{};    // the column naming the record (an INTEGER PRIMARY KEY too)
    QString idLookup{};    // a statement with one ? turning the column's text into the id; empty: the column is the id
    bool ofParent = false; // the id names the record the row is part of: each write of a row changes that record
};
// The one map of the program from table names (any case) to their notices; set once
// by the shell before the first write. A connection reads it again when it changed.
void setTableNotices(const QHash<QString, TableNotice>& notices);
// The tables of the connection (main and temp) that the map does not name, sorted.
QStringList tablesWithoutNotice(const QSqlDatabase& db);
// True when the connection's writes are heard (its set-up registered the hook).
bool hearsWrites(const QSqlDatabase& db);
// Calls onStatement with each statement the connection begins to run (not a trigger's),
// until called again (an empty function: none). The hearing holds SQLite's one trace
// of the connection (sqlite3_trace_v2): a test or benchmark looks at the statements
// through this, never by setting its own trace, which would end the hearing's.
void watchStatements(const QSqlDatabase& db, std::function<void(sqlite3_stmt*)> onStatement);
// How many connections' writes are heard now: a connection's hearing ends, and its
// state is freed, when SQLite closes it. For tests.
int heardStatesForTest();
// Stops (false) or resumes hearing the writes of every connection: only for measuring
// what hearing costs (bench/), never in the program.
void setHearingWrites(bool on);

} // namespace qv::db
