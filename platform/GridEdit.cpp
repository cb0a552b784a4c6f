/*
 * Keeps a grid's edits in memory over the rows a SqlPageModel has read, and runs the cell editors
 * that make them. EditModel lays changed values, added rows and deletions over the source without
 * writing to it, and edits() hands them out together. The delegate turns an editor's content into
 * a value for setData(), which stores it; cellEdited is held back until the view's commit is over.
 * A refused text is reported afterwards and given back to its cell. commitOpenEditor() takes an
 * editor still open, so it belongs before edits().
 */
#include "GridEdit.h"
#include "PasteGuard.h"

#include "DateBox.h"
#include "MsgBox.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::grid {

// The open editor of the view's current cell taken and closed.
void commitViewEditor(QTableView* v);
// The cell's editor opened (when it is not) holding a refused text again, to correct;
// the line grid's refusals too.
void giveBackTyped(QTableView* view, const QModelIndex& cell, const QString& typed);

namespace {
// Edits are filed under the key's text, so the number 7 and the text "7" name the same row; m_keys
// holds the key in its own type.
QString keyText(const QVariant& key) { return key.toString(); }

// A pending date as the grid shows stored dates (yyyy-MM-dd).
QString pendingText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(u"yyyy-MM-dd"_s);
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        // Midnight counts as a date without a time, and only the day is shown; half past eight is
        // written out as 08:30:00 after the day.
        return dt.time() == QTime(0, 0) ? dt.date().toString(u"yyyy-MM-dd"_s)
                                        : dt.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    }
    return v.toString();
}

// Stored dates are kept at midnight (yyyy-MM-dd 00:00:00): the same day as a date typed.
QString comparable(const QVariant& v)
{
    QString t = pendingText(v);
    // Only a text of exactly this shape is cut to its 10 characters of date, so that a stored
    // midnight equals a typed QDate. Other texts are compared whole.
    if (t.size() == 19 && t.at(4) == u'-' && t.at(7) == u'-' && t.endsWith(u" 00:00:00"_s))
        t.truncate(10);
    return t;
}

// A null first value equals a null or empty second one. Otherwise the texts decide: 5 and "5" are
// the same, "5.0" and "5" are not.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || !a.isValid())
        return b.isNull() || !b.isValid() || b.toString().isEmpty();
    return comparable(a) == comparable(b);
}
} // namespace

// Passes the source's resets on as its own. The places of the deleted rows are found again before
// endResetModel(), because rowCount() subtracts them and the view asks for it right after. The
// edits outlast a reset, being filed by key and not by row.
EditModel::EditModel(SqlPageModel* source, QObject* parent) : QAbstractTableModel(parent), m_source(source)
{
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        beginResetModel();
        m_columnInfo.clear(); // the columns may have changed
    });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        placeDeleted();
        endResetModel();
    });
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // The source's row numbers are not the grid's once a row is deleted, so its changes are passed
    // on as a change of the whole grid.
    connect(source, &QAbstractItemModel::dataChanged, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
    placeDeleted();
}

// Replaces the earlier list. Names are kept in lower case, so spelling does not matter; clearing
// m_columnInfo makes the next question work the columns out again.
void EditModel::setReadOnly(const QStringList& fields)
{
    m_readOnly.clear();
    m_columnInfo.clear();
    for (const QString& f : fields)
        m_readOnly.insert(f.toLower());
}

void EditModel::setAllReadOnly(bool on)
{
    m_allReadOnly = on;
    m_columnInfo.clear();
}

// Worked out for all columns at once and kept, because the view asks for flags and data cell by
// cell. A size other than the source's column count means the cache is out of date, which is why
// the setters just clear it. A column with 0 or more decimals that is not the row number takes
// numbers, unless a date or pick list was set for it. The column must be in range, and the
// reference holds only until the next rebuild.
const EditModel::ColumnInfo& EditModel::columnInfo(int column) const
{
    if (m_columnInfo.size() != size_t(m_source->columnCount())) {
        m_columnInfo.assign(size_t(m_source->columnCount()), {});
        for (int c = 0; c < m_source->columnCount(); ++c) {
            const QString f = fieldOf(c).toLower();
            const bool number = m_source->columns().at(c).decimals >= 0 && !m_source->columns().at(c).rowNumber;
            m_columnInfo[size_t(c)] = {!f.isEmpty() && (m_allReadOnly || m_readOnly.contains(f)),
                                       m_kinds.value(f, number ? EditKind::Number : EditKind::Text)};
        }
    }
    return m_columnInfo[size_t(column)];
}

