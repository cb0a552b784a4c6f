#pragma once
// The numbers a customer's number field holds, as the dialers take them: a field may
// hold a number written in groups ("138-0013-8000", "(010) 6234 5678"), with the
// country code in front ("+86 138 0013 8000"), or several numbers
// ("13800138000/13900139000"). Each number comes with its digits and whether a
// letter stands in it ("138abc0013"), which makes it no number to dial.
#include <QList>
#include <QString>
#include <QStringView>

namespace qv {

struct FieldNumber {
    QString areaCode;     // an area code written apart in front ("010" of "(010) 6234 5678")
    QString number;       // the rest's digits, "*" and "#"; "+86", "0086" or "86" before a mobile number gone
    QString written;      // the number as the field writes it
    bool letters = false; // a letter stands in the number: number and areaCode stay empty

    // The whole number as one run of digits (area code and number).
    QString digits() const { return areaCode + number; }
};

// The numbers of a number field in their order. A number runs over digits, "*", "#",
// a leading "+" and the blanks, dashes, dots and brackets written between its groups;
// a letter next to a digit belongs to it (and makes it no number), a word after a
// blank does not; any other character ("/", "、", ",", ";", a line break, Chinese
// text) ends it. Groups join while, after a country code or an area code, they make
// a mobile number (at most 11 digits from "1" and 3 to 9) or a desk number (at most 8
// digits); the next group begins the next number.
QList<FieldNumber> numbersInField(QStringView field);

} // namespace qv
