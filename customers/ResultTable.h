#pragma once
// A small result held in memory, shown in a table: the company rows, the company
// names of the picker, a statistic. (Lists of records are paged from the database
// by the grid kit; these are results already read, a row per group or name.)
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariant>

class QTableView;
class QWidget;

class TResultTable : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TResultTable(QObject* parent = nullptr);

    void setTitles(const QStringList& titles);
    void setTitle(int column, const QString& title);
    QString title(int column) const { return m_titles.value(column); }
    void setAlignment(int column, Qt::Alignment align);
    // Replaces every row; each row holds a value per title.
    void setRows(QList<QVariantList> rows);
    void setValue(int row, int column, const QVariant& value);
    QVariant value(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    QStringList m_titles;
    QList<Qt::Alignment> m_align;
    QList<QVariantList> m_rows;
};

// A read-only table view over the model: whole rows selected, one at a time.
QTableView* makeResultView(QWidget* parent, const char* objectName, TResultTable* model);
// The current row of such a view, -1 when none.
int currentResultRow(const QTableView* view);
void setCurrentResultRow(QTableView* view, int row);
