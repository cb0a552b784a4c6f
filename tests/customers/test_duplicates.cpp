// Duplicate look-ups while a new customer is typed.
#include "DatabaseTest.h"
#include "Db.h"
#include "DuplicateCheck.h"
#include "CallerNumber.h"

#include <QSqlError>
#include "SchemaDef.h"
#include "Upgrade.h"

#include "Statement.h"

#include <QSqlQuery>
#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace qv::customers;

namespace {

// Checks how customers already on file are found by name, number or e-mail, and that the substring
// index over the two number columns stays true to the table. The plain fixture adds rows and
// returns their ids, which the tests compare with the look-up results in order. The index fixture
// built on it adds fixed rows and holds the indexed look-up to the answers of a LIKE scan. Its
// tests edit rows, write from a second connection, or drop and rebuild the index, then repeat that
// comparison. Some of them name rows by literal id, so they call fill() before writing other
// customers.
class Duplicates : public qvtest::DatabaseTest {
protected:
    int add(const QString& name, const QString& mobile, const QString& tel, const QString& email)
    {
        auto db = dm->ADOConn();
        qv::db::run(db, u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, ContactTel, ContactEmail) values (0, ?, ?, ?, ?)"_s,
                    {name, mobile, tel, email});
        // CustomId is the integer primary key, for which SQLite picks one above the highest in
        // use, so the maximum is the row just written.
        return qv::db::scalar(db, u"select max(CustomId) from S_CustomInfo"_s).toInt();
    }
};

// A surname with a form of address (张先生, 王总), a lone surname and an empty name are not looked up;
// full names are. 王总 and 张伟 are equally long, so length alone cannot decide.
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
    // One mobile field may hold several numbers: 13800138000 must find both a and b, while
    // 13900139000 finds only b.
    const int b = add(u"李娜"_s, u"13800138000,13900139000"_s, u"0755-1234567"_s, u"ln@example.com"_s);
    add(u"王芳"_s, u"18612345678"_s, QString(), QString());
    EXPECT_EQ(duplicatesByName(db, u"张伟"_s), QList<int>({a}));
    EXPECT_EQ(duplicatesByMobile(db, u"13800138000"_s), QList<int>({a, b}));
    EXPECT_EQ(duplicatesByMobile(db, u"13900139000"_s), QList<int>({b}));
    // The desk number is found without its area code, as a part of 020-88776655.
    EXPECT_EQ(duplicatesByDesk(db, u"88776655"_s), QList<int>({a}));
    EXPECT_EQ(duplicatesByEmail(db, u"ln@example.com"_s), QList<int>({b}));
    // too short: no look-up
    EXPECT_TRUE(duplicatesByMobile(db, u"13800"_s).isEmpty());
    // 88776 does begin a's stored 88776655, so the empty answer comes from the length rule and not
    // from a lack of matches.
    EXPECT_TRUE(duplicatesByDesk(db, u"88776"_s).isEmpty());
    EXPECT_TRUE(duplicatesByEmail(db, u"zw"_s).isEmpty());
    EXPECT_TRUE(duplicatesByName(db, u"张先生"_s).isEmpty());
}

TEST_F(Duplicates, QuotesAndWildcardsFindExactlyThemselves)
{
    auto db = dm->ADOConn();
    // Rows come in pairs, one with a special character and a neighbour it would match as a
    // wildcard. Unescaped, 138%_\0000 would also match 138ab\0000, with % taking a and _ taking b.
    const int q = add(u"O'Brien"_s, u"138%_\\0000"_s, QString(), u"a'b@x.cn"_s);
    const int p = add(u"百分%之"_s, u"13811110000"_s, QString(), QString());
    add(u"百分百之"_s, u"13822220000"_s, QString(), QString());
    add(u"OBrien"_s, u"138ab\\0000"_s, QString(), QString());
    EXPECT_EQ(duplicatesByName(db, u"O'Brien"_s), QList<int>({q}));
    EXPECT_EQ(duplicatesByName(db, u"百分%之"_s), QList<int>({p}));
    EXPECT_EQ(duplicatesByMobile(db, u"138%_\\0000"_s), QList<int>({q}));
    EXPECT_EQ(duplicatesByEmail(db, u"a'b@x.cn"_s), QList<int>({q}));
    // Spliced into the SQL, this text would close the string and make the condition true for all
    // four rows; no result shows it is compared as a name.
    EXPECT_TRUE(duplicatesByName(db, u"' or '1'='1"_s).isEmpty());
}

