#include "ImportReport.h"

#include "AppPaths.h"
#include "Browser.h"
#include "CodePage.h"
#include "MsgBox.h"
#include "PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qv::sheet {

QString writeErrorInfo(const QStringList& errors, QString* error, const QString& folder)
{
    QString text;
    for (const QString& e : errors)
        text += e + u"\r\n"_s;
    const QByteArray bytes = toCodePage(text);
    if (!folder.isEmpty()) {
        const QString beside = QDir(folder).filePath(u"ErrorInfo.txt"_s);
        QString why;
        if (writePrivateFile(beside, bytes, &why))
            return beside;
        qCInfo(lcApp) << "ErrorInfo.txt not written beside the workbook:" << why;
    }
    const QString path = QDir(programFolder()).filePath(u"ErrorInfo.txt"_s);
    if (!writePrivateFile(path, bytes, error))
        return {};
    return path;
}

void showImportErrors(QWidget* parent, const QStringList& errors, LogArea area, const QString& workbook)
{
    QString why;
    const QString path =
        writeErrorInfo(errors, &why, workbook.isEmpty() ? QString() : QFileInfo(workbook).absolutePath());
    messageBox(parent, u"EXCEL数据有错误！请检查。"_s, u"警告"_s, MbIcon::Warning);
    if (path.isEmpty())
        reportError(area, parent, u"无法保存ErrorInfo.txt。"_s, why);
    else
        openInBrowser(QUrl::fromLocalFile(path));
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
