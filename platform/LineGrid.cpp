/*
 * Keeps bill lines in memory as field-to-value hashes and shows them in a table with running
 * footer sums. Text typed into a cell takes a detour: the delegate has the model hold it, and the
 * grid hands it back to setData from the event loop or from commitEdit. Only then do the edit
 * hook, the number check and the write run. The grid's flags carry the outcome across that gap:
 * whether Enter still has to move the cursor, whether a look-up placed it, and whether a text was
 * refused. Program writes go through setValue, which skips the hook.
 */
#include "LineGrid.h"

#include "GridEdit.h"
#include "MsgBox.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace qv::grid {

// The cell's editor holding a refused text again (GridEdit.cpp, the grid kit's one way).
void giveBackTyped(QTableView* view, const QModelIndex& cell, const QString& typed);

namespace {

// Every access to a line or a sum goes through this key, so "GoodsNo" and "goodsno" reach the same
// value.
QString lineFieldKey(const QString& field) { return field.toLower(); }

// An empty QString inside a QVariant is not null in Qt 6, hence the separate text test. 0 and
// false are values here, not empty.
bool lineValueIsEmpty(const QVariant& v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace

// ---- the model ----

LineModel::LineModel(QObject* parent) : QAbstractTableModel(parent) {}

// The lines stay as they are; only the columns and their sums are rebuilt. This is the one place
// that adds up the lines in full, so that a column summed from now on starts with the right total.
// Widths and visibility reach the view through LineGrid::applyColumns, to be called afterwards.
void LineModel::setColumns(const QList<LineColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    m_sums.clear();
    for (const auto& c : m_columns) {
        if (!c.sum)
            continue;
        const QString key = lineFieldKey(c.field);
        double s = 0;
        for (const auto& line : m_lines)
            s += line.value(key).toDouble();
        // A summed field gets an entry even with no lines (0): addToSums and setValue take the
        // presence of the key as the sign that a field is summed.
        m_sums.insert(key, s);
    }
    endResetModel();
    emit sumsChanged();
}

// Ignores case like the line keys do. The first match wins; -1 when no column shows the field.
int LineModel::columnOf(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void LineModel::setColumnReadOnly(int column, bool readOnly, bool greyed)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].readOnly = readOnly;
    m_columns[column].greyed = greyed;
    // Without lines there is no valid index to report, so the signal is left out.
    if (!m_lines.empty())
        emit dataChanged(index(0, column), index(lineCount() - 1, column));
}

void LineModel::setColumnEllipsis(int column, bool on)
{
    if (column >= 0 && column < m_columns.size())
        m_columns[column].ellipsis = on;
}

// Also reports the sums as changed: their values stay, but the footer text is rounded to these
// decimals and may need more width.
void LineModel::setDecimals(int column, int decimals)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].decimals = decimals;
    if (!m_lines.empty())
        emit dataChanged(index(0, column), index(lineCount() - 1, column));
    emit sumsChanged();
}

void LineModel::setReadOnly(bool on)
{
    m_readOnly = on;
    if (!m_lines.empty())
        emit dataChanged(index(0, 0), index(lineCount() - 1, columnCount() - 1));
}

// Governs what the user may do. setValue does not ask it, so the program can still fill read-only
// and greyed columns.
bool LineModel::isEditable(int column) const
{
    if (m_readOnly || column < 0 || column >= m_columns.size())
        return false;
    const auto& c = m_columns.at(column);
    return !c.readOnly && !c.rowNumber && !c.rowNumberText;
}

// Does not look at the read-only state or at a blank last line; LineGrid::appendAndGo checks both
// before it calls this.
int LineModel::appendLine()
{
    const int row = lineCount();
    beginInsertRows({}, row, row);
    m_lines.emplace_back();
    endInsertRows();
    return row;
}

