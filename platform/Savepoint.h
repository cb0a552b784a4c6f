#pragma once
// Savepoints inside the transactions of Db.h (implemented beside Transaction).
#include "Db.h"

namespace qv::db {

// A part of an open transaction that can be undone alone (SQL's SAVEPOINT): what is
// written under it stays with release() and is rolled back by the destructor
// otherwise, while the transaction goes on. An inner Transaction that failed under
// it (a rule's save that threw) is undone with it and no longer dooms the outer one;
// the change notices recorded under it are dropped. Savepoints nest. Made outside a
// transaction it throws DbError.
class Savepoint {
public:
    explicit Savepoint(const QSqlDatabase& db);
    ~Savepoint();
    void release();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

private:
    QSqlDatabase m_db;
    QString m_name;
    bool m_open = false;
    bool m_doomedBefore = false;
    qsizetype m_changesBefore = 0;
};

} // namespace qv::db
