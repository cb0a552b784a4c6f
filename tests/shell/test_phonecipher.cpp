// The cipher and text codecs of the phone link: DES against published vectors, the
// padding and its lenient strip, the hexadecimal form, the URL codec.
#include "PhoneAppSim.h"
#include "PhoneCipher.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <UserSettings.h>
#include <thread>
#include <vector>

namespace {

// Drives the cipher and the URL codec with fixed inputs and compares their results with known
// answers or with the input brought back by the inverse call. The cipher is checked first on raw
// bytes, then through its hexadecimal form, which carries the same cipher text at two digits a
// byte. Bad input to either codec is expected as a PhoneCipherError whose text is examined. The
// tests build their own data and can run in any order; only the last one writes a setting, which
// is why it runs in a fixture.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }
// Cuts the result to its first eight bytes, so the padding block that follows does not disturb the
// comparison; the upper case matches the spelling of the vector table.
QByteArray firstBlock(const QByteArray& c) { return c.left(8).toHex().toUpper(); }

// Published single-DES vectors (key, plain block, cipher block).
struct Vector {
    const char* key;
    const char* plain;
    // Must be written in upper case, since it is compared as text with firstBlock() and not as
    // bytes.
    const char* cipher;
};
const Vector kVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"}, // the worked example of the standard
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"}, // "Now is t"
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"}, // weak key, parity ignored
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
    {"3000000000000000", "1000000000000001", "958E6E627A05557B"},
    {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"}, // variable-plaintext table
};

TEST(PhoneCipher, SingleDesMatchesPublishedVectors)
{
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.key);
        // one more byte after the block (some plain blocks end in 0, which the routine
        // refuses as a last byte); ECB leaves the first block as the vector's
        const QByteArray c = EncipherText(hex(v.plain) + "!", hex(v.key));
        // Eight bytes and the "!" make nine, which the padding fills up to two blocks.
        ASSERT_EQ(c.size(), 16);
        EXPECT_EQ(firstBlock(c), QByteArray(v.cipher));
        // a block is deciphered by itself (ECB): the vector's cipher block alone gives
        // the plain block back, less trailing bytes of 0..8
        QByteArray plain = hex(v.plain);
        // Mirrors the strip in DecipherText: 95F8A5E5DD31D900 loses its last byte,
        // 1000000000000001 shrinks to the single byte 10, and the block of zeros becomes empty.
        // The cast matters where char is signed: bytes such as 87 or FF would be negative, count
        // as up to 8 and be chopped too.
        while (!plain.isEmpty() && static_cast<uint8_t>(plain.back()) <= 8)
            plain.chop(1);
        EXPECT_EQ(DecipherText(hex(v.cipher), hex(v.key)), plain);
    }
}

TEST(PhoneCipher, EcbEnciphersEveryBlockByItself)
{
    const QByteArray key = hex("133457799BBCDFF1");
    const QByteArray c = EncipherText(hex("0123456789ABCDEF0123456789ABCDEF"), key);
    // Sixteen bytes already fill two blocks, so a third block of padding follows.
    ASSERT_EQ(c.size(), 24);
    EXPECT_EQ(c.mid(0, 8), c.mid(8, 8));
    EXPECT_EQ(firstBlock(c), QByteArray("85E813540F0AB405"));
}

TEST(PhoneCipher, PaddingAtBlockBoundaries)
{
    const QByteArray key("k7Qm2xWp9");
    // The cipher length is (length / 8 + 1) * 8: 7 bytes give 8, but 8 bytes give 16, because at
    // least one byte of padding is added even to a full block.
    const struct {
        int length, cipherLength;
    } cases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 16}, {9, 16}, {15, 16}, {16, 24}, {17, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const QByteArray plain(c.length, 'x');
        const QByteArray enc = EncipherText(plain, key);
        EXPECT_EQ(enc.size(), c.cipherLength);
        EXPECT_EQ(DecipherText(enc, key), plain);
        // the padding is PKCS#5: an independent strict reader accepts it
        bool ok = false;
        EXPECT_EQ(PhoneAppSim::decipher(enc.toHex().toUpper(), key, &ok), plain);
        EXPECT_TRUE(ok);
    }
    // the empty text is one block of eights, 16 hexadecimal digits
    EXPECT_EQ(EncipherToHexText({}, key).size(), 16);
    // Eight bytes of 08 given as data encipher to the same first block as the padding of the empty
    // text; left(8) drops the padding block which that data gets in turn.
    EXPECT_EQ(EncipherText({}, key), EncipherText(QByteArray(8, '\x08'), key).left(8));
    EXPECT_TRUE(DecipherFromHexText(EncipherToHexText({}, key), key).isEmpty());
}

