#include "GridPrint.h"

#include "Db.h"
#include "GridExport.h"
#include "MsgBox.h"
#include "PrintOutput.h"
#include "PrintTemplate.h"

#include <QAction>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace qv::grid {

QStringList footerRow(const GridView& grid, const QList<Column>& columns)
{
    QStringList texts;
    bool any = false;
    for (const Column& c : columns) {
        texts.append(grid.footerText(c.field));
        any = any || !texts.constLast().isEmpty();
    }
    return any ? texts : QStringList();
}

namespace {

// The room left of and right of a cell's text.
constexpr int kCellMargin = 2;

} // namespace

ListLayout listLayout(const QList<Column>& columns, const QList<int>& needs, int pageWidth)
{
    // the grid's widths, a narrow column counted as 20
    QList<int> shares;
    qint64 total = 0;
    for (const Column& c : columns) {
        shares.append(qMax(20, c.width));
        total += shares.constLast();
    }
    ListLayout out;
    out.width = pageWidth;
    if (columns.isEmpty() || total <= 0)
        return out;
    // a column whose text needs more than its share gets what it needs; the others share
    // what is left in proportion, until no column's need exceeds its share
    QList<bool> fixed(columns.size(), false);
    const auto atPageShare = [&](int i) { return shares[i] * pageWidth / total; };
    for (;;) {
        qint64 fixedWidth = 0, freeShares = 0;
        for (int i = 0; i < columns.size(); ++i) {
            if (fixed[i])
                fixedWidth += needs.value(i);
            else
                freeShares += shares[i];
        }
        const qint64 left = pageWidth - fixedWidth;
        // too little left for the other columns (under half their share of the page): the
        // layout is as wide as the needs beside every other column at its share, and the
        // list is drawn smaller onto the page
        if (left < 0 || left * total < freeShares * pageWidth / 2) {
            qint64 width = 0;
            for (int i = 0; i < columns.size(); ++i) {
                out.widths.append(int(fixed[i] ? needs.value(i) : qMax<qint64>(needs.value(i), atPageShare(i))));
                width += out.widths.constLast();
            }
            out.width = int(qMax<qint64>(width, pageWidth));
            return out;
        }
        bool more = false;
        for (int i = 0; i < columns.size(); ++i)
            if (!fixed[i] && needs.value(i) > left * shares[i] / freeShares) {
                fixed[i] = true;
                more = true;
            }
        if (!more) {
            for (int i = 0; i < columns.size(); ++i)
                out.widths.append(int(fixed[i] ? needs.value(i) : left * shares[i] / freeShares));
            return out;
        }
    }
}

