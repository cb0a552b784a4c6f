#include "PrintOutput.h"

#include "LazyLibrary.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

namespace qv::print {

namespace {

PrinterSink& installedSink()
{
    static PrinterSink sink;
    return sink;
}

// libcups is opened at the first print, so the program's start does not load it.
struct Cups {
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
    decltype(&::cupsGetOption) cupsGetOption = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsAddOption) cupsAddOption = nullptr;
    decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
    decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
    decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
    decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
    decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
    decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
};

const Cups& cups()
{
    static LazyLibrary lib("cups", 2);
    static const Cups api = [] {
        Cups c;
        const bool ok = lib.bind(c.cupsServer, "cupsServer") && lib.bind(c.ippPort, "ippPort")
                        && lib.bind(c.cupsEncryption, "cupsEncryption") && lib.bind(c.httpConnect2, "httpConnect2")
                        && lib.bind(c.httpClose, "httpClose") && lib.bind(c.cupsGetNamedDest, "cupsGetNamedDest")
                        && lib.bind(c.cupsGetOption, "cupsGetOption") && lib.bind(c.cupsFreeDests, "cupsFreeDests")
                        && lib.bind(c.cupsAddOption, "cupsAddOption") && lib.bind(c.cupsFreeOptions, "cupsFreeOptions")
                        && lib.bind(c.cupsCreateJob, "cupsCreateJob")
                        && lib.bind(c.cupsStartDocument, "cupsStartDocument")
                        && lib.bind(c.cupsWriteRequestData, "cupsWriteRequestData")
                        && lib.bind(c.cupsFinishDocument, "cupsFinishDocument")
                        && lib.bind(c.cupsCancelJob2, "cupsCancelJob2")
                        && lib.bind(c.cupsLastErrorString, "cupsLastErrorString");
        return ok ? c : Cups{};
    }();
    if (!api.cupsLastErrorString)
        throw PrintError(QStringLiteral("无法载入打印服务库 libcups：%1").arg(lib.error()));
    return api;
}

QString lastCupsError(const Cups& c) { return QString::fromUtf8(c.cupsLastErrorString()); }

// The report as one PDF in memory, sheet by sheet on the template's paper.
QByteArray reportPdf(const Rendered& doc)
{
    return pdfInMemory([&](QIODevice& out) { return writePdfTo(doc, out); });
}

QString docTitle(const Rendered& doc) { return QFileInfo(doc.tmpl.path).completeBaseName(); }

// The real printer: the queue chosen in the dialog, else the system's default queue.
void printOnQueue(const Rendered& doc, QPrinter* chosen)
{
    if (chosen && chosen->outputFormat() == QPrinter::PdfFormat && !chosen->outputFileName().isEmpty()) {
        writePdf(doc, chosen->outputFileName()); // "print to file" in the dialog
        return;
    }
    submitPdf(reportPdf(doc), docTitle(doc), QSizeF(doc.width, doc.height), chosen ? chosen->printerName() : QString(),
              chosen ? chosen->copyCount() : 1);
}

} // namespace

void setPrinterSink(PrinterSink sink) { installedSink() = std::move(sink); }