bool EditModel::isReadOnly(const QString& field) const { return m_allReadOnly || m_readOnly.contains(field.toLower()); }

void EditModel::setDateField(const QString& field)
{
    m_kinds.insert(field.toLower(), EditKind::Date);
    m_columnInfo.clear();
}

void EditModel::setPickList(const QString& field, const QList<PickEntry>& entries)
{
    m_kinds.insert(field.toLower(), EditKind::PickList);
    m_columnInfo.clear();
    m_pickLists.insert(field.toLower(), entries);
}

EditKind EditModel::editKind(int column) const
{
    return column >= 0 && column < m_source->columnCount() ? columnInfo(column).kind : EditKind::Text;
}

QList<PickEntry> EditModel::pickList(int column) const { return m_pickLists.value(fieldOf(column).toLower()); }

int EditModel::textLimit(int column) const { return m_textLimits.value(fieldOf(column).toLower()); }

// An added row has no key yet, so it gives an invalid QVariant, as a row out of range does.
QVariant EditModel::keyOf(int row) const
{
    const int s = row >= 0 && row < rowCount() ? sourceRowOf(row) : -1;
    return s < 0 ? QVariant() : m_source->value(s, m_source->keyField());
}

// Looks in the order an edit hides the stored value: the added row's own values, then the change
// filed under the key, then what the source has read.
QVariant EditModel::currentValue(int row, const QString& field) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const int s = sourceRowOf(row);
    // Added rows follow the stored ones that are left: with 10 source rows and 2 of them deleted,
    // row 8 is m_added[0].
    if (s < 0)
        return m_added[size_t(row - (m_source->rowCount() - int(m_deletedRows.size())))].value(fieldName(field));
    const auto r = m_changed.constFind(keyText(m_source->value(s, m_source->keyField())));
    if (r != m_changed.constEnd()) {
        const auto v = r->constFind(fieldName(field));
        if (v != r->constEnd())
            return *v;
    }
    return m_source->value(s, field);
}

// nullopt means that no edit is pending; a cell edited to null gives an optional holding a null
// QVariant.
std::optional<QVariant> EditModel::pendingValue(const QVariant& key, const QString& field) const
{
    const auto r = m_changed.constFind(keyText(key));
    if (r == m_changed.constEnd())
        return std::nullopt;
    const auto v = r->constFind(fieldName(field));
    if (v == r->constEnd())
        return std::nullopt;
    return *v;
}

QString EditModel::fieldName(const QString& field) const
{
    // edits are kept under the columns' own spelling of the field
    const int c = m_source->columnOf(field);
    // A field without a column keeps the caller's spelling, so a row can carry values the grid
    // does not show.
    return c >= 0 ? fieldOf(c) : field;
}

// For values set by code: it passes over read-only fields and sends no cellEdited, so a handler of
// that signal can fill other cells without setting itself off again.
void EditModel::setValue(int row, const QString& field, const QVariant& value)
{
    if (row < 0 || row >= rowCount())
        return;
    const int c = m_source->columnOf(field);
    storeValue(row, fieldName(field), value);
    if (c >= 0)
        emit dataChanged(index(row, c), index(row, c));
}

// Files the edit by key without looking for the row in the source. It neither compares with the
// stored value nor tells the view; after a batch of these, announceAll() does the telling once.
void EditModel::setPending(const QVariant& key, const QString& field, const QVariant& value)
{
    const QString k = keyText(key);
    m_changed[k][fieldName(field)] = value;
    m_keys.insert(k, key);
}

void EditModel::announceAll()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}
// The empty name stands for a row number column or one out of range; flags() and data() take it to
// mean a column without an editable field.
QString EditModel::fieldOf(int column) const
{
    const auto& cols = m_source->columns();
    return column >= 0 && column < cols.size() && !cols.at(column).rowNumber ? cols.at(column).field : QString();
}

