// Makes the template database from the table definitions and required rows.
// usage: qv_mkschema <out.emp> <file.tables|file.rows.sql>...
// Other arguments (folders, sources) are skipped, so "qv_mkschema out.emp schema/*"
// works; the files are read sorted by name, as the build passes them.
#include "SchemaDef.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace qv::schema;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv_mkschema <out.emp> <schema files>...\n");
        return 2;
    }
    QStringList files;
    for (int i = 2; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(name).isFile() &&
            (name.endsWith(QLatin1String(".tables")) || name.endsWith(QLatin1String(".rows.sql"))))
            files << name;
        else if (!QFileInfo::exists(name)) {
            std::fprintf(stderr, "mkschema: cannot read %s\n", argv[i]);
            return 1;
        }
    }
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });
    if (files.isEmpty()) {
        std::fprintf(stderr, "mkschema: no .tables or .rows.sql file given\n");
        return 1;
    }
    Schema schema;
    QString error;
    if (!loadFiles(files, schema, &error)) {
        std::fprintf(stderr, "mkschema: %s\n", error.toUtf8().constData());
        return 1;
    }

    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString tmp = out + QStringLiteral(".tmp");
    QFile::remove(tmp);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(tmp.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "mkschema: cannot create %s\n", tmp.toUtf8().constData());
        sqlite3_close(db);
        return 1;
    }
    // A plain rollback journal: the template is one self-contained file.
    bool ok = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && createDatabase(db, schema, &error);
    if (sqlite3_close(db) != SQLITE_OK && ok) {
        error = QStringLiteral("cannot close %1").arg(tmp);
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "mkschema: %s\n", error.toUtf8().constData());
        QFile::remove(tmp);
        return 1;
    }
    QFile::remove(out);
    if (!QFile::rename(tmp, out)) {
        std::fprintf(stderr, "mkschema: cannot write %s\n", argv[1]);
        QFile::remove(tmp);
        return 1;
    }
    return 0;
}