// The strip does not read a count from the last byte; it removes bytes while they are 8 or less.
// So "abc" 01 08 03 is padded with 02 02, and all five trailing bytes go. In "abc" 09 the four
// padding bytes go and the 09 stops the strip. Data that ends in such low bytes therefore does not
// survive a round trip.
TEST(PhoneCipher, DecipherStripsEveryTrailingByteUpToEight)
{
    const QByteArray key("k7Qm2xWp9");
    const struct {
        QByteArray in, out;
    } cases[] = {
        {QByteArray("abc\x05"), QByteArray("abc")},
        {QByteArray("abc\x01\x08\x03"), QByteArray("abc")},
        {QByteArray("a\x05z"), QByteArray("a\x05z")}, // only at the end
        {QByteArray("abc\x09"), QByteArray("abc\x09")},
        {QByteArray("\x01\x02"), QByteArray()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecipherText(EncipherText(c.in, key), key), c.out) << c.in.toHex().toStdString();
}

TEST(PhoneCipher, DecipherIgnoresAPartBlockAndShortInput)
{
    const QByteArray key("k7Qm2xWp9");
    const QByteArray enc = EncipherText("hello, phone", key); // 16 bytes
    // The 19 bytes hold two whole blocks; the last three bytes are dropped without an error.
    EXPECT_EQ(DecipherText(enc + "xyz", key), QByteArray("hello, phone"));
    EXPECT_TRUE(DecipherText(enc.left(7), key).isEmpty());
    EXPECT_TRUE(DecipherText({}, key).isEmpty());
}

TEST(PhoneCipher, LastNulByteIsRefused)
{
    try {
        // The explicit length keeps the NUL in the array; built from the literal alone, it would
        // end after "abc".
        EncipherText(QByteArray("abc\0", 4), "k7Qm2xWp9");
        FAIL() << "no error";
    } catch (const PhoneCipherError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Error: the last char is NULL char."));
    }
    // a NUL inside is data like any other
    EXPECT_EQ(DecipherText(EncipherText(QByteArray("a\0b", 3), "k"), "k"), QByteArray("a\0b", 3));
}

TEST(PhoneCipher, OnlyTheFirstEightKeyCharactersCount)
{
    const QByteArray data("<SCMD=0/><RAND=1234/><MSG=/>");
    // The keys differ only in the ninth character here, and the next line leaves it out
    // altogether.
    EXPECT_EQ(EncipherText(data, "k7Qm2xWp9"), EncipherText(data, "k7Qm2xWpZ"));
    EXPECT_EQ(EncipherText(data, "k7Qm2xWp9"), EncipherText(data, "k7Qm2xWp"));
    // The eighth characters p (70 hexadecimal) and r (72) differ in a bit that counts. With q (71)
    // only the parity bit would differ and the results would be equal.
    EXPECT_NE(EncipherText(data, "k7Qm2xWp9"), EncipherText(data, "k7Qm2xWr9"));
    // the lowest bit of each key byte is a parity bit and takes no part
    EXPECT_EQ(EncipherText(data, "k7Qm2xWp9"), EncipherText(data, "j6Pl3yVq9"));
    // A key shorter than eight characters is filled up with zero bytes.
    EXPECT_EQ(EncipherText(data, "abcde"), EncipherText(data, QByteArray("abcde\0\0\0", 8)));
    EXPECT_EQ(EncipherText(data, ""), EncipherText(data, QByteArray(8, '\0')));
}

TEST(PhoneCipher, HexFormIsUpperCaseAndReadsEitherCase)
{
    const QByteArray key("k7Qm2xWp9");
    // The Chinese characters put bytes above 7F into the data, so the hexadecimal form is tried
    // with more than ASCII. The closing ">" is above 8 and so stops the strip at the true end of
    // the text.
    const QByteArray data = QStringLiteral("<CCMD=206/><RAND=甲1/><MSG=13800138000/><EQUIP=小米/>").toUtf8();
    const QByteArray h = EncipherToHexText(data, key);
    EXPECT_EQ(h.size(), EncipherText(data, key).size() * 2);
    for (const char c : h)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << c;
    EXPECT_EQ(DecipherFromHexText(h, key), data);
    EXPECT_EQ(DecipherFromHexText(h.toLower(), key), data);
    // a byte below 16 keeps its leading zero
    EXPECT_EQ(EncipherToHexText({}, hex("0000000000000000")).size(), 16);
}

// The value is kept to 32 bits and read as signed: FFFFFFFF becomes -1, and in 100000000 the
// leading 1 is shifted out, which leaves 0. Empty text is 0 and not an error, whereas a "0x"
// prefix, a blank, a sign or a line end is refused.
TEST(PhoneCipher, HexTextToInt)
{
    const struct {
        const char* in;
        int out;
    } cases[] = {{"0a", 10}, {"0A", 10}, {"", 0}, {"F", 15}, {"ff", 255}, {"7FFFFFFF", 0x7FFFFFFF},
                 {"FFFFFFFF", -1}, {"100000000", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(HexTextToInt(c.in), c.out) << c.in;
    for (const char* bad : {"0x", "g0", " 1", "-1", "1\n"}) {
        try {
            HexTextToInt(bad);
            ADD_FAILURE() << bad;
        } catch (const PhoneCipherError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Error: not a Hex ansistring"));
        }
    }
}

TEST(PhoneCipher, DecipherFromHexTextOddAndForeignCharacters)
{
    const QByteArray key("k7Qm2xWp9");
    // Nine characters encipher to 16 bytes, that is 32 digits. The damaged texts below keep that
    // length, so the pairs stay aligned and only the foreign character can cause the error.
    const QByteArray h = EncipherToHexText("ring ring", key);
    // a last single character is ignored, whatever it is
    EXPECT_EQ(DecipherFromHexText(h + "F", key), QByteArray("ring ring"));
    EXPECT_EQ(DecipherFromHexText(h + "Z", key), QByteArray("ring ring"));
    // a character outside the digits in a pair fails with the text
    for (const QByteArray& bad : {QByteArray("Z") + h.mid(1), h.left(10) + "G1" + h.mid(12), h.left(4) + " " + h.mid(5)}) {
        try {
            DecipherFromHexText(bad, key);
            ADD_FAILURE() << bad.toStdString();
        } catch (const PhoneCipherError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Error: not a Hex ansistring"));
        }
    }
    // One pair makes one byte and the odd "C" is ignored, so no whole block is left to decipher.
    EXPECT_TRUE(DecipherFromHexText("ABC", key).isEmpty()); // less than a block
}

// Deciphering with another key raises no error here, since the strip does not check the padding. A
// caller can tell a wrong key only by the content, such as the missing "<CCMD=".
TEST(PhoneCipher, WrongKeyGivesGarbageNotTheText)
{
    const QByteArray data("<CCMD=0/><RAND=4711/><MSG=2.1/><EQUIP=phone/>");
    const QByteArray h = EncipherToHexText(data, "k7Qm2xWp9");
    const QByteArray other = DecipherFromHexText(h, "t4Hn8cRz6");
    EXPECT_NE(other, data);
    EXPECT_FALSE(other.contains("<CCMD="));
}

TEST(PhoneCipher, RoutinesRunAtOnceOnManyThreadsWithBothKeys)
{
    const QByteArray a("k7Qm2xWp9"), b("t4Hn8cRz6");
    const QByteArray data("<TSCMD=8/>");
    // The expected texts are made before any thread starts, so a key mixed up between threads
    // shows as a difference from them.
    const QByteArray ha = EncipherToHexText(data, a), hb = EncipherToHexText(data, b);
    ASSERT_NE(ha, hb);
    // Each thread writes only its own element and the vector is not resized, so no lock is needed;
    // the sums are read after the joins.
    std::vector<int> faults(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Adding t makes neighbouring threads start with different keys, and each thread
                // changes its key at every round.
                const bool useA = (i + t) % 2 == 0;
                const QByteArray h = EncipherToHexText(data, useA ? a : b);
                faults[t] += h != (useA ? ha : hb) || DecipherFromHexText(h, useA ? a : b) != data;
            }
        });
    for (auto& th : threads)
        th.join();
    for (int f : faults)
        EXPECT_EQ(f, 0);
}

// ---- URL codec ----

TEST(PhoneUrlCodec, Encode)
{
    // Text is escaped byte by byte from its UTF-8 form, with upper-case digits. A blank becomes
    // "+", so a real plus has to become %2B to stay distinct. A lone surrogate half turns into the
    // replacement character U+FFFD, so it cannot be brought back by decoding.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a b"), QStringLiteral("a+b")},
        {QStringLiteral("<"), QStringLiteral("%3C")},
        {QStringLiteral("~"), QStringLiteral("%7E")},
        {QStringLiteral("me@shop"), QStringLiteral("me@shop")},
        {QStringLiteral("中"), QStringLiteral("%E4%B8%AD")},
        {QStringLiteral("!$'()*-._"), QStringLiteral("!$'()*-._")},
        {QStringLiteral("+%/&=?#\"\r\n"), QStringLiteral("%2B%25%2F%26%3D%3F%23%22%0D%0A")},
        {QStringLiteral("AZaz09"), QStringLiteral("AZaz09")},
        {QString::fromUcs4(U"\U0001F600"), QStringLiteral("%F0%9F%98%80")}, // a pair as its character
        {QString(QChar(0xD800)), QStringLiteral("%EF%BF%BD")},              // a lone half
        {QString(QChar(0x00E9)), QStringLiteral("%C3%A9")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncodeText(c.in), c.out) << c.in.toStdString();
}

TEST(PhoneUrlCodec, Decode)
{
    // "%%" stands for one percent sign. The escapes %E4%B8%AD give a single character, so their
    // bytes have to be joined before they are read as UTF-8; characters that are not escaped pass
    // through, even outside ASCII.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a+b"), QStringLiteral("a b")},
        {QStringLiteral("%3C%3c"), QStringLiteral("<<")},
        {QStringLiteral("100%%"), QStringLiteral("100%")},
        {QStringLiteral("%E4%B8%AD文"), QStringLiteral("中文")},
        {QStringLiteral("<quit>quit</quit>"), QStringLiteral("<quit>quit</quit>")},
        {UrlEncodeText(QStringLiteral("<quit>quit</quit>")), QStringLiteral("<quit>quit</quit>")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlDecodeText(c.in), c.out) << c.in.toStdString();
}

TEST(PhoneUrlCodec, BadEscapeNamesItsPosition)
{
    // Positions count from 1 and point at the percent sign, not at the bad digit: "x%4g" gives 2
    // although the "g" is the fourth character.
    const struct {
        QString in;
        int position;
    } cases[] = {{QStringLiteral("%"), 1}, {QStringLiteral("ab%4"), 3}, {QStringLiteral("%zz"), 1},
                 {QStringLiteral("x%4g"), 2}, {QStringLiteral("%中中"), 1}};
    for (const auto& c : cases) {
        try {
            UrlDecodeText(c.in);
            ADD_FAILURE() << c.in.toStdString();
        } catch (const PhoneCipherError& e) {
            EXPECT_TRUE(e.text().contains(QString::number(c.position))) << e.text().toStdString();
        }
    }
}

TEST(PhoneUrlCodec, RoundTrip)
{
    // The blanks and plus signs at both ends show that neither is trimmed or confused: " +%%+ "
    // travels as "+%2B%25%25%2B+".
    for (const QString& s : {QStringLiteral("<phone>13800138000</phone><msgbody>您好, 100% OK!</msgbody>"),
                             QStringLiteral(" +%%+ "), QString::fromUcs4(U"表情\U0001F600"), QStringLiteral("\t\n")}) {
        const QString e = UrlEncodeText(s);
        // Encoded text has to be printable ASCII without blanks, whatever the input held.
        for (const QChar c : e)
            EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F);
        EXPECT_EQ(UrlDecodeText(e), s);
    }
}