// Turns the deleted keys into source rows, sorted upwards as sourceRowOf() needs them. A key the
// source does not have now stays in m_deleted but takes no row off the count.
void EditModel::placeDeleted()
{
    m_deletedRows.clear();
    for (const QVariant& k : m_deleted) {
        const int r = m_source->findRow(k);
        if (r >= 0)
            m_deletedRows.push_back(r);
    }
    std::sort(m_deletedRows.begin(), m_deletedRows.end());
}

int EditModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_source->rowCount() - int(m_deletedRows.size()) + int(m_added.size());
}

int EditModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_source->columnCount(); }

// Finds the source's row for a row of the grid, or -1 for an added one. Each deleted row at or
// before the position moves it on by one; the ascending order makes a single pass enough. With
// source rows 1 and 3 deleted, grid row 2 moves to 3 for the first and to 4 for the second.
int EditModel::sourceRowOf(int row) const
{
    const int stored = m_source->rowCount() - int(m_deletedRows.size());
    if (row >= stored)
        return -1;
    int s = row;
    for (int d : m_deletedRows) {
        if (d <= s)
            ++s;
        else
            break;
    }
    return s;
}

bool EditModel::isAdded(int row) const { return row >= 0 && row < rowCount() && sourceRowOf(row) < 0; }

QVariant EditModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& col = m_source->columns().at(index.column());
    const QString field = fieldOf(index.column());
    // Asked before the source gets the role, so that the shade of read-only columns wins over the
    // source's own row colours.
    if (role == Qt::BackgroundRole && m_shadeReadOnly && columnInfo(index.column()).readOnly)
        return QApplication::palette().color(QPalette::Button);
    const int s = sourceRowOf(index.row());
    // a stored row's colours, fonts and alignment are the page model's, edited or not
    if (s >= 0 && role != Qt::DisplayRole && role != Qt::EditRole)
        return m_source->data(m_source->index(s, index.column()), role);
    if (role == Qt::DisplayRole && !field.isEmpty() && editKind(index.column()) == EditKind::PickList) {
        const QVariant v = currentValue(index.row(), field);
        // sameValue() also matches a null with an empty text. The second condition keeps a null
        // cell from showing the entry for an empty value; only an entry that is null itself fits
        // it. A value in no entry is shown as it is.
        for (const PickEntry& e : m_pickLists.value(field.toLower()))
            if (sameValue(e.value, v) && !(v.isNull() && !e.value.isNull()))
                return e.text;
        return v.toString();
    }
    // Optional, so that a cell edited to null still counts as edited and does not fall back to the
    // stored value.
    std::optional<QVariant> value;
    if (s < 0) {
        if (col.rowNumber)
            return role == Qt::DisplayRole ? QVariant(QString::number(index.row() + 1)) : QVariant();
        value = m_added[size_t(index.row() - (m_source->rowCount() - int(m_deletedRows.size())))].value(field);
    } else if (!field.isEmpty() && !m_changed.isEmpty()) {
        const auto row = m_changed.constFind(keyText(m_source->value(s, m_source->keyField())));
        if (row != m_changed.constEnd() && row->contains(field))
            value = row->value(field);
    }
    if (!value) {
        if (s < 0)
            return {};
        if (role == Qt::EditRole)
            return m_source->value(s, field);
        // Numbered by the grid's rows, not the source's, so that deleted rows leave no gaps.
        if (col.rowNumber && role == Qt::DisplayRole)
            return QString::number(index.row() + 1);
        return m_source->data(m_source->index(s, index.column()), role);
    }
    switch (role) {
    case Qt::EditRole: return *value;
    case Qt::DisplayRole: {
        bool ok = false;
        // With 2 decimals an edited 3.456 is shown as 3.46, while EditRole hands out the whole
        // value. A text that is no number goes on to pendingText().
        const double d = value->toString().toDouble(&ok);
        if (ok && col.decimals >= 0)
            return QString::number(d, 'f', col.decimals);
        return pendingText(*value);
    }
    case Qt::TextAlignmentRole: return QVariant::fromValue(col.align);
    default: return s >= 0 ? m_source->data(m_source->index(s, index.column()), role) : QVariant();
    }
}

