#pragma once
// Database connections. Every connection, also the ones worker threads open,
// goes through setupConnection: the Jet functions the statements use are
// registered as SQLite functions, and waiting on locks and the journal are set.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <stdexcept>

struct sqlite3;

namespace qv::db {

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Registers cdate, format, DateDiff, DateAdd, date, now, year, month, day,
// isNumeric, len, left, right, mid, val, instr, round, iif on a raw handle.
// "left" and "right" are SQL key words: statements call them as "left"(...).
void registerJetFunctions(sqlite3* handle);

// Opens the database file at path on a new connection of the given name. The file
// must exist and be a database (it is never created here). On failure the text
// says why and the connection is left closed.
bool openExisting(const QString& connectionName, const QString& path, QString* error);
// Opens (creating when asked) a database for tools and tests.
bool openFile(const QString& connectionName, const QString& path, bool create, QString* error);
// Registers the functions and sets the pragmas on an opened connection.
bool setupConnection(QSqlDatabase& db, QString* error);

// Runs a statement with positional parameters (?); throws DbError on failure.
QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
// First column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});

// Escapes % _ and \ for a LIKE pattern written with ESCAPE '\'.
QString likeEscape(const QString& text);

// Stored form of dates and times: local-time text yyyy-MM-dd HH:mm:ss.
QString toDbText(const QDateTime& dt);
QString toDbText(const QDate& d);
// Reads stored or typed date text (also short-date text and OLE day numbers).
QDateTime parseDateTime(const QVariant& v, bool* ok = nullptr);

// A write transaction (BEGIN IMMEDIATE) that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace qv::db
