#pragma once
// The reader of Excel 97 workbooks (.xls), and of Excel 5.0/95 ones: the "Workbook" (or
// "Book") stream out of the compound file, and from it the sheet names and each cell
// as a spreadsheet shows it (the texts of Excel 5.0/95 in the workbook's code page). It reads
// the cell records (shared strings, labels, numbers, RK numbers, booleans, errors)
// and the stored result of a formula (a number, text, boolean or error); a number
// whose cell format shows a date reads as the date. Every length and position in the
// file is checked against what the file holds before it is used: a damaged file gives
// an XlsError, never a read outside the bytes.
//
//     const qv::sheet::xls::Book book = qv::sheet::xls::readBook(bytes);      // throws XlsError
//     const auto cells = qv::sheet::xls::readCells(bytes, 0, limit, progress); // nullopt: cancelled
#include "Spreadsheet.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qv::sheet::xls {

enum class Problem {
    NotWorkbook, // no compound file, no workbook stream, or not Excel 97 or 5.0/95 records
    Truncated,   // a record, sector or string reaches past what the file holds
    Encrypted,   // the workbook is protected by a password
    TooLarge,    // the texts are more than the limit
};

class XlsError : public std::runtime_error {
public:
    explicit XlsError(Problem p) : std::runtime_error("xls"), m_problem(p) {}
    Problem problem() const { return m_problem; }

private:
    Problem m_problem;
};

struct Book {
    QStringList sheetNames; // the worksheets, in their order
    bool date1904 = false;
};

struct Cell {
    int row = 0;
    int column = 0;
    QString text;
};

// The workbook's sheets. Throws XlsError.
Book readBook(QByteArrayView file);
// The cells of one sheet holding a text, in row and then column order (a later
// record of the same cell wins). textLimit bounds the bytes of the shared strings and
// cell texts together. The progress callback hears of the bytes of the workbook stream
// read (its globals with the shared strings, then the sheet's records) every few
// thousand strings or cells, from the first ones on; false cancels the read, which
// gives nullopt. The cells are held in pieces, so the list of a big sheet grows without
// moving the cells already read (a long pause between two words). Throws XlsError.
using Cells = std::deque<Cell>;
std::optional<Cells> readCells(QByteArrayView file, int sheet, qint64 textLimit, const Progress& progress = {});

} // namespace qv::sheet::xls