void LineModel::removeLine(int row)
{
    if (row < 0 || row >= lineCount())
        return;
    beginRemoveRows({}, row, row);
    // A copy, because the sums are corrected only after the line is gone and the view has been
    // told.
    const Line gone = m_lines[row];
    m_lines.erase(m_lines.begin() + row);
    endRemoveRows();
    bool summed = false;
    // Walks the values of the line, not the columns, and takes off those whose field is summed:
    // with a sum of 12 and a 5 on the line, 7 remains.
    for (auto it = gone.cbegin(); it != gone.cend(); ++it)
        if (m_sums.contains(it.key())) {
            addToSums(it.key(), it.value(), -1);
            summed = true;
        }
    // the row numbers below moved up
    if (row < lineCount())
        emit dataChanged(index(row, 0), index(lineCount() - 1, columnCount() - 1));
    if (summed)
        emit sumsChanged();
}

void LineModel::clearLines()
{
    beginResetModel();
    m_lines.clear();
    // Only the totals go to 0. The keys must stay, or the fields would no longer count as summed
    // for the lines that follow.
    for (auto it = m_sums.begin(); it != m_sums.end(); ++it)
        it.value() = 0;
    endResetModel();
    emit sumsChanged();
}

// Hidden values count too, and so does a stored 0 or false: a box ticked and unticked again leaves
// its line not blank. A row out of range is reported as not blank.
bool LineModel::isBlank(int row) const
{
    if (row < 0 || row >= lineCount())
        return false;
    for (auto it = m_lines[row].cbegin(); it != m_lines[row].cend(); ++it)
        if (!lineValueIsEmpty(it.value()))
            return false;
    return true;
}

QVariant LineModel::value(int row, const QString& field) const
{
    if (row < 0 || row >= lineCount())
        return {};
    return m_lines[row].value(lineFieldKey(field));
}

void LineModel::addToSums(const QString& key, const QVariant& v, double sign)
{
    auto it = m_sums.find(key);
    if (it != m_sums.end() && !lineValueIsEmpty(v))
        it.value() += sign * v.toDouble();
}

// Keeps the footer right by difference: the old value is taken off before the write and the new
// one added after it. With a sum of 10, changing a 3 into a 5 gives 7, then 12. A row out of range
// is ignored.
void LineModel::setValue(int row, const QString& field, const QVariant& value)
{
    if (row < 0 || row >= lineCount())
        return;
    const QString key = lineFieldKey(field);
    Line& line = m_lines[row];
    const QVariant old = line.value(key);
    const bool summed = m_sums.contains(key);
    if (summed)
        addToSums(key, old, -1);
    // An empty value removes the key instead of being stored, so a cleared cell and one never
    // filled look the same to isBlank and to the comparison in setData.
    if (lineValueIsEmpty(value))
        line.remove(key);
    else
        line.insert(key, value);
    if (summed) {
        addToSums(key, value, 1);
        emit sumsChanged();
    }
    // Runs over all columns, since one field may be shown by several. A hidden value matches none
    // and sends no dataChanged.
    for (int c = 0; c < m_columns.size(); ++c)
        if (lineFieldKey(m_columns.at(c).field) == key)
            emit dataChanged(index(row, c), index(row, c));
}

double LineModel::sum(const QString& field) const { return m_sums.value(lineFieldKey(field)); }

// Row numbers come from the position, not from the line, so they need no renumbering. With 2
// decimals a stored 3.14159 shows as "3.14"; a text in a number column that does not convert is
// shown as it is.
QString LineModel::displayText(int row, int column) const
{
    if (row < 0 || row >= lineCount() || column < 0 || column >= m_columns.size())
        return {};
    const auto& c = m_columns.at(column);
    if (c.rowNumberText)
        return u"  %1"_s.arg(row + 1);
    if (c.rowNumber)
        return QString::number(row + 1);
    const QVariant v = m_lines[row].value(lineFieldKey(c.field));
    if (lineValueIsEmpty(v))
        return {};
    if (c.decimals >= 0) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok)
            return QString::number(d, 'f', c.decimals);
    }
    return v.toString();
}

int LineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : lineCount(); }

int LineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant LineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= lineCount() || index.column() >= m_columns.size())
        return {};
    const auto& c = m_columns.at(index.column());
    // A tick box column draws its box alone; without this the stored bool would also show as the
    // text "true" or "false".
    if (c.check && (role == Qt::DisplayRole || role == Qt::EditRole))
        return {};
    switch (role) {
    case Qt::CheckStateRole:
        if (!c.check)
            return {};
        return value(index.row(), c.field).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
        if (m_rowColor) {
            const QColor color = m_rowColor(index.row());
            if (color.isValid())
                return color;
        }
        return {};
    case Qt::DisplayRole: return displayText(index.row(), index.column());
    // The editor opens with the rounded number as shown. The full value survives an untouched
    // visit because LineDelegate::setModelData writes nothing when the text is unchanged.
    case Qt::EditRole: {
        const QVariant v = value(index.row(), c.field);
        if (c.decimals >= 0 && !lineValueIsEmpty(v))
            return displayText(index.row(), index.column());
        return v.toString();
    }
    case Qt::TextAlignmentRole: return QVariant(int(c.align));
    case Qt::BackgroundRole:
        if (c.greyed)
            return QApplication::palette().color(QPalette::Button);
        return {};
    default: return {};
    }
}

// Takes ticks and typed texts. A tick is written at once, without hook or holding, as no editor is
// involved. A typed text is held while the delegate commits; otherwise it passes the hook, is
// converted to the column's kind and written. lineEdited follows only a real change.
bool LineModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role == Qt::CheckStateRole && index.isValid() && index.row() < lineCount() &&
        index.column() < m_columns.size() && m_columns.at(index.column()).check && isEditable(index.column())) {
        const QString& field = m_columns.at(index.column()).field;
        setValue(index.row(), field, value.toInt() == Qt::Checked);
        emit lineEdited(index.row(), field);
        return true;
    }
    if (role != Qt::EditRole || !index.isValid() || !isEditable(index.column()) || index.row() >= lineCount())
        return false;
    const int row = index.row();
    const int column = index.column();
    if (m_holding) {
        // True tells the caller the text was taken, though nothing is written yet. The persistent
        // index follows its line if rows are inserted or removed before the hand-over.
        m_held.push_back({QPersistentModelIndex(index), value});
        return true;
    }
    const QString text = value.toString();
    // The hook sees the text untrimmed and before the number check, so it can also take texts that
    // a number column would refuse.
    if (m_hook && m_hook(row, column, text))
        return false;
    const auto& c = m_columns.at(column);
    QVariant stored;
    const QString trimmed = text.trimmed();
    // Number columns store a double and ignore blanks around it; only blanks means an empty cell.
    // Text columns keep their blanks as typed.
    if (c.decimals >= 0) {
        if (!trimmed.isEmpty()) {
            const std::optional<double> d = readCellNumber(trimmed);
            if (!d) { // not a number: the cell keeps its value, the user is told
                emit typedRefused(row, column, text);
                return false;
            }
            stored = *d;
        }
    } else if (!text.isEmpty()) {
        stored = text;
    }
    // Types are compared as well: a 5 the program stored as an int is replaced by the typed double
    // 5 and reported, while a second 5 typed over that is no change.
    if (this->value(row, c.field) == stored && stored.typeId() == this->value(row, c.field).typeId())
        return true;
    setValue(row, c.field, stored);
    emit lineEdited(row, c.field);
    return true;
}

QVariant LineModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).caption;
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags LineModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Tick box columns never get ItemIsEditable, so no text editor opens on them.
    if (index.column() < m_columns.size() && m_columns.at(index.column()).check)
        return isEditable(index.column()) ? f | Qt::ItemIsUserCheckable : f;
    if (isEditable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

// ---- the editor ----

LineDelegate::LineDelegate(LineGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget* LineDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    if (w)
        w->setObjectName(m_grid->view()->objectName() + u"_editor"_s);
    return w;
}

namespace {
// The text a line editor was opened with: left as it was, the cell writes nothing.
const char* const kLineOpenedWith = "qvOpenedWith";
} // namespace

void LineDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
    // Kept on the editor itself, so the mark lives and dies with it. It is read back from the
    // editor, not from the model, so that setModelData compares like with like.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setProperty(kLineOpenedWith, line->text());
}

void LineDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor);
        line && line->text() == line->property(kLineOpenedWith).toString())
        return; // left as it was opened (the shown, rounded number included): no edit
    // the text is written (through the hook) after the view's commit has returned
    m_grid->m_model->setHoldingEdits(true);
    // The base class calls the model's setData in here, which only queues the text while holding
    // is on. Holding must end right after, or later direct setData calls would be queued too.
    QStyledItemDelegate::setModelData(editor, model, index);
    m_grid->m_model->setHoldingEdits(false);
    m_grid->postHeldEdits();
}

// Handles Enter before the base class does. Commit and close run at once; the move is only noted,
// because the typed text is still held and its hook has not run.
bool LineDelegate::eventFilter(QObject* editor, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            auto* w = qobject_cast<QWidget*>(editor);
            // Remembered before the commit, so that handHeldEdits can tell whether the cursor has
            // left this cell in the meantime.
            const QPersistentModelIndex before = m_grid->view()->currentIndex();
            emit commitData(w);
            emit closeEditor(w, QAbstractItemDelegate::NoHint);
            // the move waits for the look-up, which may place the cursor itself
            m_grid->m_enterAt = before;
            m_grid->m_moveAfterHand = true;
            // Needed even though setModelData posts as well: an unchanged text returns early there
            // and posts nothing, yet Enter must still move on. A second post is swallowed by
            // m_handPosted.
            m_grid->postHeldEdits();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(editor, e);
}

// ---- the view ----

LineView::LineView(LineGrid* grid) : QTableView(grid), m_grid(grid) {}

// Does for commitEdit what Enter does in the delegate, without the move. With no open editor on
// the current cell it does nothing.
void LineView::commitOpenEditor()
{
    if (QWidget* editor = indexWidget(currentIndex()); editor && state() == EditingState) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Enter and Down get their grid meaning only while no editor is open; Enter inside an editor is
// handled by LineDelegate::eventFilter.
void LineView::keyPressEvent(QKeyEvent* e)
{
    if (state() != EditingState) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            m_grid->advance();
            return;
        }
        if (e->key() == Qt::Key_Down && e->modifiers() == Qt::NoModifier) {
            const int row = m_grid->currentRow();
            if (row >= 0 && row == m_grid->model()->lineCount() - 1) {
                // The new line is entered in the same column. When appendAndGo declines, the key
                // is still used up and the cursor stays.
                m_grid->appendAndGo(m_grid->currentColumn());
                return;
            }
        }
    }
    QTableView::keyPressEvent(e);
}

// An invalid index reports row and column -1, so listeners get -1 for "no cell" on either side.
void LineView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    m_grid->placeEllipsis();
    emit m_grid->currentCellChanged(current.row(), current.column(), previous.row(), previous.column());
}

// The button is a plain child of the viewport, not part of a cell, so it has to be put back on its
// cell after scrolling.
void LineView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    m_grid->placeEllipsis();
}

void LineView::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    m_grid->placeEllipsis();
}

// ---- the grid ----

LineGrid::LineGrid(QWidget* parent, const char* objectName) : QWidget(parent)
{
    setObjectName(QLatin1StringView(objectName) + u"_grid"_s);
    m_model = new LineModel(this);
    m_view = new LineView(this);
    m_view->setObjectName(QLatin1StringView(objectName));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new LineDelegate(this));
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setVisible(false);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!m_menu)
            return;
        const QModelIndex at = m_view->indexAt(pos);
        // The clicked cell becomes current before contextMenuAboutToShow, so that a listener
        // setting the items' states finds the right line in currentRow. A click beside the cells
        // leaves the cursor alone.
        if (at.isValid())
            m_view->setCurrentIndex(at);
        emit contextMenuAboutToShow();
        m_menu->popup(m_view->viewport()->mapToGlobal(pos));
    });
    // Runs directly inside the model's setData, so the refusal is already noted when handHeldEdits
    // looks for it after its loop.
    connect(m_model, &LineModel::typedRefused, this, [this](int row, int column, const QString& text) {
        const QString caption = m_model->headerData(column, Qt::Horizontal).toString();
        refuseTyped(row, column, text, numberRefusalText(caption));
    });
    m_footer = new FooterStrip(
        m_view,
        [this](int c) {
            const auto& col = m_model->columns().at(c);
            return col.sum ? footerText(col.field) : col.footerCaption;
        },
        this);
    m_footer->setObjectName(QLatin1StringView(objectName) + u"_footer"_s);
    // Lives in the viewport so that visualRect coordinates fit it unchanged. Without a focus
    // policy, a click on it leaves the keyboard focus where it was.
    m_ellipsis = new QToolButton(m_view->viewport());
    m_ellipsis->setObjectName(QLatin1StringView(objectName) + u"_ellipsis"_s);
    m_ellipsis->setText(u"..."_s);
    m_ellipsis->setFocusPolicy(Qt::NoFocus);
    m_ellipsis->hide();
    connect(m_ellipsis, &QToolButton::clicked, this, [this] { emit ellipsisClicked(currentRow(), currentColumn()); });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_view);
    lay->addWidget(m_footer);
    // a total wider than its column widens it
    connect(m_model, &LineModel::sumsChanged, m_footer, [this] { m_footer->fitColumns(); });
    // A resized column shifts the right edge of the current cell, to which the button is aligned.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeEllipsis(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { placeEllipsis(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { placeEllipsis(); });
}

