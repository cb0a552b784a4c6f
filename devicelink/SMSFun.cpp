/*
 * Turns message text and phone numbers into the upper-case hex of an SMS-SUBMIT PDU and reads such
 * hex back. On the way out, SplitSms cuts a long text into parts and EncodePdu checks one part,
 * sizes the string, then writes it through HexOut, with Packer for 7-bit text and putUcs2Hex for
 * the rest. On the way in, DecodeSubmitPdu converts the hex to octets, walks them in order with a
 * length check before each field, and passes 7-bit data through unpackSeptets and septetsToText.
 * Both directions use the same alphabet tables, so a change there affects counting, splitting,
 * packing and decoding together. The only shared state is a constant lookup table built on first
 * use.
 */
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

// Decoding searches these pairs by septet and encoding by character, so one row serves both
// directions.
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
    // 0x400 entries reach past the Greek capitals, the highest characters of the default table
    // (0x03A9).
    std::array<int16_t, 0x400> low{};
    EncodeTable()
    {
        // Every entry starts as "outside the alphabet", because 0 is a real septet, the one for
        // '@'.
        low.fill(kNoSeptet);
        for (int s = 0; s < 128; ++s)
            if (s != kEsc) // the escape's place holds no character of its own
                low[kGsmToUnicode[s]] = static_cast<int16_t>(s);
        // The euro sign fails the size test and is left out here; septetOf answers for it
        // separately.
        for (const ExtChar& e : kExtension)
            if (e.ch < low.size())
                low[e.ch] = static_cast<int16_t>(0x100 | e.septet);
    }
};
const EncodeTable& encodeTable()
{
    // The function-local static is built on the first call, and C++ guarantees that this happens
    // once even when threads race to it.
    static const EncodeTable t;
    return t;
}

inline int septetOf(char16_t c)
{
    // The bound must match the size of the low table, as the index is not checked again.
    if (c < 0x400)
        return encodeTable().low[c];
    return c == 0x20AC ? (0x100 | 0x65) : kNoSeptet;
}

inline char16_t extensionChar(int septet)
{
    for (const ExtChar& e : kExtension)
        if (e.septet == septet)
            return e.ch;
    // 0 can mean "not found" because no row of the extension table maps to NUL.
    return 0;
}

// Hex digits written straight into a string's buffer.
struct HexOut {
    // The write position moves forward with each call and has no end to compare with. The caller
    // must size the buffer for the largest output first, then take p minus the start as the length
    // written.
    char16_t* p;
    void byte(unsigned v)
    {
        *p++ = static_cast<char16_t>(kHex[(v >> 4) & 0xF]);
        *p++ = static_cast<char16_t>(kHex[v & 0xF]);
    }
    void text(const char* t)
    {
        while (*t)
            *p++ = static_cast<char16_t>(*t++);
    }
};

