/*
 * Takes a laid-out report to paper: it shows Qt's print dialog when asked, turns the answers into
 * a list of pages and CUPS job options, draws the pages as one PDF in memory and streams that to a
 * print queue through libcups. printReport leads the way: preparePrinter, execPrintDialog,
 * preparePrinter once more, chosenPages, and then either the installed sink or printOnQueue, which
 * goes on to jobChoices and submitPdf. Two things live as long as the process, the sink and the
 * table of libcups functions. Failures come out as PrintError, while a dismissed dialog or an
 * empty choice of pages makes printReport return false.
 */
#include "PrintOutput.h"

#include "LazyLibrary.h"
#include "MsgBox.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QPageRanges>
#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSpinBox>

#include <cups/cups.h>

using namespace Qt::StringLiterals;

namespace qv::print {

namespace {

// A static inside a function, so it is built at the first use, even by code that runs before main.
// printReport tests it like a bool: an empty sink means real printing.
PrinterSink& installedSink()
{
    static PrinterSink sink;
    return sink;
}

// libcups is opened at the first print, so the program's start does not load it.
struct Cups {
    // decltype takes each signature from cups.h without evaluating the name, so the types follow
    // the header and no symbol of libcups is needed at link time.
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

// Loads the table once and keeps the result, a failure too: after a failed load each later call
// throws the same kind of PrintError without binding again.
const Cups& cups()
{
    // Static like the table, since the pointers in api can be called only while the library stays
    // loaded.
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
        // All or nothing: the && chain stops at the first name that fails, and a half-filled table
        // is exchanged for an empty one. That is why testing the single pointer below is enough
        // for all of them.
        return ok ? c : Cups{};
    }();
    if (!api.cupsLastErrorString)
        throw PrintError(QStringLiteral("无法载入打印服务库 libcups：%1").arg(lib.error()));
    return api;
}

// libcups remembers just the latest error, so this has to be read before the next call into the
// library replaces it.
QString lastCupsError(const Cups& c) { return QString::fromUtf8(c.cupsLastErrorString()); }

// A failure told by libcups: our sentence of what failed, then the printing service's
// own words, which are English.
QString cupsFailure(const QString& sentence, const QString& cupsWords)
{
    const QString words = cupsWords.trimmed();
    // Callers pass the sentence without its full stop: it is added here, either directly or ahead
    // of the bracket with the service's words.
    return words.isEmpty() ? sentence + u'。' : sentence + u"。（打印服务报告：%1）"_s.arg(words);
}

// The report as one PDF in memory, sheet by sheet on the template's paper.
QByteArray reportPdf(const Rendered& doc)
{
    return pdfInMemory([&](QIODevice& out) { return writePdfTo(doc, out); });
}

// Strips the folder and the last suffix alone: "forms/a.b.xml" gives the title "a.b".
QString docTitle(const Rendered& doc) { return QFileInfo(doc.tmpl.path).completeBaseName(); }

// The real printer: the queue chosen in the dialog, else the system's default queue.
void printOnQueue(const Rendered& doc, QPrinter* chosen)
{
    // On this way nothing goes to CUPS, so copies, sides and pages per sheet have no effect; the
    // choice of pages has, because printReport has already cut the report down.
    if (chosen && chosen->outputFormat() == QPrinter::PdfFormat && !chosen->outputFileName().isEmpty()) {
        writePdf(doc, chosen->outputFileName()); // "print to file" in the dialog
        return;
    }
    // Without a chosen printer the queue name is empty, which submitPdf takes as the default
    // queue.
    submitPdf(reportPdf(doc), docTitle(doc), QSizeF(doc.width, doc.height), chosen ? chosen->printerName() : QString(),
              chosen ? jobChoices(*chosen) : JobChoices{});
}

// The report with only the pages chosen; its items still point into doc's template,
// so doc must outlive it.
Rendered reportPages(const Rendered& doc, const QList<int>& pages)
{
    // pages holds zero-based indexes and sets the order of the result; an index outside the report
    // makes at() throw. The template is copied as well because docTitle reads its path.
    Rendered part;
    part.tmpl = doc.tmpl;
    part.width = doc.width;
    part.height = doc.height;
    for (int page : pages)
        part.pages.push_back(doc.pages.at(size_t(page)));
    return part;
}

// The options the printer dialog keeps for CUPS (page set, pages per sheet): Qt holds
// them on the print engine as name, value, name, value ...
constexpr auto kCupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QString dialogCupsOption(QPrinter& printer, const QString& name)
{
    if (!printer.printEngine())
        return {};
    const QStringList pairs = printer.printEngine()->property(kCupsOptionsKey).toStringList();
    // Steps over whole pairs; the i + 1 bound skips a last name that has no value. The first match
    // wins, and a missing option reads as empty, the same as one that is not set.
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs.at(i) == name)
            return pairs.at(i + 1);
    return {};
}

// Sets a dialog's CUPS option, or removes it with an empty value.
void setDialogCupsOption(QPrinter& printer, const QString& name, const QString& value)
{
    if (!printer.printEngine())
        return;
    // Rebuilds the list without any pair of this name and appends the new one last, so the name
    // occurs once at most. With "page-set, even, number-up, 2" and the value "odd" the result is
    // "number-up, 2, page-set, odd".
    const QStringList pairs = printer.printEngine()->property(kCupsOptionsKey).toStringList();
    QStringList kept;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs.at(i) != name)
            kept << pairs.at(i) << pairs.at(i + 1);
    if (!value.isEmpty())
        kept << name << value;
    printer.printEngine()->setProperty(kCupsOptionsKey, kept);
}

