/*
 * Keeps the numbers still to dial and those already dialed in two tables of a private in-memory
 * SQLite database. Rows come in through addWaiting, are taken from the front with firstWaiting,
 * change tables in moveToDialed and get their later outcome from setDialedState, while
 * followCustomers brings both tables into line with the stored customer data. Order is held in the
 * tables themselves: the insertion key orders the waiting rows, and the shared counter m_moved
 * orders the dialed ones. Everything runs on one named connection, since the data exist only
 * there.
 */
#include "AutoDialLists.h"

#include "Db.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

// Qt keeps connection names process-wide, and adding a name already in use replaces that
// connection, so each object takes its own number. Relaxed order is enough because only the
// uniqueness of the number counts.
QAtomicInt g_serial;

const QString kColumns = u"THENO integer, CUSTOMNAME text, CUSTOMSEX text, CUSTOMPOSITION text, "
                         u"MOBILENO text, CUSTOMCOMPANY text, DIALSTATE text, CUSTOMID integer, "
                         u"COMPANYADDRESS text"_s;
// The order is binding: addWaiting binds its values in it, and rows() reads by position, with
// ROWKEY at 0, THENO at 1 and COMPANYADDRESS at 9.
const QString kFields = u"THENO, CUSTOMNAME, CUSTOMSEX, CUSTOMPOSITION, MOBILENO, CUSTOMCOMPANY, DIALSTATE, "
                        u"CUSTOMID, COMPANYADDRESS"_s;

} // namespace

AutoDialLists::AutoDialLists() : m_connection(u"qv_autodial_%1"_s.arg(g_serial.fetchAndAddRelaxed(1)))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    db.setDatabaseName(u":memory:"_s);
    if (!db.open())
        throw qv::db::DbError::fromError(db.lastError(), qv::db::DbError::Kind::Connection);
    // With autoincrement SQLite does not reuse the key of a deleted row, so ordering by ROWKEY
    // stays the order of filling and a key held by a caller cannot come to mean another row.
    qv::db::run(db, u"create table WAITING (ROWKEY integer primary key autoincrement, "_s + kColumns + u')');
    qv::db::run(db, u"create table DIALED (ROWKEY integer primary key autoincrement, MOVED integer, "_s + kColumns +
                        u')');
    qv::db::run(db, u"create index DIALED_CUSTOMID on DIALED (CUSTOMID)"_s);
    qv::db::run(db, u"create index WAITING_CUSTOMID on WAITING (CUSTOMID)"_s);
}