// Takes an edit from an editor: it is refused where flags() does not allow editing, otherwise
// stored and shown at once.
bool EditModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    storeValue(index.row(), fieldOf(index.column()), value);
    emit dataChanged(index, index);
    // During an editor's commit the signal waits, because a handler might reset the model or open
    // a box while the view still works with the editor. The persistent index follows the cell if
    // rows are added or deleted meanwhile.
    if (m_editorCommits > 0)
        m_heldEdits.append({QPersistentModelIndex(index), fieldOf(index.column())});
    else
        emit cellEdited(index.row(), fieldOf(index.column()));
    return true;
}

void EditModel::beginEditorCommit() { ++m_editorCommits; }

// Commits may be nested; only the end of the outermost posts the call, and m_heldPosted keeps a
// second one from being queued.
void EditModel::endEditorCommit()
{
    if (--m_editorCommits > 0 || m_heldEdits.isEmpty() || m_heldPosted)
        return;
    m_heldPosted = true;
    QMetaObject::invokeMethod(this, &EditModel::sendHeldEdits, Qt::QueuedConnection);
}

// The list is emptied before the first signal, as a handler may make new edits or come back here
// through commitOpenEditor(). A cell whose row is gone, or whose index a reset has made invalid,
// is passed over. A queued call arriving after a direct one finds the list empty.
void EditModel::sendHeldEdits()
{
    m_heldPosted = false;
    const QList<HeldEdit> held = std::exchange(m_heldEdits, {});
    for (const HeldEdit& h : held)
        if (h.cell.isValid())
            emit cellEdited(h.cell.row(), h.field);
}

// Keeps only real changes: when 5 is changed to 7 and then back to 5, the field is taken out
// again, and the row's entry with it once no field is left. That is what lets hasEdits() go by
// empty maps. Values of an added row are stored without comparison, as there is nothing read to
// compare with.
void EditModel::storeValue(int row, const QString& field, const QVariant& value)
{
    const int s = sourceRowOf(row);
    if (s < 0) {
        m_added[size_t(row - (m_source->rowCount() - int(m_deletedRows.size())))][field] = value;
        return;
    }
    const QVariant key = m_source->value(s, m_source->keyField());
    const QString k = keyText(key);
    const QVariant shown = m_source->value(s, field);
    if (sameValue(shown, value)) {
        auto r = m_changed.find(k);
        if (r != m_changed.end()) {
            r->remove(field);
            if (r->isEmpty())
                m_changed.erase(r);
        }
        if (auto l = m_loaded.find(k); l != m_loaded.end()) {
            l->remove(field);
            if (l->isEmpty())
                m_loaded.erase(l);
        }
    } else {
        auto& loaded = m_loaded[k];
        if (!loaded.contains(field)) // the value as read, before this cell's first edit
            loaded.insert(field, shown);
        m_changed[k][field] = value;
        m_keys.insert(k, key);
    }
}

QVariant EditModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Row headings count the grid's own rows; the source's would still count the deleted ones.
    if (o == Qt::Vertical)
        return QAbstractTableModel::headerData(section, o, role);
    return m_source->headerData(section, o, role);
}

Qt::ItemFlags EditModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const QString field = fieldOf(index.column());
    if (!field.isEmpty() && !columnInfo(index.column()).readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

// The new row goes last, after the stored and earlier added ones, and starts without values. Its
// number is taken before the insertion raises rowCount().
int EditModel::addRow()
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_added.emplace_back();
    endInsertRows();
    return row;
}

// An added row simply goes, since there is nothing stored to delete. A stored one is remembered by
// key and loses its pending changes, so that it is not handed out as changed too.
void EditModel::deleteRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const int s = sourceRowOf(row);
    beginRemoveRows({}, row, row);
    if (s < 0) {
        m_added.erase(m_added.begin() + (row - (m_source->rowCount() - int(m_deletedRows.size()))));
    } else {
        const QVariant key = m_source->value(s, m_source->keyField());
        m_deleted.append(key);
        m_changed.remove(keyText(key));
        m_loaded.remove(keyText(key));
        // Inserted in its place, because sourceRowOf() relies on the ascending order.
        m_deletedRows.insert(std::upper_bound(m_deletedRows.begin(), m_deletedRows.end(), s), s);
    }
    endRemoveRows();
}

