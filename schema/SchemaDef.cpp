/*
 * Turns the text of schema definition files into a Schema and turns a Schema into SQLite
 * statements. loadFiles sends .tables text through parseTables, which maps each type with mapType,
 * and .sql text through splitStatements, then runs validate over the whole result. The SQL
 * builders look up tables, columns and counters without checking for null, so they rely on a
 * schema that validate has accepted. createDatabase runs their statements in one transaction.
 * Substring indexes are FTS5 tables that triggers do not update directly: the triggers note
 * changed keys in a pending table, and the catch-up statements bring the index up to date from it.
 */
#include "SchemaDef.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>

namespace qv::schema {

// The switch has no default, so a compiler can warn when a new TypeClass is not named here. A
// value outside the enumeration gives an empty string.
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

namespace {

// Jet's text columns hold at most 255 characters; longer texts are long-text columns.
constexpr int kMaxTextLength = 255;

// Compares exactly, so the caller must pass lower-case text; mapType does that.
bool oneOf(const QString& w, std::initializer_list<const char*> words)
{
    for (const char* x : words)
        if (w == QLatin1String(x))
            return true;
    return false;
}

// The base type without "not null" / "primary key".
std::optional<ColumnType> mapBase(const QString& w)
{
    // Expects what mapType has prepared: lower case, single spaces, no spaces around brackets and
    // commas. The length decides the class of "text": "text(50)" is a short text, while bare
    // "text" is a long text further down.
    static const QRegularExpression sized(QStringLiteral(R"(^(text|varchar|char|nvarchar)\((\d+)\)$)"));
    static const QRegularExpression counter(QStringLiteral(R"(^counter(\(\d+,\d+\))?$)"));
    if (const auto m = sized.match(w); m.hasMatch()) {
        bool ok = false;
        const int n = m.captured(2).toInt(&ok);
        // A number too large for int clears ok, so it is refused like 0 or 256 instead of wrapping
        // to some other length.
        if (!ok || n < 1 || n > kMaxTextLength)
            return std::nullopt;
        return ColumnType{TypeClass::Text, n, QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(n)};
    }
    // The numbers in "counter(1,1)" are accepted but dropped. SQLite allows AUTOINCREMENT only on
    // a column declared exactly INTEGER PRIMARY KEY, so the key is part of the base type here.
    if (counter.match(w).hasMatch() || oneOf(w, {"autoincrement", "autonumber", "auto-number"}))
        return ColumnType{TypeClass::Counter, 0, QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), false, true};
    // Without a length these take the maximum; the 255 in the SQL text must stay equal to
    // kMaxTextLength.
    if (oneOf(w, {"varchar", "char"}))
        return ColumnType{TypeClass::Text, kMaxTextLength, QStringLiteral("VARCHAR(255) COLLATE NOCASE")};
    if (oneOf(w, {"text", "long text", "longtext", "memo", "longchar", "note"}))
        return ColumnType{TypeClass::LongText, 0, QStringLiteral("TEXT COLLATE NOCASE")};
    if (oneOf(w, {"integer", "int", "long", "long integer", "small integer", "smallint", "short", "byte",
                  "tinyint"}))
        return ColumnType{TypeClass::Integer, 0, QStringLiteral("INTEGER")};
    if (oneOf(w, {"number", "real", "float", "double", "single"}))
        return ColumnType{TypeClass::Real, 0, QStringLiteral("REAL")};
    // Stored like a real number; only the class keeps the difference for code that asks for it.
    if (oneOf(w, {"currency", "money"}))
        return ColumnType{TypeClass::Currency, 0, QStringLiteral("REAL")};
    if (oneOf(w, {"date/time", "datetime", "date", "time"}))
        return ColumnType{TypeClass::DateTime, 0, QStringLiteral("DATETIME")};
    // The declaration already carries NOT NULL and a default of 0. columnDeclaration depends on
    // this when the column has a default of its own.
    if (oneOf(w, {"yes/no", "yesno", "bit", "logical", "boolean"}))
        return ColumnType{TypeClass::YesNo, 0, QStringLiteral("INTEGER NOT NULL DEFAULT 0"), true, false};
    return std::nullopt;
}

} // namespace