// Septets packed 7 bits to the octet, after fillBits zero bits, as hex.
class Packer {
public:
    // The HexOut is held by reference, so it must outlive the packer, and the caller sees its
    // position advance. With fillBits 1 the first septet starts at bit 1: 'a' (0x61) goes out as
    // C2.
    Packer(HexOut& out, int fillBits) : m_out(out), m_bits(fillBits) {}
    void put(unsigned septet)
    {
        // New bits go above those still waiting, lowest septet first. For "hi", 0x68 waits with 7
        // bits; 0x69 shifted by 7 makes 0x34E8 with 14 bits, E8 is written and 0x34 stays with 6
        // bits.
        m_acc |= (septet & 0x7F) << m_bits;
        m_bits += 7;
        // Fewer than 8 bits remain after this loop, so the accumulator never holds more than 14
        // bits at the next put.
        while (m_bits >= 8) {
            m_out.byte(m_acc & 0xFF);
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    // The text in the alphabet; characters outside it become '?'.
    void putText(QStringView text)
    {
        for (const QChar c : text) {
            int v = septetOf(c.unicode());
            // '?' takes one septet, so the packed length stays predictable. EncodePdu does not
            // reach this, since it switches to UCS2 for such a text.
            if (v == kNoSeptet)
                v = u'?';
            if (v & 0x100) {
                put(kEsc);
                put(static_cast<unsigned>(v & 0x7F));
            } else {
                put(static_cast<unsigned>(v));
            }
        }
    }
    void finish()
    {
        // Writes the last partial octet with zero bits on top. Eight septets fill exactly 7
        // octets, so nothing is left and no extra octet appears. Without this call the end of the
        // text would be missing, as with the 34 of "E834" for "hi".
        if (m_bits > 0)
            m_out.byte(m_acc & 0xFF);
        m_bits = 0;
    }

private:
    HexOut& m_out;
    uint32_t m_acc = 0;
    int m_bits;
};

// Two hex digits -> 0..255; -1 otherwise.
int hexOctet(QStringView two)
{
    // EncodePdu relies on this strict length: a PID or validity that is empty or has three digits
    // is refused instead of shifting the fields after it.
    if (two.size() != 2)
        return -1;
    const int hi = HexDigitValue(two[0].unicode());
    const int lo = HexDigitValue(two[1].unicode());
    return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
}

// Hex text -> octets into out (room for hex.size() / 2); false on an odd length
// or a character that is not hex.
bool hexToOctets(QStringView hex, uint8_t* out)
{
    if (hex.size() % 2)
        return false;
    // Octets before a bad digit are already written when false is returned, so out must not be
    // used then.
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigitValue(hex[i].unicode());
        const int lo = HexDigitValue(hex[i + 1].unicode());
        if (hi < 0 || lo < 0)
            return false;
        *out++ = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

// count septets from the octets into out (room for count), starting after
// fillBits bits.
void unpackSeptets(const uint8_t* octets, size_t size, int fillBits, int count, uint8_t* out)
{
    // Septet i starts at bit fillBits + 7 * i. In E8 34 the second one starts at bit 7: octet 0,
    // shift 7, and 0x34E8 >> 7 gives 0x69, 'i'.
    size_t bitPos = static_cast<size_t>(fillBits);
    for (int i = 0; i < count; ++i) {
        const size_t byte = bitPos / 8;
        const int shift = static_cast<int>(bitPos % 8);
        // The shift is at most 7, so 14 bits from two octets always cover a septet. Octets past
        // the end count as 0, which keeps the read inside the buffer when count asks for more than
        // is there.
        uint32_t v = byte < size ? octets[byte] : 0;
        if (byte + 1 < size)
            v |= static_cast<uint32_t>(octets[byte + 1]) << 8;
        out[i] = static_cast<uint8_t>((v >> shift) & 0x7F);
        bitPos += 7;
    }
}

// Septets -> text through the alphabet and the extension table. An escape
// followed by a septet the table does not know gives that septet's own character;
// an escape at the end gives a space.
void septetsToText(const uint8_t* septets, size_t n, QString& out)
{
    const qsizetype start = out.size();
    // n characters are enough, because an escape pair shrinks to one and nothing grows; the final
    // resize drops the surplus. The text is appended, so what out already holds stays in front.
    out.resize(start + static_cast<qsizetype>(n));
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data()) + start;
    char16_t* w = begin;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t s = septets[i];
        if (s == kEsc) {
            if (i + 1 < n) {
                // Consumes the septet after the escape too, so it is not decoded a second time.
                // Septets must be below 128 to index the table, which the mask in unpackSeptets
                // ensures.
                const uint8_t next = septets[++i];
                const char16_t e = extensionChar(next);
                *w++ = e ? e : (next == kEsc ? u' ' : kGsmToUnicode[next]);
            } else {
                *w++ = u' ';
            }
        } else {
            *w++ = kGsmToUnicode[s];
        }
    }
    out.resize(start + (w - begin));
}

void putUcs2Hex(QStringView text, HexOut& out)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out.byte(u >> 8);
        out.byte(u & 0xFF);
    }
}

// The type of address from the number's first digits.
int addressType(QStringView digits, bool plus)
{
    // The order matters: a "+" wins over the prefixes below, so "+13..." is 0x91 while
    // "13800138000" is 0x81. "8613800138000" is 0x91 without its "+", and "12345" falls through to
    // 0xA1.
    if (plus || digits.startsWith(u"861"))
        return 0x91;
    if (digits.startsWith(u"13") || digits.startsWith(u"15") || digits.startsWith(u"18"))
        return 0x81;
    return 0xA1;
}

