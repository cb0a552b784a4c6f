#pragma once
// The run of a statistic on its worker, for its window: the hourglass while it sums,
// a progress box over the window (the window's title, what runs, a busy bar) whose
// Cancel stops it, and the rows handed to the window when they come. A new run
// replaces one still summing; the window going stops its run. On a database in
// memory, which no worker can open, the slices are read at once on the program's
// connection.
#include "BackgroundRead.h"
#include "SaleStatRules.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QWidget;
class TfrmShowProgress;

namespace qv::finance {

// The line under a statistic's grid that tells the user its figures were counted while
// another counter kept changing the data (ReadRows::unsteady): hidden until then.
QLabel* makeUnsteadyNote(QWidget* window);
// Shows the note for a run's outcome: after a Done run whose rows are unsteady, else hides it.
void showUnsteadyNote(QLabel* note, bool doneAndUnsteady);

// The rows of a window's statistic kept on the program's connection for as long as the
// window lives: the image its run made on the worker (ReadRows::image, else made here
// from the rows) attached in memory as a schema of the window's own, where it lies, so
// that the UI thread neither inserts nor copies the rows; the grid's count, sums and
// pages, the champions and the chart read them. Each keep replaces the rows; the
// schema is detached with the keeper. Throws qv::db::DbError.
class KeptImage {
public:
    KeptImage();
    ~KeptImage();
    KeptImage(const KeptImage&) = delete;
    KeptImage& operator=(const KeptImage&) = delete;
    // The statement over the kept rows.
    StatQuery keep(const QSqlDatabase& db, const db::ReadRows& rows);
    // The table of the rows in an image (a job that makes its image itself names it so).
    static QString table();

private:
    QString m_schema;
    QSqlDatabase m_db;
    db::DbImage m_image; // attached where it lies: kept while attached
};

class StatRun : public QObject {
    Q_OBJECT
public:
    using Outcome = db::BackgroundRead::Outcome;
    // What the window does with a run's end: Done with the rows, Cancelled, or Failed
    // with the error. Called once per run that is not replaced or stopped.
    using Taker = std::function<void(Outcome, db::ReadRows&&, const std::optional<db::DbError>&)>;

    // title: the progress box's first line ("正在统计…，请稍候...").
    StatRun(QDialog* window, const QString& title);
    ~StatRun() override;

    // Starts job on the worker, which also makes the rows' image (ReadRows::image, the
    // rows themselves left out) unless the job made it or handed no columns (a result
    // the job keeps itself, as the profit analysis's figures); prompt is the box's
    // second line (the period); tables: those the job reads, so that a commit to
    // another table leaves the run alone (db::BackgroundRead).
    void start(db::SlicedJob job, const QString& prompt, Taker take, const QStringList& tables = {});
    // Stops a run still summing (its statement interrupted, its worker joined).
    void stop();
    bool isRunning() const { return m_read != nullptr; }
    // The box, once the window shows (the window calls it from its showEvent).
    void showProgress();

private:
    void end(bool fromItsFinish);
    QDialog* m_window;
    QString m_title, m_prompt;
    db::BackgroundRead* m_read = nullptr;
    QPointer<TfrmShowProgress> m_progress;
};

} // namespace qv::finance