int submitPdf(const QByteArray& pdf, const QString& title, QSizeF pageMm, const QString& queue, int copies)
{
    const Cups& c = cups();
    http_t* http =
        c.httpConnect2(c.cupsServer(), c.ippPort(), nullptr, AF_UNSPEC, c.cupsEncryption(), 1, 30000, nullptr);
    if (!http)
        throw PrintError(QStringLiteral("无法连接打印服务 %1：%2")
                             .arg(QString::fromUtf8(c.cupsServer()), lastCupsError(c)));
    struct Close {
        const Cups& c;
        http_t* h;
        ~Close() { c.httpClose(h); }
    } closeHttp{c, http};

    const QByteArray wanted = queue.toUtf8();
    cups_dest_t* dest = c.cupsGetNamedDest(http, queue.isEmpty() ? nullptr : wanted.constData(), nullptr);
    if (!dest) {
        if (queue.isEmpty())
            throw PrintError(QStringLiteral("没有找到默认打印机：%1").arg(lastCupsError(c)));
        throw PrintError(QStringLiteral("没有找到打印机 %1：%2").arg(queue, lastCupsError(c)));
    }
    const QByteArray name = dest->name;
    const QString shown = QString::fromUtf8(name);
    const QByteArray state = c.cupsGetOption("printer-state", dest->num_options, dest->options);
    const QByteArray accepting = c.cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const QString reasons = QString::fromUtf8(c.cupsGetOption("printer-state-reasons", dest->num_options, dest->options));
    c.cupsFreeDests(1, dest);
    if (accepting == "false" || accepting == "0")
        throw PrintError(QStringLiteral("打印机 %1 不接受打印任务（%2）").arg(shown, reasons));
    if (state.toInt() == IPP_PSTATE_STOPPED)
        throw PrintError(QStringLiteral("打印机 %1 已停止（%2）").arg(shown, reasons));

    int numOptions = 0;
    cups_option_t* options = nullptr;
    numOptions = c.cupsAddOption("copies", QByteArray::number(qMax(1, copies)).constData(), numOptions, &options);
    const QByteArray media = "Custom." + QByteArray::number(qRound(pageMm.width())) + 'x'
                             + QByteArray::number(qRound(pageMm.height())) + "mm";
    numOptions = c.cupsAddOption("media", media.constData(), numOptions, &options);
    const QByteArray jobTitle = title.toUtf8();
    const int job = c.cupsCreateJob(http, name.constData(), jobTitle.constData(), numOptions, options);
    c.cupsFreeOptions(numOptions, options);
    if (job <= 0)
        throw PrintError(QStringLiteral("打印机 %1 拒绝了打印任务：%2").arg(shown, lastCupsError(c)));
    bool sent = c.cupsStartDocument(http, name.constData(), job, jobTitle.constData(), CUPS_FORMAT_PDF, 1)
                == HTTP_STATUS_CONTINUE;
    constexpr qsizetype chunk = 64 * 1024;
    for (qsizetype at = 0; sent && at < pdf.size(); at += chunk)
        sent = c.cupsWriteRequestData(http, pdf.constData() + at, size_t(qMin(chunk, pdf.size() - at)))
               == HTTP_STATUS_CONTINUE;
    const bool finished = c.cupsFinishDocument(http, name.constData()) == IPP_STATUS_OK;
    if (!sent || !finished) {
        const QString why = lastCupsError(c);
        c.cupsCancelJob2(http, name.constData(), job, 1);
        throw PrintError(QStringLiteral("打印机 %1 拒绝了打印任务：%2").arg(shown, why));
    }
    return job;
}

void preparePrinter(QPrinter& printer, const Rendered& doc)
{
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(doc.width, doc.height), QPageSize::Millimeter));
    printer.setPageOrientation(QPageLayout::Portrait); // the sheet is laid out as printed
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setDocName(docTitle(doc));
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
    // the dialog puts the chosen queue's default paper on the printer: the sheet is the template's
    preparePrinter(printer, doc);
    if (sink)
        sink(doc, &printer);
    else
        printOnQueue(doc, &printer);
    return true;
}

QByteArray pdfInMemory(const std::function<bool(QIODevice&)>& write)
{
    // The PDF goes from here to CUPS through libcups and never to disk.
    QByteArray pdf;
    QBuffer buffer(&pdf);
    const bool opened = buffer.open(QIODevice::WriteOnly); // not writePrivateFile: memory, no path, mode or link
    if (!opened || !write(buffer))
        throw PrintError(QStringLiteral("无法生成打印内容"));
    buffer.close();
    return pdf;
}

} // namespace qv::print
