// The customer list's statements: every criterion of the query panel, the
// directory filter, the quick filters, the counts and the row markers.
#include "Clock.h"
#include "CustomerQuery.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "../fixtures/CustomerGenerator.h"

#include <QSqlQuery>
#include <set>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;
using Names = std::set<QString>;

namespace {

// Each test gets a fresh set of three directories and five customers under a fixed clock. The
// tests build a filter, let names() run the resulting statement on the database and compare the
// customer names, so they check what is listed and not the wording of the SQL.
class CustomerQueryTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The dates below are measured from this moment: AlarmDate 2026-01-01 lies 129 days back
        // and 2026-05-01 nine days, which puts them on different sides of a threshold of 60.
        // Moving the clock changes the expected sets.
        qv::Clock::setFixed(QDateTime(QDate(2026, 5, 10), QTime(10, 0)));
        const QSqlDatabase db = dm->ADOConn();
        dirA = qvfixture::insertDirectory(db, u"客户A组"_s);
        // VIP hangs below 客户A组 and 其他 stands apart, so a filter on dirA has to reach into dirB but
        // not into dirC.
        dirB = qvfixture::insertDirectory(db, u"VIP"_s, dirA);
        dirC = qvfixture::insertDirectory(db, u"其他"_s);
        using qvfixture::insertCustomer;
        // The values hold a quote, a percent sign and an underscore on purpose, so that a
        // statement that fails to escape them finds too much or breaks.
        insertCustomer(db, {{u"nodeId"_s, dirA}, {u"CustomName"_s, u"O'Brien张三"_s}, {u"mobileNo"_s, u"13800000001"_s},
                            {u"ContactTel"_s, u"0571-1111"_s}, {u"CustomCompany"_s, u"Acme 100%"_s},
                            {u"CompanyAddress"_s, u"中山路_1号"_s}, {u"CustomCity"_s, u"杭州"_s},
                            {u"customType"_s, u"零售"_s}, {u"ContactEmail"_s, u"a@x.com"_s},
                            {u"CustomPosition"_s, u"经理"_s}, {u"CustomWork"_s, u"小王"_s},
                            {u"CustomProvince"_s, u"浙江"_s}, {u"CustomNo"_s, u"C001"_s},
                            {u"CustomMemo"_s, u"vip 客户"_s}, {u"curDate"_s, u"2025-03-01 00:00:00"_s},
                            {u"userDefField1"_s, u"12345"_s}, {u"userDefField2"_s, u"m@msn"_s},
                            {u"CustomSex"_s, u"男"_s}, {u"MyField11"_s, u"价格"_s}, {u"StrDef3"_s, u"ww1"_s},
                            {u"AlarmDate"_s, u"2026-01-01 00:00:00"_s}, {u"endDate"_s, u"2026-05-10 00:00:00"_s}});
        // The near miss of the first customer: acme differs from Acme by case alone, and 中山路X1号
        // would match the address search "_1" if the underscore stood for any character.
        insertCustomer(db, {{u"nodeId"_s, dirB}, {u"CustomName"_s, u"李四"_s}, {u"mobileNo"_s, u"13900000002,13900000003"_s},
                            {u"ContactTel"_s, u"0571-2222"_s}, {u"CustomCompany"_s, u"acme"_s},
                            {u"CompanyAddress"_s, u"中山路X1号"_s}, {u"CustomCity"_s, u"O'Hare"_s},
                            {u"CustomMemo"_s, u"100% sure"_s}, {u"curDate"_s, u"2025-03-02 23:59:59"_s},
                            {u"CustomSex"_s, u"女"_s}, {u"CustomNo"_s, u"C_02"_s},
                            {u"AlarmDate"_s, u"2026-05-01 00:00:00"_s}, {u"endDate"_s, u"2026-05-09 00:00:00"_s}});
        // This customer's main directory is dirC, and MyDbField3 names dirA as a further one in
        // the form "id", with the quotes and the comma. C1002 would match "C_0" if the underscore
        // were a wildcard.
        insertCustomer(db, {{u"nodeId"_s, dirC}, {u"CustomName"_s, u"王五"_s}, {u"MyDbField3"_s, u"\"%1\","_s.arg(dirA)},
                            {u"curDate"_s, u"2025-03-03 00:00:00"_s}, {u"CustomNo"_s, u"C1002"_s},
                            {u"ContactEmail"_s, u"w@y.cn"_s}});
        insertCustomer(db, {{u"nodeId"_s, dirC}, {u"CustomName"_s, u"赵六"_s}, {u"MyDbField3"_s, u"\"%1\","_s.arg(dirB)}});
        // No directory has the id 999. Even the case without criteria expects four names, not
        // five, so a customer without an existing directory stays out of the list.
        insertCustomer(db, {{u"nodeId"_s, 999}, {u"CustomName"_s, u"无目录"_s}});
        // The tree is a snapshot of the directory table, so it is loaded after the last
        // insertDirectory call.
        tree = loadDirectories(db);
    }

    // Runs the statement with its bound parameters. The set drops order and duplicates, so these
    // tests say nothing about the sorting or about a customer listed twice.
    Names names(const CustomerFilter& f)
    {
        const SqlText s = listStatement(f, tree);
        QSqlQuery q = qv::db::run(dm->ADOConn(), s.sql, s.params);
        Names out;
        while (q.next())
            out.insert(q.value(u"CustomName"_s).toString());
        return out;
    }
    // Criteria alone: the directory of the filter keeps its default, so the search is not tied to
    // a branch.
    Names names(const CustomerCriteria& c)
    {
        CustomerFilter f;
        f.criteria = c;
        return names(f);
    }

    int dirA = 0, dirB = 0, dirC = 0;
    DirectoryTree tree;
};

