// The copy of a sale's lines, the after-sale SMS text and the bill style rules.
#include "IniFile.h"
#include "RetailConfig.h"
#include "SaleBillPrint.h"
#include "SaleCopySms.h"
#include "TestKit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;
using qv::sales::SaleCopyLine;

namespace {

// Each SaleCopyLine holds the bar code, price, amount, money and points in that order. The text is
// compared character by character, so the uneven spaces around the commas belong to the format and
// can't be tidied. Numbers get two decimals, so 1.234 points come out as 1.23.
TEST(SaleCopy, OneLineHasNoSeparatorAndTwoLinesAreJoinedByCommaAndLineBreak)
{
    EXPECT_EQ(qv::sales::saleCopyText({{u"6901"_s, 12.5, 2, 25, 1.234}}),
              u"{\"bvsaledata\":[{\"bar\":\"6901\" ,\"price\":12.50, \"amount\":2.00,\"salemoney\":25.00,\"point\":1.23}]}"_s);
    // A null bar code is written as an empty string and a negative amount keeps its sign. The
    // comma and line break stand only between lines, with none after the last.
    EXPECT_EQ(qv::sales::saleCopyText({{u"6901"_s, 12.5, 2, 25, 0}, {QString(), 3, -1, -3, 0}}),
              u"{\"bvsaledata\":[{\"bar\":\"6901\" ,\"price\":12.50, \"amount\":2.00,\"salemoney\":25.00,\"point\":0.00},\r\n"
              u"{\"bar\":\"\" ,\"price\":3.00, \"amount\":-1.00,\"salemoney\":-3.00,\"point\":0.00}]}"_s);
}

// Writes awkward bar codes, parses the text with Qt and compares the result, so it checks the
// escaping without fixing how each character is escaped.
TEST(SaleCopy, AnyStoredBarCodeGivesValidJsonWithTheCodeBack)
{
    // A quote, a backslash, a tab, a line feed with a control character, Chinese text and a plain
    // code. JSON allows no raw control characters inside a string, so pasting the code in
    // unchanged would fail to parse.
    const QString codes[] = {u"69\"01"_s, u"C:\\bar"_s, u"69\t01"_s, u"a\nb\x01"_s, u"条码一"_s, u"plain"_s};
    std::vector<SaleCopyLine> lines;
    for (const QString& c : codes)
        lines.push_back({c, 1, 1, 1, 0});
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(qv::sales::saleCopyText(lines).toUtf8(), &err);
    // Stops here on a parse error, because the checks below would then only read an empty
    // document.
    ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    const QJsonArray a = doc.object().value(u"bvsaledata"_s).toArray();
    ASSERT_EQ(a.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(a[i].toObject().value(u"bar"_s).toString(), codes[i]) << i;
        EXPECT_EQ(a[i].toObject().value(u"salemoney"_s).toDouble(), 1.0);
    }
}

// The type picks both the form of the name and the title: 0 to 3 keep the full name, 4 to 7 only
// the surname. Types 1 and 4 add the position, the other titled ones depend on the sex. A type
// outside the table, such as 9 or -1, gives an empty text.
TEST(SaleSms, SalutationByNameTypeAndSex)
{
    // The three texts are the results for the sexes 男, 女 and 未知, all with the position 店长.
    struct Case {
        int type;
        const char *man, *woman, *other;
    };
    // 张三丰, position 店长; empty position in the second run
    const Case cases[] = {
        {0, "张三丰", "张三丰", "张三丰"},
        {1, "张三丰店长", "张三丰店长", "张三丰店长"},
        {2, "张三丰先生", "张三丰小姐", "张三丰"},
        {3, "张三丰先生", "张三丰女士", "张三丰"},
        {4, "张店长", "张店长", "张店长"},
        {5, "张先生", "张小姐", "张"},
        {6, "张先生", "张女士", "张"},
        {7, "张先生", "张姐", "张"},
        {9, "", "", ""},
        {-1, "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::sales::smsSalutation(c.type, u"张三丰"_s, u"男"_s, u"店长"_s), QString::fromUtf8(c.man)) << c.type;
        EXPECT_EQ(qv::sales::smsSalutation(c.type, u"张三丰"_s, u"女"_s, u"店长"_s), QString::fromUtf8(c.woman)) << c.type;
        // A sex that is neither 男 nor 女 drops the title but keeps the name, so type 5 gives just
        // 张.
        EXPECT_EQ(qv::sales::smsSalutation(c.type, u"张三丰"_s, u"未知"_s, u"店长"_s), QString::fromUtf8(c.other))
            << c.type;
        // an empty position reads 经理
        const QString noPos = qv::sales::smsSalutation(c.type, u"张三丰"_s, u"男"_s, QString());
        // The expected text is derived from the man's column: 张三丰店长 becomes 张三丰经理 for type 1.
        // Types without a position contain nothing to replace, so for them an empty position must
        // change nothing.
        EXPECT_EQ(noPos, QString::fromUtf8(c.man).replace(u"店长"_s, u"经理"_s)) << c.type;
    }
}

// Sample sale for the SMS tests. Points and money are ready texts that go into the message as they
// are, while nowPoint is a number that the filling code formats, 120.5 becoming 120.50. A goods
// line holds name, amount, unit and a remark, which appears in brackets only when it isn't empty.
qv::sales::AfterSaleSms twoLines()
{
    qv::sales::AfterSaleSms s;
    s.name = u"李明"_s;
    s.sex = u"男"_s;
    s.nowPoint = 120.5;
    s.points = u"8.00"_s;
    s.money = u"83.00"_s;
    s.lines = {{u"电饭煲"_s, u"1.00"_s, u"台"_s, QString()}, {u"汤锅"_s, u"2.00"_s, u"个"_s, u"赠品"_s}};
    return s;
}

// The salutation and the points each stand twice in the template, so replacing only the first
// occurrence would fail. Type 3 with the sex 男 makes 李明 into 李明先生.
TEST(SaleSms, PlaceholdersEveryTimeTheyOccur)
{
    const QString text = qv::sales::fillAfterSaleSms(
        u"[称呼]您好，[称呼]！本次消费[金额]，包括[产品明细]，获得积分[积分]，您目前积分[目前积分]。[积分]"_s, 3, twoLines());
    EXPECT_EQ(text, u"李明先生您好，李明先生！本次消费83.00，包括电饭煲1.00台，汤锅2.00个(赠品)，获得积分8.00，您目前积分120.50。8.00"_s);
    // "[目前积分]" is replaced before "[积分]" so it keeps the customer's points
    auto one = twoLines();
    // With a single goods line the product list must carry no comma.
    one.lines.resize(1);
    EXPECT_EQ(qv::sales::fillAfterSaleSms(u"[产品明细]|[目前积分]|[积分]"_s, 0, one), u"电饭煲1.00台|120.50|8.00"_s);
}

class SaleSmsFiles : public qvtest::ProgramFolderTest {};

// Follows afterSaleSmsText from the saved settings through the template file to the filled text.
// An empty result means that no SMS is to be sent, either because the switch is off or because
// there is no template.
TEST_F(SaleSmsFiles, TheSwitchTheTemplateFileAndNameType)
{
    const QString folder = path(QString());
    QFile::remove(qv::goods::smsTemplatePath(folder));
    qv::goods::RetailConfig c;
    c.isUseSms = false;
    c.nameType = 5;
    ASSERT_TRUE(qv::goods::writeRetailConfig(folder, c));
    ASSERT_TRUE(qv::goods::writeSmsTemplate(folder, u"[称呼]您好，\r\n消费[金额]"_s));
    // The template is already in place here, so the empty text can only come from the switch.
    EXPECT_EQ(qv::sales::afterSaleSmsText(folder, twoLines()), QString()); // switched off
    c.isUseSms = true;
    ASSERT_TRUE(qv::goods::writeRetailConfig(folder, c));
    // Name type 5 is read from the settings and gives the surname with 先生. The line break in the
    // template is taken out without leaving a space.
    EXPECT_EQ(qv::sales::afterSaleSmsText(folder, twoLines()), u"李先生您好，消费83.00"_s); // lines joined
    // The switch stays on, so this time the missing template alone makes the text empty.
    QFile::remove(qv::goods::smsTemplatePath(folder));
    EXPECT_EQ(qv::sales::afterSaleSmsText(folder, twoLines()), QString());
}

class BillStyles : public qvtest::ProgramFolderTest {
protected:
    // List index i goes to section Style(i+1), so the first pair lands in Style1. Sections beyond
    // the end of the list are not touched, which is why the tests remove the file before they
    // start from a new set.
    void writeStyles(const QList<std::pair<QString, QString>>& styles)
    {
        qv::IniFile ini(path(u"BillStyle.ini"_s));
        for (int i = 0; i < styles.size(); ++i) {
            ini.writeString(u"Style%1"_s.arg(i + 1), u"Text"_s, styles[i].first);
            ini.writeString(u"Style%1"_s.arg(i + 1), u"Bill"_s, styles[i].second);
        }
    }
};

// readBillStyles returns two views: entries holds the names offered in the box, styles keeps one
// place per slot. They can differ in length and order, so an index into one must not be used on
// the other.
TEST_F(BillStyles, TheStyleBoxAndTheTemplateOfEachStyle)
{
    const QString folder = path(QString());
    // Without the file the built-in names apply, and the box then lists the two 小票 styles first.
    QFile::remove(path(u"BillStyle.ini"_s));
    auto list = qv::sales::readBillStyles(folder);
    EXPECT_EQ(list.entries, (QStringList{u"小票1"_s, u"小票2"_s, u"样式1"_s, u"样式2"_s, u"样式3"_s, u"样式4"_s}));
    EXPECT_EQ(qv::sales::styleTemplateFile(list.styles, u"小票1"_s), u"SmallBill.rmf"_s);
    EXPECT_EQ(qv::sales::styleTemplateFile(list.styles, u"样式3"_s), u"SaleBill3.rmf"_s);
    // A name that no style has falls back to SaleBill.rmf.
    EXPECT_EQ(qv::sales::styleTemplateFile(list.styles, u"别的"_s), u"SaleBill.rmf"_s);

    // Slot 6 has neither name nor file, slot 7 has a name but 无 as its file, and slot 8 names a
    // template of its own.
    writeStyles({{u"普通"_s, u"SaleBill.rmf"_s}, {u"B"_s, u"SaleBill2.rmf"_s}, {u"C"_s, u"SaleBill3.rmf"_s},
                 {u"D"_s, u"SaleBill4.rmf"_s}, {u"小"_s, u"SmallBill.rmf"_s}, {QString(), QString()},
                 {u"七"_s, u"无"_s}, {u"八"_s, u"Mine.rmf"_s}});
    list = qv::sales::readBillStyles(folder);
    EXPECT_EQ(list.entries.value(0), u"普通"_s);
    EXPECT_EQ(list.entries, (QStringList{u"普通"_s, u"B"_s, u"C"_s, u"D"_s, u"小"_s, u"七"_s, u"八"_s}));
    // The empty slot is missing from the box but keeps its default name and template in styles. So
    // styles[5] is 小票2 while entries[5] is already 七.
    EXPECT_EQ(list.styles[5].name, u"小票2"_s); // an empty style 6
    EXPECT_EQ(qv::sales::styleTemplateFile(list.styles, u"小票2"_s), u"SmallBill2.rmf"_s);
    EXPECT_EQ(qv::sales::styleTemplateFile(list.styles, u"七"_s), u"SaleBill.rmf"_s); // "无"
    EXPECT_EQ(qv::sales::styleTemplateFile(list.styles, u"八"_s), u"Mine.rmf"_s);

    // an older file of five styles
    QFile::remove(path(u"BillStyle.ini"_s));
    writeStyles({{u"A"_s, u"SaleBill.rmf"_s}, {u"B"_s, u"SaleBill2.rmf"_s}, {u"C"_s, u"SaleBill3.rmf"_s},
                 {u"D"_s, u"SaleBill4.rmf"_s}, {u"E"_s, u"SmallBill.rmf"_s}, {QString(), QString()},
                 {QString(), QString()}, {QString(), QString()}});
    // Of the eight slots written, the last three have empty names and are left out of the box.
    EXPECT_EQ(qv::sales::readBillStyles(folder).entries.size(), 5);
}

// The result is optional: a missing file gives no value, which differs from a remembered style 0.
TEST_F(BillStyles, TheRememberedStyle)
{
    const QString folder = path(QString());
    QFile::remove(qv::sales::rpStylePath(folder));
    EXPECT_FALSE(qv::sales::readRememberedStyle(folder));
    ASSERT_TRUE(qv::sales::writeRememberedStyle(folder, 3));
    EXPECT_EQ(qv::sales::readRememberedStyle(folder), 3);
}

// checkBillStyles returns nothing when the names and files are acceptable, otherwise the message
// and the zero-based slot it concerns.
TEST(BillStyleChecks, EmptyNamesAndDuplicatesInOrder)
{
    // The last two slots have no name but also 无 as file, and that pair is allowed.
    const QStringList names{u"样式1"_s, u"样式2"_s, u"样式3"_s, u"样式4"_s, u"小票1"_s, u"小票2"_s, QString(), QString()};
    const QStringList files{u"SaleBill.rmf"_s, u"SaleBill2.rmf"_s, u"SaleBill3.rmf"_s, u"SaleBill4.rmf"_s,
                            u"SmallBill.rmf"_s, u"SmallBill2.rmf"_s, u"无"_s, u"无"_s};
    EXPECT_FALSE(qv::sales::checkBillStyles(names, files));
    // A slot or fileSlot of -1 leaves that list as it is, and a null want means that no fault is
    // expected.
    struct Case {
        int slot;
        const char* name;
        int fileSlot;
        const char* file;
        const char* want;
        int focus;
    };
    // A name of one space counts as empty, and slot 6 with a file but no name is refused. For a
    // duplicate the later slot is reported: 样式2 typed into slot 4 repeats slot 1 and gives 4.
    const Case cases[] = {
        {0, "", -1, "", "请填写样式名称！", 0},
        {5, " ", -1, "", "请填写样式名称！", 5},
        {-1, "", 6, "Mine.rmf", "请填写样式名称！", 6},
        {7, "", 7, "无", nullptr, -1},
        {4, "样式2", -1, "", "样式名称重复！", 4},
        {7, "样式1", -1, "", "样式名称重复！", 7},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case, so that one change doesn't carry over into the next.
        QStringList n = names, f = files;
        if (c.slot >= 0)
            n[c.slot] = QString::fromUtf8(c.name);
        if (c.fileSlot >= 0)
            f[c.fileSlot] = QString::fromUtf8(c.file);
        const auto fault = qv::sales::checkBillStyles(n, f);
        if (!c.want) {
            EXPECT_FALSE(fault) << c.slot;
            continue;
        }
        ASSERT_TRUE(fault) << c.slot;
        EXPECT_EQ(fault->text, QString::fromUtf8(c.want));
        EXPECT_EQ(fault->slot, c.focus);
    }
    // an empty name comes before a duplicate
    QStringList n = names;
    // Slot 4 now repeats slot 0 and slot 2 has no name, so both faults are present at once.
    n[4] = u"样式1"_s;
    n[2] = QString();
    EXPECT_EQ(qv::sales::checkBillStyles(n, files)->text, u"请填写样式名称！"_s);
}

TEST_F(BillStyles, TheFilesStylesSevenAndEightMayUse)
{
    // The files are created empty, so the choice can rest only on their names. The three refused
    // .rmf names belong to other kinds of printout than a sale bill.
    for (const char* f : {"Zeta.rmf", "SaleBill.rmf", "BuyBill.rmf", "CustomSaleSum.rmf", "GoodsSaleSum.rmf", "notes.txt"}) {
        QFile file(path(QString::fromLatin1(f)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QStringList got = qv::sales::extraBillTemplates(path(QString()));
    // Single names are looked up instead of comparing the whole list, so other templates in the
    // folder don't disturb the test.
    EXPECT_TRUE(got.contains(u"Zeta.rmf"_s));
    EXPECT_TRUE(got.contains(u"SaleBill.rmf"_s));
    for (const QString& no : {u"BuyBill.rmf"_s, u"CustomSaleSum.rmf"_s, u"GoodsSaleSum.rmf"_s, u"notes.txt"_s})
        EXPECT_FALSE(got.contains(no)) << no.toStdString();
    QStringList sorted = got;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(got, sorted);
}

} // namespace
