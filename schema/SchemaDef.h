#pragma once
// The database's tables as the schema files describe them, and the one mapping
// from the column type words to SQLite declarations. The template generator and
// the schema upgrade steps both use it.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct sqlite3;

namespace qv::schema {

enum class TypeClass { Counter, Integer, Real, Currency, DateTime, YesNo, Text, LongText };

struct ColumnType {
    TypeClass cls = TypeClass::Text;
    int length = 0;          // declared characters of a text column, 0 for others
    QString sqlite;          // declaration for CREATE TABLE / ALTER TABLE ADD COLUMN
    bool notNull = false;    // "not null" was part of the type words (yes/no columns are always not null)
    bool primaryKey = false; // the column is the table's key (counters always are)
};

// Maps a column's type words to SQLite. The words are read without regard to case
// or spacing: a base type, optionally followed by "not null" and/or "primary key"
// (or "key"), in either order.
//   counter, counter key, counter(1,1), counter(1,1) primary key, autonumber  -> INTEGER PRIMARY KEY AUTOINCREMENT
//   integer, int, long, small integer, smallint, short, byte                   -> INTEGER
//   number, real, float, double, single                                        -> REAL
//   currency, money                                                            -> REAL (class Currency)
//   date/time, dateTime, date, time                                            -> DATETIME (text yyyy-MM-dd HH:mm:ss)
//   yes/no, YesNo, bit, logical, boolean                                       -> INTEGER NOT NULL DEFAULT 0
//   text(n), varchar(n), char(n), nvarchar(n)                                  -> VARCHAR(n) COLLATE NOCASE
//   varchar, char (no size)                                                    -> VARCHAR(255) COLLATE NOCASE
//   long text, longtext, memo, TEXT (no size), note, longchar                  -> TEXT COLLATE NOCASE
// A bare "text" is long text, as in the engine's DDL; a short text column always
// carries its size. Anything else gives no value.
std::optional<ColumnType> mapType(const QString& typeWord);
QString typeClassName(TypeClass c);

struct Column {
    QString name;
    QString typeWord;
    ColumnType type;
    QString defaultSql; // SQL expression, empty when none
    bool notNull = false;
};

struct Index {
    QString name;
    QString table;
    QStringList columns;
    QList<bool> descending; // per column; empty or shorter means ascending
    QString where;          // condition of a partial index, empty for a full one
    bool unique = false;
};

// A look-up of texts that contain a given text: an FTS5 table with the trigram tokenizer
// over some text columns of a table, keyed by the table's counter and kept current by
// three triggers on the table (named <index>_ai, _ad, _au). It answers a quoted phrase
// of three or more characters; a shorter text needs the plain LIKE scan.
struct SubstringIndex {
    QString name;
    QString table;
    QStringList columns;
    // "with digits": one more indexed column, "digits", holding the columns' texts (joined by
    // "/") without what people write between the digits of a number (blanks, "-", ".", "(",
    // ")", tabs, the ideographic space), so a number is found whatever its grouping.
    bool digits = false;
};

struct Table {
    QString name;
    std::vector<Column> columns;
    const Column* column(const QString& name) const;
    const Column* counter() const; // the counter column, nullptr when none
};

struct Schema {
    std::vector<Table> tables;
    std::vector<Index> indexes;
    std::vector<SubstringIndex> substringIndexes;
    QStringList rowStatements; // INSERTs of the required rows
    const Table* table(const QString& name) const;
    const Index* index(const QString& name) const;
    const SubstringIndex* substringIndex(const QString& name) const;
};

// Parses one .tables file into the schema; false with "file:line: reason" on bad input.
//
// File form ('#' starts a comment; blank lines are ignored; key words in any case):
//   table <Name>
//     <Column>  <type words>  [default <sql expression>]
//     <Prefix>{<from>..<to>}[Suffix]  <type words>      several numbered columns, e.g. L{1..30} YesNo
//   index <Name> on <Table> (<col> [desc], ...) [where <condition>]
//   unique index <Name> on <Table> (<col>, ...) [where <condition>]
//   substring index <Name> on <Table> (<text col>, ...) [with digits]   the table must have a counter
bool parseTables(const QString& text, const QString& fileName, Schema& into, QString* error);
// Checks what only the whole schema can show: every index names a known table and
// its columns, index names are unique, no table is empty.
bool validate(const Schema& schema, QString* error);
// Splits a .rows.sql file into statements.
QStringList splitStatements(const QString& sql);
// Reads .tables and .rows.sql files in the given order and validates the result.
bool loadFiles(const QStringList& paths, Schema& into, QString* error);

QString createTableSql(const Table& t);
// A column's declaration after its name: type, constraints and default.
QString columnDeclaration(const Column& c);
QString addColumnSql(const QString& table, const Column& c);
QString createIndexSql(const Index& i);
// The statements that make a substring index: its FTS5 table, the plain table of keys whose
// rows changed since the index last caught up, and the three triggers that record those keys.
// The table's counter column is the key. The triggers touch only the plain table, so a tool
// that does not trust the schema (trusted_schema=OFF) still writes the table; the program
// brings the index up to date (catchUpSubstringIndexSql) before it reads it.
QStringList createSubstringIndexSql(const SubstringIndex& i, const Table& table);
// Names of the triggers that record changed keys.
QStringList substringTriggerNames(const SubstringIndex& i);
// Name of the table of changed keys (one column k).
QString substringPendingTable(const SubstringIndex& i);
// The FTS5 table, the table of changed keys and the triggers.
QStringList substringIndexObjects(const SubstringIndex& i);
// Fills a substring index anew from its table's rows.
QStringList refillSubstringIndexSql(const SubstringIndex& i, const Table& table);
// Brings the index up to date with the rows whose keys were recorded, then forgets them.
QStringList catchUpSubstringIndexSql(const SubstringIndex& i, const Table& table);
// The SQL of a text expression without the separators a number is written with (the
// "digits" column of a substring index), in plain SQLite.
QString numberDigitsSql(const QString& textExpression);

// Name of the table that records declared text lengths.
inline QString lengthTableName() { return QStringLiteral("qv_ColumnSize"); }
QString createLengthTableSql();

// Creates every table (with the length table), index and required row on an open,
// empty database, in one transaction; false with the reason when a statement fails.
bool createDatabase(sqlite3* db, const Schema& schema, QString* error);

// The program's current schema: the definition files built into the program, the
// same ones the template database is made from.
const Schema& programSchema();
// One table of the program's schema, the same as programSchema().table(name), read
// from its lines alone: the connection set-up at start needs two tables, and reading
// every definition costs milliseconds. Nothing when there is no such table.
std::optional<Table> programTable(const QString& name);

} // namespace qv::schema
