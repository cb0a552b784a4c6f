#pragma once
// Printing a laid-out report. Every print, with or without the printer dialog,
// goes through one sink: the real one paints on a CUPS queue through Qt's print
// support; tests put a PDF writer (or a refusing printer) in its place, as
// setBrowser replaces the browser.
#include "PrintRender.h"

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
// straight to the default printer. Throws PrintError when nothing was printed.
bool printReport(const Rendered& doc, QWidget* parent, bool withDialog);
// The printer set to the report's paper, orientation and a full page.
void preparePrinter(QPrinter& printer, const Rendered& doc);

} // namespace qv::print
