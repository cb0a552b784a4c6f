/*
 * Enciphers bytes with DES and writes them as hexadecimal text, and turns text into URL form
 * coding and back. EncipherToHexText pads, schedules the key, enciphers and then writes the
 * digits; DecipherFromHexText takes the same path backwards through DecipherText. The functions
 * share one thing, the table of nettle functions that des() binds once per run. Key schedules and
 * buffers are locals of each call. Input that cannot be coded ends in a PhoneCipherError, not in a
 * partial result.
 */
#include "PhoneCipher.h"

#include "LazyLibrary.h"
#include "UserSettings.h"

#include <nettle/des.h>

#include <array>

namespace {

constexpr int kBlock = DES_BLOCK_SIZE;

// nettle's DES, opened at the first use of the cipher, so the program's start does
// not load nettle (platform/LazyLibrary.h).
struct Des {
    decltype(&::nettle_des_set_key) setKey = nullptr;
    decltype(&::nettle_des_encrypt) encrypt = nullptr;
    decltype(&::nettle_des_decrypt) decrypt = nullptr;
};

const Des& des()
{
    // Function statics are initialised once, even when several threads arrive together. A failed
    // load is kept too: each later call throws again without another try at binding.
    static qv::LazyLibrary lib("nettle", 8);
    static const Des d = [] {
        Des x;
        // One missing function discards the whole table, so the test of setKey below stands for
        // all three pointers.
        if (!lib.bind(x.setKey, "nettle_des_set_key") || !lib.bind(x.encrypt, "nettle_des_encrypt") ||
            !lib.bind(x.decrypt, "nettle_des_decrypt"))
            return Des{};
        return x;
    }();
    if (!d.setKey)
        throw PhoneCipherError(QStringLiteral("Error: the DES library cannot be loaded: ") + lib.error());
    return d;
}

// The key text NUL-extended to 8 bytes, its first 8 bytes the DES key. Weak keys
// are keys like any other here: nettle reports them but schedules them all the same.
des_ctx scheduleFor(const QByteArray& key)
{
    std::array<uint8_t, DES_KEY_SIZE> k{};
    for (int i = 0; i < DES_KEY_SIZE && i < key.size(); ++i)
        k[i] = static_cast<uint8_t>(key.at(i));
    des_ctx ctx{};
    (void)des().setKey(&ctx, k.data());
    return ctx;
}

QString notHexText() { return QStringLiteral("Error: not a Hex ansistring"); }

int hexDigit(char c) { return HexDigitValue(static_cast<unsigned char>(c)); }

// "%" and "+" are absent here on purpose: a literal one must go out as %25 or %2B, since
// UrlDecodeText gives both a meaning of their own.
bool urlKeeps(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'!': case u'$': case u'\'': case u'(': case u')':
    case u'*': case u'-': case u'.': case u'_': case u'@':
        return true;
    default:
        return false;
    }
}

void appendPercent(QString& out, uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(digits[byte >> 4]);
    out += QLatin1Char(digits[byte & 0x0F]);
}

} // namespace

QByteArray EncipherText(const QByteArray& data, const QByteArray& key)
{
    // DecipherText strips trailing 0 bytes together with the padding, so such an ending could not
    // come back.
    if (!data.isEmpty() && data.back() == '\0')
        throw PhoneCipherError(QStringLiteral("Error: the last char is NULL char."));
    // 5 bytes get n = 3 and become 8; 8 bytes get n = 8 and become 16. The length is thus a
    // multiple of the block size, which nettle requires.
    const int n = kBlock - static_cast<int>(data.size() % kBlock); // 1..8
    QByteArray padded = data;
    padded.append(n, static_cast<char>(n));
    const des_ctx ctx = scheduleFor(key);
    QByteArray out(padded.size(), Qt::Uninitialized);
    des().encrypt(&ctx, static_cast<size_t>(padded.size()), reinterpret_cast<uint8_t*>(out.data()),
                reinterpret_cast<const uint8_t*>(padded.constData()));
    return out;
}