AutoDialLists::~AutoDialLists()
{
    {
        // The handle lives in its own block so that it is gone before removeDatabase, which needs
        // the connection to be out of use. The argument false keeps Qt from opening a closed
        // connection.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase AutoDialLists::database() const { return QSqlDatabase::database(m_connection, false); }

QString AutoDialLists::waitingSql() { return u"select ROWKEY, "_s + kFields + u" from WAITING"_s; }

QString AutoDialLists::dialedSql() { return u"select ROWKEY, MOVED, "_s + kFields + u" from DIALED"_s; }

void AutoDialLists::addWaiting(const QList<AutoDialRow>& rows)
{
    const QSqlDatabase db = database();
    qv::db::Transaction t(db);
    // The key in the row passed in is not written; the table assigns a new one.
    for (const AutoDialRow& r : rows)
        qv::db::run(db, u"insert into WAITING ("_s + kFields + u") values (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                    {r.theNo, r.customName, r.customSex, r.customPosition, r.mobileNo, r.customCompany, r.dialState,
                     r.customId, r.companyAddress});
    t.commit();
}

QList<AutoDialRow> AutoDialLists::rows(const QString& sql) const
{
    QList<AutoDialRow> out;
    // The statement must select ROWKEY and then kFields. The text of dialedSql does not fit here,
    // because MOVED in second place would shift each later column by one.
    QSqlQuery q = qv::db::run(database(), sql);
    while (q.next()) {
        AutoDialRow r;
        r.key = q.value(0).toLongLong();
        r.theNo = q.value(1).toInt();
        r.customName = q.value(2).toString();
        r.customSex = q.value(3).toString();
        r.customPosition = q.value(4).toString();
        r.mobileNo = q.value(5).toString();
        r.customCompany = q.value(6).toString();
        r.dialState = q.value(7).toString();
        r.customId = q.value(8).toLongLong();
        r.companyAddress = q.value(9).toString();
        out << r;
    }
    return out;
}

std::optional<AutoDialRow> AutoDialLists::firstWaiting() const
{
    // Only looks at the lowest key and removes nothing, so repeated calls give the same row until
    // it is moved or deleted.
    const QList<AutoDialRow> r = rows(u"select ROWKEY, "_s + kFields + u" from WAITING order by ROWKEY limit 1"_s);
    if (r.isEmpty())
        return std::nullopt;
    return r.first();
}

void AutoDialLists::moveToDialed(const AutoDialRow& row, const QString& state)
{
    const QSqlDatabase db = database();
    qv::db::Transaction t(db);
    // Of the row passed in only the key is used; the fields are copied from the table, so changes
    // made by followCustomers since it was read are kept. A key no longer waiting selects nothing,
    // and then nothing is inserted.
    qv::db::run(db,
                u"insert into DIALED (MOVED, "_s + kFields +
                    u") select ?, THENO, CUSTOMNAME, CUSTOMSEX, CUSTOMPOSITION, MOBILENO, CUSTOMCOMPANY, ?, "
                    u"CUSTOMID, COMPANYADDRESS from WAITING where ROWKEY = ?"_s,
                {m_moved + 1, state, row.key});
    qv::db::run(db, u"delete from WAITING where ROWKEY = ?"_s, {row.key});
    t.commit();
    // Raised after the commit, so a move that throws does not use up its number.
    ++m_moved;
}

void AutoDialLists::setDialedState(qint64 customId, const QString& from, const QString& to)
{
    qv::db::run(database(), u"update DIALED set DIALSTATE = ? where CUSTOMID = ? and DIALSTATE = ?"_s,
                {to, customId, from});
}

QList<qint64> AutoDialLists::customerIds() const
{
    QList<qint64> out;
    // A plain union drops duplicates: a customer with rows in both tables comes out once.
    QSqlQuery q = qv::db::run(database(), u"select CUSTOMID from WAITING union select CUSTOMID from DIALED"_s);
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

bool AutoDialLists::followCustomers(const QList<qint64>& ids, const QHash<qint64, DialCustomer>& now, qint64 keepKey)
{
    // Matches a closing mark such as "(*2)", which is put back after the new name.
    static const QRegularExpression further(u"\\(\\*\\d+\\)$"_s);
    const QSqlDatabase db = database();
    qv::db::Transaction t(db);
    bool changed = false;
    for (qint64 id : ids) {
        const auto found = now.constFind(id);
        if (found == now.constEnd()) {
            // The row being dialed has to survive for moveToDialed to find it. Keys start at 1, so
            // a keepKey of 0 spares no row.
            QSqlQuery gone = qv::db::run(db, u"delete from WAITING where CUSTOMID = ? and ROWKEY <> ?"_s, {id, keepKey});
            changed = changed || gone.numRowsAffected() > 0;
            continue;
        }
        const DialCustomer& c = *found;
        for (const QString& table : {u"WAITING"_s, u"DIALED"_s}) {
            // Keys and names are read out completely before the updates begin, so no open select
            // walks the table while it changes.
            QList<std::pair<qint64, QString>> rows;
            QSqlQuery q = qv::db::run(db, u"select ROWKEY, CUSTOMNAME from "_s + table + u" where CUSTOMID = ?"_s, {id});
            while (q.next())
                rows.append({q.value(0).toLongLong(), q.value(1).toString()});
            for (const auto& [key, name] : rows) {
                const QRegularExpressionMatch m = further.match(name);
                // The conditions leave an up-to-date row untouched, so it does not count as
                // changed; "is not" also compares nulls, where "<>" would pass such a row over.
                // With the stored name "B(*2)" and the current name "A", the row becomes "A(*2)"
                // without an address.
                QSqlQuery u = qv::db::run(
                    db,
                    u"update "_s + table +
                        u" set CUSTOMNAME = ?, CUSTOMSEX = ?, CUSTOMPOSITION = ?, CUSTOMCOMPANY = ?, COMPANYADDRESS = ? "
                        u"where ROWKEY = ? and (CUSTOMNAME is not ? or CUSTOMSEX is not ? or CUSTOMPOSITION is not ? or "
                        u"CUSTOMCOMPANY is not ? or COMPANYADDRESS is not ?)"_s,
                    {c.name + m.captured(), c.sex, c.position, c.company,
                     m.hasMatch() ? QString() : c.address, key, c.name + m.captured(), c.sex, c.position, c.company,
                     m.hasMatch() ? QString() : c.address});
                changed = changed || u.numRowsAffected() > 0;
            }
        }
    }
    t.commit();
    return changed;
}

int AutoDialLists::waitingCount() const
{
    return qv::db::scalar(database(), u"select count(*) from WAITING"_s).toInt();
}

int AutoDialLists::dialedCount() const
{
    return qv::db::scalar(database(), u"select count(*) from DIALED"_s).toInt();
}

QList<AutoDialRow> AutoDialLists::waiting() const
{
    return rows(u"select ROWKEY, "_s + kFields + u" from WAITING order by ROWKEY"_s);
}

QList<AutoDialRow> AutoDialLists::dialed() const
{
    // MOVED only sorts and is not selected, which keeps the positions rows() expects.
    return rows(u"select ROWKEY, "_s + kFields + u" from DIALED order by MOVED desc"_s);
}

} // namespace qv::tel
