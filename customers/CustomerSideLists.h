#pragma once
// What hangs off a customer in the lower lists of the customer editor: the
// statements of the contact records, special reminders, memos, sale lines and the
// other contacts of the same company; the deletes of those rows (with the reminder
// events of contact records and special reminders, in the same transaction); the
// sale summary of the sales button; and the links the editor opens from the
// record's data (chat pages, home page, photo file).
//
// Plain functions on a QSqlDatabase; nothing here shows a box but
// deleteCustomersReported. Database failures throw qv::db::DbError.
#include "Browser.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <optional>

class QWidget;

namespace qv::customers {

// A list's statement (a SELECT without ORDER BY, positional parameters), its
// order as a sort text ("recTime DESC", empty for table order) and the column
// that identifies a row.
struct SideQuery {
    QString sql;
    QVariantList params;
    QString order;
    QString keyField;
};

// S_CustomHistory rows are told apart by recNo: "notice" special reminders,
// "remark" memos, anything else contact records.
SideQuery contactRecordsQuery(int customId);
SideQuery specialRemindersQuery(int customId);
SideQuery memosQuery(int customId);
// Sale lines of the customer, newest sale first; an empty goods name or number
// does not filter, a given one is matched as a part of the name or number.
SideQuery saleLinesQuery(int customId, const QString& goodsName = {}, const QString& goodsNo = {});
// Other customers of the same company: same company text, another name. Nothing
// for an empty company (the list is closed then).
SideQuery sameCompanyQuery(const QString& company, const QString& customName);

// Other company names that contain the typed one or lie inside it (not of the same
// length), for the company list the editor offers after the company was typed.
QStringList similarCompanies(const QSqlDatabase& db, const QString& company);

// Distinct goods names of the customer's sale lines, by name.
QStringList saleGoodsNames(const QSqlDatabase& db, int customId);

// Deletes one contact record of the customer and its reminder event (kind "1",
// key the record's id) in one transaction. False when the customer has no such
// contact record (nothing changes then).
bool deleteContactRecord(const QSqlDatabase& db, int customId, qint64 historyId);
// Deletes one special reminder of the customer and its reminder event (kind "4"
// or "5", key the reminder's id) in one transaction.
bool deleteSpecialReminder(const QSqlDatabase& db, int customId, qint64 historyId);
// Deletes one memo of the customer; memos carry no reminder event.
bool deleteMemo(const QSqlDatabase& db, int customId, qint64 historyId);

// Deleting customers (the lists, the same-company list): a customer with sales
// stays and is named in kept; the others are deleted, all in one transaction. Their
// contact records and reminder events stay, with the events' alarms off, so the
// reminder pop-up never shows a deleted customer's reminder.
struct KeptCustomer {
    int customId = 0;
    QString name;
};
struct CustomerDeletion {
    QList<int> deleted;
    QList<KeptCustomer> kept;
};
CustomerDeletion deleteCustomersWithoutSales(const QSqlDatabase& db, const QList<int>& customIds);
// The text shown for a customer kept because of its sales.
QString keptForSalesText(const QString& name);
// The customer delete of the windows: deleteCustomersWithoutSales on the program's
// database, a box per kept customer and the main window told of the change when
// any was deleted. A database failure is reported under owner and gives no value.
std::optional<CustomerDeletion> deleteCustomersReported(QWidget* owner, const QList<int>& customIds);

// Count and rounded sum of the customer's sales, for the sales button.
struct SaleSummary {
    int count = 0;
    qint64 sum = 0;
};
SaleSummary saleSummary(const QSqlDatabase& db, int customId);

// Appends the call record of a dial through the phone app ("手机去电").
void logPhoneDial(const QSqlDatabase& db, int customId, const QString& dialNumber, const QDateTime& when);

// ---- links from the record's data ----

// An address the user typed or the data holds, when it is an http or https
// address with a host; every other scheme (file, javascript, a program's own
// scheme, a bare path) is refused.
std::optional<QUrl> webLink(const QString& text);
// The chat pages: the page address (a setting, itself http or https) with the
// fixed query keys; nothing for an empty account or a page of another scheme.
std::optional<QUrl> qqChatLink(const QString& pageAddress, const QString& qqNumber);
std::optional<QUrl> wangwangChatLink(const QString& pageAddress, const QString& account);
QString defaultQqChatPage();
QString defaultWangwangChatPage();
// A user field's value opens only when it starts with "http://" (any case) and is
// a sound web address.
std::optional<QUrl> userFieldLink(const QString& value);
// A local file the data names (photo, attachment): platform/Browser's check.
using qv::localFileLink;

} // namespace qv::customers
