#pragma once
// The rules of the number grab below its windows: the phone numbers in a text taken
// from another program's window, the list the chooser shows, and the customers who
// already have a number.
#include "CityTable.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace qv::tel {

// TELTYPE of the grab list
inline QString mobileKind() { return QStringLiteral("手机"); }
inline QString landlineKind() { return QStringLiteral("座机"); }

// One row of the grab list (TELTYPE, TELCODE, TELNUM; the city and province stay empty).
struct GrabbedNumber {
    QString kind;     // "手机" or "座机"
    QString areaCode; // a landline's area code, else empty
    QString number;
    bool operator==(const GrabbedNumber&) const = default;
};

// The numbers of a text in text order. A QQ account ("QQ", at most three other
// characters, digits; any case) is taken out first. Then every maximal run of ASCII
// digits, with an area code carried from run to run:
//   3 or 4 digits beginning "0" that city.xml knows: the area code from here on;
//   7 or 8 digits beginning 2-8: a landline with the current area code;
//   11 digits 1[3-9]...: a mobile number;
//   11 digits beginning "0": a known 3-digit code and 8 digits, else a known 4-digit
//     code and 7 digits (the code carried on);
//   12 digits beginning "0" with a known 4-digit code: that code and 8 digits;
//   any other run is passed over.
QList<GrabbedNumber> findNumbers(const QString& text, const qv::CityTable& cities);

// The chooser's list: each number once, with the kind and code of its first row.
QList<GrabbedNumber> distinctNumbers(const QList<GrabbedNumber>& rows);

// The customers who have the number, in CustomId order: for a mobile number its
// mobileNo equal to it or its desk field holding it; for a landline its desk field
// holding it. The number is a bound value. Throws DbError.
QList<int> customersWithGrabbedNumber(const QSqlDatabase& db, const GrabbedNumber& n);

} // namespace qv::tel
