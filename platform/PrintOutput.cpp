#include "PrintOutput.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPointer>

namespace qv::print {

namespace {

PrinterSink& installedSink()
{
    static PrinterSink sink;
    return sink;
}

// The real printer: the one chosen, else the system's default queue.
void printOnQueue(const Rendered& doc, QPrinter* chosen)
{
    QPrinter fallback(QPrinter::HighResolution);
    QPrinter* printer = chosen;
    if (!printer) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            throw PrintError(QStringLiteral("没有找到默认打印机"));
        fallback.setPrinterName(info.printerName());
        preparePrinter(fallback, doc);
        printer = &fallback;
    }
    if (!printer->isValid())
        throw PrintError(QStringLiteral("打印机 %1 不可用").arg(printer->printerName()));
    QPainter painter;
    if (!painter.begin(printer))
        throw PrintError(QStringLiteral("打印机 %1 拒绝了打印任务").arg(printer->printerName()));
    paintPages(painter, *printer, doc);
    if (!painter.end() || printer->printerState() == QPrinter::Error || printer->printerState() == QPrinter::Aborted)
        throw PrintError(QStringLiteral("打印机 %1 拒绝了打印任务").arg(printer->printerName()));
}

} // namespace

void setPrinterSink(PrinterSink sink) { installedSink() = std::move(sink); }

void preparePrinter(QPrinter& printer, const Rendered& doc)
{
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(doc.width, doc.height), QPageSize::Millimeter));
    printer.setPageOrientation(QPageLayout::Portrait); // the sheet is laid out as printed
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setDocName(QFileInfo(doc.tmpl.path).completeBaseName());
}

bool printReport(const Rendered& doc, QWidget* parent, bool withDialog)
{
    if (doc.pages.empty())
        throw PrintError(QStringLiteral("报表没有页面"));
    const PrinterSink& sink = installedSink();
    if (!withDialog) {
        if (sink)
            sink(doc, nullptr);
        else
            printOnQueue(doc, nullptr);
        return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (QPrinterInfo::defaultPrinter().isNull() && QPrinterInfo::availablePrinters().isEmpty() && !sink)
        throw PrintError(QStringLiteral("没有找到打印机"));
    preparePrinter(printer, doc);
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    const bool ok = dialog->exec() == QDialog::Accepted && dialog;
    delete dialog;
    if (!ok)
        return false;
    if (sink)
        sink(doc, &printer);
    else
        printOnQueue(doc, &printer);
    return true;
}

} // namespace qv::print
