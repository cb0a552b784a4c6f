// The rules below the customer list's actions: the number-splitting rule, the
// group-SMS staging, the batch-dial list, the split of multi-number customers, the
// phone-book packet, the mobile-number list and the sales and contact text.
#include "DatabaseTest.h"
#include "Db.h"
#include "GridKit.h"
#include "ListActions.h"
#include "UserSettings.h"
#include "../fixtures/CustomerGenerator.h"

#include <QFile>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

namespace {

// Decodes the whole file in one go. A file that can't be opened gives an empty string, so the
// failure shows up in the caller's comparison.
QString readGb18030(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder dec("GB18030");
    return dec.decode(f.readAll());
}

class ListActionsTest : public qvtest::DatabaseTest {
protected:
    // The base class goes first because the connection and the directory insert depend on it. The
    // two formats are pinned because expected texts below contain dates and times such as 2026-5-2
    // 9:30:00, which would otherwise follow the machine's regional settings.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::setRegionalShortDateFormat(u"yyyy-M-d"_s);
        qv::setRegionalTimeFormat(u"H:mm:ss"_s);
        db = dm->ADOConn();
        dir = qvfixture::insertDirectory(db, u"批发"_s);
    }
    // Inserts a customer and returns the new id. A row that doesn't name its own nodeId is filed
    // in the fixture's directory; a test passes nodeId itself to place a customer elsewhere.
    int customer(const QVariantMap& values)
    {
        QVariantMap v = values;
        if (!v.contains(u"nodeId"_s))
            v.insert(u"nodeId"_s, dir);
        return qvfixture::insertCustomer(db, v);
    }
    QSqlDatabase db;
    int dir = 0;
};

TEST(SplitMobileNumbers, FollowsTheRule)
{
    struct Case {
        QString text, main;
        QStringList extras;
    } cases[] = {
        // a mobile after a desk number: the mobile is the main number
        {u"0571-88886666 13900000001"_s, u"13900000001"_s, {u"057188886666"_s}},
        // three mobiles: the first is main, the others extras, in order
        {u"13800000001,13900000002,13700000003"_s, u"13800000001"_s, {u"13900000002"_s, u"13700000003"_s}},
        // brackets of both widths and hyphens go before the runs are read
        {u"（0571）8888-6666，13612345678"_s, u"13612345678"_s, {u"057188886666"_s}},
        // no mobile among the runs: the first run
        {u"0571-88886666 / 010-66667777"_s, u"057188886666"_s, {u"01066667777"_s}},
        // 13 characters or fewer: only digits, "#", "*" and ","
        {u" 138-0000 0001 "_s, u"13800000001"_s, {}},
        {u"8888#12*3,4"_s, u"8888#12*3,4"_s, {}},
        // a letter is never dropped to leave another number: the text stays, and the dialer refuses it
        {u"1380000000x"_s, u"1380000000x"_s, {}},
        {u" 138-0000 000X "_s, u"138-0000 000X"_s, {}},
        {u"138-0000-000x0"_s, u"138-0000-000x0"_s, {}},
        {u"13800000001/139abc00002"_s, u"13800000001"_s, {u"139abc00002"_s}},
        // longer texts: grouped numbers are whole numbers, the country code comes off
        {u"+86 138 0000 0001"_s, u"13800000001"_s, {}},
        {u"0086-138-0000-0001"_s, u"13800000001"_s, {}},
        {u"138 0000 0001 139 0000 0002"_s, u"13800000001"_s, {u"13900000002"_s}},
        // no run over 6 digits: the whole text unchanged
        {u"ext 123456 and 654321"_s, u"ext 123456 and 654321"_s, {}},
    };
    // The input text is streamed into both expectations, so a failing row of the table can be told
    // from its neighbours.
    for (const Case& c : cases) {
        const SplitNumbers n = splitMobileNumbers(c.text);
        EXPECT_EQ(n.main, c.main) << c.text.toStdString();
        EXPECT_EQ(n.extras, c.extras) << c.text.toStdString();
    }
}

