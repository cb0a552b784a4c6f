#include "GridPrint.h"

#include "Db.h"
#include "GridExport.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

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

int printRows(const SqlPageModel& model, const QList<Column>& columns, const QString& title, QPrinter& printer,
              const std::function<bool(int, int)>& progress, const QStringList& footer)
{
    QPainter p;
    if (!p.begin(&printer))
        return 0;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRect area(0, 0, page.width(), page.height());
    QFont body(u"WenQuanYi Zen Hei"_s);
    body.setPointSizeF(8);
    QFont head = body;
    head.setBold(true);
    QFont big = body;
    big.setPointSizeF(16);
    big.setBold(true);
    p.setFont(body);
    const int lineH = QFontMetrics(body, &printer).height() + 4;
    const int titleH = QFontMetrics(big, &printer).height() + 8;

    // column widths in proportion to the grid's, scaled onto the page
    int total = 0;
    for (const Column& c : columns)
        total += qMax(20, c.width);
    QList<int> widths;
    for (const Column& c : columns)
        widths.append(total ? qMax(20, c.width) * area.width() / total : 0);

    int pages = 1;
    int y = 0;
    auto pageTop = [&] {
        p.setFont(big);
        p.drawText(QRect(0, 0, area.width(), titleH), Qt::AlignHCenter | Qt::AlignVCenter, title);
        y = titleH;
        p.setFont(head);
        int x = 0;
        for (int i = 0; i < columns.size(); ++i) {
            const QRect cell(x, y, widths.at(i), lineH);
            p.drawRect(cell);
            p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignCenter, columns.at(i).caption);
            x += widths.at(i);
        }
        y += lineH;
        p.setFont(body);
    };
    auto pageFoot = [&] {
        p.drawText(QRect(0, area.height() - lineH, area.width(), lineH), Qt::AlignHCenter | Qt::AlignVCenter,
                   u"第 %1 页"_s.arg(pages));
    };
    pageTop();
    auto line = [&](const std::function<QString(int)>& textOf) {
        if (y + lineH > area.height() - lineH) {
            pageFoot();
            printer.newPage();
            ++pages;
            pageTop();
        }
        int x = 0;
        for (int i = 0; i < columns.size(); ++i) {
            const Column& c = columns.at(i);
            const QRect cell(x, y, widths.at(i), lineH);
            p.drawRect(cell);
            p.drawText(cell.adjusted(2, 0, -2, 0), int(c.align) | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(textOf(i).simplified(), Qt::ElideRight, cell.width() - 4));
            x += widths.at(i);
        }
        y += lineH;
    };
    const int rows = model.rowCount();
    int done = 0;
    const bool finished = model.forEachRow([&](const Row& r) {
        line([&](int i) { return model.displayText(r, columns.at(i)); });
        ++done;
        return !progress || done % 200 != 0 || progress(done, qMax(done, rows)); // rows: read so far while counting
    });
    if (finished && !footer.isEmpty()) {
        p.setFont(head);
        line([&](int i) { return footer.value(i); });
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

void previewRows(QWidget* parent, const SqlPageModel& model, const QList<Column>& columns, const QString& title,
                 const QStringList& footer)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(columns.size() > 8 ? QPageLayout::Landscape : QPageLayout::Portrait);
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
    dlg.exec();
}

void previewGrid(QWidget* parent, const GridView& grid, const QString& title)
{
    const QList<Column> columns = shownColumns(grid);
    previewRows(parent, *grid.model(), columns, title, footerRow(grid, columns));
}

} // namespace qv::grid