// The plain scan the index must agree with.
QList<int> likeScan(const QSqlDatabase& db, NumberColumn column, const QString& text)
{
    const QString col = column == NumberColumn::Mobile ? u"mobileNo"_s : u"ContactTel"_s;
    // The order matters, because the lists are compared element by element. The escape character
    // must be the backslash that likeEscape() is paired with here, or a typed % would match
    // anything.
    QSqlQuery q = qv::db::run(db, u"select CustomId from S_CustomInfo where "_s + col +
                                      u" like ? escape '\\' order by CustomId"_s,
                              {u"%"_s + qv::db::likeEscape(text) + u"%"_s});
    QList<int> out;
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

class NumberIndex : public Duplicates {
protected:
    // On an empty table the rows get the ids 1 to 8 in this order, and tests refer to them by
    // those numbers. Inserting a row in the middle would shift the ids they expect.
    void fill()
    {
        const std::vector<std::pair<QString, QString>> rows = {
            {u"13800138000"_s, u"020-88776655"_s},
            {u"13800138000,13900139000"_s, u"0755-1234567 13800138000"_s},
            {u"+8618612345678"_s, QString()},
            {QString(), u"88"_s},
            {u"138%_\\0000"_s, u"a\"b'c"_s},
            {u"ABC-def"_s, u"分机 8012"_s},
            {u"   "_s, u"1"_s},
            {u"13912345678"_s, u"(010)6512-3456"_s},
        };
        for (const auto& [mobile, desk] : rows)
            add(u"客户"_s, mobile, desk, QString());
    }
    // Every probe against both columns: the index gives what the plain LIKE gives.
    void expectSameAsScan()
    {
        auto db = dm->ADOConn();
        // The probes include one and two characters, which are shorter than a trigram, the LIKE
        // wildcards, double quotes, which delimit an FTS5 string, blanks, and letters in the other
        // case: C-D has to find ABC-def. 99999 occurs in no row.
        static const QStringList probes = {
            u"1"_s,  u"88"_s,   u"8"_s,     u"13800138000"_s, u"0013"_s,    u"138"_s,  u"6512-34"_s, u"%_"_s,
            u"%"_s,  u"_"_s,    u"%_\\0"_s, u"\"b'"_s,        u"abc"_s,     u"C-D"_s,  u"分机"_s,    u"机 8"_s,
            u"  "_s, u"   "_s,  u"+86"_s,   u"99999"_s,       u"0755-1"_s, u"e"_s,    u"\"\""_s,   u"' or '1'='1"_s,
        };
        for (const NumberColumn column : {NumberColumn::Mobile, NumberColumn::Desk})
            for (const QString& p : probes)
                EXPECT_EQ(customersWithNumberContaining(db, column, p), likeScan(db, column, p))
                    << (column == NumberColumn::Mobile ? "mobile " : "desk ") << p.toStdString();
    }
    // FTS5 takes a value inserted into the column named after the table as a command, so no row is
    // written. The statement fails when the index is inconsistent, and rank 1 also has an external
    // content table compared.
    bool indexIsIntact()
    {
        QSqlQuery q(dm->ADOConn());
        return q.exec(u"insert into IX_CustomInfo_numbers (IX_CustomInfo_numbers, rank) values ('integrity-check', 1)"_s);
    }
};

TEST_F(NumberIndex, AnswersAsThePlainScanAlsoAfterChanges)
{
    fill();
    expectSameAsScan();
    auto db = dm->ADOConn();
    // edits, deletes and a row put in place of another keep the index current
    qv::db::run(db, u"update S_CustomInfo set mobileNo = ?, ContactTel = ? where CustomId = 1"_s,
                {u"15000000001"_s, u"021-5555"_s});
    // The name is not an indexed column, so this update must leave row 2 findable by its numbers.
    qv::db::run(db, u"update S_CustomInfo set CustomName = ? where CustomId = 2"_s, {u"改名"_s});
    qv::db::run(db, u"delete from S_CustomInfo where CustomId = 8"_s);
    // REPLACE fires delete triggers only when recursive_triggers is on, so the old number of row 3
    // may have to leave the index by way of the insert alone.
    qv::db::run(db, u"insert or replace into S_CustomInfo (CustomId, nodeId, mobileNo) values (3, 0, ?)"_s,
                {u"17700001111"_s});
    // Here the key itself moves: entries under 4 must be found under 20 afterwards.
    qv::db::run(db, u"update S_CustomInfo set CustomId = 20 where CustomId = 4"_s);
    expectSameAsScan();
    EXPECT_EQ(customersWithNumberContaining(db, NumberColumn::Mobile, u"13800138000"_s), QList<int>({2}));
    EXPECT_EQ(customersWithNumberContaining(db, NumberColumn::Mobile, u"7700001"_s), QList<int>({3}));
    // Before the changes 88 stood in the desk numbers of rows 1 and 4. Row 1 now has 021-5555 and
    // row 4 has become 20.
    EXPECT_EQ(customersWithNumberContaining(db, NumberColumn::Desk, u"88"_s), QList<int>({20}));
    EXPECT_TRUE(customersWithNumberContaining(db, NumberColumn::Mobile, u"13912345678"_s).isEmpty());
    EXPECT_TRUE(indexIsIntact());
}

TEST_F(NumberIndex, CustomersWrittenByAToolThatDoesNotTrustTheSchemaAreFound)
{
    fill();
    auto db = dm->ADOConn();
    {
        // another program's connection, hardened: the triggers must not need the index itself
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"outside tool"_s);
        other.setDatabaseName(db.databaseName());
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        // With this setting off, SQLite lets triggers use only functions and virtual tables
        // declared harmless. The two writes below run the customer table's triggers under that
        // rule.
        ASSERT_TRUE(q.exec(u"pragma trusted_schema = OFF"_s));
        ASSERT_TRUE(q.exec(u"insert into S_CustomInfo (nodeId, CustomName, mobileNo) values (0, 'x', '18899990000')"_s))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(u"update S_CustomInfo set mobileNo = '15511112222' where CustomId = 1"_s))
            << q.lastError().text().toStdString();
        q.finish();
        other.close();
    }
    // The connection may be removed only after the block above has destroyed the query and the
    // database object that use it; otherwise Qt warns that it is still in use.
    QSqlDatabase::removeDatabase(u"outside tool"_s);
    expectSameAsScan();
    EXPECT_EQ(customersWithNumberContaining(db, NumberColumn::Mobile, u"8899990"_s).size(), 1);
    EXPECT_EQ(customersWithNumberContaining(db, NumberColumn::Mobile, u"5511112"_s), QList<int>({1}));
    // After the look-ups no written row may still be waiting to enter the index.
    EXPECT_EQ(qv::db::scalar(db, u"select count(*) from IX_CustomInfo_numbers_pending"_s).toInt(), 0);
    EXPECT_TRUE(indexIsIntact());
}

