/*
 * Lets the user pick an export file and writes a grid's shown columns to it, turning the two
 * exceptions an export may throw into a report and a false result.
 */
#include "GridExportFile.h"

#include "Db.h"
#include "FileChooser.h"
#include "GridExport.h"
#include "GridKit.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qv::grid {

QString chooseExportFile(QWidget* parent, const QList<ExportFileKind>& kinds)
{
    QStringList filters;
    for (const ExportFileKind& k : kinds)
        filters << k.filter;
    const FileQuestion q = FileQuestion::saveAs(u"导出文件"_s, joinFilters(filters));
    const FileChoice c = chooseFile(parent, q);
    QString path = c.path;
    if (path.isEmpty() || kinds.isEmpty())
        return path;
    // Only a name without any dot gets the suffix: "list" becomes "list.xls", while "list.v2"
    // stays and exportRows refuses it. Dots in folder names do not count.
    if (!QFileInfo(path).fileName().contains(u'.'))
        path += kinds.value(c.filterIndex(q), kinds.first()).suffix;
    return path;
}

bool writeGridFile(LogArea area, QWidget* parent, const GridView& grid, const QString& path,
                   const QStringList& excluded)
{
    try {
        exportRows(*grid.model(), shownColumns(grid, excluded), path);
    } catch (const ExportError& e) {
        reportError(area, parent, QString(), e.text());
        return false;
    } catch (const db::DbError& e) {
        reportError(area, parent, QString(), e);
        return false;
    }
    return true;
}

} // namespace qv::grid
