#include "SMSFun.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace SMSFun {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char16_t kEsc = 0x1B;
constexpr int kNoSeptet = -1;

// GSM 03.38 default alphabet, septet -> UTF-16. 0x1B is the escape to the
// extension table (decoded as a space when nothing follows).
constexpr std::array<char16_t, 128> kGsmToUnicode = {
    u'@',    0x00A3, u'$',   0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC, 0x00F2, 0x00C7, u'\n',  0x00D8, 0x00F8, u'\r',  0x00C5, 0x00E5,
    0x0394,  u'_',   0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8, 0x03A3, 0x0398, 0x039E, u' ',   0x00C6, 0x00E6, 0x00DF, 0x00C9,
    u' ',    u'!',   u'"',   u'#',   0x00A4, u'%',   u'&',   u'\'',  u'(',   u')',   u'*',   u'+',   u',',   u'-',   u'.',   u'/',
    u'0',    u'1',   u'2',   u'3',   u'4',   u'5',   u'6',   u'7',   u'8',   u'9',   u':',   u';',   u'<',   u'=',   u'>',   u'?',
    0x00A1,  u'A',   u'B',   u'C',   u'D',   u'E',   u'F',   u'G',   u'H',   u'I',   u'J',   u'K',   u'L',   u'M',   u'N',   u'O',
    u'P',    u'Q',   u'R',   u'S',   u'T',   u'U',   u'V',   u'W',   u'X',   u'Y',   u'Z',   0x00C4, 0x00D6, 0x00D1, 0x00DC, 0x00A7,
    0x00BF,  u'a',   u'b',   u'c',   u'd',   u'e',   u'f',   u'g',   u'h',   u'i',   u'j',   u'k',   u'l',   u'm',   u'n',   u'o',
    u'p',    u'q',   u'r',   u's',   u't',   u'u',   u'v',   u'w',   u'x',   u'y',   u'z',   0x00E4, 0x00F6, 0x00F1, 0x00FC, 0x00E0,
};

struct ExtChar {
    uint8_t septet;
    char16_t ch;
};
// The extension table: escape + septet.
constexpr ExtChar kExtension[] = {
    {0x0A, 0x000C}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
    {0x3C, u'['},   {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, 0x20AC},
};

// UTF-16 code unit -> septet (0..127), 0x100 | septet for the extension table,
// kNoSeptet outside the alphabet. Built once for the code units up to 0x3FF
// plus the euro sign.
struct EncodeTable {
    std::array<int16_t, 0x400> low{};
    EncodeTable()
    {
        low.fill(kNoSeptet);
        for (int s = 0; s < 128; ++s)
            if (s != kEsc) // the escape's place holds no character of its own
                low[kGsmToUnicode[s]] = static_cast<int16_t>(s);
        for (const ExtChar& e : kExtension)
            if (e.ch < low.size())
                low[e.ch] = static_cast<int16_t>(0x100 | e.septet);
    }
};
const EncodeTable& encodeTable()
{
    static const EncodeTable t;
    return t;
}

inline int septetOf(char16_t c)
{
    if (c < 0x400)
        return encodeTable().low[c];
    return c == 0x20AC ? (0x100 | 0x65) : kNoSeptet;
}

inline char16_t extensionChar(int septet)
{
    for (const ExtChar& e : kExtension)
        if (e.septet == septet)
            return e.ch;
    return 0;
}

// Septets of a text in the GSM alphabet; characters outside it become '?'.
void toSeptets(QStringView text, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(static_cast<size_t>(text.size()) + 8);
    for (const QChar qc : text) {
        int v = septetOf(qc.unicode());
        if (v == kNoSeptet)
            v = u'?';
        if (v & 0x100) {
            out.push_back(static_cast<uint8_t>(kEsc));
            out.push_back(static_cast<uint8_t>(v & 0x7F));
        } else {
            out.push_back(static_cast<uint8_t>(v));
        }
    }
}