GridEdits EditModel::edits() const
{
    GridEdits e;
    // The key comes from m_keys in its own type, since m_changed knows only its text; the values
    // read before the edits go along.
    for (auto it = m_changed.constBegin(); it != m_changed.constEnd(); ++it)
        e.changed.append({m_keys.value(it.key()), it.value(), m_loaded.value(it.key())});
    for (const auto& row : m_added)
        e.added.append(row);
    e.deleted = m_deleted;
    return e;
}

bool EditModel::hasEdits() const { return !m_changed.isEmpty() || !m_added.empty() || !m_deleted.isEmpty(); }

// m_deletedRows must be emptied together with m_deleted, or rowCount() would go on leaving rows
// out. Read-only fields, kinds and pick lists stay as set.
void EditModel::clear()
{
    beginResetModel();
    m_changed.clear();
    m_keys.clear();
    m_loaded.clear();
    m_added.clear();
    m_deleted.clear();
    m_deletedRows.clear();
    endResetModel();
}

namespace {
// The next shown cell after the current one (to the next row after the last column);
// nothing after the last cell.
void moveToNextCell(QTableView* view)
{
    const QModelIndex cur = view->currentIndex();
    if (!cur.isValid())
        return;
    QHeaderView* h = view->horizontalHeader();
    const int columns = view->model()->columnCount();
    int visual = h->visualIndex(cur.column());
    int row = cur.row();
    // Goes by the order on the screen, where columns may have been moved, and passes over hidden
    // ones. After the last column it starts again at the front of the next row.
    do {
        if (++visual >= columns) {
            visual = 0;
            if (++row >= view->model()->rowCount())
                return;
        }
    } while (view->isColumnHidden(h->logicalIndex(visual)));
    view->setCurrentIndex(view->model()->index(row, h->logicalIndex(visual)));
}

// Both the main Enter key and the one on the number pad.
bool isEnterKey(QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Enter on a cell that is not being edited moves to the next shown cell.
class EnterToNextCell : public QObject {
public:
    explicit EnterToNextCell(QTableView* view) : QObject(view), m_view(view) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // while a cell is edited its editor has the keys, not the view
        if (!isEnterKey(e) || !m_view->currentIndex().isValid())
            return false;
        moveToNextCell(m_view);
        return true;
    }

private:
    QTableView* m_view;
};

// With the editor always shown every current cell that may be edited opens its editor.
const char* const kAlwaysShowEditor = "qvAlwaysShowEditor";
// The text a line editor was opened with: left as it was, the cell records no edit.
const char* const kOpenedWith = "qvOpenedWith";

// A number as the editor shows it: whole, never rounded to the column's decimals.
QString numberEditText(const QVariant& v)
{
    // An empty cell opens an empty editor, and stored text is shown unchanged.
    // FloatingPointShortest writes the fewest digits that read back as the same number, so 0.1
    // stays 0.1, and the 'f' form writes no exponent.
    if (v.isNull() || !v.isValid())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d) || v.typeId() == QMetaType::QString)
        return v.toString();
    return QString::number(d, 'f', QLocale::FloatingPointShortest);
}
} // namespace

void giveBackTyped(QTableView* view, const QModelIndex& cell, const QString& typed)
{
    if (!view->indexWidget(cell))
        view->edit(cell);
    if (auto* line = qobject_cast<QLineEdit*>(view->indexWidget(cell))) {
        // setText() clears the modified mark, which cellBeingTyped() reads as typing in progress,
        // so it is set again by hand. kOpenedWith still holds the text the editor opened with, so
        // the refused one is checked anew when the cell is taken.
        line->setText(typed);
        line->setModified(true);
        line->selectAll();
        line->setFocus(Qt::OtherFocusReason);
    }
}

