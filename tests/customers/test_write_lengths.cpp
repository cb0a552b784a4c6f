// The database layer holds every write to the declared text lengths (qv_ColumnSize):
// a text past its column's length is refused before the statement runs, whatever
// wrote it (a rule's statement, a loop's raw statement), the row stays as it was, and
// a text an older version stored longer stays whole when the row is written again.
#include "DatabaseTest.h"
#include "Db.h"
#include "DirectoryRules.h"
#include "RawStatement.h"
#include "WriteLengths.h"

#include <QSqlQuery>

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

// ---- the layer on the program's database ----

class WriteLengthsTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    static QString text(int n) { return QString(n, u'名'); }
};

// Every table with declared text lengths: a row written through the layer with each
// sized column one past its length is refused and writes nothing; at its length it
// is stored whole.
TEST_F(WriteLengthsTest, EveryDeclaredLengthOfEveryTableIsHeldTo)
{
    QSqlQuery sizes(db());
    ASSERT_TRUE(sizes.exec(u"select TableName, ColumnName, MaxLength from qv_ColumnSize order by 1, 2"_s));
    int tables = 0;
    QString last;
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
        } catch (const qv::db::TooLongError& e) {
            ADD_FAILURE() << e.text().toStdString();
        } catch (const qv::db::DbError&) {
        }
        qv::db::run(db(), u"rollback to atLength"_s);
        qv::db::run(db(), u"release atLength"_s);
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
    QSqlQuery raw(db());
    ASSERT_TRUE(raw.exec(u"update S_ClassType set nodeName = '%1' where ClassId = %2"_s.arg(text(80)).arg(id)));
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
    t.commit();
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_ClassType where length(nodeName) > 50"_s).toInt(), 0);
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
