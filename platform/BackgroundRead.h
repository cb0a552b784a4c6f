#pragma once
// A read too long for the UI thread (a statistic over years of sales), run on a
// worker thread with a connection of its own to the same database file, as the
// grid's background count runs: the UI thread paints and answers meanwhile, and
// takes the rows when `finished` comes.
//
//     auto* r = new qv::db::BackgroundRead(db, sql, params, this);
//     connect(r, &qv::db::BackgroundRead::finished, this, [this, r] { ... r->rows() ... });
//     // a Cancel button: r->cancel();
//
// The worker touches no widget and calls nothing on the UI thread but the queued
// notices `progressed` and `finished`; nobody waits for it with an event loop. A
// cancel interrupts its statement at the next few thousand steps. Destroying the
// read cancels it and joins the worker, which then returns at once.
#include "Db.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace qv::db {

class BackgroundRead : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Running, Done, Cancelled, Failed };

    // Starts the statement (a SELECT, positional parameters) on the worker at once.
    // db must be a connection to a database file (canRunBeside).
    BackgroundRead(const QSqlDatabase& db, const QString& sql, const QVariantList& params,
                   QObject* parent = nullptr);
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
    std::optional<DbError> m_error;
};

} // namespace qv::db
