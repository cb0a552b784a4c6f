// The login users: the save, delete and password change with their rules, and
// the three windows driven offscreen with scripted boxes.
#include "Changes.h"
#include "DatabaseTest.h"
#include "GridKit.h"
#include "Db.h"
#include "Login.h"
#include "PasswordHash.h"
#include "UnitDM.h"
#include "UserRules.h"
#include "UserWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
namespace users = qv::users;

namespace {

// Fixture for the tests of login users. Its helpers write S_User by plain SQL, past the rules of
// saveUser, so a test can build states a save refuses, such as two users of one name. stored() and
// snapshot() read the table back the same way, so a test checks what is in the rows and not what a
// window or rule reports. dm and boxes come from the base class.
class Users : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }

    // Users 2.. beside the template's user 1 (系统管理员, no password, may manage users).
    void addRawUser(int id, const QString& name, const QVariant& stored, const QList<int>& forbidden = {})
    {
        // An invalid QVariant as stored binds Null, which is how the tests make a user without a
        // password.
        qv::db::run(db(), u"insert into S_User (User_Id, user_name, user_Pass) values (?, ?, ?)"_s, {id, name, stored});
        // The number of the right goes into the column name, which a statement can't bind, so 11
        // gives L11. A 1 in such a column forbids the right, and the id stays a bound value.
        for (int l : forbidden)
            qv::db::run(db(), u"update S_User set L%1 = 1 where User_Id = ?"_s.arg(l), {id});
    }
    void forbid(int id, int right)
    {
        qv::db::run(db(), u"update S_User set L%1 = 1 where User_Id = ?"_s.arg(right), {id});
    }
    QVariant stored(int id) const
    {
        return qv::db::scalar(db(), u"select user_Pass from S_User where User_Id = ?"_s, {id});
    }
    // Select * takes in every column, and the order by User_Id keeps the text the same for the
    // same rows, so two equal snapshots mean a refused call changed nothing visible here. Null and
    // empty text both come out as an empty field; a test that needs the difference asks
    // stored(id).isNull().
    QString snapshot() const
    {
        QStringList rows;
        QSqlQuery q = qv::db::run(db(), u"select * from S_User order by User_Id"_s);
        while (q.next()) {
            QStringList v;
            for (int i = 0; i < q.record().count(); ++i)
                v << q.value(i).toString();
            rows << v.join(u'|');
        }
        return rows.join(u'\n');
    }
    // Sets both the name and the id, since ChangePassWindowWorksOnTheLoggedInUsersRow has two
    // users of one name and the id alone tells them apart.
    void login(int id, const QString& name)
    {
        dm->SetLogUserName(name);
        dm->SetLogUserId(id);
    }
};

// ---- the rules ----

TEST_F(Users, DeleteKeepsAUserAndAManager)
{
    struct Case {
        const char* what;
        QList<int> forbidL11; // ids of users 2, 3 with L11 set
        int extraUsers;
        int victim;
        users::DeleteOutcome expect;
    };
    // User 1 may manage users in all four cases. With L11 set on 2 and 3, deleting 1 would leave
    // no manager, while deleting 2 still leaves 1. With L11 set on 3 alone, 1 and 2 are managers,
    // so 2 may go.
    const Case cases[] = {
        {"only user", {}, 0, 1, users::DeleteOutcome::LastUser},
        {"only manager among 3", {2, 3}, 2, 1, users::DeleteOutcome::LastManager},
        {"a user with L11 among 3", {2, 3}, 2, 2, users::DeleteOutcome::Deleted},
        {"one of two managers", {3}, 2, 2, users::DeleteOutcome::Deleted},
    };
    // User 1 is carried from case to case and not made anew: the cases that name him as victim
    // expect a refusal. A case that really deleted him would break the ones after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qv::db::run(db(), u"delete from S_User where User_Id > 1"_s);
        for (int i = 0; i < c.extraUsers; ++i)
            addRawUser(2 + i, u"u%1"_s.arg(2 + i), QVariant());
        for (int id : c.forbidL11)
            forbid(id, users::kManageUsers);
        const QString before = snapshot();
        EXPECT_EQ(users::deleteUser(db(), c.victim), c.expect);
        // A refusal must leave the table as it was, and after either outcome at least one manager
        // has to remain.
        if (c.expect == users::DeleteOutcome::Deleted)
            EXPECT_FALSE(users::readUser(db(), c.victim).found);
        else
            EXPECT_EQ(snapshot(), before);
        EXPECT_GE(users::managerCount(db()), 1);
    }
}