TEST_F(NumberIndex, LooksUpThroughTheIndex)
{
    auto db = dm->ADOConn();
    const struct {
        const char* name;
        QVariantList values;
    } statements[] = {
        {"numbers.byMobile", {u"\"13800\""_s, u"%13800%"_s}},
        {"numbers.byDesk", {u"\"13800\""_s, u"%13800%"_s}},
        {"numbers.holders", {u"\"13800\""_s}}, // the caller of an incoming call
    };
    for (const auto& [name, values] : statements) {
        const auto& all = qv::db::Statement::all();
        // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
        const char* const wanted = name;
        const auto it = std::find_if(all.begin(), all.end(), [wanted](const qv::db::Statement* st) {
            return std::strcmp(st->name(), wanted) == 0;
        });
        ASSERT_NE(it, all.end()) << name;
        QSqlQuery q = qv::db::run(db, u"explain query plan "_s + (*it)->sql(), values);
        QStringList plan;
        // The fourth column of a query plan row is its readable detail.
        while (q.next())
            plan << q.value(3).toString();
        const QString joined = plan.join(u'\n');
        // The index has to lead and the customers be fetched by id. A SCAN of S_CustomInfo would
        // mean reading the whole table for each look-up.
        EXPECT_TRUE(joined.contains(u"SCAN IX_CustomInfo_numbers VIRTUAL TABLE"_s)) << joined.toStdString();
        EXPECT_TRUE(joined.contains(u"SEARCH S_CustomInfo USING INTEGER PRIMARY KEY"_s)) << joined.toStdString();
        EXPECT_FALSE(joined.contains(u"SCAN S_CustomInfo"_s)) << joined.toStdString();
    }
}

