// The built template database MassNote.emp: every table and column of the table
// lists with its kind, the declared text lengths, the required rows, the column
// defaults and unique numbers, and the indexes the look-ups use.
#include "Clock.h"
#include "Db.h"
#include "SchemaDef.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <map>
#include <sqlite3.h>

namespace {

// Falls through to the environment variable only when the compile-time path does not exist. That
// fallback is not tested for existence, so a bad or unset variable shows up later, as the "cannot
// read" error of readExpected.
QString sourceFile(const QString& relative)
{
    // tests/schema/<relative>, beside this file; QUORVIA_SOURCE_DIR when the
    // sources moved after the build.
    const QString here = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QLatin1Char('/') + relative;
    if (QFileInfo::exists(here))
        return here;
    return qEnvironmentVariable("QUORVIA_SOURCE_DIR") + QStringLiteral("/tests/schema/") + relative;
}

// One column of the expected list after its ranges are expanded. A range puts the same table,
// class, marks and line into each column it produces, so several entries can share one line
// number.
struct Expected {
    QString table;
    QString column;
    QString cls;    // counter integer real currency datetime yesno text longtext
    int length = 0; // 0: not given
    bool key = false;
    bool notNull = false;
    // Counted from 1, so that a failure message points straight at the line in the text file.
    int line = 0;
};

// Reads the expected-columns list; Name{a..b} stands for Name<a> ... Name<b>.
std::vector<Expected> readExpected(QString* error)
{
    // Success is signalled by leaving *error untouched, so the caller must pass an empty string
    // and test it afterwards. Every failure sets the message and gives an empty list, never the
    // part read so far.
    std::vector<Expected> out;
    QFile f(sourceFile(QStringLiteral("data/expected_columns.txt")));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + f.fileName();
        return out;
    }
    // The four groups are prefix, first number, last number and suffix. Field{1..3}Name, for
    // example, becomes Field1Name, Field2Name and Field3Name. The pattern is anchored at both
    // ends, so a name that does not fit it as a whole is taken literally as one column.
    static const QRegularExpression range(QStringLiteral(R"(^(\w*)\{(\d+)\.\.(\d+)\}(\w*)$)"));
    static const QStringList classes = {QStringLiteral("counter"),  QStringLiteral("integer"), QStringLiteral("real"),
                                        QStringLiteral("currency"), QStringLiteral("datetime"), QStringLiteral("yesno"),
                                        QStringLiteral("text"),     QStringLiteral("longtext")};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Cuts a comment off at the first '#'. The test for a negative index matters: without a
        // '#' the index is -1, and truncating at a negative position would empty the line.
        line.truncate(line.indexOf(QLatin1Char('#')) < 0 ? line.size() : line.indexOf(QLatin1Char('#')));
        // simplified() turns tabs and runs of blanks into single spaces and drops a trailing
        // carriage return, so column alignment and Windows line ends make no difference to the
        // words.
        const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.isEmpty())
            continue;
        // A line needs at least table, column and class, and the class must be spelled exactly as
        // in the list above, in lower case. One unreadable line rejects the whole list, because a
        // silently dropped line would weaken every test that compares against it.
        if (w.size() < 3 || !classes.contains(w[2])) {
            *error = QStringLiteral("expected_columns.txt:%1: cannot read '%2'").arg(i + 1).arg(lines[i]);
            return {};
        }
        Expected e;
        e.table = w[0];
        e.cls = w[2];
        e.line = i + 1;
        // Everything after the class is a mark, accepted in any order: a number is the text
        // length, the words are flags. If two numbers are given, the later one wins.
        for (int k = 3; k < w.size(); ++k) {
            bool isNumber = false;
            const int n = w[k].toInt(&isNumber);
            if (isNumber)
                e.length = n;
            else if (w[k] == QLatin1String("key"))
                e.key = true;
            else if (w[k] == QLatin1String("notnull"))
                e.notNull = true;
            else {
                *error = QStringLiteral("expected_columns.txt:%1: unknown mark '%2'").arg(i + 1).arg(w[k]);
                return {};
            }
        }
        if (const auto m = range.match(w[1]); m.hasMatch()) {
            // Both ends are included. The bounds are read as numbers, so {01..03} gives 1, 2, 3
            // without leading zeros, and a range whose first number is larger than its last gives
            // no column at all.
            for (int n = m.captured(2).toInt(); n <= m.captured(3).toInt(); ++n) {
                e.column = m.captured(1) + QString::number(n) + m.captured(4);
                out.push_back(e);
            }
        } else {
            e.column = w[1];
            out.push_back(e);
        }
    }
    return out;
}

// Map key for a column. SQLite treats table and column names without regard to case, so both parts
// are lowered; otherwise S_User.User_Id in one list and s_user.user_id in another would count as
// different columns.
QString key(const QString& table, const QString& column)
{
    return table.toLower() + QLatin1Char('.') + column.toLower();
}

