// The number grab's rules: the numbers found in a text, the chooser's list and the
// look-up of a grabbed number among the customers.
#include "DatabaseTest.h"
#include "NumberGrabRules.h"

#include "Db.h"

using namespace Qt::StringLiterals;
using namespace qv::tel;

namespace {

// The table is loaded on the first call and then shared by the cases, so the shipped file is read
// once per run. Callers get a reference to it and must not expect a fresh copy.
const qv::CityTable& cities()
{
    static const qv::CityTable t = qv::CityTable::load(QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/city.xml"_s);
    return t;
}

// A mobile has an empty area code. Expected rows are built in the order kind, area code, number.
GrabbedNumber mobile(const QString& n) { return {mobileKind(), QString(), n}; }
GrabbedNumber landline(const QString& code, const QString& n) { return {landlineKind(), code, n}; }

} // namespace

// Each row pins one rule of the scan. A run of digits is judged by its length and start:
// 057187654321 has 12 digits and the known code 0571, so it splits into 0571 and 87654321, while
// 0992 is not in the table and the same shape gives nothing. A known code is remembered for later
// landlines of the same text until another known code replaces it.
TEST(NumberGrabRules, NumbersOfAText)
{
    // An empty table would let the rows with unknown codes pass for the wrong reason, so the test
    // stops here.
    ASSERT_FALSE(cities().isEmpty());
    const struct {
        const char* name;
        QString text;
        QList<GrabbedNumber> rows;
    } cases[] = {
        {"area code, then later an eight-digit number", u"上海 021 联系我们：请拨 62345678 转人工"_s,
         {landline(u"021"_s, u"62345678"_s)}},
        {"landline without a code", u"电话 8765432"_s, {landline({}, u"8765432"_s)}},
        {"QQ: and nine digits", u"QQ:123456789 more"_s, {}},
        {"qq号 and eight digits", u"qq号 12345678"_s, {}},
        {"QQ account beside a mobile", u"Qq：12345678，手机13912345678"_s, {mobile(u"13912345678"_s)}},
        {"the same mobile twice", u"13800138000 / 13800138000"_s,
         {mobile(u"13800138000"_s), mobile(u"13800138000"_s)}},
        {"11 digits from 0, both prefixes unknown", u"09921234567 06001234567"_s, {}},
        {"11 digits from 0, known 3-digit code", u"02162345678"_s, {landline(u"021"_s, u"62345678"_s)}},
        {"11 digits from 0, known 4-digit code", u"05718765432"_s, {landline(u"0571"_s, u"8765432"_s)}},
        {"12 digits with a known 4-digit code", u"057187654321"_s, {landline(u"0571"_s, u"87654321"_s)}},
        {"12 digits with an unknown 4-digit code", u"099287654321"_s, {}},
        {"9 and 10 digits", u"123456789 2345678901"_s, {}},
        {"unknown area code is no code", u"0992 62345678"_s, {landline({}, u"62345678"_s)}},
        {"a code, a mobile, then a landline keeps the code", u"0571-13912345678, 87654321"_s,
         {mobile(u"13912345678"_s), landline(u"0571"_s, u"87654321"_s)}},
        {"a later code replaces the earlier", u"010 62345678 021 52345678"_s,
         {landline(u"010"_s, u"62345678"_s), landline(u"021"_s, u"52345678"_s)}},
        {"a split code carries on", u"02162345678 52345678"_s,
         {landline(u"021"_s, u"62345678"_s), landline(u"021"_s, u"52345678"_s)}},
        {"landline from 1 or 9 is no landline", u"12345678 92345678"_s, {}},
        {"mobile from 12 is no mobile", u"12345678901"_s, {}},
        {"full-width digits are no digits", u"１３９１２３４５６７８"_s, {}},
    };
    // EXPECT lets the remaining rows run after a failure, and the trace names the row that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findNumbers(c.text, cities()), c.rows);
    }
}

// The third row has the same number as the first but code 010 instead of 021, and it is dropped:
// duplicates are judged by the number, not by the code. The order of the text is kept.
TEST(NumberGrabRules, ChooserListKeepsTheFirstOccurrence)
{
    const QList<GrabbedNumber> rows{landline(u"021"_s, u"62345678"_s), mobile(u"13800138000"_s),
                                    landline(u"010"_s, u"62345678"_s), mobile(u"13800138000"_s)};
    EXPECT_EQ(distinctNumbers(rows), (QList<GrabbedNumber>{rows[0], rows[1]}));
    EXPECT_TRUE(distinctNumbers({}).isEmpty());
}

class NumberGrabLookUp : public qvtest::DatabaseTest {
protected:
    // Inserts a customer into the class with the lowest id and returns the new row's id, which the
    // tests compare with the ids the look-up finds.
    int add(const QString& mobileNo, const QString& tel)
    {
        return qv::db::run(dm->ADOConn(),
                           u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, ContactTel) "
                           u"values ((select min(ClassId) from S_ClassType), 'x', ?, ?)"_s,
                           {mobileNo, tel})
            .lastInsertId()
            .toInt();
    }
};

// A mobile must equal the mobile field or stand somewhere in the desk field; a landline is sought
// in the desk field. The customer with the number in both fields is listed once.
TEST_F(NumberGrabLookUp, MobileByItsFieldOrInTheDeskField)
{
    const int byMobile = add(u"13800138000"_s, {});
    const int inDesk = add({}, u"021-62345678, 13800138000"_s);
    const int both = add(u"13800138000"_s, u"13800138000"_s);
    add(u"138001380001"_s, {}); // holds it, but is not equal to it
    const int landlineInDesk = add({}, u"021-62345678"_s);
    add(u"62345678"_s, {}); // a landline in the mobile field is not looked at

    EXPECT_EQ(customersWithGrabbedNumber(dm->ADOConn(), mobile(u"13800138000"_s)),
              (QList<int>{byMobile, inDesk, both}));
    EXPECT_EQ(customersWithGrabbedNumber(dm->ADOConn(), landline(u"021"_s, u"62345678"_s)),
              (QList<int>{inDesk, landlineInDesk}));
    EXPECT_TRUE(customersWithGrabbedNumber(dm->ADOConn(), mobile(u"13900000000"_s)).isEmpty());
}

TEST_F(NumberGrabLookUp, NumberIsABoundValue)
{
    // This customer gives both look-ups a row they could match wrongly.
    add(u"13800138000"_s, u"62345678"_s);
    // a text with quotes and LIKE signs finds nothing and breaks nothing
    EXPECT_TRUE(customersWithGrabbedNumber(dm->ADOConn(), mobile(u"1' or '1'='1"_s)).isEmpty());
    // As a LIKE wildcard, % would match the desk number above; as plain text it matches nothing.
    EXPECT_TRUE(customersWithGrabbedNumber(dm->ADOConn(), landline({}, u"%"_s)).isEmpty());
}