TEST_F(NumberIndex, ADatabaseWithoutTheIndexGetsItAtTheUpgrade)
{
    auto db = dm->ADOConn();
    // The triggers go one by one, because they hang on the customer table and would outlive the
    // index table.
    for (const char* sql : {"drop trigger IX_CustomInfo_numbers_ai", "drop trigger IX_CustomInfo_numbers_ad",
                            "drop trigger IX_CustomInfo_numbers_au", "drop table IX_CustomInfo_numbers"})
        qv::db::run(db, QString::fromUtf8(sql));
    fill(); // rows written before the index existed
    const qv::schema::UpgradeResult r = qv::schema::upgradeDatabase(db, {});
    ASSERT_EQ(r.status, qv::schema::UpgradeResult::Status::Upgraded) << r.message.toStdString();
    EXPECT_TRUE(r.changes.contains(u"make substring index IX_CustomInfo_numbers"_s)) << r.changes.join(u'|').toStdString();
    expectSameAsScan();
    EXPECT_EQ(customersWithNumberContaining(db, NumberColumn::Mobile, u"0013900"_s), QList<int>({2}));
    EXPECT_TRUE(indexIsIntact());
    // a second start finds nothing to do
    EXPECT_EQ(qv::schema::upgradeDatabase(db, {}).status, qv::schema::UpgradeResult::Status::UpToDate);
}

// A database whose index holds the numbers only as written (an older program's) gets the
// joined digits at the upgrade, so a number in any grouping is found in the rows it had.
TEST_F(NumberIndex, AnIndexWithoutTheJoinedDigitsIsRemadeAtTheUpgrade)
{
    auto db = dm->ADOConn();
    qv::db::run(db, u"drop table IX_CustomInfo_numbers"_s);
    qv::db::run(db, u"CREATE VIRTUAL TABLE \"IX_CustomInfo_numbers\" USING fts5(\"mobileNo\", \"ContactTel\", "
                    u"tokenize = 'trigram')"_s);
    const int split = add(u"甲"_s, u"138 001 390 08"_s, QString(), QString());
    const int pairs = add(u"乙"_s, QString(), u"62 34 56 81"_s, QString());
    qv::db::run(db, u"insert into IX_CustomInfo_numbers (rowid, mobileNo, ContactTel) "
                    u"select CustomId, mobileNo, ContactTel from S_CustomInfo"_s);
    // Whatever the two rows above left waiting is thrown away, so their joined digits can come
    // only from the remade index, not from catching up.
    qv::db::run(db, u"delete from IX_CustomInfo_numbers_pending"_s);
    const qv::schema::UpgradeResult r = qv::schema::upgradeDatabase(db, {});
    ASSERT_EQ(r.status, qv::schema::UpgradeResult::Status::Upgraded) << r.message.toStdString();
    EXPECT_TRUE(r.changes.contains(u"make substring index IX_CustomInfo_numbers"_s)) << r.changes.join(u'|').toStdString();
    // 138 001 390 08 is stored with blanks, so the unbroken 13800139008 is no substring of it and
    // is found only through the joined digits.
    EXPECT_EQ(qv::numbers::customersHoldingNumber(db, u"13800139008"_s), QList<int>({split}));
    EXPECT_EQ(qv::numbers::customersHoldingNumber(db, u"62345681"_s), QList<int>({pairs}));
    // the rows written afterwards are caught up alike
    const int later = add(u"丙"_s, u"139.0013.90 09"_s, QString(), QString());
    EXPECT_EQ(qv::numbers::customersHoldingNumber(db, u"13900139009"_s), QList<int>({later}));
    EXPECT_TRUE(indexIsIntact());
}

} // namespace
