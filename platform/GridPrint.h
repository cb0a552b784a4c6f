#pragma once
// Printing a grid: every row of its statement, the shown columns, a title line at
// the top of each page and the page number at the bottom; on a printer, in the
// print preview or into a PDF file.
#include "GridKit.h"

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace qv::grid {

// Renders the rows onto the printer's pages; progress(done, total) returns false
// to stop. Returns the number of pages, 0 when stopped. Throws db::DbError.
int printRows(const SqlPageModel& model, const QList<Column>& columns, const QString& title, QPrinter& printer,
              const std::function<bool(int, int)>& progress = {});
// Writes a PDF file; false when it could not be written.
bool printToPdf(const SqlPageModel& model, const QList<Column>& columns, const QString& title, const QString& path);
// The print preview, from which the user prints or picks a PDF printer.
void previewRows(QWidget* parent, const SqlPageModel& model, const QList<Column>& columns, const QString& title);

} // namespace qv::grid
