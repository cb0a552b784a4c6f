// Pinyin initials, XML escaping and the mobile carrier of a number.
#include "PinyinTable.h"
#include "TextOps.h"
#include "UnitDM.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

struct CharCase {
    char16_t ch;
    const char* letters; // all readings
};

// Characters with several readings list the most common one first.
const std::vector<CharCase> kCharCases = {
    {0x4E00, "y"},  {0x4E01, "dz"}, {0x4E07, "wm"}, {0x4E50, "ly"}, {0x5355, "dcs"}, {0x5F20, "z"},
    {0x884C, "xh"}, {0x91CD, "zc"}, {0x957F, "cz"}, {0x9648, "c"},  {0x9FA5, "y"},
};

TEST(PinyinInitials, CharGivesFirstOrAllReadings)
{
    for (const auto& c : kCharCases) {
        const QString ch(QChar(c.ch));
        SCOPED_TRACE(ch.toStdString());
        EXPECT_EQ(PinyinInitialsOfChar(ch, false), QString::fromLatin1(c.letters));
        EXPECT_EQ(PinyinInitialsOfChar(ch, true), QString(QLatin1Char(c.letters[0])));
    }
}

TEST(PinyinInitials, CharOutsideTheRangeComesBackAsItIs)
{
    const QString ext = QString::fromUcs4(U"\U00020000"); // CJK extension B, two code units
    const struct {
        QString in, out;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("A"), QStringLiteral("A")},
        {QStringLiteral("〇"), QStringLiteral("〇")},          // U+3007, below the range
        {QString(QChar(0x9FA6)), QString(QChar(0x9FA6))}, // just above it
        {ext, ext},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PinyinInitialsOfChar(c.in, true), c.out);
        EXPECT_EQ(PinyinInitialsOfChar(c.in, false), c.out);
    }
}

TEST(PinyinInitials, TableCoversTheRangeWithLettersOnly)
{
    using namespace qv::pinyin;
    ASSERT_EQ(kCount, 20902);
    ASSERT_EQ(kLast - kFirst + 1, kCount);
    const QSet<char> allowed = [] {
        QSet<char> s;
        for (char c : std::string("abcdefghjklmnopqrstwxyz"))
            s.insert(c);
        return s;
    }();
    int several = 0;
    for (int i = 0; i < kCount; ++i) {
        const char* e = kInitials + i * kPlaces;
        ASSERT_TRUE(allowed.contains(e[0])) << std::hex << (kFirst + i);
        bool blank = false;
        for (int k = 1; k < kPlaces; ++k) {
            if (e[k] == ' ')
                blank = true;
            else
                ASSERT_TRUE(!blank && allowed.contains(e[k])) << std::hex << (kFirst + i);
        }
        several += e[1] != ' ';
    }
    EXPECT_GT(several, 300);
    EXPECT_EQ(kInitials[kCount * kPlaces], '\0');
}

TEST(PinyinInitials, TextKeepsLengthAndOtherCharacters)
{
    const QString ext = QString::fromUcs4(U"\U00020000");
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("张三 Tom-2"), QStringLiteral("zs Tom-2")},
        {QStringLiteral("重庆"), QStringLiteral("zq")},
        {ext + QStringLiteral("陈"), ext + QStringLiteral("c")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        const QString r = PinyinInitialsOfText(c.in);
        EXPECT_EQ(r, c.out) << c.in.toStdString();
        EXPECT_EQ(r.size(), c.in.size());
    }
}

TEST(PinyinInitials, TransGB2PYUpperCasesAsciiLetters)
{
    const QString ext = QString::fromUcs4(U"\U00020000");
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("李四abc"), QStringLiteral("LSABC")},
        {QStringLiteral("重庆"), QStringLiteral("ZQ")}, // the first reading only
        {QString(), QString()},
        {QStringLiteral("单行 No.5 ä"), QStringLiteral("DX NO.5 ä")},
        {ext + QStringLiteral("x"), ext + QStringLiteral("X")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDM_ADOConn::transGB2PY(c.in), c.out) << c.in.toStdString();
}

TEST(XmlEscape, EscapesTheFiveCharactersOnce)
{
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("&lt;"), QStringLiteral("&amp;lt;")},
        {QStringLiteral("<a href=\"x\">'&'</a>"),
         QStringLiteral("&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;")},
        {QStringLiteral("张三 13912345678"), QStringLiteral("张三 13912345678")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlEscapeText(c.in), c.out) << c.in.toStdString();
}

TEST(MobileCarrier, ByTheFirstThreeDigits)
{
    const struct {
        const char* number;
        QString carrier;
    } cases[] = {
        {"13912345678", QStringLiteral("移动")},
        {"+8613912345678", QStringLiteral("移动")},
        {"8613912345678", QStringLiteral("移动")},
        {"18612345678", QStringLiteral("联通")},
        {"+8618612345678", QStringLiteral("联通")},
        {"18912345678", QStringLiteral("电信")},
        {"8618912345678", QStringLiteral("电信")},
        {"17012345678", QStringLiteral("未知")},
        {"", QStringLiteral("未知")},
        {"+86", QStringLiteral("未知")},
        {"147", QStringLiteral("未知")},       // only in the customer import's list
        {"13", QStringLiteral("移动")},        // a short number is tested with what it has
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMobileCarrier(QString::fromLatin1(c.number)), c.carrier) << c.number;
}

} // namespace
