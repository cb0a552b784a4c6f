#include "GridPrint.h"

#include "Db.h"
#include "GridExport.h"
#include "MsgBox.h"
#include "PrintFit.h"
#include "PrintOutput.h"
#include "PrintTemplate.h"
#include "WorkSteps.h"

#include <QAction>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QPointer>
#include <QCoreApplication>
#include <QSet>

#include <cmath>
#include <limits>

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

// The list's text size, never smaller: a list wider than the page goes on pages across.
constexpr double kListPointSize = 8;
// The room left of and right of a cell's text, on any printer.
constexpr double kCellMarginMm = 1.0;
// The widest a column grows for its texts (names, addresses, notes) on one line; a
// longer text goes onto more lines in its row, up to kMostLines (its column wider
// still, up to the page, when they do not hold it), and past them is cut with its mark.
// Titles and totals are never cut; a figure never.
constexpr double kTextCapMm = 60;
constexpr int kMostLines = 5;
// The work between two words of progress (about 50 rows of 55 columns measured, or two
// to four pages drawn), what drawing a cell costs beside measuring it, and a page's own
// (its title, column titles and number, a new sheet).
constexpr qint64 kWorkPerWord = 2500;
constexpr qint64 kDrawnCellWork = 6;
constexpr qint64 kPageWork = 400;

// Device pixels of a length in millimetres.
int pixels(const QPaintDevice& device, double mm)
{
    return qRound(mm * device.logicalDpiX() / 25.4);
}

} // namespace

