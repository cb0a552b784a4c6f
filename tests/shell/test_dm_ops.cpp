// The data module's rights, money, re-filing and number operations.
#include "Db.h"
#include "DatabaseTest.h"
#include "UnitDM.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// ---- pure operations ----

TEST(DmMoney, SSWRRoundsHalvesAwayFromZero)
{
    // 0.125 has an exact binary form, so it is a true half: it goes to 0.13, where rounding to
    // even would give 0.12. The negative rows do the same away from zero. For -0.004 a result of
    // -0.0 would pass too, because the comparison treats both zeros as equal.
    const struct {
        double in, out;
    } cases[] = {
        {2.345, 2.35}, {-2.345, -2.35}, {0.125, 0.13}, {1.005, 1.0}, // 1.005 is stored just below
        {0.0, 0.0},    {-0.004, 0.0},   {1234567.891, 1234567.89},  {-0.005, -0.01},
        {1e300, 1e300}, // no cents to round beyond 64-bit numbers of cents
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TDM_ADOConn::SSWR(c.in), c.out) << c.in;
    // Tested apart from the table because NaN equals nothing, not even itself.
    EXPECT_TRUE(std::isnan(TDM_ADOConn::SSWR(std::numeric_limits<double>::quiet_NaN())));
}

TEST(DmMoney, GetCmoneyWritesCapitals)
{
    // Zeros between digits shrink to a single 零, as in 1005.5, and 整 closes a text that has
    // nothing below 角. An integer part of zero writes no numeral, so 0.05 begins with a bare 圆 and
    // its empty 角 place becomes 零. Digits below 分 are written when the amount has them: 1.2345
    // goes down to 毫.
    const struct {
        double amount;
        QString text;
    } cases[] = {
        {100, QStringLiteral("壹佰圆整")},
        {1005.5, QStringLiteral("壹仟零伍圆伍角整")},
        {100001, QStringLiteral("壹拾万零壹圆整")},
        {1000500, QStringLiteral("壹佰万零伍佰圆整")},
        {0.05, QStringLiteral("圆零伍分")},
        {0, QStringLiteral("圆整")},
        {-12.5, QStringLiteral("负壹拾贰圆伍角整")},
        {1.2345, QStringLiteral("壹圆贰角叁分肆厘伍毫")},
        // from one hundred million on, an all-zero ten-thousands group has no "万"
        {100000000, QStringLiteral("壹亿圆整")},
        {100000001, QStringLiteral("壹亿零壹圆整")},
        {100005000, QStringLiteral("壹亿零伍仟圆整")},
        {120000000, QStringLiteral("壹亿贰仟万圆整")},
        {100010000, QStringLiteral("壹亿零壹万圆整")},
        {1000000000000.0, QStringLiteral("壹万亿圆整")},
        {-0.00001, QStringLiteral("圆整")}, // rounds to no amount, not to a negative one
        {1e20, QString()},                  // beyond the units
        // thirteen integer digits: no noise of the stored double below 分
        {9999999999999.99, QStringLiteral("玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分")},
        {TDM_ADOConn::SSWR(1234567890123.45), QStringLiteral("壹万贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁圆肆角伍分")},
        {-999999999999.99, QStringLiteral("负玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分")},
    };
    // A null and an empty QString compare equal, so the row for 1e20 asks for no text and does not
    // tell the two apart.
    for (const auto& c : cases)
        EXPECT_EQ(TDM_ADOConn::GetCmoney(c.amount), c.text) << c.amount;
}

