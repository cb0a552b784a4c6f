// Reading rows straight from the SQLite handle: values in order, parameters bound
// by their type, failures as DbError after the rows before them, and no statement
// left open whatever happens.
#include "Db.h"
#include "TestKit.h"

#include <QSqlQuery>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

class ReadRows : public qvtest::ProgramFolderTest {
public:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        QString error;
        ASSERT_TRUE(qv::db::openFile(u"rows"_s, path(u"rows.db"_s), true, &error)) << error.toStdString();
        qv::db::run(db(), u"create table t (id INTEGER PRIMARY KEY, n INTEGER, d REAL, s TEXT)"_s);
        qv::db::run(db(), u"insert into t values (1, 7, 2.5, '王五'), (2, 5000000000, null, null), (3, -1, 0, '')"_s);
    }
    void TearDown() override
    {
        EXPECT_EQ(sqlite3_next_stmt(qv::db::rawHandle(db()), nullptr), nullptr) << "a statement was left open";
        QSqlDatabase::database(u"rows"_s, false).close();
        QSqlDatabase::removeDatabase(u"rows"_s);
        ProgramFolderTest::TearDown();
    }
    static QSqlDatabase db() { return QSqlDatabase::database(u"rows"_s, false); }
    static QStringList read(const QString& sql, const QVariantList& params = {})
    {
        QStringList out;
        qv::db::readRows(db(), sql, params, [&out](const qv::db::RowView& r) {
            out << u"%1|%2|%3|%4|%5"_s.arg(r.toInt(0))
                       .arg(r.toInt64(1))
                       .arg(r.toDouble(2))
                       .arg(r.isNull(3) ? u"NULL"_s : r.toString(3))
                       .arg(r.toString(3).isNull() ? u"null"_s : u"text"_s);
        });
        return out;
    }
};

TEST_F(ReadRows, GivesEveryRowInOrderWithItsValues)
{
    EXPECT_EQ(read(u"select id, n, d, s from t order by id"_s),
              (QStringList{u"1|7|2.5|王五|text"_s, u"2|5000000000|0|NULL|null"_s, u"3|-1|0||text"_s}));
    EXPECT_TRUE(read(u"select id, n, d, s from t where id > 9"_s).isEmpty());
}

TEST_F(ReadRows, AppendsTextsToOneBufferAsStored)
{
    // what a reader of many rows builds: the texts one after the other, a NULL adding
    // nothing, numbers as their text, Chinese decoded whole
    QString buffer = u"["_s;
    qv::db::readRows(db(), u"select s, n from t order by id"_s, {}, [&buffer](const qv::db::RowView& r) {
        r.appendText(0, buffer);
        buffer += u'/';
        r.appendText(1, buffer);
        buffer += u';';
    });
    EXPECT_EQ(buffer, u"[王五/7;/5000000000;/-1;"_s);
}

TEST_F(ReadRows, BindsEachParameterByItsType)
{
    struct Case {
        const char* name;
        QString where;
        QVariant param;
        QStringList ids;
    };
    const Case cases[] = {
        {"int", u"n = ?"_s, 7, {u"1"_s}},
        {"64-bit", u"n = ?"_s, qint64(5000000000), {u"2"_s}},
        {"double", u"d = ?"_s, 2.5, {u"1"_s}},
        {"bool", u"id = ?"_s, true, {u"1"_s}},
        {"Chinese text", u"s = ?"_s, u"王五"_s, {u"1"_s}},
        {"quote in text", u"s = ?"_s, u"a' or '1'='1"_s, {}},
        {"null", u"s is ?"_s, QVariant(), {u"2"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ids;
        qv::db::readRows(db(), u"select id from t where "_s + c.where + u" order by id"_s, {c.param},
                         [&ids](const qv::db::RowView& r) { ids << r.toString(0); });
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(ReadRows, FailuresAreDbErrorsAfterTheRowsBeforeThem)
{
    // a statement that cannot be prepared names itself
    try {
        read(u"select id from no_such_table"_s);
        ADD_FAILURE() << "no error";
    } catch (const qv::db::DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_ERROR);
        EXPECT_EQ(e.statement(), u"select id from no_such_table"_s);
        EXPECT_TRUE(e.text().contains(u"no_such_table"_s)) << e.text().toStdString();
    }
    // too few or too many parameters never run with what happens to be bound
    EXPECT_THROW(read(u"select id, n, d, s from t where id = ?"_s), qv::db::DbError);
    EXPECT_THROW(read(u"select id, n, d, s from t"_s, {1}), qv::db::DbError);

    // a step failing on the third row: the first two were handed on
    int seen = 0;
    try {
        qv::db::readRows(db(),
                         u"select case when id = 3 then abs(-9223372036854775807 - 1) else id end from t order by id"_s,
                         {}, [&seen](const qv::db::RowView&) { ++seen; });
        ADD_FAILURE() << "no error";
    } catch (const qv::db::DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_ERROR);
        EXPECT_TRUE(e.text().contains(u"overflow"_s)) << e.text().toStdString();
    }
    EXPECT_EQ(seen, 2);
}

TEST_F(ReadRows, AnExceptionFromTheCallbackLeavesNoStatementOpen)
{
    EXPECT_THROW(qv::db::readRows(db(), u"select id from t"_s, {},
                                  [](const qv::db::RowView&) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    // the connection is free for a write at once
    qv::db::Transaction t(db());
    qv::db::run(db(), u"delete from t"_s);
    t.commit();
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from t"_s).toInt(), 0);
}

} // namespace
