// Fuzz target of the .xlsx reader: the bytes as a workbook file, opened and every
// sheet read. A damaged workbook is refused with a sentence (SheetError) and nothing
// else; a sheet read keeps within its rows and columns.
#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Spreadsheet.h"

using namespace qv::sheet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = [] {
        // a small input may inflate to a large part: smaller limits keep a run fast
        Limits l = limits();
        l.partBytes = 16 * 1024 * 1024;
        l.smallPartBytes = 4 * 1024 * 1024;
        l.textBytes = 16 * 1024 * 1024;
        l.maxRows = 20000;
        l.maxColumns = 1000;
        setLimits(l);
        return true;
    }();
    (void)limited;
    const QString path = fuzzFile(QStringLiteral("book.xlsx"), data, size);
    if (path.isEmpty())
        return 0;
    try {
        const Workbook book = openWorkbook(path);
        fuzzCheck(book.kind == Kind::Xlsx, "read as an .xlsx workbook");
        fuzzCheck(book.sheetParts.size() == book.sheetNames.size(), "a part for every sheet");
        for (int i = 0; i < book.sheetNames.size(); ++i) {
            try {
                const std::optional<Sheet> s = readSheet(book, i);
                fuzzCheck(s.has_value(), "a read without a progress is not cancelled");
                int last = -1;
                for (const SheetRow& r : s->rows) {
                    fuzzCheck(r.number > last, "rows in ascending order");
                    last = r.number;
                    fuzzCheck(r.number <= s->lastRow, "a row within the last row");
                    fuzzCheck(r.lastColumn() <= s->lastColumn, "cells within the last column");
                }
            } catch (const SheetError& e) {
                fuzzCheck(!e.text().isEmpty(), "a refused sheet says why");
            }
        }
    } catch (const SheetError& e) {
        fuzzCheck(!e.text().isEmpty(), "a refused workbook says why");
    }
    return 0;
}
