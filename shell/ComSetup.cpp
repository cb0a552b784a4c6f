/*
 * Moves the communication settings between the row of S_ComSetup and a ComSetup. Values are
 * matched to columns by position alone, so the statements, the list in saveComSetup and the
 * indexes in loadComSetup have to change together. normaliseContactDays looks after one more
 * column of the same table, which ComSetup does not carry.
 */
#include "ComSetup.h"

#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>

namespace qv {

namespace {
// The column order here is the index order in loadComSetup; a new column belongs at the end, or
// every later index shifts.
const db::Statement kSelectComSetup{
    "comsetup.select",
    u"select Comport, ComRate, IsAutoRecieve, IsBeepError, TelPort, TelRate, IsShowTel, userDefField2, "
    u"PortType3, Comport2, PortType4, faceNum, userDefField3, userDefField4, userDefField5, COMMEMO "
    u"from S_ComSetup"};
const db::Statement kSelectContactDays{"comsetup.contactDays", u"select userDefField1 from S_ComSetup"};
const db::Statement kSetContactDays{"comsetup.setContactDays", u"update S_ComSetup set userDefField1 = ?"};
// Without a where clause this writes every row, which is right only while the table holds one. The
// placeholders stand in the same order as in the insert, so one value list serves both.
const db::Statement kUpdateComSetup{
    "comsetup.update",
    u"update S_ComSetup set Comport = ?, ComRate = ?, IsAutoRecieve = ?, TelPort = ?, TelRate = ?, IsShowTel = ?, "
    u"userDefField2 = ?, PortType3 = ?, PortType4 = ?, userDefField3 = ?, userDefField4 = ?, userDefField5 = ?, "
    u"COMMEMO = ?"};
const db::Statement kInsertComSetup{
    "comsetup.insert",
    u"insert into S_ComSetup (Comport, ComRate, IsAutoRecieve, TelPort, TelRate, IsShowTel, userDefField2, "
    u"PortType3, PortType4, userDefField3, userDefField4, userDefField5, COMMEMO) "
    u"values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
} // namespace

void saveComSetup(const QSqlDatabase& db, const ComSetup& c)
{
    const QVariantList values{c.comport,
                              c.baudRate > 0 ? QVariant(c.baudRate) : QVariant(QMetaType(QMetaType::Int)),
                              c.autoReceive,
                              c.comport2,
                              c.rate2,
                              c.showTel,
                              c.mobileType,
                              c.equip,
                              c.randCode,
                              c.disPreHeader,
                              c.autoLoadRecord,
                              c.recordPath,
                              c.blueAddress};
    db::Transaction t(db);
    const QSqlQuery q = db::run(db, kUpdateComSetup, values);
    // SQLite counts the rows an update matched, even if their values stay the same, so saving
    // unchanged settings does not add a second row. Zero means the table is empty.
    if (q.numRowsAffected() <= 0)
        db::run(db, kInsertComSetup, values);
    t.commit();
}

std::optional<ComSetup> loadComSetup(const QSqlDatabase& db)
{
    QSqlQuery q = db::run(db, kSelectComSetup);
    if (!q.next())
        return std::nullopt;
    ComSetup c;
    c.comport = q.value(0).toString();
    // A NULL rate reads as 0, which saveComSetup turns back into NULL, so "no rate chosen"
    // survives a load and a save.
    c.baudRate = q.value(1).toInt();
    c.autoReceive = q.value(2).toInt() != 0;
    c.beepError = q.value(3).toInt() != 0;
    c.comport2 = q.value(4).toString();
    c.rate2 = q.value(5).toString();
    c.showTel = q.value(6).toInt() != 0;
    c.mobileType = q.value(7).toString();
    c.equip = q.value(8).toString();
    c.cardCom = q.value(9).toString();
    c.randCode = q.value(10).toString();
    c.faceNum = q.value(11).toInt();
    c.disPreHeader = q.value(12).toString();
    c.autoLoadRecord = q.value(13).toString();
    c.recordPath = q.value(14).toString();
    c.blueAddress = q.value(15).toString();
    return c;
}

void normaliseContactDays(const QSqlDatabase& db)
{
    QSqlQuery q = db::run(db, kSelectContactDays);
    if (q.next()) {
        const QString days = q.value(0).toString().trimmed();
        bool isInt = false;
        days.toInt(&isInt);
        // Any whole number stays as it is, 0 and negative ones included; "12.5" or "abc" becomes
        // "60".
        if (!days.isEmpty() && isInt)
            return;
    }
    // Ends the select before the same table is written. With no row in the table the update
    // changes nothing.
    q.finish();
    db::run(db, kSetContactDays, {QStringLiteral("60")});
}

} // namespace qv
