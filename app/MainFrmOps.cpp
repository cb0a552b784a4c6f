/*
 * Runs short statements on the connection the caller passes in and turns their rows into plain
 * results for the main window. An ordinary absence, such as no row or no nodeid.ini, comes back as
 * an empty optional or a kind. Database errors are not caught here; the main window catches
 * DbError and reports it.
 */
#include "MainFrmOps.h"

#include "CodePage.h"
#include "Db.h"
#include "Statement.h"
#include "UserSettings.h"

#include <QFile>
#include <QSqlQuery>

namespace qv::mainfrm {

namespace {
const db::Statement kShopName{"mainfrm.shopName", u"select companyName from s_CompanyName limit 1"};
// The isSign <> 0 condition keeps an already clear row out of the affected count, from which
// clearSaleNumberLock tells whether the flag was set.
const db::Statement kClearSaleLock{"mainfrm.clearSaleLock",
    u"update S_EMailSetup set isSign = 0 where portNum = -1 and isSign <> 0"};
const db::Statement kDbInfo{"mainfrm.dbInfo", u"select UserDefField1 from s_dbinfo limit 1"};
const db::Statement kWriteReminderDate{"mainfrm.writeReminderDate", u"update s_DBInfo set UserDefField1 = ?"};
const db::Statement kClassById{"mainfrm.classById", u"select nodeName from s_classType where classId = ?"};
} // namespace

std::optional<QString> shopName(const QSqlDatabase& db)
{
    QSqlQuery q = db::run(db, kShopName);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

bool clearSaleNumberLock(const QSqlDatabase& db)
{
    QSqlQuery q = db::run(db, kClearSaleLock);
    return q.numRowsAffected() > 0;
}

VersionReminder checkVersionReminder(const QSqlDatabase& db, const QDate& today)
{
    VersionReminder r;
    QSqlQuery q = db::run(db, kDbInfo);
    if (!q.next())
        return r;
    r.stored = q.value(0).toString().trimmed();
    q.finish();
    const QString todayText = formatShortDate(today);
    const QDate last = r.stored.isEmpty() ? QDate() : QDate::fromString(r.stored, regionalShortDateFormat());
    if (!last.isValid()) {
        db::run(db, kWriteReminderDate, {todayText});
        r.kind = VersionReminder::WroteToday;
        return r;
    }
    // With a limit of 100, 99 days gives NotDue and 100 gives Ask; a stored date in the future
    // counts negative and is NotDue too.
    r.days = last.daysTo(today);
    if (r.days < kVersionReminderDays) {
        r.kind = VersionReminder::NotDue;
        return r;
    }
    // Written before the user answers, so a No also starts a new waiting period; r.stored keeps
    // the old date for the question's text.
    db::run(db, kWriteReminderDate, {todayText});
    r.kind = VersionReminder::Ask;
    return r;
}

DefaultClass defaultClass(const QSqlDatabase& db, const QString& programFolder)
{
    DefaultClass r;
    QFile f(programFolder + QStringLiteral("nodeid.ini"));
    if (!f.exists())
        return r;
    if (!f.open(QIODevice::ReadOnly)) {
        r.kind = DefaultClass::Unreadable;
        return r;
    }
    const QByteArray bytes = f.readLine(4096);
    // readLine returns empty bytes for a failed read and for an empty file alike; error() tells
    // them apart.
    if (f.error() != QFileDevice::NoError) {
        r.kind = DefaultClass::Unreadable;
        return r;
    }
    bool ok = false;
    const int id = fromCodePage(bytes).trimmed().toInt(&ok);
    if (!ok || id < 0)
        return r;
    QSqlQuery q = db::run(db, kClassById, {id});
    if (!q.next())
        return r;
    r.kind = DefaultClass::Found;
    r.classId = id;
    r.nodeName = q.value(0).toString();
    return r;
}

} // namespace qv::mainfrm
