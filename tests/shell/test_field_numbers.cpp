// The numbers of a customer's number field as the dialers take them.
#include "FieldNumbers.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Each number as "area|number", a number with letters as "!written".
QStringList shown(const QString& field)
{
    // Numbers are added in the order found, so comparing the lists checks their count and order as
    // well as their text.
    QStringList out;
    for (const qv::FieldNumber& n : qv::numbersInField(field))
        out << (n.letters ? u'!' + n.written : n.areaCode + u'|' + n.number);
    return out;
}

TEST(FieldNumbers, NumbersAsPeopleWriteThem)
{
    // Each field is paired with the exact list expected from shown(). The prefixes +86, 0086 and
    // 86 are dropped, while another country's stays with its plus, as in "|+12125550100". An empty
    // list means the field holds nothing to dial.
    const struct {
        QString field;
        QStringList numbers;
    } cases[] = {
        {u"13800138000"_s, {u"|13800138000"_s}},
        {u"138-0013-8000"_s, {u"|13800138000"_s}},
        {u" 138 0013 8000 "_s, {u"|13800138000"_s}},
        {u"(010) 6234 5678"_s, {u"010|62345678"_s}},
        {u"（0571）8888-6666"_s, {u"0571|88886666"_s}},
        {u"010-62345678"_s, {u"010|62345678"_s}},
        {u"01062345678"_s, {u"|01062345678"_s}},
        {u"62345678"_s, {u"|62345678"_s}},
        {u"+86 138 0013 8000"_s, {u"|13800138000"_s}},
        {u"+8613800138000"_s, {u"|13800138000"_s}},
        {u"0086-138-0013-8000"_s, {u"|13800138000"_s}},
        {u"86 13800138000"_s, {u"|13800138000"_s}},
        {u"8613800138000"_s, {u"|13800138000"_s}},
        {u"+1 212 555 0100"_s, {u"|+12125550100"_s}},
        // several numbers in one field
        {u"13800138000 13900139000"_s, {u"|13800138000"_s, u"|13900139000"_s}},
        {u"13800138000/13900139000"_s, {u"|13800138000"_s, u"|13900139000"_s}},
        {u"138-0013-8000、139 0013 9000"_s, {u"|13800138000"_s, u"|13900139000"_s}},
        {u"010-62345678 13800138000"_s, {u"010|62345678"_s, u"|13800138000"_s}},
        {u"0571 88886666 0571 88887777"_s, {u"0571|88886666"_s, u"0571|88887777"_s}},
        {u"13800138000\n(010)62345678"_s, {u"|13800138000"_s, u"010|62345678"_s}},
        {u"手机13800138000(本人)"_s, {u"|13800138000"_s}},
        {u"13800138000 ext 12"_s, {u"|13800138000"_s, u"|12"_s}},
        // letters in a number: no number to dial, written as it stands
        {u"138abc0013"_s, {u"!138abc0013"_s}},
        {u"138abc"_s, {u"!138abc"_s}},
        {u"138-0000-000x0"_s, {u"!138-0000-000x0"_s}},
        {u"13800138000/139O0139000"_s, {u"|13800138000"_s, u"!139O0139000"_s}},
        // nothing to dial
        {QString(), {}},
        {u"abc"_s, {}},
        {u"无"_s, {}},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the printed field tells which case
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(shown(c.field), c.numbers) << c.field.toStdString();
}

TEST(FieldNumbers, WrittenIsTheNumbersOwnText)
{
    const QList<qv::FieldNumber> n = qv::numbersInField(u"电话：(010) 6234 5678/+86 138 0013 8000 号"_s);
    // The count must hold before n[0] and n[1] are read.
    ASSERT_EQ(n.size(), 2);
    // The text runs from the number's first digit to its last, so the opening bracket is left out
    // while the closing one, lying between digits, stays.
    EXPECT_EQ(n[0].written, u"010) 6234 5678"_s);
    // The area code and the number are joined without separators: 010 and 62345678 give
    // 01062345678.
    EXPECT_EQ(n[0].digits(), u"01062345678"_s);
    // A leading plus belongs to the written text, although digits() below leaves out the whole
    // +86.
    EXPECT_EQ(n[1].written, u"+86 138 0013 8000"_s);
    EXPECT_EQ(n[1].digits(), u"13800138000"_s);
}

} // namespace
