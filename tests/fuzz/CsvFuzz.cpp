// Fuzz target of the CSV import: the bytes decoded as a CSV file's (UTF-8 or
// GB18030) and parsed. Valid UTF-8 decodes as itself; the parsed cells written
// again as quoted fields parse to the same cells; the cells a table keeps of the
// file's text (each field by where it begins) read as the parsed cells.
#include "CsvParse.h"
#include "CsvScan.h"
#include "FuzzCheck.h"
#include "Spreadsheet.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

using namespace qv::sheet;

namespace {

QString quoted(const std::vector<std::vector<QString>>& rows)
{
    QString text;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i)
                text += QLatin1Char(',');
            text += QLatin1Char('"') + QString(row[i]).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                    QLatin1Char('"');
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

// The cells as a table loaded from a CSV file reads them: each where it lies, through a
// scratch string shared by all of them.
template <typename Char>
std::vector<std::vector<QString>> viewedCells(const Char* p, qsizetype n)
{
    std::vector<std::vector<QString>> rows;
    std::vector<QString> row;
    QString scratch;
    csv::scanRecords(
        p, n, [&](csv::FieldSpan s) { row.push_back(csv::fieldView(p, s, scratch).toString()); },
        [&] {
            rows.push_back(std::move(row));
            row = {};
        });
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = decodeCsvBytes(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    if (!utf8.hasError() && !bytes.startsWith("\xEF\xBB\xBF"))
        fuzzCheck(text == asUtf8, "valid UTF-8 decodes as itself");

    const auto rows = parseCsv(text);
    if (!bytes.startsWith("\xEF\xBB\xBF") && QByteArrayView(bytes).isValidUtf8())
        fuzzCheck(parseCsvUtf8(bytes) == rows, "valid UTF-8 parses as its text");
    fuzzCheck(viewedCells(reinterpret_cast<const char16_t*>(text.utf16()), text.size()) == rows,
              "cells read where they lie are the parsed cells");
    if (QByteArrayView(bytes).isValidUtf8())
        fuzzCheck(viewedCells(bytes.constData(), bytes.size()) == parseCsvUtf8(bytes),
                  "UTF-8 cells read where they lie are the parsed cells");
    for (const auto& row : rows)
        fuzzCheck(!row.empty(), "a row has a cell");
    std::shared_ptr<const csv::Cells> kept;
    try {
        kept = csvCells(bytes);
    } catch (const SheetError&) {
        // not a text: the sheet reader refuses it too
    }
    if (kept) {
        fuzzCheck(size_t(kept->records()) == rows.size(), "the kept text has the parsed records");
        QString scratch;
        for (int r = 0; r < kept->records() && size_t(r) < rows.size(); ++r) {
            fuzzCheck(size_t(kept->fieldCount(r)) == rows[size_t(r)].size(), "a kept record has the parsed fields");
            for (int c = 0; c < kept->fieldCount(r) && size_t(c) < rows[size_t(r)].size(); ++c) {
                fuzzCheck(kept->view(r, c, scratch) == rows[size_t(r)][size_t(c)], "a kept cell reads as parsed");
                fuzzCheck(kept->emptyAt(r, c) == rows[size_t(r)][size_t(c)].isEmpty(), "a kept cell is empty as parsed");
            }
        }
    }
    fuzzCheck(parseCsv(quoted(rows)) == rows, "the cells written again parse the same");
    return 0;
}
