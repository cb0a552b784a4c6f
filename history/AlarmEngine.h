#pragma once
// The alarm engine of the calendar store: at the start of every minute of the
// program clock (and half a second after it starts) it finds every due event of
// the resource in the database and hands each to the alert handler, which keeps
// the due list the reminder pop-up shows.
#include "ScheduleRules.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QTimer>

#include <functional>
#include <vector>

namespace qv::sched {

// One entry of the due list: the event id as text and the event as last read.
struct DueEntry {
    QString id;
    Event event;
};

class AlarmEngine : public QObject {
    Q_OBJECT
public:
    AlarmEngine(const QSqlDatabase& db, int resourceId, QObject* parent = nullptr);

    // Starts the scans: the first half a second after, then at each minute's start.
    // While the program clock is fixed (it then moves only when advanced) the
    // scans are the callers' tick() alone.
    void start();
    void stop();
    bool isRunning() const { return m_started; }
    // Milliseconds from the program clock's now to the start of the next minute.
    static int msecsToNextMinute();

    // One scan: the due events go to the alert handler together. Returns how many
    // were due.
    int tick();
    // The alert handler for the due events of one scan: nothing while held back;
    // else each event joins the due list (once per id, refreshed when there) and
    // the notice hook runs once for all of them.
    void alert(const std::vector<Event>& due);

    // Whether alerts must wait (dealing flag, frontmost window, login open).
    std::function<bool()> heldBack;
    // Shows the pop-up on the due list.
    std::function<void()> notify;

    const std::vector<DueEntry>& dueList() const { return m_due; }
    int indexOf(const QString& id) const;
    bool removeEntry(const QString& id);
    void clearDueList()
    {
        m_due.clear();
        m_at.clear();
    }
    // Re-reads the events of the entries; drops the entries whose event is gone or
    // whose alarm was switched off.
    void refreshEntries();
    // The same for the entry of one event alone (one read): true when the due list
    // held it, so that the pop-up shows the change.
    bool refreshEntry(const QString& id);

    int resourceId() const { return m_resourceId; }

private:
    void onTimer();

    QSqlDatabase m_db;
    int m_resourceId;
    void reindex();

    QTimer m_timer;
    bool m_started = false;
    std::vector<DueEntry> m_due;
    QHash<QString, size_t> m_at; // id -> position in m_due
};

} // namespace qv::sched
