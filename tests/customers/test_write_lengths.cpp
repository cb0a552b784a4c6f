// The database layer holds every write to the declared text lengths (qv_ColumnSize): a
// text past its column's length is refused before it is stored, the rows stay as they
// were, and a text an older version stored longer stays whole when the row is written
// again. An UPDATE is refused whatever wrote it (a rule's statement, an expression, a
// query prepared by hand, a statement on the bare SQLite handle); an INSERT's bound texts
// by the layer's own runners (run(), RawStatement and the loops' checkTextLengths).
#include "DatabaseTest.h"
#include "Db.h"
#include "DirectoryRules.h"
#include "RawStatement.h"
#include "Savepoint.h"
#include "SecondCounter.h"
#include "WriteLengths.h"

#include <QSqlQuery>

#include <optional>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// ---- where a statement's parameters go ----

struct ShapeCase {
    const char* sql;
    bool isWrite;
    bool isUpdate;
    const char* table;
    std::vector<std::pair<int, const char*>> places; // parameter, column ("" : by place)
    std::optional<const char*> where;
};

TEST(WriteShape, EachParameterIsTakenForTheColumnItIsWrittenTo)
{
    const ShapeCase cases[] = {
        {"select nodeName from S_ClassType where ClassId = ?", false, false, "", {}, std::nullopt},
        {"insert into S_ClassType (prentId, nodeName) values (?, ?)", true, false, "S_ClassType",
         {{1, "prentId"}, {2, "nodeName"}}, std::nullopt},
        {"INSERT OR REPLACE INTO main.\"S_ChatType\" ([parentId], `nodeName`) VALUES (?1, ?2)", true, false,
         "S_ChatType", {{1, "parentId"}, {2, "nodeName"}}, std::nullopt},
        // a value made of an expression is no parameter's alone; a literal takes none
        {"insert into t (a, b, c) values ('x''y', upper(?), ?) -- the rest", true, false, "t", {{2, "c"}},
         std::nullopt},
        {"insert into t values (?, 3, ?), (?, 4, ?)", true, false, "t", {{1, ""}, {2, ""}, {3, ""}, {4, ""}},
         std::nullopt},
        {"insert into t (a, b) select ?, name from u where id = ?", true, false, "t", {{1, "a"}}, std::nullopt},
        {"update S_ClassType set nodeName = ? where ClassId = ?", true, true, "S_ClassType", {{1, "nodeName"}},
         "ClassId = ?"},
        {"update t set a = ?, b = b || ?, c = ? /* note */ where x = ? and y in (?, ?) order by z limit 1", true,
         true, "t", {{1, "a"}, {3, "c"}}, "x = ? and y in (?, ?)"},
        {"update t set a = :a where id = :id", true, true, "t", {{1, "a"}}, std::nullopt}, // named: not asked
        {"update t set a = ?", true, true, "t", {{1, "a"}}, ""},
        {"with x as (select 1) insert into t (a) values (?)", false, false, "", {}, std::nullopt},
        {"delete from t where a = ?", false, false, "", {}, std::nullopt},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto shape = qv::db::writeShape(QString::fromUtf8(c.sql));
        ASSERT_EQ(shape.has_value(), c.isWrite);
        if (!shape)
            continue;
        EXPECT_EQ(shape->isUpdate, c.isUpdate);
        EXPECT_EQ(shape->table, QString::fromUtf8(c.table));
        std::vector<std::pair<int, QString>> got;
        for (const auto& s : shape->places)
            got.emplace_back(s.param, s.column);
        std::vector<std::pair<int, QString>> want;
        for (const auto& [p, col] : c.places)
            want.emplace_back(p, QString::fromUtf8(col));
        EXPECT_EQ(got, want);
        if (c.isUpdate) {
            ASSERT_EQ(shape->where.has_value(), c.where.has_value());
            if (c.where) {
                EXPECT_EQ(*shape->where, QString::fromUtf8(*c.where));
            }
        }
    }
}