// The ids are passed as c, b, a and the staged rows are read back in insertion order, so the
// expected list c, a shows that staging follows the caller's order and not the customer id.
// Customer b, whose number is three blanks, is counted as skipped and not staged.
TEST_F(ListActionsTest, GroupSmsStagesChosenCustomersWithNicknamePointsAndDirectory)
{
    const int a = customer({{u"CustomName"_s, u"张三"_s}, {u"mobileNo"_s, u"13800000001"_s},
                            {u"MyField10"_s, u"小张"_s}, {u"NowPoint"_s, 12.5}, {u"CustomSex"_s, u"男"_s}});
    const int b = customer({{u"CustomName"_s, u"无手机"_s}, {u"mobileNo"_s, u"   "_s}});
    const int c = customer({{u"CustomName"_s, u"李四"_s}, {u"mobileNo"_s, u"13900000002,13900000003"_s}});
    // another customer of the same number in another directory does not lend its name
    customer({{u"CustomName"_s, u"同号"_s}, {u"mobileNo"_s, u"13800000001"_s}, {u"nodeId"_s, 1}});
    // A leftover row from an earlier staging. The whole table is compared below, so the test fails
    // unless staging empties it first.
    qv::db::run(db, u"insert into Temp_Ready_sms (MobileNo) values ('old')"_s);

    const StagingCount n = stageGroupSms(db, {c, b, a});
    EXPECT_EQ(n.staged, 2);
    EXPECT_EQ(n.skipped, 1);
    QSqlQuery q = qv::db::run(db, u"select MobileNo, CustomName, StrDef1, StrDef2, NodeName, CustomSex "
                                  u"from Temp_Ready_sms order by TempReadySmsID"_s);
    QStringList rows;
    while (q.next())
        rows.append(QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString(), q.value(5).toString()}
                        .join(u'|'));
    // A text with two numbers is staged whole, not split. Points are written with two decimals,
    // 12.5 as 12.50 and missing points as 0.00, while a missing nickname or sex stays empty.
    EXPECT_EQ(rows, (QStringList{u"13900000002,13900000003|李四||0.00|批发|"_s, u"13800000001|张三|小张|12.50|批发|男"_s}));
}

// Four customers cover the counters: b has no number and is skipped, a was last traced today, c
// yesterday, and e nine days earlier, which counts as neither. The three extra rows are one from
// a, who has two numbers, and two from e, who has three.
TEST_F(ListActionsTest, BatchDialListCountsSkippedTodayYesterdayAndExtraRows)
{
    // The day is passed in, so the today and yesterday counts don't depend on when the test runs.
    const QDate today(2026, 5, 10);
    const int a = customer({{u"CustomName"_s, u"甲"_s}, {u"mobileNo"_s, u"0571-88886666 13900000001"_s},
                            {u"CompanyAddress"_s, u"路1号"_s}, {u"LastTraceDate"_s, u"2026-05-10 08:00:00"_s}});
    const int b = customer({{u"CustomName"_s, u"乙"_s}, {u"mobileNo"_s, u""_s}});
    const int c = customer({{u"CustomName"_s, u"丙"_s}, {u"mobileNo"_s, u"13800000002"_s},
                            {u"LastTraceDate"_s, u"2026-05-09 23:00:00"_s}});
    const int e = customer({{u"CustomName"_s, u"丁"_s}, {u"mobileNo"_s, u"13800000003,13800000004,13800000005"_s},
                            {u"LastTraceDate"_s, u"2026-05-01 23:00:00"_s}});
    const DialList l = batchDialList(db, {a, b, c, e}, today);
    EXPECT_EQ(l.skipped, 1);
    EXPECT_EQ(l.today, 1);
    EXPECT_EQ(l.yesterday, 1);
    EXPECT_EQ(l.extraRows, 3);
    QStringList shown;
    for (const auto& r : l.rows)
        shown.append(r.customName + u'|' + r.mobileNo + u'|' + r.companyAddress + u'|' + QString::number(r.customId));
    // A customer's further numbers follow directly after the main row, with the suffix (*1), (*2)
    // on the name and the same customer id. The address stands on the main row alone: 路1号 is
    // missing from a's second row.
    EXPECT_EQ(shown, (QStringList{u"甲|13900000001|路1号|%1"_s.arg(a), u"甲(*1)|057188886666||%1"_s.arg(a),
                                  u"丙|13800000002||%1"_s.arg(c), u"丁|13800000003||%1"_s.arg(e),
                                  u"丁(*1)|13800000004||%1"_s.arg(e), u"丁(*2)|13800000005||%1"_s.arg(e)}));
}