std::optional<double> readCellNumber(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QString numberRefusalText(const QString& column) { return column + u"不是有效的数字！"_s; }

QString dateRefusalText(const QString& column)
{
    return (column.isEmpty() ? u"日期"_s : column) + u"不是有效的日期，请重新输入。"_s;
}

namespace {
// The editors of the kinds: a date box for dates, a list of the entries for a pick list,
// a line for text and numbers. Enter takes the cell and moves on; a text the cell does
// not take is handed over once the view has closed the editor (handRefusal).
class EditKindDelegate : public QStyledItemDelegate {
public:
    // cells are drawn by the grid's own delegate (its row colours and its quick text path)
    EditKindDelegate(EditModel* edit, QAbstractItemDelegate* drawing, QTableView* view)
        : QStyledItemDelegate(view), m_edit(edit), m_drawing(drawing), m_view(view)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // m_drawing is a guarded pointer: when the grid's delegate is gone, the cells are drawn in
        // the standard way.
        if (m_drawing)
            m_drawing->paint(painter, option, index);
        else
            QStyledItemDelegate::paint(painter, option, index);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        switch (m_edit->editKind(index.column())) {
        case EditKind::Date: {
            auto* box = new qv::ui::DateBox(parent);
            box->setProperty("qvCellEditor", true); // it shows no box of its own
            box->setFieldName(captionOf(index));
            return box;
        }
        case EditKind::PickList: {
            auto* list = new QComboBox(parent);
            // The value travels as the item's data, which setEditorData() searches and
            // takeEditor() stores; the text is only what the user sees.
            for (const PickEntry& e : m_edit->pickList(index.column()))
                list->addItem(e.text, e.value);
            return list;
        }
        case EditKind::Number: {
            auto* line = new QLineEdit(parent);
            line->setFrame(false);
            line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return line;
        }
        case EditKind::Text: break;
        }
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        qv::ui::setLineBoxLimit(line, m_edit->textLimit(index.column()));
        return line;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        if (auto* box = qobject_cast<qv::ui::DateBox*>(editor)) {
            box->setDateTime(v.isNull() || v.toString().isEmpty() ? QDateTime() : dateOf(v));
            return;
        }
        if (auto* list = qobject_cast<QComboBox*>(editor)) {
            // Picks the first entry whose value has the same text. For a null or unlisted value
            // the index stays -1, and takeEditor() then leaves the cell alone unless an entry is
            // chosen.
            int at = -1;
            for (int i = 0; i < list->count() && at < 0; ++i)
                if (!v.isNull() && list->itemData(i).toString() == v.toString())
                    at = i;
            list->setCurrentIndex(at);
            return;
        }
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(m_edit->editKind(index.column()) == EditKind::Number ? numberEditText(v) : v.toString());
            line->setProperty(kOpenedWith, line->text());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // the handlers of the change run after the view's commit has returned
        m_edit->beginEditorCommit();
        takeEditor(editor, model, index);
        m_edit->endEditorCommit();
    }
    bool eventFilter(QObject* object, QEvent* e) override
    {
        // Enter takes the cell and moves on at once, before the editor sees the key
        // (a date box's own check never runs; nothing is left queued on the editor)
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && isEnterKey(e) && m_view) {
            if (auto* list = qobject_cast<QComboBox*>(editor); list && list->view()->isVisible())
                return false; // Enter chooses in the open list
            // The value must be taken before closeEditor gives the editor up, and the current cell
            // moves last. A refused text does not stop the move; handRefusal() comes back to the
            // cell later.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            moveToNextCell(m_view);
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, e);
    }

    // The refusal of the last editor taken: told, and the text given back to the cell.
    // False when there was one.
    bool handRefusal()
    {
        // Lowered first, so that a refusal made from here on posts a call of its own.
        m_handPosted = false;
        if (!m_refusal)
            return true;
        // Taken out before the box opens, since its event loop could bring another call here and
        // the same refusal would be told twice.
        const Refusal r = *std::exchange(m_refusal, std::nullopt);
        // A local copy: after the box this delegate may no longer exist, so from there on no
        // member is touched.
        const QPointer<QTableView> view = m_view;
        if (!view || !r.cell.isValid())
            return false;
        qv::hintWarning(r.text, view->window());
        // the box's event loop: the window may be gone, this delegate with it
        if (!view || !r.cell.isValid())
            return false;
        view->setCurrentIndex(r.cell);
        giveBackTyped(view, r.cell, r.typed);
        return false;
    }

private:
    struct Refusal {
        QPersistentModelIndex cell;
        QString text;  // the message
        QString typed; // what the cell held
    };
    QString captionOf(const QModelIndex& index) const
    {
        return m_edit->headerData(index.column(), Qt::Horizontal).toString();
    }
    // Keeps the refusal and posts handRefusal(), because no box may open while the view is still
    // in its commit. The flag lets one call wait at a time. When commitOpenEditor() hands the
    // refusal over earlier, the posted call finds none.
    void refuse(const QModelIndex& index, const QString& text, const QString& typed) const
    {
        m_refusal = Refusal{QPersistentModelIndex(index), text, typed};
        if (!std::exchange(m_handPosted, true))
            QMetaObject::invokeMethod(const_cast<EditKindDelegate*>(this), [this] {
                const_cast<EditKindDelegate*>(this)->handRefusal();
            }, Qt::QueuedConnection);
    }
    // Writes only what differs from the cell's present value, so that opening and leaving a cell
    // makes no edit and sends no signal.
    void takeEditor(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
    {
        if (auto* box = qobject_cast<qv::ui::DateBox*>(editor)) {
            if (!box->commitText()) { // not a date: the cell keeps its value, the user is told
                refuse(index, dateRefusalText(box->fieldName()), box->text());
                return;
            }
            const QVariant now = box->isEmpty() ? QVariant() : QVariant(box->date());
            // Asked both ways round, because sameValue() treats a null first value differently
            // from a null second one.
            if (!sameValue(index.data(Qt::EditRole), now) || !sameValue(now, index.data(Qt::EditRole)))
                model->setData(index, now);
            return;
        }
        if (auto* list = qobject_cast<QComboBox*>(editor)) {
            // Index -1 means that nothing was chosen; it must not overwrite a value missing from
            // the list.
            if (list->currentIndex() >= 0 && list->currentData().toString() != index.data(Qt::EditRole).toString())
                model->setData(index, list->currentData());
            return;
        }
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        const QString typed = line->text();
        if (typed == line->property(kOpenedWith).toString())
            return; // left as it was opened: no edit, the stored value stays exact
        if (m_edit->editKind(index.column()) != EditKind::Number) {
            model->setData(index, typed);
            return;
        }
        // An emptied number is stored as null, not as 0.
        if (typed.trimmed().isEmpty()) {
            model->setData(index, QVariant());
            return;
        }
        const std::optional<double> n = readCellNumber(typed);
        if (!n) {
            refuse(index, numberRefusalText(captionOf(index)), typed);
            return;
        }
        // Compared as numbers, so 5.0 typed over 5 is no edit. An empty cell has no number to
        // compare with, so a typed 0 is stored there.
        const std::optional<double> shown = readCellNumber(numberEditText(index.data(Qt::EditRole)));
        if (!shown || *shown != *n)
            model->setData(index, *n);
    }

    static QDateTime dateOf(const QVariant& v)
    {
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime();
        // The first 19 characters are date and time without fractions of a second. Failing that,
        // the first 10 are read as a day at midnight; a text that is neither gives an invalid
        // QDateTime.
        const QString t = v.toString();
        const QDateTime dt = QDateTime::fromString(t.left(19), u"yyyy-MM-dd HH:mm:ss"_s);
        return dt.isValid() ? dt : QDateTime(QDate::fromString(t.left(10), u"yyyy-MM-dd"_s), QTime(0, 0));
    }
    EditModel* m_edit;
    QPointer<QAbstractItemDelegate> m_drawing;
    QPointer<QTableView> m_view;
    mutable std::optional<Refusal> m_refusal; // one cell is edited at a time
    mutable bool m_handPosted = false;
};

// dynamic_cast because the class has no Q_OBJECT, which qobject_cast would need. Null when the
// view has another delegate.
EditKindDelegate* kindDelegateOf(QTableView* v) { return dynamic_cast<EditKindDelegate*>(v->itemDelegate()); }
} // namespace

