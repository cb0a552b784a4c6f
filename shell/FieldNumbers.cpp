/*
 * Finds the phone numbers written in a free-text field. numbersInField cuts the text into
 * stretches of digit groups, separators and letters, then joins neighbouring groups for as long as
 * fieldContinuesNumber accepts the next one. fieldNumberOf turns each joined run into a result,
 * taking off a country code or splitting off an area code. A stretch with letters in it is
 * returned whole, marked as such and without a number. Results come in the order of the text.
 */
#include "FieldNumbers.h"

namespace qv {

namespace {

bool fieldDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool fieldGroupChar(QChar c) { return fieldDigit(c) || c == u'*' || c == u'#'; }

// ASCII and full-width Latin letters only; a Chinese character is neither letter nor separator and
// ends a stretch.
bool fieldLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'ａ' && c <= u'ｚ') ||
           (c >= u'Ａ' && c <= u'Ｚ');
}

bool fieldSeparator(QChar c)
{
    return c == u' ' || c == u'-' || c == u'.' || c == u'(' || c == u')' || c == u'\t' || c == u'－' ||
           c == u'（' || c == u'）' || c == QChar(0x3000);
}

bool fieldWholeMobile(QStringView s)
{
    if (s.size() != 11 || s[0] != u'1' || s[1] < u'3' || s[1] > u'9')
        return false;
    for (QChar c : s)
        if (!fieldDigit(c))
            return false;
    return true;
}

// begin and end are offsets into the field, end being one past the last character, so the original
// spelling can be cut out again.
struct FieldGroup {
    qsizetype begin = 0;
    qsizetype end = 0;
    QString text;
};

// The country code of China in front of a whole mobile number comes off.
QString fieldWithoutCountryCode(const QString& joined, bool plus)
{
    if (plus && joined.startsWith(u"86") && fieldWholeMobile(QStringView(joined).sliced(2)))
        return joined.sliced(2);
    if (joined.startsWith(u"0086") && fieldWholeMobile(QStringView(joined).sliced(4)))
        return joined.sliced(4);
    if (!plus && joined.startsWith(u"86") && fieldWholeMobile(QStringView(joined).sliced(2)))
        return joined.sliced(2);
    // Empty means no country code was taken off; the caller then keeps the number as joined.
    return {};
}

bool fieldIsCountryCode(const QString& joined, bool plus)
{
    return (plus && joined == u"86") || joined == u"86" || joined == u"0086";
}

// Such as "010" or "0755".
bool fieldAreaLike(const QString& group)
{
    return (group.size() == 3 || group.size() == 4) && group.startsWith(u'0') && group.indexOf(u'*') < 0 &&
           group.indexOf(u'#') < 0;
}

// Also true for an unfinished number, since groups arrive one at a time: "1" and "138" pass, "12"
// does not.
bool fieldMobileLike(QStringView digits)
{
    return digits.size() <= 11 && digits.startsWith(u'1') && (digits.size() < 2 || (digits[1] >= u'3' && digits[1] <= u'9'));
}

// Whether the next group still belongs to the number of the groups so far: after a
// country code or an area code alone, always; else while the digits after them stay
// a mobile number written in groups (at most 11 digits from "1[3-9]") or a desk number
// (at most 8 digits).
bool fieldContinuesNumber(const QList<FieldGroup>& acc, bool plus, const QString& next)
{
    QString joined;
    for (const FieldGroup& g : acc)
        joined += g.text;
    if (fieldIsCountryCode(joined, plus) || (acc.size() == 1 && fieldAreaLike(joined)))
        return true;
    if (plus && !joined.startsWith(u"86"))
        return true; // a foreign number is written as its country writes it
    QString rest;
    qsizetype from = 0;
    // A leading country or area code does not count towards the length limits below.
    if (fieldIsCountryCode(acc.first().text, plus) || fieldAreaLike(acc.first().text))
        from = 1;
    for (qsizetype i = from; i < acc.size(); ++i)
        rest += acc[i].text;
    const QString combined = rest + next;
    // With "0755 8888 6666 123", "6666" makes 8 digits after the area code and is accepted; "123"
    // would make 11 that do not start with 1, so a new number begins there.
    return fieldMobileLike(combined) || combined.size() <= 8;
}