// User 2 already has L11 set, so user 1 is the last manager, and ticking his own L11 would bring
// the count to 0. The edit also carries another right and a new password, so the snapshot shows
// that no part of a refused save is written.
TEST_F(Users, SaveRefusesLosingTheLastManager)
{
    addRawUser(2, u"店员"_s, QVariant(), {users::kManageUsers});
    const QString before = snapshot();
    users::UserEdit e;
    e.id = 1;
    e.name = u"系统管理员"_s;
    e.rights[users::kManageUsers] = true;
    e.rights[3] = true;
    e.password = users::UserEdit::Password::Set;
    e.newPassword = u"x"_s;
    EXPECT_EQ(users::saveUser(db(), e), users::SaveOutcome::NoManager);
    EXPECT_EQ(snapshot(), before);

    // with another manager the same save goes through
    qv::db::run(db(), u"update S_User set L11 = 0 where User_Id = 2"_s);
    // User 2 now counts as a manager, so the unchanged edit may take the right from user 1.
    EXPECT_EQ(users::saveUser(db(), e), users::SaveOutcome::Saved);
    EXPECT_TRUE(users::readUser(db(), 1).rights[users::kManageUsers]);
}

TEST_F(Users, SaveRefusesANameAnotherUserHas)
{
    addRawUser(2, u"张三"_s, QVariant());
    const QString before = snapshot();
    struct Case {
        const char* what;
        int id;
        QString name;
    };
    // An id of -1 adds a user, while 2 renames 张三. The second case has blanks around the name, so
    // the comparison has to ignore them to find user 1.
    const Case cases[] = {
        {"add", -1, u"张三"_s},
        {"add, other case and blanks", -1, u" 系统管理员 "_s},
        {"rename", 2, u"系统管理员"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        users::UserEdit e;
        e.id = c.id;
        e.name = c.name;
        EXPECT_EQ(users::saveUser(db(), e), users::SaveOutcome::DuplicateName);
        EXPECT_EQ(snapshot(), before);
    }
    // The check for a taken name must leave out the row being saved, or no user could be saved
    // without a new name.
    users::UserEdit same;
    same.id = 2;
    same.name = u"张三"_s; // his own name
    EXPECT_EQ(users::saveUser(db(), same), users::SaveOutcome::Saved);
}

TEST_F(Users, SavedPasswordsAreHashes)
{
    users::UserEdit e;
    e.name = u"新用户"_s;
    e.password = users::UserEdit::Password::Set;
    e.newPassword = u"abc 1"_s;
    ASSERT_EQ(users::saveUser(db(), e), users::SaveOutcome::Saved);
    // saveUser writes the new row's id back into the edit. The later saves of this test rely on
    // that: they reuse e and so update the same row instead of adding another.
    ASSERT_GT(e.id, 1);
    const QString s = stored(e.id).toString();
    EXPECT_TRUE(s.startsWith(u"$argon2id$"_s)) << s.toStdString();
    EXPECT_TRUE(qv::login::passwordMatches(qv::login::readUser(db(), e.id), u"abc 1"_s));

    // keep leaves it, clear makes it Null
    e.password = users::UserEdit::Password::Keep;
    // newPassword still holds the old text here, but the Password mode decides: with Keep the
    // stored hash must stay the same to the letter.
    ASSERT_EQ(users::saveUser(db(), e), users::SaveOutcome::Saved);
    EXPECT_EQ(stored(e.id).toString(), s);
    e.password = users::UserEdit::Password::Clear;
    ASSERT_EQ(users::saveUser(db(), e), users::SaveOutcome::Saved);
    EXPECT_TRUE(stored(e.id).isNull());
}

TEST_F(Users, PasswordChangeNeedsTheOldOne)
{
    struct Case {
        const char* what;
        QVariant storedValue;
        QString old;
        users::PasswordOutcome expect;
    };
    // A user without a password, stored as Null or as empty text, is matched by an empty old
    // password. Once a hash is stored, an empty old password is as wrong as a mistyped one.
    const Case cases[] = {
        {"Null, empty old", QVariant(QMetaType(QMetaType::QString)), QString(), users::PasswordOutcome::Changed},
        {"empty text, empty old", QVariant(u""_s), QString(), users::PasswordOutcome::Changed},
        {"hash, empty old", qv::hashPassword(u"old"_s), QString(), users::PasswordOutcome::WrongOld},
        {"hash, wrong old", qv::hashPassword(u"old"_s), u"olt"_s, users::PasswordOutcome::WrongOld},
        {"hash, right old", qv::hashPassword(u"old"_s), u"old"_s, users::PasswordOutcome::Changed},
    };
    // Each case gets a user of its own, from 10 up, so a password changed in one case can't affect
    // the next.
    int id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        addRawUser(id, u"p%1"_s.arg(id), c.storedValue);
        // Read back from the table and not taken from the case, so that both sides of the later
        // comparison have come through the database.
        const QVariant before = stored(id);
        EXPECT_EQ(users::changePassword(db(), id, c.old, u"new"_s), c.expect);
        // The new password is tried through the login's own reading and matching, so the test
        // proves the user can log in with it.
        if (c.expect == users::PasswordOutcome::Changed)
            EXPECT_TRUE(qv::login::passwordMatches(qv::login::readUser(db(), id), u"new"_s));
        else
            EXPECT_EQ(stored(id), before);
        ++id;
    }
}

