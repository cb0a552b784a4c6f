/*
 * Builds the statements for temporary tables that shadow tables of the file, and makes, drops or
 * finds such tables on one connection. The statement texts are shared by all threads in a cache,
 * filled either ahead by prepareOwnTables or at the first createOwnTable for that name.
 * Registering a name only feeds prepareOwnTables; it makes no table.
 */
#include "ConnectionTables.h"

#include "Db.h"
#include "SchemaDef.h"
#include "Statement.h"

#include <QHash>
#include <QMutex>
#include <QSqlQuery>

namespace qv {

namespace {
const db::Statement kHasOwnTable{"connectionTables.hasOwn",
                                 u"select count(*) from sqlite_temp_master where type = 'table' and name = ?"};

// The statement that makes a connection's own table, worked out once per table
// (connections of every thread make theirs); empty when the schema has no such table.
QString ownTableSql(const QString& table)
{
    static QMutex mutex;
    static QHash<QString, QString> made;
    // Held while the statement is worked out as well, so a second thread asking for the same table
    // waits and finds it made.
    const QMutexLocker lock(&mutex);
    if (const auto it = made.constFind(table); it != made.cend())
        return *it;
    QString sql;
    if (const std::optional<schema::Table> t = schema::programTable(table)) {
        sql = schema::createTableSql(*t);
        // Swaps the leading words only, so the text from createTableSql has to begin with exactly
        // "CREATE TABLE".
        sql.replace(0, QStringLiteral("CREATE TABLE").size(), QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS"));
    }
    // An unknown table is kept too, as an empty text, and the schema is not searched for it again.
    made.insert(table, sql);
    return sql;
}

QMutex& registryLock()
{
    static QMutex m;
    return m;
}

QStringList& registered()
{
    // A static inside a function is built at its first use, so names can be registered while other
    // static objects are still being initialised.
    static QStringList names;
    return names;
}

} // namespace

bool registerOwnTable(const QString& table)
{
    const QMutexLocker lock(&registryLock());
    registered() << table;
    return true;
}

void prepareOwnTables()
{
    QStringList names;
    {
        // Only the copy is made under this lock; registering need not wait for the slower work
        // below.
        const QMutexLocker lock(&registryLock());
        names = registered();
    }
    for (const QString& t : names)
        (void)ownTableSql(t);
}

void createOwnTable(const QSqlDatabase& db, const QString& table)
{
    const QString sql = ownTableSql(table);
    if (sql.isEmpty())
        return;
    QSqlQuery q(db);
    q.exec(sql);
}

void dropOwnTable(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    // The temp prefix matters: without it the drop would reach the file's table when the
    // connection has none of its own.
    q.exec(QStringLiteral("DROP TABLE IF EXISTS temp.\"%1\"").arg(table));
}

bool hasOwnTable(const QSqlDatabase& db, const QString& table)
{
    return db::scalar(db, kHasOwnTable, {table}).toInt() > 0;
}

} // namespace qv
