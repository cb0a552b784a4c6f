#pragma once
// Saving a record that a window loaded earlier, when other copies of the program
// (other counters on a shared database file, other logins) may have saved the same
// row meanwhile. The update writes only the columns the window changed, and only
// while each of them still holds the value it had when the window loaded the row:
// the check is part of the one UPDATE statement, so no other save can come
// between. Changes others made to other columns stay; a change of theirs to one of
// the same columns makes the save write nothing.
//
//     QList<qv::db::LoadedColumn> cols;          // one per column the record writes
//     cols.append({u"mobileNo"_s, loadedValue, newValue});
//     qv::db::writeLoadedRow(db, u"S_CustomInfo"_s, u"CustomId"_s, id, cols, staleText, goneText);
//
// Table and column names come from the program, never from a user; the values are
// bound parameters.
//
// A window shows a NULL as it shows an empty text or a 0: a column counts as changed
// only when the value to write differs from the loaded one as shown, so a NULL that
// the window hands back as "" or 0 is neither written nor checked, and a loaded ""
// or 0 still matches a NULL stored (a row imported or inserted with empty columns).
#include "Db.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <utility>

namespace qv::db {

class Statement;

// The refusal of a save of a loaded row that another save changed meanwhile; its
// text is the record's own ("...已被其他用户修改，请重新打开后再修改。").
class StaleRowError : public DbError {
public:
    explicit StaleRowError(const QString& text) : DbError(text, Kind::Statement) {}
};

// The refusal of a value a save was handed (a number no box can show, a total such a
// value would make) before anything is written; its text names the field.
class RefusedValueError : public DbError {
public:
    explicit RefusedValueError(const QString& text) : DbError(text, Kind::Statement) {}
};

// What a user is told when another connection or process holds the file longer than
// the busy time-out: "请稍候，如果多次出现该提示，请重新登录或者联系软件供应商。". A
// busy DbError (SQLITE_BUSY, SQLITE_LOCKED) carries it as its text; SQLite's own
// words go to the log (lcDb) when the error is made.
QString busyText();

// What a window that words its own failures shows: the error's text for a stale row,
// a refused value or a busy file (the user can act on it), else otherwise.
QString saveFailureText(const std::exception& e, const QString& otherwise);

struct LoadedColumn {
    QString column;
    QVariant loaded; // the value as the row was loaded (invalid for NULL)
    QVariant value;  // the value to write
    // False for a record that was never loaded: the column is written whatever the
    // row holds.
    bool checked = true;
    // True when value differs from loaded as the database would store it, NULL, ""
    // and 0 counting as one (always for an unchecked column).
    bool changed() const;
};

enum class LoadedRowUpdate {
    Written,   // the changed columns were written
    Unchanged, // nothing was changed; the row is still there
    Stale,     // another save changed one of the changed columns: nothing written
    Gone,      // the row no longer exists
};

// The value a save writes for a number column: loaded itself, as stored and
// unrounded, while value does not differ from it as LoadedColumn::changed tells,
// else form(value) (the number rounded as a typed one is stored). A stored 12.345
// the user left alone is neither written nor checked as 12.35.
template <class Form>
QVariant typedOrLoaded(const QVariant& value, const QVariant& loaded, Form form)
{
    return LoadedColumn{QString(), loaded, value}.changed() ? form(value) : loaded;
}

// Updates the row keyColumn = key of table: the changed columns only, each while it
// still holds its loaded value. Throws DbError when a statement fails.
LoadedRowUpdate updateLoadedRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                                const QVariant& key, const QList<LoadedColumn>& columns);

// updateLoadedRow for a save whose caller tells a row gone in its own way: Stale
// throws a StaleRowError with staleText, the other outcomes are returned.
LoadedRowUpdate updateLoadedRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                                const QVariant& key, const QList<LoadedColumn>& columns, const QString& staleText);

// updateLoadedRow for a record's save: Written and Unchanged return, Stale throws
// a StaleRowError with staleText, Gone a DbError with goneText.
void writeLoadedRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn, const QVariant& key,
                    const QList<LoadedColumn>& columns, const QString& staleText, const QString& goneText);

// The columns of a record's save: names, the values as loaded and as to be written,
// one for one in the same order.
QList<LoadedColumn> loadedColumns(const QStringList& names, const QVariantList& loaded, const QVariantList& values);

// The column sizes of a table ("name" in lower case → characters), as a program's
// statement reads them from qv_ColumnSize (column name, size).
QHash<QString, int> columnLimits(const QSqlDatabase& db, const Statement& sizes);

// The message for the first text value longer than its column's size, else empty.
// values: column name and the value a save would write; captions: column in lower case
// → the caption the window shows for it, which the message names (else the column).
QString firstTooLong(const QHash<QString, int>& limits, const QList<std::pair<QString, QVariant>>& values,
                     const QHash<QString, QString>& captions = {});

// A value as a save writes it: a text without NUL characters (a reader that stops at
// NUL would take the first for the end of the text); anything else as it is.
QVariant storedValue(const QVariant& v);

} // namespace qv::db
