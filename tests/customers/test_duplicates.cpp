// Duplicate look-ups while a new customer is typed.
#include "DatabaseTest.h"
#include "Db.h"
#include "DuplicateCheck.h"

using namespace Qt::StringLiterals;
using namespace qv::customers;

namespace {

class Duplicates : public qvtest::DatabaseTest {
protected:
    int add(const QString& name, const QString& mobile, const QString& tel, const QString& email)
    {
        auto db = dm->ADOConn();
        qv::db::run(db, u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, ContactTel, ContactEmail) values (0, ?, ?, ?, ?)"_s,
                    {name, mobile, tel, email});
        return qv::db::scalar(db, u"select max(CustomId) from S_CustomInfo"_s).toInt();
    }
};

TEST(DuplicateRules, NamesWithTitlesAreNotLookedUp)
{
    const std::vector<std::pair<QString, bool>> cases = {
        {u"张先生"_s, false}, {u"李小姐"_s, false}, {u"王总"_s, false},   {u"赵经理"_s, false}, {u"刘姐"_s, false},
        {u"陈阿姨"_s, false}, {u"张"_s, false},     {QString(), false},  {u"张伟"_s, true},   {u"欧阳娜娜"_s, true},
    };
    for (const auto& [name, looked] : cases)
        EXPECT_EQ(nameIsLookedUp(name), looked) << name.toStdString();
}

TEST_F(Duplicates, FindsByEachKey)
{
    auto db = dm->ADOConn();
    const int a = add(u"张伟"_s, u"13800138000"_s, u"020-88776655"_s, u"zw@example.com"_s);
    const int b = add(u"李娜"_s, u"13800138000,13900139000"_s, u"0755-1234567"_s, u"ln@example.com"_s);
    add(u"王芳"_s, u"18612345678"_s, QString(), QString());
    EXPECT_EQ(duplicatesByName(db, u"张伟"_s), QList<int>({a}));
    EXPECT_EQ(duplicatesByMobile(db, u"13800138000"_s), QList<int>({a, b}));
    EXPECT_EQ(duplicatesByMobile(db, u"13900139000"_s), QList<int>({b}));
    EXPECT_EQ(duplicatesByDesk(db, u"88776655"_s), QList<int>({a}));
    EXPECT_EQ(duplicatesByEmail(db, u"ln@example.com"_s), QList<int>({b}));
    // too short: no look-up
    EXPECT_TRUE(duplicatesByMobile(db, u"13800"_s).isEmpty());
    EXPECT_TRUE(duplicatesByDesk(db, u"88776"_s).isEmpty());
    EXPECT_TRUE(duplicatesByEmail(db, u"zw"_s).isEmpty());
    EXPECT_TRUE(duplicatesByName(db, u"张先生"_s).isEmpty());
}

TEST_F(Duplicates, QuotesAndWildcardsFindExactlyThemselves)
{
    auto db = dm->ADOConn();
    const int q = add(u"O'Brien"_s, u"138%_\\0000"_s, QString(), u"a'b@x.cn"_s);
    const int p = add(u"百分%之"_s, u"13811110000"_s, QString(), QString());
    add(u"百分百之"_s, u"13822220000"_s, QString(), QString());
    add(u"OBrien"_s, u"138ab\\0000"_s, QString(), QString());
    EXPECT_EQ(duplicatesByName(db, u"O'Brien"_s), QList<int>({q}));
    EXPECT_EQ(duplicatesByName(db, u"百分%之"_s), QList<int>({p}));
    EXPECT_EQ(duplicatesByMobile(db, u"138%_\\0000"_s), QList<int>({q}));
    EXPECT_EQ(duplicatesByEmail(db, u"a'b@x.cn"_s), QList<int>({q}));
    EXPECT_TRUE(duplicatesByName(db, u"' or '1'='1"_s).isEmpty());
}

} // namespace
