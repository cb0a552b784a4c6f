#include "GoodsFiles.h"

#include "Browser.h"
#include "Db.h"
#include "FileChooser.h"
#include "GridExport.h"
#include "GridKit.h"
#include "MsgBox.h"
#include "Report.h"

#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qv::goods {

bool writeListFile(QWidget* parent, const qv::grid::GridView& grid, const QString& path, const QStringList& excluded)
{
    try {
        qv::grid::exportRows(*grid.model(), qv::grid::shownColumns(grid, excluded), path);
    } catch (const qv::grid::ExportError& e) {
        qv::reportError(lcGoods, parent, QString(), e.text());
        return false;
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, parent, QString(), e);
        return false;
    }
    return true;
}

void exportList(QWidget* parent, const qv::grid::GridView& grid, const QString& filter, const QStringList& excluded)
{
    QString path = qv::chooseFile(parent, qv::FileQuestion::saveAs(u"导出文件"_s, filter)).path;
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).fileName().contains(u'.'))
        path += u".xls"_s;
    if (!writeListFile(parent, grid, path, excluded) || !QFileInfo::exists(path))
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if ((suffix == u"xls"_s || suffix == u"xlsx"_s) && !qv::openInBrowser(QUrl::fromLocalFile(path))) {
        qv::messageBox(parent, u"Excel可能没有安装。"_s, u"提示"_s, qv::MbIcon::Error);
        return;
    }
    qv::hintInfo(u"导出完成"_s, parent);
}

void exportListAsXlsOrText(QWidget* parent, const qv::grid::GridView& grid)
{
    const qv::FileQuestion q = qv::FileQuestion::saveAs(u"导出文件"_s, u"Excel文件(*.xls);;文本文件(*.txt)"_s);
    const qv::FileChoice c = qv::chooseFile(parent, q);
    QString path = c.path;
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).fileName().contains(u'.'))
        path += c.filterIndex(q) == 1 ? u".txt"_s : u".xls"_s;
    if (writeListFile(parent, grid, path) && QFileInfo::exists(path))
        qv::hintInfo(u"导出完成"_s, parent);
}

} // namespace qv::goods