ListLayout listLayout(const QList<int>& needs, int pageWidth)
{
    ListLayout out;
    if (needs.isEmpty())
        return out;
    const int first = qMin(needs.first(), pageWidth);
    // the first column begins each page across, unless it would take more than half of it
    const int lead = 2 * first <= pageWidth ? first : 0;
    out.widths.append(first);
    for (int i = 1; i < needs.size(); ++i)
        out.widths.append(qMin(needs.at(i), pageWidth - lead));
    QList<int> band{0};
    int used = first;
    for (int i = 1; i < needs.size(); ++i) {
        if (used + out.widths.at(i) > pageWidth && band.size() > (lead > 0 ? 1 : 0)) {
            out.bands.append(band);
            band = lead > 0 ? QList<int>{0} : QList<int>{};
            used = lead;
        }
        band.append(i);
        used += out.widths.at(i);
    }
    out.bands.append(band);
    return out;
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
    body.setPointSizeF(kListPointSize);
    QFont head = body;
    head.setBold(true);
    QFont big = body;
    big.setPointSizeF(16);
    big.setBold(true);
    const QFontMetrics bodyMetrics(body, &device), headMetrics(head, &device);
    const int margin = pixels(device, kCellMarginMm); // left of and right of a cell's text
    const int lineH = bodyMetrics.height() + pixels(device, 1);
    const int titleH = QFontMetrics(big, &device).height() + pixels(device, 2);
    const int textCap = pixels(device, kTextCapMm);

    // Progress is told in units of work (a cell measured is one, a cell drawn
    // kDrawnCellWork) every kWorkPerWord units, so that a box over a preview turns its
    // event loop every few milliseconds however wide the list or its pages.
    const int n = int(columns.size());
    const qint64 rows = model.rowCount(); // read so far while counting
    qint64 work = 0, told = 0;
    bool stopped = false;
    const auto did = [&](qint64 units) {
        work += units;
        if (!progress || stopped || work - told < kWorkPerWord)
            return !stopped;
        told = work;
        const auto word = [](qint64 v) { return int(qMin<qint64>(v, std::numeric_limits<int>::max())); };
        stopped = !progress(word(work), word(qMax(work + 1, rows * n * (1 + kDrawnCellWork))));
        return !stopped;
    };

    // What each column needs: its title, its footer (a total) and its figures whole,
    // its texts on one line up to kTextCapMm, on kMostLines past it (PrintFit's cellWidth).
    const QFontMetricsF bodyF(body, &device), headF(head, &device);
    QList<double> needs(n, 0);
    for (int i = 0; i < n; ++i) {
        needs[i] = qMax(headMetrics.horizontalAdvance(columns.at(i).caption.simplified()),
                        headMetrics.horizontalAdvance(footer.value(i).simplified()));
    }
    const double widest = page.width() - 2 * margin - 1;
    if (!model.forEachRow([&](const Row& r) {
            for (int i = 0; i < n; ++i) {
                const Column& c = columns.at(i);
                const QString t = model.displayText(r, c).simplified();
                needs[i] = c.decimals >= 0 || c.rowNumber
                               ? qMax(needs[i], bodyF.horizontalAdvance(t))
                               : print::cellWidth(bodyF, t, needs[i], textCap, kMostLines, widest);
            }
            steps::step("printRows.measured");
            return did(n);
        })) {
        p.end();
        return 0;
    }
    QList<int> columnNeeds(n, 0);
    for (int i = 0; i < n; ++i)
        columnNeeds[i] = int(std::ceil(needs.at(i))) + 2 * margin + 1;
    const ListLayout layout = listLayout(columnNeeds, page.width());
    const int across = int(layout.bands.size());

    // A row as printed: each cell's lines within its column (a text too long for it
    // goes onto more lines, past kMostLines cut with its mark; a figure, a title or a
    // total is never cut), the row as high as its cell of the most lines.
    const int textH = bodyMetrics.height(), pad = lineH - textH;
    struct PrintedRow {
        QList<QStringList> cells;
        int height = 0;
        bool footer = false;
    };
    const auto printedRow = [&](const QStringList& texts, bool isFooter) {
        PrintedRow row;
        row.footer = isFooter;
        const QFontMetricsF& fm = isFooter ? headF : bodyF;
        qsizetype most = 1;
        row.cells.reserve(n);
        for (int i = 0; i < n; ++i) {
            const QString t = texts.value(i).simplified();
            const double room = layout.widths.at(i) - 2 * margin;
            QStringList cell = print::cellLines(fm, t, room, isFooter ? std::numeric_limits<int>::max() : kMostLines);
            most = qMax(most, cell.size());
            row.cells.append(std::move(cell));
        }
        row.height = int(most) * textH + pad;
        return row;
    };

    // Pages are laid out a row of pages across at a time; pages left out (a page range,
    // odd or even pages: by their number down) are not drawn, so every printed page
    // carries the rows and the number it has in the whole list.
    const int bottom = page.height() - lineH; // the page number below
    const int room = qMax(lineH, bottom - titleH - lineH); // for the rows, below the column titles
    QList<PrintedRow> rowsOnPage; // of the page being filled
    int filled = 0;               // their height
    int down = 0;
    bool sheetUsed = false; // the painter's first sheet holds a drawn page
    const auto emitPages = [&] {
        ++down;
        if (wanted && !wanted(down))
            return;
        for (int b = 0; b < across && !stopped; ++b) {
            const QList<int>& band = layout.bands.at(b);
            if (sheetUsed)
                device.newPage();
            sheetUsed = true;
            p.setFont(big);
            p.drawText(QRect(0, 0, page.width(), titleH), Qt::AlignHCenter | Qt::AlignVCenter, title);
            int y = titleH;
            // the column titles, whole
            p.setFont(head);
            int x = 0;
            for (int i : band) {
                const QRect cell(x, y, layout.widths.at(i), lineH);
                p.drawRect(cell);
                p.drawText(cell.adjusted(margin, 0, -margin, 0), Qt::AlignHCenter | Qt::AlignVCenter,
                           columns.at(i).caption.simplified());
                x += layout.widths.at(i);
            }
            y += lineH;
            for (const PrintedRow& row : rowsOnPage) {
                p.setFont(row.footer ? head : body);
                x = 0;
                for (int i : band) {
                    const QRect cell(x, y, layout.widths.at(i), row.height);
                    p.drawRect(cell);
                    const int align = int(columns.at(i).align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
                    const QStringList& lines = row.cells.at(i);
                    for (int k = 0; k < lines.size(); ++k)
                        p.drawText(QRect(x + margin, y + pad / 2 + k * textH, layout.widths.at(i) - 2 * margin, textH), align,
                                   lines.at(k));
                    x += layout.widths.at(i);
                }
                y += row.height;
            }
            p.setFont(body);
            p.drawText(QRect(0, bottom, page.width(), lineH), Qt::AlignHCenter | Qt::AlignVCenter,
                       across > 1 ? u"第 %1-%2 页"_s.arg(down).arg(b + 1) : u"第 %1 页"_s.arg(down));
            steps::step("printRows.page");
            did(kPageWork + qint64(band.size()) * rowsOnPage.size() * kDrawnCellWork);
        }
    };
    const auto addLine = [&](const QStringList& texts, bool isFooter) {
        PrintedRow row = printedRow(texts, isFooter);
        if (!rowsOnPage.isEmpty() && filled + row.height > room) {
            emitPages();
            rowsOnPage.clear();
            filled = 0;
        }
        filled += row.height;
        rowsOnPage.append(std::move(row));
    };
    const bool finished = model.forEachRow([&](const Row& r) {
        QStringList texts;
        texts.reserve(n);
        for (const Column& c : columns)
            texts.append(model.displayText(r, c));
        addLine(texts, false);
        return !stopped;
    });
    if (finished) {
        if (!footer.isEmpty())
            addLine(footer, true);
        emitPages();
    }
    p.end();
    return finished && !stopped ? down : 0;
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
// pagesDown: the pages down of the list as the preview last drew it.
void printListFromPreview(QPrintPreviewDialog& dlg, const SqlPageModel& model, const QList<Column>& columns,
                          const QString& title, const QStringList& footer, const int& pagesDown)
{
    QPrinter& printer = *dlg.printer();
    auto* view = dlg.findChild<QPrintPreviewWidget*>();
    if (pagesDown <= 0 && view) {
        // the preview's layout was stopped: the pages the dialog offers are counted first
        view->updatePreview();
        if (pagesDown <= 0)
            return;
    }
    // the paper the preview shows; the dialog may put the queue's own on the printer
    const QPageLayout shown = printer.pageLayout();
    // a queue prints the preview's paper inside its printable area; a PDF file takes it whole
    const auto layoutOn = [&](const QString& queue) {
        return queue.isEmpty() ? shown : print::withinPrintableArea(shown, queue);
    };
    // the preview shows the list as it comes out on the layout; the pages down it has there
    QPageLayout showing = shown;
    const auto showOn = [&](const QPageLayout& layout) {
        printer.setPageLayout(layout);
        if (!layout.isEquivalentTo(showing)) {
            showing = layout;
            if (view)
                view->updatePreview();
        }
        return qMax(1, pagesDown);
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

// The preview's layout of a long list under a progress box: the box opens over the
// preview at the layout's first word when the whole layout is more work than
// kQuietWork, or once it has done that much (a list whose count grew while it was laid
// out); application-modal: no window takes input meanwhile, the printer dialog
// neither. At every word (every few milliseconds of work) the bar moves and the
// windows paint, and its "取消" stops the layout: the preview then shows the pages laid
// out so far. A short list is laid out at once, with no box.
class LayoutProgress {
public:
    explicit LayoutProgress(QWidget* over) : m_over(over) {}
    ~LayoutProgress() { delete m_box.data(); }
    LayoutProgress(const LayoutProgress&) = delete;
    LayoutProgress& operator=(const LayoutProgress&) = delete;

    std::function<bool(int, int)> callback()
    {
        return [this](int done, int total) { return step(done, total); };
    }

private:
    bool step(int done, int total)
    {
        if (m_cancelled)
            return false;
        if (!m_box && done < kQuietWork && total < kQuietWork)
            return true; // a short list is laid out at once, with no box
        if (!m_box) {
            auto* box = new QProgressDialog(u"正在生成打印预览，请稍候..."_s, u"取消"_s, 0, 1000, m_over);
            box->setObjectName(QString::fromLatin1(kPreviewProgressName));
            box->setWindowModality(Qt::ApplicationModal);
            box->setMinimumDuration(0);
            box->setAutoClose(false);
            box->setAutoReset(false);
            m_box = box;
            box->show();
        }
        m_box->setValue(total > 0 ? int(qint64(qBound(0, done, total)) * 1000 / total) : 0);
        QCoreApplication::processEvents();
        if (m_box && m_box->wasCanceled())
            m_cancelled = true;
        return !m_cancelled;
    }

    // the work (in printRows' units) of a layout done with no box and no turn of the
    // loop: a few hundred rows of ten columns, some tens of milliseconds
    static constexpr int kQuietWork = 25000;
    QWidget* m_over;
    QPointer<QProgressDialog> m_box;
    bool m_cancelled = false;
};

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
    int pagesDown = 1;
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* pr) {
        // The pages shown so far are given up as the new layout begins: the pages' view
        // is not painted until it holds the new ones.
        auto* view = dlg.findChild<QPrintPreviewWidget*>();
        if (view)
            view->setUpdatesEnabled(false);
        LayoutProgress box(&dlg);
        try {
            // 0 when the layout was stopped: the pages down are not known
            pagesDown = printRows(model, columns, title, *pr, box.callback(), footer);
        } catch (const db::DbError&) {
            // an empty preview; the list reports its own failures
            pagesDown = 1;
        }
        if (view)
            view->setUpdatesEnabled(true);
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
                         [&] { printListFromPreview(dlg, model, columns, title, footer, pagesDown); });
    }
    dlg.exec();
}

void previewGrid(QWidget* parent, const GridView& grid, const QString& title)
{
    const QList<Column> columns = shownColumns(grid);
    previewRows(parent, *grid.model(), columns, title, footerRow(grid, columns));
}

} // namespace qv::grid
