/*
 * Checks telephone numbers and brings them to one form. isPhoneNumber tests a text in one pass;
 * nationalNumber strips the separators, applies that test and drops a country code before a mobile
 * number. comparableNumber filters its text first and passes the rest to nationalNumber.
 */
#include "PhoneNumber.h"

namespace qv {

bool isPhoneNumber(QStringView text)
{
    constexpr qsizetype kMaxLength = 40;
    if (text.isEmpty() || text.size() > kMaxLength)
        return false;
    qsizetype i = 0;
    if (text.at(0) == QLatin1Char('+'))
        ++i;
    int digits = 0;
    bool lastWasSeparator = true; // nothing may open with a separator
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9') {
            ++digits;
            lastWasSeparator = false;
        } else if (c == u'*' || c == u'#') {
            // These count as dialled characters but not as digits, so "*#12" gets through the loop
            // and still fails with two digits.
            lastWasSeparator = false;
        } else if (c == u'-' || c == u' ' || c == u',' || c == u';') {
            if (lastWasSeparator)
                return false;
            lastWasSeparator = true;
        } else {
            return false;
        }
    }
    return !lastWasSeparator && digits >= 3;
}

namespace {

// What people write between the groups of a number's digits.
bool separatesDigitGroups(QChar c)
{
    return c == u' ' || c == u'-' || c == u'.' || c == u'(' || c == u')' || c == QChar(0x3000) || c == u'\t';
}

} // namespace

QString nationalNumber(QStringView text)
{
    const QStringView t = text.trimmed();
    QString n;
    n.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        const bool afterDigit = !n.isEmpty() && n.back().isDigit();
        // an opening bracket before the first digit: "(010) 6234 5678"
        const bool leading = c == u'(' && (n.isEmpty() || (n.size() == 1 && n[0] == u'+'));
        if (separatesDigitGroups(c) && (afterDigit || leading)) {
            qsizetype j = i;
            while (j < t.size() && separatesDigitGroups(t[j]))
                ++j;
            // A run of separators is dropped only when a digit follows: "138-0013" becomes
            // "1380013", while "138-" keeps its dash, fails the check below and comes back as
            // written.
            if (j < t.size() && t[j].isDigit()) {
                i = j - 1; // the separators between two digits go
                continue;
            }
        }
        n.append(c);
    }
    if (!isPhoneNumber(n))
        return t.toString();
    // k is the length of the country code: "+8613800139000" has 14 = 3 + 11 characters and a "1"
    // at index 3, so it matches.
    const auto mobileAfter = [&](qsizetype k) {
        if (n.size() != k + 11 || n[k] != u'1')
            return false;
        for (qsizetype i = k; i < n.size(); ++i)
            if (n[i] < u'0' || n[i] > u'9')
                return false;
        return true;
    };
    for (const QStringView code : {QStringView(u"+86"), QStringView(u"0086"), QStringView(u"86")})
        if (n.startsWith(code) && mobileAfter(code.size()))
            return n.mid(code.size());
    return n;
}

QString comparableNumber(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    // The "+" is dropped here, so "+86 138 0013 8507" reaches nationalNumber as "8613800138507"
    // and loses its code through the bare "86".
    for (QChar c : text)
        if ((c >= u'0' && c <= u'9') || c == u'*' || c == u'#' || c == u',')
            kept.append(c);
    return nationalNumber(kept);
}

} // namespace qv
