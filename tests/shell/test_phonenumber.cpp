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

} // namespace