QByteArray DecipherText(const QByteArray& data, const QByteArray& key)
{
    // Integer division rounds down: 19 bytes give 16.
    const qsizetype whole = data.size() / kBlock * kBlock;
    if (whole == 0)
        return {};
    const des_ctx ctx = scheduleFor(key);
    QByteArray out(whole, Qt::Uninitialized);
    des().decrypt(&ctx, static_cast<size_t>(whole), reinterpret_cast<uint8_t*>(out.data()),
                reinterpret_cast<const uint8_t*>(data.constData()));
    // Every trailing byte of 0..8 goes, whatever the padding count said.
    qsizetype len = out.size();
    // The cast matters where char is signed: a byte from 0x80 up, such as the end of a UTF-8
    // character, would compare as negative and be stripped.
    while (len > 0 && static_cast<uint8_t>(out.at(len - 1)) <= 8)
        --len;
    out.truncate(len);
    return out;
}

QByteArray EncipherToHexText(const QByteArray& data, const QByteArray& key)
{
    return EncipherText(data, key).toHex().toUpper();
}

QByteArray DecipherFromHexText(const QByteArray& text, const QByteArray& key)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            throw PhoneCipherError(notHexText());
        // "4F" gives 4 and 15, so 4 << 4 | 15 = 79.
        bytes.append(static_cast<char>(hi << 4 | lo));
    }
    return DecipherText(bytes, key);
}

int HexTextToInt(const QByteArray& text)
{
    // Unsigned, so that overflow wraps instead of being undefined. "1F" gives 1 * 16 + 15 = 31,
    // and "FFFFFFFF" comes back as -1.
    quint32 value = 0;
    for (const char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            throw PhoneCipherError(notHexText());
        value = value * 16u + static_cast<quint32>(d);
    }
    return static_cast<int>(value);
}

QString UrlEncodeText(const QString& text)
{
    QString out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t c = ch.unicode();
        if (urlKeeps(c)) {
            out += ch;
        } else if (c == u' ') {
            out += QLatin1Char('+');
        } else if (c < 0x80) {
            appendPercent(out, static_cast<uint8_t>(c));
        } else {
            QString piece(ch);
            // The pair is tested first, so the second branch meets only lone halves. The ++i
            // consumes the low half; U+1F600 becomes %F0%9F%98%80.
            if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                piece += text.at(++i);
            else if (ch.isSurrogate())
                piece = QString(QChar(QChar::ReplacementCharacter));
            for (const char b : piece.toUtf8())
                appendPercent(out, static_cast<uint8_t>(b));
        }
    }
    return out;
}

QString UrlDecodeText(const QString& text)
{
    // Bytes are gathered first and read as UTF-8 only at the end, because one character may be
    // spread over several escapes: %E4%BD%A0 is a single one.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t c = ch.unicode();
        if (c == u'%') {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%')) {
                bytes.append('%');
                ++i;
                continue;
            }
            const auto digitAt = [&](qsizetype k) {
                // Past the end counts as no digit, so a cut-off "%4" takes the same error path as
                // "%4G".
                return k < text.size() ? HexDigitValue(text.at(k).unicode()) : -1;
            };
            const int hi = digitAt(i + 1);
            const int lo = digitAt(i + 2);
            if (hi < 0 || lo < 0)
                throw PhoneCipherError(QStringLiteral("Error: invalid URL escape at position %1").arg(i + 1));
            bytes.append(static_cast<char>(hi * 16 + lo));
            // With the loop's own step this passes the "%" and both digits.
            i += 2;
        } else if (c == u'+') {
            bytes.append(' ');
        } else if (c < 0x80) {
            bytes.append(static_cast<char>(c));
        } else {
            QString piece(ch);
            // Both halves must be converted together, as neither has a UTF-8 form alone.
            if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                piece += text.at(++i);
            bytes.append(piece.toUtf8());
        }
    }
    return QString::fromUtf8(bytes);
}

namespace qv::phonelink {

namespace {
// Asks the settings at each call and keeps no copy here; the text's UTF-8 bytes are the key.
QByteArray keySetting(const char* name, const char* def)
{
    return userSettings()
        ->value(QLatin1StringView(name), QLatin1StringView(def))
        .toString()
        .toUtf8();
}
} // namespace

QByteArray datagramKey() { return keySetting(kDatagramKeySetting, kDefaultDatagramKey); }
QByteArray tcpCommandKey() { return keySetting(kTcpCommandKeySetting, kDefaultTcpCommandKey); }

} // namespace qv::phonelink