TEST_F(Users, PasswordChangeOfOneLeavesTheOther)
{
    // two users of one password, each with a remembered login
    addRawUser(2, u"甲"_s, qv::hashPassword(u"same"_s));
    addRawUser(3, u"乙"_s, qv::hashPassword(u"same"_s));
    const QString tok2 = qv::login::issueToken(db(), qv::login::readUser(db(), 2));
    const QString tok3 = qv::login::issueToken(db(), qv::login::readUser(db(), 3));
    // User 3's stored hash and token are kept to compare afterwards. The change for user 2 must
    // end his own remembered login, tok2, and leave tok3 working, although both began with the
    // same password.
    const QVariant other = stored(3);
    ASSERT_EQ(users::changePassword(db(), 2, u"same"_s, u"mine"_s), users::PasswordOutcome::Changed);
    EXPECT_EQ(stored(3), other);
    EXPECT_TRUE(qv::login::passwordMatches(qv::login::readUser(db(), 3), u"same"_s));
    EXPECT_TRUE(qv::login::tokenOpens(db(), qv::login::readUser(db(), 3), tok3));
    EXPECT_FALSE(qv::login::tokenOpens(db(), qv::login::readUser(db(), 2), tok2));
}

// ---- the windows ----

TEST_F(Users, EditorSelectAllSetsEveryRight)
{
    addRawUser(2, u"店员"_s, QVariant());
    TFEditUserRight ed;
    ed.EditState(u"2"_s);
    // isVisibleTo tells whether the button would show if the editor did, so it can be asked before
    // show(). Editing an existing user hides the add button.
    EXPECT_FALSE(qvtest::child<QPushButton>(&ed, "BB_add")->isVisibleTo(&ed));
    qvtest::child<QPushButton>(&ed, "BB_selAll")->click();
    ed.show();
    qvtest::shot(&ed, "user_editor");
    // The box is announced before the click, because click() runs the handler at once and the box
    // comes up inside it.
    boxes->expect(); // 保存完成！
    qvtest::child<QPushButton>(&ed, "BB_save")->click();
    EXPECT_TRUE(boxes->saw(u"保存完成！"_s));
    const auto r = users::readUser(db(), 2).rights;
    // Index i of rights stands for column L followed by i, so the loop starts at 1 and leaves
    // index 0 alone. User 2 can be given all 22 prohibitions because user 1 remains a manager.
    for (int i = 1; i <= 22; ++i)
        EXPECT_TRUE(r[static_cast<size_t>(i)]) << "L" << i;
    // The result is already Accepted after the first save, though the editor is still in use for a
    // second one below.
    EXPECT_EQ(ed.resultValue(), QDialog::Accepted);

    qvtest::child<QPushButton>(&ed, "BB_selNone")->click();
    boxes->expect();
    qvtest::child<QPushButton>(&ed, "BB_save")->click();
    const auto none = users::readUser(db(), 2).rights;
    for (int i = 1; i <= 22; ++i)
        EXPECT_FALSE(none[static_cast<size_t>(i)]) << "L" << i;
}

