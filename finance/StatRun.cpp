#include "StatRun.h"

#include "ProgramDb.h"
#include "ShowProgress.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

#include <atomic>

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {
std::atomic<int> g_keptImages{0};
const QString kImageTable = u"StatRows"_s;

// The job, and the image of its rows made on the worker too, unless the job made it
// itself or hands no rows (a result it keeps otherwise).
db::SlicedJob withImage(db::SlicedJob job)
{
    return [job = std::move(job)](db::Slices& s) {
        db::ReadRows rows = job(s);
        if (rows.image.isEmpty() && !rows.columns.isEmpty()) {
            rows.image = db::rowsImage(rows, kImageTable);
            rows.rows = {};
        }
        return rows;
    };
}
} // namespace

QLabel* makeUnsteadyNote(QWidget* window)
{
    auto* note = new QLabel(u"统计期间数据有变动，以上数字可能不准确，请重新统计。"_s, window);
    note->setObjectName(u"L_dataChanged"_s);
    note->setStyleSheet(u"color: red;"_s);
    note->hide();
    return note;
}

void showUnsteadyNote(QLabel* note, bool doneAndUnsteady) { note->setVisible(doneAndUnsteady); }

KeptImage::KeptImage() : m_schema(u"statRows"_s + QString::number(++g_keptImages)) {}

KeptImage::~KeptImage()
{
    if (m_db.isOpen())
        db::detachImage(m_db, m_schema);
}

QString KeptImage::table() { return kImageTable; }

StatQuery KeptImage::keep(const QSqlDatabase& db, const db::ReadRows& rows)
{
    m_db = db;
    const db::DbImage image = rows.image.isEmpty() ? db::DbImage(db::rowsImage(rows, kImageTable)) : rows.image;
    db::attachImage(db, m_schema, image);
    m_image = image; // the one before goes now that the schema no longer reads it
    return {u"select * from "_s + m_schema + u"."_s + kImageTable, {}};
}

StatRun::StatRun(QDialog* window, const QString& title) : QObject(window), m_window(window), m_title(title) {}

StatRun::~StatRun()
{
    if (m_read)
        end(false); // the worker is interrupted and joined; the hourglass goes
}

void StatRun::start(db::SlicedJob job, const QString& prompt, Taker take, const QStringList& tables)
{
    if (m_read)
        end(false); // a later run replaces the one still summing
    m_prompt = prompt;
    const QSqlDatabase db = programDb();
    if (!db::BackgroundRead::canRunBeside(db)) { // a database in memory: summed here
        QApplication::setOverrideCursor(Qt::WaitCursor);
        db::ReadRows rows;
        std::optional<db::DbError> error;
        try {
            db::Slices slices(db);
            rows = withImage(std::move(job))(slices);
        } catch (const db::DbError& e) {
            error = e;
        }
        QApplication::restoreOverrideCursor();
        take(error ? Outcome::Failed : Outcome::Done, std::move(rows), error);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_read = new db::BackgroundRead(db, withImage(std::move(job)), this, tables);
    connect(m_read, &db::BackgroundRead::finished, this, [this, take = std::move(take)] {
        db::BackgroundRead* read = m_read;
        const Outcome outcome = read->outcome();
        db::ReadRows rows = read->takeRows();
        const std::optional<db::DbError> error = read->error();
        const Taker taker = take;
        end(true);
        taker(outcome, std::move(rows), error);
    });
    if (m_window->isVisible())
        showProgress(); // else when the window shows
}

void StatRun::stop()
{
    if (m_read)
        end(false);
}

void StatRun::showProgress()
{
    if (!m_read || m_progress)
        return;
    m_progress = new TfrmShowProgress(m_window);
    m_progress->setWindowTitle(m_window->windowTitle());
    m_progress->setTitle(m_title);
    m_progress->setPrompt(m_prompt);
    m_progress->setProgressRange(0, 0); // a busy bar: how much there is to read is not known ahead
    m_progress->setCancelEnabled(true);
    m_progress->setWindowModality(Qt::WindowModal);
    connect(m_progress, &TfrmShowProgress::cancelPressed, m_read, &db::BackgroundRead::cancel);
    m_progress->show();
}

// The run is over (or replaced): its box and hourglass go. A run replaced or left is
// stopped and joined at once (its statement interrupted), so no reader of it is left
// on the file when the window writes next; the run whose `finished` is being handled
// goes at the next turn of the event loop.
void StatRun::end(bool fromItsFinish)
{
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    if (m_read) {
        disconnect(m_read, nullptr, this, nullptr);
        if (fromItsFinish)
            m_read->deleteLater(); // its worker has ended
        else
            delete m_read; // cancels and joins
        m_read = nullptr;
        QApplication::restoreOverrideCursor();
    }
}

} // namespace qv::finance
