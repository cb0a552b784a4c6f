#pragma once
// A prepared statement stepped on a SQLite connection's own handle, for the loops that
// run one statement thousands of times in a transaction (imports, downloads), where
// QSqlQuery's binding and result objects cost more than the statement itself.
//     qv::db::RawStatement add(db, u"insert into t (a, b) values (?, ?)"_s);
//     for (...) { add.bindText(1, a); add.bindInt64(2, b); add.step(); add.reset(); }
// Every failure throws DbError with SQLite's message, code and the statement; a text
// longer than its column's declared length is refused as it is bound to an INSERT, or as
// the statement steps when SQLite finds one however it was made (TooLongError:
// WriteLengths.h).
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include "WriteLengths.h"

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::db {

class RawStatement {
public:
    // Throws DbError when the connection is not SQLite or the statement cannot be prepared.
    RawStatement(const QSqlDatabase& db, const QString& sql);
    ~RawStatement();
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    // A null or invalid value binds NULL, a double a real, an int or a bool a whole number,
    // the rest text.
    void bind(int i, const QVariant& v);
    void bindNull(int i);
    void bindDouble(int i, double v);
    void bindInt64(int i, qint64 v);
    // The text goes in as UTF-8 from a buffer the statement keeps per parameter, so
    // that a loop binding thousands of rows allocates nothing once the buffers have grown.
    void bindText(int i, QStringView s);
    // UTF-8 bytes read where they lie: they must stay as they are until this parameter is
    // bound again or the statement is reset.
    void bindUtf8(int i, const char* bytes, qsizetype size);
    // Steps once: true when a row came.
    bool step();
    // A column of the row step() came to, as a whole number.
    qint64 int64At(int column) const;
    // Ready for the next run, its bindings cleared.
    void reset();
    // The row id of the connection's last insert.
    qint64 lastInsertId() const;

private:
    [[noreturn]] void fail() const;
    sqlite3* m_handle = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
    std::vector<std::string> m_text; // the UTF-8 of each bound text, by parameter number (sized once)
    std::vector<ParamLength> m_lengths; // the declared length each parameter is held to
    const InsertRefusals* m_refusals = nullptr; // the connection's texts found past their columns
    bool m_checked = false; // every text it writes into a sized column checked here (checkedBeforeItRuns)
    // Refuses a text longer than its parameter's column holds (TooLongError).
    void checkLength(int i, qsizetype length) const;
};

} // namespace qv::db
