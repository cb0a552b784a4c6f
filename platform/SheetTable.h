#pragma once
// The sheet table of the imports: one sheet of a workbook taken into memory with its
// titles (row 1 of the sheet) and its non-blank rows, each row keeping its own number
// in the sheet so that a message can name the row the user finds there. Shown on a
// table view through SheetTableModel.
#include "Spreadsheet.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <vector>

namespace qv::sheet {

namespace csv {
struct Cells;
}

// A row of the table holding only the cells it has, each with its column (in column
// order): a row of three numbers under hundreds of titles costs three cells. A cell
// set empty is not held; reading a column without a cell gives an empty text.
class TableRow {
public:
    TableRow() = default;
    // Every cell of a dense row: cells[i] lies in column i.
    TableRow(const QStringList& cells);
    TableRow(std::initializer_list<QString> cells) : TableRow(QStringList(cells)) {}
    // The text of a column (empty when the row has no cell there).
    QString value(int column) const;
    QStringView view(int column) const;
    const QString& at(int column) const;
    // Sets a column's text; an empty text takes its cell out.
    void set(int column, QString text);
    // Adds a cell right of every cell held (a loader's way; empty texts are passed over).
    void append(int column, QString text);
    int cellCount() const { return int(m_cells.size()); }
    bool isEmpty() const { return m_cells.empty(); }
    int lastColumn() const { return m_cells.empty() ? -1 : m_cells.back().column; }
    // The texts of the columns up to the last cell held.
    QStringList toList() const;
    friend bool operator==(const TableRow& a, const TableRow& b);
    friend bool operator==(const TableRow& a, const QStringList& b) { return a == TableRow(b); }

private:
    struct Cell {
        int column;
        QString text;
    };
    // the cell of a column, or where it would go
    std::vector<Cell>::const_iterator find(int column) const;
    std::vector<Cell> m_cells;
};

// A table loaded from a CSV file (loadCsvTable) keeps its cells in the file's text and
// decodes a cell where it is read: read its cells through cellView or cell. Its rows
// then hold only the columns taken into memory (holdColumn, setCell); every other
// table holds all its cells in rows.
struct SheetTable {
    QStringList titles;                  // trimmed, one per column
    std::vector<TableRow> rows;          // each cell's shown text, untrimmed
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
    // The cells held in rows, all rows together.
    qint64 cellsHeld() const;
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
// column numbers from 1, each followed by a space: columnNumberList) and two equal titles are refused
// with their messages; rows whose cells are all blank are skipped. The rows hold the
// cells the sheet has, so the table's memory follows its cells however wide it is; a
// table the memory cannot hold is refused as too large (tooLargeMessage()).
SheetLoad loadSheetTable(const Sheet& sheet);
// The same, moving the cells out of a sheet the caller no longer needs (its rows are
// left with empty texts).
SheetLoad loadSheetTable(Sheet&& sheet);
// The same, telling the progress of the cells taken into the table every few thousand
// cells (a big sheet's table takes a while to build after its read); nullopt, with
// nothing loaded, when the progress answered false.
std::optional<SheetLoad> loadSheetTable(Sheet&& sheet, const Progress& progress);

// The loading of a CSV file as loadSheetTable(readSheet(book, 0)) loads it, with the
// same rows, titles, limits and refusals, but the cells stay in the file's text until
// they are read; nullopt when cancelled. Throws SheetError as readSheet does.
std::optional<SheetLoad> loadCsvTable(const Workbook& book, const Progress& progress = {});

// The numbers of the columns a refusal names, each followed by a blank: all of them
// when they are few, else the first ten, "……", the last and "（共n列）", so that a
// message stays a few lines however many columns it names.
QString columnNumberList(const QList<int>& numbers);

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