TEST_F(Users, EditorRefusesLastManagerAndDuplicateName)
{
    addRawUser(2, u"clerk"_s, QVariant(), {users::kManageUsers});
    const QString before = snapshot();
    {
        // User 2 has L11 set, so ticking it for user 1 would take the last manager. The result
        // stays Rejected, as nothing was saved.
        TFEditUserRight ed;
        ed.EditState(u"1"_s);
        qvtest::child<QCheckBox>(&ed, "cbL11")->setChecked(true);
        boxes->expect();
        qvtest::child<QPushButton>(&ed, "BB_save")->click();
        EXPECT_TRUE(boxes->saw(u"不存在具有管理用户权限的用户，请选定\n\r一用户，取消其“禁止管理用户”！"_s));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(ed.resultValue(), QDialog::Rejected);
    }
    // Forgets the first editor's box, so that texts() below holds the two messages of the second
    // editor alone.
    boxes->clear();
    {
        TFEditUserRight ed;
        ed.show();
        ed.BB_addClick();
        boxes->expect(2); // leaving the box, then the save
        qvtest::typeInto(qvtest::child<QLineEdit>(&ed, "edtUserName"), u"clerk"_s, Qt::Key_Return);
        qvtest::child<QPushButton>(&ed, "BB_save")->click();
        EXPECT_EQ(boxes->texts(), QStringList({u"该用户名已存在。"_s, u"该用户名已存在。"_s})) << boxes->texts().join(u'|').toStdString();
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Users, EditorPasswordBoxIsMaskedAndNeverShowsTheHash)
{
    TFEditUserRight ed;
    ed.show();
    ed.BB_addClick();
    EXPECT_EQ(qvtest::child<QLineEdit>(&ed, "edtPassword")->echoMode(), QLineEdit::Password);
    qvtest::typeInto(qvtest::child<QLineEdit>(&ed, "edtUserName"), u"cashier"_s);
    qvtest::typeInto(qvtest::child<QLineEdit>(&ed, "edtPassword"), u"pw1"_s);
    boxes->expect();
    qvtest::child<QPushButton>(&ed, "BB_save")->click();
    const int id = qv::users::findUserByName(db(), u"cashier"_s);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(stored(id).toString().startsWith(u"$argon2id$"_s));
    // After the save the password box is emptied and the label alone tells that a password is set.
    EXPECT_TRUE(qvtest::child<QLineEdit>(&ed, "edtPassword")->text().isEmpty());
    EXPECT_EQ(qvtest::child<QLabel>(&ed, "lblPassState")->text(), u"(已设置)"_s);

    // a second save updates the same row; the tick clears the password
    qvtest::child<QCheckBox>(&ed, "cbClearPass")->setChecked(true);
    boxes->expect();
    qvtest::child<QPushButton>(&ed, "BB_save")->click();
    EXPECT_EQ(qv::users::findUserByName(db(), u"cashier"_s), id);
    // Two users are the template's user 1 and the cashier, so the second save added no row.
    EXPECT_EQ(users::userCount(db()), 2);
    EXPECT_TRUE(stored(id).isNull());
    EXPECT_EQ(qvtest::child<QLabel>(&ed, "lblPassState")->text(), u"(未设置)"_s);
}

TEST_F(Users, ListDeleteAndCloseChecks)
{
    addRawUser(2, u"店员"_s, QVariant(), {users::kManageUsers});
    addRawUser(3, u"会计"_s, QVariant(), {users::kManageUsers});
    TFManUserRight list;
    list.show();
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(&list, "DBG_user_grid")->model()->rowCount(), 3);
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(&list, "DBG_user_grid")->model()->columnCount(), 17);
    qvtest::shot(&list, "user_list");

    // User 1 is the one manager of the three. The delete first asks, which the Yes answers, and
    // then refuses with a second box, so the grid keeps its 3 rows.
    list.selectUser(1);
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QPushButton>(&list, "BB_del")->click();
    EXPECT_TRUE(boxes->saw(u"该用户目前唯一具有管理用户权限，\n\r请不要删出！"_s));
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(&list, "DBG_user_grid")->model()->rowCount(), 3);

    list.selectUser(2);
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(&list, "BB_del")->click();
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(&list, "DBG_user_grid")->model()->rowCount(), 2);
    EXPECT_FALSE(users::readUser(db(), 2).found);

    // another program took the last manager's right: the list stays open
    forbid(1, users::kManageUsers);
    boxes->expect();
    qvtest::child<QPushButton>(&list, "BB_close")->click();
    EXPECT_TRUE(list.isVisible());
    EXPECT_TRUE(boxes->saw(u"不存在具有管理用户权限的用户，请选定\n\r一用户，取消其“禁止管理用户”！"_s));
    qv::db::run(db(), u"update S_User set L11 = 0 where User_Id = 1"_s);
    qvtest::child<QPushButton>(&list, "BB_close")->click();
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(list.result(), QDialog::Accepted);
}

