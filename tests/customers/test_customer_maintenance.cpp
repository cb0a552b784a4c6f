// The rules under the customer maintenance window: the five kinds of duplicates,
// the red marker's ids, and the carrier and area fills (one transaction each).
#include "CustomerMaintenance.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "../fixtures/CustomerGenerator.h"

#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

namespace {

// Stores a few chosen customers, runs a duplicate search or a carrier or area fill over them, and
// compares the returned ids or counts and the stored columns with fixed expectations. Rows go in
// through add and are read back by SQL through text, or through value where a Null has to be told
// from an empty string. The fills take the directory tree, loaded afresh by tree for each call,
// and a filter that is either default or narrowed to one directory.
class CustomerMaintenanceTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    int add(const QVariantMap& v)
    {
        // The copy lets nodeId be set last, so directory 1 wins even if the caller passed a
        // nodeId.
        QVariantMap m = v;
        m.insert(u"nodeId"_s, 1);
        return qvfixture::insertCustomer(db(), m);
    }
    QString text(int id, const QString& column) const
    {
        // The column name is joined into the statement because a placeholder can stand only for a
        // value. A Null comes back as an empty string here.
        return qv::db::scalar(db(), u"select "_s + column + u" from S_CustomInfo where CustomId = ?"_s, {id}).toString();
    }
    QVariant value(int id, const QString& column) const
    {
        return qv::db::scalar(db(), u"select "_s + column + u" from S_CustomInfo where CustomId = ?"_s, {id});
    }
    DirectoryTree tree() const { return loadDirectories(db()); }
};

TEST_F(CustomerMaintenanceTest, EachKindListsExactlyTheDuplicatedCustomersInItsOrder)
{
    const QVariant null;
    auto c = [&](QVariant name, QVariant mobile, QVariant tel, QVariant email) {
        return add({{u"CustomName"_s, name}, {u"mobileNo"_s, mobile}, {u"ContactTel"_s, tel}, {u"ContactEmail"_s, email}});
    };
    // Name and telephone joined without a separator give 张三123 for both customers, so comparing
    // joined text would list them as a name-and-telephone pair.
    const int zhang = c(u"张三"_s, u"13800000001"_s, u"123"_s, u"a@x.com"_s);
    const int zhang1 = c(u"张三1"_s, u"13800000001"_s, u"23"_s, u"A@X.com"_s); // e-mail differs only in case
    // The two empty customers agree in all four fields but are expected only under NameAndTel: an
    // empty string does not count as a duplicate in the four single-field kinds.
    const int empty1 = c(u""_s, u""_s, u""_s, u""_s);
    const int empty2 = c(u""_s, u""_s, u""_s, u""_s);
    // The shared telephone 555 makes these two duplicates by Tel, while their Null names keep them
    // out of NameAndTel and Name.
    const int nullName1 = c(null, null, u"555"_s, null);
    const int nullName2 = c(null, null, u"555"_s, null);
    const int wang1 = c(u"王五"_s, null, null, null);
    const int wang2 = c(u"王五"_s, u"13900000009"_s, null, null);
    const int zhao = c(u"赵六"_s, u"13900000009"_s, u"777"_s, u"z@x"_s);
    const int qian = c(u"钱七"_s, u"13000000000"_s, u"777"_s, u"z@x"_s);
    c(u"孙八"_s, u"13100000000"_s, u"888"_s, u"s@x"_s); // shares nothing

    struct Case {
        RepeatKind kind;
        QList<int> ids;
    };
    // The lists are compared in order. With these data, ordering by the shared value and ordering
    // by id give the same result, so the cases don't tell the two apart: 13800000001 gives zhang
    // and zhang1, then 13900000009 gives wang2 and zhao.
    const Case cases[] = {
        {RepeatKind::Mobile, {zhang, zhang1, wang2, zhao}},
        // "张三"+"123" and "张三1"+"23" are different pairs; two empty pairs match; a Null never
        {RepeatKind::NameAndTel, {empty1, empty2}},
        {RepeatKind::Name, {wang1, wang2}},
        {RepeatKind::Tel, {nullName1, nullName2, zhao, qian}},
        {RepeatKind::Email, {zhang, zhang1, zhao, qian}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.kind));
        EXPECT_EQ(repeatIds(db(), k.kind), k.ids);
    }
    EXPECT_EQ(duplicateMobileIds(db()), (QSet<int>{zhang, zhang1, wang2, zhao}));
}

TEST_F(CustomerMaintenanceTest, TheListOfGivenIdsKeepsWhatStays)
{
    const int a = add({{u"CustomName"_s, u"甲"_s}});
    add({{u"CustomName"_s, u"乙"_s}});
    const int c = add({{u"CustomName"_s, u"丙"_s}});
    // The ids are passed as c, a and expected back as a, c: the order comes from the appended
    // clause, not from the list.
    QSqlQuery q = qv::db::run(db(), idListStatement() + u" order by CustomId"_s, {idListParam({c, a})});
    QList<int> ids;
    while (q.next())
        ids.append(q.value(u"CustomId"_s).toInt());
    EXPECT_EQ(ids, (QList<int>{a, c}));
    EXPECT_EQ(idListParam({}), u"[]"_s);
}

