#pragma once
// The run of a statistic on its worker, for its window: the hourglass while it sums,
// a progress box over the window (the window's title, what runs, a busy bar) whose
// Cancel stops it, and the rows handed to the window when they come. A new run
// replaces one still summing; the window going stops its run. On a database in
// memory, which no worker can open, the slices are read at once on the program's
// connection.
#include "BackgroundRead.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class TfrmShowProgress;

namespace qv::finance {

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

    // Starts job on the worker; prompt is the box's second line (the period).
    void start(db::SlicedJob job, const QString& prompt, Taker take);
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