TEST_F(Users, ListRefusesDeletingTheOnlyUser)
{
    TFManUserRight list;
    list.show();
    list.selectUser(1);
    // No Yes is scripted here, and the one text expected is the refusal: with a single user the
    // list refuses before it asks to confirm.
    boxes->expect();
    qvtest::child<QPushButton>(&list, "BB_del")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请不要删光所有用户！"_s});
    EXPECT_TRUE(users::readUser(db(), 1).found);
}

TEST_F(Users, ChangePassWindowWorksOnTheLoggedInUsersRow)
{
    // two users of one name: the change reaches the one logged in only
    addRawUser(2, u"同名"_s, qv::hashPassword(u"a"_s));
    addRawUser(3, u"同名"_s, qv::hashPassword(u"a"_s));
    login(3, u"同名"_s);
    TFChangePass w;
    w.show();
    EXPECT_EQ(qvtest::child<QLineEdit>(&w, "E_userName")->text(), u"同名"_s);
    EXPECT_FALSE(qvtest::child<QLineEdit>(&w, "E_userName")->isEnabled());
    qvtest::shot(&w, "change_pass");

    struct Step {
        QString old, fresh, repeat, box;
    };
    // The order matters: the four refusals must leave the password at a, or the last step could
    // not succeed. An empty repeat gets its own message before the two entries are compared. The
    // last step types the old password with blanks around it and still passes, so they are
    // trimmed.
    const Step steps[] = {
        {u"a"_s, u""_s, u""_s, u"请填写新口令！"_s},
        {u"a"_s, u"b"_s, u""_s, u"请再输入一遍新口令！"_s},
        {u"x"_s, u"b"_s, u"b"_s, u"原口令错误！"_s},
        {u"a"_s, u"b"_s, u"c"_s, u"两次输入的密码不同！"_s},
        {u" a "_s, u"b"_s, u"b"_s, u"修改完成！"_s},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.box.toStdString());
        // Cleared on each step, so that texts() holds that step's message and no earlier one.
        boxes->clear();
        boxes->expect();
        qvtest::typeInto(qvtest::child<QLineEdit>(&w, "Epass"), s.old);
        qvtest::typeInto(qvtest::child<QLineEdit>(&w, "EnewPass"), s.fresh);
        qvtest::typeInto(qvtest::child<QLineEdit>(&w, "ERepass"), s.repeat, Qt::Key_Return);
        EXPECT_EQ(boxes->texts(), QStringList{s.box});
    }
    EXPECT_TRUE(qv::login::passwordMatches(qv::login::readUser(db(), 3), u"b"_s));
    EXPECT_TRUE(qv::login::passwordMatches(qv::login::readUser(db(), 2), u"a"_s));
    EXPECT_TRUE(w.isVisible());
}

} // namespace