// The page set the dialog shows ("odd", "even", empty: every page). Qt's dialog keeps
// for CUPS the other set when the chosen range starts on an even page, as CUPS would
// count the pages of a job holding the range alone; the report counts its pages as
// they are numbered in the whole report, as the dialog shows them.
void keepShownPageSet(QPrintDialog& dialog, QPrinter& printer)
{
    // Found by the object name inside Qt's own dialog. When there is no such widget, the option
    // stays as the dialog left it.
    const auto* combo = dialog.findChild<QComboBox*>(u"pageSetCombo"_s);
    if (!combo)
        return;
    // Example: for pages 2-5 with "odd" shown, the wanted pages are 3 and 5, which are the second
    // and fourth of a job holding 2-5, so Qt keeps "even". Storing "odd" lets chosenPages, which
    // counts in the whole report, pick 3 and 5. A disabled box counts as every page.
    const QString shown = !combo->isEnabled() ? QString()
                          : combo->currentIndex() == 1 ? u"odd"_s
                          : combo->currentIndex() == 2 ? u"even"_s
                                                       : QString();
    setDialogCupsOption(printer, u"page-set"_s, shown);
}

// A length in mm as CUPS reads it in a size name: up to two decimals, no trailing zeros.
QByteArray cupsMmText(double mm)
{
    // The fixed two decimals guarantee a point in the text, so the loop cannot eat zeros of the
    // whole part: 210 becomes "210.00", then "210." and "210", while 92.5 becomes "92.5".
    QByteArray t = QByteArray::number(mm, 'f', 2);
    while (t.endsWith('0'))
        t.chop(1);
    if (t.endsWith('.'))
        t.chop(1);
    return t;
}

} // namespace

QString noChosenPagesText() { return u"所选的页码范围内没有要打印的页。"_s; }

QByteArray mediaOption(QSizeF pageMm)
{
    // Drivers name their sizes in portrait form and CUPS matches a size only so: a
    // landscape sheet asked for as it lies finds no paper and prints on the default one.
    const double shortSide = qMin(pageMm.width(), pageMm.height());
    const double longSide = qMax(pageMm.width(), pageMm.height());
    // A sheet of 220 x 110 mm gives "Custom.110x220mm". The name no longer tells how the sheet
    // lies, so submitPdf sends orientationOption along with it.
    return "Custom." + cupsMmText(shortSide) + 'x' + cupsMmText(longSide) + "mm";
}

// Gives back the direction that mediaOption drops, as the number of the IPP enum in text form. A
// square sheet counts as portrait.
QByteArray orientationOption(QSizeF pageMm)
{
    return pageMm.width() > pageMm.height() ? QByteArray::number(IPP_ORIENT_LANDSCAPE)
                                            : QByteArray::number(IPP_ORIENT_PORTRAIT);
}

