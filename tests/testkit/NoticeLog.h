#pragma once
// The change notices sent while a log lives, and the check every save of a table
// test goes through: its notice goes out at the commit of the transaction it ran
// in, with the ids it changed, and never when that transaction rolled back.
#include "Changes.h"
#include "Db.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace qvtest {

class NoticeLog {
public:
    struct Notice {
        qv::Entity entity;
        QList<qint64> ids;
        qv::ChangeKind kind;
    };

    NoticeLog()
    {
        m_connection = QObject::connect(&qv::changes(), &qv::ChangeNotifier::changed,
                                        [this](qv::Entity e, const QList<qint64>& ids, qv::ChangeKind k) {
                                            notices.append({e, ids, k});
                                        });
    }
    ~NoticeLog() { QObject::disconnect(m_connection); }
    NoticeLog(const NoticeLog&) = delete;
    NoticeLog& operator=(const NoticeLog&) = delete;

    // The notices of one entity.
    QList<Notice> of(qv::Entity e) const
    {
        QList<Notice> out;
        for (const Notice& n : notices)
            if (n.entity == e)
                out << n;
        return out;
    }
    // The ids the notices of one entity and kind named, together.
    QSet<qint64> ids(qv::Entity e, qv::ChangeKind k) const
    {
        QSet<qint64> out;
        for (const Notice& n : of(e))
            if (n.kind == k)
                out.unite(QSet<qint64>(n.ids.cbegin(), n.ids.cend()));
        return out;
    }
    void clear() { notices.clear(); }

    QList<Notice> notices;

private:
    QMetaObject::Connection m_connection;
};

// One row of a table of saves: what it does (returning the ids it is expected to
// name) and the notice it must send.
struct NoticedSave {
    const char* name;
    qv::Entity entity;
    qv::ChangeKind kind;
    std::function<QList<int>(const QSqlDatabase&)> save;
    // the rows the save starts from, written (and heard) before its transaction
    std::function<void(const QSqlDatabase&)> before = {};
};

// Runs the save twice in a transaction of the test's own: first rolled back (no
// notice of its entity may come out, neither during nor after), then committed (none
// before the commit, then the one expected with exactly the ids the save named).
inline void expectNoticeAtCommitOnly(const QSqlDatabase& db, const NoticedSave& row)
{
    SCOPED_TRACE(row.name);
    if (row.before)
        row.before(db);
    {
        NoticeLog log;
        {
            qv::db::Transaction t(db);
            row.save(db);
            EXPECT_TRUE(log.of(row.entity).isEmpty()) << "a notice before the commit";
        }
        EXPECT_TRUE(log.of(row.entity).isEmpty()) << "a notice of a save that rolled back";
    }
    if (row.before)
        row.before(db);
    NoticeLog log;
    qv::db::Transaction t(db);
    const QList<int> expected = row.save(db);
    EXPECT_TRUE(log.of(row.entity).isEmpty()) << "a notice before the commit";
    t.commit();
    ASSERT_FALSE(log.of(row.entity).isEmpty()) << "no notice after the commit";
    EXPECT_FALSE(expected.isEmpty()) << "the save named no id";
    EXPECT_EQ(log.ids(row.entity, row.kind), QSet<qint64>(expected.cbegin(), expected.cend()));
}

} // namespace qvtest
