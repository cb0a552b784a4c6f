/*
 * Turns Chinese characters into pinyin initials by table lookup, escapes text for XML and names
 * the network of a mobile number. The pinyin functions share inTable() and entryOf(); they keep no
 * state.
 */
#include "TextOps.h"

#include "PinyinTable.h"

namespace {

inline bool inTable(char16_t u) { return u >= qv::pinyin::kFirst && u <= qv::pinyin::kLast; }

// The table is one flat run of kPlaces letters per character, so the character two after kFirst
// starts at 2 * kPlaces. Call it only after inTable().
inline const char* entryOf(char16_t u) { return qv::pinyin::kInitials + (u - qv::pinyin::kFirst) * qv::pinyin::kPlaces; }

// The position of part in whole as a text search; an empty part is never found.
inline bool occursIn(const QString& part, QLatin1StringView whole) { return !part.isEmpty() && whole.contains(part); }

} // namespace

QString PinyinInitialsOfText(const QString& text)
{
    const qsizetype n = text.size();
    // The buffer starts uninitialised; the loop writes each position once.
    QString out(n, Qt::Uninitialized);
    const QChar* src = text.constData();
    QChar* dst = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = src[i].unicode();
        dst[i] = inTable(u) ? QChar(QLatin1Char(*entryOf(u))) : src[i];
    }
    return out;
}

void AppendUpperPinyinInitials(QString& out, QStringView text)
{
    // What out already holds stays; the new letters go behind it.
    const qsizetype at = out.size();
    out.resize(at + text.size());
    QChar* dst = out.data() + at;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t u = text[i].unicode();
        char16_t c = inTable(u) ? char16_t(*entryOf(u)) : u;
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        dst[i] = QChar(c);
    }
}

QString PinyinInitialsOfChar(const QString& ch, bool firstLetterOnly)
{
    if (ch.isEmpty())
        return {};
    const char16_t u = ch.at(0).unicode();
    if (!inTable(u)) {
        // a character of two code units (outside the basic plane) stays whole
        const bool pair = ch.at(0).isHighSurrogate() && ch.size() > 1 && ch.at(1).isLowSurrogate();
        return ch.left(pair ? 2 : 1);
    }
    const char* e = entryOf(u);
    if (firstLetterOnly)
        return QString(QLatin1Char(e[0]));
    // Shorter entries are padded with blanks, and a full one has no end mark, so kPlaces must
    // bound the loop as well.
    int len = 0;
    while (len < qv::pinyin::kPlaces && e[len] != ' ')
        ++len;
    return QString::fromLatin1(e, len);
}

QString XmlEscapeText(const QString& text)
{
    QString s = text;
    // the ampersand first, so the entities written after it stay as they are
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    s.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return s;
}

QString GetMobileCarrier(const QString& number)
{
    static constexpr QLatin1StringView kMobile("134 135 136 137 138 139 150 151 152 157 158 159 187 188");
    static constexpr QLatin1StringView kUnicom("130 131 132 155 156 185 186");
    static constexpr QLatin1StringView kTelecom("133 153 180 189");

    // "+8613812345678" gives "+86", then "138" from position 3. "8613812345678" gives "861", then
    // "138" from position 2.
    QString p = number.left(3);
    if (p == QLatin1String("+86"))
        p = number.mid(3, 3);
    if (p == QLatin1String("861"))
        p = number.mid(2, 3);
    // The blanks in the lists keep three digits from matching across two prefixes: "341" is not
    // found in "134 135". An empty number matches nothing and ends as "未知".
    if (occursIn(p, kMobile))
        return QStringLiteral("移动");
    if (occursIn(p, kUnicom))
        return QStringLiteral("联通");
    if (occursIn(p, kTelecom))
        return QStringLiteral("电信");
    return QStringLiteral("未知");
}
