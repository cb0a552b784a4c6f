#pragma once
// Schema changes SQLite's ALTER TABLE cannot make, and the comparison of a database
// with the program's schema. All functions work on the raw handle of an open
// connection, inside the caller's transaction, and throw qv::db::DbError.
#include "SchemaDef.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;

namespace qv::schema {

// The SQLite handle of a QSQLITE connection; throws when there is none.
sqlite3* handleOf(const QSqlDatabase& db);
// Runs one statement (no parameters); throws with SQLite's message and the statement.
void execRaw(sqlite3* h, const QString& sql);
QString quoteName(const QString& name);

// A column as the database holds it.
struct LiveColumn {
    QString name;
    QString type;       // declared type, e.g. "VARCHAR(50)"
    QString collation;  // "BINARY", "NOCASE", ...
    QString defaultSql; // default expression without outer parentheses, empty when none
    bool notNull = false;
    int pk = 0;         // position in the primary key, 0 when not part of it
    bool autoIncrement = false;

    // Same definition (name compared without regard to case).
    bool sameAs(const LiveColumn& other) const;
    QString describe() const;
};

// The name of the table as stored, empty when there is no such table (any case).
QString storedTableName(sqlite3* h, const QString& table);
std::vector<LiveColumn> liveColumns(sqlite3* h, const QString& table);
const LiveColumn* findColumn(const std::vector<LiveColumn>& cols, const QString& name);

// A column of a rebuilt table: its name, its declaration after the name, and the
// expression over the old table that fills it (empty: the column starts empty or
// with its default).
struct NewColumn {
    QString name;
    QString declaration;
    QString copyFrom;
};

// Declarations that give a table's live columns back as they are.
std::vector<NewColumn> keepColumns(const std::vector<LiveColumn>& cols, QString* tableConstraint);

// Makes the table anew with the given columns and copies its rows: the counter keeps
// its next value, and the table's indexes and triggers are made again.
void rebuildTable(sqlite3* h, const QString& table, const std::vector<NewColumn>& columns,
                  const QString& tableConstraint = {});

// Gives one column a new declaration (type and constraints after the name) by
// rebuilding its table; nothing happens when the column already has the declared
// type. copyFrom converts the old value (default: copied as it is).
void changeColumnType(sqlite3* h, const QString& table, const QString& column, const QString& declaration,
                      const QString& copyFrom = {});

// Adds the columns the table lacks (compared without regard to case).
void addMissingColumns(sqlite3* h, const QString& table, const std::vector<Column>& columns);

// Index as a comparable text: unique flag, key columns with direction and collation,
// condition. Empty when there is no such index.
QString describeIndex(sqlite3* h, const QString& index);

// What bringing the database to the schema changes (conform with apply = false only
// lists it). Missing tables are made; tables whose columns differ in kind, collation,
// not-null, default or order are rebuilt (missing trailing columns are added); the
// length table is made and filled; indexes that are missing or differ are made
// again. Columns and indexes the schema does not name are kept. A unique index
// that the rows contradict is made without uniqueness, and a note says so.
struct ConformReport {
    QStringList changes;
    QStringList notes;
};
ConformReport conform(sqlite3* h, const Schema& target, bool apply);

// The digest of the definition files built into the program, of the comparison's
// rules and of the SQLite that reads the declarations back: a new program, or the
// same one on another SQLite, differs in it.
const QByteArray& programSchemaDigest();

// What a database's check mark (s_DBInfo.SchemaCheck) would be now: the digest of
// the program's definitions, the database's schema version (which SQLite counts up
// at every change of a table, index or trigger, whoever makes it) and the digest
// of the length table's rows. A database whose stored mark equals this one was
// compared with the program's schema, with nothing to change, and has not changed
// since; an upgrade, a restored backup, an old program's database, an edited schema
// or length table all give another mark. Throws qv::db::DbError.
QString conformMark(sqlite3* h);

} // namespace qv::schema
