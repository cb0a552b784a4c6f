// The directory tree rules on a fixture database: branches for the list filter,
// the delete checks, re-parenting without loops, moving customers, the
// other-directory text, the two settings files and the re-filing rules.
#include "DatabaseTest.h"
#include "Db.h"
#include "CustomerPlaces.h"
#include "DirectoryRules.h"

#include <QFile>
#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace qv::customers;

namespace {

// 1 我的朋友 (template row)
// 2 意向客户
//   3 远期客户
//     4 本月回访
// 5 会员
// 6 a damaged row that names itself as parent
// 7 黑名单 (only in customers' other-directory lists)
class DirectoryRules : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        qvtest::DatabaseTest::SetUp();
        db = dm->ADOConn();
        qv::db::run(db, u"insert into S_ClassType (ClassId, prentId, nodeName) values "
                        u"(2, NULL, '意向客户'), (3, 2, '远期客户'), (4, 3, '本月回访'), (5, NULL, '会员'), "
                        u"(6, 6, '自指'), (7, NULL, '黑名单')"_s);
        qv::db::run(db, u"insert into S_CustomInfo (CustomId, nodeId, CustomName, MyDbField3) values "
                        u"(1, 4, '张伟', NULL), (2, 5, '李娜', '\"2\",'), (3, 5, '王芳', '\"12\",\"7\",'), "
                        u"(4, 1, '赵强', NULL)"_s);
    }
    void TearDown() override
    {
        db = QSqlDatabase(); // before the data module closes the connection
        qvtest::DatabaseTest::TearDown();
    }
    int parent(int id) { return qv::db::scalar(db, u"select coalesce(prentId, 0) from S_ClassType where ClassId = ?"_s, {id}).toInt(); }
    bool exists(int id) { return qv::db::scalar(db, u"select count(*) from S_ClassType where ClassId = ?"_s, {id}).toInt() == 1; }
    int nodeOf(int customId) { return qv::db::scalar(db, u"select nodeId from S_CustomInfo where CustomId = ?"_s, {customId}).toInt(); }

    QSqlDatabase db;
};

TEST_F(DirectoryRules, ABranchCollectsEveryDirectoryBelowAndTheOtherDirectoryLists)
{
    const DirectoryTree tree = loadDirectories(db);
    EXPECT_EQ(tree.withDescendants(2), (QList<int>{2, 3, 4}));
    EXPECT_EQ(tree.withDescendants(4), (QList<int>{4}));
    // the self-parented row stands at the top and has no sub-directory
    EXPECT_TRUE(tree.children(0).contains(6));
    EXPECT_EQ(tree.withDescendants(6), (QList<int>{6}));

    // the list filter of directory 2: customer 1 through 4 below it, customer 2 by its
    // other-directory list; customer 3 lists "12", which must not match "2"
    CustomerFilter f;
    f.directory = 2;
    const SqlText s = listStatement(f, tree);
    QSqlQuery q = qv::db::run(db, s.sql, s.params);
    QList<int> ids;
    while (q.next())
        ids.append(q.value(u"CustomId"_s).toInt());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{1, 2}));
}

TEST_F(DirectoryRules, DeleteIsRefusedForSubDirectoriesAndMainDirectoryCustomersOnly)
{
    struct Case {
        int id;
        DeleteResult expected;
    };
    const Case cases[] = {
        {3, DeleteResult::HasChildren},  // 4 lies below it
        {4, DeleteResult::HasCustomers}, // 张伟's main directory
        {5, DeleteResult::HasCustomers},
        {6, DeleteResult::Deleted},      // its own parent is no sub-directory
        {7, DeleteResult::Deleted},      // only in other-directory lists
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(deleteDirectory(db, c.id), c.expected);
        EXPECT_EQ(exists(c.id), c.expected != DeleteResult::Deleted);
    }
    // the stale item stays in the list and names no directory any more
    EXPECT_EQ(qv::db::scalar(db, u"select MyDbField3 from S_CustomInfo where CustomId = 3"_s).toString(),
              u"\"12\",\"7\","_s);
    EXPECT_EQ(otherDirectoryNames(u"\"7\","_s, loadDirectories(db)), QString());
}

