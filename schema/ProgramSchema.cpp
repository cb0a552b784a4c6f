#include "SchemaDef.h"
#include "TableRebuild.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <sqlite3.h>

namespace qv::schema {

namespace {
// The definition files built into the program, in name order, as the template
// generator reads them.
QStringList programSchemaFiles()
{
    const QDir dir(QStringLiteral(":/schema"));
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}
} // namespace

const Schema& programSchema()
{
    static const Schema schema = [] {
        const QStringList files = programSchemaFiles();
        Schema s;
        QString error;
        if (files.isEmpty() || !loadFiles(files, s, &error))
            qFatal("built-in schema definition unreadable: %s", qPrintable(error));
        return s;
    }();
    return schema;
}

const QByteArray& programSchemaDigest()
{
    static const QByteArray digest = [] {
        QCryptographicHash h(QCryptographicHash::Sha256);
        // the rules of the comparison: a program that compares differently checks again
        h.addData(QByteArrayLiteral("conform 1\n"));
        // how SQLite reads the declarations back may change with its version
        h.addData(QByteArray(sqlite3_libversion()) + '\n');
        for (const QString& path : programSchemaFiles()) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                qFatal("built-in schema definition unreadable: %s", qPrintable(path));
            const QByteArray text = f.readAll();
            h.addData(path.toUtf8() + '\n' + QByteArray::number(text.size()) + '\n');
            h.addData(text);
        }
        return h.result().toHex();
    }();
    return digest;
}

} // namespace qv::schema