// The border in mm of the paper held in portrait, whichever way paperMm lies; a caller with a
// landscape sheet must allow for the turn. It is zero on all sides when the queue or paper is
// empty or Qt does not take the queue.
QMarginsF unprintableBorder(const QString& queue, QSizeF paperMm)
{
    if (queue.isEmpty() || paperMm.isEmpty())
        return {};
    QPrinter probe; // reads the queue's driver: its printable area of each paper
    probe.setPrinterName(queue);
    // The name is read back because the margins of some other printer would be wrong for this
    // queue.
    if (!probe.isValid() || probe.printerName() != queue)
        return {};
    probe.setPageOrientation(QPageLayout::Portrait);
    probe.setPageSize(QPageSize(QSizeF(qMin(paperMm.width(), paperMm.height()), qMax(paperMm.width(), paperMm.height())),
                                QPageSize::Millimeter));
    QPageLayout layout = probe.pageLayout();
    // minimumMargins answers in the layout's current units, so the units have to be set to mm
    // first.
    layout.setUnits(QPageLayout::Millimeter);
    return layout.minimumMargins();
}

// Widens margins where the printer cannot reach and never narrows them; page size and orientation
// stay. With no known border the margins come back unchanged.
QPageLayout withinPrintableArea(const QPageLayout& layout, const QString& queue)
{
    const QSizeF sheet = layout.fullRect(QPageLayout::Millimeter).size();
    const QMarginsF border = unprintableBorder(queue, sheet);
    QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    // The border is the paper's in portrait; a landscape sheet lies turned on the
    // paper, either way round as the driver turns it: its sides are kept off every edge.
    const bool landscape = sheet.width() > sheet.height();
    // For a landscape sheet and a border of 4, 4, 4 and 12 mm, each side needs 12: a margin of 10
    // grows to 12 and one of 20 stays.
    const double most = qMax(qMax(border.left(), border.right()), qMax(border.top(), border.bottom()));
    const QMarginsF need = landscape ? QMarginsF(most, most, most, most) : border;
    margins = QMarginsF(qMax(margins.left(), need.left()), qMax(margins.top(), need.top()),
                        qMax(margins.right(), need.right()), qMax(margins.bottom(), need.bottom()));
    return QPageLayout(layout.pageSize(), layout.orientation(), margins, QPageLayout::Millimeter);
}