// Read-only handle on the built template.
class TemplateDb {
public:
    TemplateDb()
    {
        const QByteArray path = qvtest::builtTemplatePath().toUtf8();
        // Opening read-only also keeps SQLite from creating an empty database when the path is
        // wrong. A failed open can still hand back a handle that has to be closed; afterwards the
        // null pointer is the sign of failure that SetUp checks through get().
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    // Closing a null handle does nothing, so a failed open needs no special case here.
    ~TemplateDb() { sqlite3_close(m_db); }
    sqlite3* get() const { return m_db; }

    // Rows of a statement as text lists.
    std::vector<QStringList> rows(const QString& sql) const
    {
        std::vector<QStringList> out;
        sqlite3_stmt* st = nullptr;
        // A statement that cannot be prepared marks the running test as failed but still returns
        // an empty list, so the callers' loops simply do not run. No statement object exists in
        // that case, hence nothing to finalize.
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(m_db);
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList r;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                // A database null becomes the visible text "<null>", which keeps it apart from an
                // empty string. OtherToolsCanWriteEveryTable relies on exactly this text to find
                // columns that have no default.
                r << (t ? QString::fromUtf8(t) : QStringLiteral("<null>"));
            }
            out.push_back(r);
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

struct DbColumn {
    QString table;
    QString name;
    QString declType;
    QString collation;
    // The default as SQL text, not as an evaluated value; "<null>" when the column has none.
    QString defaultValue;
    bool notNull = false;
    bool key = false;
    bool autoIncrement = false;
};

// The kind of a template column as the table lists name it (money reads as real:
// SQLite keeps both as REAL).
QString dbClass(const DbColumn& c, int* length)
{
    // Only the exact form with a length counts as short text: VARCHAR(50) yields "text" with
    // length 50. For every other type the length stays 0.
    static const QRegularExpression varchar(QStringLiteral(R"(^VARCHAR\((\d+)\)$)"));
    *length = 0;
    if (c.declType == QLatin1String("INTEGER")) {
        // Tested before the other integer kinds, because a counter is also declared INTEGER and
        // only its autoincrement flag tells it from a plain integer key.
        if (c.autoIncrement)
            return QStringLiteral("counter");
        // A yes/no column has no type of its own in SQLite and is recognised by its shape:
        // INTEGER, NOT NULL, default 0, not part of the key. Any required integer with default 0
        // therefore reads as yesno, and the list has to name it so.
        if (c.notNull && c.defaultValue == QLatin1String("0") && !c.key)
            return QStringLiteral("yesno");
        return QStringLiteral("integer");
    }
    if (c.declType == QLatin1String("REAL"))
        return QStringLiteral("real");
    if (c.declType == QLatin1String("DATETIME"))
        return QStringLiteral("datetime");
    if (c.declType == QLatin1String("TEXT"))
        return QStringLiteral("longtext");
    if (const auto m = varchar.match(c.declType); m.hasMatch()) {
        *length = m.captured(1).toInt();
        return QStringLiteral("text");
    }
    // An unknown type gets a "? " prefix that no class in the expected list can carry, so the
    // comparison fails and the message shows the declared type, for instance "? BLOB".
    return QStringLiteral("? ") + c.declType;
}

// Gives the columns table by table, and inside a table in the order of their declaration.
// CustomerColumnsKeepTheirOrder depends on that order, so the result must not be sorted.
std::vector<DbColumn> templateColumns(const TemplateDb& db)
{
    std::vector<DbColumn> out;
    // Asking for type 'table' leaves out views, virtual tables and the shadow tables behind them.
    // In LIKE an underscore stands for any one character, so the last condition escapes it to
    // match only names that really end in "_pending". qv_ColumnSize is left out because it
    // describes the other tables' columns.
    const auto tables = db.rows(QStringLiteral(
        "select name from pragma_table_list where schema = 'main' and type = 'table' and "
        "name not like 'sqlite_%' and name <> 'qv_ColumnSize' "
        // the changed keys of a substring index belong to the index, not to the listed tables
        "and name not like '%\\_pending' escape '\\'"));
    for (const QStringList& t : tables) {
        // Each row holds, in this order: position, name, declared type, not-null flag, default and
        // place in the primary key. The indexes 1 to 5 used below follow from that.
        const auto cols = db.rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(t[0]));
        for (const QStringList& c : cols) {
            DbColumn d;
            d.table = t[0];
            d.name = c[1];
            d.declType = c[2];
            d.notNull = c[3] == QLatin1String("1");
            d.defaultValue = c[4];
            // The last field is the column's place within the primary key, counted from 1, and 0
            // outside it. Comparing with "0" rather than "1" keeps the second column of a combined
            // key, which reports 2, marked as key.
            d.key = c[5] != QLatin1String("0");
            const char* type = nullptr;
            const char* coll = nullptr;
            int notNull = 0, pk = 0, autoinc = 0;
            // table_info tells neither collation nor autoincrement, hence this second query. If it
            // fails, the collation stays empty, and a text column then fails its NOCASE check
            // instead of passing unnoticed.
            if (sqlite3_table_column_metadata(db.get(), "main", t[0].toUtf8().constData(), c[1].toUtf8().constData(),
                                              &type, &coll, &notNull, &pk, &autoinc) == SQLITE_OK) {
                d.collation = QString::fromUtf8(coll);
                d.autoIncrement = autoinc != 0;
            }
            out.push_back(d);
        }
    }
    return out;
}

} // namespace

class TemplateSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps GoogleTest from running the test body, so the tests can
        // use the handle and the list without checking them again.
        ASSERT_TRUE(db.get()) << "no template at " << qvtest::builtTemplatePath().toStdString();
        QString error;
        expected = readExpected(&error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // A floor against a list that was emptied or cut short, which would make the loops over it
        // pass with little checked. It counts columns after the ranges are expanded, not lines of
        // the text file.
        ASSERT_GT(expected.size(), 500u);
    }
    TemplateDb db;
    std::vector<Expected> expected;
};

// Compares two ordered lists, so a moved column fails even though every column is still there. The
// expected order is the order of the lines in the text file, which therefore must not be
// rearranged for S_CustomInfo.
TEST_F(TemplateSchema, CustomerColumnsKeepTheirOrder)
{
    // "select *" readers (exports, default grid layouts) see the customer columns in this order
    QStringList listed, actual;
    for (const Expected& e : expected)
        if (e.table.compare(QLatin1String("S_CustomInfo"), Qt::CaseInsensitive) == 0)
            listed << e.column.toLower();
    for (const DbColumn& c : templateColumns(db))
        if (c.table.compare(QLatin1String("S_CustomInfo"), Qt::CaseInsensitive) == 0)
            actual << c.name.toLower();
    // Without this, a table name missing from both sides would compare two empty lists and pass.
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(actual, listed);
}

// Checks in both directions: first each listed column against the template, then each template
// column against the list. A column added to the schema therefore has to be added to the list as
// well.
TEST_F(TemplateSchema, EveryListedColumnExistsWithItsKind)
{
    std::map<QString, DbColumn> actual;
    for (const DbColumn& c : templateColumns(db))
        actual[key(c.table, c.name)] = c;
    QHash<QString, int> listed;
    for (const Expected& e : expected) {
        SCOPED_TRACE(QStringLiteral("line %1: %2.%3").arg(e.line).arg(e.table, e.column).toStdString());
        EXPECT_FALSE(listed.contains(key(e.table, e.column))) << "listed twice";
        listed[key(e.table, e.column)] = e.line;
        const auto it = actual.find(key(e.table, e.column));
        // Reports the missing column and carries on, so that one run names all of them.
        if (it == actual.end()) {
            ADD_FAILURE() << "missing from the template";
            continue;
        }
        const DbColumn& c = it->second;
        int length = 0;
        const QString cls = dbClass(c, &length);
        // The template cannot tell currency from real, since both are stored as REAL, so currency
        // is lowered to real here. SchemaFilesGiveTheListedKinds checks the difference in the
        // definitions.
        const QString want = e.cls == QLatin1String("currency") ? QStringLiteral("real") : e.cls;
        EXPECT_EQ(cls.toStdString(), want.toStdString());
        // A length is compared only where the list gives one; a text line without a number accepts
        // any VARCHAR length.
        if (e.length > 0) {
            EXPECT_EQ(length, e.length);
        }
        // Every text column must carry NOCASE itself, because a comparison in SQL takes its
        // collation from the column. One column without it would make a look-up on it depend on
        // upper and lower case.
        if (cls == QLatin1String("text") || cls == QLatin1String("longtext")) {
            EXPECT_EQ(c.collation.toStdString(), "NOCASE");
        }
        // A counter is always the key, so its line needs no "key" mark.
        EXPECT_EQ(c.key, e.key || e.cls == QLatin1String("counter"));
        // The not-null flag has to match the list exactly, except for yes/no columns: dbClass only
        // calls a column yesno when it is NOT NULL, so the mark may be left out there.
        if (e.notNull) {
            EXPECT_TRUE(c.notNull);
        } else if (cls != QLatin1String("yesno")) {
            EXPECT_FALSE(c.notNull);
        }
    }
    // The way back: whatever the first loop did not tick off in the list is an unlisted column.
    for (const auto& [k, c] : actual)
        EXPECT_TRUE(listed.contains(k)) << "template column not in the list: " << c.table.toStdString() << "."
                                        << c.name.toStdString();
}

