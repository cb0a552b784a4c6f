#pragma once
// The sheet table of the imports: one sheet of a workbook taken into memory with its
// titles (row 1 of the sheet) and its non-blank rows, each row keeping its own number
// in the sheet so that a message can name the row the user finds there. Shown on a
// table view through SheetTableModel.
#include "Spreadsheet.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace qv::sheet {

namespace csv {
struct Cells;
}

// A table loaded from a CSV file (loadCsvTable) keeps its cells in the file's text and
// decodes a cell where it is read: read its cells through cellView or cell. Its rows
// then hold only the columns taken into memory (holdColumn, setCell); every other
// table holds all its cells in rows.
struct SheetTable {
    QStringList titles;                  // trimmed, one per column
    std::vector<QStringList> rows;       // each cell's shown text, untrimmed
    std::vector<int> sheetRowNumbers;    // each row's number in the sheet, from 1
    std::shared_ptr<const csv::Cells> csv; // the CSV file's cells; null: every cell is in rows
    std::vector<int> csvRecords;         // with csv: each row's record in it
    std::vector<bool> heldColumns;       // with csv: the columns whose cells are in rows
    int rowCount() const { return int(rows.size()); }
    int columnOf(const QString& title) const; // without regard to case; -1 when absent
    void removeRow(int row);
    // Removes every row whose flag is set, in one pass.
    void removeRows(const std::vector<bool>& drop);
    // A cell's text (empty past the row's cells), decoded into scratch when it is not
    // held where it lies. Threads may read one table at once, each with its own scratch.
    QStringView cellView(int row, int column, QString& scratch) const;
    QString cell(int row, int column) const;
    // The size of a cell's text with the blanks at its ends cut, where it can without
    // decoding the cell (scratch as for cellView).
    qsizetype trimmedCellSize(int row, int column, QString& scratch) const;
    // Takes a column's cells into rows (decoding each once), so they may be changed.
    void holdColumn(int column);
    void setCell(int row, int column, const QString& text);
};

struct SheetLoad {
    enum class Problem { None, EmptySheet, BlankTitles, RepeatedTitle, NoRows, TooLarge };
    bool loaded = false;  // the table has rows and titles
    QString warning;      // the message shown when it has not
    Problem problem = Problem::None;
    QList<int> blankTitleColumns; // BlankTitles: their numbers, from 1
    QString repeatedTitle;        // RepeatedTitle: the title
    SheetTable table;
};

// The loading of a sheet as the imports do it: an empty sheet, empty titles (their
// column numbers from 1, each followed by a space) and two equal titles are refused
// with their messages; rows whose cells are all blank are skipped. A sheet whose rows
// would take far more room than its cells (one cell in each row under thousands of
// titles) is refused as too large (tooLargeMessage()).
SheetLoad loadSheetTable(const Sheet& sheet);
// The same, moving the cells out of a sheet the caller no longer needs (its rows are
// left with empty texts).
SheetLoad loadSheetTable(Sheet&& sheet);

// The loading of a CSV file as loadSheetTable(readSheet(book, 0)) loads it, with the
// same rows, titles, limits and refusals, but the cells stay in the file's text until
// they are read; nullopt when cancelled. Throws SheetError as readSheet does.
std::optional<SheetLoad> loadCsvTable(const Workbook& book, const Progress& progress = {});

// The messages of the loading.
QString emptySheetMessage();   // "该Excel文件工作表没有数据。"
QString noDataMessage();       // "该Excel文件没有数据。"

class SheetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SheetTableModel(QObject* parent = nullptr);
    void setTable(SheetTable table);
    const SheetTable& table() const { return m_table; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    SheetTable m_table;
};

} // namespace qv::sheet
