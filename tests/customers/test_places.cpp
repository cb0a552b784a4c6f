// Carrier, city.xml both ways, default place, other-directory names and the save's hand-over of calls and SMS.
#include "CustomerPlaces.h"
#include "DatabaseTest.h"
#include "Db.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>

using namespace Qt::StringLiterals;
using namespace qv::customers;

namespace {

// Checks the helpers that fill in a customer's place and carrier, and what a save does with
// records from before the customer existed. Typed area codes and city names are first turned into
// keys, the keys find a row of the city table, and the row is compared with the form to decide
// which fields to take or ask about. Most tests here need only values or the shipped city file;
// those of the PlaceFiles fixture write small files or rows of their own.
TEST(Carrier, ByPrefixWithAndWithoutCountryCode)
{
    struct Case {
        QString number, carrier;
        bool question;
    };
    // The carrier is found through a country code, hyphens and blanks, while the question is due
    // for a filled number that is not exactly eleven digits. An unknown prefix such as 177 raises
    // no question, and neither does an empty number.
    const std::vector<Case> cases = {
        {u"13800138000"_s, u"移动"_s, false},   {u"+8613800138000"_s, u"移动"_s, true},
        {u"8613800138000"_s, u"移动"_s, true},  {u"18612345678"_s, u"联通"_s, false},
        {u"+8618612345678"_s, u"联通"_s, true}, {u"13312345678"_s, u"电信"_s, false},
        {u"8618912345678"_s, u"电信"_s, true},  {u"17712345678"_s, u"未知"_s, false},
        {u"138-0013-8000"_s, u"移动"_s, true},  {u"138 0013 8000"_s, u"移动"_s, true},
        {QString(), u"未知"_s, false},          {u"1380013800"_s, u"移动"_s, true},
        {u"1380013800a"_s, u"移动"_s, true},    {u" 13800138000"_s, u"移动"_s, true}, // " 13" occurs in the list text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(carrierOfMobile(c.number), c.carrier) << c.number.toStdString();
        EXPECT_EQ(needsElevenDigitQuestion(c.number), c.question) << c.number.toStdString();
    }
}

CityTable shippedCities()
{
    return CityTable::load(QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/city.xml"_s);
}

TEST(CityFile, WellFormedUniqueAndKnownSamples)
{
    QFile f(QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/city.xml"_s);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    const CityTable t = shippedCities();
    ASSERT_GT(t.rows().size(), 330);
    QSet<QString> cities;
    for (const auto& r : t.rows()) {
        // Looking up by city name gives one row, so a city listed twice would hide its second row.
        EXPECT_FALSE(cities.contains(r.city)) << r.city.toStdString();
        cities.insert(r.city);
        // A zero and two or three more digits, as in 010 or 0755.
        EXPECT_TRUE(r.areaCode.startsWith(u'0') && r.areaCode.size() >= 3 && r.areaCode.size() <= 4) << r.city.toStdString();
        EXPECT_EQ(r.postCode.size(), 6) << r.city.toStdString();
        EXPECT_FALSE(r.province.isEmpty());
        // Names are kept without this ending, and cityKey has to bring typed names to the same
        // form.
        EXPECT_FALSE(r.city.endsWith(u'市'));
    }
}

TEST(CityFile, AreaCodeToCityAndBack)
{
    const CityTable t = shippedCities();
    struct Case {
        QString typedCode, city, province, postCode;
    };
    const std::vector<Case> cases = {
        {u"010"_s, u"北京"_s, u"北京"_s, u"100000"_s},     {u"021"_s, u"上海"_s, u"上海"_s, u"200000"_s},
        {u"020"_s, u"广州"_s, u"广东"_s, u"510000"_s},     {u"0755"_s, u"深圳"_s, u"广东"_s, u"518000"_s},
        {u" 0571 "_s, u"杭州"_s, u"浙江"_s, u"310000"_s},  {u"0-755"_s, u"深圳"_s, u"广东"_s, u"518000"_s},
        {u"0 2 8"_s, u"成都"_s, u"四川"_s, u"610000"_s},
        // autonomous prefectures, leagues and regions count as prefecture-level cities
        {u"0433"_s, u"延边"_s, u"吉林"_s, u"133000"_s},    {u"0482"_s, u"兴安盟"_s, u"内蒙古"_s, u"137400"_s},
        {u"0998"_s, u"喀什"_s, u"新疆"_s, u"844000"_s},    {u"0691"_s, u"西双版纳"_s, u"云南"_s, u"666100"_s},
    };
    for (const auto& c : cases) {
        // The key drops blanks and hyphens, so "0 2 8" finds 028 and "0-755" finds 0755.
        const auto row = t.byAreaCode(areaCodeKey(c.typedCode));
        ASSERT_TRUE(row) << c.typedCode.toStdString();
        EXPECT_EQ(row->city, c.city);
        EXPECT_EQ(row->province, c.province);
        EXPECT_EQ(row->postCode, c.postCode);
        // The way back starts from the name with its ending: 杭州市 must find the row 杭州, whose code
        // is again 0571.
        const auto back = t.byCity(cityKey(c.city + u"市"_s));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->areaCode, areaCodeKey(c.typedCode));
    }
    EXPECT_FALSE(t.byAreaCode(areaCodeKey(u"0000"_s)));
    EXPECT_FALSE(t.byAreaCode(areaCodeKey(u""_s)));
    EXPECT_FALSE(t.byCity(cityKey(u"  "_s)));
    // a shared area code gives the first city of the file
    EXPECT_EQ(t.byAreaCode(u"024"_s)->city, u"沈阳"_s);
}

// A missing file or a different root gives an empty table, while XML that is not well formed
// throws. An unknown element beside the areas is passed over, and an area without province and
// post code is still read.
TEST(CityFile, MissingOtherRootAndBrokenFile)
{
    EXPECT_TRUE(CityTable::load(u"/nonexistent/city.xml"_s).isEmpty());
    EXPECT_TRUE(CityTable::fromXml("<other><Area><城市>北京</城市></Area></other>").isEmpty());
    EXPECT_THROW(CityTable::fromXml("<全国地级市><Area><城市>北京</Area>"), PlaceFileError);
    const auto t = CityTable::fromXml(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><全国地级市><x/><Area><城市>甲</城市><区号>0999</区号></Area></全国地级市>"_s.toUtf8());
    ASSERT_EQ(t.rows().size(), 1);
    EXPECT_EQ(t.byAreaCode(u"0999"_s)->city, u"甲"_s);
}

TEST(PlaceDecisions, EmptyTakesDifferentAsksEqualKeeps)
{
    const CityRow gz{u"广州"_s, u"020"_s, u"广东"_s, u"510000"_s};
    // The form's values stand in the order area code, city, province, post code. The empty area
    // code is taken, 广东 equals the row's once its blanks are trimmed and gives no decision, and
    // 510600 against 510000 asks. The city gives none either, being what the lookup started from.
    const auto d = decisionsForCity(u"广州"_s, gz, {QString(), QString(), u" 广东 "_s, u"510600"_s});
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(d[0].field, u"userDefField3"_s);
    EXPECT_EQ(d[0].action, PlaceDecision::Take);
    EXPECT_EQ(d[1].field, u"postCode"_s);
    EXPECT_EQ(d[1].action, PlaceDecision::Ask);
    EXPECT_EQ(d[1].question, u"广州的邮政编码从系统中读取的是：510000\n\r您填写的是：510600\n\r使用系统读取的吗？"_s);
    // From the area code, the differing city is asked about, the empty province is taken and the
    // equal post code gives no decision.
    const auto a = decisionsForAreaCode(u"020"_s, gz, {u"020"_s, u"佛山"_s, QString(), u"510000"_s});
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].field, u"CustomCity"_s);
    EXPECT_EQ(a[0].question, u"区号020所属的城市从系统中读取的是：广州\n\r您填写的是：佛山\n\r使用系统读取的吗？"_s);
    EXPECT_EQ(a[1].field, u"CustomProvince"_s);
    EXPECT_EQ(a[1].action, PlaceDecision::Take);
}

// No place comes back with or without the second argument, so the result has to be tested before
// use.
TEST(PlaceFromMobile, NumberOriginAnswersNotFound)
{
    EXPECT_FALSE(placeFromMobile(u"13800138000"_s, QString()));
    EXPECT_FALSE(placeFromMobile(u"13800138000"_s, u"020"_s));
}

class PlaceFiles : public qvtest::DatabaseTest {};

TEST_F(PlaceFiles, DefaultAreaFirstNodeOnly)
{
    EXPECT_FALSE(readDefaultArea(path(u"DefaultArea.xml"_s)));
    // The text is written as UTF-8 bytes, so the encoding named in its declaration is changed to
    // match; otherwise the Chinese element names would be read wrongly.
    writeFile(u"DefaultArea.xml"_s, u"<?xml version=\"1.0\" encoding=\"GB2312\"?><默认地区设置><MyNode><城市>深圳</城市><省份>广东</省份><区号>0755</区号><邮编>518000</邮编><地址>福田路1号</地址><县区>福田</县区></MyNode><MyNode><城市>x</城市></MyNode></默认地区设置>"_s.toUtf8().replace("GB2312", "UTF-8"));
    const auto p = readDefaultArea(path(u"DefaultArea.xml"_s));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->city, u"深圳"_s);
    EXPECT_EQ(p->region, u"福田"_s);
    EXPECT_EQ(p->address, u"福田路1号"_s);
    // A MyNode under another root does not count.
    writeFile(u"DefaultArea.xml"_s, "<other><MyNode/></other>");
    EXPECT_FALSE(readDefaultArea(path(u"DefaultArea.xml"_s)));
}

