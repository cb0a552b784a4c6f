/*
 * Writes a grid to a file the user chooses and reports the outcome. Both export functions go
 * through writeListFile, which ties the errors to this module's log category; they differ in the
 * formats offered and in whether the result is opened.
 */
#include "GoodsFiles.h"

#include "Browser.h"
#include "Db.h"
#include "GridExportFile.h"
#include "GridKit.h"
#include "MsgBox.h"
#include "Report.h"

#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qv::goods {

bool writeListFile(QWidget* parent, const qv::grid::GridView& grid, const QString& path, const QStringList& excluded)
{
    return qv::grid::writeGridFile(lcGoods, parent, grid, path, excluded);
}

void exportList(QWidget* parent, const qv::grid::GridView& grid, const QString& filter, const QStringList& excluded)
{
    // every filter given gives a name without an extension ".xls"
    const QString path = qv::grid::chooseExportFile(parent, {{filter, u".xls"_s}});
    if (path.isEmpty())
        return;
    // The file is looked for as well, so completion is not announced without one on disk.
    if (!writeListFile(parent, grid, path, excluded) || !QFileInfo::exists(path))
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // If opening fails, the message replaces the completion hint, but the exported file stays.
    // Other suffixes are not opened.
    if ((suffix == u"xls"_s || suffix == u"xlsx"_s) && !qv::openInBrowser(QUrl::fromLocalFile(path), parent, qv::OpenTold::ExitOnly)) {
        qv::messageBox(parent, u"Excel可能没有安装。"_s, u"提示"_s, qv::MbIcon::Error);
        return;
    }
    qv::hintInfo(u"导出完成"_s, parent);
}

void exportListAsXlsOrText(QWidget* parent, const qv::grid::GridView& grid)
{
    const QString path = qv::grid::chooseExportFile(
        parent, {{u"Excel文件(*.xls)"_s, u".xls"_s}, {u"文本文件(*.txt)"_s, u".txt"_s}});
    if (path.isEmpty())
        return;
    // Here the file is not opened, whichever format was chosen.
    if (writeListFile(parent, grid, path) && QFileInfo::exists(path))
        qv::hintInfo(u"导出完成"_s, parent);
}

} // namespace qv::goods