// The delegate the view had is passed into the new one, which goes on drawing with it. Call this
// once for a view: a second call would wrap the wrapper.
void attachEditing(GridView* grid, EditModel* edit)
{
    QTableView* v = grid->view();
    v->setModel(edit);
    v->setItemDelegate(new EditKindDelegate(edit, v->itemDelegate(), v));
    v->setSelectionBehavior(QAbstractItemView::SelectItems);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                       | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    v->installEventFilter(new EnterToNextCell(v));
}

// For use before the edits are read: takes the open editor, sends the held cellEdited signals now
// instead of from the event loop, and tells a refusal on the spot. False means that a text was
// refused, so the caller must not go on as if it were stored.
bool commitOpenEditor(GridView* grid)
{
    commitViewEditor(grid->view());
    if (auto* edit = qobject_cast<EditModel*>(grid->view()->model()))
        edit->sendHeldEdits();
    EditKindDelegate* kinds = kindDelegateOf(grid->view());
    return !kinds || kinds->handRefusal();
}

namespace {
// The open editor of the view's current cell, or the view's editor that has the focus;
// null when none is open.
QWidget* openEditorOf(const QTableView* v)
{
    if (QWidget* editor = v->indexWidget(v->currentIndex()))
        return editor;
    // An editor can still be open in a cell that is no longer current; it is then found by the
    // focus inside the viewport.
    QWidget* focus = QApplication::focusWidget();
    return focus && v->viewport()->isAncestorOf(focus) ? focus : nullptr;
}
} // namespace

