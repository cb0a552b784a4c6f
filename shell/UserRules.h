#pragma once
// The login users of S_User: their list, the save of one user (name, password,
// rights), the delete and the password change. No widget here; each change is one
// transaction that also checks the rules every user table must keep:
//   - at least one user;
//   - at least one user who may manage users (L11 false);
//   - no two users of one name (the name is what the login list shows).
// The checks run inside the writing transaction (BEGIN IMMEDIATE), so two
// programs on one database cannot each take the last manager's right at once.
#include <optional>
#include "Rights.h"

#include <QSqlDatabase>
#include <QString>

namespace qv::users {

// The rights the editor can set: L1..L22, true = forbidden.
using Rights = qv::rights::Rights;

// The right that forbids managing users.
constexpr int kManageUsers = 11;

// What the editor saves.
// One user as the editor shows him.
struct UserView {
    bool found = false;
    int id = -1;
    QString name;
    Rights rights{};
    bool hasPassword = false; // the stored value is never handed out
};

struct UserEdit {
    int id = -1; // -1: a new user
    QString name;
    Rights rights{};
    enum class Password { Keep, Set, Clear };
    Password password = Password::Keep;
    QString newPassword; // with Password::Set
    // The user as the editor loaded him: the name and the rights are written only
    // where they were changed since, each while it still holds its loaded value.
    // None: every column is written.
    std::optional<UserView> loaded;
};

enum class SaveOutcome {
    Saved,
    EmptyName,     // "请填写用户名。"
    DuplicateName, // "该用户名已存在。"
    NoManager,     // the save would leave nobody who may manage users
    Missing,       // the user was deleted meanwhile
};
// The refusal (a DbError of kind Stale) of a save of a user another save changed.
extern const QString kStaleUserText;

enum class DeleteOutcome {
    Deleted,
    LastUser,    // "请不要删光所有用户！"
    LastManager, // "该用户目前唯一具有管理用户权限，\n\r请不要删出！"
    Missing,
};

enum class PasswordOutcome {
    Changed,
    WrongOld, // "原口令错误！"
};

// The list of TFManUserRight: User_Id, user_name and the 16 rights it shows.
const QString& listSql();

UserView readUser(const QSqlDatabase& db, int userId);
// The user of that name other than exceptId, or -1. Names compare as the table
// does (without case).
int findUserByName(const QSqlDatabase& db, const QString& name, int exceptId = -1);
int userCount(const QSqlDatabase& db);
// Users who may manage users (L11 false or unset).
int managerCount(const QSqlDatabase& db);

// Saves the user; a new one gets the next free User_Id (written back into
// edit.id). The name is stored with its outer blanks removed. The password is
// hashed (qv::login::setUserPassword, which also voids his remembered logins).
// Throws qv::db::DbError or qv::PasswordHashError; nothing is stored then or when
// the outcome is not Saved.
SaveOutcome saveUser(const QSqlDatabase& db, UserEdit& edit);

// Deletes the user (and his remembered logins) unless he is the last user or the
// last who may manage users. Throws qv::db::DbError.
DeleteOutcome deleteUser(const QSqlDatabase& db, int userId);

// The password change of the logged-in user, found by id: the old password must
// open his stored value (an empty one opens only "no password"), then the new one
// is stored hashed and his remembered logins are voided. Throws qv::db::DbError or
// qv::PasswordHashError.
PasswordOutcome changePassword(const QSqlDatabase& db, int userId, const QString& oldPassword,
                               const QString& newPassword);

} // namespace qv::users
