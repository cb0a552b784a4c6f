#include "BackgroundRead.h"

#include "WorkSteps.h"

#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace qv::db {

// The worker's share: what it reads and how it ends, behind the lock; the read
// takes them once the worker is done.
struct BackgroundRead::Job {
    std::mutex lock;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> progressPending{false};
    sqlite3* handle = nullptr; // the worker's connection while its statement runs
    Outcome outcome = Outcome::Running;
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
    std::optional<DbError> error;
    std::thread thread;
};

namespace {

QVariant readColumnValue(sqlite3_stmt* st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, c));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                          sqlite3_column_bytes(st, c)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
    default:
        return {};
    }
}

void bindReadValue(sqlite3_stmt* st, int i, const QVariant& v)
{
    if (v.isNull() || !v.isValid()) {
        sqlite3_bind_null(st, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        sqlite3_bind_int64(st, i, v.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(st, i, v.toDouble());
        return;
    default: {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_bind_text(st, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

DbError readErrorOf(sqlite3* h, const QString& sql)
{
    return DbError(QString::fromUtf8(sqlite3_errmsg(h)), DbError::Kind::Statement, sqlite3_extended_errcode(h), sql);
}

} // namespace

bool BackgroundRead::canRunBeside(const QSqlDatabase& db)
{
    sqlite3* h = rawHandle(db);
    const char* file = h ? sqlite3_db_filename(h, "main") : nullptr;
    return file && *file;
}

BackgroundRead::BackgroundRead(const QSqlDatabase& db, const QString& sql, const QVariantList& params,
                               QObject* parent)
    : QObject(parent), m_job(std::make_shared<Job>())
{
    sqlite3* h = rawHandle(db);
    const QString path = QString::fromUtf8(h ? sqlite3_db_filename(h, "main") : "");
    auto job = m_job;
    job->thread = std::thread([this, job, path, sql, params] {
        const QString name = u"qv_read_"_s + QString::number(reinterpret_cast<quintptr>(job.get()), 16);
        Outcome outcome = Outcome::Failed;
        QStringList columns;
        std::vector<std::vector<QVariant>> rows;
        std::optional<DbError> error;
        {
            QString why;
            QSqlDatabase own;
            if (!openExisting(name, path, &why)) {
                error = DbError(why, DbError::Kind::Connection);
            } else {
                own = QSqlDatabase::database(name, false);
                sqlite3* wh = rawHandle(own);
                steps::step("backgroundRead.opened");
                {
                    const std::lock_guard g(job->lock);
                    job->handle = wh;
                }
                // every few thousand steps: stop when cancelled, else say it still runs
                sqlite3_progress_handler(
                    wh, 20000,
                    [](void* p) -> int {
                        auto* self = static_cast<BackgroundRead*>(p);
                        Job& j = *self->m_job;
                        if (j.cancelled.load())
                            return 1;
                        if (!j.progressPending.exchange(true))
                            QMetaObject::invokeMethod(self, [self] {
                                self->m_job->progressPending = false;
                                emit self->progressed();
                            }, Qt::QueuedConnection);
                        return 0;
                    },
                    this);
                const QByteArray text = sql.toUtf8();
                sqlite3_stmt* st = nullptr;
                if (job->cancelled.load()) {
                    outcome = Outcome::Cancelled;
                } else if (sqlite3_prepare_v2(wh, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
                    error = readErrorOf(wh, sql);
                } else {
                    for (int i = 0, n = sqlite3_column_count(st); i < n; ++i)
                        columns.append(QString::fromUtf8(sqlite3_column_name(st, i)));
                    for (int i = 0; i < params.size(); ++i)
                        bindReadValue(st, i + 1, params.at(i));
                    const int n = sqlite3_column_count(st);
                    int rc = SQLITE_ROW;
                    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                        std::vector<QVariant> row;
                        row.reserve(n);
                        for (int c = 0; c < n; ++c)
                            row.push_back(readColumnValue(st, c));
                        rows.push_back(std::move(row));
                    }
                    if (rc == SQLITE_DONE)
                        outcome = Outcome::Done;
                    else if (job->cancelled.load())
                        outcome = Outcome::Cancelled;
                    else
                        error = readErrorOf(wh, sql);
                    sqlite3_finalize(st);
                }
                sqlite3_progress_handler(wh, 0, nullptr, nullptr);
                const std::lock_guard g(job->lock);
                job->handle = nullptr;
            }
            own.close();
        }
        QSqlDatabase::removeDatabase(name);
        const std::lock_guard g(job->lock);
        job->outcome = outcome;
        job->columns = std::move(columns);
        job->rows = std::move(rows);
        job->error = std::move(error);
        QMetaObject::invokeMethod(this, [this] { take(); }, Qt::QueuedConnection);
    });
}

BackgroundRead::~BackgroundRead()
{
    cancel();
    if (m_job->thread.joinable())
        m_job->thread.join();
}

void BackgroundRead::cancel()
{
    const std::lock_guard g(m_job->lock);
    m_job->cancelled = true;
    if (m_job->handle)
        sqlite3_interrupt(m_job->handle);
}

void BackgroundRead::take()
{
    if (m_outcome != Outcome::Running)
        return;
    if (m_job->thread.joinable())
        m_job->thread.join(); // it has handed over: it ends at once
    {
        const std::lock_guard g(m_job->lock);
        m_outcome = m_job->outcome;
        m_columns = std::move(m_job->columns);
        m_rows = std::move(m_job->rows);
        m_error = std::move(m_job->error);
    }
    emit finished();
}

} // namespace qv::db
