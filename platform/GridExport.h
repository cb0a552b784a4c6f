#pragma once
// Export of a grid's rows to a file: every row of the grid's statement (not only
// the rows read so far), the columns the grid shows in their shown order. The kind
// follows the file's extension: .csv (RFC 4180, UTF-8), .txt (tab-separated),
// .htm/.html (a table), .xlsx (libxlsxwriter) and .xls (Excel 97 BIFF8, written
// here). The file appears only when the export finished; a cancelled or failed
// export leaves nothing behind.
#include "GridKit.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

namespace qv::grid {

enum class ExportFormat { Csv, Txt, Htm, Xlsx, Xls };

// The kind for a file name by its extension; false when it is none of them.
bool formatForPath(const QString& path, ExportFormat* format);

// The columns a grid shows, in their shown order, without the excluded fields
// (compared without regard to case).
QList<Column> shownColumns(const GridView& grid, const QStringList& excludedFields = {});

// Called now and then with the rows written and the total; returns false to cancel.
using ExportProgress = std::function<bool(int done, int total)>;

class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Writes the file; false when cancelled. Throws ExportError (file) or db::DbError.
bool exportRows(const SqlPageModel& model, const QList<Column>& columns, const QString& path,
                const ExportProgress& progress = {}, const QString& sheetName = QStringLiteral("Sheet1"));

// What an export may do beyond the grid's texts.
struct ExportOptions {
    QString sheetName = QStringLiteral("Sheet1");
    // Fields written as text cells in the text format ("@") in .xls and .xlsx, so a
    // spreadsheet keeps long digit runs (ID cards, phone numbers) as they are.
    QStringList textFields{};
    // A cell's text in place of the grid's (nullopt keeps the grid's): a text the
    // export alone shows, such as a memo with its customer's sales before it.
    std::function<std::optional<QString>(const Row& row, const Column& column)> value{};
};
bool exportRows(const SqlPageModel& model, const QList<Column>& columns, const QString& path,
                const ExportProgress& progress, const ExportOptions& options);

// One CSV field as RFC 4180 writes it. A text that a spreadsheet program would run
// as a formula (beginning with =, +, -, @, a tab or a carriage return) gets a
// leading apostrophe and is quoted, so it is shown as the text it is; a plain
// number ("-12.50", "+3") stays a number.
QString csvField(const QString& text);
// A field of the tab-separated .txt export (its tabs and line breaks already spaces):
// a text a spreadsheet would run gets an apostrophe, one that begins with a quote is
// written quoted with its quotes doubled.
QString txtField(const QString& text);
// Whether a spreadsheet program would run the text as a formula (the rule above); the
// tab-separated export puts the same apostrophe before such a text.
bool runsAsFormula(const QString& text);

// The most rows an .xls sheet holds; further rows go on further sheets, each with the titles.
constexpr int kXlsRowsPerSheet = 65536;

} // namespace qv::grid
