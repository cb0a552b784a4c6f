#pragma once
// The declared text lengths of the columns (the schema's table qv_ColumnSize), held to
// by the database layer on every connection it sets up. A text longer than its column's
// length is refused before it is stored, and the statement writes nothing:
//
// - UPDATE: by SQLite itself, whoever runs the statement. Each table with declared
//   lengths gets a TEMP trigger (BEFORE UPDATE OF its sized columns) that refuses a row
//   whose new text in such a column is longer than its length, whatever made the text
//   (a bound value, an expression such as memo || ?, a statement prepared by hand or on
//   the bare SQLite handle). A text an older version stored longer stays whole: an
//   UPDATE leaving it as it is (not setting it, or setting the same text) passes.
// - INSERT: by the layer before the statement runs: run(), scalar(), readRows() and
//   RawStatement check each parameter standing alone as a sized column's value (the
//   statement's shape, writeShape); a loop that prepares its own QSqlQuery calls
//   checkTextLengths(q) before each exec(). An INSERT trigger would hold every path, but
//   SQLite then keeps a statement journal for every row a loop inserts inside a
//   transaction (bench/sale_lines_insert.cpp: a third slower; the customer import
//   several times slower).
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

// Stops (false) or resumes holding the connection's writes to the declared lengths:
// only for measuring what it costs (bench/), never in the program.
void setHoldingTextLengths(const QSqlDatabase& db, bool on);

} // namespace qv::db
