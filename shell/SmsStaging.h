#pragma once
// The recipient staging of a group send, Temp_Ready_sms. Every connection keeps
// its own: a TEMP table of that name and the file's columns, made by the
// connection's set-up, which unqualified statements find before the file's table.
// So a group send on another machine sharing the file neither sees nor empties
// this machine's recipients. Plain functions on a connection; they show nothing
// and throw qv::db::DbError.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace qv::staging {

// One recipient as the windows that fill the staging hand it over.
struct Recipient {
    int customId = -1;
    QString mobileNo{}, nodeName{}, customName{}, mobileType{}, position{}, sex{};
    QString nickname{}; // StrDef1
    QVariant points{}; // StrDef2 as "0.00"; null or not a number: 0.00
};

// Makes the connection's own staging table (nothing when it is there).
void createOwnStaging(const QSqlDatabase& db);
// Drops the connection's own staging table (the file's table is left alone).
void dropOwnStaging(const QSqlDatabase& db);
// True when the connection's staging is its own TEMP table.
bool hasOwnStaging(const QSqlDatabase& db);

// Points as the staging keeps them: two decimals, "12.50".
QString pointsText(const QVariant& points);

// Empties the staging.
void clearStaging(const QSqlDatabase& db);
// Adds the recipients in one transaction; returns how many were added.
int addRecipients(const QSqlDatabase& db, const QList<Recipient>& rows);
// Removes the staged rows with these TempReadySmsID values, in one transaction.
void removeRecipients(const QSqlDatabase& db, const QList<qint64>& ids);
// Rows staged.
int stagingCount(const QSqlDatabase& db);

} // namespace qv::staging
