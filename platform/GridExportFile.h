#pragma once
// The export of a list to a file the user chooses, as the lists' "导出" buttons do it:
// the question for the file, and the writing with its failures reported.
#include "Report.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace qv::grid {

class GridView;

// A kind of file an export offers: its filter in the question ("Excel文件(*.xls)") and
// the extension a name typed without one gets (".xls").
struct ExportFileKind {
    QString filter;
    QString suffix;
};

// Asks for the file of an export (caption "导出文件", the kinds' filters in their
// order). A name without an extension gets the chosen kind's, the first kind's when the
// answer names no kind. Empty when the user cancelled.
QString chooseExportFile(QWidget* parent, const QList<ExportFileKind>& kinds);

// Writes every row of the grid, its shown columns but the excluded fields, to the file,
// its kind by the extension (GridExport.h). A failure is logged in the area and shown
// in a box, and gives false.
bool writeGridFile(LogArea area, QWidget* parent, const GridView& grid, const QString& path,
                   const QStringList& excluded = {});

} // namespace qv::grid