// Runs a statement on the bare SQLite handle, as code that no part of the layer wraps
// would: a refusal SQLite reports at once (a trigger's, or the commit hook's of a
// statement that is its own transaction) is thrown as the layer would throw it.
void runOnBareHandle(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    sqlite3* h = qv::db::rawHandle(db);
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    ASSERT_EQ(sqlite3_prepare_v2(h, text.constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        if (v.typeId() == QMetaType::Int)
            sqlite3_bind_int(st, i + 1, v.toInt());
        else
            sqlite3_bind_text(st, i + 1, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(st);
    const int code = sqlite3_extended_errcode(h);
    const QString message = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE)
        return; // in a transaction: its commit is refused
    if (const auto past = qv::db::textPastColumn(message))
        throw qv::db::TooLongError(*past);
    if (code != SQLITE_CONSTRAINT_COMMITHOOK)
        throw qv::db::DbError(message, qv::db::DbError::Kind::Statement, code, sql);
    const qv::db::InsertRefusals* refusals = qv::db::insertRefusalsOf(h);
    ASSERT_TRUE(refusals && refusals->last);
    throw qv::db::TooLongError(*refusals->last);
}

void runPreparedByHand(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare(sql));
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec())
        throw qv::db::DbError::fromQuery(q, sql);
}

// ---- the layer on the program's database ----

class WriteLengthsTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    static QString text(int n) { return QString(n, u'名'); }
    void insertedPastItsLengthEveryWay(const QString& table, const QString& column, int limit);
};

