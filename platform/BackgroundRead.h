#pragma once
// A read too long for the UI thread (a statistic over years of sales), run on a
// worker thread with a connection of its own to the same database file, as the
// grid's background count runs: the UI thread paints and answers meanwhile, and
// takes the rows when `finished` comes.
//
//     auto* r = new qv::db::BackgroundRead(db, [](qv::db::Slices& s) { ... s.read(sql, params, onRow) ... }, this);
//     connect(r, &qv::db::BackgroundRead::finished, this, [this, r] { ... r->rows() ... });
//     // a Cancel button: r->cancel();
//
// A long read is given as a job of slices (`Slices`): each slice is one statement
// stepped to its end, and its read of the file ends with it, so a write of the
// program's own connection (a sale, a call's record) waits at most for one slice,
// never for the whole run. The job adds up the slices' rows itself.
//
// The worker touches no widget and calls nothing on the UI thread but the queued
// notices `progressed` and `finished`; nobody waits for it with an event loop. A
// cancel interrupts its statement at the next few thousand steps. Destroying the
// read cancels it and joins the worker, which then returns at once.
#include "Db.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::db {

// One row of a slice, read where it lies.
class SliceRow {
public:
    enum class Kind { Null, Whole, Real, Text, Blob };
    Kind kind(int column) const;
    bool isNull(int column) const;
    bool isInteger(int column) const; // stored as a whole number
    qint64 toInt64(int column) const;
    double toDouble(int column) const;
    // The text's UTF-8 bytes, valid until the next row (empty for NULL).
    std::string_view utf8(int column) const;
    QString toString(int column) const;
    // As the driver gives it (see BackgroundRead::rows).
    QVariant value(int column) const;

private:
    explicit SliceRow(sqlite3_stmt* st) : m_st(st) {}
    sqlite3_stmt* m_st;
    friend class Slices;
};

// The rows a read hands over: column names and values, or the same made into a
// database image (rowsImage) with the rows themselves left out.
struct ReadRows {
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
    QByteArray image;
};

// The rows as a database of their own in memory, one table of the given name with the
// rows' columns, serialized: made on a worker, so that the UI thread attaches the rows
// (attachImage) instead of inserting them one by one. Throws DbError.
QByteArray rowsImage(const ReadRows& rows, const QString& table);
// Puts the image into the schema `schema` of db, attached in memory at the first call;
// what the schema held before goes. Throws DbError.
void attachImage(const QSqlDatabase& db, const QString& schema, const QByteArray& image);
// Detaches the schema (nothing when it is not attached).
void detachImage(const QSqlDatabase& db, const QString& schema);

// Reads in slices on one connection. Each read() runs one statement to its end
// outside any transaction, so the connection holds the file only while it steps;
// between two slices it holds nothing. After every slice the step
// "backgroundRead.slice" is reported (qv::steps), where a test holds the worker.
// Throws DbError (an interrupted statement once cancelled).
class Slices {
public:
    explicit Slices(const QSqlDatabase& db, const std::atomic<bool>* cancelled = nullptr);
    explicit Slices(sqlite3* handle, const std::atomic<bool>* cancelled = nullptr);
    ~Slices();
    Slices(const Slices&) = delete;
    Slices& operator=(const Slices&) = delete;

    void read(const QString& sql, const QVariantList& params, const std::function<void(const SliceRow&)>& onRow);
    // True once the read was cancelled: the job stops at its next slice.
    bool cancelled() const { return m_cancelled && m_cancelled->load(); }
    // Another connection to the same file, for a thread of the job's own: it reads in
    // slices as this one does and stops with the same cancel (its statement too). None
    // for a database in memory. Throws DbError when the file cannot be opened.
    std::unique_ptr<Slices> beside() const;

private:
    struct Owned {};
    Slices(sqlite3* handle, const std::atomic<bool>* cancelled, Owned);
    bool m_owned = false; // the connection is closed with this
    sqlite3* m_handle = nullptr;
    const std::atomic<bool>* m_cancelled;
    std::map<QString, sqlite3_stmt*> m_prepared; // each slice's statement, prepared once
};

// The work of a sliced read on the worker's connection; its rows are the result.
using SlicedJob = std::function<ReadRows(Slices&)>;

class BackgroundRead : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Running, Done, Cancelled, Failed };

    // Starts the job on the worker at once, with a connection of its own. db must be a
    // connection to a database file (canRunBeside).
    BackgroundRead(const QSqlDatabase& db, SlicedJob job, QObject* parent = nullptr);
    ~BackgroundRead() override;

    // False for a database in memory, which no second connection can open.
    static bool canRunBeside(const QSqlDatabase& db);

    // Stops the statement; `finished` still comes, with Cancelled unless the rows
    // were all read before.
    void cancel();

    Outcome outcome() const { return m_outcome; }
    // The statement's column names and rows, once Done (values as the driver gives
    // them: whole numbers as qlonglong, reals as double, text as QString, NULL as an
    // invalid QVariant).
    const QStringList& columns() const { return m_columns; }
    const std::vector<std::vector<QVariant>>& rows() const { return m_rows; }
    // The columns and rows, moved out (once Done).
    ReadRows takeRows() { return {std::move(m_columns), std::move(m_rows), std::move(m_image)}; }
    // What failed, once Failed.
    const std::optional<DbError>& error() const { return m_error; }

signals:
    // The worker is still stepping; sent again only once the last one was taken.
    void progressed();
    // outcome() is Done, Cancelled or Failed.
    void finished();

private:
    struct Job;
    void take();
    std::shared_ptr<Job> m_job;
    Outcome m_outcome = Outcome::Running;
    QStringList m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    QByteArray m_image;
    std::optional<DbError> m_error;
};

} // namespace qv::db