// Appends the septets packed 7 bits to the octet, starting after fillBits zero
// bits, as hex.
void appendPacked(const std::vector<uint8_t>& septets, int fillBits, QByteArray& out)
{
    uint32_t acc = 0;
    int bits = fillBits;
    for (uint8_t s : septets) {
        acc |= static_cast<uint32_t>(s & 0x7F) << bits;
        bits += 7;
        while (bits >= 8) {
            const uint8_t o = acc & 0xFF;
            out.append(kHex[o >> 4]);
            out.append(kHex[o & 0xF]);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) {
        const uint8_t o = acc & 0xFF;
        out.append(kHex[o >> 4]);
        out.append(kHex[o & 0xF]);
    }
}

inline void appendHexByte(QByteArray& out, int v)
{
    out.append(kHex[(v >> 4) & 0xF]);
    out.append(kHex[v & 0xF]);
}

inline int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Two hex digits -> 0..255; -1 otherwise.
int hexOctet(QStringView two)
{
    if (two.size() != 2)
        return -1;
    const int hi = hexValue(two[0].unicode());
    const int lo = hexValue(two[1].unicode());
    return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
}

// Hex text -> octets; false on an odd length or a character that is not hex.
bool hexToOctets(QStringView hex, std::vector<uint8_t>& out)
{
    out.clear();
    if (hex.size() % 2)
        return false;
    out.reserve(static_cast<size_t>(hex.size() / 2));
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int hi = hexValue(hex[i].unicode());
        const int lo = hexValue(hex[i + 1].unicode());
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

// count septets from the octets, starting after fillBits bits.
void unpackSeptets(const uint8_t* octets, size_t size, int fillBits, int count, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(static_cast<size_t>(count));
    size_t bitPos = static_cast<size_t>(fillBits);
    for (int i = 0; i < count; ++i) {
        const size_t byte = bitPos / 8;
        const int shift = static_cast<int>(bitPos % 8);
        uint32_t v = byte < size ? octets[byte] : 0;
        if (byte + 1 < size)
            v |= static_cast<uint32_t>(octets[byte + 1]) << 8;
        out.push_back(static_cast<uint8_t>((v >> shift) & 0x7F));
        bitPos += 7;
    }
}

// Septets -> text through the alphabet and the extension table. An escape
// followed by a septet the table does not know gives that septet's own character;
// an escape at the end gives a space.
void septetsToText(const std::vector<uint8_t>& septets, QString& out)
{
    out.reserve(out.size() + static_cast<qsizetype>(septets.size()));
    for (size_t i = 0; i < septets.size(); ++i) {
        const uint8_t s = septets[i];
        if (s == kEsc) {
            if (i + 1 < septets.size()) {
                const uint8_t n = septets[++i];
                const char16_t e = extensionChar(n);
                out.append(QChar(e ? e : (n == kEsc ? u' ' : kGsmToUnicode[n])));
            } else {
                out.append(QLatin1Char(' '));
            }
        } else {
            out.append(QChar(kGsmToUnicode[s]));
        }
    }
}

void appendUcs2Hex(QStringView text, QByteArray& out)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out.append(kHex[(u >> 12) & 0xF]);
        out.append(kHex[(u >> 8) & 0xF]);
        out.append(kHex[(u >> 4) & 0xF]);
        out.append(kHex[u & 0xF]);
    }
}

// The type of address from the number's first digits.
int addressType(QStringView digits, bool plus)
{
    if (plus || digits.startsWith(u"861"))
        return 0x91;
    if (digits.startsWith(u"13") || digits.startsWith(u"15") || digits.startsWith(u"18"))
        return 0x81;
    return 0xA1;
}

void appendSemiOctets(QStringView digits, QByteArray& out)
{
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; i += 2) {
        out.append(i + 1 < n ? static_cast<char>(digits[i + 1].unicode()) : 'F');
        out.append(static_cast<char>(digits[i].unicode()));
    }
}

bool isBlank(QChar c) { return c.unicode() <= 0x20; }

} // namespace

bool IsValidSmsNumber(QStringView number)
{
    QStringView digits = number;
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty() || digits.size() > 20)
        return false;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