// A row of the table whose sized column is one past its length (its other columns that
// need a value given one), written where the layer sees no bound text: by a query
// prepared by hand and on the bare handle, each its own transaction; by an INSERT ...
// SELECT through run() and an INSERT OR REPLACE on the bare handle, in a transaction.
// Each is refused naming the column, and nothing is stored.
void WriteLengthsTest::insertedPastItsLengthEveryWay(const QString& table, const QString& column, int limit)
{
    QStringList columns{u'"' + column + u'"'};
    QStringList values{u"?"_s};
    QSqlQuery info(db());
    ASSERT_TRUE(info.exec(u"select name, type from pragma_table_info('%1') where \"notnull\" and dflt_value is null "
                          u"and pk = 0 and name <> '%2' collate nocase"_s.arg(table, column)));
    while (info.next()) {
        columns << u'"' + info.value(0).toString() + u'"';
        values << (info.value(1).toString().contains(u"INT"_s, Qt::CaseInsensitive) ? u"1"_s : u"'1'"_s);
    }
    const QString into = u"\"%1\" (%2)"_s.arg(table, columns.join(u", "_s));
    const QString insert = u"insert into %1 values (%2)"_s.arg(into, values.join(u", "_s));
    const QString select = u"insert into %1 select %2"_s.arg(into, values.join(u", "_s)).replace(u"select ?"_s, u"select ? || ''"_s);
    const QString replace = u"insert or replace into %1 values (%2)"_s.arg(into, values.join(u", "_s));
    enum class Through { Run, PreparedQuery, BareHandle };
    const struct {
        const char* what;
        Through through;
        QString sql;
        bool inTransaction;
    } ways[] = {
        {"prepared by hand", Through::PreparedQuery, insert, false},
        {"on the bare handle", Through::BareHandle, insert, false},
        {"an insert of a select, in a transaction", Through::Run, select, true},
        {"an insert or replace on the bare handle, in a transaction", Through::BareHandle, replace, true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const QString before = qvtest::dumpOf(db());
        std::optional<qv::db::TooLongError> refused;
        try {
            std::optional<qv::db::Transaction> work;
            if (way.inTransaction)
                work.emplace(db());
            if (way.through == Through::Run)
                qv::db::run(db(), way.sql, {text(limit + 1)});
            else if (way.through == Through::PreparedQuery)
                runPreparedByHand(db(), way.sql, {text(limit + 1)});
            else
                runOnBareHandle(db(), way.sql, {text(limit + 1)});
            if (work)
                work->commit();
        } catch (const qv::db::TooLongError& e) {
            refused = e;
        } catch (const qv::db::DbError& e) {
            ADD_FAILURE() << "refused for another reason: " << e.text().toStdString();
        }
        ASSERT_TRUE(refused) << "stored past its length";
        EXPECT_EQ(refused->table().compare(table, Qt::CaseInsensitive), 0);
        EXPECT_EQ(refused->column().compare(column, Qt::CaseInsensitive), 0);
        EXPECT_EQ(refused->limit(), limit);
        EXPECT_EQ(refused->length(), limit + 1);
        EXPECT_EQ(qvtest::dumpOf(db()), before);
    }
}

// Every table with declared text lengths: a row written through the layer with each
// sized column one past its length is refused and writes nothing; at its length it
// is stored whole.
TEST_F(WriteLengthsTest, EveryDeclaredLengthOfEveryTableIsHeldTo)
{
    QSqlQuery sizes(db());
    ASSERT_TRUE(sizes.exec(u"select TableName, ColumnName, MaxLength from qv_ColumnSize order by 1, 2"_s));
    int tables = 0;
    QString last;
    QString lastAskedEveryWay;
    while (sizes.next()) {
        const QString table = sizes.value(0).toString();
        const QString column = sizes.value(1).toString();
        const int limit = sizes.value(2).toInt();
        SCOPED_TRACE((table + u'.' + column).toStdString());
        if (table != last)
            ++tables;
        last = table;
        const QString insert = u"insert into \"%1\" (\"%2\") values (?)"_s.arg(table, column);
        const int before = qv::db::scalar(db(), u"select count(*) from \"%1\""_s.arg(table)).toInt();
        try {
            qv::db::run(db(), insert, {text(limit + 1)});
            ADD_FAILURE() << "stored past its length";
        } catch (const qv::db::TooLongError& e) {
            EXPECT_EQ(e.limit(), limit);
            EXPECT_EQ(e.length(), limit + 1);
            EXPECT_EQ(e.column().compare(column, Qt::CaseInsensitive), 0);
            EXPECT_TRUE(e.text().contains(QString::number(limit))) << e.text().toStdString();
        } catch (const qv::db::DbError& e) {
            ADD_FAILURE() << "refused by SQLite, not the layer: " << e.text().toStdString();
        }
        EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from \"%1\""_s.arg(table)).toInt(), before);
        // at its length: stored whole (a table whose other columns need a value refuses
        // the row for them, never for this text)
        try {
            qv::db::run(db(), u"savepoint atLength"_s);
            qv::db::run(db(), insert, {text(limit)});
            EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from \"%1\" where length(\"%2\") = ?"_s.arg(table, column),
                                     {limit})
                          .toInt(),
                      1);
            // made longer by an UPDATE's expression: refused by the table's trigger
            EXPECT_THROW(qv::db::run(db(), u"update \"%1\" set \"%2\" = \"%2\" || ? where rowid = last_insert_rowid()"_s
                                               .arg(table, column),
                                     {u"名"_s}),
                         qv::db::TooLongError);
        } catch (const qv::db::TooLongError& e) {
            ADD_FAILURE() << e.text().toStdString();
        } catch (const qv::db::DbError&) {
        }
        qv::db::run(db(), u"rollback to atLength"_s);
        qv::db::run(db(), u"release atLength"_s);
        if (table != lastAskedEveryWay) {
            lastAskedEveryWay = table;
            insertedPastItsLengthEveryWay(table, column, limit);
        }
    }
    EXPECT_GE(tables, 30);
}

