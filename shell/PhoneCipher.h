#pragma once
// The cipher and text codecs of the link to the phone app. Every message to and
// from the app is enciphered with single DES (ECB, PKCS#5 padding on encipher, a
// lenient strip on decipher) and written as upper-case hexadecimal text; the lines
// of the TCP exchanges are URL-encoded. The app applies the inverse, so every
// detail here is wire format.
//
// The functions keep no state: each call derives its own key schedule, so they may
// run at the same time on any thread with any key.
#include <QByteArray>
#include <QString>
#include <stdexcept>

// The failure of a cipher or codec routine; what() and text() carry the message
// ("Error: not a Hex ansistring" ...).
class PhoneCipherError : public std::runtime_error {
public:
    explicit PhoneCipherError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// DES in ECB mode. The key's first 8 bytes (NUL-extended when shorter) are the DES
// key; parity bits are ignored. The data is padded with n bytes of value n up to
// the next multiple of 8 (a whole block of 8s when it already is one).
// Throws "Error: the last char is NULL char." when the data ends in a 0 byte. Both
// directions throw when nettle, opened at the first use, cannot be loaded.
QByteArray EncipherText(const QByteArray& data, const QByteArray& key);

// DES decipher of the whole blocks (a trailing part block is ignored; less than 8
// bytes give empty), then every trailing byte of value 0 to 8 is stripped. A wrong
// key is not detected: it gives garbage.
QByteArray DecipherText(const QByteArray& data, const QByteArray& key);

// EncipherText, written as two upper-case hexadecimal digits a byte.
QByteArray EncipherToHexText(const QByteArray& data, const QByteArray& key);

// Pairs of characters from the start, each read by HexTextToInt (a last single
// character is ignored), then DecipherText. Throws "Error: not a Hex ansistring"
// when a pair holds anything but a hexadecimal digit.
QByteArray DecipherFromHexText(const QByteArray& text, const QByteArray& key);

// Hexadecimal digits (either case) read left to right; empty gives 0. Any other
// character throws "Error: not a Hex ansistring". Longer texts wrap like 32-bit
// arithmetic.
int HexTextToInt(const QByteArray& text);

// Form encoding of a TCP line: A-Z a-z 0-9 ! $ ' ( ) * - . _ @ stay, a space becomes
// "+", every other character becomes "%XX" for each byte of its UTF-8 form (a
// surrogate pair as the 4 bytes of its character, a lone surrogate as U+FFFD). The
// result is ASCII.
QString UrlEncodeText(const QString& text);

// "%XX" gives that byte, "%%" gives "%", "+" gives a space, anything else stands for
// its UTF-8 bytes; the bytes are then read as UTF-8. A "%" not followed by two
// hexadecimal digits (and not by another "%") throws an error naming its position
// (1 for the first character).
QString UrlDecodeText(const QString& text);

// The value of a hexadecimal digit (either case), -1 for any other character.
constexpr int HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

namespace qv::phonelink {

// The two cipher keys, each 9 ASCII characters of which the first 8 count. They are
// settings of the user settings store (group "PhoneLink"), so that a shop whose app
// uses other keys can set them; the defaults are the keys of our phone app.
inline constexpr char kDatagramKeySetting[] = "PhoneLink/DatagramKey";
inline constexpr char kTcpCommandKeySetting[] = "PhoneLink/TcpCommandKey";
inline constexpr char kDefaultDatagramKey[] = "k7Qm2xWp9";
inline constexpr char kDefaultTcpCommandKey[] = "t4Hn8cRz6";

// The datagram key: every UDP datagram and every Bluetooth message.
QByteArray datagramKey();
// The TCP command key: line 1 of every TCP exchange.
QByteArray tcpCommandKey();

} // namespace qv::phonelink
