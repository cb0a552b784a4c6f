// The shell's saves announce what they changed: the re-filing of a customer after
// his receipts reached a rule, and the saves of the login users. Each notice goes
// out at the commit with the ids written, none after a rollback.
#include "DatabaseTest.h"
#include "Db.h"
#include "Login.h"
#include "NoticeLog.h"
#include "Refiling.h"
#include "UserRules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ShellSaveNotices : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    int addCustomer(const QString& name, double received)
    {
        qv::db::run(db(), u"insert into S_CustomInfo (CustomName, nodeId) values (?, 1)"_s, {name});
        const int id = qv::db::scalar(db(), u"select max(CustomId) from S_CustomInfo"_s).toInt();
        qv::db::run(db(), u"insert into S_SaleMaster (SaleNo, CustomId, RECIEVEMONEY) values (?, ?, ?)"_s,
                    {u"S"_s + QString::number(id), id, received});
        return id;
    }
};

TEST_F(ShellSaveNotices, EverySaveNoticesItsIdsAtTheCommitAndNoneOnARollback)
{
    using qv::ChangeKind;
    using qv::Entity;
    qv::db::run(db(), u"insert into S_ClassType (ClassId, prentId, nodeName) values (30, 1, '金卡')"_s);
    qv::db::run(db(), u"insert into S_AUTOCLASSSETUP (CLASSID, SALEMONEY_LOW) values (30, 1000)"_s);
    const int rich = addCustomer(u"甲"_s, 1200);
    qv::db::run(db(), u"insert into S_User (User_Id, user_name) values (2, '店员')"_s);

    const qvtest::NoticedSave rows[] = {
        {"refile", Entity::Customer, ChangeKind::Changed,
         [rich](const QSqlDatabase& d) {
             EXPECT_TRUE(qv::refiling::refile(d, rich).has_value());
             return QList<int>{rich};
         }},
        {"saveUser new", Entity::User, ChangeKind::Added,
         [](const QSqlDatabase& d) {
             qv::users::UserEdit e;
             e.name = u"会计"_s;
             EXPECT_EQ(qv::users::saveUser(d, e), qv::users::SaveOutcome::Saved);
             return QList<int>{e.id};
         }},
        {"saveUser changed", Entity::User, ChangeKind::Changed,
         [](const QSqlDatabase& d) {
             qv::users::UserEdit e;
             e.id = 2;
             e.name = u"收银员"_s;
             EXPECT_EQ(qv::users::saveUser(d, e), qv::users::SaveOutcome::Saved);
             return QList<int>{2};
         }},
        {"deleteUser", Entity::User, ChangeKind::Removed,
         [](const QSqlDatabase& d) {
             EXPECT_EQ(qv::users::deleteUser(d, 2), qv::users::DeleteOutcome::Deleted);
             return QList<int>{2};
         }},
        {"setStoredPassword", Entity::User, ChangeKind::Changed,
         [](const QSqlDatabase& d) {
             qv::login::setStoredPassword(d, 1, QString());
             return QList<int>{1};
         }},
        {"storeNewHash", Entity::User, ChangeKind::Changed,
         [](const QSqlDatabase& d) {
             qv::login::storeNewHash(d, 1, u"新密码"_s);
             return QList<int>{1};
         }},
    };
    for (const auto& row : rows)
        qvtest::expectNoticeAtCommitOnly(db(), row);
}

// A customer whose receipts reach no rule, or who is already in the rule's
// directory, is not moved: no notice, and a sale's transaction around it commits.
TEST_F(ShellSaveNotices, ARefilingThatMovesNobodyNoticesNothingAndLetsTheSaleCommit)
{
    qv::db::run(db(), u"insert into S_ClassType (ClassId, prentId, nodeName) values (30, 1, '金卡')"_s);
    qv::db::run(db(), u"insert into S_AUTOCLASSSETUP (CLASSID, SALEMONEY_LOW) values (30, 1000)"_s);
    const int poor = addCustomer(u"乙"_s, 10);
    const int rich = addCustomer(u"甲"_s, 1500);
    qv::db::run(db(), u"update S_CustomInfo set nodeId = 30 where CustomId = ?"_s, {rich});
    qvtest::NoticeLog log;
    qv::db::Transaction sale(db());
    qv::db::run(db(), u"update S_SaleMaster set RECIEVEMONEY = 20 where CustomId = ?"_s, {poor});
    EXPECT_FALSE(qv::refiling::refile(db(), poor));
    EXPECT_FALSE(qv::refiling::refile(db(), rich));
    EXPECT_FALSE(qv::refiling::refile(db(), 987654));
    EXPECT_NO_THROW(sale.commit());
    EXPECT_TRUE(log.of(qv::Entity::Customer).isEmpty()); // the sale's own write is told, nobody moved
    EXPECT_EQ(qv::db::scalar(db(), u"select RECIEVEMONEY from S_SaleMaster where CustomId = ?"_s, {poor}).toInt(), 20);
}

} // namespace