TEST_F(TemplateSchema, SchemaFilesGiveTheListedKinds)
{
    // The money columns are told apart from plain numbers only in the definitions.
    QDir dir(QFileInfo(sourceFile(QStringLiteral("data"))).absolutePath() + QStringLiteral("/../../schema"));
    // The folder is reached from tests/schema by going up two levels and into schema. It starts
    // from sourceFile, so it follows the sources when they have moved.
    QStringList files;
    // Sorting by name gives the same loading order on every machine, whatever order the file
    // system returns.
    for (const QString& name : dir.entryList({QStringLiteral("*.tables"), QStringLiteral("*.rows.sql")}, QDir::Files,
                                             QDir::Name))
        files << dir.filePath(name);
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    qv::schema::Schema schema;
    QString error;
    ASSERT_TRUE(qv::schema::loadFiles(files, schema, &error)) << error.toStdString();
    for (const Expected& e : expected) {
        const qv::schema::Table* t = schema.table(e.table);
        const qv::schema::Column* c = t ? t->column(e.column) : nullptr;
        // The pointer is null when either the table or the column is unknown, so one check covers
        // both. It stops at the first gap, since the next line reads through the pointer.
        ASSERT_TRUE(c) << e.table.toStdString() << "." << e.column.toStdString();
        // Compared with the class as listed, so here currency and real must not be mixed up.
        EXPECT_EQ(qv::schema::typeClassName(c->type.cls).toStdString(), e.cls.toStdString())
            << e.table.toStdString() << "." << e.column.toStdString();
    }
}

// The declared lengths exist twice, in the VARCHAR(n) type and in the rows of qv_ColumnSize. This
// holds the two together, so a length changed in one place only is caught.
TEST_F(TemplateSchema, EveryTextColumnHasItsDeclaredLength)
{
    std::map<QString, int> lengths;
    for (const QStringList& r : db.rows(QStringLiteral("select TableName, ColumnName, MaxLength from qv_ColumnSize")))
        lengths[key(r[0], r[1])] = r[2].toInt();
    int textColumns = 0;
    for (const DbColumn& c : templateColumns(db)) {
        int length = 0;
        // Long texts have no declared length and must not have a row in qv_ColumnSize; the count
        // at the end enforces that.
        if (dbClass(c, &length) != QLatin1String("text"))
            continue;
        ++textColumns;
        const auto it = lengths.find(key(c.table, c.name));
        if (it == lengths.end()) {
            ADD_FAILURE() << "no declared length for " << c.table.toStdString() << "." << c.name.toStdString();
            continue;
        }
        EXPECT_EQ(it->second, length) << c.table.toStdString() << "." << c.name.toStdString();
        EXPECT_GT(it->second, 0);
        EXPECT_LE(it->second, 255);
    }
    // The loop has shown that each short text has its row; equal counts then rule out extra ones.
    // With 3 short texts and 4 recorded lengths, for example, the loop would pass and this line
    // would fail.
    EXPECT_EQ(int(lengths.size()), textColumns) << "lengths recorded for columns that are not short texts";
}

TEST_F(TemplateSchema, RequiredRows)
{
    // Results are compared as text. Where several rows are expected, the query needs an "order
    // by", as the one on S_MyField has, because SQLite promises no row order without it.
    const struct {
        const char* sql;
        const char* result; // rows joined by ';', columns by '|'
    } cases[] = {
        {"select DBVersion, UserDefField2, UserDefField3, UserDefField5 from s_DBInfo", "4.2|yes|yes|yes"},
        {"select count(*) from S_CompanyName", "1"},
        {"select count(*), min(userDefField1), min(userDefField2) from S_ComSetup", "1|60|常规"},
        // a first user who may manage users and has no password
        {"select count(*) from S_User where L11 = 0 and coalesce(user_Pass, '') = ''", "1"},
        {"select count(*) from S_User where L1 + L2 + L3 + L4 + L5 + L6 + L7 + L8 + L9 + L10 + L11 + L12 + L13 + L14"
         " + L15 + L16 + L17 + L18 + L19 + L20 + L21 + L22 <> 0",
         "0"},
        {"select count(*) from S_ClassType where prentId is null and length(nodeName) > 0", "1"},
        {"select count(*), min(isSign) from S_EMailSetup where portNum = -1", "1|0"},
        {"select ResourceID, Description from Resources", "1|Admin"},
        {"select MyFieldName, MyFieldDefault, MyFieldShow, IsShow from S_MyField order by MyFieldID",
         "MyField1|自定义字段1|自定义字段1|1;MyField2|自定义字段2|自定义字段2|1;MyField3|自定义字段3|自定义字段3|1;"
         "MyField4|自定义字段4|自定义字段4|1;MyField5|自定义字段5|自定义字段5|1;MyField6|自定义字段6|自定义字段6|1;"
         "MyField7|自定义字段7|自定义字段7|1;MyField8|自定义字段8|自定义字段8|1;MyField9|自定义字段9|自定义字段9|1"},
        // nothing else is filled in
        {"select (select count(*) from S_CustomInfo) + (select count(*) from S_CustomHistory) + (select count(*) from "
         "Events) + (select count(*) from S_SaleMaster) + (select count(*) from RecordIDS)",
         "0"},
    };
    for (const auto& c : cases) {
        QStringList rows;
        // The statements are decoded from UTF-8, as rows() does with the values it reads, so
        // Chinese text compares equal on both sides.
        for (const QStringList& r : db.rows(QString::fromUtf8(c.sql)))
            rows << r.join(QLatin1Char('|'));
        EXPECT_EQ(rows.join(QLatin1Char(';')).toStdString(), c.result) << c.sql;
    }
}