TEST(DmNumbers, GetNoTypeByPrefix)
{
    // A prefix without a known type, such as 170, and an empty one both give an empty string,
    // which callers have to expect.
    const struct {
        const char* prefix;
        QString type;
    } cases[] = {
        {"147", QStringLiteral("移动")}, {"198", QStringLiteral("移动")}, {"166", QStringLiteral("联通")},
        {"146", QStringLiteral("联通")}, {"199", QStringLiteral("电信")}, {"170", QString()},
        {"", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDM_ADOConn::GetNoType(QString::fromLatin1(c.prefix)), c.type) << c.prefix;
}

TEST(DmNumbers, GetMobileWhereFindsNothingAndKeepsOutputs)
{
    // Made without the database fixture, so the lookup has nothing to search.
    TDM_ADOConn dm;
    QString province = QStringLiteral("p"), city = QStringLiteral("c"), post = QStringLiteral("z"),
            tel = QStringLiteral("t");
    EXPECT_FALSE(dm.GetMobileWhere(QStringLiteral("1391234"), province, city, post, tel));
    // Each output starts with a letter of its own; the joined text shows in one comparison that
    // none was overwritten or emptied.
    EXPECT_EQ(province + city + post + tel, QStringLiteral("pczt"));
}

TEST(DmRights, GetRightByLComparesTheExactName)
{
    TDM_ADOConn dm;
    dm.L[1] = true;
    dm.L[22] = true;
    // Set on purpose although the table expects false for "L23": a flag in the array is not
    // enough, the name must also belong to the program's rights.
    dm.L[23] = true;
    const struct {
        const char* name;
        bool right;
    } cases[] = {
        {"L1", true}, {"L22", true}, {"l1", false}, {"L01", false}, {" L1", false},
        {"L23", false}, {"L2", false}, {"L", false}, {"", false},
    };
    // The name is neither trimmed nor read as a number, so "L01" and " L1" do not match "L1", and
    // the case of the letter counts.
    for (const auto& c : cases)
        EXPECT_EQ(dm.getRightByL(QString::fromLatin1(c.name)), c.right) << c.name;
}

// ---- operations on the database ----

class DmOpsTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    void exec(const QString& sql, const QVariantList& params = {}) { qv::db::run(db(), sql, params); }
    QVariant scalar(const QString& sql, const QVariantList& params = {}) { return qv::db::scalar(db(), sql, params); }
    // SQLite keeps this value per connection and the next insert replaces it, so it has to be read
    // straight after the insert it is meant for.
    qlonglong lastId() { return scalar(QStringLiteral("select last_insert_rowid()")).toLongLong(); }

    qlonglong addDir(const QString& name)
    {
        // A NULL parent puts the directory at the top level.
        exec(QStringLiteral("insert into S_ClassType (prentId, nodeName) values (NULL, ?)"), {name});
        return lastId();
    }
    qlonglong addCustomer(const QString& name, qlonglong node)
    {
        exec(QStringLiteral("insert into S_CustomInfo (nodeId, CustomName) values (?, ?)"), {node, name});
        return lastId();
    }
    void addReceipt(qlonglong customer, double money)
    {
        // The counter gives S1, S2 and so on across all customers of a test, so no sale number is
        // used twice.
        exec(QStringLiteral("insert into S_SaleMaster (SaleNo, CustomID, RECIEVEMONEY) values (?, ?, ?)"),
             {QStringLiteral("S%1").arg(++m_sale), customer, money});
    }
    void addRule(qlonglong dir, double low)
    {
        // A rule says that a customer whose receipts reach low belongs in dir.
        exec(QStringLiteral("insert into S_AUTOCLASSSETUP (CLASSID, SALEMONEY_LOW) values (?, ?)"), {dir, low});
    }
    qlonglong nodeOf(qlonglong customer)
    {
        return scalar(QStringLiteral("select nodeId from S_CustomInfo where CustomId = ?"), {customer}).toLongLong();
    }

    // Starts at 0 in each test, because gtest builds a new fixture object for each one.
    int m_sale = 0;
};

TEST_F(DmOpsTest, SetRightByUserIDLoadsTheUsersRights)
{
    // L23 is set in the row as well, so the loop below shows that loading leaves it out although
    // the column holds 1.
    exec(QStringLiteral("insert into S_User (User_Id, user_name, L1, L5, L22, L23, L2) values (7, 'clerk', 1, 1, 1, 1, 0)"));
    dm->setRightByUserID(QStringLiteral("7"));
    for (int i = 1; i <= 30; ++i)
        EXPECT_EQ(dm->L[i], i == 1 || i == 5 || i == 22) << "L" << i; // L23 is no right of the program

    // another user (all columns false) replaces them
    dm->setRightByUserID(QStringLiteral("1"));
    for (int i = 1; i <= 30; ++i)
        EXPECT_FALSE(dm->L[i]) << "L" << i;
}

TEST_F(DmOpsTest, SetRightByUserIDTakesTheIdAsAValue)
{
    // Gives user 1 a right that would show up if one of the ids below were read as part of the
    // statement: "0 or 1=1" would then match this row.
    exec(QStringLiteral("update S_User set L3 = 1 where User_Id = 1"));
    const auto users = scalar(QStringLiteral("select count(*) from S_User")).toLongLong();
    for (const char* id : {"1 or 1=1", "0 or 1=1", "1; delete from S_User", "x"}) {
        // Starting from all true shows that an id without a user clears the rights and does not
        // leave those of the user before.
        dm->L.fill(true);
        dm->setRightByUserID(QString::fromLatin1(id));
        for (int i = 1; i <= 30; ++i)
            EXPECT_FALSE(dm->L[i]) << id << " L" << i; // no user matched
    }
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from S_User")).toLongLong(), users);
    // Blanks around a valid id are accepted, unlike the texts above.
    dm->setRightByUserID(QStringLiteral(" 1 "));
    EXPECT_TRUE(dm->L[3]);
}