// ---- the keys ----

class PhoneCipherKeys : public qvtest::ProgramFolderTest {};

TEST_F(PhoneCipherKeys, KeysAreSettingsWithDefaults)
{
    EXPECT_EQ(qv::phonelink::datagramKey(), QByteArray(qv::phonelink::kDefaultDatagramKey));
    EXPECT_EQ(qv::phonelink::tcpCommandKey(), QByteArray(qv::phonelink::kDefaultTcpCommandKey));
    EXPECT_EQ(qv::phonelink::datagramKey().size(), 9);
    // Compares only the eight characters that the cipher uses; keys that differ just in the ninth
    // would be one and the same key.
    EXPECT_NE(qv::phonelink::datagramKey().left(8), qv::phonelink::tcpCommandKey().left(8));
    // Set after the key was already read above, so the next call must pick up the new value; the
    // other key has to keep its default.
    qv::userSettings()->setValue(QLatin1StringView(qv::phonelink::kDatagramKeySetting), QStringLiteral("shopkey01"));
    EXPECT_EQ(qv::phonelink::datagramKey(), QByteArray("shopkey01"));
    EXPECT_EQ(qv::phonelink::tcpCommandKey(), QByteArray(qv::phonelink::kDefaultTcpCommandKey));
}

} // namespace
