#pragma once
// The declared text lengths of the columns (the schema's table qv_ColumnSize), held to
// by the database layer itself: run(), scalar(), Prepared and RawStatement refuse a
// write whose bound text is longer than the column it goes into, before the statement
// runs, whatever rule or window wrote it. A text stored longer by an older version
// stays whole: an UPDATE that writes back the text the rows already hold passes; only
// a changed value is refused.
//
// The statement's shape says where each parameter goes: a parameter standing alone as
// a column's value (INSERT ... VALUES (?, ...), INSERT ... SELECT ?, ..., UPDATE ...
// SET col = ?) is checked against that column's length. Each connection keeps the
// lengths and each statement's shape once read; a write to qv_ColumnSize makes it
// read them again.
#include "LoadedRow.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringView>
#include <QVariantList>

#include <optional>
#include <vector>

struct sqlite3;

namespace qv::db {

// A text longer than its column holds, refused before anything was written. Its text
// names the column; a window's report names the box instead (textNaming with the
// caption the window shows, qv::reportError does it).
class TooLongError : public RefusedValueError {
public:
    TooLongError(const QString& table, const QString& column, int limit, int length);
    const QString& table() const { return m_table; }
    const QString& column() const { return m_column; }
    int limit() const { return m_limit; }
    int length() const { return m_length; }
    // "字段 <caption> 的内容太长：最多 <limit> 个字符，输入了 <length> 个字符。"
    QString textNaming(const QString& caption) const;

private:
    QString m_table;
    QString m_column;
    int m_limit;
    int m_length;
};

// Where a write statement's parameters go.
struct WriteShape {
    bool isUpdate = false;
    QString table;
    struct Slot {
        int param = 0;    // 1-based, as SQLite numbers it
        QString column{}; // empty: the value's place in an INSERT without a column list
        int position = 0; // that place
    };
    std::vector<Slot> places;
    // An UPDATE's condition, when its parameters are plain ? (in order: whereParams),
    // so the layer can ask whether the rows already hold a text.
    std::optional<QString> where;
    std::vector<int> whereParams;
};
// The shape of an INSERT, REPLACE or UPDATE; nullopt for anything else (a read, DDL,
// a WITH ...), which no length check concerns.
std::optional<WriteShape> writeShape(QStringView sql);

// Refuses, with TooLongError, a bound text longer than the declared length of the
// column it is written to (see above). Nothing when the connection is no SQLite one.
void checkTextLengths(const QSqlDatabase& db, const QString& sql, const QVariantList& params);
// The same for a query its caller prepared once and runs in a loop: its text and the
// values bound, checked before each exec().
void checkTextLengths(const QSqlQuery& q);

// The declared length each parameter of the statement is held to, by parameter number
// (index 0 unused; limit 0: none), for statements that bind their values themselves.
struct ParamLength {
    int limit = 0;
    QString table{};
    QString column{};
};
std::vector<ParamLength> parameterLengths(sqlite3* handle, const QString& sql);

// Stops (false) or resumes holding the writes to the declared lengths: only for
// measuring what it costs (bench/), never in the program.
void setHoldingTextLengths(bool on);

// Forgets the connection's lengths and shapes (qv_ColumnSize was written); read again
// at the next write. Safe inside SQLite's hooks: it reads nothing.
void forgetColumnLengths(sqlite3* handle);

} // namespace qv::db
