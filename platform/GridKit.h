#pragma once
// The grid kit of every list window: a model that counts the rows of a statement
// with SQL and reads them on demand, one page at a time, sorted by SQL; and a view
// (QTableView with a footer of sums) that keeps its column layout in an INI file.
//
//     auto* grid = new qv::grid::GridView(this, "DBGE_list");
//     grid->model()->setColumns({{u"CustomName"_s, u"姓名"_s}, ...});
//     grid->model()->setKeyField(u"CustomId"_s);
//     grid->model()->setQuery(db, sql, params);          // counts, fetches nothing yet
//     grid->restoreLayout(qv::IniFile(path), u"Sec_qvt"_s);
//
// Each page is read by its own statement that is finished before the next one
// runs, so no read lock stays open while the user looks at the list.
#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QWidget>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QTableView;

namespace qv {
class IniFile;
}

namespace qv::grid {

// The rows a statement gives, counted as a list's model counts them (stepped on the
// connection's handle): for a count shown before the list itself is made. Throws
// db::DbError.
int countRows(const QSqlDatabase& db, const QString& sql, const QVariantList& params);

struct Column {
    QString field;   // result column (matched without regard to case)
    QString caption; // title
    int width = 80;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    int decimals = -1;      // >= 0: numbers shown with that many decimals
    bool sortable = true;   // a click on the title sorts
    bool visible = true;
    bool rowNumber = false; // shows the row's position from 1 instead of a field
};

struct SortKey {
    QString field;
    bool descending = false;
    bool operator==(const SortKey&) const = default;
};

// Reads a sort text "Field1 DESC,Field2" (the form the settings store). Empty parts
// are skipped.
QList<SortKey> parseSortText(const QString& text);
QString sortText(const QList<SortKey>& keys);

// One fetched row, as the hooks see it.
class Row {
public:
    Row(const std::vector<QVariant>* values, const QHash<QString, int>* index, int position,
        const std::vector<QVariant>* previous = nullptr)
        : m_values(values), m_index(index), m_position(position), m_previous(previous)
    {
    }
    // The value of a result column (name without regard to case); invalid when absent.
    QVariant value(const QString& field) const;
    // The position of a result column in the statement (name without regard to case); -1 when absent.
    int column(const QString& field) const;
    // The value of the result column at a position in the statement; invalid when absent.
    QVariant at(int column) const
    {
        return column >= 0 && column < static_cast<int>(m_values->size()) ? (*m_values)[std::size_t(column)]
                                                                           : QVariant();
    }
    // Position in the grid, from 0.
    int position() const { return m_position; }
    // Whether the row before it in the grid is known (every row but the first).
    bool hasPrevious() const { return m_previous != nullptr; }
    // The value of a result column in the row before (a display hook that leaves out
    // repeated values, such as a bill number on its later lines); invalid for the first.
    QVariant previous(const QString& field) const;

private:
    const std::vector<QVariant>* m_values;
    const QHash<QString, int>* m_index;
    int m_position;
    const std::vector<QVariant>* m_previous;
};

// Colours of a row: text, cell background and the colour a selected row is filled
// with. Invalid colours keep the view's own.
struct RowStyle {
    QColor text;
    QColor background;
    QColor highlight;
    bool bold = false; // the row's text in bold (unread messages)
};

class SqlPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int HighlightRole = Qt::UserRole + 1; // a selected row's fill
    static constexpr int RawValueRole = Qt::UserRole + 2;  // the stored value

