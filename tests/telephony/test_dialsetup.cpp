// The dialing settings file and the dial strings of the three dialing windows.
#include "CityTable.h"
#include "DialSetup.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace qv::tel;

namespace {

// Sets the values common to all windows together with a flag of the dialing window,
// dialAutoRecord, and one of the batch dialer, batchAutoPlay. A test can then tell from the file
// which window wrote it.
DialSetup fullSetup()
{
    DialSetup s;
    s.localAreaCode = u"021"_s;
    s.defaultMobile = u"小米手机"_s;
    s.deskOutside = u"9,,"_s;
    s.deskLongDistance = u"17909"_s;
    s.mobileLongDistance = u"12593"_s;
    s.mobileLocal = u"*31#"_s;
    s.gsmDeskPhone = true;
    s.dialAutoRecord = true;
    s.batchAutoPlay = true;
    return s;
}

// Declares UTF-8, whereas the writer declares GB2312, so the reader has to go by the declaration
// and cannot assume one encoding.
QByteArray utf8Doc(const QString& xml)
{
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"_s.toUtf8() + xml.toUtf8();
}

} // namespace

TEST(DialSetupFile, EachWindowWritesItsElementsInOrderInGb2312)
{
    // With nullptr there are no earlier settings to carry flags over from: batchAutoPlay is true
    // in the input and still reads back as false.
    const QByteArray bytes = dialSetupXml(fullSetup(), DialWindow::DialUp, nullptr);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    // GB2312 bytes of "拨号设置", not UTF-8
    EXPECT_TRUE(bytes.contains("\xb2\xa6\xba\xc5\xc9\xe8\xd6\xc3"));
    // Reading the bytes back checks the encoding in both directions, since the texts include
    // Chinese ones such as the default phone.
    const DialSetup back = dialSetupFromXml(bytes);
    DialSetup expected = fullSetup();
    expected.batchAutoPlay = false; // the dialing window writes only its own flags
    EXPECT_EQ(back, expected);

    // the order of the elements as every window writes them
    const QByteArray a = "\xb1\xbe\xb5\xd8\xc7\xf8\xba\xc5";     // 本地区号
    const QByteArray g = "\xca\xc7\xb7\xf1GSM";                  // 是否GSM...
    EXPECT_LT(bytes.indexOf(a), bytes.indexOf(g));
}

TEST(DialSetupFile, FlagsOfAnotherWindowAreCarriedOverNotCleared)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"DialSetup.xml"_s);
    // The batch dialer saves first, onto a path without a file, so just its own flags are written
    // beside the common values.
    ASSERT_TRUE(writeDialSetup(path, fullSetup(), DialWindow::AutoDial));
    EXPECT_TRUE(readDialSetup(path).batchAutoPlay);
    EXPECT_FALSE(readDialSetup(path).dialAutoRecord); // no file before: nothing to carry

    DialSetup fromDialUp = fullSetup();
    fromDialUp.batchAutoPlay = false; // the dialing window does not know the batch dialer's flags
    fromDialUp.localAreaCode = u"0571"_s;
    // batchAutoPlay is false in what is passed in and true in the file. The save must take the
    // flag from the file and the new area code from the argument.
    ASSERT_TRUE(writeDialSetup(path, fromDialUp, DialWindow::DialUp));
    const DialSetup after = readDialSetup(path);
    EXPECT_EQ(after.localAreaCode, u"0571"_s);
    EXPECT_TRUE(after.dialAutoRecord);
    EXPECT_TRUE(after.batchAutoPlay); // kept from the batch dialer's save

    // the single-number window writes the common values and carries both pairs
    DialSetup fromOnly = after;
    fromOnly.dialAutoRecord = false;
    fromOnly.batchAutoPlay = false;
    fromOnly.deskOutside = u"0"_s;
    ASSERT_TRUE(writeDialSetup(path, fromOnly, DialWindow::OnlyDial));
    EXPECT_EQ(readDialSetup(path).deskOutside, u"0"_s);
    EXPECT_TRUE(readDialSetup(path).dialAutoRecord);
    EXPECT_TRUE(readDialSetup(path).batchAutoPlay);
}

