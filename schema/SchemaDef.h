#pragma once
// The database's tables as the schema files describe them, and the one mapping
// from the column type words to SQLite declarations. The template generator and
// the schema upgrade steps both use it.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qv::schema {

enum class TypeClass { Counter, Integer, Real, Currency, DateTime, YesNo, Text, LongText };

struct ColumnType {
    TypeClass cls = TypeClass::Text;
    int length = 0;      // declared characters of a text column, 0 for others
    QString sqlite;      // declaration for CREATE TABLE / ALTER TABLE ADD COLUMN
};

// Maps a type word ("text(50)", "varchar(255)", "long text", "memo", "counter(1,1) primary key",
// "integer", "small integer", "smallint", "number", "real", "float", "currency",
// "date/time", "dateTime", "yes/no", "YesNo", "longtext", "TEXT", "integer key") to SQLite.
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
    bool unique = false;
};

struct Table {
    QString name;
    std::vector<Column> columns;
    const Column* column(const QString& name) const;
};

struct Schema {
    std::vector<Table> tables;
    std::vector<Index> indexes;
    QStringList rowStatements; // INSERTs of the required rows
    const Table* table(const QString& name) const;
};

// Parses one .tables file into the schema; false with the reason on bad input.
bool parseTables(const QString& text, const QString& fileName, Schema& into, QString* error);
// Splits a .rows.sql file into statements.
QStringList splitStatements(const QString& sql);

QString createTableSql(const Table& t);
QString addColumnSql(const QString& table, const Column& c);
QString createIndexSql(const Index& i);

// Name of the table that records declared text lengths.
inline QString lengthTableName() { return QStringLiteral("qv_ColumnSize"); }

} // namespace qv::schema
