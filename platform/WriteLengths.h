#pragma once
// The declared text lengths of the columns (the schema's table qv_ColumnSize), held to
// by the database layer on every connection it sets up. A text longer than its column's
// length is never stored:
//
// - UPDATE: by SQLite itself, whoever runs the statement. Each table with declared
//   lengths gets a TEMP trigger (BEFORE UPDATE OF its sized columns) that refuses a row
//   whose new text in such a column is longer than its length, whatever made the text
//   (a bound value, an expression such as memo || ?, a statement prepared by hand or on
//   the bare SQLite handle). A text an older version stored longer stays whole: an
//   UPDATE leaving it as it is (not setting it, or setting the same text) passes. The
//   statement fails and writes nothing; its transaction goes on.
// - INSERT: by SQLite's pre-update hook, which the layer registers on every connection
//   (Db.cpp): each row about to be inserted into a table with declared lengths, however
//   the statement was made (an INSERT ... SELECT, INSERT OR REPLACE, an upsert's insert,
//   a statement prepared by hand or on the bare handle, a trigger's), has its texts
//   counted. A hook cannot fail its statement, so a text past its column dooms the
//   transaction instead: SQLite's commit hook turns its commit into a rollback, so
//   nothing of it is stored. A statement that is its own transaction fails at its end;
//   in a transaction, the layer's runners (run(), readRows(), RawStatement) throw as
//   the statement ends and the COMMIT fails, whoever runs it (SQLITE_CONSTRAINT_COMMITHOOK);
//   a ROLLBACK TO a savepoint opened before the row takes the refusal back with it.
//   (sqlite3_interrupt from the hook would stop the statement, but it rolls back an
//   explicit transaction under the layer, whose next statements would then each commit
//   alone.) An INSERT trigger would fail the statement alone, but costs a statement
//   journal and a trigger program for every row a loop inserts.
//   Before that, the layer refuses a bound text past its column before the statement
//   runs, leaving its transaction whole: run(), scalar(), readRows() and RawStatement
//   check each parameter standing alone as a sized column's value (the statement's
//   shape, writeShape); a loop that prepares its own QSqlQuery calls
//   checkTextLengths(q) before each exec(). The hook leaves alone the rows of a
//   RawStatement that checks every sized value so (checkedBeforeItRuns): reading a
//   row's values back costs SQLite an allocation and an unpacking of the record.
//
// The refusal is TooLongError; SQLite's message of a trigger's refusal is read back in
// the layer's one error path (the DbError built from it carries pastColumn()). A length
// counts UTF-16 units, as the program's boxes and QString do.
//
// The triggers and the lengths are made as the connection is set up and again after a
// write to qv_ColumnSize (at the layer's next call on the connection); the schema
// upgrade takes them down with the other connection extras and sets them up afterwards.
#include "LoadedRow.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

struct sqlite3;

