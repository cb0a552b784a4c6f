#pragma once
// A database of an older schema version, as a shop of an older program has it: the
// schema of version 3.0 (tests/schema/data) brought up the chain to the version
// asked for. For test programs that link the schema library.
#include "Db.h"
#include "SchemaDef.h"
#include "Upgrade.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <sqlite3.h>

namespace qvtest {

inline QString schemaDataFile(const QString& name)
{
    const QString here = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../schema/data/") + name;
    if (QFileInfo::exists(here))
        return here;
    return qEnvironmentVariable("QUORVIA_SOURCE_DIR") + QStringLiteral("/tests/schema/data/") + name;
}

// Makes file (which must not exist) at the version ("3.0" ... "4.2").
inline void makeOldDatabase(const QString& file, const QString& version)
{
    qv::schema::Schema s;
    QString error;
    ASSERT_TRUE(qv::schema::loadFiles({schemaDataFile(QStringLiteral("v30.tables")),
                                       schemaDataFile(QStringLiteral("v30.rows.sql"))},
                                      s, &error))
        << error.toStdString();
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &h), SQLITE_OK);
    EXPECT_TRUE(qv::schema::createDatabase(h, s, &error)) << error.toStdString();
    sqlite3_exec(h, "DROP TABLE qv_ColumnSize", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    if (version == QStringLiteral("3.0"))
        return;
    const QString name = QStringLiteral("qvtest_old");
    QString why;
    ASSERT_TRUE(qv::db::openExisting(name, file, &why)) << why.toStdString();
    {
        qv::schema::UpgradeOptions o;
        o.stopAtVersion = version;
        o.programFolder = QFileInfo(file).absolutePath() + QLatin1Char('/');
        const auto r = qv::schema::upgradeDatabase(QSqlDatabase::database(name, false), o);
        EXPECT_EQ(r.version, version);
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

} // namespace qvtest