bool cellBeingTyped(const GridView* grid)
{
    QWidget* editor = openEditorOf(grid->view());
    if (auto* line = qobject_cast<QLineEdit*>(editor)) // the date box too
        return line->isModified();
    // A list that cannot be typed in has no line edit and counts as not being typed in.
    if (auto* list = qobject_cast<QComboBox*>(editor))
        return list->lineEdit() && list->lineEdit()->isModified();
    return false;
}

void commitViewEditor(QTableView* v)
{
    QWidget* editor = openEditorOf(v);
    if (!editor)
        return;
    // Called by name because commitData and closeEditor are protected slots of the view. The
    // commit comes first, while the editor still holds its content.
    QMetaObject::invokeMethod(v, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(v, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

// The switch is a property read at each move of the current cell, so turning it off needs no
// disconnecting. The second property keeps repeated calls from connecting twice.
void setAlwaysShowEditor(GridView* grid, bool on)
{
    QTableView* v = grid->view();
    v->setProperty(kAlwaysShowEditor, on);
    if (!on || v->property("qvAlwaysShowEditorConnected").toBool())
        return;
    v->setProperty("qvAlwaysShowEditorConnected", true);
    // setModel() gives a view a new selection model, so attachEditing() must have run before this,
    // or the connection would stay with the old one.
    QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, v, [v](const QModelIndex& cur) {
        if (!v->property(kAlwaysShowEditor).toBool() || !cur.isValid() || !(cur.flags() & Qt::ItemIsEditable))
            return;
        // after the view has finished moving (the editor of the cell left is closed by then)
        QMetaObject::invokeMethod(v, [v, cur = QPersistentModelIndex(cur)] {
            // Checked again because the user may have moved on before the queued call runs, or an
            // editor may already be open.
            if (cur.isValid() && v->currentIndex() == cur && !v->indexWidget(cur))
                v->edit(cur);
        }, Qt::QueuedConnection);
    });
}

QString refusedRowsText(const QString& refusal, const QVariantList& keys,
                        const std::function<QVariant(const QVariant& key)>& nameOf)
{
    QStringList rows;
    for (const QVariant& key : keys) {
        // An invalid name means that the row is no longer found; it is then listed by its key
        // alone and marked as deleted.
        const QVariant name = nameOf(key);
        // Both values go into one arg() call, so that a "%2" inside a name is not replaced by the
        // key.
        rows << (name.isValid() ? QStringLiteral("%1（编号 %2）").arg(name.toString(), key.toString())
                                : QStringLiteral("编号 %1（已删除）").arg(key.toString()));
    }
    return refusal + QLatin1Char('\n') + rows.join(QStringLiteral("、"));
}

} // namespace qv::grid
