/*
 * Turns a sheet already read, or a CSV file, into a table of titles and non-blank rows, lets
 * callers read, change and drop its cells, and feeds it to a Qt view. Both loading paths check the
 * titles before they take a data row, and report a refusal as a message with a Problem code. Cells
 * of a sheet go into sparse rows, while a CSV table starts with empty rows that point at records,
 * and cellView picks the source column by column. The vectors kept per row run in parallel, so a
 * row added or dropped must change them together.
 */
#include "SheetTable.h"

#include "CsvScan.h"

#include <QSet>
#include <algorithm>
#include <iterator>
#include <new>

using namespace Qt::StringLiterals;

namespace qv::sheet {

TableRow::TableRow(const QStringList& cells)
{
    for (int c = 0; c < cells.size(); ++c)
        append(c, cells.at(c));
}

std::vector<TableRow::Cell>::const_iterator TableRow::find(int column) const
{
    // a dense row holds column c at c
    if (column >= 0 && size_t(column) < m_cells.size() && m_cells[size_t(column)].column == column)
        return m_cells.begin() + column;
    // Lands on the first cell at or right of the column, so callers must compare the column before
    // they use it. With cells in columns 0, 1 and 5, both find(3) and find(5) give the third cell,
    // and only the second is a hit.
    return std::lower_bound(m_cells.begin(), m_cells.end(), column,
                            [](const Cell& cell, int c) { return cell.column < c; });
}

const QString& TableRow::at(int column) const
{
    // Static because a reference to it is returned, and view() makes a QStringView of that
    // reference: a local would be gone by then.
    static const QString none;
    const auto it = find(column);
    return it != m_cells.end() && it->column == column ? it->text : none;
}

QString TableRow::value(int column) const { return at(column); }

QStringView TableRow::view(int column) const { return at(column); }

void TableRow::set(int column, QString text)
{
    if (column < 0)
        return;
    const auto found = find(column);
    // The const iterator is turned into a changeable one by its offset. On a miss it is the
    // insertion point that keeps the cells in column order, which the binary search in find relies
    // on.
    auto it = m_cells.begin() + (found - m_cells.cbegin());
    const bool held = it != m_cells.end() && it->column == column;
    if (text.isEmpty()) {
        if (held)
            m_cells.erase(it);
    } else if (held) {
        it->text = std::move(text);
    } else {
        m_cells.insert(it, Cell{column, std::move(text)});
    }
}

void TableRow::append(int column, QString text)
{
    if (text.isEmpty() || column < 0)
        return;
    // A column at or left of the last one goes through set, which replaces or inserts in order;
    // pushing it at the back would break the ordering.
    if (!m_cells.empty() && column <= m_cells.back().column) {
        set(column, std::move(text));
        return;
    }
    m_cells.push_back(Cell{column, std::move(text)});
}

QStringList TableRow::toList() const
{
    // An empty row has lastColumn -1 and gives an empty list. Cells in columns 0 and 3 give four
    // texts, the middle two empty.
    QStringList out(lastColumn() + 1);
    for (const Cell& c : m_cells)
        out[c.column] = c.text;
    return out;
}

bool operator==(const TableRow& a, const TableRow& b)
{
    // Empty texts are never held, so trailing or inner empties make no difference: a row built
    // from "a", "" equals one built from "a".
    return std::equal(a.m_cells.begin(), a.m_cells.end(), b.m_cells.begin(), b.m_cells.end(),
                      [](const TableRow::Cell& x, const TableRow::Cell& y) {
                          return x.column == y.column && x.text == y.text;
                      });
}

int SheetTable::columnOf(const QString& title) const
{
    // The leftmost match wins. Titles that differ only in case can stand side by side, since
    // titlesAreSound compares them exactly.
    for (int i = 0; i < titles.size(); ++i)
        if (titles.at(i).compare(title, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void SheetTable::removeRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Row i of the table is entry i in each of these vectors; leaving one out would shift the
    // numbers or records of the rows below.
    rows.erase(rows.begin() + row);
    sheetRowNumbers.erase(sheetRowNumbers.begin() + row);
    if (csv)
        csvRecords.erase(csvRecords.begin() + row);
}

void SheetTable::removeRows(const std::vector<bool>& drop)
{
    // Kept rows slide down over dropped ones, then the tail is cut. With flags 0, 1, 0 row 2 moves
    // to place 1 and the size becomes 2. Rows beyond the end of drop are kept.
    size_t to = 0;
    for (size_t from = 0; from < rows.size(); ++from) {
        if (from < drop.size() && drop[from])
            continue;
        if (to != from) {
            rows[to] = std::move(rows[from]);
            sheetRowNumbers[to] = sheetRowNumbers[from];
            if (csv)
                csvRecords[to] = csvRecords[from];
        }
        ++to;
    }
    rows.resize(to);
    sheetRowNumbers.resize(to);
    if (csv)
        csvRecords.resize(to);
}

QStringView SheetTable::cellView(int row, int column, QString& scratch) const
{
    // A held column must be read from rows, since setCell may have changed it there and the file's
    // text would be out of date. The row is not checked here, so it must be in range. The view may
    // lie in scratch, so use it before scratch is used again.
    if (!csv || (column >= 0 && size_t(column) < heldColumns.size() && heldColumns[size_t(column)]))
        return rows[size_t(row)].view(column);
    return csv->view(csvRecords[size_t(row)], column, scratch);
}

qsizetype SheetTable::trimmedCellSize(int row, int column, QString& scratch) const
{
    if (!csv || (column >= 0 && size_t(column) < heldColumns.size() && heldColumns[size_t(column)]))
        return cellView(row, column, scratch).trimmed().size();
    return csv->trimmedSize(csvRecords[size_t(row)], column, scratch);
}

QString SheetTable::cell(int row, int column) const
{
    if (!csv)
        return rows[size_t(row)].value(column);
    QString scratch;
    const QStringView v = cellView(row, column, scratch);
    if (v.isEmpty())
        return QString();
    // When the view covers just the whole of scratch, the string is returned as it is and shares
    // its buffer; otherwise the characters are copied, because the view does not own them.
    return v.data() == scratch.constData() && v.size() == scratch.size() ? scratch : v.toString();
}

void SheetTable::holdColumn(int column)
{
    if (!csv || column < 0 || column >= titles.size())
        return;
    if (heldColumns.size() < size_t(titles.size()))
        heldColumns.resize(size_t(titles.size()), false);
    // Taking the column a second time would write the file's texts over changes made by setCell.
    if (heldColumns[size_t(column)])
        return;
    QString scratch;
    for (size_t r = 0; r < rows.size(); ++r) {
        const QStringView v = csv->view(csvRecords[r], column, scratch);
        if (!v.isEmpty())
            rows[r].set(column, v.toString());
    }
    // Set only once all rows are filled: until then cellView goes on reading this column from the
    // file's text.
    heldColumns[size_t(column)] = true;
}

void SheetTable::setCell(int row, int column, const QString& text)
{
    // Must come before the change: once a column counts as held, its cells in the other rows are
    // read from rows too, and would seem empty if they had not been taken over.
    holdColumn(column);
    rows[size_t(row)].set(column, text);
}

qint64 SheetTable::cellsHeld() const
{
    qint64 n = 0;
    for (const TableRow& r : rows)
        n += r.cellCount();
    return n;
}

QString columnNumberList(const QList<int>& numbers)
{
    // a stray cell far to the right leaves thousands of columns without a title: the
    // first few and the last name them, and the count says how many there are
    constexpr int kShown = 10;
    // For the numbers 1 to 12 this gives "1 2 3 4 5 6 7 8 9 10 ……12 （共12列）".
    QString out;
    for (int i = 0; i < numbers.size() && i < kShown; ++i)
        out += QString::number(numbers[i]) + u' ';
    if (numbers.size() > kShown)
        out += u"……"_s + QString::number(numbers.last()) + u" （共"_s + QString::number(numbers.size()) + u"列）"_s;
    return out;
}

QString emptySheetMessage() { return u"该Excel文件工作表没有数据。"_s; }
QString noDataMessage() { return u"该Excel文件没有数据。"_s; }

namespace {

bool allBlank(QStringView text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// The titles of the first row: none blank, none twice. Otherwise out says which and
// false comes back.
bool titlesAreSound(const QStringList& titles, SheetLoad& out)
{
    // Both callers pass trimmed titles, so a title of spaces counts as empty here. This check goes
    // first, as two empty titles would otherwise be reported as a repeated one.
    for (int c = 0; c < titles.size(); ++c)
        if (titles[c].isEmpty())
            out.blankTitleColumns.append(c + 1);
    if (!out.blankTitleColumns.isEmpty()) {
        out.warning = u"存在空标题："_s + columnNumberList(out.blankTitleColumns) + u"\r\n"_s
                      + u"请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。"_s;
        out.problem = SheetLoad::Problem::BlankTitles;
        return false;
    }
    QSet<QString> seen;
    for (const QString& t : titles) {
        if (seen.contains(t)) {
            out.warning = u"Excel文件中有重复的标题："_s + elidedText(t);
            out.problem = SheetLoad::Problem::RepeatedTitle;
            out.repeatedTitle = t;
            return false;
        }
        seen.insert(t);
    }
    return true;
}

// How often the building of a table tells its progress: after so many cells.
constexpr qint64 kBuildTellEvery = 4096;

// The loading of both overloads; owned is the same sheet when its cells may move into
// the table, null when they are copied. The progress hears of the cells taken (of all
// the sheet's) every few thousand; nullopt when it answered false.
std::optional<SheetLoad> loadTable(const Sheet& sheet, Sheet* owned, const Progress& progress)
{
    SheetLoad out;
    if (sheet.lastColumn < 0) {
        out.warning = emptySheetMessage();
        out.problem = SheetLoad::Problem::EmptySheet;
        return out;
    }
    const int columns = sheet.lastColumn + 1;
    QStringList titles;
    // Titles are taken as far as the sheet's last column, not the title row's last cell, so a
    // column without a title is found and refused.
    for (int c = 0; c < columns; ++c)
        titles.append(sheet.cell(0, c).trimmed());
    if (!titlesAreSound(titles, out))
        return out;
    // Counts the title row and blank rows as well, as cellsDone does, so that the two meet at the
    // end.
    qint64 cellsInAll = 0;
    if (progress)
        for (const SheetRow& r : sheet.rows)
            cellsInAll += r.size();
    qint64 cellsDone = 0, untold = 0;
    out.table.titles = titles;
    out.table.rows.reserve(sheet.rows.size());
    out.table.sheetRowNumbers.reserve(sheet.rows.size());
    for (size_t i = 0; i < sheet.rows.size(); ++i) {
        const SheetRow& r = sheet.rows[i];
        if (progress) {
            cellsDone += r.size();
            // Rows of three cells add 4 each, so the progress is told after every 1024 of them.
            untold += r.size() + 1; // a row costs a little even without cells
            if (untold >= kBuildTellEvery) {
                untold = 0;
                // The total is raised to at least 1, so the progress is not given a total of zero
                // when the rows have no cells.
                if (!progress(std::min(cellsDone, cellsInAll), std::max<qint64>(cellsInAll, 1)))
                    return std::nullopt;
            }
        }
        // Sheet rows are numbered from 0 and row 0 holds the titles; the table's numbers start at
        // 1, hence the + 1 below.
        if (r.number == 0)
            continue;
        // a row whose cells are all blank is skipped (as if its texts joined were blank)
        int have = 0; // the row's cells under a title
        // Stops at the first cell beyond the titles, which counts on the row's cells being in
        // column order.
        while (have < r.size() && r.columnAt(have) < columns)
            ++have;
        bool blank = true;
        for (int k = 0; k < have && blank; ++k)
            blank = allBlank(r.texts[size_t(k)]);
        if (blank)
            continue;
        // the row holds the cells it has, not a place under every title
        TableRow cells;
        // Runs after the blank check, since moving takes the texts out of the sheet. Empty texts
        // are passed over by append, so the row may hold fewer than have cells.
        for (int k = 0; k < have; ++k)
            cells.append(r.columnAt(k), owned ? std::move(owned->rows[i].texts[size_t(k)]) : r.texts[size_t(k)]);
        out.table.rows.push_back(std::move(cells));
        out.table.sheetRowNumbers.push_back(r.number + 1);
    }
    if (out.table.rows.empty()) {
        out.warning = noDataMessage();
        out.problem = SheetLoad::Problem::NoRows;
        return out;
    }
    out.loaded = true;
    return out;
}

std::optional<SheetLoad> loadTableOrRefuse(const Sheet& sheet, Sheet* owned, const Progress& progress = {})
{
    try {
        return loadTable(sheet, owned, progress);
    } catch (const std::bad_alloc&) {
        // The half-built table has already been freed by the unwinding when this small result is
        // made.
        SheetLoad out;
        out.warning = tooLargeMessage();
        out.problem = SheetLoad::Problem::TooLarge;
        return out;
    }
}

// The CSV loading: the rows, titles and refusals of loadTable over the sheet that
// readCsvSheet makes of the same file.
std::optional<SheetLoad> loadCsvRecords(const std::shared_ptr<const csv::Cells>& cells, const Progress& progress)
{
    const Limits& l = limits();
    const int records = cells->records();
    // each record's cells up to its last non-empty one, as the sheet keeps them
    std::vector<int> have(size_t(std::max(records, 0)), 0);
    int lastColumn = -1;
    for (int r = 0; r < records; ++r) {
        const int n = cells->fieldCount(r);
        // The limit is held against all fields of the record, including empty ones at its end that
        // are cut off below.
        if (r >= l.maxRows || n > l.maxColumns)
            throw SheetError(tooLargeMessage());
        int k = n;
        while (k > 0 && cells->emptyAt(r, k - 1))
            --k;
        have[size_t(r)] = k;
        // The widest record sets the number of columns, so a data record longer than the title
        // record leads to empty titles and a refusal.
        lastColumn = std::max(lastColumn, k - 1);
        // the last fifth of the read's work (readCsvCells told the rest)
        if (progress && (r % 4096) == 4095 && !progress(800 + qint64(r + 1) * 200 / qint64(records), 1000))
            return std::nullopt;
    }
    SheetLoad out;
    if (lastColumn < 0) {
        out.warning = emptySheetMessage();
        out.problem = SheetLoad::Problem::EmptySheet;
        return out;
    }
    const int columns = lastColumn + 1;
    QString scratch;
    // A title record shorter than the widest one is filled up with empty titles. Each title is
    // copied out, as scratch is used again for the next.
    QStringList titles;
    for (int c = 0; c < columns; ++c)
        titles.append(records > 0 && c < have[0] ? cells->view(0, c, scratch).trimmed().toString() : QString());
    if (!titlesAreSound(titles, out))
        return out;
    SheetTable& t = out.table;
    t.titles = titles;
    t.csv = cells;
    t.heldColumns.assign(size_t(columns), false);
    for (int r = 1; r < records; ++r) {
        // a row whose cells are all blank is skipped
        bool blank = true;
        for (int k = 0; k < have[size_t(r)] && blank; ++k)
            blank = allBlank(cells->view(r, k, scratch));
        if (blank)
            continue;
        // An empty row stands in for the record, so that rowCount and the row indexes work before
        // any column is held.
        t.rows.emplace_back();
        t.csvRecords.push_back(r);
        // Records count from 0 and sheet rows from 1: record 4 is row 5, even when blank records
        // before it were skipped.
        t.sheetRowNumbers.push_back(r + 1);
    }
    if (t.rows.empty()) {
        out.warning = noDataMessage();
        out.problem = SheetLoad::Problem::NoRows;
        return out;
    }
    out.loaded = true;
    return out;
}

} // namespace

std::optional<SheetLoad> loadCsvTable(const Workbook& book, const Progress& progress)
{
    try {
        const std::shared_ptr<const csv::Cells> cells = readCsvCells(book.path, progress);
        if (!cells)
            return std::nullopt;
        // The table keeps a share of the cells, so they live on after this function returns.
        return loadCsvRecords(cells, progress);
    } catch (const std::bad_alloc&) {
        // Running out of memory is thrown here, whereas loadTableOrRefuse returns it as
        // Problem::TooLarge.
        throw SheetError(tooLargeMessage());
    }
}

// Dereferencing needs no check: nullopt comes only from a progress that answered false, and none
// is passed.
SheetLoad loadSheetTable(const Sheet& sheet) { return *loadTableOrRefuse(sheet, nullptr); }
SheetLoad loadSheetTable(Sheet&& sheet) { return *loadTableOrRefuse(sheet, &sheet); }
std::optional<SheetLoad> loadSheetTable(Sheet&& sheet, const Progress& progress)
{
    return loadTableOrRefuse(sheet, &sheet, progress);
}

SheetTableModel::SheetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void SheetTableModel::setTable(SheetTable table)
{
    // The reset tells attached views to drop their indexes and read sizes, titles and cells anew;
    // the table must change between the two calls.
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

int SheetTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : m_table.rowCount();
}

int SheetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_table.titles.size());
}

QVariant SheetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // SheetTable::cell does not check the row, so the index must belong to the table now set.
    return m_table.cell(index.row(), index.column());
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return m_table.titles.value(section);
    // Row headers show the sheet's own numbers, so they skip where blank rows were left out: 2, 3,
    // 5.
    return section >= 0 && size_t(section) < m_table.sheetRowNumbers.size()
               ? QVariant(m_table.sheetRowNumbers[size_t(section)])
               : QVariant();
}

} // namespace qv::sheet
