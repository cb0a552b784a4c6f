#include "ListFile.h"

#include "CodePage.h"
#include "PrivateFiles.h"

#include <QFile>

namespace qv {

QString loadTextFile(const QString& path, bool* ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    if (ok)
        *ok = true;
    return fromCodePage(f.readAll());
}

bool saveTextFile(const QString& path, const QString& text)
{
    return writePrivateFile(path, toCodePage(text));
}

QStringList loadListFile(const QString& path)
{
    QString text = loadTextFile(path);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool saveListFile(const QString& path, const QStringList& lines)
{
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    return saveTextFile(path, text);
}

} // namespace qv
