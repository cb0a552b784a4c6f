/*
 * Reads the text an AT device sends back. Quick tests look for OK, ERROR or a prompt anywhere in a
 * buffer that may still be growing, as TAtPort::okExchange does at each poll. For closer reading,
 * splitLines cuts a buffer into lines and parseLine turns one line into a kind, a name, fields and
 * a code. A separate path finds the message centre number: centreCandidate picks the raw word out
 * of a +CSCA: answer and decodeCentre judges or decodes it. Nothing here keeps state between
 * calls.
 */
#include "AtReply.h"

#include "SMSFun.h"

namespace qv::at {
namespace {

inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool isBlankOrEol(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

inline bool isWord(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Index of needle (upper case) in buffer compared in upper case, from `from`; -1.
qsizetype indexOfUpper(QByteArrayView buffer, QByteArrayView needle, qsizetype from = 0)
{
    // Only the buffer side is folded to upper case, so a needle with a lower-case letter never
    // matches.
    const qsizetype n = needle.size();
    if (n == 0)
        return from <= buffer.size() ? from : -1;
    const char first = needle[0];
    for (qsizetype i = from; i + n <= buffer.size(); ++i) {
        if (upper(buffer[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && upper(buffer[i + k]) == needle[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

bool isNumber(QByteArrayView s)
{
    // Nine digits at most keep the later toInt within a 32-bit int; signs and blanks are refused
    // too.
    if (s.isEmpty() || s.size() > 9)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Fields of "a, "b,c", 3": commas outside quotes separate; quotes are removed.
QList<QByteArray> splitFields(QByteArrayView s)
{
    // For 1, "b,c" ,3 this gives 1, then b,c, then 3. Empty input still gives one empty field.
    QList<QByteArray> out;
    QByteArray cur;
    bool quoted = false;
    bool wasQuoted = false;
    for (char c : s) {
        if (c == '"') {
            quoted = !quoted;
            wasQuoted = true;
        } else if (c == ',' && !quoted) {
            // A quoted field keeps the blanks inside its quotes; only an unquoted one is trimmed.
            out << (wasQuoted ? cur : cur.trimmed());
            cur.clear();
            wasQuoted = false;
        } else if (!quoted && (c == ' ' || c == '\t') && (wasQuoted || cur.isEmpty())) {
            // blanks around a quoted field or before a field
        } else {
            cur.append(c);
        }
    }
    out << (wasQuoted ? cur : cur.trimmed());
    return out;
}

} // namespace

bool contains(QByteArrayView buffer, QByteArrayView upperNeedle) { return indexOfUpper(buffer, upperNeedle) >= 0; }
bool hasOk(QByteArrayView buffer) { return contains(buffer, "OK"); }
bool hasError(QByteArrayView buffer) { return contains(buffer, "ERROR"); }
bool hasPrompt(QByteArrayView buffer) { return buffer.contains('>'); }

ReplyLine parseLine(QByteArrayView line)
{
    qsizetype a = 0, b = line.size();
    // the prompt keeps its meaning before the blanks are cut
    while (a < b && isBlankOrEol(line[a]))
        ++a;
    while (b > a && isBlankOrEol(line[b - 1]))
        --b;
    const QByteArrayView s = line.sliced(a, b - a);
    ReplyLine r;
    if (s.isEmpty())
        return r;
    // Upper-casing keeps the length, so positions found in s also hold in up. Fields are cut from
    // s to keep their original case.
    const QByteArray up = s.toByteArray().toUpper();
    static constexpr struct {
        const char* text;
        LineKind kind;
    } kWholeLines[] = {{"OK", LineKind::Ok}, {"ERROR", LineKind::Error}, {">", LineKind::Prompt}, {"RING", LineKind::Ring}};
    for (const auto& w : kWholeLines)
        if (up == w.text) {
            r.kind = w.kind;
            return r;
        }
    if (up.startsWith("+CMS ERROR:") || up.startsWith("+CME ERROR:")) {
        r.kind = up.startsWith("+CMS") ? LineKind::CmsError : LineKind::CmeError;
        // 11 is the length of both error prefixes, colon included.
        const QByteArray v = s.sliced(11).toByteArray().trimmed();
        r.fields << v;
        // An error given in words has code -1, and its text stays in fields.
        r.code = isNumber(v) ? v.toInt() : -1;
        return r;
    }
    const qsizetype colon = s.indexOf(':');
    if ((s[0] == '+' || s[0] == '^') && colon > 1) {
        bool nameOk = true;
        for (qsizetype i = 1; i < colon; ++i)
            nameOk = nameOk && isWord(s[i]);
        if (nameOk) {
            r.kind = LineKind::Info;
            r.name = up.left(colon);
            r.fields = splitFields(s.sliced(colon + 1));
            if (!r.fields.isEmpty() && isNumber(r.fields.first()))
                r.code = r.fields.first().toInt();
            return r;
        }
    }
    r.kind = LineKind::Text;
    r.fields << s.toByteArray();
    return r;
}

QList<QByteArray> splitLines(QByteArrayView buffer, QByteArray* rest)
{
    QList<QByteArray> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        const char c = buffer[i];
        if (c == '\r' || c == '\n') {
            if (i > start)
                out << buffer.sliced(start, i - start).toByteArray();
            // The empty piece between \r and \n, or a blank line, is skipped by the i > start
            // test.
            start = i + 1;
        } else if (c == '>' && i == start && (i + 1 == buffer.size() || buffer[i + 1] == ' ')) {
            // the prompt has no line end
            out << QByteArray("> ");
            // Steps over the prompt and its blank, if that has come; i goes one back because the
            // loop adds one.
            start = i + (i + 1 < buffer.size() ? 2 : 1);
            i = start - 1;
        }
    }
    if (rest)
        *rest = buffer.sliced(start).toByteArray();
    return out;
}

QString centreCandidate(QByteArrayView buffer)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = indexOfUpper(buffer, "+CSCA:", from);
        if (at < 0)
            return {};
        // A match that yields no number moves the search on, so a later +CSCA: can still answer.
        from = at + 1;
        qsizetype i = at + 6;
        const qsizetype n = buffer.size();
        while (i < n && isSpace(buffer[i]))
            ++i;
        if (i < n && buffer[i] == '"')
            ++i;
        if (i < n && buffer[i] == '+')
            ++i;
        const qsizetype wordStart = i;
        while (i < n && isWord(buffer[i]))
            ++i;
        if (i == wordStart)
            continue;
        const qsizetype wordEnd = i;
        if (i < n && buffer[i] == '"')
            ++i;
        // The comma proves the number has come whole. From +CSCA: "+1234567890123",145 the result
        // is 1234567890123, without the plus.
        if (i < n && buffer[i] == ',')
            return QString::fromLatin1(buffer.sliced(wordStart, wordEnd - wordStart));
    }
}

Centre decodeCentre(const QString& candidate)
{
    Centre r;
    if (candidate.size() == 13) {
        r.outcome = Centre::Found;
        r.centre = candidate;
        return r;
    }
    // Must come before the UCS2 test, which an empty string would pass, 0 being a multiple of 4.
    if (candidate.isEmpty()) {
        r.outcome = Centre::AskUser;
        return r;
    }
    bool ucs2 = candidate.size() % 4 == 0;
    for (qsizetype i = 0; ucs2 && i < candidate.size(); ++i) {
        const QChar c = candidate[i];
        // Each group of four hex digits must start with 00, as in 002B0031 for "+1"; one other
        // group rules UCS2 out.
        ucs2 = HexDigitValue(c.unicode()) >= 0 && (i % 4 > 1 || c == u'0');
    }
    if (ucs2) {
        r.outcome = Centre::Found;
        r.centre = SMSFun::Ucs2HexDecode(candidate).remove(QLatin1Char('+'));
        return r;
    }
    // The plus goes before the length is checked, so 13 counts the characters without it.
    const QString text = SMSFun::TrimControls(SMSFun::Unpack7Bit(candidate)).remove(QLatin1Char('+'));
    if (text.size() == 13) {
        r.outcome = Centre::Found;
        r.centre = text;
        return r;
    }
    r.outcome = Centre::Unusable;
    return r;
}

} // namespace qv::at