void putSemiOctets(QStringView digits, HexOut& out)
{
    // Each pair is written second digit first, so "123" becomes "21F3". The characters are copied
    // as they are, without a test for digits; EncodePdu validates the number beforehand.
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; i += 2) {
        *out.p++ = i + 1 < n ? digits[i + 1].unicode() : u'F';
        *out.p++ = digits[i].unicode();
    }
}

bool isBlank(QChar c) { return c.unicode() <= 0x20; }

} // namespace

bool IsValidSmsNumber(QStringView number)
{
    QStringView digits = number;
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    // The limit of 20 excludes the "+" and is the same one DecodeSubmitPdu applies. A lone "+"
    // leaves nothing and is refused.
    if (digits.isEmpty() || digits.size() > 20)
        return false;
    // Comparing code units admits only '0' to '9'; a Unicode digit test would also let through
    // full-width digits, which have no semi-octet form.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

int EncodePdu(const TSM_PARAM& param, QString& pdu, int reference, int totalParts, int partNumber)
{
    // Emptied before any check, so each early return leaves an empty pdu. For the same reason pdu
    // must not be one of the strings inside param.
    pdu.resize(0);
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
    const QStringView text = param.TP_UD;
    // The count serves two purposes: negative forces UCS2, otherwise it is the length that goes
    // into the PDU. Any TP_DCS other than "00" also selects UCS2.
    const int septets = GsmSeptetCount(text);
    const bool ucs2 = QStringView(param.TP_DCS) != u"00" || septets < 0;
    // The user data length is in septets for 7-bit text and in octets for UCS2. A full 7-bit part
    // gives 7 + 153 = 160 and a full UCS2 part 6 + 67 * 2 = 140, just what the limits below allow.
    const bool header = reference != 0;
    // the 6 header octets take 7 septets: one fill bit after them
    const int udl = ucs2 ? (header ? 6 : 0) + static_cast<int>(text.size()) * 2 : (header ? 7 : 0) + septets;
    if (udl > (ucs2 ? 140 : 160))
        return -1;
    // Septets rounded up to whole octets: 160 give 140, and 2 give 2.
    const int udOctets = ucs2 ? udl : (udl * 7 + 7) / 8;

    // Reserves the hex digits in writing order: centre, first octet, message reference, number
    // length and type, the number with room for an "F", three single octets, the data length and
    // the data. HexOut checks no bounds, so a new field must be added to this sum as well.
    pdu.resize(2 + 2 + 2 + 4 + (digits.size() + 1) + 6 + 2 + udOctets * 2);
    char16_t* const begin = reinterpret_cast<char16_t*>(pdu.data());
    HexOut out{begin};
    // After the empty centre address, 0x11 marks a submit with a relative validity; 0x51 adds bit
    // 0x40, which says the user data begins with a header. The last "00" is the message reference.
    out.text(header ? "005100" : "001100");
    out.byte(static_cast<unsigned>(digits.size()));
    out.byte(static_cast<unsigned>(addressType(digits, plus)));
    putSemiOctets(digits, out);
    out.byte(static_cast<unsigned>(pid));
    out.text(ucs2 ? "08" : "00");
    out.byte(static_cast<unsigned>(vp));
    out.byte(static_cast<unsigned>(udl));
    if (header) {
        out.text("050003");
        out.byte(static_cast<unsigned>(reference));
        out.byte(static_cast<unsigned>(totalParts));
        out.byte(static_cast<unsigned>(partNumber));
    }
    if (ucs2) {
        putUcs2Hex(text, out);
    } else {
        // The 6 header octets are 48 bits and the text must start on a septet boundary, at bit 49,
        // hence one fill bit.
        Packer packer(out, header ? 1 : 0);
        packer.putText(text);
        packer.finish();
    }
    pdu.resize(out.p - begin);
    // For "+8613800138000" and "hi" the result is 0011000D91683108108300F00000A702E834: 18 octets,
    // so 17 is returned without the centre octet.
    return static_cast<int>(pdu.size() / 2 - 1);
}

QString Ucs2HexEncode(QStringView text)
{
    QString s;
    s.resize(text.size() * 4);
    HexOut out{reinterpret_cast<char16_t*>(s.data())};
    putUcs2Hex(text, out);
    return s;
}

QString Ucs2HexDecode(QStringView hex)
{
    // the length divided by 4, rounded half to even
    const qsizetype len = hex.size();
    qsizetype groups = len / 4;
    const qsizetype rest = len % 4;
    // Six digits make one group and a rest of 2; 1 is odd, so a second group is read, and "4E2D41"
    // ends in 'A'. Two digits alone have 0 groups, which is even, and give an empty string.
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
            const int h = HexDigitValue(hex[i].unicode());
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
    QString s;
    s.resize(digits.size() + digits.size() % 2);
    HexOut out{reinterpret_cast<char16_t*>(s.data())};
    putSemiOctets(digits, out);
    return s;
}

QString Pack7Bit(QStringView text)
{
    QString s;
    // An extension character takes 14 bits, so this is the worst case rounded up to octets, two
    // digits each; the resize below cuts it to what was written.
    s.resize((text.size() * 2 * 7 + 7) / 8 * 2); // every character may take two septets
    char16_t* const begin = reinterpret_cast<char16_t*>(s.data());
    HexOut out{begin};
    Packer packer(out, 0);
    packer.putText(text);
    packer.finish();
    s.resize(out.p - begin);
    return s;
}

QString Unpack7Bit(QStringView hex)
{
    // a text with a character that is not hex is read up to that character
    qsizetype usable = hex.size() - hex.size() % 2;
    for (qsizetype i = 0; i < usable; ++i)
        if (HexDigitValue(hex[i].unicode()) < 0) {
            // Rounds down to a whole octet: a bad character at index 3 leaves 2 usable digits.
            // What remains is even and all hex, so the result of hexToOctets needs no test.
            usable = i - i % 2;
            break;
        }
    std::vector<uint8_t> octets(static_cast<size_t>(usable) / 2);
    hexToOctets(hex.first(usable), octets.data());
    // 7 octets give 8 septets, whether the text had 8 characters or 7 plus 7 fill bits. Only the
    // last septet can show the difference.
    const size_t count = octets.size() * 8 / 7;
    std::vector<uint8_t> septets(count);
    unpackSeptets(octets.data(), octets.size(), 0, static_cast<int>(count), septets.data());
    // a septet 0 at the very end is the fill of the last octet
    const bool trailingFill = !septets.empty() && septets.back() == 0;
    if (trailingFill)
        septets.pop_back();
    QString out;
    septetsToText(septets.data(), septets.size(), out);
    if (trailingFill)
        out.append(QChar(0));
    if (out.size() < 300)
        out.append(QString(300 - out.size(), QChar(0)));
    return out;
}

bool HasNonAscii(QStringView text)
{
    // This is not the UCS2 test: the pound sign is above 127 yet in the GSM alphabet, while the
    // backquote is ASCII and outside it.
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
        // The end is marked by a position of length + 1, not length. For "a," the first call
        // leaves position 2, equal to the length, so an empty last field is still due; the second
        // call returns it and moves to 3.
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
        // -1 must be caught before the flag test, because all its bits are set and it would count
        // as an extension character.
        if (v == kNoSeptet)
            return -1;
        n += (v & 0x100) ? 2 : 1;
    }
    return n;
}

