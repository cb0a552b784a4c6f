// The shared check of telephone numbers from outside.
#include "PhoneNumber.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

TEST(PhoneNumber, AcceptsWhatPhonesDial)
{
    for (const char* s : {"13800138000", "+8613800138000", "0571-88886666", "0571 8888 6666", "110", "10086", "*121#",
                          "#31#13800138000", "0571-88886666,123", "95588;1", "+1 212 555 0100"})
        EXPECT_TRUE(qv::isPhoneNumber(QString::fromLatin1(s))) << s;
}

TEST(PhoneNumber, RefusesEverythingElse)
{
    const QString cases[] = {
        QString(),
        QStringLiteral("12"),                         // too few digits
        QStringLiteral("+"),
        QStringLiteral("++8613800138000"),
        QStringLiteral("138+00138000"),
        QStringLiteral(" 13800138000"),               // blanks around
        QStringLiteral("13800138000 "),
        QStringLiteral("138--00138000"),              // separators doubled
        QStringLiteral("-13800138000"),
        QStringLiteral("13800138000/><MSG=x"),        // a field of a command
        QStringLiteral("../../etc/passwd"),
        QStringLiteral("1380013800'; drop table"),
        QStringLiteral("13800\n138000"),
        QStringLiteral("1380013800a"),
        QStringLiteral("１３８００１３８０００"),     // full-width digits
        QStringLiteral("unknown"),
        QString(41, QLatin1Char('1')),                // too long
    };
    for (const QString& s : cases)
        EXPECT_FALSE(qv::isPhoneNumber(s)) << s.toStdString();
    EXPECT_TRUE(qv::isPhoneNumber(QString(40, QLatin1Char('1'))));
}

// The national number of a number however it is grouped, and the form two numbers of a
// list are compared in.
TEST(PhoneNumber, NationalNumberWhateverTheGrouping)
{
    const struct {
        const char* text;
        const char* national;
        const char* comparable;
    } cases[] = {
        {"13800139008", "13800139008", "13800139008"},
        {"138 001 390 08", "13800139008", "13800139008"},     // the last four digits split
        {"138-0013-9008", "13800139008", "13800139008"},
        {"62 34 56 81", "62345681", "62345681"},
        {"(010) 6234 5678", "01062345678", "01062345678"},
        {"(010)6234.5678", "01062345678", "01062345678"},
        {"+86 138 0013 8507", "13800138507", "13800138507"},
        {"+8613800138507", "13800138507", "13800138507"},
        {"008613800138507", "13800138507", "13800138507"},
        {"8613800138507", "13800138507", "13800138507"},     // the country code without "+"
        {"86 138 0013 8507", "13800138507", "13800138507"},
        {"0571 8888 6666", "057188886666", "057188886666"},
        {"861066001122", "861066001122", "861066001122"},    // 86 before no mobile: kept
        {"+1 212 555 0100", "+12125550100", "12125550100"},
        {"13800138000,13900139000", "13800138000,13900139000", "13800138000,13900139000"}, // two numbers
        {"*121#", "*121#", "*121#"},
        {"unknown", "unknown", ""},
        {" 110 ", "110", "110"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(qv::nationalNumber(text), QString::fromUtf8(c.national)) << c.text;
        EXPECT_EQ(qv::comparableNumber(text), QString::fromUtf8(c.comparable)) << c.text;
    }
}

} // namespace