TEST_F(CustomerMaintenanceTest, CarrierFillSkipsShortNumbersAndRowsAlreadyRight)
{
    struct Case {
        const char16_t* mobile;
        QVariant before;
        QString after;
    };
    // A leading +86 or 86 doesn't count towards the carrier, so +8613012345678 is judged by 130.
    // Eight characters are enough to be looked at, and a number with no known carrier gets 未知 in
    // place of what was stored.
    const Case cases[] = {
        {u"13912345678", QVariant(), u"移动"_s},
        {u"+8613012345678", u"未知"_s, u"联通"_s},
        {u"8618912345678", u"移动"_s, u"电信"_s},
        {u"139123", u"联通"_s, u"联通"_s},  // 6 characters: not looked at
        {u"", QVariant(), QString()},        // empty: not looked at
        {u"13512345678", u"移动"_s, u"移动"_s}, // already right
        {u"12345678", u"x"_s, u"未知"_s},
    };
    QList<int> ids;
    for (const Case& c : cases)
        ids.append(add({{u"mobileNo"_s, QString::fromUtf16(c.mobile)}, {u"MobileType"_s, c.before}}));
    // Four rows change: the first three and the last. The two short numbers and the row already
    // holding 移动 are not counted.
    EXPECT_EQ(fillCarriers(db(), CustomerFilter{}, tree()), 4);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(text(ids.at(i), u"MobileType"_s), cases[i].after) << i;
    // The loop's text comparison can't tell Null from an empty string, so this checks that the
    // skipped row was really left alone.
    EXPECT_TRUE(value(ids.at(4), u"MobileType"_s).isNull());
    EXPECT_EQ(fillCarriers(db(), CustomerFilter{}, tree()), 0); // all right now
}

TEST_F(CustomerMaintenanceTest, CarrierFillTouchesOnlyTheListedDirectory)
{
    const int dir = qvfixture::insertDirectory(db(), u"北区"_s);
    const int in = qvfixture::insertCustomer(db(), {{u"nodeId"_s, dir}, {u"mobileNo"_s, u"13912345678"_s}});
    // Same number and same missing carrier as the other customer, but in directory 1, so only the
    // directory can explain a difference.
    const int out = add({{u"mobileNo"_s, u"13912345678"_s}});
    CustomerFilter f;
    f.directory = dir;
    EXPECT_EQ(fillCarriers(db(), f, tree()), 1);
    EXPECT_EQ(text(in, u"MobileType"_s), u"移动"_s);
    EXPECT_TRUE(value(out, u"MobileType"_s).isNull());
}

TEST_F(CustomerMaintenanceTest, AFailingFillChangesNothing)
{
    const int a = add({{u"mobileNo"_s, u"13912345678"_s}});
    const int b = add({{u"mobileNo"_s, u"13012345678"_s}});
    // The id is written into the trigger because SQLite allows no bound parameters there.
    // Whichever row the fill reaches first, a must end up Null, which needs a rollback of the
    // whole fill.
    qv::db::run(db(), u"create trigger refuse before update of MobileType on S_CustomInfo when new.CustomId = "_s +
                          QString::number(b) + u" begin select raise(abort, 'refused'); end"_s);
    EXPECT_THROW(fillCarriers(db(), CustomerFilter{}, tree()), qv::db::DbError);
    EXPECT_TRUE(value(a, u"MobileType"_s).isNull());
    // A depth above 0 would mean the failed fill left its transaction open on the connection.
    EXPECT_EQ(qv::db::Transaction::depth(db()), 0);
}

TEST_F(CustomerMaintenanceTest, AreaFillAsksForElevenDigitNumbersWithoutAreaCode)
{
    // The two characters 05 don't count as an area code, so this row is still asked about and its
    // code replaced by 0571.
    const int fill = add({{u"mobileNo"_s, u"13912345678"_s}, {u"userDefField3"_s, u"05"_s}});
    const int hasCode = add({{u"mobileNo"_s, u"13912345679"_s}, {u"userDefField3"_s, u"0571"_s}});
    const int shortNo = add({{u"mobileNo"_s, u"1391234567"_s}});
    const int unknown = add({{u"mobileNo"_s, u"13000000000"_s}});
    QStringList asked;
    // Records each prefix asked for, which is the first seven digits of the number, and knows a
    // place for just one of them.
    const auto lookup = [&](const QString& prefix, MobilePlace& p) {
        asked.append(prefix);
        if (prefix != u"1391234"_s)
            return false;
        p = {u"浙江"_s, u"杭州"_s, u"310000"_s, u"0571"_s};
        return true;
    };
    // The result counts rows filled, not lookups made: two prefixes are asked for and one is
    // found. The ten-digit number and the row with 0571 never reach the lookup.
    EXPECT_EQ(fillAreas(db(), CustomerFilter{}, tree(), lookup), 1);
    EXPECT_EQ(asked, (QStringList{u"1391234"_s, u"1300000"_s}));
    EXPECT_EQ(text(fill, u"userDefField3"_s), u"0571"_s);
    EXPECT_EQ(text(fill, u"CustomCity"_s), u"杭州"_s);
    EXPECT_EQ(text(fill, u"CustomProvince"_s), u"浙江"_s);
    EXPECT_EQ(text(fill, u"postCode"_s), u"310000"_s);
    EXPECT_TRUE(value(hasCode, u"CustomCity"_s).isNull());
    EXPECT_TRUE(value(shortNo, u"CustomCity"_s).isNull());
    EXPECT_TRUE(value(unknown, u"CustomCity"_s).isNull());
    // the program has no number-origin data: nothing is found, nothing changes
    EXPECT_EQ(fillAreas(db(), CustomerFilter{}, tree(),
                        [](const QString& p, MobilePlace& place) {
                            // The strings are in the order of the place above: province, city,
                            // post code, area code. Only 1300000 is left to ask about, since the
                            // first fill stored 0571 for the other number.
                            QString a, b, c, d;
                            const bool found = DM_ADOConn->GetMobileWhere(p, a, b, c, d);
                            place = {a, b, c, d};
                            return found;
                        }),
              0);
}

} // namespace
