#include "SheetTable.h"

#include <QSet>
#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace qv::sheet {

int SheetTable::columnOf(const QString& title) const
{
    for (int i = 0; i < titles.size(); ++i)
        if (titles.at(i).compare(title, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void SheetTable::removeRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    rows.erase(rows.begin() + row);
    sheetRowNumbers.erase(sheetRowNumbers.begin() + row);
}

void SheetTable::removeRows(const std::vector<bool>& drop)
{
    size_t to = 0;
    for (size_t from = 0; from < rows.size(); ++from) {
        if (from < drop.size() && drop[from])
            continue;
        if (to != from) {
            rows[to] = std::move(rows[from]);
            sheetRowNumbers[to] = sheetRowNumbers[from];
        }
        ++to;
    }
    rows.resize(to);
    sheetRowNumbers.resize(to);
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

// The loading of both overloads; owned is the same sheet when its cells may move into
// the table, null when they are copied.
SheetLoad loadTable(const Sheet& sheet, Sheet* owned)
{
    SheetLoad out;
    if (sheet.lastColumn < 0) {
        out.warning = emptySheetMessage();
        out.problem = SheetLoad::Problem::EmptySheet;
        return out;
    }
    const int columns = sheet.lastColumn + 1;
    QString empty;
    QStringList titles;
    for (int c = 0; c < columns; ++c) {
        const QString t = sheet.cell(0, c).trimmed();
        if (t.isEmpty()) {
            empty += QString::number(c + 1) + u' ';
            out.blankTitleColumns.append(c + 1);
        }
        titles.append(t);
    }
    if (!empty.isEmpty()) {
        out.warning = u"存在空标题："_s + empty + u"\r\n"_s
                      + u"请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。"_s;
        out.problem = SheetLoad::Problem::BlankTitles;
        return out;
    }
    QSet<QString> seen;
    for (const QString& t : titles) {
        if (seen.contains(t)) {
            out.warning = u"Excel文件中有重复的标题："_s + t;
            out.problem = SheetLoad::Problem::RepeatedTitle;
            out.repeatedTitle = t;
            return out;
        }
        seen.insert(t);
    }
    out.table.titles = titles;
    out.table.rows.reserve(sheet.rows.size());
    out.table.sheetRowNumbers.reserve(sheet.rows.size());
    for (size_t i = 0; i < sheet.rows.size(); ++i) {
        const SheetRow& r = sheet.rows[i];
        if (r.number == 0)
            continue;
        // a row whose cells are all blank is skipped (as if its texts joined were blank)
        const size_t have = std::min(r.cells.size(), size_t(columns));
        bool blank = true;
        for (size_t c = 0; c < have && blank; ++c)
            blank = allBlank(r.cells[c]);
        if (blank)
            continue;
        QStringList cells;
        if (owned) {
            auto& from = owned->rows[i].cells;
            cells = QStringList(std::make_move_iterator(from.begin()),
                                std::make_move_iterator(from.begin() + qsizetype(have)));
        } else {
            cells = QStringList(r.cells.begin(), r.cells.begin() + qsizetype(have));
        }
        cells.resize(columns);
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

} // namespace

SheetLoad loadSheetTable(const Sheet& sheet) { return loadTable(sheet, nullptr); }
SheetLoad loadSheetTable(Sheet&& sheet) { return loadTable(sheet, &sheet); }

SheetTableModel::SheetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void SheetTableModel::setTable(SheetTable table)
{
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

int SheetTableModel::rowCount(const QModelIndex& parent) const
{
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
    return m_table.rows[size_t(index.row())].value(index.column());
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return m_table.titles.value(section);
    return section >= 0 && size_t(section) < m_table.sheetRowNumbers.size()
               ? QVariant(m_table.sheetRowNumbers[size_t(section)])
               : QVariant();
}

} // namespace qv::sheet