TEST_F(DmOpsTest, SetDirAutoOrNotNeedsARuleWithAnExistingDirectory)
{
    dm->SetDirAutoOrNot();
    EXPECT_FALSE(dm->GetDirAutoOrNot());

    addRule(999999, 100); // its directory does not exist
    dm->SetDirAutoOrNot();
    EXPECT_FALSE(dm->GetDirAutoOrNot());

    addRule(addDir(QStringLiteral("VIP")), 100);
    dm->SetDirAutoOrNot();
    EXPECT_TRUE(dm->GetDirAutoOrNot());
    EXPECT_TRUE(boxes->calls().empty());

    // a database without the rule table: reported, the flag kept
    exec(QStringLiteral("drop table S_AUTOCLASSSETUP"));
    // The return value tells whether the rules could be read, and the flag tells whether one
    // applies. When the reading fails, the flag keeps its last known value, and the text goes to
    // lastError() instead of a message box.
    EXPECT_FALSE(dm->SetDirAutoOrNot());
    EXPECT_TRUE(dm->GetDirAutoOrNot());
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_TRUE(dm->lastError().startsWith(QStringLiteral("如果使用局域网共享功能，主机电脑请使用最新的版本。\r\n\r\n")));
}

TEST_F(DmOpsTest, DoAutoDirMovesToTheHighestRuleReached)
{
    const qlonglong start = addDir(QStringLiteral("新客户"));
    const qlonglong silver = addDir(QStringLiteral("银卡"));
    const qlonglong gold = addDir(QStringLiteral("金卡"));
    addRule(silver, 1000);
    addRule(gold, 5000);

    // With limits of 1000 and 5000, receipts of 2500 and 3500 make 6000 and meet both, and the
    // higher rule wins. 999.99 and 0.01 make exactly 1000.00, which counts as reached, while 500
    // and 499.99 stop at 999.99. Twelve times 77.15 is 925.80, and 74.20 brings it to 1000.00, so
    // the sum has to be compared in cents.
    const struct {
        const char* name;
        std::vector<double> receipts;
        qlonglong startDir;
        bool moved;
        qlonglong endDir;
        const char* total;
    } cases[] = {
        {"reaches both", {2500, 3500}, start, true, gold, "6000.00"},
        {"reaches the lower", {999.99, 0.01}, start, true, silver, "1000.00"},
        // twelve times 77.15 and 74.20 add up to 999.9999999999999 in binary
        {"sum of cents", {77.15, 77.15, 77.15, 77.15, 77.15, 77.15, 77.15, 77.15, 77.15, 77.15, 77.15, 77.15, 74.2},
         start, true, silver, "1000.00"},
        {"under every rule", {500, 499.99}, start, false, start, nullptr},
        {"no sales", {}, start, false, start, nullptr},
        {"there already", {7000}, gold, false, gold, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("张三") + QString::fromLatin1(c.name);
        // The cases share one database; a new customer for each keeps their receipts apart.
        const qlonglong id = addCustomer(name, c.startDir);
        for (double m : c.receipts)
            addReceipt(id, m);
        // Filled beforehand, so an empty text after a case without a move shows that DoAutoDir
        // cleared it.
        QString msg = QStringLiteral("stale");
        EXPECT_EQ(dm->DoAutoDir(static_cast<int>(id), msg), c.moved);
        EXPECT_EQ(nodeOf(id), c.endDir);
        if (!c.moved) {
            EXPECT_TRUE(msg.isEmpty());
            continue;
        }
        const QString oldName = c.startDir == start ? QStringLiteral("新客户") : QString();
        const QString newName = c.endDir == gold ? QStringLiteral("金卡") : QStringLiteral("银卡");
        // The four values go into one arg() call, which fills the places in a single pass, so a
        // percent sign in a name would not be taken for a place.
        EXPECT_EQ(msg, QStringLiteral("客户 %1 所有交易的付款金额达到 %2，自动由原目录 %3 转到新目录 %4。")
                           .arg(name, QString::fromLatin1(c.total), oldName, newName));
    }
}

TEST_F(DmOpsTest, DoAutoDirOfAMissingCustomerMovesNothing)
{
    // A limit of 0 would be met even by a total of zero, so the result cannot be false merely
    // because too little was paid.
    addRule(addDir(QStringLiteral("金卡")), 0);
    QString msg;
    EXPECT_FALSE(dm->DoAutoDir(424242, msg));
    EXPECT_TRUE(msg.isEmpty());
}

} // namespace