// Splitting the three-number customer keeps the old row for the first number and inserts two
// copies for the others, which gives one split and two added. The single-number customer goes in
// with it to show that it is left alone.
TEST_F(ListActionsTest, SplitMakesOneCustomerPerNumberCopyingStoredValues)
{
    // The values are picked for their edge cases: a quote in the name, blanks around the number
    // list and the city, a company of blanks alone, fractional amounts that must survive the copy,
    // and a RemainMoney that the copies must not inherit.
    const int a = customer({{u"CustomName"_s, u"O'Neil"_s}, {u"mobileNo"_s, u" 13800000001,13900000002,13700000003 "_s},
                            {u"CustomMemo"_s, u"老客户"_s}, {u"curDate"_s, u"2024-03-05 10:20:30"_s},
                            {u"CustomBirth"_s, u"1990-01-02 00:00:00"_s}, {u"fee"_s, 1234.56},
                            {u"NowPoint"_s, 12.5}, {u"totalPoint"_s, 99.25}, {u"CustomCity"_s, u"  杭州 "_s},
                            {u"CustomCompany"_s, u"   "_s}, {u"RemainMoney"_s, 50.0}});
    const int single = customer({{u"CustomName"_s, u"单号"_s}, {u"mobileNo"_s, u"13600000000"_s}});
    EXPECT_EQ(multiNumberCount(db, {a, single}), 1);
    const SplitCount n = splitMultiNumberCustomers(db, {a, single});
    EXPECT_EQ(n.split, 1);
    EXPECT_EQ(n.added, 2);
    // Ordering by id puts the original before its copies, which the comparison of the mobile
    // numbers after the loop relies on. The doubled quote is how SQL writes the single one in
    // O'Neil.
    QSqlQuery q = qv::db::run(db, u"select CustomId, CustomName, mobileNo, CustomMemo, curDate, CustomBirth, fee, "
                                  u"NowPoint, totalPoint, CustomCity, CustomCompany, nodeId, RemainMoney "
                                  u"from S_CustomInfo where CustomName like 'O''Neil%' order by CustomId"_s);
    QStringList mobiles;
    while (q.next()) {
        mobiles.append(q.value(2).toString());
        EXPECT_EQ(q.value(1).toString(), u"O'Neil(*)"_s);
        // The memo keeps its old text and gains the full number list without the surrounding
        // blanks. The original gets this too, so the former state can be read from any of the
        // three rows.
        EXPECT_EQ(q.value(3).toString(), u"老客户 多号码：13800000001,13900000002,13700000003"_s);
        EXPECT_EQ(q.value(4).toString(), u"2024-03-05 10:20:30"_s);
        EXPECT_EQ(q.value(5).toString(), u"1990-01-02 00:00:00"_s);
        EXPECT_DOUBLE_EQ(q.value(6).toDouble(), 1234.56);
        EXPECT_DOUBLE_EQ(q.value(7).toDouble(), 12.5);
        EXPECT_DOUBLE_EQ(q.value(8).toDouble(), 99.25);
        EXPECT_EQ(q.value(11).toInt(), dir);
        // The trimming, Null and default checks apply to the inserted copies; the original row is
        // exempt because it was stored with the untrimmed values.
        if (q.value(0).toInt() != a) {
            EXPECT_EQ(q.value(9).toString(), u"杭州"_s); // trimmed
            EXPECT_TRUE(q.value(10).isNull());          // blank: Null
            EXPECT_TRUE(q.value(12).isNull() || q.value(12).toDouble() == 0.0); // not listed: default
        }
    }
    // the old id keeps the number that matched first
    EXPECT_EQ(mobiles, (QStringList{u"13800000001"_s, u"13900000002"_s, u"13700000003"_s}));
    EXPECT_EQ(qv::db::scalar(db, u"select mobileNo from S_CustomInfo where CustomId = ?"_s, {single}).toString(),
              u"13600000000"_s);
}

