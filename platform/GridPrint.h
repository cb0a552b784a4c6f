#pragma once
// Printing a grid: every row of its statement, the shown columns, a title line at
// the top of each page, the grid's footer line (sums, "合计") after the last row and
// the page number at the bottom; on a printer, in the print preview or into a PDF file.
#include "GridKit.h"

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace qv::grid {

// The grid's footer under each of the columns (empty when the grid shows no footer).
QStringList footerRow(const GridView& grid, const QList<Column>& columns);

// Renders the rows onto the printer's pages, then the footer (one text per column;
// none when empty or blank); progress(done, total) returns false to stop. Returns
// the number of pages, 0 when stopped. Throws db::DbError.
int printRows(const SqlPageModel& model, const QList<Column>& columns, const QString& title, QPrinter& printer,
              const std::function<bool(int, int)>& progress = {}, const QStringList& footer = {});
// Writes a PDF file; false when it could not be written.
bool printToPdf(const SqlPageModel& model, const QList<Column>& columns, const QString& title, const QString& path,
                const QStringList& footer = {});
// The print preview, from which the user prints or picks a PDF printer.
void previewRows(QWidget* parent, const SqlPageModel& model, const QList<Column>& columns, const QString& title,
                 const QStringList& footer = {});
// The preview of a grid as the user sees it: its shown columns and its footer.
void previewGrid(QWidget* parent, const GridView& grid, const QString& title);

} // namespace qv::grid