// Turns the comma-separated keywords into one line of words: "media-low-warning,media-empty-error"
// gives "纸张不足、缺纸". Nothing to report, or just "none", gives an empty string, on which submitPdf
// leaves out its bracket.
QString stateReasonsText(const QString& reasons)
{
    // The printer-state-reasons of IPP and the ones CUPS adds, without their
    // -report/-warning/-error suffix.
    static const QHash<QString, QString> words = {
        {u"other"_s, u"其他原因"_s},
        {u"paused"_s, u"已暂停"_s},
        {u"moving-to-paused"_s, u"正在暂停"_s},
        {u"stopping"_s, u"正在停止"_s},
        {u"stopped-partly"_s, u"部分功能已停止"_s},
        {u"shutdown"_s, u"已关机"_s},
        {u"printer-shutdown"_s, u"已关机"_s},
        {u"printer-restarted"_s, u"打印机已重新启动"_s},
        {u"offline"_s, u"脱机"_s},
        {u"deactivated"_s, u"已停用"_s},
        {u"hold-new-jobs"_s, u"暂不接收新任务"_s},
        {u"connecting-to-device"_s, u"正在连接打印机"_s},
        {u"timed-out"_s, u"连接超时"_s},
        {u"identify-printer-requested"_s, u"正在识别打印机"_s},
        {u"media-needed"_s, u"需要装纸"_s},
        {u"media-low"_s, u"纸张不足"_s},
        {u"media-empty"_s, u"缺纸"_s},
        {u"media-jam"_s, u"卡纸"_s},
        {u"input-tray-missing"_s, u"纸盒未装好"_s},
        {u"input-cannot-feed-size-selected"_s, u"纸盒无法送入所选尺寸的纸张"_s},
        {u"input-manual-input-request"_s, u"请手动送纸"_s},
        {u"input-media-size-change"_s, u"需要更换纸张尺寸"_s},
        {u"input-media-type-change"_s, u"需要更换纸张类型"_s},
        {u"media-path-cannot-duplex-media-selected"_s, u"所选纸张无法双面打印"_s},
        {u"output-tray-missing"_s, u"出纸盒未装好"_s},
        {u"output-area-almost-full"_s, u"出纸盒将满"_s},
        {u"output-area-full"_s, u"出纸盒已满"_s},
        {u"spool-area-full"_s, u"打印队列已满"_s},
        {u"door-open"_s, u"机门打开"_s},
        {u"cover-open"_s, u"机盖打开"_s},
        {u"interlock-open"_s, u"安全锁打开"_s},
        {u"toner-low"_s, u"墨粉不足"_s},
        {u"toner-empty"_s, u"墨粉已用完"_s},
        {u"marker-supply-low"_s, u"墨水不足"_s},
        {u"marker-supply-empty"_s, u"墨水已用完"_s},
        {u"marker-waste-almost-full"_s, u"废粉（废墨）盒将满"_s},
        {u"marker-waste-full"_s, u"废粉（废墨）盒已满"_s},
        {u"developer-low"_s, u"显影剂不足"_s},
        {u"developer-empty"_s, u"显影剂已用完"_s},
        {u"fuser-over-temp"_s, u"定影器过热"_s},
        {u"fuser-under-temp"_s, u"定影器温度过低"_s},
        {u"opc-near-eol"_s, u"感光鼓寿命将尽"_s},
        {u"opc-life-over"_s, u"感光鼓寿命已尽"_s},
        {u"cleaner-life-almost-over"_s, u"清洁部件寿命将尽"_s},
        {u"cleaner-life-over"_s, u"清洁部件寿命已尽"_s},
        {u"interpreter-resource-unavailable"_s, u"打印机内存或字体不足"_s},
        {u"cups-missing-filter"_s, u"缺少打印驱动程序"_s},
        {u"cups-insecure-filter"_s, u"打印驱动程序不安全"_s},
        {u"cups-waiting-for-job-completed"_s, u"正在等待任务完成"_s},
        {u"cups-remote-pending"_s, u"远程打印机正在等待"_s},
        {u"cups-remote-pending-held"_s, u"远程打印机暂留任务"_s},
    };
    QStringList shown;
    for (QString reason : reasons.split(u',', Qt::SkipEmptyParts)) {
        reason = reason.trimmed();
        for (const QString& suffix : {u"-report"_s, u"-warning"_s, u"-error"_s})
            if (reason.endsWith(suffix))
                reason.chop(suffix.size());
        if (reason.isEmpty() || reason == u"none"_s)
            continue;
        // a keyword of the printer's maker ("com.example.tray3") has no words of ours
        const auto known = words.constFind(reason);
        const QString word = known != words.cend() ? *known : u"打印机报告“%1”"_s.arg(reason);
        // Compares the words, not the keywords, since several keywords share one text: "shutdown"
        // and "printer-shutdown" together show 已关机 once.
        if (!shown.contains(word))
            shown.append(word);
    }
    return shown.join(u'、');
}