    explicit SqlPageModel(QObject* parent = nullptr);

    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return m_columns; }
    // Index of the first column showing that field (without regard to case), -1 when none.
    int columnOf(const QString& field) const;
    void setColumnCaption(int column, const QString& caption);

    // The column that identifies a row; it breaks ties of the sort so pages never
    // overlap, and findRow looks rows up by it.
    void setKeyField(const QString& field) { m_keyField = field; }
    QString keyField() const { return m_keyField; }
    void setPageSize(int rows) { m_pageSize = qMax(1, rows); }
    int pageSize() const { return m_pageSize; }
    // How many pages stay in memory; older ones are read again when needed.
    void setPageCache(int pages) { m_maxPages = qMax(2, pages); }

    // Takes a new statement (a SELECT without ORDER BY, positional parameters):
    // counts its rows and forgets every fetched page. Throws db::DbError; the
    // model is then empty but keeps the statement.
    // With the count in the background, setQuery reads the first page at once and,
    // when that page is full, counts on a worker thread with a connection of its own
    // to the same file; until rowCountKnown the model has the rows read so far, and
    // the counted rows are then inserted behind them (the scroll range grows, the
    // selection stays). A statement that fits one page is counted by its first page.
    void setQuery(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
    // The same with a tally statement: the statement's rows with fewer columns, which
    // the model counts and sums (the footer) instead of the statement, e.g. without a
    // left join to a unique key that cannot add or drop a row. It delivers every
    // summed field under the same name. Kept by reload, dropped by the next setQuery.
    struct Tally {
        QString sql;
        QVariantList params;
    };
    void setQuery(const QSqlDatabase& db, const QString& sql, const QVariantList& params, const Tally& tally);
    // Off by default: a window that shows the count follows rowCountKnown first.
    void setCountInBackground(bool on) { m_countInBackground = on; }
    bool countInBackground() const { return m_countInBackground; }
    // False while the count of the current statement is still running.
    bool isCountKnown() const { return m_countKnown; }
    // Waits for a running count and takes its rows (work that needs every row, such
    // as "select all", calls it first). At once when the count is known.
    void waitForCount();
    // Runs the same statement again (after changes to the data).
    void reload();
    // No statement, no rows.
    void clear();
    const QString& sql() const { return m_sql; }
    const QVariantList& params() const { return m_params; }
    QSqlDatabase database() const { return m_db; }
    // Result column names of the statement.
    const QStringList& fieldNames() const { return m_fieldNames; }

    // Sort keys; a field the statement does not deliver is dropped. Reloads.
    void setSortKeys(const QList<SortKey>& keys);
    const QList<SortKey>& sortKeys() const { return m_sort; }
    // Sort order for the next setQuery, without running anything.
    void presetSortKeys(const QList<SortKey>& keys) { m_sort = keys; }
    void sort(int column, Qt::SortOrder order) override;

    void setRowStyler(std::function<RowStyle(const Row&)> f) { m_styler = std::move(f); }
    // Asks the styler again for every row (what it looks at changed).
    void restyle();
    // A text to show instead of a cell's value (nullopt keeps the value).
    using DisplayHook = std::function<std::optional<QString>(const Row&, const Column&)>;
    void setDisplayHook(DisplayHook f) { m_display = std::move(f); }

    // The stored value of a field in a row (reads the row's page when needed).
    QVariant value(int row, const QString& field) const;
    // Reads one row again by its key (a row of the list changed, the rest did not):
    // the row's values and style are replaced where it is held and the view repaints
    // it. False when the row no longer belongs to the statement (the caller reloads).
    // Throws db::DbError.
    bool refreshRow(int row);
    // The row whose key field equals key, or -1. One statement, no page read.
    int findRow(const QVariant& key) const;
    // The rows whose key field is one of keys, each with its key, ascending; keys not in
    // the list are left out. One statement per 500 keys, no page read.
    QMap<int, QVariant> findRows(const QVariantList& keys) const;
    // The first row after the row `after` (-1: from the top) whose field contains the
    // text (without regard to case), in the grid's order; -1 when none. One statement.
    int findNext(const QString& field, const QString& text, int after) const;
    // The sums of numeric fields over every row of the statement (one statement).
    QVariantList sums(const QStringList& fields) const;
    // Reads every row of the statement in the grid's order, page by page; fn returns
    // false to stop. Returns false when stopped. Throws db::DbError.
    bool forEachRow(const std::function<bool(const Row&)>& fn, int pageRows = 2000) const;
    // The shown text of a column for a row (as the grid shows it).
    QString displayText(const Row& row, const Column& c) const;

    // How many page reads ran since the last setQuery (tests, benchmarks).
    int pageReads() const { return m_pageReads; }
    int cachedPages() const { return static_cast<int>(m_pages.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    ~SqlPageModel() override;

signals:
    // The sort keys changed (by a title click or setSortKeys).
    void sortChanged();
    // The statement's number of rows is known (at the end of setQuery, or later
    // when counted in the background).
    void rowCountKnown(int rows);

private:
    struct Page {
        std::vector<std::vector<QVariant>> rows;
        std::vector<QVariant> before; // the row before the page's first (read with it)
        bool hasBefore = false;
        mutable std::vector<std::optional<RowStyle>> styles; // asked once per row
    };
    QString orderBy() const;
    QString pagedSql() const;
    const Page* page(int pageNo) const;
    // The statement's position of a column's field (-1 when it has none), looked up by
    // name once per statement and columns rather than once per painted cell.
    int positionOf(int column) const;
    // displayText with the field's position in the row known (-1: none)
    QString displayTextAt(const Row& row, const Column& c, int position) const;
    QString shownText(const QVariant& v, const Column& c) const;
    void readFieldNames();
    void countRows();
    void startCount();
    void stopCount();
    void takeCount(int rows);
    struct CountJob;
    QString fieldIn(const QString& name) const; // the statement's spelling, empty when absent

    QSqlDatabase m_db;
    QString m_sql;
    QVariantList m_params;
    std::optional<Tally> m_tally;
    const QString& tallySql() const { return m_tally ? m_tally->sql : m_sql; }
    const QVariantList& tallyParams() const { return m_tally ? m_tally->params : m_params; }
    QList<Column> m_columns;
    QString m_keyField;
    QList<SortKey> m_sort;
    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex; // lower-case name -> position
    mutable std::vector<int> m_positions; // per column, see positionOf; empty: not looked up
    int m_rows = 0;
    int m_pageSize = 200;
    int m_maxPages = 40;
    mutable std::list<int> m_lru; // most recent first
    mutable QHash<int, Page> m_pages;
    mutable int m_pageReads = 0;
    std::function<RowStyle(const Row&)> m_styler;
    DisplayHook m_display;
    bool m_countInBackground = false;
    bool m_countKnown = true;
    std::shared_ptr<CountJob> m_count; // the count running on its worker
};

// The strip under a table that writes a text under each shown column (sums,
// captions), right-aligned to the column and following its width and the scrolling.
// A total is never cut on the left: fitColumns widens a column its text does not
// fit, and a column the user narrowed after that shows the text's leading part with
// "…" on the right.
class FooterStrip : public QWidget {
public:
    using TextOf = std::function<QString(int column)>;
    FooterStrip(QTableView* view, TextOf textOf, QWidget* parent);

    // Widens each shown column whose footer text is wider than the column's room.
    // Returns whether a column was widened.
    bool fitColumns();
    // The text drawn under the column: the whole text where it fits, else its
    // leading part and "…".
    QString shownText(int column) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The room of a column's text: its width less the margins.
    int room(int column) const;
    QTableView* m_view;
    TextOf m_textOf;
};

// The grid: a table view over a SqlPageModel, whole rows selected, several rows with
// Ctrl/Shift, titles that sort on click (Ctrl+click adds a further sort column),
// columns that can be moved and resized, and a footer line of sums.
class GridView : public QWidget {
    Q_OBJECT
public:
    GridView(QWidget* parent, const char* objectName);

    SqlPageModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }

    // Applies the columns' widths and visibility to the view.
    void applyColumns();
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;

    // Column order, widths, visibility, sort markers and row height, stored by field
    // name in a section of an INI file. restoreLayout returns false when the section
    // holds no layout.
    // False when a line could not be written (the caller reports it).
    bool saveLayout(IniFile& ini, const QString& section) const;
    bool restoreLayout(const IniFile& ini, const QString& section);

    // Rows selected, in ascending order.
    QList<int> selectedRows() const;
    int currentRow() const;
    void setCurrentRow(int row, bool select = true);
    void selectAllRows();
    // Makes these rows (ascending) the selection, leaving the current row where it is.
    void selectRows(const QList<int>& rows);

    // Fields summed in the footer (empty: no footer). Sums are read again after every
    // setQuery/reload.
    void setFooterFields(const QStringList& fields);
    QString footerText(const QString& field) const;
    // A fixed text in the footer under a column ("合计").
    void setFooterLabel(const QString& field, const QString& text);

    // The find dialog (Ctrl+F on the grid): a column, a text, "查找下一个(&N)" makes the
    // next row whose column contains the text current. Created on first use.
    QDialog* findDialog();
    void showFindDialog();

    // While set, column moves and resizes are not taken for the user's changes.
    void setLoading(bool on) { m_loading = on; }
    bool isLoading() const { return m_loading; }

signals:
    // The user moved or resized a column.
    void layoutEdited();
    // The row selection changed; the number of selected rows.
    void selectionCountChanged(int count);
    void rowDoubleClicked(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refreshFooter();
    // The footer's columns widened to their texts, not counted as a layout edit.
    void fitFooter();
    void titleClicked(int section);

    QTableView* m_view;
    SqlPageModel* m_model;
    FooterStrip* m_footer = nullptr; // made by the first setFooterFields that names fields
    QStringList m_footerFields;
    QHash<QString, QString> m_footerTexts;
    QHash<QString, QString> m_footerLabels;
    QDialog* m_find = nullptr;
    bool m_loading = false;
};

} // namespace qv::grid
