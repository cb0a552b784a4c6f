#pragma once
// The call log s_telRecord: one row per call, written by the device window when a
// call comes in, by the recording pane and by the customer list's pick of a caller.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace qv::calls {

// The columns of one call's row.
struct CallFields {
    QString customId; // "-1" when no customer matched
    QString postCode; // userDefField3: the area code
    QString telNo;    // userDefField4: the desk number without area code
    QString mobileNo; // userDefField5
    QString incall;   // userDefField1: the number as received
    QString fromTo;   // userDefField2: "手机来电", "座机来电", "手机去电" ...
};

// Appends the row with UserDefField10 = now; returns its TelRecordID. Throws DbError.
qint64 appendCall(const QSqlDatabase& db, const CallFields& f, const QDateTime& now);

} // namespace qv::calls