// Brings the text into one spelling, strips the constraints from its end, maps what is left with
// mapBase and then adds the constraints to the declaration. "Text ( 50 ) NOT NULL" becomes
// "text(50) not null", then "text(50)", and ends as VARCHAR(50) COLLATE NOCASE NOT NULL. Returns
// nullopt for an unknown type or a key on a class that cannot be one.
std::optional<ColumnType> mapType(const QString& typeWord)
{
    QString w = typeWord.simplified().toLower();
    static const QRegularExpression open(QStringLiteral(R"(\s*\(\s*)"));
    static const QRegularExpression comma(QStringLiteral(R"(\s*,\s*)"));
    static const QRegularExpression close(QStringLiteral(R"(\s*\))"));
    w.replace(open, QStringLiteral("("));
    w.replace(comma, QStringLiteral(","));
    w.replace(close, QStringLiteral(")"));

    bool notNull = false;
    bool key = false;
    // The constraints may stand in either order, so the loop takes them off the end until none
    // matches. Each is taken once: a repeated one stays in the text, and mapBase then finds no
    // such type. " primary key" has to be tried before " key", or "integer primary key" would
    // leave "integer primary".
    for (;;) {
        if (w.endsWith(QLatin1String(" not null")) && !notNull) {
            notNull = true;
            w.chop(9);
        } else if (w.endsWith(QLatin1String(" primary key")) && !key) {
            key = true;
            w.chop(12);
        } else if (w.endsWith(QLatin1String(" key")) && !key) {
            key = true;
            w.chop(4);
        } else {
            break;
        }
    }
    auto t = mapBase(w);
    if (!t)
        return std::nullopt;
    // Counter and YesNo return before the constraints are appended, because their declarations
    // already hold them; a second NOT NULL or PRIMARY KEY must not be added.
    switch (t->cls) {
    case TypeClass::Counter:
        return t; // always the key; never null
    case TypeClass::YesNo:
        if (key)
            return std::nullopt;
        return t; // always not null
    case TypeClass::Integer:
    case TypeClass::Text:
        break;
    default:
        if (key)
            return std::nullopt; // a key is a number or a short text
        break;
    }
    // NOT NULL goes in before PRIMARY KEY whatever the order in the definition, so equal types
    // give equal declarations.
    if (notNull) {
        t->notNull = true;
        t->sqlite += QStringLiteral(" NOT NULL");
    }
    if (key) {
        t->primaryKey = true;
        t->sqlite += QStringLiteral(" PRIMARY KEY");
    }
    return t;
}