TEST_F(WriteLengthsTest, AChangedTextIsRefusedAndATextStoredLongerStaysWhole)
{
    const int id = qv::customers::addDirectory(db(), std::nullopt, u"大客户"_s);
    // the directory rules: a rename or a new directory past 50 characters is refused
    EXPECT_THROW(qv::customers::renameDirectory(db(), id, text(51)), qv::db::TooLongError);
    EXPECT_THROW(qv::customers::addDirectory(db(), std::nullopt, text(51)), qv::db::TooLongError);
    EXPECT_EQ(qv::customers::directoryName(db(), id), u"大客户"_s);
    qv::customers::renameDirectory(db(), id, text(50));
    EXPECT_EQ(qv::customers::directoryName(db(), id), text(50));

    // a row an older version wrote longer (no layer between it and the file)
    ASSERT_EQ(qvtest::writeAsOlderVersion(db(), u"update S_ClassType set nodeName = ? where ClassId = ?"_s, {text(80), id}),
              QString());
    EXPECT_EQ(qv::customers::directoryName(db(), id), text(80)); // shown whole
    // written back as it is, and its other columns changed: it stays whole
    EXPECT_NO_THROW(qv::customers::renameDirectory(db(), id, text(80)));
    EXPECT_NO_THROW(qv::db::run(db(), u"update S_ClassType set prentId = ? where ClassId = ?"_s, {0, id}));
    EXPECT_EQ(qv::customers::directoryName(db(), id), text(80));
    // changed, though still longer than the column: refused
    EXPECT_THROW(qv::customers::renameDirectory(db(), id, text(79)), qv::db::TooLongError);
    EXPECT_EQ(qv::customers::directoryName(db(), id), text(80));
}

TEST_F(WriteLengthsTest, ALoopsRawStatementIsHeldToo)
{
    qv::db::Transaction t(db());
    qv::db::RawStatement add(db(), u"insert into S_ClassType (prentId, nodeName) values (?, ?)"_s);
    add.bindInt64(1, 0);
    add.bindText(2, text(50));
    add.step();
    add.reset();
    add.bindInt64(1, 0);
    EXPECT_THROW(add.bindText(2, text(51)), qv::db::TooLongError);
    const QByteArray utf8 = text(51).toUtf8();
    EXPECT_THROW(add.bindUtf8(2, utf8.constData(), utf8.size()), qv::db::TooLongError);
    // a number is stored in a text column as its text, and counted so
    qv::db::RawStatement person(db(), u"insert into S_CustomInfo (CustomName, CustomAge) values (?, ?)"_s);
    person.bindText(1, u"张三"_s);
    EXPECT_THROW(person.bindInt64(2, 123456), qv::db::TooLongError);
    EXPECT_THROW(person.bindDouble(2, 1234.5), qv::db::TooLongError); // "1234.5"
    person.bindInt64(2, 35);
    person.step();
    person.reset();
    t.commit();
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_ClassType where length(nodeName) > 50"_s).toInt(), 0);
    // a value the statement makes itself is counted by SQLite as the row goes in: the
    // step refuses it, and its transaction stores nothing
    const int before = qv::db::scalar(db(), u"select count(*) from S_ClassType"_s).toInt();
    {
        qv::db::Transaction work(db());
        qv::db::RawStatement joined(db(), u"insert into S_ClassType (prentId, nodeName) values (0, ? || ?)"_s);
        joined.bindText(1, text(30));
        joined.bindText(2, text(20));
        joined.step();
        joined.reset();
        joined.bindText(1, text(30));
        joined.bindText(2, text(21));
        EXPECT_THROW(joined.step(), qv::db::TooLongError);
    }
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_ClassType"_s).toInt(), before);
}

