/*
 * Turns a user id with a typed password or a remembered token into a logged-in user. readUser
 * fetches the row, passwordMatches or tokenOpens judges it, and applyLogin hands it to the data
 * module. A remembered login has two halves: the settings store keeps the token, S_LoginToken its
 * hash beside a tag of the stored password. Callers must keep the halves in step, since issueToken
 * and revokeToken touch only the database, saveRemembered and clearRemembered only the settings.
 */
#include "Login.h"

// The login's rules: users, passwords, remembered logins. No widget here.
#include "AppPaths.h"
#include "Db.h"
#include "IniFile.h"
#include "PasswordHash.h"
#include "Statement.h"
#include "UnitDM.h"
#include "UserSettings.h"

#include <QSqlQuery>

namespace qv::login {

namespace {
const char kInfoToken[] = "Info1";
const char kInfoUser[] = "Info2";

// The tag is part of the condition, so a row made under another stored password counts as 0 even
// while it is still in the table.
const qv::db::Statement kSqlTokenFind{
    "login.tokenFind", u"select count(*) from S_LoginToken where TokenHash = ? and User_Id = ? and PassTag = ?"};
const qv::db::Statement kSqlUserById{"login.userById", u"select User_Id, user_name, user_Pass from S_User where User_Id = ?"};
const qv::db::Statement kSqlTokenAdd{"login.tokenAdd", u"insert into S_LoginToken (User_Id, TokenHash, PassTag) values (?, ?, ?)"};
const qv::db::Statement kSqlTokenDelete{"login.tokenDelete", u"delete from S_LoginToken where TokenHash = ?"};
const qv::db::Statement kSqlTokenDeleteVoided{"login.tokenDeleteVoided", u"delete from S_LoginToken where User_Id = ? and PassTag <> ?"};
const qv::db::Statement kSqlTokenDeleteUser{"login.tokenDeleteUser", u"delete from S_LoginToken where User_Id = ?"};
const qv::db::Statement kSqlSetPassword{"login.setPassword", u"update S_User set user_Pass = ? where User_Id = ?"};
} // namespace

UserRow readUser(const QSqlDatabase& db, int userId)
{
    QSqlQuery q = qv::db::run(db, kSqlUserById,
                              {userId});
    UserRow row;
    // An unknown id is no error: found stays false, and both passwordMatches and tokenOpens refuse
    // such a row.
    if (!q.next())
        return row;
    row.found = true;
    row.id = q.value(0).toInt();
    row.name = q.value(1).toString();
    row.storedPassword = q.value(2).toString(); // null reads as empty: no password
    return row;
}

bool passwordMatches(const UserRow& row, const QString& typed)
{
    // found must be tested first: a missing row has an empty storedPassword, which would otherwise
    // let in an empty password.
    return row.found && qv::verifyPassword(typed, row.storedPassword);
}

void applyLogin(const UserRow& row, const QString& shownName)
{
    // Without a data module nothing is loaded and the caller gets no sign of it.
    if (!DM_ADOConn)
        return;
    DM_ADOConn->setRightByUserID(QString::number(row.id));
    DM_ADOConn->SetLogUserName(shownName);
    DM_ADOConn->SetLogUserId(row.id);
}

QString issueToken(const QSqlDatabase& db, const UserRow& row, const QString& replaced)
{
    const QString token = qv::newRememberToken();
    const QString tag = qv::passwordTag(row.storedPassword);
    qv::db::Transaction t(db);
    const QString old = qv::rememberTokenHash(replaced);
    if (!old.isEmpty())
        qv::db::run(db, kSqlTokenDelete, {old});
    // Only rows with a different tag go, so tokens the user holds elsewhere under the current
    // password stay valid.
    qv::db::run(db, kSqlTokenDeleteVoided, {row.id, tag});
    qv::db::run(db, kSqlTokenAdd, {row.id, qv::rememberTokenHash(token), tag});
    t.commit();
    return token;
}

bool tokenOpens(const QSqlDatabase& db, const UserRow& row, const QString& token)
{
    const QString hash = qv::rememberTokenHash(token);
    if (!row.found || hash.isEmpty())
        return false;
    return qv::db::scalar(db, kSqlTokenFind, {hash, row.id, qv::passwordTag(row.storedPassword)}).toInt() > 0;
}

void revokeToken(const QSqlDatabase& db, const QString& token)
{
    const QString hash = qv::rememberTokenHash(token);
    if (!hash.isEmpty())
        qv::db::run(db, kSqlTokenDelete, {hash});
}

QString storeNewHash(const QSqlDatabase& db, int userId, const QString& typed)
{
    const QString hash = qv::hashPassword(typed);
    qv::db::run(db, kSqlSetPassword, {hash, userId});
    return hash;
}

void setUserPassword(const QSqlDatabase& db, int userId, const QString& typed)
{
    setStoredPassword(db, userId, qv::hashPassword(typed));
}

void setStoredPassword(const QSqlDatabase& db, int userId, const QString& stored)
{
    // Both statements commit together, so a failed token delete does not leave the new password
    // stored alone.
    qv::db::Transaction t(db);
    // "no password" is kept as Null
    qv::db::run(db, kSqlSetPassword, {stored.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(stored), userId});
    // Goes by user and not by tag, so the tokens end even when the same stored value is written
    // again.
    qv::db::run(db, kSqlTokenDeleteUser, {userId});
    t.commit();
}

Remembered loadRemembered()
{
    auto s = qv::userSettings();
    Remembered r;
    // Half a pair counts as no remembered login.
    if (!s->contains(QLatin1String(kInfoToken)) || !s->contains(QLatin1String(kInfoUser)))
        return r;
    bool ok = false;
    const int id = s->value(QLatin1String(kInfoUser)).toString().toInt(&ok);
    // Text such as "12a" or "-3" leaves userId at -1, so present() is false; an empty token gets
    // past here but fails present() too.
    if (!ok || id < 0)
        return r;
    r.userId = id;
    r.token = s->value(QLatin1String(kInfoToken)).toString();
    return r;
}

void saveRemembered(int userId, const QString& token)
{
    auto s = qv::userSettings();
    s->setValue(QLatin1String(kInfoToken), token);
    s->setValue(QLatin1String(kInfoUser), QString::number(userId));
    s->sync();
}

void clearRemembered()
{
    auto s = qv::userSettings();
    s->remove(QLatin1String(kInfoToken));
    s->remove(QLatin1String(kInfoUser));
    s->sync();
}

bool hasInstallSwitch(const QStringList& args)
{
    // Starts at 1 to skip the program's own path; the whole argument must match, so "/INSTALL"
    // counts and "/install2" does not.
    for (int i = 1; i < args.size(); ++i)
        if (args[i].compare(QLatin1String("/install"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Joined without a separator, so programFolder() has to end with one.
QString loginIdFile() { return qv::programFolder() + QStringLiteral("LoginUserID.ini"); }

int readLoginUserId()
{
    return qv::IniFile(loginIdFile()).readInteger(QStringLiteral("LOGINID"), QStringLiteral("ID"), -1);
}

void writeLoginUserId(int userId)
{
    qv::IniFile(loginIdFile()).writeInteger(QStringLiteral("LOGINID"), QStringLiteral("ID"), userId);
}

} // namespace qv::login
