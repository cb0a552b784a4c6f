#pragma once
// Editing in the grid kit: a model over a SqlPageModel that keeps the user's edits
// pending until a save takes them: changed cells by row key and field (shown in place
// of the stored value), added rows and deleted keys. Nothing reaches the database
// here; the window hands edits() to its save function and then drops them (clear).
// Sorting and paging of the page model keep working with edits pending.
//
//     auto* edit = new qv::grid::EditModel(grid->model(), this);
//     edit->setReadOnly({u"SaleAmount"_s});
//     edit->setPickList(u"MyInt1"_s, {{u"零售价"_s, 0}, {u"批发价"_s, 1}});
//     edit->setDateField(u"beginDate"_s);       // typed in the kit's date box
//     qv::grid::attachEditing(grid, edit);      // the view shows and edits through it
//     ... save(db, edit->edits()); edit->clear();
#include "GridKit.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

namespace qv::grid {

struct GridEdits {
    struct Changed {
        QVariant key;
        QHash<QString, QVariant> fields; // field -> value as entered
        // field -> the stored value the row showed when the user first edited the cell;
        // a field set by the program (setPending) has none and is written unchecked
        QHash<QString, QVariant> loaded = {};
    };
    QList<Changed> changed;                       // stored rows, only their edited cells
    QList<QHash<QString, QVariant>> added;        // added rows, their entered cells
    QVariantList deleted;                         // keys of deleted stored rows
    bool isEmpty() const { return changed.isEmpty() && added.isEmpty() && deleted.isEmpty(); }
};

// The refusal of a grid's save whose rows another counter changed meanwhile: the
// refusal, then each such row as "name（编号 key）" ("编号 key（已删除）" when it is
// gone), "、" between; nameOf reads a row's name by its key.
QString refusedRowsText(const QString& refusal, const QVariantList& keys,
                        const std::function<QVariant(const QVariant& key)>& nameOf);

// How a column is edited: free text, a number (a column shown with decimals, typed as
// text and read as QString::toDouble reads it), a date in the kit's date box, or a pick
// list whose entries show a text and store a value.
enum class EditKind { Text, Number, Date, PickList };
struct PickEntry {
    QString text;
    QVariant value;
};

class EditModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit EditModel(SqlPageModel* source, QObject* parent = nullptr);
    SqlPageModel* source() const { return m_source; }

    // Fields the user may not edit (drawn in the button-face colour).
    void setReadOnly(const QStringList& fields);
    void setAllReadOnly(bool on);
    bool isReadOnly(const QString& field) const;
    // Off: read-only cells keep the row's own colours instead of the button face.
    void setReadOnlyShaded(bool on) { m_shadeReadOnly = on; }

    // A date column: edited in the date box, a pending date shown as the grid shows dates.
    void setDateField(const QString& field);
    // A pick-list column: the cell shows the entry's text for the stored or pending
    // value and offers only the entries.
    void setPickList(const QString& field, const QList<PickEntry>& entries);
    EditKind editKind(int column) const;
    QList<PickEntry> pickList(int column) const;
    // The most characters the cell editor of a text column takes from the user (its
    // column's length); 0: no limit.
    void setTextLimit(const QString& field, int maxLength) { m_textLimits.insert(field.toLower(), maxLength); }
    int textLimit(int column) const;

    // The value a row shows for a field: the pending edit, else the stored value.
    QVariant currentValue(int row, const QString& field) const;
    // The row's key (invalid for an added row).
    QVariant keyOf(int row) const;
    // Sets a cell's pending value from the program (no cellEdited): by row, or by key
    // for rows the view has not read (a change to every listed row).
    void setValue(int row, const QString& field, const QVariant& value);
    void setPending(const QVariant& key, const QString& field, const QVariant& value);
    // The pending value of a stored row's field, nullopt when it has none.
    std::optional<QVariant> pendingValue(const QVariant& key, const QString& field) const;
    // Tells the view that any cell may show another value (after setPending).
    void announceAll();

    // Appends an empty row; its position.
    int addRow();
    // Deletes a row: an added row goes, a stored row's key is kept for the save.
    void deleteRow(int row);
    bool isAdded(int row) const;

    GridEdits edits() const;
    bool hasEdits() const;
    // Drops every pending edit (after a save, or when the window closes).
    void clear();