// The statements whose every sized value the layer checks as it is bound, whose rows the
// pre-update hook then leaves alone: only an INSERT ... VALUES of parameters standing alone
// in each sized column.
TEST_F(WriteLengthsTest, OnlyAnInsertOfCheckedParametersIsLeftToTheLayer)
{
    sqlite3* h = qv::db::rawHandle(db());
    const struct {
        const char* sql;
        bool checked;
    } cases[] = {
        {"insert into S_ClassType (prentId, nodeName) values (?, ?)", true},
        {"insert or fail into S_ClassType (prentId, nodeName) values (0, ?), (1, ?)", true},
        {"insert into S_ClassType (nodeName, prentId) values (?, abs(?))", true},
        {"insert into S_ClassType (prentId, nodeName) values (0, ? || ?)", false},
        {"insert into S_ClassType (prentId, nodeName) values (0, 'x')", false},
        {"insert into S_ClassType (prentId, nodeName) select 0, ?", false},
        {"insert into S_ClassType default values", false},
        {"update S_ClassType set nodeName = ? where ClassId = ?", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(qv::db::checkedBeforeItRuns(h, QString::fromUtf8(c.sql)), c.checked);
    }
}

// However a statement makes the text: an UPDATE's expression of the stored text and a
// bound one, a function's result, an upsert's update, the second row of two; an INSERT's
// bound text, an INSERT ... SELECT, an INSERT OR REPLACE, an upsert's insert; through
// run(), a query prepared by hand, or the bare SQLite handle that no code of the layer
// wraps. Each is refused naming the column, and nothing past its length is stored, in a
// transaction or not. What the refusal does to its transaction: a text the layer sees
// bound, or an UPDATE's (its trigger), refuses the statement alone, and the transaction
// goes on to store the rest; an INSERT's text SQLite alone sees dooms the transaction,
// whose commit stores nothing.
TEST_F(WriteLengthsTest, EveryWayOfWritingAnOverlongTextIsRefused)
{
    const int id = qv::customers::addDirectory(db(), std::nullopt, text(30));
    const int other = qv::customers::addDirectory(db(), std::nullopt, text(5));
    enum class Through { Run, PreparedQuery, BareHandle };
    enum class Refused { Statement, Transaction };
    struct Case {
        const char* what;
        Through through;
        QString sql;
        QVariantList params;
        Refused refused = Refused::Statement;
    };
    const QString concatenate = u"update S_ClassType set nodeName = nodeName || ? where ClassId = ?"_s;
    const QString bothRows = u"update S_ClassType set nodeName = nodeName || ? where ClassId in (?, ?)"_s;
    const QString insert = u"insert into S_ClassType (prentId, nodeName) values (0, ?)"_s;
    const QString insertSelect =
        u"insert into S_ClassType (prentId, nodeName) select 0, nodeName || ? from S_ClassType where ClassId = ?"_s;
    const QString replace = u"insert or replace into S_ClassType (ClassId, prentId, nodeName) values (?, 0, ?)"_s;
    const QString upsertInsert = u"insert into S_ClassType (prentId, nodeName) values (0, ?) "
                                 u"on conflict (ClassId) do update set nodeName = excluded.nodeName"_s;
    const Case cases[] = {
        {"concatenation", Through::Run, concatenate, {text(21), id}},
        {"concatenation, prepared by hand", Through::PreparedQuery, concatenate, {text(21), id}},
        {"concatenation, on the bare handle", Through::BareHandle, concatenate, {text(21), id}},
        {"the second row of two", Through::Run, bothRows, {text(21), other, id}},
        {"the second row of two, on the bare handle", Through::BareHandle, bothRows, {text(21), other, id}},
        {"a function's result", Through::Run,
         u"update S_ClassType set nodeName = replace(nodeName, ?, ?) where ClassId = ?"_s, {u"名"_s, u"名字"_s, id}},
        {"a bound text, prepared by hand", Through::PreparedQuery,
         u"update S_ClassType set nodeName = ? where ClassId = ?"_s, {text(51), id}},
        {"an upsert's update", Through::Run,
         u"insert into S_ClassType (ClassId, prentId, nodeName) values (?, 0, 'x') "
         u"on conflict (ClassId) do update set nodeName = excluded.nodeName || ?"_s,
         {id, text(51)}},
        {"an insert's second row", Through::Run, u"insert into S_ClassType (prentId, nodeName) values (0, ?), (0, ?)"_s,
         {text(5), text(51)}},
        {"an insert", Through::Run, insert, {text(51)}},
        {"an insert, prepared by hand", Through::PreparedQuery, insert, {text(51)}, Refused::Transaction},
        {"an insert, on the bare handle", Through::BareHandle, insert, {text(51)}, Refused::Transaction},
        {"an insert's second row, on the bare handle", Through::BareHandle,
         u"insert into S_ClassType (prentId, nodeName) values (0, ?), (0, ?)"_s, {text(5), text(51)},
         Refused::Transaction},
        {"an insert of a select", Through::Run, insertSelect, {text(21), id}, Refused::Transaction},
        {"an insert of a select, prepared by hand", Through::PreparedQuery, insertSelect, {text(21), id},
         Refused::Transaction},
        {"an insert of a select, on the bare handle", Through::BareHandle, insertSelect, {text(21), id},
         Refused::Transaction},
        {"an insert or replace", Through::Run, replace, {id, text(51)}},
        {"an insert or replace, prepared by hand", Through::PreparedQuery, replace, {id, text(51)},
         Refused::Transaction},
        {"an insert or replace, on the bare handle", Through::BareHandle, replace, {id, text(51)},
         Refused::Transaction},
        {"an upsert's insert", Through::Run, upsertInsert, {text(51)}},
        {"an upsert's insert, prepared by hand", Through::PreparedQuery, upsertInsert, {text(51)},
         Refused::Transaction},
        {"an upsert's insert, on the bare handle", Through::BareHandle, upsertInsert, {text(51)},
         Refused::Transaction},
    };
    for (const bool inTransaction : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inTransaction ? ", in a transaction" : ""));
            const QString before = qvtest::dumpOf(db());
            std::optional<qv::db::Transaction> work;
            if (inTransaction) {
                work.emplace(db());
                qv::customers::renameDirectory(db(), other, text(6)); // the rest of the transaction
            }
            std::optional<qv::db::TooLongError> refused;
            try {
                switch (c.through) {
                case Through::Run:
                    qv::db::run(db(), c.sql, c.params);
                    break;
                case Through::PreparedQuery:
                    runPreparedByHand(db(), c.sql, c.params);
                    break;
                case Through::BareHandle:
                    runOnBareHandle(db(), c.sql, c.params);
                    break;
                }
            } catch (const qv::db::TooLongError& e) {
                refused = e;
            }
            bool commitRefused = false;
            if (work) {
                try {
                    work->commit();
                } catch (const qv::db::TooLongError& e) {
                    commitRefused = true;
                    if (!refused)
                        refused = e;
                }
                EXPECT_EQ(commitRefused, c.refused == Refused::Transaction);
            }
            ASSERT_TRUE(refused) << "stored past its length";
            EXPECT_EQ(refused->table().compare(u"S_ClassType"_s, Qt::CaseInsensitive), 0);
            EXPECT_EQ(refused->column(), u"nodeName"_s);
            EXPECT_EQ(refused->limit(), 50);
            EXPECT_GT(refused->length(), 50);
            EXPECT_EQ(refused->textNaming(u"目录名称"_s),
                      u"字段 目录名称 的内容太长：最多 50 个字符，输入了 %1 个字符。"_s.arg(refused->length()));
            if (inTransaction && c.refused == Refused::Statement) {
                EXPECT_EQ(qv::customers::directoryName(db(), other), text(6));
                qv::customers::renameDirectory(db(), other, text(5));
            }
            EXPECT_EQ(qvtest::dumpOf(db()), before);
            // the connection writes on as before
            qv::customers::renameDirectory(db(), other, text(7));
            EXPECT_EQ(qv::customers::directoryName(db(), other), text(7));
            qv::customers::renameDirectory(db(), other, text(5));
        }
    // the same statements within the length are stored
    qv::db::run(db(), concatenate, {text(20), id});
    EXPECT_EQ(qv::customers::directoryName(db(), id), text(50));
    runOnBareHandle(db(), insertSelect, {QString(), id});
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_ClassType where nodeName = ?"_s, {text(50)}).toInt(), 2);
}