const QString zs = u"O'Brien张三"_s;

TEST_F(CustomerQueryTest, EachCriterionFindsExactlyWhatItNames)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(CustomerCriteria&);
        Names expected;
    };
    // Several rows pin a boundary. The phone " 0001 " is found without its blanks. regTo
    // 2025-03-02 takes in 23:59:59 of that day but not 2025-03-03 00:00:00. 赵六 has no curDate and
    // drops out of both date searches. The email search ignores case, the company search does not.
    const Case cases[] = {
        {"none", [](CustomerCriteria&) {}, {zs, u"李四"_s, u"王五"_s, u"赵六"_s}},
        {"phone by mobile", [](CustomerCriteria& c) { c.phone = u" 0001 "_s; }, {zs}},
        {"phone by desk number", [](CustomerCriteria& c) { c.phone = u"0571-2"_s; }, {u"李四"_s}},
        {"company is case-sensitive", [](CustomerCriteria& c) { c.company = u"Acme"_s; }, {zs}},
        {"company with percent", [](CustomerCriteria& c) { c.company = u"100%"_s; }, {zs}},
        {"address underscore is literal", [](CustomerCriteria& c) { c.address = u"_1"_s; }, {zs}},
        {"city with a quote", [](CustomerCriteria& c) { c.city = u"O'Hare"_s; }, {u"李四"_s}},
        {"customer type", [](CustomerCriteria& c) { c.customType = u"零"_s; }, {zs}},
        {"email", [](CustomerCriteria& c) { c.email = u"@Y.CN"_s; }, {u"王五"_s}},
        {"position", [](CustomerCriteria& c) { c.position = u"经"_s; }, {zs}},
        {"salesman", [](CustomerCriteria& c) { c.salesman = u"王"_s; }, {zs}},
        {"province", [](CustomerCriteria& c) { c.province = u"浙"_s; }, {zs}},
        {"name with a quote", [](CustomerCriteria& c) { c.name = u"O'Brien"_s; }, {zs}},
        {"customer number underscore", [](CustomerCriteria& c) { c.customNo = u"C_0"_s; }, {u"李四"_s}},
        {"memo percent is literal", [](CustomerCriteria& c) { c.memo = u"%"_s; }, {u"李四"_s}},
        {"registered from", [](CustomerCriteria& c) { c.regFrom = QDate(2025, 3, 2); }, {u"李四"_s, u"王五"_s}},
        {"registered to, whole day", [](CustomerCriteria& c) { c.regTo = QDate(2025, 3, 2); }, {zs, u"李四"_s}},
        {"qq", [](CustomerCriteria& c) { c.qq = u"234"_s; }, {zs}},
        {"msn", [](CustomerCriteria& c) { c.msn = u"msn"_s; }, {zs}},
        {"sex is equal", [](CustomerCriteria& c) { c.sex = u"女"_s; }, {u"李四"_s}},
        {"customer concern", [](CustomerCriteria& c) { c.notice = u"价"_s; }, {zs}},
        {"web-shop id", [](CustomerCriteria& c) { c.wangwang = u"ww"_s; }, {zs}},
        {"backslash is literal", [](CustomerCriteria& c) { c.memo = u"\\"_s; }, {}},
        {"quote in a like box", [](CustomerCriteria& c) { c.address = u"'"_s; }, {}},
        {"directory name also in other directories", [](CustomerCriteria& c) { c.nodeName = u"客户A"_s; },
         {zs, u"王五"_s}},
        {"sub-directory name", [](CustomerCriteria& c) { c.nodeName = u"VIP"_s; }, {u"李四"_s, u"赵六"_s}},
        {"directory name is case-sensitive for other directories", [](CustomerCriteria& c) { c.nodeName = u"vip"_s; },
         {u"李四"_s}},
        {"combined city and sex", [](CustomerCriteria& c) { c.city = u"杭"_s; c.sex = u"男"_s; }, {zs}},
        {"combined that exclude each other", [](CustomerCriteria& c) { c.city = u"杭"_s; c.sex = u"女"_s; }, {}},
        {"combined phone and dates", [](CustomerCriteria& c) {
             // The two dates alone would leave O'Brien张三 and 李四; the phone then cuts this to 李四,
             // so the criteria are joined by AND.
             c.phone = u"139"_s;
             c.regFrom = QDate(2025, 3, 1);
             c.regTo = QDate(2025, 3, 2);
         }, {u"李四"_s}},
        {"exact mobile of an opener", [](CustomerCriteria& c) { c.mobileExact = u"13800000001"_s; }, {zs}},
    };
    for (const Case& k : cases) {
        // Fresh criteria for each case keep one row's setting from narrowing the next.
        CustomerCriteria c;
        k.set(c);
        EXPECT_EQ(names(c), k.expected) << k.what;
    }
}

