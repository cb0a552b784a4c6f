/*
 * A table model over plain lists of values, with helpers that set up a grid for it and read or set
 * the grid's current row. The titles fix the number of columns; a row may hold fewer values, and
 * its missing cells read as empty. Replacing titles or rows resets the model, while setTitle and
 * setValue announce just the one change.
 */
#include "ResultTable.h"

#include "WindowKit.h"

#include <QHeaderView>
#include <QTableView>

TResultTable::TResultTable(QObject* parent) : QAbstractTableModel(parent) {}

void TResultTable::setTitles(const QStringList& titles)
{
    beginResetModel();
    m_titles = titles;
    // Every column goes back to left alignment, so setAlignment has to be called after setTitles.
    // The rows are kept.
    m_align = QList<Qt::Alignment>(titles.size(), Qt::AlignLeft | Qt::AlignVCenter);
    endResetModel();
}

void TResultTable::setTitle(int column, const QString& title)
{
    if (column < 0 || column >= m_titles.size())
        return;
    m_titles[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TResultTable::setAlignment(int column, Qt::Alignment align)
{
    if (column >= 0 && column < m_align.size())
        m_align[column] = align;
}

void TResultTable::setRows(QList<QVariantList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void TResultTable::setValue(int row, int column, const QVariant& value)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_titles.size())
        return;
    // A short row is filled with empty values up to the column: a row of one value set at column 3
    // grows to four.
    QVariantList& r = m_rows[row];
    while (r.size() <= column)
        r.append(QVariant());
    r[column] = value;
    emit dataChanged(index(row, column), index(row, column));
}

QVariant TResultTable::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // A column beyond the row's values gives an invalid QVariant; only the row needs the check
    // above, because at() demands a valid one.
    return m_rows.at(row).value(column);
}

int TResultTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TResultTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant TResultTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_titles.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_rows.at(index.row()).value(index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_align.at(index.column()));
    return {};
}

QVariant TResultTable::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return m_titles.value(section);
    // Rows are numbered from 1 for a vertical header; makeResultView hides that header.
    return section + 1;
}

QTableView* makeResultView(QWidget* parent, const char* objectName, TResultTable* model)
{
    auto* v = qv::ui::make<QTableView>(parent, objectName);
    // The view does not take over the model, so the caller keeps it alive.
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->hide();
    // The row height follows the view's font: a font height of 16 gives rows of 24 pixels.
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 8);
    v->horizontalHeader()->setHighlightSections(false);
    v->setAlternatingRowColors(true);
    return v;
}

// Gives -1 when no cell is current, which setCurrentResultRow accepts and turns back into no
// current row.
int currentResultRow(const QTableView* view)
{
    const QModelIndex i = view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// A row outside the model clears the current index instead of keeping the old one. The view must
// already have its model.
void setCurrentResultRow(QTableView* view, int row)
{
    if (row < 0 || row >= view->model()->rowCount()) {
        view->setCurrentIndex({});
        return;
    }
    view->setCurrentIndex(view->model()->index(row, 0));
    view->selectRow(row);
}
