// Makes the template database from the table definitions and required rows.
// usage: qv_mkschema <out.emp> <file.tables|file.rows.sql>...
#include "SchemaDef.h"

#include <QFile>
#include <QString>
#include <cstdio>
#include <sqlite3.h>

using namespace qv::schema;

static bool exec(sqlite3* db, const QString& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "mkschema: %s\n  in: %s\n", err ? err : "?", sql.toUtf8().constData());
        sqlite3_free(err);
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv_mkschema <out.emp> <schema files>...\n");
        return 2;
    }
    Schema schema;
    for (int i = 2; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "mkschema: cannot read %s\n", argv[i]);
            return 1;
        }
        const QString text = QString::fromUtf8(f.readAll());
        if (name.endsWith(QLatin1String(".sql"))) {
            schema.rowStatements << splitStatements(text);
        } else {
            QString error;
            if (!parseTables(text, name, schema, &error)) {
                std::fprintf(stderr, "mkschema: %s\n", error.toUtf8().constData());
                return 1;
            }
        }
    }

    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString tmp = out + QStringLiteral(".tmp");
    QFile::remove(tmp);
    sqlite3* db = nullptr;
    if (sqlite3_open(tmp.toUtf8().constData(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "mkschema: cannot create %s\n", tmp.toUtf8().constData());
        return 1;
    }
    bool ok = exec(db, QStringLiteral("PRAGMA journal_mode=DELETE")) && exec(db, QStringLiteral("BEGIN"));
    ok = ok && exec(db, QStringLiteral("CREATE TABLE %1 (TableName VARCHAR(64) COLLATE NOCASE NOT NULL, "
                                       "ColumnName VARCHAR(64) COLLATE NOCASE NOT NULL, MaxLength INTEGER NOT NULL, "
                                       "PRIMARY KEY (TableName, ColumnName))")
                            .arg(lengthTableName()));
    for (const Table& t : schema.tables) {
        ok = ok && exec(db, createTableSql(t));
        for (const Column& c : t.columns)
            if (c.type.cls == TypeClass::Text)
                ok = ok && exec(db, QStringLiteral("INSERT INTO %1 VALUES ('%2', '%3', %4)")
                                        .arg(lengthTableName(), t.name, c.name)
                                        .arg(c.type.length));
    }
    for (const Index& i : schema.indexes)
        ok = ok && exec(db, createIndexSql(i));
    for (const QString& s : schema.rowStatements)
        ok = ok && exec(db, s);
    ok = ok && exec(db, QStringLiteral("COMMIT"));
    sqlite3_close(db);
    if (!ok) {
        QFile::remove(tmp);
        return 1;
    }
    QFile::remove(out);
    if (!QFile::rename(tmp, out)) {
        std::fprintf(stderr, "mkschema: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