void LineGrid::applyColumns()
{
    const auto& cols = m_model->columns();
    for (int c = 0; c < cols.size(); ++c) {
        m_view->setColumnWidth(c, cols.at(c).width);
        m_view->setColumnHidden(c, !cols.at(c).visible);
    }
    m_footer->fitColumns();
    placeEllipsis();
}

// Runs the hand-over directly instead of waiting for the event loop. A call already posted does no
// harm: it finds the held list empty.
bool LineGrid::commitEdit()
{
    m_view->commitOpenEditor();
    return handHeldEdits();
}

void LineGrid::refuseTyped(int row, int column, const QString& typed, const QString& message)
{
    // Only noted here, as this may be called from within a hook. During a hand-over handHeldEdits
    // tells it at its end, and the call posted below then finds nothing left.
    m_refusal = Refusal{QPersistentModelIndex(m_model->index(row, column)), message, typed};
    postHeldEdits(); // told from the event loop when no hand-over is under way
}

// Must be called with m_refusal set; returns false so that handHeldEdits can pass it on as the
// result of commitEdit.
bool LineGrid::tellRefusal()
{
    // Emptied before the box opens: a hand-over run by the box's event loop would otherwise tell
    // the same refusal again.
    const Refusal r = *std::exchange(m_refusal, std::nullopt);
    if (!r.cell.isValid())
        return false;
    const QPointer<LineGrid> self(this);
    qv::hintWarning(r.message, window());
    // the box's event loop: the window may be gone
    if (!self || !r.cell.isValid())
        return false;
    setCurrentCell(r.cell.row(), r.cell.column());
    // setCurrentCell has just set the flag, but no look-up placed this cursor.
    m_stay = false;
    giveBackTyped(m_view, r.cell, r.typed);
    return false;
}

// Any number of calls before the hand-over lead to one queued run.
void LineGrid::postHeldEdits()
{
    if (std::exchange(m_handPosted, true))
        return;
    QMetaObject::invokeMethod(this, &LineGrid::handHeldEdits, Qt::QueuedConnection);
}

// Writes the held texts one by one through setData, then settles where the cursor goes: back to a
// refused cell, on to the next one after Enter, or nowhere if a look-up placed it. Example: Enter
// in column 1, the hook calls setCurrentCell(0, 3), so the cursor stays in column 3.
bool LineGrid::handHeldEdits()
{
    // Cleared first, so that texts or refusals arriving while the loop runs can post a new call.
    m_handPosted = false;
    bool stay = false;
    // The list is taken out of the model as a whole before the loop. A hook that runs an event
    // loop may bring in a nested hand-over, which must not write the same texts again.
    for (const LineModel::HeldEdit& h : m_model->takeHeldEdits()) {
        if (!h.cell.isValid())
            continue;
        // advance also goes through setCurrentCell and leaves the flag set, so an old mark is
        // wiped before each text.
        m_stay = false;
        m_model->setData(h.cell, h.value);
        // The exchange stands on the left so that it always runs; one look-up that placed the
        // cursor is enough to hold it.
        stay = std::exchange(m_stay, false) || stay;
    }
    // Both are cleared before the refusal is looked at, so a refused text also drops the pending
    // move of its Enter.
    const bool move = std::exchange(m_moveAfterHand, false);
    const QPersistentModelIndex at = std::exchange(m_enterAt, {});
    if (m_refusal)
        return tellRefusal(); // the cursor goes back to the refused cell
    // a look-up that placed the cursor (a goods put on the line, a refused value kept
    // on its cell) keeps it there
    if (move && !stay && at.isValid() && at == m_view->currentIndex())
        advance();
    return true;
}