// A user saved or deleted elsewhere (the rules, as another window or counter saves)
// shows in the open list once the event loop turns; the user the list was on stays
// current.
TEST_F(Users, ListFollowsSavesMadeElsewhereKeepingTheCurrentUser)
{
    addRawUser(2, u"店员"_s, QVariant());
    addRawUser(3, u"会计"_s, QVariant());
    TFManUserRight list;
    list.show();
    auto* grid = qvtest::child<qv::grid::GridView>(&list, "DBG_user_grid");
    // The names are sorted, so the test doesn't depend on the order in which the grid shows its
    // rows.
    const auto names = [grid] {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->value(r, u"user_name"_s).toString();
        out.sort();
        return out;
    };
    list.selectUser(3);

    users::UserEdit renamed;
    renamed.id = 2;
    renamed.name = u"收银员"_s;
    ASSERT_EQ(users::saveUser(db(), renamed), users::SaveOutcome::Saved);
    users::UserEdit added;
    added.name = u"库管"_s;
    ASSERT_EQ(users::saveUser(db(), added), users::SaveOutcome::Saved);
    // The list takes up changes from the event loop, so without this turn the names would still be
    // the old ones.
    QCoreApplication::processEvents();
    // The parentheses around the list keep the commas inside its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(names(), (QStringList{u"会计"_s, u"库管"_s, u"收银员"_s, u"系统管理员"_s}));
    EXPECT_EQ(grid->model()->value(grid->currentRow(), u"user_name"_s).toString(), u"会计"_s);

    ASSERT_EQ(users::deleteUser(db(), 2), users::DeleteOutcome::Deleted);
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), (QStringList{u"会计"_s, u"库管"_s, u"系统管理员"_s}));
    EXPECT_EQ(grid->model()->value(grid->currentRow(), u"user_name"_s).toString(), u"会计"_s);
}

// Every open list of users follows every kind of record it shows: one row of each kind
// written by SQL on the program's connection, in a transaction, shows on its record's
// row after the commit, the record the user was on still current. A list that stopped
// watching a kind fails its row here.
TEST_F(Users, EveryOpenUserListFollowsEveryKindItShows)
{
    addRawUser(2, u"店员"_s, QVariant());
    addRawUser(3, u"会计"_s, QVariant());
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
        const char* grid;
    };
    // The cases hold this window by reference, so it must be declared before them and outlive
    // them. It is opened without a parent, so the unique_ptr in the loop is its one owner.
    const Window userList{"user list", [] { return new TFManUserRight(nullptr); }, "DBG_user_grid"};
    const struct {
        const Window& window;
        qv::Entity kind;
        const char16_t* sql; // one ? takes `row`
        int row;             // the key of the row that shows it
        const char16_t* field;
        const char16_t* shown; // what the row then shows in the field
    } cases[] = {
        {userList, qv::Entity::User, u"update S_User set user_name = '收银员' where User_Id = ?", 2, u"user_name",
         u"收银员"},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromUtf16(c.field), shown = QString::fromUtf16(c.shown);
        SCOPED_TRACE(std::string(c.window.name) + " / entity " + std::to_string(int(c.kind)) + " / " +
                     shown.toStdString());
        const std::unique_ptr<QWidget> w(c.window.open());
        auto* g = qvtest::child<qv::grid::GridView>(w.get(), c.window.grid);
        // Looks the row up by its key and the column by its name at each call, because a reload
        // may move the row. A missing row gives an empty text, which fails the comparison instead
        // of reading a bad index.
        const auto value = [&] {
            const int r = g->model()->findRow(c.row);
            return r < 0 ? QString() : g->model()->data(g->model()->index(r, g->model()->columnOf(field))).toString();
        };
        ASSERT_GE(g->model()->findRow(c.row), 0);
        g->setCurrentRow(g->model()->findRow(c.row));
        // The field must differ before the write, or the check after it would pass even in a list
        // that follows nothing.
        ASSERT_NE(value(), shown);
        ASSERT_EQ(qvtest::writeElsewhere(db(), {QString::fromUtf16(c.sql)}, {c.row}), 1);
        EXPECT_EQ(value(), shown);
        // The row number is looked up again, since the record and not its old position has to stay
        // current.
        EXPECT_EQ(g->currentRow(), g->model()->findRow(c.row));
    }
}
