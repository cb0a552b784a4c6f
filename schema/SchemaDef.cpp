#include "SchemaDef.h"

#include <QRegularExpression>

namespace qv::schema {

QString typeClassName(TypeClass c)
{
    switch (c) {
    case TypeClass::Counter: return QStringLiteral("counter");
    case TypeClass::Integer: return QStringLiteral("integer");
    case TypeClass::Real: return QStringLiteral("real");
    case TypeClass::Currency: return QStringLiteral("currency");
    case TypeClass::DateTime: return QStringLiteral("datetime");
    case TypeClass::YesNo: return QStringLiteral("yesno");
    case TypeClass::Text: return QStringLiteral("text");
    case TypeClass::LongText: return QStringLiteral("longtext");
    }
    return {};
}

std::optional<ColumnType> mapType(const QString& typeWord)
{
    const QString w = typeWord.simplified().toLower();
    static const QRegularExpression sized(QStringLiteral(R"(^(text|varchar|char|nvarchar)\s*\(\s*(\d+)\s*\)$)"));
    const auto m = sized.match(w);
    if (m.hasMatch()) {
        const int n = m.captured(2).toInt();
        return ColumnType{TypeClass::Text, n, QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(n)};
    }
    if (w.startsWith(QLatin1String("counter")) || w == QLatin1String("autoincrement") ||
        w == QLatin1String("autonumber"))
        return ColumnType{TypeClass::Counter, 0, QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")};
    if (w == QLatin1String("integer key"))
        return ColumnType{TypeClass::Integer, 0, QStringLiteral("INTEGER PRIMARY KEY")};
    if (w == QLatin1String("text") || w == QLatin1String("varchar") || w == QLatin1String("char"))
        return ColumnType{TypeClass::Text, 255, QStringLiteral("VARCHAR(255) COLLATE NOCASE")};
    if (w == QLatin1String("long text") || w == QLatin1String("longtext") || w == QLatin1String("memo") ||
        w == QLatin1String("longchar") || w == QLatin1String("note"))
        return ColumnType{TypeClass::LongText, 0, QStringLiteral("TEXT COLLATE NOCASE")};
    if (w == QLatin1String("integer") || w == QLatin1String("int") || w == QLatin1String("long") ||
        w == QLatin1String("small integer") || w == QLatin1String("smallint") || w == QLatin1String("short") ||
        w == QLatin1String("byte") || w == QLatin1String("tinyint"))
        return ColumnType{TypeClass::Integer, 0, QStringLiteral("INTEGER")};
    if (w == QLatin1String("number") || w == QLatin1String("real") || w == QLatin1String("float") ||
        w == QLatin1String("double") || w == QLatin1String("single"))
        return ColumnType{TypeClass::Real, 0, QStringLiteral("REAL")};
    if (w == QLatin1String("currency") || w == QLatin1String("money"))
        return ColumnType{TypeClass::Currency, 0, QStringLiteral("REAL")};
    if (w == QLatin1String("date/time") || w == QLatin1String("datetime") || w == QLatin1String("date") ||
        w == QLatin1String("time"))
        return ColumnType{TypeClass::DateTime, 0, QStringLiteral("DATETIME")};
    if (w == QLatin1String("yes/no") || w == QLatin1String("yesno") || w == QLatin1String("bit") ||
        w == QLatin1String("logical") || w == QLatin1String("boolean"))
        return ColumnType{TypeClass::YesNo, 0, QStringLiteral("INTEGER NOT NULL DEFAULT 0")};
    return std::nullopt;
}

const Column* Table::column(const QString& n) const
{
    for (const Column& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const Table* Schema::table(const QString& n) const
{
    for (const Table& t : tables)
        if (t.name.compare(n, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// File form:
//   table <Name>
//     <Column>  <type words>  [default <sql expression>]
//   index <Name> on <Table> (<col>, <col>)
//   unique index <Name> on <Table> (<col>)
// '#' starts a comment; blank lines are ignored.
bool parseTables(const QString& text, const QString& fileName, Schema& into, QString* error)
{
    static const QRegularExpression idx(
        QStringLiteral(R"(^(unique\s+)?index\s+(\w+)\s+on\s+(\w+)\s*\(([^)]*)\)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression col(QStringLiteral(R"(^(\w+)\s+(.+?)(?:\s+default\s+(.+))?$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    Table* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        auto fail = [&](const QString& why) {
            if (error)
                *error = QStringLiteral("%1:%2: %3").arg(fileName).arg(i + 1).arg(why);
            return false;
        };
        if (line.startsWith(QLatin1String("table "), Qt::CaseInsensitive)) {
            const QString name = line.mid(6).trimmed();
            if (into.table(name))
                return fail(QStringLiteral("table %1 defined twice").arg(name));
            into.tables.push_back(Table{name, {}});
            current = &into.tables.back();
            continue;
        }
        if (auto m = idx.match(line); m.hasMatch()) {
            Index ix;
            ix.unique = !m.captured(1).isEmpty();
            ix.name = m.captured(2);
            ix.table = m.captured(3);
            for (const QString& c : m.captured(4).split(QLatin1Char(','), Qt::SkipEmptyParts))
                ix.columns << c.trimmed();
            into.indexes.push_back(ix);
            current = nullptr;
            continue;
        }
        if (!current)
            return fail(QStringLiteral("column outside a table: %1").arg(line));
        const auto m = col.match(line);
        if (!m.hasMatch())
            return fail(QStringLiteral("cannot read column: %1").arg(line));
        Column c;
        c.name = m.captured(1);
        c.typeWord = m.captured(2).trimmed();
        c.defaultSql = m.captured(3).trimmed();
        const auto t = mapType(c.typeWord);
        if (!t)
            return fail(QStringLiteral("unknown type '%1'").arg(c.typeWord));
        if (current->column(c.name))
            return fail(QStringLiteral("column %1 defined twice").arg(c.name));
        c.type = *t;
        current->columns.push_back(c);
    }
    return true;
}

QStringList splitStatements(const QString& sql)
{
    QStringList out;
    QString cur;
    bool inString = false;
    const QStringList lines = sql.split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        QString line = rawLine;
        if (!inString && line.trimmed().startsWith(QLatin1String("--")))
            continue;
        for (QChar ch : line) {
            if (ch == QLatin1Char('\''))
                inString = !inString;
            if (ch == QLatin1Char(';') && !inString) {
                if (!cur.trimmed().isEmpty())
                    out << cur.trimmed();
                cur.clear();
                continue;
            }
            cur += ch;
        }
        cur += QLatin1Char('\n');
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

static QString columnSql(const Column& c)
{
    QString s = QLatin1Char('"') + c.name + QStringLiteral("\" ") + c.type.sqlite;
    if (!c.defaultSql.isEmpty()) {
        if (c.type.cls == TypeClass::YesNo)
            s = QLatin1Char('"') + c.name + QStringLiteral("\" INTEGER NOT NULL");
        s += QStringLiteral(" DEFAULT ") + c.defaultSql;
    }
    return s;
}

QString createTableSql(const Table& t)
{
    QStringList cols;
    for (const Column& c : t.columns)
        cols << columnSql(c);
    return QStringLiteral("CREATE TABLE \"%1\" (\n  %2\n)").arg(t.name, cols.join(QStringLiteral(",\n  ")));
}

QString addColumnSql(const QString& table, const Column& c)
{
    return QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2").arg(table, columnSql(c));
}

QString createIndexSql(const Index& i)
{
    QStringList cols;
    for (const QString& c : i.columns)
        cols << QLatin1Char('"') + c + QLatin1Char('"');
    return QStringLiteral("CREATE %1INDEX \"%2\" ON \"%3\" (%4)")
        .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), i.name, i.table, cols.join(QStringLiteral(", ")));
}

} // namespace qv::schema
