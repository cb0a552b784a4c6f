/*
 * Reads and writes the login users of S_User and keeps the table's rules while doing so. The
 * statements stand together at the top and the functions bind and read them by position, so a
 * column order and the index arithmetic that uses it have to change together. A save, a delete or
 * a password change checks and writes inside one transaction and commits last; a return or an
 * exception before that leaves the table as it was. Refusals come back as outcomes, database
 * failures as exceptions.
 */
#include "UserRules.h"

#include "Db.h"
#include "LoadedRow.h"
#include "Login.h"
#include "PasswordHash.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::users {

namespace {
const qv::db::Statement kList{
    "users.list",
    u"select User_Id, user_name, L11, L1, L2, L3, L4, L5, L6, L7, L8, L9, L10, L12, L13, L14, L15, L16 "
    u"from S_User"};
// The order matters to readUser: user_Pass is column 2 and L1 column 3, so right i is read from
// column 2 + i.
const qv::db::Statement kRead{"users.read",
                              u"select User_Id, user_name, user_Pass, L1, L2, L3, L4, L5, L6, L7, L8, L9, L10, L11, "
                              u"L12, L13, L14, L15, L16, L17, L18, L19, L20, L21, L22 from S_User where User_Id = ?"};
const qv::db::Statement kByName{"users.byName",
                                u"select User_Id from S_User where user_name = ? and User_Id <> ? limit 1"};
const qv::db::Statement kCount{"users.count", u"select count(*) from S_User"};
// An unset L11 counts as 0, thus as a user who may manage users, just as readUser turns null into
// false.
const qv::db::Statement kManagers{"users.managers", u"select count(*) from S_User where coalesce(L11, 0) = 0"};
// An empty table gives 0 + 1 = 1. Once the user with the highest id is deleted, his id is handed
// out again.
const qv::db::Statement kNextId{"users.nextId", u"select coalesce(max(User_Id), 0) + 1 from S_User"};
// Takes 24 bound values: the id, the name and L1 to L22; L23 to L30 start at 0. user_Pass is left
// out because saveUser stores the password in a later step.
const qv::db::Statement kInsert{
    "users.insert",
    u"insert into S_User (User_Id, user_name, L1, L2, L3, L4, L5, L6, L7, L8, L9, L10, L11, L12, L13, L14, L15, "
    u"L16, L17, L18, L19, L20, L21, L22, L23, L24, L25, L26, L27, L28, L29, L30) "
    u"values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0)"};
const qv::db::Statement kDelete{"users.delete", u"delete from S_User where User_Id = ?"};
// Goes with the delete of the user: kNextId can give his id to a new user, who would otherwise
// take over the old logins.
const qv::db::Statement kDeleteTokens{"users.deleteTokens", u"delete from S_LoginToken where User_Id = ?"};

QVariantList rightValues(const Rights& r)
{
    QVariantList v;
    for (int i = 1; i <= qv::rights::kCount; ++i)
        v << QVariant(r[static_cast<size_t>(i)]);
    return v;
}
} // namespace

const QString& listSql() { return kList.sql(); }

UserView readUser(const QSqlDatabase& db, int userId)
{
    UserView u;
    QSqlQuery q = qv::db::run(db, kRead, {userId});
    if (!q.next())
        return u;
    u.found = true;
    u.id = q.value(0).toInt();
    u.name = q.value(1).toString();
    u.hasPassword = !q.value(2).toString().isEmpty();
    for (int i = 1; i <= qv::rights::kCount; ++i) {
        const QVariant v = q.value(2 + i);
        u.rights[static_cast<size_t>(i)] = !v.isNull() && v.toBool();
    }
    return u;
}

int findUserByName(const QSqlDatabase& db, const QString& name, int exceptId)
{
    QSqlQuery q = qv::db::run(db, kByName, {name.trimmed(), exceptId});
    return q.next() ? q.value(0).toInt() : -1;
}

int userCount(const QSqlDatabase& db) { return qv::db::scalar(db, kCount).toInt(); }