// Runs the dialog on the given printer, which holds the user's answers afterwards. True means
// accepted. When pagesOn is given, the page count is asked again each time another printer is
// picked, for reports whose layout depends on the queue.
bool execPrintDialog(QPrinter& printer, int pageCount, QWidget* parent,
                     const std::function<int(const QString& queue)>& pagesOn)
{
    // Clears a range left on the printer from before, so the dialog opens on all pages.
    printer.setPrintRange(QPrinter::AllPages);
    // exec() runs its own event loop, in which the parent may be destroyed and take the dialog
    // with it; the QPointer then turns null.
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog->setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog->setMinMax(1, qMax(1, pageCount));
    // These widgets belong to Qt's dialog and are looked up by object name. If one is missing, the
    // recount is left out and the dialog works with the first page count.
    auto* printers = dialog->findChild<QComboBox*>(u"printers"_s);
    auto* from = dialog->findChild<QSpinBox*>(u"from"_s);
    auto* to = dialog->findChild<QSpinBox*>(u"to"_s);
    if (pagesOn && printers && from && to) {
        // The dialog is the connection's context, so the lambda cannot run after it is gone and
        // may hold the plain pointer d.
        QObject::connect(printers, &QComboBox::currentIndexChanged, dialog, [=, d = dialog.data()] {
            // the last entries are the dialog's own (a PDF file), not queues
            const QString name = printers->currentText();
            const int pages = qMax(1, pagesOn(QPrinterInfo::availablePrinterNames().contains(name) ? name : QString()));
            // Must be read before the maximum changes, because setMaximum also lowers the value.
            // With 8 pages, a range of 1-8 follows to 1-10 when the new printer needs 10, while
            // 1-5 stays 1-5.
            const bool toTheEnd = to->value() == to->maximum();
            d->setMinMax(1, pages);
            from->setMaximum(pages);
            to->setMaximum(pages);
            if (toTheEnd)
                to->setValue(pages);
        });
    }
    // The dialog pointer is tested after exec() returns, which the order of the && ensures.
    const bool ok = dialog->exec() == QDialog::Accepted && dialog;
    // Has to come before the delete, since it reads the page set from the dialog's own widget.
    if (ok)
        keepShownPageSet(*dialog, printer);
    delete dialog;
    return ok;
}

// Gives zero-based indexes in the report's order, without repeats. An empty list means that range
// and page set have no page in common. For 6 pages, range 2-5 and "odd", pages 3 and 5 pass and
// the result is 2 and 4.
QList<int> chosenPages(QPrinter& printer, int pageCount)
{
    QPageRanges ranges;
    if (printer.printRange() == QPrinter::PageRange) {
        ranges = printer.pageRanges();
        // Falls back to the plain from and to when no list of ranges is set; an end below the
        // start counts as the start page alone. If there is still no range, the loop takes all
        // pages.
        if (ranges.isEmpty() && printer.fromPage() > 0)
            ranges.addRange(printer.fromPage(), qMax(printer.fromPage(), printer.toPage()));
    }
    // The page set is applied here and submitPdf does not pass it on, so CUPS does not filter the
    // pages a second time.
    const QString pageSet = dialogCupsOption(printer, u"page-set"_s);
    QList<int> pages;
    for (int n = 1; n <= pageCount; ++n) {
        if (!ranges.isEmpty() && !ranges.contains(n))
            continue;
        if ((pageSet == u"odd"_s && n % 2 == 0) || (pageSet == u"even"_s && n % 2 == 1))
            continue;
        pages.append(n - 1);
    }
    return pages;
}

// Collects what the printing service has to carry out itself. The choice of pages is not among it:
// chosenPages deals with that before the PDF is made.
JobChoices jobChoices(QPrinter& printer)
{
    JobChoices c;
    c.copies = qMax(1, printer.copyCount());
    c.collate = printer.collateCopies();
    c.reverse = printer.pageOrder() == QPrinter::LastPageFirst;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        c.sides = "one-sided";
        break;
    case QPrinter::DuplexLongSide:
        c.sides = "two-sided-long-edge";
        break;
    case QPrinter::DuplexShortSide:
        c.sides = "two-sided-short-edge";
        break;
    case QPrinter::DuplexAuto: // the queue's own setting
        break;
    }
    const QString numberUp = dialogCupsOption(printer, u"number-up"_s);
    // toInt gives 0 for a missing or unreadable value, so this also covers an option that is not
    // set. The layout is read only here because it has a meaning only with several pages per
    // sheet.
    if (numberUp.toInt() > 1) {
        c.numberUp = numberUp.toLatin1();
        c.numberUpLayout = dialogCupsOption(printer, u"number-up-layout"_s).toLatin1();
    }
    return c;
}

// From now on printReport hands its reports to this sink in place of a printer or file; an empty
// sink brings real printing back. The sink gets a null printer when no dialog was asked for, else
// the printer with the user's choices.
void setPrinterSink(PrinterSink sink) { installedSink() = std::move(sink); }