TEST_F(TemplateSchema, NamedAndUniqueIndexes)
{
    // The expected column list is order-sensitive: IX_Events_Alarm must begin with
    // AlarmAdvanceType, because an index can only be searched from its leading columns.
    const struct {
        const char* index;
        const char* table;
        const char* columns; // name, with " desc" for a descending column
        bool unique;
        bool partial;
    } cases[] = {
        {"INDEX_THEMASTERCUSTOMID", "S_SaleMaster", "CustomID", false, false},
        {"INDEX_THEMASTERSALEDATE", "S_SaleMaster", "SaleDate desc", false, false},
        {"INDEX_THEMASTERSALENO", "S_SaleMaster", "SaleNo", true, false},
        {"INDEX_THESLAVESALENO", "S_SaleSlave", "SaleNo", false, false},
        {"INDEX_THESLAVESGOODSID", "S_SaleSlave", "GoodsLibId", false, false},
        {"UQ_BuyMaster_BuyNo", "S_BuyMaster", "BuyNo", true, false},
        {"IX_CustomHistory_recNo", "S_CustomHistory", "recNo", false, true},
        {"IX_CustomHistory_nextTime", "S_CustomHistory", "nextTime", false, false},
        {"IX_Events_Alarm", "Events", "AlarmAdvanceType,AlarmAdvance,StartTime", false, true},
        {"UQ_SmsClass_ClassName", "S_SmsClass", "ClassName", true, false},
        {"UQ_LoginToken_TokenHash", "S_LoginToken", "TokenHash", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Stays empty when the index does not exist on that table. The comparison below then
        // fails, since even a plain index gives "0|0".
        QString found;
        // A row of index_list holds sequence, name, unique flag, origin and partial flag, hence
        // fields 1, 2 and 4. INDEX_THEMASTERSALENO, for example, must come out as "1|0".
        for (const QStringList& r : db.rows(QStringLiteral("PRAGMA index_list(\"%1\")").arg(QString::fromUtf8(c.table))))
            if (r[1].compare(QString::fromUtf8(c.index), Qt::CaseInsensitive) == 0)
                found = r[2] + QLatin1Char('|') + r[4]; // unique | partial
        EXPECT_EQ(found.toStdString(), std::string(c.unique ? "1" : "0") + "|" + (c.partial ? "1" : "0"));
        QStringList cols;
        // index_xinfo is used because it reports the descending flag, which index_info lacks. It
        // also lists columns SQLite adds by itself, such as the rowid, and the key flag in field 5
        // filters those out.
        for (const QStringList& r : db.rows(QStringLiteral("PRAGMA index_xinfo(\"%1\")").arg(QString::fromUtf8(c.index))))
            if (r[5] == QLatin1String("1")) // key columns only
                cols << r[2] + (r[3] == QLatin1String("1") ? QStringLiteral(" desc") : QString());
        EXPECT_EQ(cols.join(QLatin1Char(',')).toStdString(), c.columns);
    }
}

// A copy of the template opened as the program opens its database.
class TemplateCopy : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        putTemplate(QStringLiteral("MassNote.mdb"));
        QString error;
        ASSERT_TRUE(qv::db::openExisting(QStringLiteral("schema_test"), path(QStringLiteral("MassNote.mdb")), &error))
            << error.toStdString();
        // The false argument asks only for the connection already opened under this name, without
        // trying to open it again.
        db = QSqlDatabase::database(QStringLiteral("schema_test"), false);
    }
    void TearDown() override
    {
        // The member must let go of the connection before removeDatabase, or Qt warns that it is
        // still in use. The base class comes last, when the connection is already gone.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("schema_test"));
        ProgramFolderTest::TearDown();
    }
    QVariant scalar(const QString& sql, const QVariantList& params = {})
    {
        return qv::db::scalar(db, sql, params);
    }
    // Turns a database error into false, so that tests can expect a refusal. False says only that
    // the statement failed, not why: a broken constraint and a misspelled column look alike.
    // Exceptions of other kinds pass through and fail the test.
    bool runs(const QString& sql, const QVariantList& params = {})
    {
        try {
            qv::db::run(db, sql, params);
            return true;
        } catch (const qv::db::DbError&) {
            return false;
        }
    }
    QSqlDatabase db;
};