    // While the view takes an editor's text into a cell, cellEdited waits until the
    // taking has returned: a handler may show a box, and the box's event loop must not
    // run inside the view's commit (the editor may be gone when it resumes). The held
    // notices go out from the event loop, or at once by sendHeldEdits.
    void beginEditorCommit();
    void endEditorCommit();
    void sendHeldEdits();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override { m_source->sort(column, order); }

signals:
    // The user changed a cell (through the view's editor); not sent for setValue. A
    // cell taken from the view's editor is told once the view's commit has returned.
    void cellEdited(int row, const QString& field);

private:
    int sourceRowOf(int row) const; // -1 for an added row
    void storeValue(int row, const QString& field, const QVariant& value);
    void placeDeleted();            // the deleted keys' positions in the source
    QString fieldOf(int column) const;
    QString fieldName(const QString& field) const; // the columns' spelling of a field

    SqlPageModel* m_source;
    QSet<QString> m_readOnly; // lower-case fields
    bool m_allReadOnly = false;
    bool m_shadeReadOnly = true;
    QHash<QString, QHash<QString, QVariant>> m_changed; // key text -> field (lower case) -> value
    QHash<QString, QVariant> m_keys;                    // key text -> key
    QHash<QString, QHash<QString, QVariant>> m_loaded;  // key text -> field -> value shown before the edit
    QHash<QString, QString> m_fieldNames;               // lower case -> as the columns name it
    std::vector<QHash<QString, QVariant>> m_added;
    QVariantList m_deleted;
    std::vector<int> m_deletedRows; // ascending source positions of the deleted keys
    struct HeldEdit {
        QPersistentModelIndex cell;
        QString field;
    };
    int m_editorCommits = 0;
    QList<HeldEdit> m_heldEdits; // cellEdited notices of the editor commits, not yet sent
    bool m_heldPosted = false;
    // per column: read-only and kind, worked out once (every paint asks for every shown cell)
    struct ColumnInfo {
        bool readOnly = false;
        EditKind kind = EditKind::Text;
    };
    const ColumnInfo& columnInfo(int column) const;
    mutable std::vector<ColumnInfo> m_columnInfo; // empty: to be worked out
    QHash<QString, EditKind> m_kinds;            // lower-case field -> kind (text when absent)
    QHash<QString, QList<PickEntry>> m_pickLists; // lower-case field -> entries
    QHash<QString, int> m_textLimits;              // lower-case field -> characters
};

// Puts the edit model on the grid's view, editable with Enter moving to the next
// shown cell (to the next row after the last column); date columns are typed in the
// kit's date box, pick-list columns chosen from their entries, number columns in a
// line that shows the stored number whole.
//
// A cell the user opened and left as it was records no edit. A text the cell does not
// take (no date, no number) is never stored and never dropped in silence: once the
// view has closed the editor, "<column>不是有效的日期，请重新输入。" or
// "<column>不是有效的数字！" shows, and the cell's editor opens again with the text as
// typed. No editor shows a box itself (the view may delete it while the box is up):
// the date box is told it is a cell's editor by the property "qvCellEditor".
void attachEditing(GridView* grid, EditModel* edit);
// An editor always open in the current cell (when it may be edited); Enter in it
// takes the cell and moves to the next shown cell. Call after attachEditing.
void setAlwaysShowEditor(GridView* grid, bool on);
// Takes what the user is still typing in a cell of the grid (before a save); the
// cell's cellEdited has gone out when it returns. False when a typed text was refused
// (now or by a cell left just before): the refusal has been told and the cell's editor
// holds the text again, and the save stops.
bool commitOpenEditor(GridView* grid);
// True while the grid's open cell editor holds text the user typed that the grid has
// not taken yet.
bool cellBeingTyped(const GridView* grid);

// The refusal of a typed number: "<column>不是有效的数字！"; of a typed date, as the
// date box says it: "<column>不是有效的日期，请重新输入。".
QString numberRefusalText(const QString& column);
QString dateRefusalText(const QString& column);
// A typed number as the grids read it: the trimmed text through QString::toDouble
// (a point, no grouping), finite; nullopt for anything else, an empty text included.
std::optional<double> readCellNumber(const QString& text);

} // namespace qv::grid
