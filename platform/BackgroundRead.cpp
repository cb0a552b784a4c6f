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
                if (job->cancelled.load()) {
                    outcome = Outcome::Cancelled;
                } else {
                    try {
                        // the names come with the prepared statement; the rows as readRows steps them
                        const QByteArray text = sql.toUtf8();
                        sqlite3_stmt* st = nullptr;
                        if (sqlite3_prepare_v2(wh, text.constData(), int(text.size()), &st, nullptr) == SQLITE_OK)
                            for (int i = 0, n = sqlite3_column_count(st); i < n; ++i)
                                columns.append(QString::fromUtf8(sqlite3_column_name(st, i)));
                        sqlite3_finalize(st);
                        readRows(own, sql, params, [&rows](const RowView& v) {
                            std::vector<QVariant> row;
                            row.reserve(v.columnCount());
                            for (int c = 0; c < v.columnCount(); ++c)
                                row.push_back(v.value(c));
                            rows.push_back(std::move(row));
                        });
                        outcome = Outcome::Done;
                    } catch (const DbError& e) {
                        rows.clear();
                        if (job->cancelled.load())
                            outcome = Outcome::Cancelled;
                        else
                            error = e;
                    }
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
