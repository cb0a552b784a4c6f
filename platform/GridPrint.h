#pragma once
// Printing a grid: every row of its statement, the shown columns, a title line at
// the top of each page, the grid's footer line (sums, "合计") after the last row and
// the page number at the bottom; on a printer, in the print preview or into a PDF file.
// As a spreadsheet is printed: the columns keep the width their contents need and a
// list wider than the paper goes on further pages across.
#include "GridKit.h"

#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace qv::grid {

// The grid's footer under each of the columns (empty when the grid shows no footer).
QStringList footerRow(const GridView& grid, const QList<Column>& columns);

// The columns of a printed list across the pages: each as wide as it needs (needs, in
// the page's pixels), none wider than the page beside the first column. The columns
// that do not fit across one page go on further pages across, in order, each of
// which begins again with the first column (the row's number or name), unless that
// takes more than half the page.
struct ListLayout {
    QList<int> widths;       // of each column
    QList<QList<int>> bands; // the columns of each page across
};
ListLayout listLayout(const QList<int>& needs, int pageWidth);

// Renders the rows onto the pages of a printer or PDF writer, then the footer (one
// text per column; none when empty or blank); progress(done, total) returns false to
// stop: it is told every few thousand units of work (a cell measured is one, a cell
// drawn a few), between pages, so a box over the layout is served every few
// milliseconds; total grows with the rows counted. The text is 8 pt and every column as
// wide as its title, its footer and its figures (numbers, amounts, dates, codes, a phone
// number) need to be printed whole, up to the page's width, its texts (a list of numbers
// and an address with house numbers among them) up to 60 mm, past that as wide as five
// lines of them need (PrintFit's cellWidth). A text wider than its column goes onto more
// lines within its row, which grows, broken between words and between the numbers of a
// list (print::cellLines); past five lines it is cut with "…"; a figure, a title or a
// total is never cut. A column that does not fit
// on the page goes on a page across, and each page says "第 m-n 页": m its number down
// the list, n across ("第 m 页" when the list fits across one page). The rows are read
// twice: once to measure, once to print. With wanted, only the pages down (m, from 1)
// it answers true for are drawn, with all their pages across, each as it stands in the
// whole list. Returns the number of pages down of the whole list, 0 when stopped.
// Throws db::DbError.
int printRows(const SqlPageModel& model, const QList<Column>& columns, const QString& title, QPagedPaintDevice& device,
              const std::function<bool(int, int)>& progress = {}, const QStringList& footer = {},
              const std::function<bool(int)>& wanted = {});
// Writes a PDF file; false when it could not be written.
bool printToPdf(const SqlPageModel& model, const QList<Column>& columns, const QString& title, const QString& path,
                const QStringList& footer = {});
// The print preview, from which the user prints or picks a PDF printer. A long list is
// laid out under a progress box over the preview whose "取消" stops the layout: the
// preview shows the pages laid out so far, and its print button counts the pages again. Its print
// button goes the checked way bills go: the printer dialog (page range, odd or even
// pages, copies, collation, page order, pages per sheet, sides), then one job on the
// CUPS queue on the preview's paper, inside the printable area of the queue's driver,
// counted printed only once the queue accepted it. The preview shows the default
// queue's pages and follows the queue picked in the dialog, whose page range offers
// that queue's pages down (m of "第 m-n 页", each printed with its pages across; odd or
// even pages are counted the same way): all pages end with the last row and the footer
// on every queue.
// Pages chosen that leave none, or chosen by number from a list that changed since,
// are told in a box of their own; a queue that refuses, a stopped queue or no
// scheduler is shown as print::printerFailureText() + the reason, and the preview
// stays open.
void previewRows(QWidget* parent, const SqlPageModel& model, const QList<Column>& columns, const QString& title,
                 const QStringList& footer = {});
// The object name of the progress box over the preview while it lays out a long list.
inline constexpr const char* kPreviewProgressName = "PreviewProgress";
// The preview of a grid as the user sees it: its shown columns and its footer.
void previewGrid(QWidget* parent, const GridView& grid, const QString& title);

} // namespace qv::grid
