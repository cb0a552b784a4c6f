// The cheque's amount and date in capitals: one table of golden cases.
#include "Money.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ChequeCapitals, AmountsAsTheChequeWritesThem)
{
    const struct {
        QString box;
        std::optional<QString> text;
    } cases[] = {
        {u"100.50"_s, u"壹佰元零伍角"_s},
        {u"1000000"_s, u"壹佰万元整"_s},
        {u"100000000"_s, u"壹亿元整"_s},       // no 万 for an all-zero ten-thousands group
        {u"100010000"_s, u"壹亿零壹万元整"_s},
        {u"100000001"_s, u"壹亿零壹元整"_s},
        {u"0"_s, u"零元整"_s},
        {QString(), u"零元整"_s},
        {u"￥0.00"_s, u"零元整"_s},
        {u"0.50"_s, u"伍角"_s},                // below one yuan: from the first non-zero digit
        {u"0.05"_s, u"伍分"_s},
        {u"0.55"_s, u"伍角伍分"_s},
        {u"-0.5"_s, u"负伍角"_s},
        {u"12.3"_s, u"壹拾贰元叁角"_s},        // cents 30: no 整
        {u"10000.05"_s, u"壹万元零伍分"_s},
        {u"-8"_s, u"负捌元整"_s},
        {u"￥1,234.56"_s, u"壹仟贰佰叁拾肆元伍角陆分"_s},
        {u"1005.5"_s, u"壹仟零伍元伍角"_s},
        {u"1000000000000"_s, u"壹万亿元整"_s},
        {u"9999999999999.99"_s, u"玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"_s}, // 13 digits
        {u"-1000000000000.5"_s, u"负壹万亿元零伍角"_s}, // 13 digits and the sign
        {u"10000000000000"_s, std::nullopt},  // 14 digits: no places left
        {u"-10000000000000"_s, std::nullopt},
        {u"12a"_s, std::nullopt},
        {u"1e300"_s, std::nullopt},
        {u"inf"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::money::chequeCapitals(c.box), c.text) << c.box.toStdString();
}

TEST(ChequeCapitals, DatesAsTheChequeWritesThem)
{
    EXPECT_EQ(qv::money::yearCapitals(2024), u"贰零贰肆"_s);
    EXPECT_EQ(qv::money::monthDayCapitals(2), u"零贰"_s);
    EXPECT_EQ(qv::money::monthDayCapitals(21), u"贰拾壹"_s);
    const struct {
        int n;
        QString text;
    } cases[] = {
        {1, u"零壹"_s},    {3, u"零叁"_s},    {9, u"零玖"_s},   {10, u"零壹拾"_s}, {11, u"壹拾壹"_s},
        {19, u"壹拾玖"_s}, {20, u"零贰拾"_s}, {29, u"贰拾玖"_s}, {30, u"零叁拾"_s}, {31, u"叁拾壹"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::money::monthDayCapitals(c.n), c.text) << c.n;
}

} // namespace
