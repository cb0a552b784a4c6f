/*
 * A single-shot timer drives onTimer, which runs tick and arms itself again for the next minute of
 * the program clock. tick reads the due events from the database and passes them to alert, which
 * merges them into m_due and then runs the notify hook. m_due keeps the order of arrival and m_at
 * maps an id to its position there, so a change to one must be carried over to the other.
 */
#include "AlarmEngine.h"

#include "Clock.h"
#include "Db.h"
#include "Report.h"

namespace qv::sched {

AlarmEngine::AlarmEngine(const QSqlDatabase& db, int resourceId, QObject* parent)
    : QObject(parent), m_db(db), m_resourceId(resourceId)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AlarmEngine::onTimer);
}

void AlarmEngine::start()
{
    m_started = true;
    // a clock set by hand stands still until it is advanced: its scans are asked
    // for (tick), never paced by the real time passing
    if (!Clock::isFixed())
        m_timer.start(500);
}

void AlarmEngine::stop()
{
    m_started = false;
    m_timer.stop();
}

int AlarmEngine::msecsToNextMinute()
{
    const QDateTime now = Clock::now();
    // At 10:15:42.250 this is 42250 and the result 17750. The result runs from 1 to 60000, so it
    // is never zero.
    const int intoMinute = now.time().second() * 1000 + now.time().msec();
    return 60000 - intoMinute;
}

void AlarmEngine::onTimer()
{
    // A clock fixed since the last arming ends the chain here, because the timer is not armed
    // again.
    if (!m_started || Clock::isFixed())
        return;
    try {
        tick();
    } catch (const db::DbError& e) {
        // the next minute tries again
        qCWarning(lcHistory) << "alarm scan failed:" << e.text();
    }
    m_timer.start(msecsToNextMinute());
}

int AlarmEngine::tick()
{
    const std::vector<Event> due = dueEvents(m_db, m_resourceId, Clock::now());
    if (!due.empty())
        alert(due);
    return int(due.size());
}

void AlarmEngine::alert(const std::vector<Event>& due)
{
    // Held-back events are not stored; they show only if a later scan still finds them due.
    if (heldBack && heldBack())
        return;
    for (const Event& ev : due) {
        const QString id = QString::number(ev.RecordID);
        const auto it = m_at.constFind(id);
        if (it == m_at.cend()) {
            m_at.insert(id, m_due.size());
            m_due.push_back(DueEntry{id, ev});
        } else {
            m_due[*it].event = ev;
        }
    }
    // the pop-up is filled once a scan, whatever the number of due events
    if (notify)
        notify();
}

int AlarmEngine::indexOf(const QString& id) const
{
    const auto it = m_at.constFind(id);
    return it == m_at.cend() ? -1 : int(*it);
}

bool AlarmEngine::removeEntry(const QString& id)
{
    const int at = indexOf(id);
    if (at < 0)
        return false;
    m_due.erase(m_due.begin() + at);
    m_at.remove(id);
    // The entries behind the gap moved down by one: with position 1 of four removed, old positions
    // 2 and 3 become 1 and 2.
    for (size_t i = size_t(at); i < m_due.size(); ++i)
        m_at[m_due[i].id] = i;
    return true;
}

void AlarmEngine::reindex()
{
    m_at.clear();
    m_at.reserve(qsizetype(m_due.size()));
    for (size_t i = 0; i < m_due.size(); ++i)
        m_at.insert(m_due[i].id, i);
}

void AlarmEngine::refreshEntries()
{
    // Built aside, so that an exception from a read leaves the list and its index as they were.
    std::vector<DueEntry> kept;
    for (DueEntry& e : m_due) {
        const auto ev = loadEvent(m_db, e.id.toLongLong());
        if (ev && ev->AlarmSet)
            kept.push_back(DueEntry{e.id, *ev});
    }
    m_due = std::move(kept);
    reindex();
}

bool AlarmEngine::refreshEntry(const QString& id)
{
    const int at = indexOf(id);
    if (at < 0)
        return false;
    const auto ev = loadEvent(m_db, id.toLongLong());
    if (ev && ev->AlarmSet)
        m_due[size_t(at)].event = *ev;
    else
        removeEntry(id);
    return true;
}

} // namespace qv::sched