int LineGrid::currentRow() const { return m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1; }
int LineGrid::currentColumn() const
{
    return m_view->currentIndex().isValid() ? m_view->currentIndex().column() : -1;
}

void LineGrid::setCurrentCell(int row, int column)
{
    // Set before the range check and even when the cell is already current: a look-up can hold the
    // cursor on its own cell, which comparing positions alone would not show.
    m_stay = true;
    if (row < 0 || row >= m_model->lineCount() || column < 0 || column >= m_model->columnCount())
        return;
    m_view->setCurrentIndex(m_model->index(row, column));
}

// Hidden columns are passed over. Falls back to 0 when nothing can be edited, so callers always
// have a column to go to.
int LineGrid::firstEditableColumn() const
{
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (m_model->isEditable(c) && !m_view->isColumnHidden(c))
            return c;
    return 0;
}

int LineGrid::appendAndGo(int column)
{
    if (m_model->isReadOnly())
        return -1;
    const int last = m_model->lineCount() - 1;
    if (last >= 0 && m_model->isBlank(last))
        return -1;
    const int row = m_model->appendLine();
    setCurrentCell(row, column >= 0 ? column : firstEditableColumn());
    return row;
}

// Searches to the right on the same line, then goes to the first editable column of the next line.
// On the last line it tries to append, and if that is refused the cursor stays. In a read-only
// grid Enter thus steps down in column 0 and stops at the end.
void LineGrid::advance()
{
    const int row = currentRow();
    if (row < 0)
        return;
    for (int c = currentColumn() + 1; c < m_model->columnCount(); ++c)
        if (m_model->isEditable(c) && !m_view->isColumnHidden(c)) {
            setCurrentCell(row, c);
            return;
        }
    if (row < m_model->lineCount() - 1)
        setCurrentCell(row + 1, firstEditableColumn());
    else
        appendAndGo();
}

QString LineGrid::footerText(const QString& field) const
{
    const int c = m_model->columnOf(field);
    if (c < 0)
        return {};
    const auto& col = m_model->columns().at(c);
    if (!col.sum)
        return col.footerCaption;
    // a running sum keeps the float remainders of the lines it lost (0.7 + 0.1 - 0.7 - 0.1
    // is not 0): rounded to the shown decimals, and + 0.0 so that no "-0.00" shows
    const int dec = qMax(0, col.decimals);
    const double scale = std::pow(10.0, dec);
    // With 2 decimals 12.3449 becomes 1234.49, then 1234, then "12.34". A column without set
    // decimals is rounded to a whole number.
    const double shown = std::round(m_model->sum(field) * scale) / scale + 0.0;
    return QString::number(shown, 'f', dec);
}

// Puts the one shared button on the current cell, or hides it. Called after whatever may move that
// cell: cursor, scrolling, resizing, column widths, reset and removed lines.
void LineGrid::placeEllipsis()
{
    if (!m_ellipsis)
        return; // still being built
    const QModelIndex cur = m_view->currentIndex();
    const bool show = cur.isValid() && cur.column() < m_model->columns().size() &&
                      m_model->columns().at(cur.column()).ellipsis && !m_model->isReadOnly();
    if (!show) {
        m_ellipsis->hide();
        return;
    }
    const QRect r = m_view->visualRect(cur);
    const int w = qMin(r.height(), 22);
    // QRect::right is the last pixel inside, hence the + 1. A cell from x 100, 80 wide and 24 high
    // has right 179 and w 22, so the button starts at 158 and ends flush at 179.
    m_ellipsis->setGeometry(r.right() - w + 1, r.top(), w, r.height());
    m_ellipsis->show();
    m_ellipsis->raise();
}

} // namespace qv::grid