// groups must not be empty. plusAt is read only when plus is set, and the written text then starts
// at the plus sign.
FieldNumber fieldNumberOf(QStringView field, const QList<FieldGroup>& groups, bool plus, qsizetype plusAt)
{
    FieldNumber n;
    const qsizetype begin = plus ? plusAt : groups.first().begin;
    n.written = field.sliced(begin, groups.last().end - begin).toString();
    QString joined;
    for (const FieldGroup& g : groups)
        joined += g.text;
    if (const QString mobile = fieldWithoutCountryCode(joined, plus); !mobile.isEmpty()) {
        n.number = mobile;
        return n;
    }
    const QString& first = groups.first().text;
    // An area code needs a group after it; a lone "010" stays in number. "0755 8888 6666" gives
    // area code "0755" and number "88886666".
    if (groups.size() > 1 && (first.size() == 3 || first.size() == 4) && first.startsWith(u'0') &&
        first.indexOf(u'*') < 0 && first.indexOf(u'#') < 0) {
        n.areaCode = first;
        n.number = joined.sliced(first.size());
    } else {
        n.number = joined;
    }
    if (plus)
        n.number.prepend(u'+'); // a foreign number: no dial string takes it
    return n;
}

} // namespace

QList<FieldNumber> numbersInField(QStringView field)
{
    QList<FieldNumber> out;
    qsizetype i = 0;
    const qsizetype size = field.size();
    while (i < size) {
        const QChar c = field[i];
        // A plus sign counts only directly before a digit; otherwise it is skipped like other
        // text.
        const bool plusStart = c == u'+' && i + 1 < size && fieldDigit(field[i + 1]);
        if (!fieldGroupChar(c) && !plusStart) {
            ++i;
            continue;
        }
        // one stretch of groups, separators and letters
        const qsizetype plusAt = i;
        bool plus = plusStart;
        if (plusStart)
            ++i;
        QList<FieldGroup> groups;
        bool letters = false;
        // End of the last group or letter, so trailing separators stay out of the written text.
        qsizetype lastEnd = i;
        while (i < size) {
            const QChar ch = field[i];
            if (fieldGroupChar(ch)) {
                FieldGroup g;
                g.begin = i;
                while (i < size && fieldGroupChar(field[i]))
                    g.text += field[i++];
                g.end = i;
                lastEnd = i;
                groups << g;
            } else if (fieldLetter(ch)) {
                letters = true;
                ++i;
                lastEnd = i;
            } else if (fieldSeparator(ch)) {
                // a word after a blank is no part of the number ("13800138000 ext 12")
                qsizetype j = i;
                while (j < size && fieldSeparator(field[j]))
                    ++j;
                // i stays before the separators, and the outer loop then skips the word. In the
                // example "12" becomes an entry of its own, while "13800138000ext 12" stays one
                // stretch with letters.
                if (j < size && fieldLetter(field[j]))
                    break;
                i = j;
            } else {
                break;
            }
        }
        if (letters) {
            FieldNumber n;
            n.written = field.sliced(plusAt, lastEnd - plusAt).toString();
            n.letters = true;
            out << n;
            continue;
        }
        // the groups into numbers
        QList<FieldGroup> acc;
        // The plus sign belongs to the first number of the stretch only. It is cleared after that
        // number is emitted, so later ones start at their own first group.
        bool accPlus = plus;
        for (const FieldGroup& g : groups) {
            if (!acc.isEmpty() && !fieldContinuesNumber(acc, accPlus, g.text)) {
                out << fieldNumberOf(field, acc, accPlus, plusAt);
                acc.clear();
                accPlus = false;
            }
            acc << g;
        }
        if (!acc.isEmpty())
            out << fieldNumberOf(field, acc, accPlus, plusAt);
    }
    return out;
}

} // namespace qv
