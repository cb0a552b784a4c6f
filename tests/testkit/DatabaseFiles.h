#pragma once
// Database files as other programs leave them: statements run on a file as another
// tool would, its bytes, and a database of an older schema version as a shop of an
// older program has it. For test programs that link the schema library.
#include "Db.h"
#include "SchemaDef.h"
#include "Upgrade.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace qvtest {

// Runs statements on a database file as another program would.
inline void onFile(const QString& file, const char* sql)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &h), SQLITE_OK);
    const int rc = sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

// The file's bytes, empty when it cannot be read.
inline QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString schemaDataFile(const QString& name)
{
    const QString here = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../schema/data/") + name;
    if (QFileInfo::exists(here))
        return here;
    return qEnvironmentVariable("QUORVIA_SOURCE_DIR") + QStringLiteral("/tests/schema/data/") + name;
}

// A database of the schema of version 3.0 (tests/schema/data) brought up the chain:
// makes file (which must not exist) at the version ("3.0" ... "4.2").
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