TEST_F(PlaceFiles, BelongNamesAndDefaultNode)
{
    const QHash<int, QString> names{{3, u"老客户"_s}, {12, u"批发"_s}};
    // Id 99 has no name and is left out without an empty place between the separators.
    EXPECT_EQ(belongNames(u"\"3\",\"99\",\"12\","_s, names), u"老客户//批发"_s);
    EXPECT_EQ(belongNames(QString(), names), QString());
    EXPECT_EQ(readDefaultNode(path(u"nodeid.ini"_s)), -1);
    writeFile(u"nodeid.ini"_s, "12\r\n");
    EXPECT_EQ(readDefaultNode(path(u"nodeid.ini"_s)), 12);
    writeFile(u"nodeid.ini"_s, "abc\r\n");
    // Text that is no number gives -1, the same answer as a missing file.
    EXPECT_EQ(readDefaultNode(path(u"nodeid.ini"_s)), -1);
}

TEST_F(PlaceFiles, SaveHandsEarlierCallsAndSmsToTheCustomer)
{
    auto db = dm->ADOConn();
    // Only the first two calls qualify: one by its mobile, one by its desk number. The third has
    // another mobile, and the fourth has the right one but already belongs to customer 5.
    qv::db::run(db, u"insert into s_telRecord (customId, userDefField4, userDefField5) values (-1, '', '13800138000'), (-1, '88776655', ''), (-1, '', '13900000000'), (5, '', '13800138000')"_s);
    qv::db::run(db, u"insert into receive_Sms (MobileNo, sms_content) values ('13800138000', 'a'), ('13900000000', 'b')"_s);
    EarlierRecords r;
    r.customId = 42;
    // The blanks around the mobile, the area code before the desk number and the apostrophes must
    // neither prevent a match nor break a statement.
    r.mobile = u" 13800138000 "_s;
    r.deskNumber = u"020-88776655'"_s;
    r.directoryName = u"默认'目录"_s;
    r.customName = u"张三"_s;
    // Two calls and one SMS make three; an SMS is handed over by getting the directory name.
    EXPECT_EQ(giveEarlierRecordsToCustomer(db, r), 3);
    EXPECT_EQ(qv::db::scalar(db, u"select count(*) from s_telRecord where customId = 42"_s).toInt(), 2);
    EXPECT_EQ(qv::db::scalar(db, u"select nodeName from receive_Sms where MobileNo = '13800138000'"_s).toString(), u"默认'目录"_s);
    EXPECT_TRUE(qv::db::scalar(db, u"select nodeName from receive_Sms where MobileNo = '13900000000'"_s).toString().isEmpty());
}

} // namespace
