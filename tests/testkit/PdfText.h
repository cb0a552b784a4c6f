#pragma once
// Reads a PDF back with pdftotext -bbox: the pages' sizes and every word with its
// box, in millimetres from the page's top left corner.
#include <QList>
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
};

// Fails the calling test (and returns nothing) when pdftotext cannot read the file.
PdfText readPdf(const QString& path);

} // namespace qvtest