// Makes the second customer's update fail and checks that the first one's finished split is undone
// with it, so the call works as one transaction over all the ids given.
TEST_F(ListActionsTest, SplitFailureLeavesEveryCustomerAsItWas)
{
    const int a = customer({{u"CustomName"_s, u"甲"_s}, {u"mobileNo"_s, u"13800000001,13900000002"_s}});
    const int b = customer({{u"CustomName"_s, u"乙"_s}, {u"mobileNo"_s, u"13800000003,13900000004"_s}});
    // In SQLite, raise(abort) undoes just the statement that fired the trigger. The work already
    // done for customer a would therefore stay unless the caller rolls the whole transaction back.
    qv::db::run(db, u"create trigger stop_second before update on S_CustomInfo when new.CustomId = %1 "
                    u"begin select raise(abort, 'stopped'); end"_s.arg(b));
    EXPECT_THROW(splitMultiNumberCustomers(db, {a, b}), qv::db::DbError);
    // Two rows mean that no copy of a was left behind, and the plain name below means that its (*)
    // suffix was undone as well.
    EXPECT_EQ(qv::db::scalar(db, u"select count(*) from S_CustomInfo"_s).toInt(), 2);
    EXPECT_EQ(qv::db::scalar(db, u"select CustomName from S_CustomInfo where CustomId = ?"_s, {a}).toString(), u"甲"_s);
}

// The desk numbers are read from the field as the dialers read it: a number written in
// groups, or with its area code in brackets, is one number.
TEST(PhoneBookDeskNumbers, BracketsHyphensGroupsAndTheAreaCode)
{
    struct Case {
        QString tel, area, work, home;
    } cases[] = {
        {u"(0571)8888-6666, 8777-5555, 8666-4444"_s, u"0571"_s, u"057188886666"_s, u"057187775555"_s},
        {u"8888-6666 / 13900000001"_s, u" 0571 "_s, u"057188886666"_s, u"13900000001"_s},
        {u"88886666"_s, u""_s, u"88886666"_s, u""_s},
        {u"(010) 6234 5678"_s, u""_s, u"01062345678"_s, u""_s},
        {u"010-6234 5678 010-8765 4321"_s, u"010"_s, u"01062345678"_s, u"01087654321"_s},
        {u"6234 5678；139 0000 0001"_s, u"010"_s, u"01062345678"_s, u"13900000001"_s},
        // too short, and a number with a letter in it
        {u"7777；62a45678/88886666"_s, u""_s, u"88886666"_s, u""_s},
        {u""_s, u"0571"_s, u""_s, u""_s},
    };
    // The first number found becomes the work telephone and the second the home telephone; a
    // third, like 8666-4444 in the first row, is dropped. The area code goes before numbers that
    // lack one, so 8777-5555 with 0571 gives 057187775555, but a mobile number stays without it.
    // Blanks around the area code don't count.
    for (const Case& c : cases) {
        const auto [work, home] = phoneBookDeskNumbers(c.tel, c.area);
        EXPECT_EQ(work, c.work) << c.tel.toStdString();
        EXPECT_EQ(home, c.home) << c.tel.toStdString();
    }
}