int managerCount(const QSqlDatabase& db) { return qv::db::scalar(db, kManagers).toInt(); }

const QString kStaleUserText = u"该用户资料已被其他用户修改，请重新打开后再修改。"_s;

SaveOutcome saveUser(const QSqlDatabase& db, UserEdit& edit)
{
    const QString name = edit.name.trimmed();
    if (name.isEmpty())
        return SaveOutcome::EmptyName;
    // the hash is made before the transaction: it takes a while and needs no lock
    const QString hash = edit.password == UserEdit::Password::Set ? qv::hashPassword(edit.newPassword) : QString();

    qv::db::Transaction t(db);
    // edit.id excepts the user's own row, so saving him under his unchanged name is no duplicate.
    if (findUserByName(db, name, edit.id) >= 0)
        return SaveOutcome::DuplicateName;
    int id = edit.id;
    QVariantList values = rightValues(edit.rights);
    if (id < 0) {
        id = qv::db::scalar(db, kNextId).toInt();
        values.prepend(name);
        values.prepend(id);
        qv::db::run(db, kInsert, values);
    } else {
        if (!readUser(db, id).found)
            return SaveOutcome::Missing;
        values.prepend(name);
        QStringList columns{u"user_name"_s};
        for (int i = 1; i <= qv::rights::kCount; ++i)
            columns << u"L%1"_s.arg(i);
        QVariantList loaded;
        if (edit.loaded)
            loaded = QVariantList{edit.loaded->name} + rightValues(edit.loaded->rights);
        QList<qv::db::LoadedColumn> cols = qv::db::loadedColumns(columns, loaded, values);
        // Without a loaded state there is nothing to compare with, so the columns are written
        // unchecked.
        if (!edit.loaded)
            for (qv::db::LoadedColumn& c : cols)
                c.checked = false;
        qv::db::writeLoadedRow(db, u"S_User"_s, u"User_Id"_s, id, cols, kStaleUserText, kStaleUserText);
    }
    // Counted after the write, so the count includes the rights just stored: when the only manager
    // sets his own L11, it drops to 0 and the save is refused.
    if (managerCount(db) < 1)
        return SaveOutcome::NoManager; // rolled back with the transaction
    switch (edit.password) {
    case UserEdit::Password::Keep: break;
    case UserEdit::Password::Set:
        qv::login::setStoredPassword(db, id, hash);
        break;
    case UserEdit::Password::Clear: qv::login::setStoredPassword(db, id, QString()); break;
    }
    t.commit();
    edit.id = id;
    edit.name = name;
    return SaveOutcome::Saved;
}

DeleteOutcome deleteUser(const QSqlDatabase& db, int userId)
{
    qv::db::Transaction t(db);
    const UserView u = readUser(db, userId);
    if (!u.found)
        return DeleteOutcome::Missing;
    if (userCount(db) <= 1)
        return DeleteOutcome::LastUser;
    // Only the delete of a manager can break the rule. With one manager among three users, he is
    // refused, while either of the others may go.
    if (!u.rights[kManageUsers] && managerCount(db) < 2)
        return DeleteOutcome::LastManager;
    qv::db::run(db, kDelete, {userId});
    qv::db::run(db, kDeleteTokens, {userId});
    t.commit();
    return DeleteOutcome::Deleted;
}

PasswordOutcome changePassword(const QSqlDatabase& db, int userId, const QString& oldPassword,
                               const QString& newPassword)
{
    const QString hash = qv::hashPassword(newPassword);
    qv::db::Transaction t(db);
    const qv::login::UserRow row = qv::login::readUser(db, userId);
    // Checked inside the transaction, so the old password is compared with the value that the next
    // step replaces.
    if (!qv::login::passwordMatches(row, oldPassword))
        return PasswordOutcome::WrongOld;
    qv::login::setStoredPassword(db, userId, hash);
    t.commit();
    return PasswordOutcome::Changed;
}

} // namespace qv::users
