#pragma once
// The one check that a text is a telephone number, applied to every number that
// comes from outside (a phone app, a device, a file) before it is put into a dial
// string, a file name or a statement.
#include <QString>
#include <QStringView>

namespace qv {

// True for a number as a phone or a desk line dials it: an optional leading "+",
// then digits, "*" and "#", with single "-", " ", "," or ";" between them (the
// last two are the dialers' pause and wait). At least three digits, at most 40
// characters, nothing before the first or after the last digit, "*" or "#".
// Letters, "/", "<", ">", "=", quotes, line breaks and control characters are never
// part of a number.
bool isPhoneNumber(QStringView text);

// The digits of the national number, what matching compares: a number as people write it
// ("138-0013-9000", "+86 138 0013 9000", "0571 8888 6666", "138 001 390 08",
// "(010) 6234.5678") without the blanks, dashes, dots and brackets between its digits and
// without China's country code ("+86", "0086", "86") before an 11-digit mobile number. Any
// other text comes back trimmed, otherwise as it was.
QString nationalNumber(QStringView text);

// What two numbers of a list are compared by, however each is written: the national number
// of the digits, "*", "#" and "," the text holds, so "+86 138 0013 8507",
// "8613800138507" and "138-0013-8507" compare equal. Empty for a text with none of them.
QString comparableNumber(QStringView text);

} // namespace qv
