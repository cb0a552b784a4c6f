// Fuzz target of the reader of Excel workbooks (.xls, Excel 97 and Excel 5.0/95): the
// bytes as an .xls file, read as the imports read it: the sheet names, then every
// sheet's cells as a sheet (rows of the cells present) and the table an import builds
// from it. A damaged file is refused with a sentence (SheetError) and nothing else,
// never std::bad_alloc: the file's sizes bound what is reserved. What is read is in row
// and column order, each cell once and holding a text. Inputs may be large (the
// runner's max_len): a chain of sectors or a sheet of far columns shows only there.
// The damaged files it found are the seeds in tests/fuzz/xls/.
#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "SheetTable.h"
#include "Spreadsheet.h"

#include <cstdint>

using namespace qv::sheet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = [] {
        Limits l = limits();
        l.textBytes = 64LL * 1024 * 1024;
        setLimits(l);
        return true;
    }();
    (void)limited;
    const QString path = fuzzFile(QStringLiteral("book.xls"), data, size);
    if (path.isEmpty())
        return 0;
    Workbook book;
    try {
        book = openWorkbook(path);
    } catch (const SheetError& e) {
        fuzzCheck(!e.text().isEmpty(), "a refused workbook says why");
        return 0;
    }
    fuzzCheck(book.kind == Kind::Xls, "read as an .xls workbook");
    for (int i = 0; i < book.sheetNames.size(); ++i) {
        std::optional<Sheet> s;
        try {
            s = readSheet(book, i);
        } catch (const SheetError& e) {
            fuzzCheck(!e.text().isEmpty(), "a refused sheet says why");
            continue;
        }
        fuzzCheck(s.has_value(), "a read without a progress is not cancelled");
        int lastRow = -1;
        int cells = 0;
        for (const SheetRow& r : s->rows) {
            fuzzCheck(r.number > lastRow, "rows in ascending order, each once");
            lastRow = r.number;
            fuzzCheck(r.number <= s->lastRow && r.number <= 0xFFFF, "a row within the sheet");
            fuzzCheck(r.columns.size() == r.texts.size(), "a column for every cell");
            for (int k = 0; k < r.size(); ++k) {
                fuzzCheck(!r.texts[size_t(k)].isEmpty(), "a cell read holds a text");
                fuzzCheck(k == 0 || r.columnAt(k - 1) < r.columnAt(k), "cells in column order, each once");
            }
            fuzzCheck(r.lastColumn() <= s->lastColumn, "cells within the last column");
            cells += r.size();
        }
        const SheetLoad load = loadSheetTable(*s);
        fuzzCheck(load.loaded == (load.problem == SheetLoad::Problem::None), "a table loaded or a problem");
        fuzzCheck(load.loaded || !load.warning.isEmpty(), "a refused table says why");
        if (load.loaded) {
            fuzzCheck(load.table.rows.size() == load.table.sheetRowNumbers.size(), "a number for every row");
            for (size_t r = 0; r < load.table.rows.size(); ++r) {
                fuzzCheck(load.table.rows[r].lastColumn() < load.table.titles.size(), "a row within the titles");
                fuzzCheck(load.table.sheetRowNumbers[r] >= 2, "rows below the titles");
            }
            fuzzCheck(load.table.cellsHeld() <= cells, "the table holds no more cells than the sheet");
        }
    }
    return 0;
}
