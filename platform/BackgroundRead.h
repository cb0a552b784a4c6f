#pragma once
// A read too long for the UI thread (a statistic over years of sales), run on a
// worker thread with a connection of its own to the same database file, as the
// grid's background count runs: the UI thread paints and answers meanwhile, and
// takes the rows when `finished` comes.
//
//     auto* r = new qv::db::BackgroundRead(db, [](qv::db::Slices& s) { ... s.readKeyed(q, onRow) ... }, this);
//     connect(r, &qv::db::BackgroundRead::finished, this, [this, r] { ... r->rows() ... });
//     // a Cancel button: r->cancel();
//
// A long read is given as a job of slices (`Slices`): each slice is one statement
// stepped for a short while (SliceBudget: about 20 ms or a few thousand rows,
// whichever comes first) and then reset, so that its read of the file ends; the next
// slice goes on from the key after the last row read. A write of any connection to
// the file (the program's own, a second counter's) thus waits for one short slice at
// most, however slow the machine, never for the whole run. A slice's rows are handed
// to the job only after its statement is reset. The job adds up the slices' rows itself.
//
// The worker reads the file's data version before the job and after it: when another
// connection committed meanwhile, the slices may have seen two states of the data,
// and the job runs again (at most kReadAttempts runs); the rows of a last run that
// still saw a change come marked `unsteady`. A read that names the tables its job
// reads runs again only when one of them changed (Slices::tablesPrint before and
// after), so that a second counter logging calls leaves a statistic of sales alone;
// a job that read another table too runs again on any commit, as one naming none.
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

// One row of a slice, as it was read (the slice's statement is reset by then).
class SliceRow {
public:
    enum class Kind : quint8 { Null, Whole, Real, Text, Blob };
    Kind kind(int column) const;
    bool isNull(int column) const;
    bool isInteger(int column) const; // stored as a whole number
    qint64 toInt64(int column) const;
    double toDouble(int column) const;
    // The text's (or blob's) UTF-8 bytes, valid until the next row (empty for a number or NULL).
    std::string_view utf8(int column) const;
    QString toString(int column) const;
    // As the driver gives it (see BackgroundRead::rows).
    QVariant value(int column) const;

    // One value as a slice keeps it: a number in place, a text as its place among
    // the slice's bytes.
    struct Value {
        Kind kind = Kind::Null;
        quint32 size = 0;
        union {
            qint64 whole = 0;
            double real;
            quint64 at;
        };
    };

private:
    SliceRow(const Value* values, const char* bytes) : m_values(values), m_bytes(bytes) {}
    const Value* m_values;
    const char* m_bytes;
    friend class Slices;
};

// How long one slice reads at most: `rows` rows or `ms` milliseconds of the program's
// clock (qv::Clock::monotonicMs), whichever comes first. A slice of keys that repeat
// (sale dates) ends only where its key changes.
struct SliceBudget {
    int rows = 4000;
    int ms = 20;
};

// A statement read in slices in the order of its key column, from the first row on:
// `first` gives the first slice (its parameters firstParams), `next` every later one,
// with the last key read bound as its parameter ":after" and nextParams, in order, as
// its other parameters. Both end with "order by" the key, and `next` asks for keys
// greater than ":after".
struct KeyedRead {
    QString first;
    QVariantList firstParams;
    QString next;
    QVariantList nextParams;
    int keyColumn = 0;
    bool unique = true; // false: rows may share a key (a slice then ends between two keys)
};

// A database image in memory, its pages in one block, handed on and attached where it
// lies, never copied: a serialized image's bytes, or the database an ImageWriter wrote
// (its connection kept open until the last holder of the image goes). Copies share
// the block. Any thread may hold it; the last holder frees it.
class DbImage {
public:
    DbImage() = default;
    DbImage(QByteArray bytes); // NOLINT(google-explicit-constructor): an image as its bytes
    bool isEmpty() const { return size() == 0; }
    const char* data() const;
    qint64 size() const;

    // The block of a database in memory of its own (the memdb kind), which this image
    // closes when its last holder goes; nothing may write to it afterwards.
    static DbImage ofMemoryDatabase(sqlite3* handle, const char* pages, qint64 size);

private:
    struct Held;
    std::shared_ptr<const Held> m_held;
};

// The rows a read hands over: column names and values, or the same made into a
// database image (rowsImage) with the rows themselves left out.
struct ReadRows {
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
    DbImage image;
    // The runs the rows took: another connection's commit during a run makes the next.
    int runs = 1;
    // Another connection committed during every run, the last one's included: the rows
    // may count a change half (a sale moved counted in both months).
    bool unsteady = false;
};

// How many times a read runs at most while other connections keep changing the file.
inline constexpr int kReadAttempts = 3;