TEST_F(TemplateCopy, InsertionTimeFillsTheSmsTimes)
{
    // The program writes its clock's time itself; a row written by another tool
    // gets the local time from plain SQLite.
    ASSERT_TRUE(runs(QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo) values (?, ?)"),
                     {QStringLiteral("你好"), QStringLiteral("13800000000")}));
    ASSERT_TRUE(runs(QStringLiteral("insert into s_smslog (isOk, SmsInfo, MobileNo) values (?, ?, ?)"),
                     {QStringLiteral("是"), QStringLiteral("你好"), QStringLiteral("13800000000")}));
    // The format is checked separately because the time check below cannot do it: text that does
    // not parse gives an invalid date, and secsTo then returns 0, which would look like a perfect
    // match.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    for (const QString& sql : {QStringLiteral("select cur_time from Ready_sms"), QStringLiteral("select CurTime from s_smslog")}) {
        const QString t = scalar(sql).toString();
        EXPECT_TRUE(stamp.match(t).hasMatch()) << sql.toStdString() << ": " << t.toStdString();
        // The minute of tolerance covers a slow run. A default that gave UTC instead of local time
        // would be off by the zone's offset and fail, except on a machine that itself runs in UTC.
        EXPECT_LE(std::abs(QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")).secsTo(QDateTime::currentDateTime())), 60);
    }
    // the writers that leave them out get the queue's defaults
    EXPECT_EQ(scalar(QStringLiteral("select priorType from Ready_sms")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select whoSend from Ready_sms")).toString(), QStringLiteral("默认"));
}

TEST_F(TemplateSchema, OtherToolsCanWriteEveryTable)
{
    // no default calls a function only this program registers: a bare SQLite
    // connection inserts a row with every default into every table
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    ASSERT_TRUE(QFile::copy(qvtest::builtTemplatePath(), copy));
    // QFile::copy takes over the permissions of its source, so a write-protected template would
    // give a copy that refuses the inserts.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(copy.toUtf8().constData(), &h), SQLITE_OK);
    // The copy is thrown away with its folder, so waiting for the disk after each insert would
    // only cost time.
    sqlite3_exec(h, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    // (ordinary tables: a substring index's own tables are written through its triggers)
    for (const QStringList& t : db.rows(QStringLiteral("select name from pragma_table_list where schema = 'main' and "
                                                       "type = 'table' and name not like 'sqlite_%' and "
                                                       "name <> 'qv_ColumnSize'"))) {
        // a required column without default gets a value; everything else its default
        QStringList cols, values;
        // Table layouts are read from the read-only template while the inserts go to the copy
        // through the handle h. Needing a value are columns that are NOT NULL, have no default and
        // lie outside the key; SQLite numbers an integer key by itself.
        for (const QStringList& c : db.rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(t[0])))
            if (c[3] == QLatin1String("1") && c[4] == QLatin1String("<null>") && c[5] == QLatin1String("0")) {
                cols << QLatin1Char('"') + c[1] + QLatin1Char('"');
                values << QStringLiteral("'x'");
            }
        // SQLite accepts no empty column list, so a table in which every column can take its
        // default needs the separate "default values" form.
        const QString sql = cols.isEmpty() ? QStringLiteral("insert into \"%1\" default values").arg(t[0])
                                           : QStringLiteral("insert into \"%1\" (%2) values (%3)")
                                                 .arg(t[0], cols.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
        EXPECT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql.toStdString() << ": " << sqlite3_errmsg(h);
    }
    sqlite3_close(h);
}

TEST_F(TemplateCopy, DefaultsOfFlags)
{
    ASSERT_TRUE(runs(QStringLiteral("insert into receive_Sms (MobileNo, sms_content) values (?, ?)"),
                     {QStringLiteral("13800000000"), QStringLiteral("收到")}));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from receive_Sms where isRead = 0")).toInt(), 1);
    ASSERT_TRUE(runs(QStringLiteral("insert into S_User (user_name) values (?)"), {QStringLiteral("店员")}));
    // The template already holds its first user, so the next number is 2.
    EXPECT_EQ(scalar(QStringLiteral("select User_Id from S_User where user_name = ?"), {QStringLiteral("店员")}).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select L1 + L11 + L22 + L30 from S_User where user_name = ?"),
                     {QStringLiteral("店员")})
                  .toInt(),
              0);
}

TEST_F(TemplateCopy, UniqueNumbersAndCaseInsensitiveText)
{
    // All cases run against the same copy, and their rows stay in it. A new case therefore needs
    // values that do not clash with earlier ones: the last sale case uses '202401050002' because
    // '0001' is already taken.
    const struct {
        const char* name;
        const char* first;
        const char* second;
        bool secondAllowed;
    } cases[] = {
        {"sale number", "insert into S_SaleMaster (SaleNo) values ('202401050001')",
         "insert into S_SaleMaster (SaleNo) values ('202401050001')", false},
        {"several lines of one sale", "insert into S_SaleSlave (SaleNo, GoodsLibId) values ('202401050001', 1)",
         "insert into S_SaleSlave (SaleNo, GoodsLibId) values ('202401050001', 2)", true},
        {"stock-in number", "insert into S_BuyMaster (BuyNo) values ('202401050001')",
         "insert into S_BuyMaster (BuyNo) values ('202401050001')", false},
        {"old serials reset to '0' by the contact-record editor", "insert into S_CustomHistory (CustomId, recNo) values (1, '0')",
         "insert into S_CustomHistory (CustomId, recNo) values (2, '0')", true},
        {"special reminders", "insert into S_CustomHistory (CustomId, recNo) values (1, 'notice')",
         "insert into S_CustomHistory (CustomId, recNo) values (1, 'notice')", true},
        {"memos", "insert into S_CustomHistory (CustomId, recNo) values (1, 'remark')",
         "insert into S_CustomHistory (CustomId, recNo) values (1, 'remark')", true},
        {"SMS class names, any case", "insert into S_SmsClass (ClassName) values ('Holiday')",
         "insert into S_SmsClass (ClassName) values ('HOLIDAY')", false},
        {"article numbers may repeat", "insert into S_GoodsLib (GoodsTypeId, GoodsNo) values (1, 'A1')",
         "insert into S_GoodsLib (GoodsTypeId, GoodsNo) values (1, 'a1')", true},
        {"goods need a type", "insert into S_GoodsLib (GoodsTypeId, GoodsNo) values (1, 'B1')",
         "insert into S_GoodsLib (GoodsNo) values ('B2')", false},
        {"a sale needs a number", "insert into S_SaleMaster (SaleNo) values ('202401050002')",
         "insert into S_SaleMaster (CustomID) values (1)", false},
        {"a month is listed once", "insert into S_TempMonth values ('2024-01')", "insert into S_TempMonth values ('2024-01')",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first statement must succeed, or a refused second one would prove nothing about the
        // rule being tested.
        ASSERT_TRUE(runs(QString::fromUtf8(c.first)));
        EXPECT_EQ(runs(QString::fromUtf8(c.second)), c.secondAllowed);
    }
    // text compares without regard to case, as the customer look-ups expect
    ASSERT_TRUE(runs(QStringLiteral("insert into S_CustomInfo (nodeId, CustomName) values (1, 'Anna Li')")));
    // The column's NOCASE collation makes 'Anna Li' equal to 'ANNA LI'. It folds only the ASCII
    // letters A to Z.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from S_CustomInfo where CustomName = ?"), {QStringLiteral("ANNA LI")})
                  .toInt(),
              1);
}

// The customer table starts empty, so the loop creates numbers 1 and 2. After 2 is deleted, a
// plain integer key would hand out 2 again, the largest left plus one; an AUTOINCREMENT column
// remembers the highest number used and gives 3. Old references to a deleted customer thus never
// point to a new one.
TEST_F(TemplateCopy, CountersAreNotReused)
{
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(runs(QStringLiteral("insert into S_CustomInfo (nodeId, CustomName) values (1, ?)"), {i}));
    ASSERT_TRUE(runs(QStringLiteral("delete from S_CustomInfo where CustomId = 2")));
    ASSERT_TRUE(runs(QStringLiteral("insert into S_CustomInfo (nodeId, CustomName) values (1, 'x')")));
    EXPECT_EQ(scalar(QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt(), 3);
}

// A bound value of the plan table, written as a literal.
struct Param {
    // Both constructors are left implicit so that a brace list in the table can mix texts and
    // numbers. A literal 0 picks the int constructor, an exact match, and is not taken for a null
    // pointer.
    Param(const char* text) : value(QString::fromUtf8(text)) {}
    Param(int number) : value(number) {}
    QVariant value;
};
// Keeps the order, because the values are matched to the question marks by position.
QVariantList toVariants(const std::vector<Param>& params) {
    QVariantList out;
    for (const Param& p : params)
        out.append(p.value);
    return out;
}

// "explain query plan" only asks SQLite how it would run a statement, so the deletes in the table
// remove nothing. The statements use functions such as cdate that plain SQLite does not have,
// which is why this runs on the program's own connection and not on TemplateDb.
TEST_F(TemplateCopy, LookUpsUseTheirIndexes)
{
    // The values matter as well as the SQL. A LIKE can use an index only through the fixed text
    // before its first wildcard: "20240105____" allows a search on the prefix 20240105, while a
    // pattern starting with % could not narrow anything.
    const struct {
        const char* sql;
        std::vector<Param> params;
        const char* index;
    } cases[] = {
        {"select * from S_CustomInfo where nodeId = ?", {1}, "IX_CustomInfo_nodeId"},
        {"select * from S_CustomInfo where mobileNo = ?", {"13800000000"}, "IX_CustomInfo_mobileNo"},
        {"select * from S_CustomInfo where CustomName = ? and ContactTel like ? escape '\\'", {"李", "%1234%"},
         "IX_CustomInfo_CustomName"},
        {"select customId from S_CustomInfo where CustomNo = ?", {"A0001"}, "IX_CustomInfo_CustomNo"},
        {"select count(*) from S_CustomInfo where CustomCompany = ? and coalesce(CustomName, '') <> ?", {"公司", "李"},
         "IX_CustomInfo_CustomCompany"},
        {"select CustomId from S_CustomInfo where ContactEmail = ? order by CustomId", {"a@b.cn"},
         "IX_CustomInfo_ContactEmail"},
        {"select count(*) from S_CustomInfo where curDate >= cdate(?) and curDate <= cdate(?)", {"2024-1-1", "2024-1-31"},
         "IX_CustomInfo_curDate"},
        {"select * from S_SaleMaster where customId = ?", {5}, "INDEX_THEMASTERCUSTOMID"},
        {"select * from S_SaleMaster where SaleDate >= ? and SaleDate < ? order by SaleDate desc",
         {"2024-01-01 00:00:00", "2024-02-01 00:00:00"}, "INDEX_THEMASTERSALEDATE"},
        {"select * from S_SaleMaster where SaleNo = ?", {"202401050001"}, "INDEX_THEMASTERSALENO"},
        {"select max(\"right\"(SaleNo, 4)) from S_SaleMaster where SaleNo like ?", {"20240105____"},
         "INDEX_THEMASTERSALENO"},
        {"select * from S_SaleSlave where SaleNo = ?", {"202401050001"}, "INDEX_THESLAVESALENO"},
        {"select sum(SaleSlaveAmount) from S_SaleSlave where GoodsLibId = ?", {7}, "INDEX_THESLAVESGOODSID"},
        {"select * from S_RECIEVELIST where SaleNo = ?", {"202401050001"}, "IX_RecieveList_SaleNo"},
        {"select max(\"right\"(BuyNo, 4)) from S_BuyMaster where BuyNo like ?", {"20240105____"}, "UQ_BuyMaster_BuyNo"},
        {"select * from S_BuySlave where BuyNo = ?", {"202401050001"}, "IX_BuySlave_BuyNo"},
        {"select sum(BUYPAYMONEY) from S_BUYPAYLIST where BUYNO = ?", {"202401050001"}, "IX_BuyPayList_BuyNo"},
        {"select * from S_GoodsLib where GoodsBar = ?", {"6901234567890"}, "IX_GoodsLib_GoodsBar"},
        {"select * from S_GoodsLib where GoodsNo = ?", {"A1"}, "IX_GoodsLib_GoodsNo"},
        {"select * from S_GoodsLib where GOODSPY = ?", {"HSJ"}, "IX_GoodsLib_GOODSPY"},
        {"select max(recNo) as maxNo from s_customHistory where recNo <> 'notice' and recNo <> 'remark'", {},
         "IX_CustomHistory_recNo"},
        {"select * from s_customHistory where recNo = 'notice' and customId = ?", {3}, "IX_CustomHistory_CustomId"},
        {"delete from events where userField0 = ? and userField1 = ?", {"2", "17"}, "IX_Events_UserField1"},
        {"delete from events where userField1 = ? and userField0 in ('4', '5')", {"17"}, "IX_Events_UserField1"},
        {"select AlarmAdvanceType, AlarmAdvance from Events where AlarmSet = 1 and (AlarmAdvanceType, AlarmAdvance) > (?, ?) "
         "order by AlarmAdvanceType, AlarmAdvance limit 1",
         {0, 15}, "IX_Events_Alarm"},
        {"select * from Events where AlarmSet = 1 and AlarmAdvanceType = ? and AlarmAdvance = ? and StartTime <= ? "
         "and ResourceID = ? and (SnoozeTime is null or SnoozeTime <= ?)",
         {0, 15, "2024-01-05 10:15:00", 1, "2024-01-05 10:00:00"}, "IX_Events_Alarm"},
        {"select count(*) from s_smsLog where mobileNo = ?", {"13800000000"}, "IX_smslog_MobileNo"},
        {"select count(*) from s_smsLog where CurTime >= ?", {"2024-01-05 00:00:00"}, "IX_smslog_CurTime"},
        {"select count(*) from Receive_Sms where mobileNo = ?", {"13800000000"}, "IX_receiveSms_MobileNo"},
        {"select count(*) from s_telRecord where customId = ?", {3}, "IX_telRecord_customId"},
        {"select * from S_MONEYLOG2 where CUSTOMID = ? order by LOGTIME", {3}, "IX_MoneyLog2_CustomId"},
        {"select sum(PayoutMoney) from s_payoutlist where SaleNo = ?", {"202401050001"}, "IX_PayoutList_SaleNo"},
        {"select count(*) from S_LoginToken where TokenHash = ? and User_Id = ? and PassTag = ?", {"ab", 2, "cd"},
         "UQ_LoginToken_TokenHash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // The values are bound for the plan too, so SQLite can take the LIKE patterns into account
        // when it chooses.
        QSqlQuery q = qv::db::run(db, QStringLiteral("explain query plan ") + QString::fromUtf8(c.sql), toVariants(c.params));
        QStringList plan;
        // Field 3 of a plan row is the readable description, such as "SEARCH ... USING INDEX name
        // (column=?)". A statement can give several rows, and the index may be named in any of
        // them.
        while (q.next())
            plan << q.value(3).toString();
        const QString joined = plan.join(QLatin1Char('\n'));
        // The name must be followed by a space or end the plan, so that an index whose name merely
        // begins with the expected one does not count. Leaving out the word before INDEX lets
        // "USING COVERING INDEX" match as well.
        EXPECT_TRUE(joined.contains(QStringLiteral("INDEX %1 ").arg(QString::fromUtf8(c.index))) ||
                    joined.endsWith(QStringLiteral("INDEX %1").arg(QString::fromUtf8(c.index))))
            << joined.toStdString();
    }
}