// An empty text counts 0 septets and so belongs to the alphabet; DcsFor gives "00" for it.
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
            // The part is closed before a character that does not fit as a whole. After 152 plain
            // characters a '{' would make 154, so the part ends at 152 and the '{' opens the next.
            // 161 plain characters give parts of 153 and 8.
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
        // When the cut falls inside a surrogate pair, the part gives up its last unit, leaving 66,
        // and the pair moves on whole. The size test comes first so that the unit after the cut
        // exists.
        if (start + n < text.size() && text[start + n - 1].isHighSurrogate() && text[start + n].isLowSurrogate())
            --n;
        r.parts << text.mid(start, n).toString();
        start += n;
    }
    return r;
}

std::optional<SubmitPdu> DecodeSubmitPdu(QStringView hex)
{
    // no submit PDU is longer: centre 12, header 4, address 11, 10 more, 140 of data
    std::array<uint8_t, 200> o;
    // The size is tested before converting, since hexToOctets writes without a bound of its own.
    if (hex.size() > 2 * static_cast<qsizetype>(o.size()) || !hexToOctets(hex, o.data()))
        return std::nullopt;
    const size_t n = static_cast<size_t>(hex.size() / 2);
    size_t p = 0;
    auto need = [&](size_t k) { return p + k <= n; };

    if (!need(1))
        return std::nullopt;
    // The first octet is the length of the centre address in octets; 00 skips just itself. The
    // jump may pass the end, which the next need call catches.
    p += 1 + o[0]; // service-centre address
    if (!need(2))
        return std::nullopt;
    SubmitPdu r;
    r.firstOctet = o[p++];
    // The two lowest bits give the message type, 01 being a submit. For 0x11 the validity bits
    // then give 2, the relative form.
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
    // The length field counts digits, not octets: 11 digits fill 6 octets, the last one half used.
    const size_t addrOctets = static_cast<size_t>(digits + 1) / 2;
    if (!need(addrOctets))
        return std::nullopt;
    if ((r.typeOfAddress & 0x70) == 0x50) {
        // alphanumeric address: 7-bit packed characters
        std::array<uint8_t, 12> s;
        // For an alphanumeric address the length counts half octets, so digits * 4 is the number
        // of bits. The limit of 20 gives at most 11 septets, which fit the array of 12.
        const int count = digits * 4 / 7;
        unpackSeptets(&o[p], addrOctets, 0, count, s.data());
        septetsToText(s.data(), static_cast<size_t>(count), r.number);
    } else {
        // The sign comes from the type alone, so a number encoded as "8613800138000" is read back
        // with a "+" in front.
        if (r.typeOfAddress == 0x91)
            r.number.append(QLatin1Char('+'));
        for (int i = 0; i < digits; ++i) {
            const uint8_t b = o[p + static_cast<size_t>(i / 2)];
            // The low nibble holds the earlier digit, undoing the swap of putSemiOctets.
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
        // The enhanced and absolute forms both take 7 octets; they are skipped and validity stays
        // -1.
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
        // Bits 2 and 3 choose the alphabet: 0x00 gives 0 (7-bit), 0x04 gives 1 (8-bit) and 0x08
        // gives 2 (UCS2).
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
    // An exact match is required. Together with the limits above it keeps all later reads of the
    // user data inside the octets received.
    if (p + udOctets != n)
        return std::nullopt; // missing or trailing octets
    const uint8_t* ud = o.data() + p;

    size_t headerOctets = 0;
    if (udhi) {
        if (udOctets < 1)
            return std::nullopt;
        const size_t udhl = ud[0];
        // The length octet does not count itself: 05 means 6 header octets.
        headerOctets = udhl + 1;
        if (headerOctets > udOctets)
            return std::nullopt;
        size_t q = 1;
        // Walks the elements as type, length, value. With 05 00 03 2A 02 01, the element at q = 1
        // yields reference 42, part 1 of 2, and q moves to 6, the end. Elements of other types are
        // stepped over by their length.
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
        // Rounds the header up to whole septets: 6 octets give 54 / 7 = 7, leaving 49 - 48 = 1
        // fill bit. Without a header both values are 0.
        const int headerSeptets = static_cast<int>((headerOctets * 8 + 6) / 7);
        // Keeps the count below from going negative when the header claims more septets than the
        // data length states.
        if (headerSeptets > r.userDataLength)
            return std::nullopt;
        const int fill = headerSeptets * 7 - static_cast<int>(headerOctets) * 8;
        std::array<uint8_t, 160> s;
        const int count = r.userDataLength - headerSeptets;
        unpackSeptets(ud + headerOctets, udOctets - headerOctets, fill, count, s.data());
        septetsToText(s.data(), static_cast<size_t>(count), r.text);
    } else if (alphabet == 2) {
        const size_t bytes = udOctets - headerOctets;
        // UCS2 text needs two octets for each code unit, so an odd rest after the header is
        // malformed.
        if (bytes % 2)
            return std::nullopt;
        r.text.resize(static_cast<qsizetype>(bytes / 2));
        char16_t* w = reinterpret_cast<char16_t*>(r.text.data());
        for (size_t i = headerOctets; i + 1 < udOctets; i += 2)
            *w++ = static_cast<char16_t>(ud[i] << 8 | ud[i + 1]);
    } else {
        r.text = QString::fromLatin1(reinterpret_cast<const char*>(ud + headerOctets),
                                     static_cast<qsizetype>(udOctets - headerOctets));
    }
    return r;
}

} // namespace SMSFun