int EncodePdu(const TSM_PARAM& param, QString& pdu, int reference, int totalParts, int partNumber)
{
    pdu.clear();
    if (!IsValidSmsNumber(param.TPA))
        return -1;
    if (reference != 0 && (reference < 0 || reference > 255 || totalParts < 1 || totalParts > 255 || partNumber < 1
                           || partNumber > totalParts))
        return -1;
    const int pid = hexOctet(param.TP_PID);
    const int vp = hexOctet(param.TP_VP);
    if (pid < 0 || vp < 0)
        return -1;
    const bool plus = param.TPA.startsWith(u'+');
    const QStringView digits = QStringView(param.TPA).mid(plus ? 1 : 0);
    const int septets = GsmSeptetCount(param.TP_UD);
    const bool ucs2 = QStringView(param.TP_DCS) != u"00" || septets < 0;
    const bool header = reference != 0;

    QByteArray out;
    out.reserve(64 + param.TP_UD.size() * 4);
    out.append("00");
    out.append(header ? "51" : "11");
    out.append("00");
    appendHexByte(out, static_cast<int>(digits.size()));
    appendHexByte(out, addressType(digits, plus));
    appendSemiOctets(digits, out);
    appendHexByte(out, pid);
    out.append(ucs2 ? "08" : "00");
    appendHexByte(out, vp);
    if (ucs2) {
        const int udl = (header ? 6 : 0) + static_cast<int>(param.TP_UD.size()) * 2;
        if (udl > 140)
            return -1;
        appendHexByte(out, udl);
        if (header) {
            out.append("050003");
            appendHexByte(out, reference);
            appendHexByte(out, totalParts);
            appendHexByte(out, partNumber);
        }
        appendUcs2Hex(param.TP_UD, out);
    } else {
        // the 6 header octets take 7 septets: one fill bit after them
        const int udl = (header ? 7 : 0) + septets;
        if (udl > 160)
            return -1;
        appendHexByte(out, udl);
        std::vector<uint8_t> s;
        toSeptets(param.TP_UD, s);
        if (header) {
            out.append("050003");
            appendHexByte(out, reference);
            appendHexByte(out, totalParts);
            appendHexByte(out, partNumber);
        }
        appendPacked(s, header ? 1 : 0, out);
    }
    pdu = QString::fromLatin1(out);
    return static_cast<int>(out.size() / 2 - 1);
}

QString Ucs2HexEncode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 4);
    appendUcs2Hex(text, out);
    return QString::fromLatin1(out);
}

QString Ucs2HexDecode(QStringView hex)
{
    // the length divided by 4, rounded half to even
    const qsizetype len = hex.size();
    qsizetype groups = len / 4;
    const qsizetype rest = len % 4;
    if (rest > 2 || (rest == 2 && (groups % 2) == 1))
        ++groups;
    QString out;
    out.reserve(groups);
    for (qsizetype g = 0; g < groups; ++g) {
        int v = 0;
        bool ok = true;
        const qsizetype from = g * 4;
        const qsizetype to = std::min(from + 4, len);
        if (from >= to)
            ok = false;
        for (qsizetype i = from; i < to && ok; ++i) {
            const int h = hexValue(hex[i].unicode());
            if (h < 0)
                ok = false;
            v = v << 4 | h;
        }
        out.append(ok ? QChar(static_cast<char16_t>(v)) : QChar(QChar::ReplacementCharacter));
    }
    return out;
}

QString SemiOctetEncode(QStringView digits)
{
    QString out;
    out.reserve(digits.size() + 1);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; i += 2) {
        out.append(i + 1 < n ? digits[i + 1] : QLatin1Char('F'));
        out.append(digits[i]);
    }
    return out;
}

QString Pack7Bit(QStringView text)
{
    std::vector<uint8_t> s;
    toSeptets(text, s);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(s.size()) * 2);
    appendPacked(s, 0, out);
    return QString::fromLatin1(out);
}

QString Unpack7Bit(QStringView hex)
{
    std::vector<uint8_t> octets;
    // a text with a character that is not hex is read up to that character
    qsizetype usable = hex.size() - hex.size() % 2;
    for (qsizetype i = 0; i < usable; ++i)
        if (hexValue(hex[i].unicode()) < 0) {
            usable = i - i % 2;
            break;
        }
    hexToOctets(hex.first(usable), octets);
    const int count = static_cast<int>(octets.size() * 8 / 7);
    std::vector<uint8_t> septets;
    unpackSeptets(octets.data(), octets.size(), 0, count, septets);
    // a septet 0 at the very end is the fill of the last octet
    bool trailingFill = !septets.empty() && septets.back() == 0;
    if (trailingFill)
        septets.pop_back();
    QString out;
    septetsToText(septets, out);
    if (trailingFill)
        out.append(QChar(0));
    if (out.size() < 300)
        out.append(QString(300 - out.size(), QChar(0)));
    return out;
}