namespace qv::db {

// A text longer than its column holds, refused before anything was written. Its text
// names the column; a window's report names the box instead (textNaming with the
// caption the window shows, qv::reportError does it).
class TooLongError : public RefusedValueError {
public:
    explicit TooLongError(const TextPastColumn& past);
    const QString& table() const { return pastColumn()->table; }
    const QString& column() const { return pastColumn()->column; }
    int limit() const { return pastColumn()->limit; }
    int length() const { return pastColumn()->length; }
    // "字段 <caption> 的内容太长：最多 <limit> 个字符，输入了 <length> 个字符。"
    QString textNaming(const QString& caption) const { return pastColumnText(*pastColumn(), caption); }
};

// The refusal a length trigger raised, read from SQLite's error message; nullopt for
// any other message.
std::optional<TextPastColumn> textPastColumn(QStringView sqliteMessage);
// Throws TooLongError when SQLite's message is a length trigger's refusal.
void throwIfPastColumn(const QString& sqliteMessage);

// Where a write statement's parameters go.
struct WriteShape {
    bool isUpdate = false;
    QString table;
    struct Slot {
        int param = 0;    // 1-based, as SQLite numbers it
        QString column{}; // empty: the value's place in an INSERT without a column list
        int position = 0; // that place
    };
    std::vector<Slot> places;
    // An INSERT ... VALUES: each value that is no parameter standing alone (param 0).
    bool fromValues = false;
    std::vector<Slot> others;
    // An UPDATE's condition, when its parameters are plain ? (in order: whereParams).
    std::optional<QString> where;
    std::vector<int> whereParams;
};
// The shape of an INSERT, REPLACE or UPDATE; nullopt for anything else (a read, DDL,
// a WITH ...).
std::optional<WriteShape> writeShape(QStringView sql);

// Refuses, with TooLongError, an INSERT's bound text longer than the declared length of
// the column it is written to. Nothing when the connection is no SQLite one.
void checkTextLengths(const QSqlDatabase& db, const QString& sql, const QVariantList& params);
// The same for a query its caller prepared once and runs in a loop: its text and the
// values bound, checked before each exec().
void checkTextLengths(const QSqlQuery& q);

// The declared length each parameter of an INSERT is held to, by parameter number
// (index 0 unused; limit 0: none), for statements that bind their values themselves.
struct ParamLength {
    int limit = 0;
    QString table{};
    QString column{};
};
std::vector<ParamLength> parameterLengths(sqlite3* handle, const QString& sql);

// Makes the connection's length triggers (again), from qv_ColumnSize as it is now:
// nothing on a connection that cannot write its main database or has no such table.
void holdTextLengths(sqlite3* handle);
// Drops them (the schema upgrade, before it changes the tables).
void dropTextLengths(sqlite3* handle);
// Makes them again when qv_ColumnSize was written since they were made: the layer calls
// it before and after each statement it runs. Cheap when nothing changed.
void renewTextLengths(sqlite3* handle);
// Notes that qv_ColumnSize was written (from SQLite's pre-update hook: reads nothing).
void forgetColumnLengths(sqlite3* handle);

// True when the layer checks every text an INSERT writes into a sized column before it
// runs: its values are given as parameters standing alone (a RawStatement checks each one
// as it is bound, text or number). The pre-update hook then leaves its own rows alone (a
// trigger's rows it still counts): a loop of a million rows pays no second count.
bool checkedBeforeItRuns(sqlite3* handle, const QString& sql);
// Marks (on) or unmarks a prepared statement of the connection as such (RawStatement).
void markCheckedBeforeItRuns(sqlite3* handle, sqlite3_stmt* statement, bool on);

// ---- INSERT: asked from SQLite's pre-update hook ----
struct LengthState; // a connection's declared lengths, kept as long as the connection
// The connection's (made when missing); nullptr when none can be kept.
LengthState* lengthStateFor(sqlite3* handle);
// From within the pre-update hook of an INSERT into table (of the temp database or the
// main one): the first text of the new row longer than its column's declared length.
std::optional<TextPastColumn> insertedPastColumn(const LengthState* s, sqlite3* handle, bool temp, const char* table);

// The texts past their declared lengths that the pre-update hook found in rows being
// inserted on a connection: how many so far, which a runner compares
// before and after its statement, and the last one. Each dooms its transaction (its
// commit fails with SQLITE_CONSTRAINT_COMMITHOOK) unless a ROLLBACK TO takes the row
// back. Null: the connection is not heard. Lives as long as the connection.
struct InsertRefusals {
    quint64 count = 0;
    std::optional<TextPastColumn> last;
};
const InsertRefusals* insertRefusalsOf(sqlite3* handle);
// Throws TooLongError with the last refusal when the count passed before (r may be null).
void throwIfRefusedSince(const InsertRefusals* r, quint64 before);

// Stops (false) or resumes holding the connection's writes to the declared lengths:
// only for measuring what it costs (bench/), never in the program.
void setHoldingTextLengths(const QSqlDatabase& db, bool on);

} // namespace qv::db
