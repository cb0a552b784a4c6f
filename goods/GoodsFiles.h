#pragma once
// The goods lists' export.
#include <QString>
#include <QStringList>

class QWidget;
namespace qv::grid {
class GridView;
}

namespace qv::goods {
// The lists' "导出(&E)": asks for a file (caption "导出文件", the filter given; a name
// without an extension gets ".xls"), writes the grid's rows and shown columns but the
// excluded fields, opens an Excel file with the desktop's program ("Excel可能没有安装。"
// when none takes it) and says "导出完成". Failures are reported.
void exportList(QWidget* parent, const qv::grid::GridView& grid, const QString& filter,
                const QStringList& excluded = {});
// The money lists' "导出": asks for a file ("导出文件", an Excel or a text file; a name
// without an extension gets the chosen kind's), writes the grid's rows and shown columns
// and says "导出完成". Failures are reported.
void exportListAsXlsOrText(QWidget* parent, const qv::grid::GridView& grid);
// Writes the grid's rows and shown columns but the excluded fields to the file, its
// kind by the extension; a failure is reported and gives false.
bool writeListFile(QWidget* parent, const qv::grid::GridView& grid, const QString& path,
                   const QStringList& excluded = {});
} // namespace qv::goods
