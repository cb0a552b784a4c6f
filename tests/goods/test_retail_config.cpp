// The shop's sale defaults: retailconfig.ini and smstemplate.txt.
#include "CodePage.h"
#include "RetailConfig.h"
#include "TestKit.h"

#include <QFile>

using namespace Qt::StringLiterals;
using namespace qv::goods;

namespace {

// Round-trips the shop's sale defaults through two text files in a test folder. The tests call the
// read and write functions on folder() and compare the parsed values. Where the stored form
// matters, fileBytes gives the raw bytes, so encoding and line breaks are checked as well. Reading
// from a folder without the files must give usable defaults and no error.
class RetailConfigTest : public qvtest::ProgramFolderTest {
protected:
    QByteArray fileBytes(const QString& name) const
    {
        // A file that cannot be opened gives an empty array, so a missing file shows up as a
        // failed comparison in the calling test.
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(RetailConfigTest, MissingFileGivesTheDefaults)
{
    const RetailConfig c = readRetailConfig(folder());
    EXPECT_EQ(c.retail.defaultStyle, -1);
    EXPECT_EQ(c.whole.defaultStyle, -1);
    EXPECT_TRUE(c.retail.send.isEmpty());
    EXPECT_EQ(c.amountDec, 2);
    EXPECT_FALSE(c.profitChk);
    EXPECT_FALSE(c.isUseSms);
    EXPECT_EQ(c.nameType, 0);
    EXPECT_FALSE(c.howSend.on);
    EXPECT_EQ(readSmsTemplate(folder()), defaultSmsTemplate());
    // A missing file gives the default text and not the original one. The two must stay different:
    // this placeholder belongs to the original alone.
    EXPECT_FALSE(defaultSmsTemplate().contains(u"[产品明细]"_s));
    EXPECT_TRUE(originalSmsTemplate().contains(u"[产品明细]"_s));
}

TEST_F(RetailConfigTest, YesIsAnyNonZeroNumber)
{
    struct Case {
        const char* value;
        bool yes;
    };
    // The rule is "not zero", so -1 and 7 mean yes just as 1 does, and an empty value means no.
    const Case cases[] = {{"1", true}, {"0", false}, {"-1", true}, {"7", true}, {"", false}};
    for (const Case& c : cases) {
        writeFile(u"retailconfig.ini"_s, "[OTHER]\r\nProfitChk=" + QByteArray(c.value) + "\r\n[ADV]\r\nCHKHOWPAY=" +
                                               QByteArray(c.value) + "\r\n");
        const RetailConfig r = readRetailConfig(folder());
        EXPECT_EQ(r.profitChk, c.yes) << c.value;
        EXPECT_EQ(r.howPay.on, c.yes) << c.value;
        // The separate reader of this one key has to agree with the full read for the same file.
        EXPECT_EQ(readProfitChk(folder()), c.yes) << c.value;
    }
}

TEST_F(RetailConfigTest, EveryKeyWrittenReadsBack)
{
    RetailConfig c;
    c.retail = {u"自提"_s, u"现金"_s, 4};
    c.whole = {u"快递"_s, u"转账"_s, 1};
    c.amountDec = 3;
    c.profitChk = true;
    c.defaultCustom = u"17"_s;
    c.isUseSms = true;
    c.nameType = 6;
    c.useTitle = true;
    c.howSend = {true, u"配送"_s};
    c.voiceDate = {true, u"发票日"_s};
    ASSERT_TRUE(writeRetailConfig(folder(), c));
    const RetailConfig r = readRetailConfig(folder());
    EXPECT_EQ(r.retail.send, u"自提"_s);
    EXPECT_EQ(r.retail.defaultStyle, 4);
    EXPECT_EQ(r.whole.pay, u"转账"_s);
    EXPECT_EQ(r.amountDec, 3);
    EXPECT_TRUE(r.profitChk);
    EXPECT_EQ(r.defaultCustom, u"17"_s);
    EXPECT_EQ(readDefaultCustom(folder()), u"17"_s);
    EXPECT_TRUE(r.isUseSms);
    EXPECT_EQ(r.nameType, 6);
    EXPECT_TRUE(r.useTitle);
    EXPECT_EQ(r.howSend.text, u"配送"_s);
    EXPECT_TRUE(r.voiceDate.on);
    // howPay was never set above, so its neighbours howSend and voiceDate must not switch it on.
    EXPECT_FALSE(r.howPay.on);
    EXPECT_TRUE(fileBytes(u"retailconfig.ini"_s).contains("ProfitChk=1"));
    EXPECT_TRUE(fileBytes(u"retailconfig.ini"_s).contains(qv::toCodePage(u"EDTHOWSEND=配送"_s)));
}

TEST_F(RetailConfigTest, TemplateIsWrittenWithALineBreakAndReadAsOneLine)
{
    ASSERT_TRUE(writeSmsTemplate(folder(), u"[称呼]您好\r\n本次[金额]\r\n谢谢"_s));
    // Writing adds one final line break. Reading drops the breaks without putting a space in their
    // place, so the three lines come back joined.
    EXPECT_EQ(fileBytes(u"smstemplate.txt"_s), qv::toCodePage(u"[称呼]您好\r\n本次[金额]\r\n谢谢\r\n"_s));
    EXPECT_EQ(readSmsTemplate(folder()), u"[称呼]您好本次[金额]谢谢"_s);
}

TEST_F(RetailConfigTest, SalutationTypesInTheOrderOfNameType)
{
    const QStringList t = salutationTypes();
    // The size is asserted first because t[7] needs eight entries.
    ASSERT_EQ(t.size(), 8);
    EXPECT_EQ(t[0], u"仅姓名"_s);
    EXPECT_EQ(t[7], u"姓+姐或先生"_s);
}

} // namespace
