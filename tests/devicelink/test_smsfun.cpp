// The PDU codec: SMS-SUBMIT layout, the GSM alphabet, UCS2, splitting and decoding.
#include "SMSFun.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace SMSFun;
using namespace Qt::StringLiterals;

namespace {

QString u(const char16_t* s) { return QString::fromUtf16(s); }

TSM_PARAM message(const QString& number, const QString& text)
{
    TSM_PARAM p;
    p.TPA = number;
    p.TP_UD = text;
    p.TP_DCS = DcsFor(text);
    return p;
}

QString encode(const TSM_PARAM& p, int ref = 0, int total = 1, int part = 1, int* length = nullptr)
{
    QString pdu;
    const int l = EncodePdu(p, pdu, ref, total, part);
    if (length)
        *length = l;
    return pdu;
}

} // namespace

// ---- whole PDUs ----

TEST(Pdu, WorkedExampleOfTheStandardLayout)
{
    // the classic SMS-SUBMIT of "hellohello" to +46708251358 with validity AA
    TSM_PARAM p = message(QStringLiteral("+46708251358"), QStringLiteral("hellohello"));
    p.TP_VP = QStringLiteral("AA");
    int length = 0;
    EXPECT_EQ(encode(p, 0, 1, 1, &length), QStringLiteral("0011000B916407281553F80000AA0AE8329BFD4697D9EC37"));
    EXPECT_EQ(length, 23);
}

