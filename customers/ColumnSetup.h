#pragma once
// The settings behind the column and sort dialogs of the customer lists:
// temp.ini (the titles of the columns to hide, one per line in the system code
// page) and defaultsort.ini (the two default sort columns, read by the data
// module's setMyCustomsort).
#include <QString>
#include <QStringList>

namespace qv::customers {

// temp.ini and defaultsort.ini in the program folder.
QString hiddenColumnsFile();
QString defaultSortFile();

// One default sort column: the title shown in the dialog, the field behind it
// (empty: sorts by nothing) and the direction.
struct SortColumn {
    QString title;
    QString field;
    bool descending = false;
};
struct DefaultSort {
    SortColumn first, second;
};
// SORT1 and SORT2 of the file (FIELDHZ, FIELDNAME, SORTTYPE); absent keys read empty and ascending.
DefaultSort readDefaultSort(const QString& path);
// Writes both sections; false when the file could not be written.
bool writeDefaultSort(const QString& path, const DefaultSort& s);
// The title that stands for no sort column.
QString noSortTitle();
// Two choices that may not be saved together: the same column twice.
bool sameSortColumns(const QString& first, const QString& second);

// Whether a column is hidden once the titles of temp.ini are applied: a column
// titled in the file is hidden, every other shown; "序号" is always shown.
bool hiddenByTitles(const QString& title, const QStringList& titles);

} // namespace qv::customers