// The rows as a database of their own in memory, one table of the given name with the
// rows' columns, serialized: made on a worker, so that the UI thread attaches the rows
// (attachImage) instead of inserting them one by one. Throws DbError.
QByteArray rowsImage(const ReadRows& rows, const QString& table);
// Puts the image into the schema `schema` of db, attached in memory at the first call,
// read only where the image lies (no copy): the caller keeps the image until it
// detaches the schema or puts another image into it; what the schema held before
// goes. Throws DbError.
void attachImage(const QSqlDatabase& db, const QString& schema, const DbImage& image);
// Detaches the schema (nothing when it is not attached).
void detachImage(const QSqlDatabase& db, const QString& schema);

// Reads in slices on one connection. Each slice runs one statement outside any
// transaction for its budget at most, so the connection holds the file only while a
// slice steps; between two slices, and while the job takes a slice's rows, it holds
// nothing. After every slice the step "backgroundRead.slice" is reported (qv::steps),
// where a test holds the worker or writes. Throws DbError (an interrupted statement
// once cancelled).
class Slices {
public:
    explicit Slices(const QSqlDatabase& db, const std::atomic<bool>* cancelled = nullptr);
    explicit Slices(sqlite3* handle, const std::atomic<bool>* cancelled = nullptr);
    ~Slices();
    Slices(const Slices&) = delete;
    Slices& operator=(const Slices&) = delete;

    // A statement of a few rows (a largest id, a count) read whole in one slice.
    void read(const QString& sql, const QVariantList& params, const std::function<void(const SliceRow&)>& onRow);
    // A statement of any length, in slices of the budget, each going on from the key
    // after the last row read.
    void readKeyed(const KeyedRead& q, const std::function<void(const SliceRow&)>& onRow);
    // SQLite's data version of the file on this connection: it changes when another
    // connection commits.
    qint64 dataVersion();
    // A print of the pages of the tables named (their b-trees from the root down and
    // their rows' overflow pages), read from the file in parts of a few hundred pages,
    // each under a read lock of its own: equal prints taken before and after a read
    // mean that no write touched the tables meanwhile (a write that lands while a print
    // is taken makes it differ). Throws DbError.
    quint64 tablesPrint(const QStringList& tables);

    const SliceBudget& budget() const { return m_budget; }
    void setBudget(const SliceBudget& b) { m_budget = b; }
    // The budget new slices start with (tests set a few rows, the clock standing still).
    static SliceBudget standardBudget();
    static void setStandardBudget(const SliceBudget& b);

    // True once the read was cancelled: the job stops at its next slice.
    bool cancelled() const { return m_cancelled && m_cancelled->load(); }
    // Another connection to the same file, for a thread of the job's own: it reads in
    // slices as this one does (the same budget) and stops with the same cancel (its
    // statement too). None for a database in memory. Throws DbError when the file
    // cannot be opened.
    std::unique_ptr<Slices> beside() const;

private:
    struct Owned {};
    struct Buffer;
    Slices(sqlite3* handle, const std::atomic<bool>* cancelled, Owned);
    sqlite3_stmt* prepared(const QString& sql);
    // Steps st from its start for the budget (whole when unbounded) into buf, then resets
    // it; true when rows are left after the last one kept.
    bool slice(sqlite3_stmt* st, const QString& sql, Buffer& buf, const KeyedRead* keyed);
    void deliver(const Buffer& buf, const std::function<void(const SliceRow&)>& onRow);
    bool m_owned = false; // the connection is closed with this
    sqlite3* m_handle = nullptr;
    const std::atomic<bool>* m_cancelled;
    SliceBudget m_budget;
    std::map<QString, sqlite3_stmt*> m_prepared; // each slice's statement, prepared once
};

// The work of a sliced read on the worker's connection; its rows are the result.
using SlicedJob = std::function<ReadRows(Slices&)>;

class BackgroundRead : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Running, Done, Cancelled, Failed };

    // Starts the job on the worker at once, with a connection of its own. db must be a
    // connection to a database file (canRunBeside). tables: those the job reads (none:
    // any commit to the file makes it run again).
    BackgroundRead(const QSqlDatabase& db, SlicedJob job, QObject* parent = nullptr, QStringList tables = {});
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
    ReadRows takeRows() { return {std::move(m_columns), std::move(m_rows), std::move(m_image), m_runs, m_unsteady}; }
    // Once Done: the runs it took, and whether another connection changed the file during each.
    int runs() const { return m_runs; }
    bool unsteady() const { return m_unsteady; }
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
    DbImage m_image;
    int m_runs = 0;
    bool m_unsteady = false;
    std::optional<DbError> m_error;
};

} // namespace qv::db