TEST(Pdu, AddressTypeLengthAndDigits)
{
    const struct {
        const char* number;
        const char* address; // length, type, semi-octets
    } cases[] = {
        {"+8613800138000", "0D91683108108300F0"}, // "+" dropped, international, F before the last digit
        {"13800138000", "0B813108108300F0"},      // 13, 15, 18: type 81
        {"15912345678", "0B815119325476F8"},
        {"18612345678", "0B818116325476F8"},
        {"02087654321", "0BA12080674523F1"},      // a landline: A1
        {"8613800138000", "0D91683108108300F0"},  // 861 without "+": international
        {"10086", "05A10180F6"},                  // any other prefix: A1
        {"+12", "029121"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const QString pdu = encode(message(QString::fromLatin1(c.number), QStringLiteral("a")));
        // "00" centre, "11" first octet, "00" reference, then the address
        EXPECT_EQ(pdu.mid(6, static_cast<int>(strlen(c.address))), QString::fromLatin1(c.address));
    }
}

TEST(Pdu, NumbersThatCouldEndTheCommandAreRefused)
{
    const char* bad[] = {"", "+", "138 0013 8000", "1380013800\r", "138\nAT", "138\x1a", "138\x1b", "\"138\"",
                         "138,", "++8613800138000", "13800138000+", "123456789012345678901", "138-0013-8000"};
    for (const char* n : bad) {
        SCOPED_TRACE(n);
        QString pdu = QStringLiteral("x");
        EXPECT_EQ(EncodePdu(message(QString::fromLatin1(n), QStringLiteral("a")), pdu, 0, 1, 1), -1);
        EXPECT_TRUE(pdu.isEmpty());
        EXPECT_FALSE(IsValidSmsNumber(QString::fromLatin1(n)));
    }
    EXPECT_TRUE(IsValidSmsNumber(u"+8613800138000"));
    EXPECT_TRUE(IsValidSmsNumber(u"12345678901234567890"));
}

TEST(Pdu, UserDataOfSingleMessagesAndParts)
{
    const QString zh = u(u"中文短信");
    const struct {
        QString text;
        int ref, total, part;
        const char* expected; // from the first octet on, after the address of 13800138000
    } cases[] = {
        // UCS2 in one part: "11", no header, two octets a character
        {zh, 0, 1, 1, "11000B813108108300F00008A7084E2D658777ED4FE1"},
        // part 2 of 3 of a UCS2 message, reference 104: "51", header 050003680302
        {zh, 104, 3, 2, "51000B813108108300F00008A70E0500036803024E2D658777ED4FE1"},
        // 7-bit in one part: length in septets
        {QStringLiteral("hellohello"), 0, 1, 1, "11000B813108108300F00000A70AE8329BFD4697D9EC37"},
        // a 7-bit part carries the header too, then one fill bit: "A" is 0x41 << 1
        {QStringLiteral("A"), 1, 2, 1, "51000B813108108300F00000A708050003010201" "82"},
        {QStringLiteral("Hi"), 255, 2, 2, "51000B813108108300F00000A709050003FF0202" "9069"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        int length = 0;
        const QString pdu = encode(message(QStringLiteral("13800138000"), c.text), c.ref, c.total, c.part, &length);
        EXPECT_EQ(pdu, QStringLiteral("00") + QString::fromLatin1(c.expected));
        EXPECT_EQ(length, (pdu.size() - 2) / 2);
    }
}

TEST(Pdu, TextOutsideTheAlphabetGoesAsUcs2WhateverTheCodingSays)
{
    TSM_PARAM p = message(QStringLiteral("13800138000"), QStringLiteral("a`b")); // the back-quote is not GSM
    p.TP_DCS = QStringLiteral("00");
    const auto d = DecodeSubmitPdu(encode(p));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->dcs, 0x08);
    EXPECT_EQ(d->text, QStringLiteral("a`b"));
}

TEST(Pdu, RefusesWhatOnePduCannotHold)
{
    QString pdu;
    EXPECT_EQ(EncodePdu(message(u"13800138000"_s, QString(161, QLatin1Char('a'))), pdu), -1);
    EXPECT_EQ(EncodePdu(message(u"13800138000"_s, QString(154, QLatin1Char('a'))), pdu, 7, 2, 1), -1);
    EXPECT_GT(EncodePdu(message(u"13800138000"_s, QString(153, QLatin1Char('a'))), pdu, 7, 2, 1), 0);
    EXPECT_EQ(EncodePdu(message(u"13800138000"_s, QString(71, QChar(0x4E2D))), pdu), -1);
    EXPECT_EQ(EncodePdu(message(u"13800138000"_s, QString(68, QChar(0x4E2D))), pdu, 7, 2, 1), -1);
    EXPECT_EQ(EncodePdu(message(u"13800138000"_s, u"a"_s), pdu, 7, 2, 3), -1); // part after the last
    EXPECT_EQ(EncodePdu(message(u"13800138000"_s, u"a"_s), pdu, 256, 2, 1), -1);
    TSM_PARAM p = message(u"13800138000"_s, u"a"_s);
    p.TP_VP = QStringLiteral("A7\r");
    EXPECT_EQ(EncodePdu(p, pdu), -1);
}

// ---- helpers ----

TEST(SmsText, Ucs2HexBothWays)
{
    const struct {
        QString text;
        const char* hex;
    } cases[] = {
        {u(u"中"), "4E2D"},
        {u(u"你好"), "4F60597D"},
        {QStringLiteral("A+"), "0041002B"},
        {QString::fromUcs4(U"\U0001F600"), "D83DDE00"}, // an emoji is two code units
        {QString(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ucs2HexEncode(c.text), QString::fromLatin1(c.hex));
        EXPECT_EQ(Ucs2HexDecode(QString::fromLatin1(c.hex)), c.text);
    }
    EXPECT_EQ(Ucs2HexDecode(u"4e2d"), u(u"中"));      // lower case reads too
    EXPECT_EQ(Ucs2HexDecode(u"4E2DZZZZ"), u(u"中\uFFFD")); // a group that is not hex
    EXPECT_EQ(Ucs2HexDecode(u"4E2D00"), u(u"中") + QChar(0)); // 6/4 = 1.5 rounds to 2 groups
    EXPECT_EQ(Ucs2HexDecode(u"4E"), QString());       // 2/4 = 0.5 rounds to 0
    EXPECT_EQ(Ucs2HexDecode(u"4E2D4E"), u(u"中N"));   // the short group as far as it goes
}

TEST(SmsText, SemiOctets)
{
    EXPECT_EQ(SemiOctetEncode(u"8613800138000"), QStringLiteral("683108108300F0"));
    EXPECT_EQ(SemiOctetEncode(u"13800138000"), QStringLiteral("3108108300F0"));
    EXPECT_EQ(SemiOctetEncode(u"1234"), QStringLiteral("2143"));
    EXPECT_EQ(SemiOctetEncode(u""), QString());
}

TEST(SmsText, SevenBitPackingOfTheStandardsExamples)
{
    const struct {
        QString text;
        const char* hex;
    } cases[] = {
        {QStringLiteral("hellohello"), "E8329BFD4697D9EC37"},
        {QStringLiteral("How are you?"), "C8F71D14969741F977FD07"},
        {QStringLiteral("abcdefgh"), "61F1985C369FD1"},  // 8 characters in 7 octets
        {u(u"@$_"), "004104"},                           // GSM codes 0x00, 0x02, 0x11, not ASCII
        {u(u"€"), "9B32"},                               // escape 0x1B + 0x65
        {QStringLiteral("["), "1B1E"},                   // escape 0x1B + 0x3C
        {QString(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(Pack7Bit(c.text), QString::fromLatin1(c.hex));
        const QString back = Unpack7Bit(QString::fromLatin1(c.hex));
        EXPECT_EQ(back.size(), 300); // padded with NUL
        EXPECT_EQ(TrimControls(back), c.text);
    }
    EXPECT_EQ(Pack7Bit(u"abcdefgh").size(), 14);
}

TEST(SmsText, UnpackingReadsZeroAsAtSignExceptTheFill)
{
    // "@a" packs to 2 octets holding 2 septets; "a@" likewise
    EXPECT_EQ(TrimControls(Unpack7Bit(Pack7Bit(u"@a"))), u"@a"_s);
    // 7 characters in 7 octets leave 7 fill bits: read as a NUL, not "@"
    const QString seven = Unpack7Bit(Pack7Bit(u"1234567"));
    EXPECT_EQ(seven.left(8), QStringLiteral("1234567") + QChar(0));
    EXPECT_EQ(TrimControls(Unpack7Bit(u"E8329BFD4697D9EC37XX")), QStringLiteral("hellohello")); // stops at non-hex
}

TEST(SmsText, AlphabetTests)
{
    const struct {
        QString text;
        int septets;
        bool nonAscii;
    } cases[] = {
        {QStringLiteral("Hello, world!"), 13, false},
        {u(u"{[~]}\\^|€"), 18, true},     // extension table: two septets each
        {u(u"£¥èéùìòÇØøÅåΔΦΓΛΩΠΨΣΘΞÆæßÉ¤¡ÄÖÑÜ§¿äöñüà"), 39, true},
        {QStringLiteral("a\nb\rc"), 5, false},
        {QString(QChar(0x0C)), 2, false}, // form feed is escaped
        {QStringLiteral("`"), -1, false}, // ASCII but not GSM
        {u(u"ç"), -1, true},
        {u(u"中"), -1, true},
        {QString(QChar(0x1B)), -1, false}, // a bare escape or Ctrl-Z is not text
        {QString(QChar(0x1A)), -1, false},
        {QString(), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(GsmSeptetCount(c.text), c.septets);
        EXPECT_EQ(NeedsUcs2(c.text), c.septets < 0);
        EXPECT_EQ(DcsFor(c.text), c.septets < 0 ? u"08"_s : u"00"_s);
        EXPECT_EQ(HasNonAscii(c.text), c.nonAscii);
    }
}

TEST(SmsText, NextField)
{
    const QString line = QStringLiteral(" 1 ,\"13800138000\" ,, last ");
    int pos = 0;
    EXPECT_EQ(NextField(line, u',', pos), QStringLiteral("1"));
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(NextField(line, u',', pos), QStringLiteral("\"13800138000\""));
    EXPECT_EQ(NextField(line, u',', pos), QString());
    EXPECT_EQ(NextField(line, u',', pos), QStringLiteral("last"));
    EXPECT_EQ(pos, line.size() + 1);
    EXPECT_EQ(NextField(line, u',', pos), QString()); // past the end
    EXPECT_EQ(pos, line.size() + 1);
    pos = 0;
    EXPECT_EQ(NextField(u"", u',', pos), QString());
}

// ---- splitting and decoding ----

TEST(SmsSplitting, PartSizes)
{
    const QString a160(160, QLatin1Char('a'));
    const QString zh70(70, QChar(0x4E2D));
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const struct {
        QString text;
        bool ucs2;
        std::vector<int> lengths; // UTF-16 code units of each part
    } cases[] = {
        {QString(), false, {}},
        {a160, false, {160}},
        {a160 + u"a"_s, false, {153, 8}},
        {QString(159, QLatin1Char('a')) + u(u"€"), false, {153, 7}},      // 161 septets
        {QString(152, QLatin1Char('a')) + u(u"€") + QString(10, QLatin1Char('b')), false, {152, 11}}, // the escape pair stays whole
        {QString(80, QChar(0x20AC)), false, {80}},                        // 160 septets
        {QString(81, QChar(0x20AC)), false, {76, 5}},                     // 162: 76 pairs fill 152 of 153
        {zh70, true, {70}},
        {zh70 + u(u"中"), true, {67, 4}},
        {QString(66, QChar(0x4E2D)) + emoji + u(u"中中中"), true, {66, 5}}, // the pair is not cut
        {QString(65, QChar(0x4E2D)) + emoji + u(u"中中中中"), true, {67, 4}},
        {u(u"é") + QString(159, QLatin1Char('x')), false, {160}},         // é is GSM
        {QStringLiteral("`") + QString(69, QLatin1Char('x')), true, {70}}, // ` is not
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(4).toStdString() + " " + std::to_string(c.text.size()));
        const SmsSplit s = SplitSms(c.text);
        EXPECT_EQ(s.ucs2, c.ucs2);
        std::vector<int> lengths;
        for (const QString& p : s.parts)
            lengths.push_back(static_cast<int>(p.size()));
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(s.parts.join(QString()), c.text);
    }
}

TEST(SmsDecoding, RefusesMalformedPdus)
{
    const char* bad[] = {
        "",
        "0",
        "00",
        "0011",
        "0004000B813108108300F00000A70AE8329BFD4697D9EC37", // a deliver, not a submit
        "0011000B813108108300F00000A70AE8329BFD4697D9EC",   // one octet short
        "0011000B813108108300F00000A70AE8329BFD4697D9EC3700", // one too many
        "0011000B813108108300F00000A7A1E8",                   // 161 septets claimed
        "0011000B813108108300F00008A7034E2D00",              // odd UCS2 octets
        "0051000B813108108300F00008A7080500030203054E2D",   // part 5 of 3
        "0051000B813108108300F00008A703090041",              // header longer than the data
        "0011001F813108108300F00000A700",                     // 31 digits
        "0011000B813108108300FF0000A700",                     // fill nibble inside the number
        "0011000B813108108300F000ZZA700",
    };
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        EXPECT_FALSE(DecodeSubmitPdu(QString::fromLatin1(b)));
    }
}

TEST(SmsDecoding, ReadsTheFieldsBack)
{
    const auto d = DecodeSubmitPdu(u"0051000D91683108108300F00008A70E0500036803024E2D658777ED4FE1");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->number, QStringLiteral("+8613800138000"));
    EXPECT_EQ(d->typeOfAddress, 0x91);
    EXPECT_EQ(d->validity, 0xA7);
    EXPECT_TRUE(d->ucs2);
    EXPECT_TRUE(d->concatenated);
    EXPECT_EQ(d->concatReference, 104);
    EXPECT_EQ(d->concatTotal, 3);
    EXPECT_EQ(d->concatSequence, 2);
    EXPECT_EQ(d->text, u(u"中文短信"));
}

namespace {

QString randomText(QRandomGenerator& rng, const std::vector<QString>& pool, int maxLen)
{
    const int n = 1 + static_cast<int>(rng.bounded(maxLen));
    QString s;
    for (int i = 0; i < n; ++i)
        s += pool[rng.bounded(static_cast<int>(pool.size()))];
    return s;
}

std::vector<QString> gsmPool()
{
    std::vector<QString> pool;
    const QString all = u(u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?¡ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                          u"ÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà^{}\\[~]|€\f");
    for (const QChar c : all)
        pool.push_back(QString(c));
    return pool;
}

} // namespace

TEST(SmsRoundTrip, RandomTextsThroughSplitEncodeAndDecode)
{
    QRandomGenerator rng(20240521);
    const std::vector<QString> gsm = gsmPool();
    std::vector<QString> mixed = gsm;
    for (const char32_t c : {U'中', U'文', U'短', U'信', U'龥', U'。', U'\U0001F600', U'\U0001F44D', U'\U00020000', U'ç'})
        mixed.push_back(QString::fromUcs4(&c, 1));

    for (int round = 0; round < 400; ++round) {
        const bool onlyGsm = round % 2 == 0;
        const QString text = randomText(rng, onlyGsm ? gsm : mixed, round % 5 == 0 ? 700 : 200);
        SCOPED_TRACE(text.toStdString());
        const SmsSplit split = SplitSms(text);
        ASSERT_FALSE(split.parts.isEmpty());
        const int total = static_cast<int>(split.parts.size());
        const int ref = total > 1 ? 104 + round % 39 : 0;
        QString joined;
        for (int k = 0; k < total; ++k) {
            TSM_PARAM p = message(QStringLiteral("+8613800138000"), split.parts[k]);
            QString pdu;
            const int length = EncodePdu(p, pdu, ref, total, k + 1);
            ASSERT_GT(length, 0);
            const auto d = DecodeSubmitPdu(pdu);
            ASSERT_TRUE(d);
            EXPECT_EQ(d->ucs2, NeedsUcs2(split.parts[k])); // a part may be coded on its own
            EXPECT_EQ(d->concatenated, total > 1);
            if (total > 1) {
                EXPECT_EQ(d->concatReference, ref);
                EXPECT_EQ(d->concatTotal, total);
                EXPECT_EQ(d->concatSequence, k + 1);
            }
            EXPECT_EQ(d->number, QStringLiteral("+8613800138000"));
            joined += d->text;
        }
        EXPECT_EQ(joined, text);
        if (onlyGsm) {
            EXPECT_FALSE(split.ucs2);
            // the plain packer and unpacker agree too (a trailing "@" is the standard's fill ambiguity)
            if (!text.endsWith(u'@')) {
                EXPECT_EQ(QStringView(Unpack7Bit(Pack7Bit(text))).left(text.size()), text);
            }
        }
    }
}
