#pragma once
// Printing a grid: every row of its statement, the shown columns, a title line at
// the top of each page, the grid's footer line (sums, "合计") after the last row and
// the page number at the bottom; on a printer, in the print preview or into a PDF file.
// A footer text is printed whole: its column is widened (the list drawn smaller when the
// page must), never cut.
#include "GridKit.h"

#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace qv::grid {

// The grid's footer under each of the columns (empty when the grid shows no footer).
QStringList footerRow(const GridView& grid, const QList<Column>& columns);

// The columns of a printed list across the page: in proportion to the grid's widths,
// except that a column gets at least what its footer text needs (needs, in the page's
// pixels), so a total is printed whole; when the page cannot hold the needs beside the
// other columns at half their share, the layout is wider than the page (width) and the
// list is drawn smaller onto it.
struct ListLayout {
    int width = 0;      // of the layout, >= the page's
    QList<int> widths;  // of each column
};
ListLayout listLayout(const QList<Column>& columns, const QList<int>& needs, int pageWidth);

// Renders the rows onto the pages of a printer or PDF writer, then the footer (one
// text per column; none when empty or blank); progress(done, total) returns false to
// stop. With wanted, only the pages (numbered from 1) it answers true for are drawn,
// each as it stands in the whole list. Returns the number of pages of the whole list,
// 0 when stopped. Throws db::DbError.
int printRows(const SqlPageModel& model, const QList<Column>& columns, const QString& title, QPagedPaintDevice& device,
              const std::function<bool(int, int)>& progress = {}, const QStringList& footer = {},
              const std::function<bool(int)>& wanted = {});
// Writes a PDF file; false when it could not be written.
bool printToPdf(const SqlPageModel& model, const QList<Column>& columns, const QString& title, const QString& path,
                const QStringList& footer = {});
// The print preview, from which the user prints or picks a PDF printer. Its print
// button goes the checked way bills go: the printer dialog (page range, odd or even
// pages, copies, collation, page order, pages per sheet, sides), then one job on the
// CUPS queue on the preview's paper, inside the printable area of the queue's driver,
// counted printed only once the queue accepted it. The preview shows the default
// queue's pages and follows the queue picked in the dialog, whose page range offers
// that queue's pages: all pages end with the last row and the footer on every queue.
// Pages chosen that leave none, or chosen by number from a list that changed since,
// are told in a box of their own; a queue that refuses, a stopped queue or no
// scheduler is shown as print::printerFailureText() + the reason, and the preview
// stays open.
void previewRows(QWidget* parent, const SqlPageModel& model, const QList<Column>& columns, const QString& title,
                 const QStringList& footer = {});
// The preview of a grid as the user sees it: its shown columns and its footer.
void previewGrid(QWidget* parent, const GridView& grid, const QString& title);

} // namespace qv::grid