// A row past its column taken back by a ROLLBACK TO its savepoint, or undone with its
// statement, no longer holds its transaction back; one written before the savepoint
// still does.
TEST_F(WriteLengthsTest, ARowPastItsColumnTakenBackLetsItsTransactionCommit)
{
    const int id = qv::customers::addDirectory(db(), std::nullopt, text(30));
    const QString insertSelect =
        u"insert into S_ClassType (prentId, nodeName) select 0, nodeName || ? from S_ClassType where ClassId = ?"_s;
    {
        qv::db::Transaction work(db());
        {
            qv::db::Savepoint part(db());
            EXPECT_THROW(qv::db::run(db(), insertSelect, {text(21), id}), qv::db::TooLongError);
        } // rolled back to
        qv::customers::renameDirectory(db(), id, text(31));
        EXPECT_NO_THROW(work.commit());
    }
    EXPECT_EQ(qv::customers::directoryName(db(), id), text(31));
    {
        // undone with its statement: the second row breaks the primary key
        qv::db::Transaction work(db());
        EXPECT_THROW(runOnBareHandle(db(),
                                     u"insert into S_ClassType (ClassId, prentId, nodeName) select null, 0, nodeName || ? "
                                     u"from S_ClassType where ClassId = ? union all select ?, 0, 'x'"_s,
                                     {text(21), id, id}),
                     qv::db::DbError);
        qv::customers::renameDirectory(db(), id, text(32));
        EXPECT_NO_THROW(work.commit());
    }
    EXPECT_EQ(qv::customers::directoryName(db(), id), text(32));
    {
        qv::db::Transaction work(db());
        runOnBareHandle(db(), insertSelect, {text(21), id});
        {
            qv::db::Savepoint part(db());
            qv::customers::renameDirectory(db(), id, text(33));
        }
        EXPECT_THROW(work.commit(), qv::db::TooLongError);
    }
    EXPECT_EQ(qv::customers::directoryName(db(), id), text(32));
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_ClassType where length(nodeName) > 50"_s).toInt(), 0);
}