bool HasNonAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() > 127)
            return true;
    return false;
}

QString NextField(QStringView text, QChar delimiter, int& position)
{
    const qsizetype len = text.size();
    if (position < 0)
        position = 0;
    if (position >= len) {
        position = static_cast<int>(len) + 1;
        return {};
    }
    qsizetype end = text.indexOf(delimiter, position);
    if (end < 0)
        end = len;
    const QString field = TrimControls(text.mid(position, end - position));
    position = static_cast<int>(end) + 1;
    return field;
}

QString TrimControls(QStringView text)
{
    qsizetype a = 0, b = text.size();
    while (a < b && isBlank(text[a]))
        ++a;
    while (b > a && isBlank(text[b - 1]))
        --b;
    return text.mid(a, b - a).toString();
}

int GsmSeptet(QChar c) { return septetOf(c.unicode()); }

int GsmSeptetCount(QStringView text)
{
    int n = 0;
    for (const QChar c : text) {
        const int v = septetOf(c.unicode());
        if (v == kNoSeptet)
            return -1;
        n += (v & 0x100) ? 2 : 1;
    }
    return n;
}

bool InGsmAlphabet(QStringView text) { return GsmSeptetCount(text) >= 0; }

bool NeedsUcs2(QStringView text) { return !InGsmAlphabet(text); }

QString DcsFor(QStringView text) { return NeedsUcs2(text) ? QStringLiteral("08") : QStringLiteral("00"); }

SmsSplit SplitSms(QStringView text)
{
    SmsSplit r;
    if (text.isEmpty())
        return r;
    const int septets = GsmSeptetCount(text);
    r.ucs2 = septets < 0;
    if (!r.ucs2) {
        if (septets <= kSingleSeptets) {
            r.parts << text.toString();
            return r;
        }
        qsizetype start = 0;
        int used = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int w = (septetOf(text[i].unicode()) & 0x100) ? 2 : 1;
            if (used + w > kPartSeptets) {
                r.parts << text.mid(start, i - start).toString();
                start = i;
                used = 0;
            }
            used += w;
        }
        r.parts << text.mid(start).toString();
        return r;
    }
    if (text.size() <= kSingleUcs2) {
        r.parts << text.toString();
        return r;
    }
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype n = std::min<qsizetype>(kPartUcs2, text.size() - start);
        if (start + n < text.size() && text[start + n - 1].isHighSurrogate() && text[start + n].isLowSurrogate())
            --n;
        r.parts << text.mid(start, n).toString();
        start += n;
    }
    return r;
}