TEST_F(DirectoryRules, ADirectoryCannotBeMovedOntoItselfOrBelowItself)
{
    struct Case {
        int id;
        std::optional<int> onto;
        MoveResult expected;
        int parentAfter;
    };
    const Case cases[] = {
        {2, 2, MoveResult::Refused, 0},
        {2, 4, MoveResult::Refused, 0}, // would hang 2-3-4 in a loop, shown nowhere
        {3, 4, MoveResult::Refused, 2},
        {3, 2, MoveResult::Unchanged, 2},
        {4, 5, MoveResult::Moved, 5},
        {3, std::nullopt, MoveResult::Moved, 0},
        {2, 3, MoveResult::Moved, 3},   // 3 is no longer below 2
        {2, 99, MoveResult::NoSuchNode, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(moveDirectory(db, c.id, c.onto), c.expected);
        EXPECT_EQ(parent(c.id), c.parentAfter);
    }
    // every directory is still reachable from the top
    const DirectoryTree tree = loadDirectories(db);
    QList<int> shown;
    for (int top : tree.children(0))
        shown += tree.withDescendants(top);
    EXPECT_EQ(shown.size(), tree.rows().size());
}

TEST_F(DirectoryRules, MovingCustomersIsAllOrNothing)
{
    EXPECT_EQ(moveCustomers(db, {1, 2, 4}, 7), 3);
    EXPECT_EQ(nodeOf(1), 7);
    EXPECT_EQ(nodeOf(4), 7);

    // a failure on the third row leaves the first two where they were
    qv::db::run(db, u"create trigger refuse_move before update of nodeId on S_CustomInfo when new.CustomId = 3 "
                    u"begin select raise(abort, 'refused'); end"_s);
    EXPECT_THROW(moveCustomers(db, {1, 2, 3}, 5), qv::db::DbError);
    EXPECT_EQ(nodeOf(1), 7);
    EXPECT_EQ(nodeOf(2), 7);
    EXPECT_EQ(nodeOf(3), 5);
}

TEST_F(DirectoryRules, AddAndRenameBindTheTypedName)
{
    const QString name = u"x'); drop table S_CustomInfo; --"_s;
    const int id = addDirectory(db, 5, name);
    EXPECT_EQ(directoryName(db, id), name);
    EXPECT_EQ(parentOf(db, id), 5);
    const int top = addDirectory(db, std::nullopt, u"新目录"_s);
    EXPECT_FALSE(parentOf(db, top).has_value());
    EXPECT_TRUE(qv::db::scalar(db, u"select prentId from S_ClassType where ClassId = ?"_s, {top}).isNull());
    renameDirectory(db, top, u"O'Brien 的客户"_s);
    EXPECT_EQ(directoryName(db, top), u"O'Brien 的客户"_s);
    EXPECT_EQ(qv::db::scalar(db, u"select count(*) from S_CustomInfo"_s).toInt(), 4);
}

TEST(OtherDirectoryText, WrittenAndReadBack)
{
    EXPECT_EQ(otherDirectoryText({3, 12}), u"\"3\",\"12\","_s);
    EXPECT_EQ(otherDirectoryText({3, 12}).size(), 9);
    EXPECT_EQ(otherDirectoryText({}), QString());
    EXPECT_EQ(otherDirectoryIds(u"\"3\",\"12\","_s), (QList<int>{3, 12}));
    // damaged text: only whole items count
    EXPECT_EQ(otherDirectoryIds(u"x\"5\",\"a\",\"7\",\"8\""_s), (QList<int>{5, 7}));
    EXPECT_EQ(otherDirectoryIds(QString()), QList<int>{});
}

TEST_F(DirectoryRules, SettingsFiles)
{
    // nodeid.ini: the id and CR LF; read back by the editor's reader
    EXPECT_TRUE(writeDefaultDirectory(folder(), 5));
    QFile f(path(u"nodeid.ini"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("5\r\n"));
    f.close();
    EXPECT_EQ(readDefaultNode(path(u"nodeid.ini"_s)), 5);
    EXPECT_TRUE(clearDefaultDirectory(folder()));
    EXPECT_FALSE(QFile::exists(path(u"nodeid.ini"_s)));
    EXPECT_TRUE(clearDefaultDirectory(folder())); // nothing to delete
    EXPECT_EQ(readDefaultNode(path(u"nodeid.ini"_s)), -1);

    // DIRSETUP.ini: DIRSEC/DIRNAME written as 1 or 0, false by default
    EXPECT_FALSE(treeSortedByName(folder()));
    EXPECT_TRUE(setTreeSortedByName(folder(), true));
    EXPECT_TRUE(treeSortedByName(folder()));
    QFile ini(path(u"DIRSETUP.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("DIRNAME=1"));
    EXPECT_TRUE(setTreeSortedByName(folder(), false));
    EXPECT_FALSE(treeSortedByName(folder()));
}

TEST_F(DirectoryRules, RefilingRulesAndTheDataModuleFlag)
{
    ASSERT_TRUE(dm->SetDirAutoOrNot());
    EXPECT_FALSE(dm->GetDirAutoOrNot());

    const int gold = addRefilingRule(db, 5, 10000.126); // kept to cents
    addRefilingRule(db, 2, 8000);
    addRefilingRule(db, 99, 20000); // a directory that does not exist
    QList<RefilingRule> rules = loadRefilingRules(db);
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0].nodeName, u"会员"_s); // highest amount first
    EXPECT_DOUBLE_EQ(rules[0].lowest, 10000.13);
    EXPECT_EQ(ruleOfDirectory(rules, 5), 0);
    EXPECT_EQ(ruleOfDirectory(rules, 2), 1);
    EXPECT_EQ(ruleOfDirectory(rules, 99), -1);
    EXPECT_TRUE(lacksZeroRule(rules));
    ASSERT_TRUE(dm->SetDirAutoOrNot());
    EXPECT_TRUE(dm->GetDirAutoOrNot());

    setRuleAmount(db, gold, 0);
    rules = loadRefilingRules(db);
    EXPECT_EQ(rules[1].classId, 5);
    EXPECT_FALSE(lacksZeroRule(rules));

    for (const RefilingRule& r : rules)
        deleteRefilingRule(db, r.autoClassId);
    EXPECT_FALSE(lacksZeroRule(loadRefilingRules(db)));
    ASSERT_TRUE(dm->SetDirAutoOrNot());
    EXPECT_FALSE(dm->GetDirAutoOrNot()); // only the rule of a missing directory is left
}

TEST(RefilingAmount, TypedAmounts)
{
    struct Case {
        const char16_t* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {u"10000", 10000}, {u" 8000.5 ", 8000.5}, {u"0", 0}, {u"-1", -1}, {u"1e3", 1000},
        {u"", std::nullopt}, {u"abc", std::nullopt}, {u"10元", std::nullopt}, {u"1,000", std::nullopt},
        {u"nan", std::nullopt}, {u"inf", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(parseAmount(text), c.value);
    }
}

} // namespace
