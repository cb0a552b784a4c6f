// Fuzz target of the reader of Excel 97 workbooks: the bytes as an .xls file, read as
// the imports read it (the sheet names, then every sheet's cells). A damaged file is
// refused with an XlsError; what is read is in row and column order, each cell once
// and holding a text. The damaged files it found are the seeds in tests/fuzz/xls/.
#include "FuzzCheck.h"
#include "XlsReader.h"

#include <QByteArrayView>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    using namespace qv::sheet::xls;
    Book book;
    try {
        book = readBook(bytes);
    } catch (const XlsError&) {
        return 0;
    }
    for (int s = 0; s < book.sheetNames.size(); ++s) {
        try {
            const std::vector<Cell> cells = readCells(bytes, s, 64LL * 1024 * 1024);
            for (size_t i = 0; i < cells.size(); ++i) {
                fuzzCheck(!cells[i].text.isEmpty(), "a cell read holds a text");
                fuzzCheck(cells[i].row >= 0 && cells[i].row <= 0xFFFF && cells[i].column >= 0, "a cell lies in the sheet");
                if (i > 0) {
                    const Cell& a = cells[i - 1];
                    const Cell& b = cells[i];
                    fuzzCheck(a.row < b.row || (a.row == b.row && a.column < b.column), "cells in order, each once");
                }
            }
        } catch (const XlsError&) {
        }
    }
    return 0;
}