// Two of the four customers are written. One is left out for having no number, the other for a
// blank name although it has a number. The checks then go from the raw bytes to the decoded lines
// and end with a parse of the XML.
TEST_F(ListActionsTest, PacketWritesTheLayoutSkipsAndEscapes)
{
    // The name ends in a character outside the basic plane, which needs a surrogate pair in
    // QString and four bytes in GB18030. The company holds the characters that must be escaped in
    // an attribute, and userDefField3 supplies the area code.
    const int a = customer({{u"CustomName"_s, u"喆𠀀"_s}, {u"ContactTel"_s, u"(0571)8888-6666 8777-5555 8666-4444"_s},
                            {u"userDefField3"_s, u"0571"_s}, {u"CustomCompany"_s, u"A&B \"好\" <x>"_s},
                            {u"mobileNo"_s, u"13800000001"_s}, {u"contactFax"_s, u"(0571)-1234"_s},
                            {u"MyField11"_s, u"关注"_s}, {u"curDate"_s, u"2024-03-05 10:20:30"_s},
                            {u"CustomBirth"_s, u"1990-01-02 00:00:00"_s}});
    const int mobileOnly = customer({{u"CustomName"_s, u"只有手机"_s}, {u"mobileNo"_s, u"13900000002"_s},
                                     {u"MyField11"_s, u"备"_s}, {u"curDate"_s, u""_s}});
    const int noNumbers = customer({{u"CustomName"_s, u"无号"_s}});
    const int blankName = customer({{u"CustomName"_s, u"  "_s}, {u"mobileNo"_s, u"13700000003"_s}});
    const QString file = path(phoneBookPacketName());
    PacketCount n;
    QString error;
    ASSERT_TRUE(writePhoneBookPacket(db, {a, mobileOnly, noNumbers, blankName}, file, &n, &error)) << error.toStdString();
    EXPECT_EQ(n.written, 2);
    EXPECT_EQ(n.skipped, 2);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // No byte order mark and no encoding declaration may appear, although the content is GB18030.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith("</DATAPACKET>\r\n"));
    // The 24 head lines take the indexes 0 to 23, so the first customer is at 24, the second at 25
    // and the closing ROWDATA tag at 26. A line added to the head shifts every index below it.
    EXPECT_EQ(bytes.count("\r\n"), 24 + 2 + 2); // head, two rows, tail
    EXPECT_FALSE(bytes.contains("encoding"));
    const QString text = readGb18030(file);
    const QStringList lines = text.split(u"\r\n"_s);
    EXPECT_EQ(lines.at(0), u"<?xml version=\"1.0\" standalone=\"yes\"?>"_s);
    EXPECT_EQ(lines.at(1), u"<DATAPACKET Version=\"2.0\">"_s);
    EXPECT_EQ(lines.at(3), u"\t<FIELDS>"_s);
    // Indexes 4 to 19 hold the sixteen field declarations, birthday to notes, in the order in
    // which the row's attributes are expected.
    EXPECT_EQ(lines.at(4), u"\t\t<FIELD attrname=\"birthday\" fieldtype=\"string\" WIDTH=\"255\"/>"_s);
    EXPECT_EQ(lines.at(19), u"\t\t<FIELD attrname=\"notes\" fieldtype=\"string\" WIDTH=\"255\"/>"_s);
    EXPECT_EQ(lines.at(21), u"\t<PARAMS/>"_s);
    // Several rules meet in this row: the birthday loses its midnight time, the fax keeps its
    // digits alone, the third desk number is gone, and the notes join MyField11 with the
    // registration date in brackets. Fields without a value are still written, as empty
    // attributes.
    EXPECT_EQ(lines.at(24),
              u"\t<ROW RowState=\"4\" birthday=\"1990-1-2\" companyname=\"A&amp;B &quot;好&quot; &lt;x&gt;\" "
              u"position=\"\" nickname=\"\" customname=\"喆𠀀\" nomaltel=\"\" hometel=\"057187775555\" "
              u"worktel=\"057188886666\" mobileno=\"13800000001\" customfax=\"05711234\" street=\"\" city=\"\" "
              u"state=\"\" email=\"\" web=\"\" notes=\"关注[登记日期：2024-3-5 10:20:30]\"/>"_s);
    EXPECT_TRUE(lines.at(25).contains(u"customname=\"只有手机\""_s));
    EXPECT_TRUE(lines.at(25).contains(u"notes=\"备\"/>"_s)); // no registration date: the note alone
    EXPECT_EQ(lines.at(26), u"</ROWDATA>"_s);

    // well-formed: a reader gets the company back
    QXmlStreamReader xml(text);
    QStringList companies;
    // The reader undoes the escapes, so getting the stored company back shows that escaping lost
    // nothing. The second customer has no company and yields an empty string.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"ROW"_s)
            companies.append(xml.attributes().value(u"companyname"_s).toString());
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(companies, (QStringList{u"A&B \"好\" <x>"_s, u""_s}));
}

