#pragma once
// Change notices: what a save changed, announced after the outermost commit of its
// connection (never for a save that rolled back) so that lists, counters and open
// editors refresh themselves.
//
// The database layer hears every row a statement writes (SQLite's pre-update hook)
// and tells it by the table's entry in tableNotices():
//
//     qv::db::Transaction t(db);
//     ... writes ...   // e.g. update S_CustomInfo ...: Customer, Changed, {its CustomId}
//     t.commit();      // the notices go out here, once per entity and kind, at the outermost commit
//
// A window follows the kinds of records it shows with a ChangeWatch, which gathers
// the notices of one turn of the event loop into one refresh:
//
//     new qv::ChangeWatch(this, {qv::Entity::Customer}, [this](const qv::ChangeBatch& b) { reload(); });
#include "Db.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <functional>
#include <initializer_list>

namespace qv {

// The kinds of records a notice names.
enum class Entity {
    Customer,      // S_CustomInfo (also its directory, hence the tree's counts)
    Directory,     // S_ClassType
    ContactRecord, // S_CustomHistory: contact records, special reminders, memos
    Call,          // s_telRecord
    SentSms,       // s_smslog
    ReceivedSms,   // receive_Sms
    Reminder,      // calendar events
    Sale,          // S_SaleMaster, its lines and receipts (ids: the changed sales' SaleId)
    Goods,         // S_GoodsLib (also its types)
    BuyBill,       // stock-in bills and their lines and payments
    Provider,      // providers
    Payout,        // payout records and payout items
    Income,        // other incomes
    SmsTemplate,   // SMS templates and their types
    Outbox,        // Ready_sms: messages waiting to be sent (ids: their readySmsId)
    User,          // S_User: the program's users and their rights
    CustomerType,  // s_CustomType: customer types and their fees
    Notebook,      // S_NotesType / S_NotesDes: the notebook's pages and their types
    ChatPhrase,    // S_ChatType / s_ChatInfo: chat phrases and their types
    Envelope,      // s_PrintCoverTemp: the customers queued for envelopes
};
enum class ChangeKind { Added, Changed, Removed };

// What every table's writes tell, heard by the database layer from SQLite itself
// (db::TableNotice): the entity and the column naming its record, for every table of
// the program's schema and the connections' own tables; entity -1 for the scratch,
// settings and index tables, which tell nothing. Installed in the database layer
// when the program starts.
QHash<QString, db::TableNotice> tableNotices();

// Records a change on db's connection by hand, beside those heard from the writes:
// sent after the outermost commit, dropped by a rollback; outside a transaction it is
// sent at once. Safe on any thread. No rule needs it: every row written is heard.
void recordChange(const QSqlDatabase& db, Entity entity, const QList<qint64>& ids, ChangeKind kind);

// The one notifier. Its signal comes on the thread of the committing connection; a
// receiver on another thread gets it queued.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit ChangeNotifier(QObject* parent = nullptr) : QObject(parent) {}
signals:
    // the ids as SQLite keeps them: 64-bit
    void changed(qv::Entity entity, const QList<qint64>& ids, qv::ChangeKind kind);
};
// The program's notifier (made on first use; it also installs the commit hook of
// the database layer).
ChangeNotifier& changes();

// The notices of one turn of the event loop for the entities a watcher follows.
struct ChangeBatch {
    QHash<Entity, QSet<qint64>> ids; // ids per entity that changed
    QHash<Entity, ChangeKind> last;  // the last kind seen per entity
    bool has(Entity e) const { return ids.contains(e); }
    QSet<qint64> idsOf(Entity e) const { return ids.value(e); }
};

// Follows some entities for its owner (a child of it, gone with it) and calls
// refresh once per turn of the event loop in which notices for them arrived.
class ChangeWatch : public QObject {
    Q_OBJECT
public:
    using Refresh = std::function<void(const ChangeBatch&)>;
    ChangeWatch(QObject* owner, std::initializer_list<Entity> entities, Refresh refresh);
    // Runs a refresh that is waiting now (tests, and a window that must be current
    // before it answers).
    void flush();

private:
    void take(qv::Entity entity, const QList<qint64>& ids, qv::ChangeKind kind);
    QSet<Entity> m_entities;
    Refresh m_refresh;
    ChangeBatch m_batch;
    bool m_queued = false;
    bool m_refreshing = false; // a refresh runs (a box it shows runs an event loop)
};

} // namespace qv