TEST_F(CustomerQueryTest, DirectoryClickListsTheBranchAndItsOtherDirectoryNames)
{
    CustomerFilter f;
    f.directory = dirA;
    // B is below A; 王五 names A itself; 赵六 names only B
    EXPECT_EQ(names(f), (Names{zs, u"李四"_s, u"王五"_s}));
    f.directory = dirB;
    EXPECT_EQ(names(f), (Names{u"李四"_s, u"赵六"_s}));
    EXPECT_EQ(tree.withDescendants(dirA), (QList<int>{dirA, dirB}));
    // criteria and a directory together
    f.directory = dirA;
    // The branch of dirA holds three names, but 李四 is 女 and 王五 has no sex stored, so one remains.
    f.criteria.sex = u"男"_s;
    EXPECT_EQ(names(f), Names{zs});
}

TEST_F(CustomerQueryTest, QuickFiltersWorkOnTheCurrentListOrOnAll)
{
    CustomerFilter current;
    // The current list is 王五 and 赵六, neither with a mobile number. A filter on the shown list
    // therefore differs visibly from one on all customers: MultiNumberAll still finds 李四 in VIP,
    // MultiNumberShown finds nobody.
    current.directory = dirC;
    struct Case {
        QuickFilter q;
        int threshold;
        Names expected;
    };
    // With threshold 60 only the contact 129 days back is listed; with 5 the one nine days back
    // joins it. 王五 and 赵六 have no AlarmDate and are not listed as not contacted.
    const Case cases[] = {
        {QuickFilter::MultiNumberAll, 0, {u"李四"_s}},
        {QuickFilter::MultiNumberShown, 0, {}},
        {QuickFilter::HasMobile, 0, {}},
        {QuickFilter::HasEmail, 0, {u"王五"_s}},
        {QuickFilter::NotContactedAll, 60, {zs}},
        {QuickFilter::NotContactedAll, 5, {zs, u"李四"_s}},
        {QuickFilter::NotContactedShown, 5, {}},
        // ended yesterday: listed; ends today: not before tomorrow
        {QuickFilter::Expired, 0, {u"李四"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(withQuickFilter(current, c.q, c.threshold)), c.expected) << int(c.q) << " " << c.threshold;
    // The counts must agree with the lists of the same filters above: one expired, one not
    // contacted for 60 days.
    EXPECT_EQ(expiredCount(dm->ADOConn()), 1);
    EXPECT_EQ(notContactedCount(dm->ADOConn(), 60), 1);
}

TEST_F(CustomerQueryTest, CountsDirectoriesQuicklyAndFully)
{
    // The quick count goes by main directory alone. dirA has one customer of its own and two with
    // VIP below it; 王五, who merely names dirA in the other-directory list, is not in the total.
    const auto counts = quickCounts(dm->ADOConn(), tree);
    EXPECT_EQ(counts.value(dirA).own, 1);
    EXPECT_EQ(counts.value(dirA).total, 2);
    EXPECT_EQ(counts.value(dirB).total, 1);
    EXPECT_EQ(counts.value(dirC).own, 2);
    EXPECT_EQ(counts.value(1).total, 0);
    // The customer with nodeId 999 must not create an entry for a directory that does not exist.
    EXPECT_FALSE(counts.contains(999));
    // The full count adds the other-directory lists and so matches the directory click: 王五 makes
    // it 3 for dirA, 赵六 makes it 2 for dirB.
    EXPECT_EQ(fullCount(dm->ADOConn(), tree, dirA), 3);
    EXPECT_EQ(fullCount(dm->ADOConn(), tree, dirB), 2);
}

TEST_F(CustomerQueryTest, ThresholdIsAWholeNumberOrZero)
{
    const QSqlDatabase db = dm->ADOConn();
    EXPECT_EQ(readThreshold(db), 60);
    writeThreshold(db, 7);
    EXPECT_EQ(readThreshold(db), 7);
    for (const QString& bad : {u""_s, u"abc"_s, u"1.5"_s}) {
        // The text goes straight into the table because writeThreshold is given a number here and
        // could not store such values.
        qv::db::run(db, u"update S_ComSetup set userDefField1 = ?"_s, {bad});
        EXPECT_EQ(readThreshold(db), 0) << bad.toStdString();
    }
}

TEST_F(CustomerQueryTest, RowMarkersFollowTheClock)
{
    const QDateTime now = qv::Clock::now();
    EXPECT_FALSE(isNotContacted(u"2026-01-01 00:00:00"_s, 0, now)); // threshold 0: never green
    EXPECT_TRUE(isNotContacted(u"2026-01-01 00:00:00"_s, 60, now));
    // From 2026-03-11 to 2026-05-10 are 60 days, and at 10:00 ten hours more. It still does not
    // count, so whole days are compared; one day earlier makes 61 and does.
    EXPECT_FALSE(isNotContacted(u"2026-03-11 00:00:00"_s, 60, now)); // exactly 60 days
    EXPECT_TRUE(isNotContacted(u"2026-03-10 00:00:00"_s, 60, now));
    EXPECT_FALSE(isNotContacted(QVariant(), 60, now));
    // The row marker is stricter than the quick filter: the first customer ends on this same day,
    // yet QuickFilter::Expired leaves that customer out until tomorrow.
    EXPECT_TRUE(isExpired(u"2026-05-10 00:00:00"_s, now)); // ends today: blue during the day
    EXPECT_FALSE(isExpired(u"2026-05-11 00:00:00"_s, now));
    EXPECT_FALSE(isExpired(QVariant(), now));
    EXPECT_TRUE(isCalledToday(u"2026-05-10 08:30:00"_s, now.date()));
    // Hardly ten hours before now, but on another date: the calendar day decides, not the elapsed
    // time.
    EXPECT_FALSE(isCalledToday(u"2026-05-09 23:59:59"_s, now.date()));
    // Each known id gives its name and a slash; 77 has no directory and is skipped.
    EXPECT_EQ(otherDirectoryNames(u"\"%1\",\"%2\",\"77\","_s.arg(dirA).arg(dirC), tree), u"客户A组/其他/"_s);
}

TEST_F(CustomerQueryTest, LogsTheScreenPopCall)
{
    logIncomingCall(dm->ADOConn(), 3, u"13800000001"_s, u"手机来电"_s, qv::Clock::now());
    QSqlQuery q = qv::db::run(dm->ADOConn(), u"select customId, userDefField1, userDefField2, userDefField10 from s_telRecord"_s);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    EXPECT_EQ(q.value(2).toString(), u"手机来电"_s);
    EXPECT_EQ(q.value(3).toString(), u"2026-05-10 10:00:00"_s);
}

TEST_F(CustomerQueryTest, UserFieldCaptionsComeFromTheTable)
{
    qv::db::run(dm->ADOConn(), u"update S_MyField set MyFieldShow = ?, IsShow = 0 where MyFieldName = 'MyField2'"_s, {u"车型"_s});
    const auto caps = userFieldCaptions(dm->ADOConn());
    // The size is asserted first because at() below needs those entries. MyField2 stands at index
    // 1.
    ASSERT_EQ(caps.size(), 9);
    EXPECT_EQ(caps.at(1).caption, u"车型"_s);
    EXPECT_FALSE(caps.at(1).show);
    EXPECT_TRUE(caps.at(0).show);
}

} // namespace
