#pragma once
// The rules below the customer list's actions on chosen customers (TFSearchPerson):
// the number-splitting rule, the group-SMS staging, the batch-dial list, the split
// of customers that carry several mobile numbers, the phone-book data packet of the
// upload, the mobile-number list and the sales and contact text of the slow export.
// Plain functions on a connection: every outside value is a bound parameter, each
// change of many rows runs in one transaction, nothing shows a box; failures of the
// database throw db::DbError.
#include "Openings.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qv::grid {
class SqlPageModel;
}

namespace qv::customers {

// ---- the number-splitting rule ----

// A mobile-number text as a main number and extra numbers. Longer than 13
// characters: the numbers of the text (qv::numbersInField: groups joined, brackets,
// blanks and hyphens gone, a country code off) of more than 6 digits, the first
// mobile number (1[3-9] and 9 digits) first, else the first one; a number with a
// letter in it as written; none: the whole text. 13 characters or fewer: only its
// digits, "#", "*" and ",", or the text as written when it holds a letter. The text
// is trimmed first.
struct SplitNumbers {
    QString main;
    QStringList extras;
};
SplitNumbers splitMobileNumbers(const QString& mobileText);

// ---- group SMS ----

// Stages the customers (in the given order) for a group send: the staging is
// emptied, a customer with a mobile number is added with its nickname (MyField10)
// and its points (NowPoint as "0.00"), then each staged row gets its directory's
// name; all in one transaction. A customer without a mobile number is skipped.
struct StagingCount {
    int staged = 0;
    int skipped = 0;
};
StagingCount stageGroupSms(const QSqlDatabase& db, const QList<int>& customIds);

// ---- batch dialing ----

// The waiting rows of the batch dialer for the customers, in the given order: a
// customer without a mobile number is skipped; its main number is one row, each
// extra number a further row named name + "(*k)" without company address. The
// customers last called today and yesterday are counted.
struct DialList {
    QList<qv::OpenAutoDial::Row> rows;
    int skipped = 0;
    int today = 0;
    int yesterday = 0;
    int extraRows = 0;
};
DialList batchDialList(const QSqlDatabase& db, const QList<int>& customIds, const QDate& today);

// ---- split of multi-number customers ----

// The customers whose trimmed mobile text is longer than 17 characters.
int multiNumberCount(const QSqlDatabase& db, const QList<int>& customIds);
// Splits every such customer into one customer per number, all in one transaction:
// the customer keeps its id and the main number, name + "(*)" and the memo + " 多号码："
// + the whole mobile text; each extra number becomes a new customer copied from the
// stored row (texts trimmed, blank texts Null, dates, money and points as stored),
// with the same name, memo and directory.
struct SplitCount {
    int split = 0;
    int added = 0;
};
SplitCount splitMultiNumberCustomers(const QSqlDatabase& db, const QList<int>& customIds);

// ---- phone-book data packet ----

// The packet's file in the program folder.
QString phoneBookPacketName();
// The first and second desk numbers of a ContactTel text: its numbers as the dialers
// read the field (qv::numbersInField: a number written in groups or with its area code
// in brackets is one number) of 5 to 15 digits; with an area code each number starting
// with 2 to 9 gets it in front.
std::pair<QString, QString> phoneBookDeskNumbers(const QString& contactTel, const QString& areaCode);
// Writes the packet of the customers (in the given order) to path in GB18030, CR LF
// line ends, no byte-order mark. A customer with a blank name, or with neither a
// desk nor a mobile number, is left out and counted. Throws db::DbError; a file
// that cannot be written gives false and the reason in error.
struct PacketCount {
    int written = 0;
    int skipped = 0;
};
bool writePhoneBookPacket(const QSqlDatabase& db, const QList<int>& customIds, const QString& path,
                          PacketCount* count, QString* error);

// ---- exports ----

// "导出手机号码": the mobileNo text of every row of the list, one line each (empty ones
// left out), CR LF, in GB18030. Throws db::DbError; false when the file cannot be
// written (reason in error).
bool writeMobileNumbers(const qv::grid::SqlPageModel& model, const QString& path, QString* error);

// The customer's sales lines (newest first) and contact records (newest first, no
// notices and remarks) as the slow export puts them before the memo; empty when
// the customer has neither.
QString salesAndContactText(const QSqlDatabase& db, int customId);

} // namespace qv::customers