// A length counts UTF-16 units, as the boxes do: a character outside the Basic
// Multilingual Plane counts two.
TEST_F(WriteLengthsTest, ALengthCountsAsTheBoxesCount)
{
    const QString face = QString::fromUcs4(U"\U0001F600");
    ASSERT_EQ(face.size(), 2);
    const int id = qv::customers::addDirectory(db(), std::nullopt, face.repeated(25));
    EXPECT_EQ(qv::customers::directoryName(db(), id), face.repeated(25));
    try {
        qv::customers::renameDirectory(db(), id, face.repeated(25) + u'名');
        ADD_FAILURE() << "stored 51 units";
    } catch (const qv::db::TooLongError& e) {
        EXPECT_EQ(e.length(), 51);
    }
    EXPECT_EQ(qv::customers::directoryName(db(), id), face.repeated(25));
    // a number written into a text column is stored as its text, and counted as such
    qv::db::run(db(), u"insert into S_CustomInfo (CustomName, CustomAge) values (?, ?)"_s, {u"张三"_s, u"35"_s});
    EXPECT_THROW(qv::db::run(db(), u"update S_CustomInfo set CustomAge = ?"_s, {123456}), qv::db::TooLongError);
}

TEST_F(WriteLengthsTest, AnEditedLengthHoldsFromTheNextWrite)
{
    const int id = qv::customers::addDirectory(db(), std::nullopt, u"大客户"_s);
    qv::customers::renameDirectory(db(), id, text(30)); // the shape and length now known
    qv::db::run(db(), u"update qv_ColumnSize set MaxLength = 20 where TableName = 'S_ClassType' "
                      u"and ColumnName = 'nodeName'"_s);
    EXPECT_THROW(qv::customers::renameDirectory(db(), id, text(21)), qv::db::TooLongError);
    qv::customers::renameDirectory(db(), id, text(20));
    EXPECT_EQ(qv::customers::directoryName(db(), id), text(20));
}

} // namespace
