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

QString openErrorInfo(const QString& path, const QString& wantedFolder)
{
    const bool opened = openInBrowser(QUrl::fromLocalFile(path), nullptr, OpenTold::ExitOnly);
    if (!opened)
        qCWarning(lcApp) << "no program opened" << path;
    const bool beside =
        !wantedFolder.isEmpty() && QFileInfo(path).absolutePath() == QFileInfo(wantedFolder).absoluteFilePath();
    QString text = u"\r\n\r\n"_s;
    if (!wantedFolder.isEmpty() && !beside)
        text += u"错误信息无法保存在所选文件的文件夹中，已保存在程序文件夹："_s;
    else
        text += u"错误信息保存在："_s;
    text += QDir::toNativeSeparators(path);
    if (!opened)
        text += u"\r\n\r\n"_s + u"无法打开该文件：没有程序可以打开它，请自行打开查看。"_s;
    return text;
}

void showImportErrors(QWidget* parent, const QStringList& errors, LogArea area, const QString& workbook)
{
    QString why;
    const QString folder = workbook.isEmpty() ? QString() : QFileInfo(workbook).absolutePath();
    const QString path = writeErrorInfo(errors, &why, folder);
    if (path.isEmpty()) {
        messageBox(parent, u"EXCEL数据有错误！请检查。"_s, u"警告"_s, MbIcon::Warning);
        reportError(area, parent, u"无法保存ErrorInfo.txt。"_s, why);
        return;
    }
    messageBox(parent, u"EXCEL数据有错误！请检查。"_s + openErrorInfo(path, folder), u"警告"_s, MbIcon::Warning);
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