// Sends one PDF as one job and returns its CUPS job number, which is above zero. It blocks until
// the service has taken the data, not until the paper is out. An empty queue means the default
// one; every failing step throws PrintError.
int submitPdf(const QByteArray& pdf, const QString& title, QSizeF pageMm, const QString& queue,
              const JobChoices& choices)
{
    const Cups& c = cups();
    // The 1 asks for a blocking connection, and 30000 is the longest wait for connecting, in
    // milliseconds.
    http_t* http =
        c.httpConnect2(c.cupsServer(), c.ippPort(), nullptr, AF_UNSPEC, c.cupsEncryption(), 1, 30000, nullptr);
    if (!http)
        throw PrintError(cupsFailure(QStringLiteral("无法连接打印服务 %1，打印服务可能没有运行")
                                         .arg(QString::fromUtf8(c.cupsServer())),
                                     lastCupsError(c)));
    // Closes the connection on each way out, the throws below included. It is set up after the
    // null test, so it never holds a null handle.
    struct Close {
        const Cups& c;
        http_t* h;
        ~Close() { c.httpClose(h); }
    } closeHttp{c, http};

    const QByteArray wanted = queue.toUtf8();
    cups_dest_t* dest = c.cupsGetNamedDest(http, queue.isEmpty() ? nullptr : wanted.constData(), nullptr);
    if (!dest) {
        if (queue.isEmpty())
            throw PrintError(cupsFailure(QStringLiteral("没有找到默认打印机"), lastCupsError(c)));
        throw PrintError(cupsFailure(QStringLiteral("没有找到打印机 %1").arg(queue), lastCupsError(c)));
    }
    // Name and option values are copied, as their memory goes with cupsFreeDests below. The name
    // comes from the destination because queue may be empty.
    const QByteArray name = dest->name;
    const QString shown = QString::fromUtf8(name);
    // cupsGetOption returns null for an option the queue does not report, which becomes an empty
    // text here: it is neither "false" nor the stopped state, so a queue that tells nothing is
    // still tried.
    const QByteArray state = c.cupsGetOption("printer-state", dest->num_options, dest->options);
    const QByteArray accepting = c.cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const QString reasons =
        stateReasonsText(QString::fromUtf8(c.cupsGetOption("printer-state-reasons", dest->num_options, dest->options)));
    c.cupsFreeDests(1, dest);
    const QString why = reasons.isEmpty() ? QString() : QStringLiteral("（%1）").arg(reasons);
    // Both tests come before the job is created, so the user hears the reason at once and no job
    // is left waiting on a stopped printer.
    if (accepting == "false" || accepting == "0")
        throw PrintError(QStringLiteral("打印机 %1 不接受打印任务%2").arg(shown, why));
    if (state.toInt() == IPP_PSTATE_STOPPED)
        throw PrintError(QStringLiteral("打印机 %1 已停止%2").arg(shown, why));

    // cupsAddOption may move the array and returns the new count, so both variables are updated at
    // every call. It copies the strings, which is why temporaries may be passed.
    int numOptions = 0;
    cups_option_t* options = nullptr;
    const int copies = qMax(1, choices.copies);
    numOptions = c.cupsAddOption("copies", QByteArray::number(copies).constData(), numOptions, &options);
    if (copies > 1)
        numOptions = c.cupsAddOption("collate", choices.collate ? "true" : "false", numOptions, &options);
    numOptions = c.cupsAddOption("media", mediaOption(pageMm).constData(), numOptions, &options);
    numOptions =
        c.cupsAddOption("orientation-requested", orientationOption(pageMm).constData(), numOptions, &options);
    if (!choices.sides.isEmpty())
        numOptions = c.cupsAddOption("sides", choices.sides.constData(), numOptions, &options);
    if (choices.reverse)
        numOptions = c.cupsAddOption("outputorder", "reverse", numOptions, &options);
    if (!choices.numberUp.isEmpty()) {
        numOptions = c.cupsAddOption("number-up", choices.numberUp.constData(), numOptions, &options);
        if (!choices.numberUpLayout.isEmpty())
            numOptions =
                c.cupsAddOption("number-up-layout", choices.numberUpLayout.constData(), numOptions, &options);
    }
    const QByteArray jobTitle = title.toUtf8();
    const int job = c.cupsCreateJob(http, name.constData(), jobTitle.constData(), numOptions, options);
    // The job has its options by now, or was refused; freeing them ahead of the test covers both
    // cases.
    c.cupsFreeOptions(numOptions, options);
    if (job <= 0)
        throw PrintError(cupsFailure(QStringLiteral("打印机 %1 拒绝了打印任务").arg(shown), lastCupsError(c)));
    // The final 1 marks this as the job's last document. CONTINUE means that the service is ready
    // for the data.
    bool sent = c.cupsStartDocument(http, name.constData(), job, jobTitle.constData(), CUPS_FORMAT_PDF, 1)
                == HTTP_STATUS_CONTINUE;
    constexpr qsizetype chunk = 64 * 1024;
    // The last piece is cut to what remains: 150000 bytes go as 65536, 65536 and 18928. A failed
    // write ends the loop through sent.
    for (qsizetype at = 0; sent && at < pdf.size(); at += chunk)
        sent = c.cupsWriteRequestData(http, pdf.constData() + at, size_t(qMin(chunk, pdf.size() - at)))
               == HTTP_STATUS_CONTINUE;
    // Called after a failed write as well, since it ends the request on this connection before the
    // next one is made.
    const bool finished = c.cupsFinishDocument(http, name.constData()) == IPP_STATUS_OK;
    if (!sent || !finished) {
        // Saved first, because the cancel call would replace libcups' last error. The cancel's
        // final 1 purges the job, so a partly received document is not kept in the queue.
        const QString error = lastCupsError(c);
        c.cupsCancelJob2(http, name.constData(), job, 1);
        throw PrintError(cupsFailure(QStringLiteral("打印机 %1 没有收下打印内容").arg(shown), error));
    }
    return job;
}

