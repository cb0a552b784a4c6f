// Change notices: sent once at the outermost commit of their connection, never
// for work that rolled back; a watcher refreshes once per turn of the event loop.
#include "Changes.h"
#include "DatabaseTest.h"
#include "Db.h"

#include <QCoreApplication>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

class ChangeNotices : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        m_connection = QObject::connect(&qv::changes(), &qv::ChangeNotifier::changed,
                                        [this](qv::Entity e, const QList<qint64>& ids, qv::ChangeKind k) {
                                            QStringList n;
                                            for (qint64 id : ids)
                                                n << QString::number(id);
                                            log << u"%1:%2:%3"_s.arg(int(e)).arg(n.join(u',')).arg(int(k));
                                        });
    }
    void TearDown() override
    {
        QObject::disconnect(m_connection);
        DatabaseTest::TearDown();
    }
public:
    QSqlDatabase db() const { return dm->ADOConn(); }
    void write(const QString& name)
    {
        // a scratch table, which tells nothing of itself
        qv::db::run(db(), u"insert into S_MobilePB (CustomName) values (?)"_s, {name});
    }
    int stored(const QString& name) const
    {
        return qv::db::scalar(db(), u"select count(*) from S_MobilePB where CustomName = ?"_s, {name}).toInt();
    }
    // The notices seen so far, as "entity:ids:kind", and a mark between steps.
    QStringList log;
    void mark() { log << u"|"_s; }
    QMetaObject::Connection m_connection;
};

struct ChangeCase {
    const char* name;
    std::function<void(ChangeNotices&, const QSqlDatabase&)> run;
    QStringList expected; // the log; "|" where the case marked a step
    int rowsStored;       // of the directories "a" and "b" it wrote
};

const QString kCustomer1 = u"0:1:1"_s; // Customer, id 1, Changed
const QString kDirectory2 = u"1:2:0"_s; // Directory, id 2, Added

TEST_F(ChangeNotices, SentOnceAtTheOutermostCommitAndNeverForRolledBackWork)
{
    const auto customer1 = [](const QSqlDatabase& db) {
        qv::recordChange(db, qv::Entity::Customer, {1}, qv::ChangeKind::Changed);
    };
    const auto directory2 = [](const QSqlDatabase& db) {
        qv::recordChange(db, qv::Entity::Directory, {2}, qv::ChangeKind::Added);
    };
    const ChangeCase cases[] = {
        {"commit sends once",
         [&](ChangeNotices& t, const QSqlDatabase& db) {
             qv::db::Transaction tx(db);
             t.write(u"a"_s);
             customer1(db);
             t.mark();
             tx.commit();
             t.mark();
         },
         {u"|"_s, kCustomer1, u"|"_s},
         1},
        {"rollback sends nothing",
         [&](ChangeNotices& t, const QSqlDatabase& db) {
             {
                 qv::db::Transaction tx(db);
                 t.write(u"a"_s);
                 customer1(db);
             }
             t.mark();
         },
         {u"|"_s},
         0},
        {"a doomed inner transaction sends nothing",
         [&](ChangeNotices& t, const QSqlDatabase& db) {
             qv::db::Transaction outer(db);
             t.write(u"a"_s);
             customer1(db);
             {
                 qv::db::Transaction inner(db);
                 t.write(u"b"_s);
                 directory2(db);
             } // ends without commit
             EXPECT_THROW(outer.commit(), qv::db::DbError);
             t.mark();
         },
         {u"|"_s},
         0},
        {"nested joins send once at the outermost commit",
         [&](ChangeNotices& t, const QSqlDatabase& db) {
             qv::db::Transaction outer(db);
             {
                 qv::db::Transaction inner(db);
                 t.write(u"a"_s);
                 customer1(db);
                 inner.commit();
             }
             t.mark(); // the inner commit sent nothing
             t.write(u"b"_s);
             directory2(db);
             outer.commit();
             t.mark();
         },
         {u"|"_s, kCustomer1, kDirectory2, u"|"_s},
         2},
        {"a later transaction starts empty after a rollback",
         [&](ChangeNotices& t, const QSqlDatabase& db) {
             {
                 qv::db::Transaction tx(db);
                 customer1(db);
             }
             qv::db::Transaction tx(db);
             t.write(u"b"_s);
             directory2(db);
             tx.commit();
         },
         {kDirectory2},
         1},
        {"outside a transaction the stored write is sent at once",
         [&](ChangeNotices& t, const QSqlDatabase& db) {
             t.write(u"a"_s);
             customer1(db);
             t.mark();
         },
         {kCustomer1, u"|"_s},
         1},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        qv::db::run(db(), u"delete from S_MobilePB where CustomName in ('a', 'b')"_s);
        log.clear();
        c.run(*this, db());
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(stored(u"a"_s) + stored(u"b"_s), c.rowsStored);
        EXPECT_EQ(qv::db::Transaction::depth(db()), 0);
    }
}

