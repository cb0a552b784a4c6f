#pragma once
// The editable line grid of the bill windows (stock-in bill, sale, batch receipts):
// the lines live in memory until the window's save writes them. Beside the grid
// kit, whose Column it extends:
//
//     auto* grid = new qv::grid::LineGrid(this, "DBGE_Detail");
//     qv::grid::LineColumn code;
//     code.field = u"GoodsNo"_s; code.caption = u"货号"_s; code.ellipsis = true;
//     grid->model()->setColumns({..., code, ...});
//     grid->model()->appendLine();
//
// Enter moves to the next editable cell; Enter in the last cell, or Down on the last
// line, appends a line (not behind a blank one). Columns may be read-only (and
// greyed), carry an ellipsis button on their current cell, be summed in the footer.
// What the user types goes through the edit hook first: a window that looks the text
// up (a goods number) takes it there and the text is not written into the cell. The
// hook and lineEdited run once the view has taken the editor's text and closed the
// editor (from the event loop, or at once by commitEdit): they may show a box or a
// picker, whose event loop must not run inside the view's commit.
// A cell opened and left as it was writes nothing. A number column's text that is no
// number is not written and not dropped in silence: once the editor is closed
// "<column>不是有效的数字！" shows and the cell's editor opens again with the text as
// typed; a hook refuses a text the same way (refuseTyped).
// The footer sums are kept as the values change, never recounted over all lines.
#include "GridKit.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QMenu;
class QToolButton;

namespace qv::grid {

struct LineColumn : Column {
    bool readOnly = false;   // the user cannot type into it
    bool greyed = false;     // drawn on the button face
    bool ellipsis = false;   // an ellipsis button on its current cell
    bool sum = false;        // summed in the footer with the column's decimals
    QString footerCaption{}; // a fixed footer text ("总计")
    bool rowNumberText = false; // "  1", "  2" ... (the field is not read)
    bool check = false;      // a tick box holding a bool; a click ticks it (no editor)
};

class LineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LineModel(QObject* parent = nullptr);

    void setColumns(const QList<LineColumn>& columns);
    const QList<LineColumn>& columns() const { return m_columns; }
    int columnOf(const QString& field) const;
    void setColumnReadOnly(int column, bool readOnly, bool greyed);
    void setColumnEllipsis(int column, bool on);
    void setDecimals(int column, int decimals);
    // Every column read-only (a saved bill).
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }
    bool isEditable(int column) const;

    int lineCount() const { return static_cast<int>(m_lines.size()); }
    // Appends an empty line; returns its row.
    int appendLine();
    void removeLine(int row);
    void clearLines();
    // A line with nothing in any column and no hidden value.
    bool isBlank(int row) const;

    // Values by field (any field: hidden values such as ids ride with the line). A
    // null QVariant is an empty cell.
    QVariant value(int row, const QString& field) const;
    // The program's write: no edit hook, the footer follows.
    void setValue(int row, const QString& field, const QVariant& value);
    // The footer sum of a summed column.
    double sum(const QString& field) const;
    // The text a cell shows.
    QString displayText(int row, int column) const;

    // Called with what the user typed into a cell before it is written; true when the
    // hook took it (the cell then keeps its value). A direct setData runs it at once;
    // text taken from the view's editor is held until the grid hands it on.
    using EditHook = std::function<bool(int row, int column, const QString& text)>;
    void setEditHook(EditHook hook) { m_hook = std::move(hook); }
    // The text colour of a line (an invalid colour: the default), asked on every paint.
    using RowColor = std::function<QColor(int row)>;
    void setRowTextColor(RowColor color) { m_rowColor = std::move(color); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // While the view takes an editor's text, setData holds it instead of writing it.
    void setHoldingEdits(bool on) { m_holding = on; }
    struct HeldEdit {
        QPersistentModelIndex cell;
        QVariant value;
    };
    std::vector<HeldEdit> takeHeldEdits() { return std::exchange(m_held, {}); }

signals:
    // The user's typed value was written into the cell.
    void lineEdited(int row, const QString& field);
    // A typed text a number column does not take (not written).
    void typedRefused(int row, int column, const QString& text);
    void sumsChanged();

private:
    using Line = QHash<QString, QVariant>; // lower-case field -> value
    void addToSums(const QString& key, const QVariant& v, double sign);

    QList<LineColumn> m_columns;
    std::vector<Line> m_lines;
    QHash<QString, double> m_sums; // lower-case field -> running sum
    EditHook m_hook;
    RowColor m_rowColor;
    bool m_readOnly = false;
    bool m_holding = false;
    std::vector<HeldEdit> m_held;
};

class LineGrid;

// The cell editor: Enter commits at once and moves the grid on.
class LineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LineDelegate(LineGrid* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* editor, QEvent* e) override;

private:
    LineGrid* m_grid;
};

class LineView : public QTableView {
    Q_OBJECT
public:
    explicit LineView(LineGrid* grid);
    void commitOpenEditor();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    LineGrid* m_grid;
};

class LineGrid : public QWidget {
    Q_OBJECT
public:
    // objectName names the table view; the grid widget is objectName + "_grid", the
    // ellipsis button objectName + "_ellipsis".
    LineGrid(QWidget* parent, const char* objectName);

    LineModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }
    QToolButton* ellipsisButton() const { return m_ellipsis; }

    int currentRow() const;
    int currentColumn() const;
    // Makes a cell current; called while a typed cell is written (a look-up), the
    // cursor stays there instead of moving on.
    void setCurrentCell(int row, int column);
    // Enter: the next editable cell; after the last one a new line (when the grid is
    // editable and the line is not blank).
    void advance();
    // Appends a line when the last one is not blank and makes it current (column
    // given, else the first editable one). Returns the row, -1 when refused.
    int appendAndGo(int column = -1);

    // Writes what the open cell editor holds (a save first takes the line being typed),
    // and hands on every text still held; the hook and lineEdited have run when it
    // returns. False when a typed text was refused: told, and back in its cell's editor.
    bool commitEdit();
    // Called by an edit hook that does not take a typed text: once the editor is closed
    // the message shows, the cursor goes back to the cell and its editor opens again
    // with the text.
    void refuseTyped(int row, int column, const QString& typed, const QString& message);
    void setContextMenu(QMenu* menu) { m_menu = menu; }
    QMenu* contextMenu() const { return m_menu; }
    QString footerText(const QString& field) const;
    void applyColumns();

signals:
    void currentCellChanged(int row, int column, int previousRow, int previousColumn);
    void ellipsisClicked(int row, int column);
    // Before the context menu shows (update its items' states).
    void contextMenuAboutToShow();

private:
    void placeEllipsis();
    int firstEditableColumn() const;
    // Posts handHeldEdits once; Enter's move waits for it.
    void postHeldEdits();
    bool handHeldEdits();
    bool tellRefusal();
    friend class LineView;
    friend class LineDelegate;

    LineView* m_view = nullptr;
    LineModel* m_model = nullptr;
    FooterStrip* m_footer = nullptr;
    QToolButton* m_ellipsis = nullptr;
    QMenu* m_menu = nullptr;
    bool m_stay = false; // the program placed the cursor while a typed cell was written
    bool m_handPosted = false;
    bool m_moveAfterHand = false;   // Enter: move on once the held text is written
    QPersistentModelIndex m_enterAt; // the cell Enter was pressed in
    struct Refusal {
        QPersistentModelIndex cell;
        QString message;
        QString typed;
    };
    std::optional<Refusal> m_refusal; // told once the held texts are handed on
};

} // namespace qv::grid
