#include "Changes.h"

#include "Report.h"

#include <QCoreApplication>
#include <QThread>

namespace qv {

namespace {

void send(const QList<db::PendingChange>& list)
{
    ChangeNotifier& n = changes();
    for (const db::PendingChange& c : list) {
        try {
            emit n.changed(static_cast<Entity>(c.entity), c.ids, static_cast<ChangeKind>(c.kind));
        } catch (const std::exception& e) {
            // the save is stored; a receiver that failed must not make it look failed
            qCWarning(lcShell) << "a change notice could not be handled:" << e.what();
        }
    }
}

} // namespace

ChangeNotifier& changes()
{
    static ChangeNotifier* n = [] {
        auto* made = new ChangeNotifier; // lives as long as the program
        if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
            made->moveToThread(app->thread());
        db::setChangeSink(&send);
        return made;
    }();
    return *n;
}

void recordChange(const QSqlDatabase& db, Entity entity, const QList<int>& ids, ChangeKind kind)
{
    changes(); // the commit hook is in place before the first notice
    db::recordChange(db, db::PendingChange{static_cast<int>(entity), ids, static_cast<int>(kind)});
}

ChangeWatch::ChangeWatch(QObject* owner, std::initializer_list<Entity> entities, Refresh refresh)
    : QObject(owner), m_entities(entities), m_refresh(std::move(refresh))
{
    connect(&changes(), &ChangeNotifier::changed, this, &ChangeWatch::take);
}

void ChangeWatch::take(qv::Entity entity, const QList<int>& ids, qv::ChangeKind kind)
{
    if (!m_entities.contains(entity))
        return;
    QSet<int>& set = m_batch.ids[entity];
    for (int id : ids)
        set.insert(id);
    m_batch.last.insert(entity, kind);
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(this, &ChangeWatch::flush, Qt::QueuedConnection);
}

void ChangeWatch::flush()
{
    if (!m_queued)
        return;
    m_queued = false;
    const ChangeBatch batch = std::exchange(m_batch, ChangeBatch{});
    if (m_refresh)
        m_refresh(batch);
}

} // namespace qv
