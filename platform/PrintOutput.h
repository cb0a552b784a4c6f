#pragma once
// Printing a laid-out report. Every print, with or without the printer dialog,
// goes through one sink: the real one sends the report as a PDF of the template's
// own sheet to a CUPS queue through libcups and counts it printed only once the
// scheduler accepted the job; tests put a PDF writer (or a refusing printer) in its
// place, as setBrowser replaces the browser.
#include "PrintRender.h"

#include <QByteArray>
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
// straight to the default printer. The dialog chooses the printer and the copies;
// the paper and its orientation are always the template's. Throws PrintError when
// nothing was printed.
bool printReport(const Rendered& doc, QWidget* parent, bool withDialog);
// The printer set to the report's paper, orientation and a full page.
void preparePrinter(QPrinter& printer, const Rendered& doc);

// Sends a PDF of sheets of pageMm as one job to a CUPS queue (empty: the default
// one). Returns the job's number; throws PrintError with the scheduler's reason when
// there is no scheduler or queue, the queue is stopped or does not accept jobs, or
// the job was refused.
int submitPdf(const QByteArray& pdf, const QString& title, QSizeF pageMm, const QString& queue = {}, int copies = 1);

// A PDF made in memory: write draws it on the device it is given. What goes to CUPS
// never touches the disk. Throws PrintError when write returns false.
QByteArray pdfInMemory(const std::function<bool(QIODevice&)>& write);

} // namespace qv::print
