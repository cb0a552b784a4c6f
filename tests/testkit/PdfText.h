#pragma once
// Reads a PDF back with pdftotext -bbox: the pages' sizes and every word with its
// box, in millimetres from the page's top left corner.
#include <QList>

class QPrintDialog;
class QPrintPreviewDialog;
#include <functional>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace qvtest {

struct PdfWord {
    int page = 0; // 0-based
    QRectF box;   // mm
    QString text;
};

struct PdfText {
    QList<QSizeF> pages; // mm
    QList<PdfWord> words;

    // The words of a page whose text equals text.
    QList<PdfWord> find(const QString& text, int page = -1) const;
    // The texts of a page joined by spaces, in reading order.
    QString pageText(int page) const;
    // The page's lines from the top, each its words joined by spaces; with the height
    // of each line's tallest word (mm) in heights when given.
    QStringList lines(int page, QList<double>* heights = nullptr) const;
};

// Fails the calling test (and returns nothing) when pdftotext cannot read the file.
PdfText readPdf(const QString& path);

// Calls act with the print preview once it is the active modal window (a long list is
// laid out under a progress box first), from the event loop of the preview the caller
// opens next.
void whenPreviewShown(const std::function<void(QPrintPreviewDialog*)>& act);

// Clicks the preview's print button and, once the printer dialog is up, lets choose
// set its boxes as the user does, then accepts the dialog. Whether the preview is still
// open after the print (it closes on a print made); it is then closed.
bool printFromPreview(QPrintPreviewDialog* preview, const std::function<void(QPrintDialog*)>& choose = {});

// Runs open, which shows a list's print preview (QPrintPreviewDialog), prints what
// the preview shows into the PDF file at path, closes the preview and reads the file
// back. Fails the calling test when no preview came.
PdfText printedPreview(const std::function<void()>& open, const QString& path);

} // namespace qvtest