int printRows(const SqlPageModel& model, const QList<Column>& columns, const QString& title, QPagedPaintDevice& device,
              const std::function<bool(int, int)>& progress, const QStringList& footer,
              const std::function<bool(int)>& wanted)
{
    QPainter p;
    if (!p.begin(&device))
        return 0;
    const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    QFont body(u"WenQuanYi Zen Hei"_s);
    body.setPointSizeF(8);
    QFont head = body;
    head.setBold(true);
    QFont big = body;
    big.setPointSizeF(16);
    big.setBold(true);
    p.setFont(body);
    const int lineH = QFontMetrics(body, &device).height() + 4;
    const int titleH = QFontMetrics(big, &device).height() + 8;

    // The footer's texts (the totals) are printed whole, never cut.
    QList<int> footerNeeds;
    const QFontMetrics headMetrics(head, &device);
    for (int i = 0; i < columns.size(); ++i) {
        const QString t = footer.value(i).simplified();
        footerNeeds.append(t.isEmpty() ? 0 : headMetrics.horizontalAdvance(t) + 2 * kCellMargin + 2);
    }
    const ListLayout layout = listLayout(columns, footerNeeds, page.width());
    const QList<int>& widths = layout.widths;
    // a list wider than the page is drawn smaller, whole
    const double scale = double(page.width()) / layout.width;
    if (layout.width > page.width())
        p.scale(scale, scale);
    const QRect area(0, 0, layout.width, layout.width > page.width() ? int(page.height() / scale) : page.height());

    // Pages left out (a page range, odd or even pages) are laid out but not drawn, so
    // every printed page carries the rows and the number it has in the whole list.
    int pages = 1;
    bool drawing = !wanted || wanted(pages);
    bool sheetUsed = drawing; // the painter's first sheet holds a drawn page
    int y = 0;
    auto text = [&](const QRect& r, int flags, const QString& t) {
        if (drawing)
            p.drawText(r, flags, t);
    };
    auto pageTop = [&] {
        p.setFont(big);
        text(QRect(0, 0, area.width(), titleH), Qt::AlignHCenter | Qt::AlignVCenter, title);
        y = titleH;
        p.setFont(head);
        int x = 0;
        for (int i = 0; i < columns.size(); ++i) {
            const QRect cell(x, y, widths.at(i), lineH);
            if (drawing)
                p.drawRect(cell);
            text(cell.adjusted(2, 0, -2, 0), Qt::AlignCenter, columns.at(i).caption);
            x += widths.at(i);
        }
        y += lineH;
        p.setFont(body);
    };
    auto pageFoot = [&] {
        text(QRect(0, area.height() - lineH, area.width(), lineH), Qt::AlignHCenter | Qt::AlignVCenter,
             u"第 %1 页"_s.arg(pages));
    };
    pageTop();
    auto line = [&](const std::function<QString(int)>& textOf, bool whole) {
        if (y + lineH > area.height() - lineH) {
            pageFoot();
            ++pages;
            drawing = !wanted || wanted(pages);
            if (drawing) {
                if (sheetUsed)
                    device.newPage();
                sheetUsed = true;
            }
            pageTop();
        }
        int x = 0;
        for (int i = 0; i < columns.size(); ++i) {
            const Column& c = columns.at(i);
            const QRect cell(x, y, widths.at(i), lineH);
            if (drawing) {
                p.drawRect(cell);
                const QRect room = cell.adjusted(kCellMargin, 0, -kCellMargin, 0);
                const QString t = textOf(i).simplified();
                p.drawText(room, int(c.align) | Qt::AlignVCenter,
                           whole ? t : p.fontMetrics().elidedText(t, Qt::ElideRight, room.width()));
            }
            x += widths.at(i);
        }
        y += lineH;
    };
    const int rows = model.rowCount();
    int done = 0;
    const bool finished = model.forEachRow([&](const Row& r) {
        line([&](int i) { return model.displayText(r, columns.at(i)); }, false);
        ++done;
        return !progress || done % 200 != 0 || progress(done, qMax(done, rows)); // rows: read so far while counting
    });
    if (finished && !footer.isEmpty()) {
        p.setFont(head);
        line([&](int i) { return footer.value(i); }, true);
        p.setFont(body);
    }
    pageFoot();
    p.end();
    return finished ? pages : 0;
}

bool printToPdf(const SqlPageModel& model, const QList<Column>& columns, const QString& title, const QString& path,
                const QStringList& footer)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageOrientation(columns.size() > 8 ? QPageLayout::Landscape : QPageLayout::Portrait);
    return printRows(model, columns, title, printer, {}, footer) > 0;
}

