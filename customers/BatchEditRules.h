#pragma once
// The batch edit of customers below its window (TFBatchEdit): the listed
// customers' statement, the 45 columns, and the save of the pending cells. The
// cells of many customers are written by one cell writer that the batch
// birthdays share: only the edited cells, one bound statement per column, inside
// the caller's transaction, so points or balances a sale wrote meanwhile stay.
#include "CustomerQuery.h"
#include "GridEdit.h"

#include <QHash>
#include <QSqlDatabase>

namespace qv::customers {

// Every column of the listed customers (the filter's customers with their directory name).
SqlText batchEditStatement(const CustomerFilter& f, const DirectoryTree& tree);
// The 45 columns in their order, with their formats.
QList<grid::Column> batchEditColumns();
// The columns nobody edits here: the registration, last-contact and service-end
// dates and the birthday (the last two carry reminder events).
QStringList batchEditReadOnlyFields();
// "销售价类型" (MyInt1): "零售价" 0, "批发价" 1.
QList<grid::PickEntry> priceKindEntries();

// Writes the edited cells of the grid: only columns of the batch edit that are not
// read-only; texts longer than their column are refused before anything is
// written (a DbError naming the column, tooLongText), as are numbers and dates
// that are none. A cell that carries the value the grid showed before the edit is
// written only while the row still holds it: when another counter changed one
// meanwhile nothing is written and a db::StaleRowError says staleBatchText of those
// rows. One transaction; a Customer change notice after the commit. Returns the
// number of cells written. Throws db::DbError (nothing written).
int saveBatchEdit(const QSqlDatabase& db, const grid::GridEdits& edits);
// The customer's refusal (kStaleCustomerText) followed by the rows another counter
// changed: "name（编号 id）" each, "、" between.
QString staleBatchText(const QSqlDatabase& db, const QList<QVariant>& customIds);

// The writer of single cells of S_CustomInfo, for the batch windows' saves: each
// column has its own bound statement, prepared once per writer.
class CustomerCellWriter {
public:
    explicit CustomerCellWriter(const QSqlDatabase& db);
    ~CustomerCellWriter();
    CustomerCellWriter(const CustomerCellWriter&) = delete;
    CustomerCellWriter& operator=(const CustomerCellWriter&) = delete;
    // True for a column this writer can write.
    static bool knows(const QString& field);
    // The value to store for a cell as entered (numbers as numbers, dates in the
    // stored form, an empty number or date as NULL); throws db::DbError naming the
    // caption when it is no number or date.
    static QVariant storedValue(const QString& field, const QVariant& entered, const QString& caption);
    // Writes one cell (the value already in its stored form); throws db::DbError.
    void write(const QString& field, const QVariant& value, const QVariant& customId);
    // Writes one cell only while it still holds loaded (the value the grid showed
    // before the edit; a NULL, "" and 0 stored count as one when that was empty).
    // False when it no longer does or the customer is gone: nothing written.
    bool writeIfHolds(const QString& field, const QVariant& value, const QVariant& customId, const QVariant& loaded);

private:
    struct Prepared;
    Prepared* prepared(const QString& field, bool checked);
    QSqlDatabase m_db;
    QHash<QString, Prepared*> m_prepared; // lower-case field -> its statement on the connection's handle
};

// The texts of the edits that the length check looks at (column, stored value).
QList<std::pair<QString, QVariant>> editedTexts(const grid::GridEdits& edits, const QStringList& writable);

} // namespace qv::customers
