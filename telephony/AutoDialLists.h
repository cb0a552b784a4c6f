#pragma once
// The batch dialer's two lists, the numbers waiting and the numbers dialed, held in
// an in-memory database of the window's own, so that the grid kit shows them (with
// the same columns) and a move from one to the other is one statement, whatever the
// lists' lengths. The waiting list keeps the order it was filled in; the dialed list
// shows the latest dial on top.
#include "AutoDialRules.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace qv::tel {

struct AutoDialRow {
    int theNo = 0; // THENO
    QString customName;
    QString customSex;
    QString customPosition;
    QString mobileNo;
    QString customCompany;
    QString dialState; // "未拨打"; in the dialed list "进行中", "结束" or "号码包含非法字符"
    qint64 customId = 0;
    QString companyAddress;
    qint64 key = 0; // the row's own key in its list
};

class AutoDialLists {
public:
    AutoDialLists();
    ~AutoDialLists();
    AutoDialLists(const AutoDialLists&) = delete;
    AutoDialLists& operator=(const AutoDialLists&) = delete;

    QSqlDatabase database() const;
    // The grid kit's statements of the two lists (a SELECT without ORDER BY); the key
    // field ROWKEY gives the waiting list's order, MOVED the dialed list's.
    static QString waitingSql();
    static QString dialedSql();

    // Appends rows to the waiting list, in their order, in one transaction.
    void addWaiting(const QList<AutoDialRow>& rows);
    std::optional<AutoDialRow> firstWaiting() const;
    // The waiting row moves to the top of the dialed list with its state.
    void moveToDialed(const AutoDialRow& row, const QString& state);
    // The customer's dialed rows in state `from` get state `to` (the dialed list is
    // indexed by customer).
    void setDialedState(qint64 customId, const QString& from, const QString& to);
    // The customers the rows of both lists name.
    QList<qint64> customerIds() const;
    // The rows of the customers `ids` follow what is stored now (`now`, by id): name,
    // sex, position, company and address; a row of a customer's further number keeps
    // its "(*k)" after the name and no address. A customer missing from `now` is no
    // longer on file: its rows leave the waiting list, except the row `keepKey` (the
    // number being dialed); the dialed list keeps what was dialed. One transaction;
    // returns whether a row changed.
    bool followCustomers(const QList<qint64>& ids, const QHash<qint64, DialCustomer>& now, qint64 keepKey);
    int waitingCount() const;
    int dialedCount() const;
    QList<AutoDialRow> waiting() const;
    QList<AutoDialRow> dialed() const; // top first

private:
    QList<AutoDialRow> rows(const QString& sql) const;
    QString m_connection;
    qint64 m_moved = 0; // rows moved so far: the last one is on top
};

} // namespace qv::tel
