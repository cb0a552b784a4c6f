#include "ConnectionTables.h"

#include "Db.h"
#include "SchemaDef.h"
#include "Statement.h"

#include <QSqlQuery>

namespace qv {

namespace {
const db::Statement kHasOwnTable{"connectionTables.hasOwn",
                                 u"select count(*) from sqlite_temp_master where type = 'table' and name = ?"};
}

void createOwnTable(const QSqlDatabase& db, const QString& table)
{
    const std::optional<schema::Table> t = schema::programTable(table);
    if (!t)
        return;
    QString sql = schema::createTableSql(*t);
    sql.replace(0, QStringLiteral("CREATE TABLE").size(), QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS"));
    QSqlQuery q(db);
    q.exec(sql);
}

void dropOwnTable(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("DROP TABLE IF EXISTS temp.\"%1\"").arg(table));
}

bool hasOwnTable(const QSqlDatabase& db, const QString& table)
{
    return db::scalar(db, kHasOwnTable, {table}).toInt() > 0;
}

} // namespace qv
