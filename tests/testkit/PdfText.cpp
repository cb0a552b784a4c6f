/*
 * Turns the XML of pdftotext into words with boxes in millimetres, and works the modal print
 * preview and printer dialogs from timers. Showing such a dialog blocks its caller in an event
 * loop, so whatever acts on it has to be queued before the call that opens it. printedPreview
 * joins both halves: it queues the watcher, runs the caller's open, has the preview printed into a
 * PDF and reads that back.
 */
#include "PdfText.h"

#include <memory>

#include <QAction>
#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace qvtest {

QList<PdfWord> PdfText::find(const QString& text, int page) const
{
    QList<PdfWord> out;
    for (const PdfWord& w : words)
        if (w.text == text && (page < 0 || w.page == page))
            out.append(w);
    return out;
}

QString PdfText::pageText(int page) const
{
    QList<PdfWord> on;
    for (const PdfWord& w : words)
        if (w.page == page)
            on.append(w);
    // by lines (tops within half a millimetre), then from the left
    std::stable_sort(on.begin(), on.end(), [](const PdfWord& a, const PdfWord& b) {
        // Tops at 10.0 and 10.4 count as one line and the left edge decides; 10.0 and 10.6 are two
        // lines.
        if (qAbs(a.box.top() - b.box.top()) > 0.5)
            return a.box.top() < b.box.top();
        return a.box.left() < b.box.left();
    });
    QStringList parts;
    for (const PdfWord& w : on)
        parts.append(w.text);
    return parts.join(QLatin1Char(' '));
}

QStringList PdfText::lines(int page, QList<double>* heights) const
{
    QList<PdfWord> on;
    for (const PdfWord& w : words)
        if (w.page == page)
            on.append(w);
    std::stable_sort(on.begin(), on.end(), [](const PdfWord& a, const PdfWord& b) {
        // Goes by centres, not tops as pageText does, so a large word stays with small neighbours:
        // one 8 mm high from 10 and one 4 mm high from 12 both have their centre at 14.
        if (qAbs(a.box.center().y() - b.box.center().y()) > 1)
            return a.box.center().y() < b.box.center().y();
        return a.box.left() < b.box.left();
    });
    QStringList out;
    // Far above the page, so the first word opens a line and out.last() is not reached on an empty
    // list.
    double lineY = -1000;
    for (const PdfWord& w : on) {
        if (qAbs(w.box.center().y() - lineY) > 1) {
            out.append(w.text);
            if (heights)
                heights->append(w.box.height());
            // The line keeps the centre of its first word; following the latest word would let the
            // 1 mm tolerance drift downwards.
            lineY = w.box.center().y();
        } else {
            out.last() += QLatin1Char(' ') + w.text;
            if (heights)
                heights->last() = qMax(heights->last(), w.box.height());
        }
    }
    return out;
}

PdfText readPdf(const QString& path)
{
    PdfText out;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // waitForFinished is also false when pdftotext could not be started, so a missing program ends
    // here too.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext could not read " << path.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return out;
    }
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    // The tool gives points, 72 to the inch: a width of 595 becomes 209.9 mm.
    constexpr double mmPerPt = 25.4 / 72;
    static const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression wordRe(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    qsizetype pos = 0;
    while (true) {
        const auto pm = pageRe.match(xml, pos);
        if (!pm.hasMatch())
            break;
        out.pages.append(QSizeF(pm.captured(1).toDouble() * mmPerPt, pm.captured(2).toDouble() * mmPerPt));
        const qsizetype end = xml.indexOf(QStringLiteral("</page>"), pm.capturedEnd());
        // Only the text between this page's tags is searched, so each word found belongs to the
        // page just appended, whose index is size() - 1.
        auto it = wordRe.globalMatch(xml.mid(pm.capturedEnd(), end - pm.capturedEnd()));
        while (it.hasNext()) {
            const auto w = it.next();
            PdfWord word;
            word.page = int(out.pages.size()) - 1;
            word.box = QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()) * mmPerPt,
                              QPointF(w.captured(3).toDouble(), w.captured(4).toDouble()) * mmPerPt);
            // Decodes the entities of the XML, so that &amp; is compared as a plain ampersand.
            word.text = QTextDocumentFragment::fromHtml(w.captured(5)).toPlainText();
            out.words.append(word);
        }
        pos = end;
    }
    return out;
}

void whenPreviewShown(const std::function<void(QPrintPreviewDialog*)>& act)
{
    // looked for every 10 ms while a progress box is over the preview, at most a minute
    auto tries = std::make_shared<int>(6000);
    // The function holds itself only weakly, as a strong pointer would be a cycle that is never
    // freed. The queued timer carries the strong one, which keeps it alive while a look is
    // pending.
    auto look = std::make_shared<std::function<void()>>();
    *look = [tries, act, weak = std::weak_ptr<std::function<void()>>(look)] {
        if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            act(dialog);
            return;
        }
        if (--*tries <= 0) {
            ADD_FAILURE() << "no print preview came";
            return;
        }
        if (auto again = weak.lock())
            QTimer::singleShot(10, [again] { (*again)(); });
    };
    QTimer::singleShot(0, [look] { (*look)(); });
}

bool printFromPreview(QPrintPreviewDialog* preview, const std::function<void(QPrintDialog*)>& choose)
{
    auto accept = std::make_shared<std::function<void()>>();
    *accept = [choose, weak = std::weak_ptr<std::function<void()>>(accept)] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (auto again = weak.lock())
                QTimer::singleShot(20, [again] { (*again)(); });
            return;
        }
        if (choose)
            choose(dialog);
        dialog->accept();
    };
    // Queued before the trigger below, which blocks in the printer dialog until this has accepted
    // it.
    QTimer::singleShot(0, [accept] { (*accept)(); });
    QAction* print = preview->findChild<QAction*>(QStringLiteral("printAction"));
    if (!print) {
        ADD_FAILURE() << "the preview has no print button";
        return true;
    }
    print->trigger();
    // Read before the reject, which would hide the preview and lose the answer.
    const bool open = preview->isVisible();
    if (open)
        preview->reject();
    return open;
}

PdfText printedPreview(const std::function<void()>& open, const QString& path)
{
    // Shared rather than a local variable: when no preview comes, the watcher's timer may still be
    // pending after this function has returned.
    auto seen = std::make_shared<bool>(false);
    whenPreviewShown([seen, path](QPrintPreviewDialog* dialog) {
        *seen = true;
        // the preview's own printer, turned into a PDF writer, prints what the preview shows
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(path);
        if (auto* view = dialog->findChild<QPrintPreviewWidget*>())
            view->print();
        // Ends the preview's event loop, so that the caller's open returns.
        dialog->reject();
    });
    open();
    if (!*seen) {
        ADD_FAILURE() << "no print preview came";
        return {};
    }
    return readPdf(path);
}

} // namespace qvtest
