#pragma once
// The main window's own reads and writes, below the window: the shop name of the
// title band, the clearing of the sale-numbering busy flag at start, the date of
// the last version reminder, the default directory for new customers.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qv::mainfrm {

// The shop name of the first S_CompanyName row; nothing when there is no row.
std::optional<QString> shopName(const QSqlDatabase& db);

// Clears the busy flag of the sale numbering (S_EMailSetup row portNum -1), left set
// when a sale entry ended while issuing a number. True when it was set. Throws.
bool clearSaleNumberLock(const QSqlDatabase& db);

// The version reminder: what the start-up does with the date stored in
// s_DBInfo.UserDefField1.
struct VersionReminder {
    enum Kind {
        NoRow,       // s_DBInfo is empty: "版本信息错误"
        WroteToday,  // no usable date was stored: today's date written, no question
        NotDue,      // fewer than 100 days ago
        Ask,         // 100 days or more: today's date written, then the question
    } kind = NoRow;
    QString stored; // the stored text, trimmed
    qint64 days = 0;
};
// Reads the date (in the user's short date format), and writes today's date where
// the reminder says so. Throws db::DbError.
VersionReminder checkVersionReminder(const QSqlDatabase& db, const QDate& today);
constexpr int kVersionReminderDays = 100;

// The default directory for new customers: the number on the first line of
// nodeid.ini in the program folder, when that directory exists.
struct DefaultClass {
    enum Kind { Found, None, Unreadable } kind = None;
    int classId = 0;
    QString nodeName;
};
DefaultClass defaultClass(const QSqlDatabase& db, const QString& programFolder);

} // namespace qv::mainfrm