TEST_F(ListActionsTest, MobileListHasEveryRowOfTheListInGb18030)
{
    customer({{u"CustomName"_s, u"甲"_s}, {u"mobileNo"_s, u"13800000001"_s}});
    customer({{u"CustomName"_s, u"乙"_s}});
    customer({{u"CustomName"_s, u"丙"_s}, {u"mobileNo"_s, u"13900000002 （喆）"_s}});
    qv::grid::SqlPageModel model;
    model.setColumns({{.field = u"CustomName"_s, .caption = u"姓名"_s}, {.field = u"mobileNo"_s, .caption = u"手机"_s}});
    model.setKeyField(u"CustomId"_s);
    // One row per page against three customers: a writer that took just the loaded page would miss
    // the later numbers.
    model.setPageSize(1);
    model.setQuery(db, u"select * from S_CustomInfo"_s);
    QString error;
    ASSERT_TRUE(writeMobileNumbers(model, path(u"m.txt"_s), &error));
    // The customer without a number leaves no blank line, and the others are written as stored,
    // brackets included, each ended by CR LF.
    EXPECT_EQ(readGb18030(path(u"m.txt"_s)), u"13800000001\r\n13900000002 （喆）\r\n"_s);
}

TEST_F(ListActionsTest, SalesAndContactTextComesBeforeTheMemo)
{
    const int a = customer({{u"CustomName"_s, u"甲"_s}});
    // With neither sales nor contacts there is no text at all, not even the heading.
    EXPECT_EQ(salesAndContactText(db, a), QString());
    qv::db::run(db, u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, StrDef1) values (1, 'G1', ' 茶 ', '500g')"_s);
    const int goods = qv::db::scalar(db, u"select max(GoodsLibId) from S_GoodsLib"_s).toInt();
    qv::db::run(db, u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID) values ('S1', '2026-05-01 00:00:00', ?)"_s, {a});
    // The line belongs to the sale through SaleNo and to the product through GoodsLibId. The
    // amount 2.7 is expected as 2 in the text, while the price gets two decimals, 12.50.
    qv::db::run(db, u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlavePrice, SaleSlaveAmount, SaleSlaveMoney) "
                    u"values ('S1', ?, 12.5, 2.7, 33.75)"_s,
                {goods});
    // Two contact rows differ in recNo; the one marked 'notice' must not appear in the text.
    qv::db::run(db, u"insert into S_CustomHistory (CustomId, recNo, recTime, recSubject, whoDo) values "
                    u"(?, '0000001', '2026-05-02 09:30:00', '回访', '王'), (?, 'notice', '2026-05-03 00:00:00', 'x', 'y')"_s,
                {a, a});
    // The product name comes out trimmed and the date without its midnight time. Contact lines
    // keep their label even when the value is empty, so a contact has the same number of lines
    // whatever is filled in.
    EXPECT_EQ(salesAndContactText(db, a),
              u"销售日期  货号  产品名称  规格型号  单价  销售数量   金额\r\n2026-5-1||G1||茶||500g||12.50||2||33.75"
              u"\r\n==================\r\n记录时间：2026-5-2 9:30:00\r\n经办人：王\r\n记录摘要：回访\r\n处理意见：\r\n"
              u"记录内容：\r\n下次联系时间：\r\n下次联系内容：\r\n==================\r\n"_s);
}

} // namespace
