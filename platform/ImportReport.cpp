#include "ImportReport.h"

#include "AppPaths.h"
#include "CodePage.h"
#include "PrivateFiles.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace qv::sheet {

QString writeErrorInfo(const QStringList& errors, QString* error)
{
    const QString path = QDir(programFolder()).filePath(u"ErrorInfo.txt"_s);
    QString text;
    for (const QString& e : errors)
        text += e + u"\r\n"_s;
    if (!writePrivateFile(path, toCodePage(text), error))
        return {};
    return path;
}

QString importResultText(int total, int written, int removed)
{
    QString s = u"Excel文件共有记录"_s + QString::number(total) + u"条。"_s + u"\r\n\r\n"_s + u"导入的有效记录"_s
                + QString::number(written) + u"条。"_s;
    if (removed > 0)
        s += u"\r\n\r\n"_s + u"删除的空记录"_s + QString::number(removed) + u"条。"_s;
    return s;
}

} // namespace qv::sheet