std::optional<SubmitPdu> DecodeSubmitPdu(QStringView hex)
{
    std::vector<uint8_t> o;
    if (!hexToOctets(hex, o))
        return std::nullopt;
    const size_t n = o.size();
    size_t p = 0;
    auto need = [&](size_t k) { return p + k <= n; };

    if (!need(1))
        return std::nullopt;
    p += 1 + o[0]; // service-centre address
    if (!need(2))
        return std::nullopt;
    SubmitPdu r;
    r.firstOctet = o[p++];
    if ((r.firstOctet & 0x03) != 0x01)
        return std::nullopt; // not a submit
    r.validityFormat = (r.firstOctet >> 3) & 0x03;
    const bool udhi = r.firstOctet & 0x40;
    r.messageReference = o[p++];

    if (!need(2))
        return std::nullopt;
    const int digits = o[p++];
    r.typeOfAddress = o[p++];
    if (digits > 20)
        return std::nullopt;
    const size_t addrOctets = static_cast<size_t>(digits + 1) / 2;
    if (!need(addrOctets))
        return std::nullopt;
    if ((r.typeOfAddress & 0x70) == 0x50) {
        // alphanumeric address: 7-bit packed characters
        std::vector<uint8_t> s;
        unpackSeptets(&o[p], addrOctets, 0, digits * 4 / 7, s);
        septetsToText(s, r.number);
    } else {
        if (r.typeOfAddress == 0x91)
            r.number.append(QLatin1Char('+'));
        for (int i = 0; i < digits; ++i) {
            const uint8_t b = o[p + static_cast<size_t>(i / 2)];
            const int d = (i % 2) ? b >> 4 : b & 0x0F;
            static constexpr char16_t kDigits[] = u"0123456789*#abc?";
            if (d == 0x0F)
                return std::nullopt; // a fill nibble inside the number
            r.number.append(QChar(kDigits[d]));
        }
    }
    p += addrOctets;

    if (!need(2))
        return std::nullopt;
    r.pid = o[p++];
    r.dcs = o[p++];
    switch (r.validityFormat) {
    case 0:
        break;
    case 2:
        if (!need(1))
            return std::nullopt;
        r.validity = o[p++];
        break;
    default:
        if (!need(7))
            return std::nullopt;
        p += 7;
        break;
    }

    // the alphabet: general data coding groups and the data-coding/message-class group
    int alphabet;
    if ((r.dcs & 0x80) == 0x00) {
        if (r.dcs & 0x20)
            return std::nullopt; // compressed
        alphabet = (r.dcs >> 2) & 0x03;
    } else if ((r.dcs & 0xF0) == 0xF0) {
        alphabet = (r.dcs & 0x04) ? 1 : 0;
    } else {
        return std::nullopt;
    }
    if (alphabet == 3)
        return std::nullopt; // reserved
    r.ucs2 = alphabet == 2;
    r.eightBit = alphabet == 1;

    if (!need(1))
        return std::nullopt;
    r.userDataLength = o[p++];
    const size_t udOctets = alphabet == 0 ? (static_cast<size_t>(r.userDataLength) * 7 + 7) / 8
                                          : static_cast<size_t>(r.userDataLength);
    if (alphabet == 0 && r.userDataLength > 160)
        return std::nullopt;
    if (alphabet != 0 && r.userDataLength > 140)
        return std::nullopt;
    if (p + udOctets != n)
        return std::nullopt; // missing or trailing octets
    const uint8_t* ud = o.data() + p;

    size_t headerOctets = 0;
    if (udhi) {
        if (udOctets < 1)
            return std::nullopt;
        const size_t udhl = ud[0];
        headerOctets = udhl + 1;
        if (headerOctets > udOctets)
            return std::nullopt;
        size_t q = 1;
        while (q < headerOctets) {
            if (q + 2 > headerOctets)
                return std::nullopt;
            const uint8_t iei = ud[q];
            const size_t iel = ud[q + 1];
            if (q + 2 + iel > headerOctets)
                return std::nullopt;
            const uint8_t* v = ud + q + 2;
            if (iei == 0x00 && iel == 3) {
                r.concatenated = true;
                r.concatReference = v[0];
                r.concatTotal = v[1];
                r.concatSequence = v[2];
            } else if (iei == 0x08 && iel == 4) {
                r.concatenated = true;
                r.concatReference = v[0] << 8 | v[1];
                r.concatTotal = v[2];
                r.concatSequence = v[3];
            }
            q += 2 + iel;
        }
        if (r.concatenated && (r.concatTotal == 0 || r.concatSequence == 0 || r.concatSequence > r.concatTotal))
            return std::nullopt;
    }

    if (alphabet == 0) {
        const int headerSeptets = static_cast<int>((headerOctets * 8 + 6) / 7);
        if (headerSeptets > r.userDataLength)
            return std::nullopt;
        const int fill = headerSeptets * 7 - static_cast<int>(headerOctets) * 8;
        std::vector<uint8_t> s;
        unpackSeptets(ud + headerOctets, udOctets - headerOctets, fill, r.userDataLength - headerSeptets, s);
        septetsToText(s, r.text);
    } else if (alphabet == 2) {
        const size_t bytes = udOctets - headerOctets;
        if (bytes % 2)
            return std::nullopt;
        r.text.reserve(static_cast<qsizetype>(bytes / 2));
        for (size_t i = headerOctets; i + 1 < udOctets; i += 2)
            r.text.append(QChar(static_cast<char16_t>(ud[i] << 8 | ud[i + 1])));
    } else {
        r.text = QString::fromLatin1(reinterpret_cast<const char*>(ud + headerOctets),
                                     static_cast<qsizetype>(udOctets - headerOctets));
    }
    return r;
}

} // namespace SMSFun