TEST_F(ChangeNotices, AWatcherRefreshesOncePerTurnWithEverythingThatCame)
{
    QObject owner;
    QList<qv::ChangeBatch> refreshes;
    new qv::ChangeWatch(&owner, {qv::Entity::Customer, qv::Entity::Call},
                        [&](const qv::ChangeBatch& b) { refreshes << b; });
    for (int id : {4, 5, 4})
        qv::recordChange(db(), qv::Entity::Customer, {id}, qv::ChangeKind::Changed);
    qv::recordChange(db(), qv::Entity::Call, {9}, qv::ChangeKind::Added);
    qv::recordChange(db(), qv::Entity::SentSms, {1}, qv::ChangeKind::Added); // not followed
    EXPECT_TRUE(refreshes.isEmpty()); // not before the event loop turns
    QCoreApplication::processEvents();
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes[0].idsOf(qv::Entity::Customer), (QSet<qint64>{4, 5}));
    EXPECT_EQ(refreshes[0].idsOf(qv::Entity::Call), (QSet<qint64>{9}));
    EXPECT_FALSE(refreshes[0].has(qv::Entity::SentSms));
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes.size(), 1); // nothing new: no refresh

    // only entities it follows wake it
    qv::recordChange(db(), qv::Entity::SentSms, {2}, qv::ChangeKind::Added);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes.size(), 1);
}

// A refresh that shows a box runs the box's event loop: notices that come meanwhile
// wait until it has returned and then come in one refresh, never one inside another;
// a window gone while its box was up gets no refresh after it.
TEST_F(ChangeNotices, ARefreshIsNeverRunInsideAnother)
{
    auto owner = std::make_unique<QObject>();
    int depth = 0, deepest = 0;
    QList<QSet<qint64>> seen;
    bool deleteOwner = false;
    new qv::ChangeWatch(owner.get(), {qv::Entity::Customer}, [&](const qv::ChangeBatch& b) {
        ++depth;
        deepest = std::max(deepest, depth);
        seen << b.idsOf(qv::Entity::Customer);
        if (seen.size() == 1) {
            // another window saves while the box is up
            qv::recordChange(db(), qv::Entity::Customer, {2}, qv::ChangeKind::Changed);
            qv::recordChange(db(), qv::Entity::Customer, {3}, qv::ChangeKind::Changed);
            if (deleteOwner)
                owner.reset();
            qvtest::runAsAModalLoop();
            qvtest::runAsAModalLoop();
        }
        --depth;
    });
    qv::recordChange(db(), qv::Entity::Customer, {1}, qv::ChangeKind::Changed);
    qvtest::pumpEvents();
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(seen, (QList<QSet<qint64>>{{1}, {2, 3}}));

    // the window closed while its box was up
    seen.clear();
    deleteOwner = true;
    qv::recordChange(db(), qv::Entity::Customer, {4}, qv::ChangeKind::Changed);
    qvtest::pumpEvents();
    EXPECT_EQ(seen, (QList<QSet<qint64>>{{4}}));
    EXPECT_FALSE(owner);
}

} // namespace