namespace {

// The preview's print button: the printer dialog, then the list as one checked job.
// The list is laid out for the queue chosen, inside its printable area: the preview
// follows the queue picked in the dialog, the dialog offers that queue's pages, and
// the job holds them, the last with the last row and the footer.
void printListFromPreview(QPrintPreviewDialog& dlg, const SqlPageModel& model, const QList<Column>& columns,
                          const QString& title, const QStringList& footer)
{
    QPrinter& printer = *dlg.printer();
    auto* view = dlg.findChild<QPrintPreviewWidget*>();
    // the paper the preview shows; the dialog may put the queue's own on the printer
    const QPageLayout shown = printer.pageLayout();
    // a queue prints the preview's paper inside its printable area; a PDF file takes it whole
    const auto layoutOn = [&](const QString& queue) {
        return queue.isEmpty() ? shown : print::withinPrintableArea(shown, queue);
    };
    // the preview shows the list as it comes out on the layout; the pages it has there
    QPageLayout showing = shown;
    const auto showOn = [&](const QPageLayout& layout) {
        printer.setPageLayout(layout);
        if (!layout.isEquivalentTo(showing)) {
            showing = layout;
            if (view)
                view->updatePreview();
        }
        return view ? qMax(1, view->pageCount()) : 1;
    };
    try {
        const bool accepted = print::execPrintDialog(printer, showOn(shown), &dlg,
                                                     [&](const QString& queue) { return showOn(layoutOn(queue)); });
        const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
        const QPageLayout onQueue = toFile ? shown : layoutOn(printer.printerName());
        const int pageCount = showOn(accepted ? onQueue : shown);
        if (!accepted)
            return;
        const QList<int> chosen = print::chosenPages(printer, pageCount);
        if (chosen.isEmpty()) {
            hintWarning(print::noChosenPagesText(), &dlg); // the user's choice, not a printer's fault
            return;
        }
        // every page, however many the list has by now; or the pages chosen, numbered as shown
        const bool all = chosen.size() == pageCount;
        QSet<int> numbers;
        for (int page : chosen)
            numbers.insert(page + 1);
        std::function<bool(int)> wanted;
        if (!all)
            wanted = [&numbers](int page) { return numbers.contains(page); };
        int pages = 0;
        if (toFile) {
            // "print to file" in the dialog
            pages = printRows(model, columns, title, printer, {}, footer, wanted);
            if (pages <= 0)
                throw print::PrintError(u"无法写入文件 %1"_s.arg(printer.outputFileName()));
        }
        QByteArray pdf;
        if (!toFile) {
            pdf = print::pdfInMemory([&](QIODevice& out) {
                QPdfWriter writer(&out);
                writer.setPageLayout(onQueue);
                writer.setResolution(printer.resolution());
                writer.setTitle(title);
                pages = printRows(model, columns, title, writer, {}, footer, wanted);
                return pages > 0;
            });
        }
        // pages chosen by number are the preview's: a list that changed since is not printed short
        if (!all && pages != pageCount) {
            hintWarning(u"列表已经改变（预览中%1页，现在%2页），所选的页已不是预览中的页。请再看一遍预览后打印。"_s.arg(pageCount).arg(
                            pages),
                        &dlg);
            if (view)
                view->updatePreview();
            return;
        }
        if (!toFile)
            print::submitPdf(pdf, title, onQueue.fullRect(QPageLayout::Millimeter).size(), printer.printerName(),
                             print::jobChoices(printer));
        dlg.accept();
    } catch (const print::PrintError& e) {
        hintWarning(print::printerFailureText() + e.text(), &dlg);
    } catch (const db::DbError& e) {
        hintWarning(e.text(), &dlg);
    }
}

} // namespace

void previewRows(QWidget* parent, const SqlPageModel& model, const QList<Column>& columns, const QString& title,
                 const QStringList& footer)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(columns.size() > 8 ? QPageLayout::Landscape : QPageLayout::Portrait);
    // the preview shows the list as the default queue prints it: inside its printable area
    printer.setPageLayout(print::withinPrintableArea(printer.pageLayout(), printer.printerName()));
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setObjectName(u"PrintPreview"_s);
    dlg.setWindowTitle(title);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* pr) {
        try {
            printRows(model, columns, title, *pr, {}, footer);
        } catch (const db::DbError&) {
            // an empty preview; the list reports its own failures
        }
    });
    // The print button is the preview's own action; Qt's handler would paint on the
    // queue unchecked, so ours takes its place.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : dlg.findChildren<QAction*>()) {
        if (action->text() != printText)
            continue;
        action->setObjectName(u"printAction"_s);
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        QObject::connect(action, &QAction::triggered, &dlg,
                         [&] { printListFromPreview(dlg, model, columns, title, footer); });
    }
    dlg.exec();
}

void previewGrid(QWidget* parent, const GridView& grid, const QString& title)
{
    const QList<Column> columns = shownColumns(grid);
    previewRows(parent, *grid.model(), columns, title, footerRow(grid, columns));
}

} // namespace qv::grid
