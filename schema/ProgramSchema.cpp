#include "SchemaDef.h"

#include <QDir>

namespace qv::schema {

const Schema& programSchema()
{
    static const Schema schema = [] {
        // the files in name order, as the template generator reads them
        const QDir dir(QStringLiteral(":/schema"));
        QStringList files;
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
            files << dir.filePath(name);
        Schema s;
        QString error;
        if (files.isEmpty() || !loadFiles(files, s, &error))
            qFatal("built-in schema definition unreadable: %s", qPrintable(error));
        return s;
    }();
    return schema;
}

} // namespace qv::schema