namespace {
// The item of that name, whatever its case, or nullptr.
template <typename Items>
auto byName(const Items& items, const QString& n) -> decltype(&*items.begin())
{
    for (const auto& i : items)
        if (i.name.compare(n, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}
} // namespace

// The lookups that use byName ignore case, as SQLite does for names, and search from the front.
// They return a pointer into the container, which is good only until that container grows or goes
// away.
const Column* Table::column(const QString& n) const { return byName(columns, n); }

const Table* Schema::table(const QString& n) const { return byName(tables, n); }

const SubstringIndex* Schema::substringIndex(const QString& n) const { return byName(substringIndexes, n); }

// Returns the first counter column, or nullptr. Substring indexes use its value as their rowid.
const Column* Table::counter() const
{
    for (const Column& c : columns)
        if (c.type.cls == TypeClass::Counter)
            return &c;
    return nullptr;
}

const Index* Schema::index(const QString& n) const { return byName(indexes, n); }

// Reads the text line by line and appends to what the schema already holds, so several files can
// be parsed into one. Headings set the current table and the column lines after it go there. It
// stops at the first error with "file:line: reason", and what was added before that stays in the
// schema. References from an index to its table and columns are left to validate.
bool parseTables(const QString& text, const QString& fileName, Schema& into, QString* error)
{
    static const QRegularExpression tableLine(QStringLiteral(R"(^table\s+(\S+)$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression word(QStringLiteral(R"(^\w+$)"));
    // Groups: 1 unique, 2 index name, 3 table, 4 column list, 5 condition. The list may contain no
    // closing bracket, so only plain columns can be indexed, not expressions.
    static const QRegularExpression idx(
        QStringLiteral(R"(^(unique\s+)?index\s+(\w+)\s+on\s+(\w+)\s*\(([^)]*)\)\s*(?:where\s+(.+))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression subIdx(
        QStringLiteral(R"(^substring\s+index\s+(\w+)\s+on\s+(\w+)\s*\(([^)]*)\)(\s+with\s+digits)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression idxCol(QStringLiteral(R"(^(\w+)(?:\s+(asc|desc))?$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The type is matched lazily so that it ends before " default ". "Qty integer not null default
    // 0" gives name "Qty", type "integer not null" and default "0".
    static const QRegularExpression col(
        QStringLiteral(R"(^(\w*\{\d+\.\.\d+\}\w*|\w+)\s+(.+?)(?:\s+default\s+(.+))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression range(QStringLiteral(R"(^(\w*)\{(\d+)\.\.(\d+)\}(\w*)$)"));

    // The current table is kept by position: push_back may move the vector.
    constexpr size_t kNone = static_cast<size_t>(-1);
    // Starts empty in each call, so a table cannot be continued in another file.
    size_t current = kNone;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        // Also shrinks runs of spaces to one, which is why the tests below can look for a keyword
        // followed by a single space.
        line = line.simplified();
        if (line.isEmpty())
            continue;
        // Returns false so that callers can write return fail(...). Lines are counted from 1 in
        // the message.
        auto fail = [&](const QString& why) {
            if (error)
                *error = QStringLiteral("%1:%2: %3").arg(fileName).arg(i + 1).arg(why);
            return false;
        };
        // The first word alone decides the kind of line, so a column cannot be named table, index,
        // unique or substring: its line would be read as a heading.
        if (line.startsWith(QLatin1String("table "), Qt::CaseInsensitive)) {
            const auto m = tableLine.match(line);
            if (!m.hasMatch() || !word.match(m.captured(1)).hasMatch())
                return fail(QStringLiteral("bad table name: %1").arg(line.mid(6)));
            const QString name = m.captured(1);
            if (into.table(name))
                return fail(QStringLiteral("table %1 defined twice").arg(name));
            into.tables.push_back(Table{name, {}});
            current = into.tables.size() - 1;
            continue;
        }
        if (line.startsWith(QLatin1String("substring "), Qt::CaseInsensitive)) {
            const auto m = subIdx.match(line);
            if (!m.hasMatch())
                return fail(QStringLiteral("cannot read substring index: %1").arg(line));
            SubstringIndex ix;
            ix.name = m.captured(1);
            ix.table = m.captured(2);
            ix.digits = !m.captured(4).isEmpty();
            for (const QString& p : m.captured(3).split(QLatin1Char(','))) {
                if (!word.match(p.trimmed()).hasMatch())
                    return fail(QStringLiteral("bad index column '%1'").arg(p.trimmed()));
                ix.columns << p.trimmed();
            }
            // Both lists are searched because a substring index is created as a table of that
            // name. A clash with an ordinary index that comes later is found by validate.
            if (into.index(ix.name) || into.substringIndex(ix.name))
                return fail(QStringLiteral("index %1 defined twice").arg(ix.name));
            into.substringIndexes.push_back(ix);
            // An index ends the table above it; a column line after it is an error until the next
            // table heading.
            current = kNone;
            continue;
        }
        if (line.startsWith(QLatin1String("index "), Qt::CaseInsensitive) ||
            line.startsWith(QLatin1String("unique "), Qt::CaseInsensitive)) {
            const auto m = idx.match(line);
            if (!m.hasMatch())
                return fail(QStringLiteral("cannot read index: %1").arg(line));
            Index ix;
            ix.unique = !m.captured(1).isEmpty();
            ix.name = m.captured(2);
            ix.table = m.captured(3);
            ix.where = m.captured(5).trimmed();
            const QStringList parts = m.captured(4).split(QLatin1Char(','));
            for (const QString& p : parts) {
                const auto cm = idxCol.match(p.trimmed());
                if (!cm.hasMatch())
                    return fail(QStringLiteral("bad index column '%1'").arg(p.trimmed()));
                ix.columns << cm.captured(1);
                // Stays parallel to columns, one flag for each. "(A, B desc)" gives columns A, B
                // and flags false, true.
                ix.descending << (cm.captured(2).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0);
            }
            if (into.index(ix.name))
                return fail(QStringLiteral("index %1 defined twice").arg(ix.name));
            into.indexes.push_back(ix);
            current = kNone;
            continue;
        }
        if (current == kNone)
            return fail(QStringLiteral("column outside a table: %1").arg(line));
        const auto m = col.match(line);
        if (!m.hasMatch())
            return fail(QStringLiteral("cannot read column: %1").arg(line));
        const QString typeWord = m.captured(2).trimmed();
        const QString defaultSql = m.captured(3).trimmed();
        const auto t = mapType(typeWord);
        if (!t)
            return fail(QStringLiteral("unknown type '%1'").arg(typeWord));
        // Counter columns have primaryKey set as well; the class test just says so plainly.
        if (!defaultSql.isEmpty() && (t->cls == TypeClass::Counter || t->primaryKey))
            return fail(QStringLiteral("a key column takes no default"));

        QStringList names;
        // A range stands for numbered columns of one type: "Def{1..3}x integer" gives Def1x, Def2x
        // and Def3x. Numbers are written without leading zeros, so {01..03} also gives 1, 2, 3.
        if (const auto r = range.match(m.captured(1)); r.hasMatch()) {
            const int from = r.captured(2).toInt();
            const int to = r.captured(3).toInt();
            // Both ends are included, so a difference of 200 still passes and gives 201 columns.
            if (from > to || to - from > 200)
                return fail(QStringLiteral("bad column range %1").arg(m.captured(1)));
            for (int n = from; n <= to; ++n)
                names << r.captured(1) + QString::number(n) + r.captured(4);
        } else {
            names << m.captured(1);
        }
        // A range that yields a single name, such as {1..1}, may still be a key.
        if (names.size() > 1 && t->primaryKey)
            return fail(QStringLiteral("a column range cannot be a key"));
        // The reference holds for the loop below because only the table's columns grow there, not
        // into.tables.
        Table& table = into.tables[current];
        for (const QString& name : names) {
            if (table.column(name))
                return fail(QStringLiteral("column %1 defined twice").arg(name));
            // At most one column can carry the key, since each declaration writes its own PRIMARY
            // KEY and SQLite accepts just one in a table.
            if (t->primaryKey)
                for (const Column& other : table.columns)
                    if (other.type.primaryKey)
                        return fail(QStringLiteral("second key column %1").arg(name));
            Column c;
            c.name = name;
            c.typeWord = typeWord;
            c.type = *t;
            c.defaultSql = defaultSql;
            c.notNull = t->notNull;
            table.columns.push_back(c);
        }
    }
    return true;
}

// Checks what can be known only when all files are read: tables have columns, index names are
// unique, and indexes point to existing tables and columns. It stops at the first fault.
// createDatabase and the substring builders dereference these lookups, so run it before them.
bool validate(const Schema& schema, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    for (const Table& t : schema.tables)
        if (t.columns.empty())
            return fail(QStringLiteral("table %1 has no columns").arg(t.name));
    // Holds lower-case names from both kinds of index. SQLite keeps tables and indexes in one set
    // of names, so each name is also checked against the tables.
    QSet<QString> seen;
    for (const Index& i : schema.indexes) {
        const QString key = i.name.toLower();
        if (seen.contains(key) || schema.table(i.name))
            return fail(QStringLiteral("index name %1 used twice").arg(i.name));
        seen.insert(key);
        const Table* t = schema.table(i.table);
        if (!t)
            return fail(QStringLiteral("index %1: no table %2").arg(i.name, i.table));
        if (i.columns.isEmpty())
            return fail(QStringLiteral("index %1 has no columns").arg(i.name));
        for (const QString& c : i.columns)
            if (!t->column(c))
                return fail(QStringLiteral("index %1: no column %2.%3").arg(i.name, i.table, c));
    }
    for (const SubstringIndex& i : schema.substringIndexes) {
        const QString key = i.name.toLower();
        if (seen.contains(key) || schema.table(i.name))
            return fail(QStringLiteral("index name %1 used twice").arg(i.name));
        seen.insert(key);
        const Table* t = schema.table(i.table);
        if (!t)
            return fail(QStringLiteral("index %1: no table %2").arg(i.name, i.table));
        // The FTS5 rowid is the counter value; without a counter an index entry could not be
        // traced to its row.
        if (!t->counter())
            return fail(QStringLiteral("index %1: table %2 has no counter").arg(i.name, i.table));
        if (i.columns.isEmpty())
            return fail(QStringLiteral("index %1 has no columns").arg(i.name));
        for (const QString& c : i.columns) {
            const Column* col = t->column(c);
            if (!col)
                return fail(QStringLiteral("index %1: no column %2.%3").arg(i.name, i.table, c));
            // The trigram index serves searches for parts of texts, so numbers, dates and yes/no
            // columns are refused.
            if (col->type.cls != TypeClass::Text && col->type.cls != TypeClass::LongText)
                return fail(QStringLiteral("index %1: %2.%3 is no text").arg(i.name, i.table, c));
        }
    }
    return true;
}

// Cuts SQL at semicolons outside quotes, drops "--" comments and skips empty pieces. "INSERT INTO
// a VALUES ('x;y'); ; DELETE FROM b" gives two statements, the first with its semicolon inside the
// quotes. The last one needs no semicolon. Semicolons inside a trigger body would cut too, so such
// statements do not belong in these files.
QStringList splitStatements(const QString& sql)
{
    QStringList out;
    QString cur;
    QChar quote; // the open quote character, null outside quotes
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar ch = sql.at(i);
        // A doubled quote needs no special case: in 'it''s' the first of the pair closes the text
        // and the second opens it again, with nothing between them.
        if (!quote.isNull()) {
            cur += ch;
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == QLatin1Char('-') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('-')) {
            // Stops on the newline, which the for loop then steps over. The newline added below
            // replaces it, so the words before and after the comment do not run together.
            while (i < sql.size() && sql.at(i) != QLatin1Char('\n'))
                ++i;
            cur += QLatin1Char('\n');
            continue;
        }
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
            cur += ch;
            continue;
        }
        if (ch == QLatin1Char(';')) {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += ch;
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

// Handles the files in the given order, which is also the order in which their row statements will
// run. An unknown file ending is an error instead of being passed over. On failure the schema may
// be partly filled.
bool loadFiles(const QStringList& paths, Schema& into, QString* error)
{
    for (const QString& path : paths) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        const QString text = QString::fromUtf8(f.readAll());
        if (path.endsWith(QLatin1String(".sql"), Qt::CaseInsensitive)) {
            into.rowStatements << splitStatements(text);
        } else if (path.endsWith(QLatin1String(".tables"), Qt::CaseInsensitive)) {
            if (!parseTables(text, path, into, error))
                return false;
        } else {
            if (error)
                *error = QStringLiteral("%1: neither a .tables nor a .rows.sql file").arg(path);
            return false;
        }
    }
    // Validated once at the end, so an index may stand in a different file from its table, or
    // before it.
    return validate(into, error);
}

// Quoting lets a name be an SQL keyword. The name is not escaped; parseTables accepts only word
// characters, so its names contain no quote.
static QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Returns the column's type, constraints and default, without its name. A default is inserted as
// SQL, so a text default must bring its own quotes.
QString columnDeclaration(const Column& c)
{
    QString decl = c.type.sqlite;
    if (!c.defaultSql.isEmpty()) {
        // The yes/no base type ends in DEFAULT 0. It is replaced by the part without it, so that a
        // default of 1 gives INTEGER NOT NULL DEFAULT 1 and not two DEFAULT clauses.
        if (c.type.cls == TypeClass::YesNo)
            decl = QStringLiteral("INTEGER NOT NULL");
        decl += QStringLiteral(" DEFAULT ") + c.defaultSql;
    }
    return decl;
}

static QString columnSql(const Column& c)
{
    return quoted(c.name) + QLatin1Char(' ') + columnDeclaration(c);
}

QString createTableSql(const Table& t)
{
    QStringList cols;
    for (const Column& c : t.columns)
        cols << columnSql(c);
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(quoted(t.name), cols.join(QStringLiteral(",\n  ")));
}

// SQLite does not add a key column this way, nor a NOT NULL column without a default to a table
// that has rows.
QString addColumnSql(const QString& table, const Column& c)
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(table), columnSql(c));
}

// For a unique index IX on T (A, B desc) where A > 0 this gives CREATE UNIQUE INDEX "IX" ON "T"
// ("A", "B" DESC) WHERE A > 0. The condition is copied as written.
QString createIndexSql(const Index& i)
{
    QStringList cols;
    // The flag list may be shorter than the column list; columns without a flag sort ascending.
    for (qsizetype n = 0; n < i.columns.size(); ++n)
        cols << quoted(i.columns[n]) + (n < i.descending.size() && i.descending[n] ? QStringLiteral(" DESC") : QString());
    QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                      .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), quoted(i.name), quoted(i.table),
                           cols.join(QStringLiteral(", ")));
    if (!i.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + i.where;
    return sql;
}

// The order is insert, delete, update; createSubstringIndexSql picks the names by position.
QStringList substringTriggerNames(const SubstringIndex& i)
{
    return {i.name + QStringLiteral("_ai"), i.name + QStringLiteral("_ad"), i.name + QStringLiteral("_au")};
}

QString substringPendingTable(const SubstringIndex& i)
{
    return i.name + QStringLiteral("_pending");
}

// Names what createSubstringIndexSql creates: the FTS5 table, the pending table and the three
// triggers.
QStringList substringIndexObjects(const SubstringIndex& i)
{
    return QStringList{i.name, substringPendingTable(i)} + substringTriggerNames(i);
}

// Wraps the expression in one replace() per separator, innermost first: x becomes replace(x, ' ',
// ''), and that goes into the next replace(). A value of "010-123 45" comes out as "01012345".
// Letters and other signs stay.
QString numberDigitsSql(const QString& textExpression)
{
    QString sql = textExpression;
    for (const char* separator : {"' '", "'-'", "'.'", "'('", "')'", "char(9)", "char(12288)"})
        sql = QStringLiteral("replace(%1, %2, '')").arg(sql, QLatin1String(separator));
    return sql;
}

namespace {

// The columns here and the values in substringValues must keep the same order and number, because
// the INSERT statements pair them by position.
const QString kDigitsColumn = QStringLiteral("digits");

// The indexed columns' names (the "digits" column last when the index has it).
QString substringColumns(const SubstringIndex& i, const Table& table)
{
    QStringList cols;
    for (const QString& c : i.columns)
        cols << quoted(table.column(c)->name);
    if (i.digits)
        cols << quoted(kDigitsColumn);
    return cols.join(QStringLiteral(", "));
}

// What a row of the table puts into those columns.
QString substringValues(const SubstringIndex& i, const Table& table)
{
    QStringList values;
    for (const QString& c : i.columns)
        values << quoted(table.column(c)->name);
    if (i.digits) {
        QStringList texts;
        // In SQLite, joining with NULL gives NULL, so one empty column would lose the text of the
        // others.
        for (const QString& c : i.columns)
            texts << QStringLiteral("coalesce(%1, '')").arg(quoted(table.column(c)->name));
        // The slash is not among the separators removed, so it keeps the columns apart: "12-3" and
        // "45" become "123/45", and a search for "34" does not match across them.
        values << numberDigitsSql(texts.join(QStringLiteral(" || '/' || ")));
    }
    return values.join(QStringLiteral(", "));
}

} // namespace

// Returns the statements in the order they must run: the FTS5 table, the pending table, then the
// triggers that write to it. The index starts empty, so rows already in the table need
// refillSubstringIndexSql. The table must have a counter and the indexed columns.
QStringList createSubstringIndexSql(const SubstringIndex& i, const Table& table)
{
    const QString key = quoted(table.counter()->name);
    QStringList cols;
    for (const QString& c : i.columns)
        cols << quoted(table.column(c)->name);
    const QString pending = quoted(substringPendingTable(i));
    const QStringList trig = substringTriggerNames(i);
    // Only the index's pending name is filled in here; each trigger fills in new or old and the
    // key. OR IGNORE lets a row change many times before a catch-up and still be noted once.
    const QString note = QStringLiteral("INSERT OR IGNORE INTO %1 (k) VALUES (%2.%3);").arg(pending);
    return {
        QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram')")
            .arg(quoted(i.name), substringColumns(i, table)),
        QStringLiteral("CREATE TABLE %1 (k INTEGER PRIMARY KEY)").arg(pending),
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
            .arg(quoted(trig[0]), quoted(table.name), note.arg(QStringLiteral("new"), key)),
        QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END")
            .arg(quoted(trig[1]), quoted(table.name), note.arg(QStringLiteral("old"), key)),
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2, %3 ON %4 BEGIN %5 %6 END")
            .arg(quoted(trig[2]), key, cols.join(QStringLiteral(", ")), quoted(table.name),
                 note.arg(QStringLiteral("old"), key), note.arg(QStringLiteral("new"), key)),
    };
}

// Rebuilds the whole index from the table, then clears the notes it has made needless. Run the
// three in one transaction: a change noted after the INSERT and before the last DELETE would be
// lost.
QStringList refillSubstringIndexSql(const SubstringIndex& i, const Table& table)
{
    return {QStringLiteral("DELETE FROM %1").arg(quoted(i.name)),
            QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM %5")
                .arg(quoted(i.name), substringColumns(i, table), quoted(table.counter()->name),
                     substringValues(i, table), quoted(table.name)),
            QStringLiteral("DELETE FROM %1").arg(quoted(substringPendingTable(i)))};
}

// Removes the entries of all noted rows and inserts again those that still exist. With 7 edited
// and 9 deleted, both leave the index, 7 returns with its new text and 9 finds no row. New rows
// have no old entry, so the DELETE does nothing for them. The notes go last, as both statements
// before need them; keep all three in one transaction.
QStringList catchUpSubstringIndexSql(const SubstringIndex& i, const Table& table)
{
    const QString pending = quoted(substringPendingTable(i));
    const QString key = quoted(table.counter()->name);
    return {QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT k FROM %2)").arg(quoted(i.name), pending),
            QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM %5 WHERE %3 IN (SELECT k FROM %6)")
                .arg(quoted(i.name), substringColumns(i, table), key, substringValues(i, table), quoted(table.name),
                     pending),
            QStringLiteral("DELETE FROM %1").arg(pending)};
}

// SQLite does not enforce the length in VARCHAR(n), so the limits are kept as data. NOCASE in the
// key makes lookups ignore case and stops names that differ only in case.
QString createLengthTableSql()
{
    return QStringLiteral("CREATE TABLE %1 (TableName VARCHAR(64) COLLATE NOCASE NOT NULL, "
                          "ColumnName VARCHAR(64) COLLATE NOCASE NOT NULL, MaxLength INTEGER NOT NULL, "
                          "PRIMARY KEY (TableName, ColumnName))")
        .arg(lengthTableName());
}

namespace {

// Puts the failing SQL into the message, since SQLite's own text often does not show which
// statement it was. The message buffer belongs to SQLite and has to be released with sqlite3_free,
// which accepts null.
bool exec(sqlite3* db, const QString& sql, QString* error)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) == SQLITE_OK)
        return true;
    if (error)
        *error = QStringLiteral("%1\n  in: %2").arg(QString::fromUtf8(err ? err : "?"), sql);
    sqlite3_free(err);
    return false;
}

// Writes one row for each short text column, using one prepared statement throughout. Long texts
// and other classes have no limit and get no row. Runs inside createDatabase's transaction, so
// rows written before a failure are rolled back there.
bool insertLengths(sqlite3* db, const Schema& schema, QString* error)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (TableName, ColumnName, MaxLength) VALUES (?, ?, ?)")
                               .arg(lengthTableName())
                               .toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    bool ok = true;
    for (const Table& t : schema.tables) {
        const QByteArray table = t.name.toUtf8();
        for (const Column& c : t.columns) {
            if (c.type.cls != TypeClass::Text)
                continue;
            const QByteArray column = c.name.toUtf8();
            sqlite3_bind_text(st, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, column.constData(), int(column.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 3, c.type.length);
            if (sqlite3_step(st) != SQLITE_DONE) {
                if (error)
                    *error = QStringLiteral("%1 (%2.%3)").arg(QString::fromUtf8(sqlite3_errmsg(db)), t.name, c.name);
                ok = false;
                break;
            }
            // A statement that has been stepped must be reset before its parameters can be bound
            // again.
            sqlite3_reset(st);
        }
        if (!ok)
            break;
    }
    // Reached on failure too, so the statement is released on both paths; the error text was taken
    // before this.
    sqlite3_finalize(st);
    return ok;
}

} // namespace

// Creates everything or nothing. Tables come before the indexes on them, and substring indexes
// before the row statements, so that their triggers note the first rows as pending. Those rows are
// found by substring searches only after a catch-up or refill. The first failure skips all later
// steps and keeps its message. The schema must have passed validate.
bool createDatabase(sqlite3* db, const Schema& schema, QString* error)
{
    // If BEGIN fails, for instance because the caller already has a transaction open, it returns
    // without a rollback and leaves that transaction alone.
    if (!exec(db, QStringLiteral("BEGIN"), error))
        return false;
    bool ok = exec(db, createLengthTableSql(), error);
    for (const Table& t : schema.tables) {
        if (!ok)
            break;
        ok = exec(db, createTableSql(t), error);
    }
    ok = ok && insertLengths(db, schema, error);
    for (const Index& i : schema.indexes) {
        if (!ok)
            break;
        ok = exec(db, createIndexSql(i), error);
    }
    for (const SubstringIndex& i : schema.substringIndexes)
        for (const QString& s : createSubstringIndexSql(i, *schema.table(i.table))) {
            if (!ok)
                break;
            ok = exec(db, s, error);
        }
    // These run after the unique indexes exist, so a duplicate among the first rows fails the
    // whole creation.
    for (const QString& s : schema.rowStatements) {
        if (!ok)
            break;
        ok = exec(db, s, error);
    }
    ok = ok && exec(db, QStringLiteral("COMMIT"), error);
    // A failed COMMIT can leave the transaction open, so it is rolled back as well. The result is
    // ignored and no message is asked for, which keeps the first error for the caller.
    if (!ok)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

} // namespace qv::schema