// Makes the printer's page the report's sheet, edge to edge. It leaves copies, page range and
// sides alone, so printReport can run it again after the dialog without losing the user's answers.
void preparePrinter(QPrinter& printer, const Rendered& doc)
{
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(doc.width, doc.height), QPageSize::Millimeter));
    printer.setPageOrientation(QPageLayout::Portrait); // the sheet is laid out as printed
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setDocName(docTitle(doc));
}

// Returns true once the report has been handed on, false when the user dismissed the dialog or
// chose no page. Without the dialog the whole report goes out with default choices.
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
    // An installed sink needs no printer, so the dialog path then also works on a machine without
    // any.
    if (QPrinterInfo::defaultPrinter().isNull() && QPrinterInfo::availablePrinters().isEmpty() && !sink)
        throw PrintError(QStringLiteral("没有找到打印机"));
    preparePrinter(printer, doc);
    const QPointer<QWidget> shownParent = parent; // it may go while the dialog is open
    if (!execPrintDialog(printer, int(doc.pages.size()), parent))
        return false;
    // the dialog puts the chosen queue's default paper on the printer: the sheet is the template's
    preparePrinter(printer, doc);
    const QList<int> pages = chosenPages(printer, int(doc.pages.size()));
    if (pages.isEmpty()) {
        // the user's choice, not a fault of the printer: its own words, nothing printed
        hintWarning(noChosenPagesText(), shownParent);
        return false;
    }
    // The chosen pages do not repeat, so an equal count means the whole report, which is then used
    // without copying. An empty part marks that case, as pages is known not to be empty here.
    // printed refers to doc or to this local copy and is valid until the function returns.
    const Rendered part = pages.size() == qsizetype(doc.pages.size()) ? Rendered{} : reportPages(doc, pages);
    const Rendered& printed = part.pages.empty() ? doc : part;
    if (sink)
        sink(printed, &printer);
    else
        printOnQueue(printed, &printer);
    return true;
}

// write draws into the buffer and tells whether it succeeded; on false a PrintError is thrown, so
// half a PDF never reaches the caller. It must be done with the device when it returns, as the
// buffer is closed right after.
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
