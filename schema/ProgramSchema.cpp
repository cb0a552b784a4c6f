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

std::optional<Table> programTable(const QString& name)
{
    // a table's lines run from its "table" line to the next line that starts a
    // table or an index (comments and blank lines between them belong to it)
    auto bare = [](QString line) {
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        return line.simplified();
    };
    auto startsItem = [](const QString& line) {
        for (const char* word : {"table ", "index ", "unique ", "substring "})
            if (line.startsWith(QLatin1String(word), Qt::CaseInsensitive))
                return true;
        return false;
    };
    const QString heading = QStringLiteral("table ") + name;
    for (const QString& path : programSchemaFiles()) {
        if (!path.endsWith(QLatin1String(".tables")))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (bare(lines[i]).compare(heading, Qt::CaseInsensitive) != 0)
                continue;
            QStringList block{lines[i]};
            for (qsizetype k = i + 1; k < lines.size() && !startsItem(bare(lines[k])); ++k)
                block << lines[k];
            Schema one;
            QString error;
            if (!parseTables(block.join(QLatin1Char('\n')), path, one, &error) || one.tables.size() != 1)
                qFatal("built-in schema definition unreadable: %s", qPrintable(error));
            return one.tables.front();
        }
    }
    return std::nullopt;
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
