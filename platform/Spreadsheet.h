#pragma once
// Reading of spreadsheets for the imports: Excel 97 workbooks (.xls, our own reader of
// the cell records, XlsReader.h), Excel 2007 workbooks (.xlsx, a zip read through
// minizip with its XML parts read by QXmlStreamReader) and CSV files (RFC 4180; UTF-16
// or UTF-8 after a byte-order mark, UTF-8 without one, else GB18030). Every cell comes
// back as the text a spreadsheet program shows, a formula cell as its stored result:
// numbers as the General format shows them (15 significant digits), dates as "yyyy-MM-dd" (with " HH:mm:ss" when there
// is a time), booleans as "TRUE"/"FALSE".
//
//     const qv::sheet::Workbook book = qv::sheet::openWorkbook(path);   // throws SheetError
//     std::optional<qv::sheet::Sheet> s = qv::sheet::readSheet(book, 0, progress);
//
// A file that is not a workbook, is truncated or encrypted, holds a part larger than
// the limits below, names a part outside its archive, or has malformed XML gives a
// SheetError with a sentence for the user, and nothing is loaded. Parts are looked up
// inside the archive only, never on disk. A sheet part is inflated in small pieces
// and parsed as it comes, so memory follows the cells, not the file.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qv::sheet {

enum class Kind { Xls, Xlsx, Csv };

class SheetError : public std::runtime_error {
public:
    explicit SheetError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Limits of what a workbook may hold.
struct Limits {
    qint64 fileBytes = 512LL * 1024 * 1024;       // the file itself
    qint64 partBytes = 1024LL * 1024 * 1024;      // one inflated part of an .xlsx
    qint64 smallPartBytes = 64LL * 1024 * 1024;   // workbook, relations, styles
    qint64 textBytes = 512LL * 1024 * 1024;       // shared strings and cell texts together
    int maxRows = 1048576;
    int maxColumns = 16384;
};
const Limits& limits();
// Tests lower the limits to show them.
void setLimits(const Limits& l);

struct Workbook {
    QString path;
    Kind kind = Kind::Xls;
    QStringList sheetNames;
    QStringList sheetParts; // .xlsx: each sheet's part inside the archive
    bool date1904 = false;  // .xlsx: serial dates count from 1904
};

// A row of the sheet holding only the cells present, so that a row with one cell far
// to the right costs one cell: texts[i] lies in column columns[i] (ascending). A row
// whose cells are all present (a CSV line) leaves columns empty: texts[i] lies in column i.
struct SheetRow {
    SheetRow(int n = 0, std::vector<QString> t = {}, std::vector<int> c = {})
        : number(n), texts(std::move(t)), columns(std::move(c))
    {
    }
    int number = 0;                // position in the sheet, from 0
    std::vector<QString> texts;
    std::vector<int> columns;
    int size() const { return int(texts.size()); }
    int columnAt(int i) const { return columns.empty() ? i : columns[size_t(i)]; }
    // The text of a column (empty when the row has no cell there).
    QString cell(int column) const;
    int lastColumn() const { return texts.empty() ? -1 : columnAt(size() - 1); }
};

struct Sheet {
    QString name;
    std::vector<SheetRow> rows; // rows holding a cell, in ascending order
    int lastRow = -1;           // last used row and column, from 0; -1 when empty
    int lastColumn = -1;
    // The shown text of a cell (empty when there is none).
    QString cell(int row, int column) const;
    const SheetRow* row(int number) const;
};

// Called now and then with the work done and the whole (bytes or rows); false cancels.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// The kind of a file by its extension: ".xlsx" (any case) an Excel 2007 workbook,
// ".csv"/".txt" a CSV file, any other an Excel 97 workbook.
Kind kindOfPath(const QString& path);

// Opens a workbook and reads its sheet names. Throws SheetError.
Workbook openWorkbook(const QString& path);
// The same, telling its progress over the file's bytes: a first word (0 done) before
// any byte of the file is read, then a word after every piece of at most a megabyte
// read, so a progress box shown at the first word is up before the open reads and
// moves while it does. nullopt when the callback cancelled. Throws SheetError.
std::optional<Workbook> openWorkbook(const QString& path, const Progress& progress);
// Reads one sheet; nullopt when cancelled. Throws SheetError (also when memory runs out).
// The progress callback hears a first word before any byte of the file is read.
std::optional<Sheet> readSheet(const Workbook& book, int index, const Progress& progress = {});
// Tests: called with the file's path before each read of a workbook's bytes (a piece of
// the file, the opening of an archive or of one of its parts); empty to stop.
void setFileReadHookForTests(std::function<void(const QString& path)> hook);
// "该Excel文件的内容超出了可以导入的大小。"
QString tooLargeMessage();
// A text a message quotes (a title, a cell, a reference), cut to its first 40
// characters and "……", so that a refusal stays a few lines.
QString elidedText(const QString& text);

// The shown text of a number (the General format: 15 significant digits, no trailing
// zeros, "1E+15" from 1e15 on) and of a serial date. Serials of the 1900 system count
// as Excel counts them: 1 is 1900-01-01 and 60 the 1900-02-29 Excel has.
QString numberText(double d);
QString serialDateText(double serial, bool date1904 = false);
// How a cell's number format shows its number: the number itself (General and every
// format of digits), a date (with its time of day when it has one), a time of day
// ("HH:mm:ss"), an elapsed time as the format writes it ("[h]:mm" shows 26:30), or the
// fixed text of the section the number falls in (booleans kept as numbers under
// "TRUE";"TRUE";"FALSE").
struct CellFormat {
    enum class Kind { Number, Date, Time, Elapsed, Literal };
    Kind kind = Kind::Number;
    QString code; // Elapsed and Literal: the format code
};
// The format of a cell by its number format id and, when the workbook defines that id
// (its own formats, which may reuse ids the built-in table knows), by the code alone.
CellFormat cellFormat(int numFmtId, const QString& formatCode, bool defined);
// A number as its cell format shows it.
QString formattedNumber(double d, const CellFormat& format, bool date1904);
// Whether an Excel number format shows a date or time (a code when one is given, else
// the built-in id).
bool isDateFormat(int numFmtId, const QString& formatCode);

// The cells of a CSV text (RFC 4180: quoted fields with commas, quotes and line breaks).
std::vector<std::vector<QString>> parseCsv(QStringView text);
// The text of a CSV file's bytes: UTF-16 (LE or BE) or UTF-8 after a byte-order mark,
// UTF-8 without one, else GB18030.
QString decodeCsvBytes(const QByteArray& bytes);

} // namespace qv::sheet
