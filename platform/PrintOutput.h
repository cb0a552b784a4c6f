#pragma once
// Printing a laid-out report. Every print, with or without the printer dialog,
// goes through one sink: the real one sends the report as a PDF of the template's
// own sheet to a CUPS queue through libcups and counts it printed only once the
// scheduler accepted the job; tests put a PDF writer (or a refusing printer) in its
// place, as setBrowser replaces the browser.
#include "PrintRender.h"

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QSizeF>
#include <functional>

class QPrinter;
class QWidget;

namespace qv::print {

// Receives a report to print on the printer chosen in the dialog (null: the default
// printer); throws PrintError when no printer takes it.
using PrinterSink = std::function<void(const Rendered& doc, QPrinter* chosen)>;
// Replaces the printer (tests); an empty function restores it.
void setPrinterSink(PrinterSink sink);

// Prints the report: with the printer dialog (false when the user cancelled it), or
// straight to the default printer. The dialog chooses the printer, the pages (range
// and odd/even), the copies and their collation, the page order and the pages per
// sheet, one or both sides; the paper and its orientation are always the template's.
// A page range and page set that leave no page are told in a box of their own and
// nothing is printed (false). Throws PrintError when nothing was printed.
bool printReport(const Rendered& doc, QWidget* parent, bool withDialog);
// The printer set to the report's paper, orientation and a full page.
void preparePrinter(QPrinter& printer, const Rendered& doc);

// What the printer dialog chose for a job beyond the queue and the pages.
struct JobChoices {
    int copies = 1;
    bool collate = true;
    bool reverse = false;         // last page first
    QByteArray sides;             // "one-sided", "two-sided-long-edge" ...; empty: the queue's own
    QByteArray numberUp;          // pages per sheet ("2", "4" ...), empty: one
    QByteArray numberUpLayout;    // their order on the sheet ("lrtb" ...)
};

// Shows the printer dialog for a document of pageCount pages: the page range is
// offered from 1 to pageCount, no selection and no current page. False when cancelled.
// The page set (odd or even) is kept as the dialog shows it, for pages numbered as in
// the whole document. A document laid out anew for each queue gives pagesOn: as the
// user picks a queue in the dialog, it answers how many pages the document has there
// (the queue's name; empty for a PDF file), and the range offered follows.
bool execPrintDialog(QPrinter& printer, int pageCount, QWidget* parent,
                     const std::function<int(const QString& queue)>& pagesOn = {});
// The pages (0-based, in their order) of a document of pageCount pages that the
// dialog's page range and page set (odd or even) choose; every page without a choice.
QList<int> chosenPages(QPrinter& printer, int pageCount);
// What the box says when the page range and page set leave no page: the user's
// choice alone, not a printer's fault.
QString noChosenPagesText();
// The copies, collation, page order, pages per sheet and sides the dialog chose.
JobChoices jobChoices(QPrinter& printer);

// Sends a PDF of sheets of pageMm (as laid out: wider than high for a landscape
// sheet) as one job to a CUPS queue (empty: the default one). The queue is asked for
// the paper in its portrait form and for the orientation, as printer drivers name
// their sizes. Returns the job's number; throws PrintError with the scheduler's
// reason when there is no scheduler or queue, the queue is stopped or does not accept
// jobs, or the job was refused.
int submitPdf(const QByteArray& pdf, const QString& title, QSizeF pageMm, const QString& queue = {},
              const JobChoices& choices = {});
// The job options submitPdf gives the queue for a sheet of pageMm: media (the paper
// in portrait form, "Custom.<w>x<h>mm") and orientation-requested ("3" portrait, "4"
// landscape).
QByteArray mediaOption(QSizeF pageMm);
QByteArray orientationOption(QSizeF pageMm);
// What of a paper of paperMm (either way round) the queue's driver cannot print on,
// in mm of the paper in portrait form; none for a queue without a driver or that is
// not there.
QMarginsF unprintableBorder(const QString& queue, QSizeF paperMm);
// The layout with margins no smaller than the queue's unprintable border, so nothing
// of the page lies outside the printable area; a landscape page keeps the widest
// border on every side.
QPageLayout withinPrintableArea(const QPageLayout& layout, const QString& queue);
// A queue's printer-state-reasons (CUPS keywords, comma-separated) in words for the
// user; empty when there is none.
QString stateReasonsText(const QString& reasons);

// A PDF made in memory: write draws it on the device it is given. What goes to CUPS
// never touches the disk. Throws PrintError when write returns false.
QByteArray pdfInMemory(const std::function<bool(QIODevice&)>& write);

} // namespace qv::print
