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
// ("138-0013-9000", "+86 138 0013 9000", "0571 8888 6666") without the blanks and dashes
// between its digits and without China's country code ("+86", "0086", "86") before a
// mobile number. Any other text comes back trimmed, otherwise as it was.
QString nationalNumber(QStringView text);

} // namespace qv