TEST(DialSetupFile, WhatReadsAsNoSettings)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Well-formed documents with the wrong shape. The first and third contain an area code, so a
    // reader that searched the whole tree for it would return 021 instead of the defaults.
    const Case cases[] = {
        {"other root", utf8Doc(u"<设置><MyNode><本地区号>021</本地区号></MyNode></设置>"_s)},
        {"root without children", utf8Doc(u"<拨号设置/>"_s)},
        {"MyNode not first", utf8Doc(u"<拨号设置><Other/><MyNode><本地区号>021</本地区号></MyNode></拨号设置>"_s)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialSetupFromXml(c.bytes), DialSetup{}) << c.name;

    QTemporaryDir dir;
    EXPECT_EQ(readDialSetup(dir.filePath(u"missing.xml"_s)), DialSetup{});
    // The area code is not closed before MyNode ends, so the error comes after 021 has already
    // gone by. The result must still be the plain defaults and not a half-filled setup.
    QFile broken(dir.filePath(u"broken.xml"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<拨号设置><MyNode><本地区号>021</MyNode>");
    // Closing writes the buffered bytes out; the reader opens the file by its name and would
    // otherwise find it incomplete.
    broken.close();
    EXPECT_EQ(readDialSetup(broken.fileName()), DialSetup{});
    // A file of zero bytes is treated like a missing one.
    QFile empty(dir.filePath(u"empty.xml"_s));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(readDialSetup(empty.fileName()), DialSetup{});
}

TEST(DialSetupFile, OnlyTheTextYesSetsAFlag)
{
    // The last text is the word for yes with a space after it. It does not count, so the reader
    // compares the text untrimmed.
    const QString flags[] = {u"否"_s, u"1"_s, u""_s, u"是 "_s};
    for (const auto& f : flags) {
        const auto s = dialSetupFromXml(
            utf8Doc(u"<拨号设置><MyNode><手机自动录音>%1</手机自动录音></MyNode></拨号设置>"_s.arg(f)));
        EXPECT_FALSE(s.dialAutoRecord) << f.toStdString();
    }
    // The same document with the exact word. Without this check the loop above would also pass if
    // the element were never found.
    EXPECT_TRUE(dialSetupFromXml(utf8Doc(u"<拨号设置><MyNode><手机自动录音>是</手机自动录音></MyNode></拨号设置>"_s))
                    .dialAutoRecord);
}

TEST(DialSetupKeys, FieldsTakeTheirCharacters)
{
    struct Case {
        DialWindow window;
        DialField field;
        QChar c;
        bool accepted;
    };
    // The comma is accepted in both kinds of field. Star and hash belong to prefixes, and the
    // batch dialer refuses the star even there: the same field and character give true for DialUp
    // and false for AutoDial.
    const Case cases[] = {
        {DialWindow::DialUp, DialField::AreaCode, u'5', true},
        {DialWindow::DialUp, DialField::AreaCode, u',', true},
        {DialWindow::DialUp, DialField::AreaCode, u'*', false},
        {DialWindow::DialUp, DialField::Prefix, u'*', true},
        {DialWindow::OnlyDial, DialField::Prefix, u'#', true},
        {DialWindow::OnlyDial, DialField::Prefix, u';', false},
        {DialWindow::DialUp, DialField::Prefix, u'a', false},
        {DialWindow::AutoDial, DialField::Prefix, u'*', false},
        {DialWindow::AutoDial, DialField::Prefix, u',', true},
        {DialWindow::AutoDial, DialField::AreaCode, u'0', true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialFieldAccepts(c.window, c.field, c.c), c.accepted) << QString(c.c).toStdString();
}

TEST(DialStringsTest, EveryWindowAndKindOfNumber)
{
    // The outside-line prefix has spaces around it on purpose. The expected strings start with a
    // bare 9, so the prefix is trimmed before use.
    DialSetup s;
    s.localAreaCode = u"021"_s;
    s.deskOutside = u" 9 "_s;
    s.deskLongDistance = u"17909"_s;
    s.mobileLongDistance = u"12593"_s;
    s.mobileLocal = u"*1"_s;
    // Without the two mobile prefixes, a mobile phone gets the bare number.
    DialSetup noM = s;
    noM.mobileLongDistance.clear();
    noM.mobileLocal.clear();
    // A town counts as local when its code equals localAreaCode: 021 here, so Shanghai is local
    // and Hangzhou is not.
    const MobileOrigin shanghai{u"上海"_s, u"021"_s};
    const MobileOrigin hangzhou{u"杭州"_s, u"0571"_s};
    const QString mob = u"13812345678"_s;

    struct Case {
        const char* name;
        DialWindow window;
        const DialSetup* setup;
        QString number, area;
        std::optional<MobileOrigin> origin;
        // nullopt means that the window offers no string at all for that phone, as when the batch
        // dialer is given a landline.
        std::optional<QString> desk, mobile;
        QString memo;
    };
    // Strings are put together from left to right. The long-distance landline is 9, 17909, 0571
    // and 88001234 for the desk phone, and 12593, 0571 and 88001234 for the mobile. For a mobile
    // number of another town the desk string has a 0 before the number. The single-number window
    // also puts that 0 after 12593, the dialing window does not, and without the 12593 prefix the
    // 0 goes too. In the last case the customer's area code 021 wins over the Hangzhou origin: the
    // call is local and has no memo.
    const Case cases[] = {
        {"local landline", DialWindow::DialUp, &s, u"88001234"_s, u"021"_s, {}, u"988001234"_s, u"*188001234"_s, {}},
        {"long-distance landline", DialWindow::DialUp, &s, u"88001234"_s, u"0571"_s, {},
         u"917909057188001234"_s, u"12593057188001234"_s, {}},
        {"landline without area code is out of town for the dialing window", DialWindow::DialUp, &s, u"88001234"_s,
         u""_s, {}, u"91790988001234"_s, u"1259388001234"_s, {}},
        {"landline without area code is local for the single-number window", DialWindow::OnlyDial, &s,
         u"88001234"_s, u""_s, {}, u"988001234"_s, u"*188001234"_s, {}},
        {"mobile of this town", DialWindow::DialUp, &s, mob, u""_s, shanghai, u"9"_s + mob, u"*1"_s + mob, {}},
        {"mobile of another town, dialing window", DialWindow::DialUp, &s, mob, u""_s, hangzhou,
         u"917909"_s + u"0"_s + mob, u"12593"_s + mob, mob + u":杭州"_s},
        {"the same without M", DialWindow::DialUp, &noM, mob, u""_s, hangzhou, u"9179090"_s + mob, mob,
         mob + u":杭州"_s},
        {"mobile of another town, single-number window", DialWindow::OnlyDial, &s, mob, u""_s, hangzhou,
         u"9179090"_s + mob, u"125930"_s + mob, mob + u":杭州"_s},
        {"the same without M", DialWindow::OnlyDial, &noM, mob, u""_s, hangzhou, u"9179090"_s + mob, mob,
         mob + u":杭州"_s},
        {"origin unknown: out of town for the dialing window", DialWindow::DialUp, &s, mob, u""_s, {},
         u"9179090"_s + mob, u"12593"_s + mob, {}},
        {"origin unknown: out of town for the single-number window", DialWindow::OnlyDial, &s, mob, u""_s, {},
         u"9179090"_s + mob, u"125930"_s + mob, {}},
        {"origin unknown: local for the batch dialer", DialWindow::AutoDial, &s, mob, u""_s, {}, u"9"_s + mob,
         u"*1"_s + mob, {}},
        {"batch dialer, mobile of another town", DialWindow::AutoDial, &s, mob, u""_s, hangzhou, std::nullopt,
         u"12593"_s + mob, mob + u":杭州"_s},
        {"batch dialer does not dial landlines", DialWindow::AutoDial, &s, u"88001234"_s, u"021"_s, {},
         std::nullopt, std::nullopt, {}},
        {"mobile with the customer's area code equal to L", DialWindow::DialUp, &s, mob, u"021"_s, hangzhou,
         u"9"_s + mob, u"*1"_s + mob, {}},
    };
    for (const auto& c : cases) {
        // The memo is filled only for a number whose origin is known and out of town, as number,
        // colon and city. An unknown origin leaves it empty even where the call is dialed as long
        // distance.
        const DialStrings r = dialStrings(c.window, *c.setup, c.number, c.area, c.origin);
        EXPECT_EQ(r.desk, c.desk) << c.name;
        EXPECT_EQ(r.mobile, c.mobile) << c.name;
        EXPECT_EQ(r.memo, c.memo) << c.name;
    }

    // with L empty, every landline of a customer without an area code is local
    DialSetup noL = s;
    // With 021 as the local code the same call was out of town. Now the customer's empty code
    // equals the empty local one.
    noL.localAreaCode.clear();
    EXPECT_TRUE(dialStrings(DialWindow::DialUp, noL, u"88001234"_s, u""_s, {}).local);
}

TEST(DialStringsTest, MobileNumbers)
{
    // Eleven digits beginning with 1. The first refused number below differs from the first one
    // here only in its second digit, 2 instead of 3, so that digit counts too. A country code or a
    // leading 0 is not stripped but makes the number fail.
    for (const char* n : {"13812345678", "19900000000"})
        EXPECT_TRUE(isMobileNumber(QString::fromLatin1(n))) << n;
    for (const char* n : {"12812345678", "1381234567", "138123456789", "+8613812345678", "013812345678", ""})
        EXPECT_FALSE(isMobileNumber(QString::fromLatin1(n))) << n;
}

TEST(AreaCodeTest, ExactTextOfTheFirstArea)
{
    // Three entries share the code 0571. The one that is not an Area element is passed over
    // although it comes first, and of the two Areas the earlier one wins.
    const auto t = qv::CityTable::fromXml(
        u"<全国地级市><Other><区号>0571</区号><城市>x</城市></Other>"
        u"<Area><区号>0571</区号><城市>杭州</城市><省份>浙江</省份></Area>"
        u"<Area><区号>0571</区号><城市>余杭</城市></Area></全国地级市>"_s.toUtf8());
    ASSERT_TRUE(t.byAreaCode(u"0571"_s));
    EXPECT_EQ(t.byAreaCode(u"0571"_s)->city, u"杭州"_s);
    // Neither a code without its leading 0 nor one with a digit too many matches; the text must be
    // equal as a whole.
    EXPECT_FALSE(t.byAreaCode(u"571"_s));
    EXPECT_FALSE(t.byAreaCode(u"05710"_s));
}
