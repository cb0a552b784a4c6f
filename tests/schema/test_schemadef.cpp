// The type mapping, the .tables parser with its error paths, the statement
// splitter and the database builder.
#include "SchemaDef.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>
#include <sqlite3.h>

using namespace qv::schema;

namespace {

// One declaration as written in a .tables file and what mapType must make of it. For an unknown
// word only the first two fields count; the others are fillers that the test never reads.
struct TypeCase {
    const char* word;
    bool known;
    TypeClass cls;
    // The size of a sized text; 0 for the other classes, long text included.
    int length;
    // The exact column declaration for SQLite. It is compared with the result of mapType and also
    // run in a real CREATE TABLE, so it has to be right in both ways.
    const char* sqlite;
    bool key;
    // Can be true without the word saying so: yes/no columns are NOT NULL by themselves.
    bool notNull;
};

// Case and extra blanks do not matter. A counter is a key even without the word, and yes/no takes
// no key. Sizes run from 1 to 255: varchar(255) passes, varchar(0) and varchar(256) do not. A bare
// varchar becomes 255, but a bare TEXT is long text, while text(50) is a sized one. "counterfeit"
// guards against matching only the start of a word.
const TypeCase kTypeCases[] = {
    // counters
    {"counter(1,1) primary key", true, TypeClass::Counter, 0, "INTEGER PRIMARY KEY AUTOINCREMENT", true, false},
    {"COUNTER (1, 1)  PRIMARY  KEY", true, TypeClass::Counter, 0, "INTEGER PRIMARY KEY AUTOINCREMENT", true, false},
    {"counter", true, TypeClass::Counter, 0, "INTEGER PRIMARY KEY AUTOINCREMENT", true, false},
    {"counter key", true, TypeClass::Counter, 0, "INTEGER PRIMARY KEY AUTOINCREMENT", true, false},
    {"autonumber", true, TypeClass::Counter, 0, "INTEGER PRIMARY KEY AUTOINCREMENT", true, false},
    // whole numbers
    {"integer", true, TypeClass::Integer, 0, "INTEGER", false, false},
    {"INTEGER not Null", true, TypeClass::Integer, 0, "INTEGER NOT NULL", false, true},
    {"integer not null primary key", true, TypeClass::Integer, 0, "INTEGER NOT NULL PRIMARY KEY", true, true},
    {"integer key", true, TypeClass::Integer, 0, "INTEGER PRIMARY KEY", true, false},
    {"smallint", true, TypeClass::Integer, 0, "INTEGER", false, false},
    {"SmallInt", true, TypeClass::Integer, 0, "INTEGER", false, false},
    {"small integer", true, TypeClass::Integer, 0, "INTEGER", false, false},
    {"long", true, TypeClass::Integer, 0, "INTEGER", false, false},
    // floating numbers and money
    {"real", true, TypeClass::Real, 0, "REAL", false, false},
    {"float", true, TypeClass::Real, 0, "REAL", false, false},
    {"Float", true, TypeClass::Real, 0, "REAL", false, false},
    {"number", true, TypeClass::Real, 0, "REAL", false, false},
    {"double", true, TypeClass::Real, 0, "REAL", false, false},
    {"currency", true, TypeClass::Currency, 0, "REAL", false, false},
    // dates
    {"dateTime", true, TypeClass::DateTime, 0, "DATETIME", false, false},
    {"DateTime", true, TypeClass::DateTime, 0, "DATETIME", false, false},
    {"date/time", true, TypeClass::DateTime, 0, "DATETIME", false, false},
    // yes/no
    {"YesNo", true, TypeClass::YesNo, 0, "INTEGER NOT NULL DEFAULT 0", false, true},
    {"YesNO", true, TypeClass::YesNo, 0, "INTEGER NOT NULL DEFAULT 0", false, true},
    {"yes/no", true, TypeClass::YesNo, 0, "INTEGER NOT NULL DEFAULT 0", false, true},
    // texts
    {"varchar(255)", true, TypeClass::Text, 255, "VARCHAR(255) COLLATE NOCASE", false, false},
    {"Varchar(20)", true, TypeClass::Text, 20, "VARCHAR(20) COLLATE NOCASE", false, false},
    {"VARCHAR(40)", true, TypeClass::Text, 40, "VARCHAR(40) COLLATE NOCASE", false, false},
    {"text(50)", true, TypeClass::Text, 50, "VARCHAR(50) COLLATE NOCASE", false, false},
    {"text (6)", true, TypeClass::Text, 6, "VARCHAR(6) COLLATE NOCASE", false, false},
    {"varchar(20) not null", true, TypeClass::Text, 20, "VARCHAR(20) COLLATE NOCASE NOT NULL", false, true},
    {"varchar(10) primary key", true, TypeClass::Text, 10, "VARCHAR(10) COLLATE NOCASE PRIMARY KEY", true, false},
    {"varchar", true, TypeClass::Text, 255, "VARCHAR(255) COLLATE NOCASE", false, false},
    {"long text", true, TypeClass::LongText, 0, "TEXT COLLATE NOCASE", false, false},
    {"longtext", true, TypeClass::LongText, 0, "TEXT COLLATE NOCASE", false, false},
    {"memo", true, TypeClass::LongText, 0, "TEXT COLLATE NOCASE", false, false},
    {"TEXT", true, TypeClass::LongText, 0, "TEXT COLLATE NOCASE", false, false},
    // not types
    {"", false, TypeClass::Text, 0, "", false, false},
    {"varchar(0)", false, TypeClass::Text, 0, "", false, false},
    {"varchar(256)", false, TypeClass::Text, 0, "", false, false},
    {"text(abc)", false, TypeClass::Text, 0, "", false, false},
    {"counterfeit", false, TypeClass::Text, 0, "", false, false},
    {"integer not null not null", false, TypeClass::Text, 0, "", false, false},
    {"YesNo primary key", false, TypeClass::Text, 0, "", false, false},
    {"real key", false, TypeClass::Text, 0, "", false, false},
    {"memo primary key", false, TypeClass::Text, 0, "", false, false},
    {"blob", false, TypeClass::Text, 0, "", false, false},
};

} // namespace

TEST(SchemaMapType, TypeWords)
{
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.word);
        const auto t = mapType(QString::fromUtf8(c.word));
        // Stops here on a mismatch, because the lines below read through t, which is empty for an
        // unknown type. The trace above names the word that failed.
        ASSERT_EQ(t.has_value(), c.known);
        if (!c.known)
            continue;
        EXPECT_EQ(typeClassName(t->cls), typeClassName(c.cls));
        EXPECT_EQ(t->length, c.length);
        EXPECT_EQ(t->sqlite.toStdString(), c.sqlite);
        EXPECT_EQ(t->primaryKey, c.key);
        EXPECT_EQ(t->notNull, c.notNull);
    }
}

// TypeWords shows that mapType returns these texts, and this test that SQLite can read them.
// Together they cover the mapping without calling mapType a second time here.
TEST(SchemaMapType, DeclarationsAreAcceptedBySqlite)
{
    // Every known declaration must make a column SQLite accepts.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    int n = 0;
    for (const TypeCase& c : kTypeCases) {
        if (!c.known)
            continue;
        // Each declaration gets a table of its own, t0, t1 and so on, so a failing one does not
        // disturb the next. n counts the known types only.
        const QString sql = QStringLiteral("CREATE TABLE t%1 (x %2)").arg(n++).arg(QString::fromUtf8(c.sqlite));
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql.toStdString() << ": " << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
}

namespace {

// A faulty .tables text and a piece of the message it must cause. Where the piece begins with
// f.tables, it also pins down the line number.
struct ParseErrorCase {
    const char* text;
    const char* error; // expected part of the message
};

const ParseErrorCase kParseErrors[] = {
    {"  Orphan integer\n", "f.tables:1: column outside a table: Orphan integer"},
    {"table T\n  a integer\n  A real\n", "f.tables:3: column A defined twice"},
    {"table T\n  a foo\n", "f.tables:2: unknown type 'foo'"},
    {"table T\n  a\n", "f.tables:2: cannot read column: a"},
    {"table T\n  a integer\n# comment\n\ntable t\n", "f.tables:5: table t defined twice"},
    {"table T-1\n", "bad table name"},
    {"table T\n  a counter\n  b integer key\n", "second key column b"},
    {"table T\n  a counter default 1\n", "a key column takes no default"},
    {"table T\n  x{3..1} integer\n", "bad column range x{3..1}"},
    {"table T\n  L{1..3} integer\n  L2 real\n", "column L2 defined twice"},
    {"table T\n  a integer\nindex I on T a\n", "f.tables:3: cannot read index"},
    {"table T\n  a integer\nindex I on T (a sideways)\n", "bad index column 'a sideways'"},
    {"table T\n  a integer\nindex I on T (a)\nindex i on T (a)\n", "f.tables:4: index i defined twice"},
    {"table T\n  a integer\nindex I on T (a)\n  b integer\n", "f.tables:4: column outside a table"},
    {"table T\n  a text(9)\nsubstring index S on T a\n", "f.tables:3: cannot read substring index"},
    {"table T\n  a text(9)\nindex S on T (a)\nsubstring index s on T (a)\n", "f.tables:4: index s defined twice"},
};

} // namespace

TEST(SchemaParser, ErrorPaths)
{
    for (const ParseErrorCase& c : kParseErrors) {
        SCOPED_TRACE(c.text);
        // A fresh schema for each case, as names left over from the case before would be taken for
        // duplicates.
        Schema s;
        QString error;
        EXPECT_FALSE(parseTables(QString::fromUtf8(c.text), QStringLiteral("f.tables"), s, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

TEST(SchemaParser, ValidateErrorPaths)
{
    // These texts are well formed line by line and fail only when the parts are held against each
    // other. An index must name an existing table and column, and its name must not equal a
    // table's, whatever the case. A substring index also needs a counter in its table and a text
    // column to work on.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"table T\n  a integer\nindex I on U (a)\n", "index I: no table U"},
        {"table T\n  a integer\nindex I on T (b)\n", "index I: no column T.b"},
        {"table T\n", "table T has no columns"},
        {"table T\n  a integer\nindex t on T (a)\n", "index name t used twice"},
        {"table T\n  a text(9)\nsubstring index S on T (a)\n", "index S: table T has no counter"},
        {"table T\n  k counter\n  a text(9)\nsubstring index S on T (b)\n", "index S: no column T.b"},
        {"table T\n  k counter\n  a integer\nsubstring index S on T (a)\n", "index S: T.a is no text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Schema s;
        QString error;
        // Parsing has to succeed first; otherwise the message checked below might come from the
        // parser and not from validate.
        ASSERT_TRUE(parseTables(QString::fromUtf8(c.text), QStringLiteral("f.tables"), s, &error))
            << error.toStdString();
        EXPECT_FALSE(validate(s, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

TEST(SchemaParser, ReadsRangesDefaultsAndIndexes)
{
    // One text with the harder forms: keywords in mixed case, a comment after a default, a default
    // in brackets with quotes and a comma inside, a range in the middle of a name, and a condition
    // on an index.
    const QString text = QStringLiteral(
        "# the outbox\n"
        "TABLE Q\n"
        "  id        counter(1,1) primary key\n"
        "  who       text(50)   default '默认'   # sender\n"
        "  at        date/time  default (datetime('now','localtime'))\n"
        "  Field{0..2}x varchar(100)\n"
        "  flag      YesNo default 1\n"
        "index IX_Q_at on Q (at DESC, who)\n"
        "Unique Index UQ_Q_who on Q (who) where who <> 'notice'\n");
    Schema s;
    QString error;
    ASSERT_TRUE(parseTables(text, QStringLiteral("q.tables"), s, &error)) << error.toStdString();
    ASSERT_TRUE(validate(s, &error)) << error.toStdString();
    // Asked for as "q" although declared as "Q": tables are looked up without regard to case, and
    // so are the columns below.
    const Table* q = s.table(QStringLiteral("q"));
    ASSERT_TRUE(q);
    QStringList names;
    for (const Column& c : q->columns)
        names << c.name;
    // The range unfolds in place, Field{0..2}x giving Field0x, Field1x and Field2x between at and
    // flag, and the order of declaration is kept.
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("id,who,at,Field0x,Field1x,Field2x,flag"));
    // The default is kept as SQL text with its quotes, ready to be put into a statement, and the
    // comment behind it is gone.
    EXPECT_EQ(q->column(QStringLiteral("WHO"))->defaultSql, QStringLiteral("'默认'"));
    EXPECT_EQ(q->column(QStringLiteral("field1x"))->type.length, 100);

    // The names are quoted and keep the case of the declaration. For flag the given default 1
    // takes the place of the usual 0, while NOT NULL stays; two DEFAULT clauses would be wrong
    // here.
    EXPECT_EQ(createTableSql(*q),
              QStringLiteral("CREATE TABLE \"Q\" (\n"
                             "  \"id\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                             "  \"who\" VARCHAR(50) COLLATE NOCASE DEFAULT '默认',\n"
                             "  \"at\" DATETIME DEFAULT (datetime('now','localtime')),\n"
                             "  \"Field0x\" VARCHAR(100) COLLATE NOCASE,\n"
                             "  \"Field1x\" VARCHAR(100) COLLATE NOCASE,\n"
                             "  \"Field2x\" VARCHAR(100) COLLATE NOCASE,\n"
                             "  \"flag\" INTEGER NOT NULL DEFAULT 1\n"
                             ")"));
    ASSERT_EQ(s.indexes.size(), 2u);
    // Each column keeps its own direction: DESC belongs to at alone. In the next index the
    // condition is handed on as written, without quoting the name in it.
    EXPECT_EQ(createIndexSql(s.indexes[0]), QStringLiteral("CREATE INDEX \"IX_Q_at\" ON \"Q\" (\"at\" DESC, \"who\")"));
    EXPECT_EQ(createIndexSql(s.indexes[1]),
              QStringLiteral("CREATE UNIQUE INDEX \"UQ_Q_who\" ON \"Q\" (\"who\") WHERE who <> 'notice'"));
    // A column added later is declared just as in CREATE TABLE, with the same length, collation
    // and default, so an upgraded database matches a new one in this column.
    EXPECT_EQ(addColumnSql(QStringLiteral("Q"), *q->column(QStringLiteral("who"))),
              QStringLiteral("ALTER TABLE \"Q\" ADD COLUMN \"who\" VARCHAR(50) COLLATE NOCASE DEFAULT '默认'"));
}

TEST(SchemaParser, SplitsStatements)
{
    // Every semicolon here that must not split has a different cover: a comment, a quoted text, a
    // quoted name. The doubled quote in 'it''s' must not end the text early, and the two dashes
    // inside quotes are no comment. The last statement has no semicolon and still counts.
    const QString sql = QStringLiteral("-- rows; with a semicolon in the comment\n"
                                       "INSERT INTO a VALUES ('x;y', 'it''s');\n"
                                       "INSERT INTO \"b;c\" VALUES (1); -- trailing note; more\n"
                                       "\n"
                                       "INSERT INTO d VALUES ('--not a comment')");
    const QStringList st = splitStatements(sql);
    ASSERT_EQ(st.size(), 3);
    // The statements come back without their closing semicolon, and without the comments around
    // them.
    EXPECT_EQ(st[0], QStringLiteral("INSERT INTO a VALUES ('x;y', 'it''s')"));
    EXPECT_EQ(st[1], QStringLiteral("INSERT INTO \"b;c\" VALUES (1)"));
    EXPECT_EQ(st[2], QStringLiteral("INSERT INTO d VALUES ('--not a comment')"));
    // Comments and bare semicolons yield nothing, so the caller never has to run an empty
    // statement.
    EXPECT_TRUE(splitStatements(QStringLiteral("-- only a comment\n  ;;\n")).isEmpty());
}

namespace {

// Reads the first column of the first row as a number. -1 means that the statement could not be
// prepared or gave no row, so a missing table is not mistaken for a count of 0.
int count(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return -1;
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    // Needed before the callers close the database: sqlite3_close refuses while a statement is
    // still open. When preparing fails, st stays null and there is nothing to release.
    sqlite3_finalize(st);
    return n;
}

} // namespace

TEST(SchemaBuilder, CreatesTablesLengthsIndexesAndRows)
{
    Schema s;
    QString error;
    ASSERT_TRUE(parseTables(QStringLiteral("table T\n  id counter key\n  name text(40)\n  memo long text\n"
                                           "  n integer\nunique index UQ_T_name on T (name)\n"),
                            QStringLiteral("t.tables"), s, &error));
    // Row statements are added to the schema by hand here and run by createDatabase, which must
    // have made table T before it gets to them.
    s.rowStatements << QStringLiteral("INSERT INTO T (name) VALUES ('一')");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_TRUE(createDatabase(db, s, &error)) << error.toStdString();
    EXPECT_EQ(count(db, "select count(*) from T where name = '一'"), 1);
    // The lengths are kept in a table of their own, since SQLite does not enforce the 40 in
    // VARCHAR(40). Both names are asked for in another case than declared and must still be found.
    EXPECT_EQ(count(db, "select MaxLength from qv_ColumnSize where TableName = 't' and ColumnName = 'NAME'"), 40);
    // id, memo and n have no length and get no row, the long text among them.
    EXPECT_EQ(count(db, "select count(*) from qv_ColumnSize"), 1); // only the sized text column
    EXPECT_EQ(count(db, "select count(*) from sqlite_master where type = 'index' and name = 'UQ_T_name'"), 1);
    sqlite3_close(db);
}

TEST(SchemaBuilder, FailingRowLeavesNothingBehind)
{
    Schema s;
    QString error;
    ASSERT_TRUE(parseTables(QStringLiteral("table T\n  name text(40)\nunique index UQ_T on T (name)\n"),
                            QStringLiteral("t.tables"), s, &error));
    // 'a' and 'A' are equal under the NOCASE collation that text columns get, so the unique index
    // refuses the second row after tables, index and first row are already in place.
    s.rowStatements << QStringLiteral("INSERT INTO T VALUES ('a')") << QStringLiteral("INSERT INTO T VALUES ('A')");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_FALSE(createDatabase(db, s, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("UNIQUE"))) << error.toStdString();
    // The message carries the statement as well as SQLite's reason, so the faulty row can be found
    // in a long file.
    EXPECT_TRUE(error.contains(QStringLiteral("INSERT INTO T VALUES ('A')"))) << error.toStdString();
    // Not even the table is left: structure and rows stand or fall together, and the database is
    // as empty as before the call.
    EXPECT_EQ(count(db, "select count(*) from sqlite_master"), 0);
    sqlite3_close(db);
}

TEST(SchemaBuilder, LoadFilesRefusesUnknownAndMissingFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content would parse as a table. The file is refused for its ending alone, which decides
    // how a file is read.
    f.write("table T\n  a integer\n");
    f.close();
    Schema s;
    QString error;
    EXPECT_FALSE(loadFiles({notes}, s, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("neither a .tables nor a .rows.sql file"))) << error.toStdString();
    // Here the ending is right and the file is absent, so the message must be about reading and
    // not about the kind of file.
    EXPECT_FALSE(loadFiles({dir.filePath(QStringLiteral("missing.tables"))}, s, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot read"))) << error.toStdString();
}

// One table read from its own lines is the table of the whole schema, for every
// table of the program (the connection set-up makes its own tables from it).
TEST(ProgramSchema, OneTableReadAloneIsTheSchemasTable)
{
    const Schema& all = qv::schema::programSchema();
    // With no tables the loop below would check nothing and still pass.
    ASSERT_FALSE(all.tables.empty());
    for (const Table& t : all.tables) {
        const std::optional<Table> one = qv::schema::programTable(t.name);
        ASSERT_TRUE(one.has_value()) << t.name.toStdString();
        // Comparing the generated statements covers names, types, lengths, defaults and the order
        // of columns in one go.
        EXPECT_EQ(createTableSql(*one).toStdString(), createTableSql(t).toStdString());
        // the name is found whatever its case
        const std::optional<Table> lower = qv::schema::programTable(t.name.toLower());
        ASSERT_TRUE(lower.has_value()) << t.name.toStdString();
        // The table comes back with the spelling of the schema, not with that of the caller.
        EXPECT_EQ(lower->name, t.name);
    }
    EXPECT_FALSE(qv::schema::programTable(QStringLiteral("NoSuchTable")).has_value());
    // The name of an index is not answered with a table, nor with the table the index belongs to.
    EXPECT_FALSE(qv::schema::programTable(QStringLiteral("IX_CustomInfo_mobileNo")).has_value());
}
