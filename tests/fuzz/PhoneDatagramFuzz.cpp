// Fuzz target of the phone datagram reader: the bytes as a received payload, as a
// deciphered message text, and through the cipher and URL codecs. Checks that
// nothing throws out of the reader, that a parsed message built again parses to the
// same fields, and that the codecs give back what they were given.
#include "FuzzCheck.h"
#include "PhoneCipher.h"
#include "PhoneUdpMsg.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

using namespace qv::phonelink;

namespace {

bool sameMessage(const PhoneUdpMsg& a, const PhoneUdpMsg& b)
{
    return a.code == b.code && a.argument == b.argument && a.equip == b.equip;
}

bool trimmed(const QString& s)
{
    return s.isEmpty() || (s.front().unicode() > u' ' && s.back().unicode() > u' ');
}

// The phone's message of the fields, built again.
QString messageText(const PhoneUdpMsg& m, const QString& code)
{
    return QStringLiteral("<CCMD=%1/><RAND=%2/><MSG=%3/><EQUIP=%4/>")
        .arg(QString::number(m.code), code, m.argument, m.equip);
}

// The fields of a parsed message as the parser leaves them.
void checkFields(const PhoneUdpMsg& m)
{
    fuzzCheck(m.code >= 0 && trimmed(m.argument) && trimmed(m.equip), "the fields are trimmed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray key("k7Qm2xWp9");
    const QString code = QStringLiteral("4711");

    // as a payload from the network: never throws, whatever it holds
    DropReason why{};
    if (const auto m = readDatagram(in, key, code, &why)) {
        checkFields(*m);
        const auto m2 = readDatagram(encodeDatagram(messageText(*m, code), key), key, code);
        fuzzCheck(m2 && sameMessage(*m, *m2), "a payload read back the same");
    }

    // as a deciphered text
    const QString text = QString::fromUtf8(in);
    if (const auto m = parseMessage(text, code, &why)) {
        checkFields(*m);
        const QString again = messageText(*m, code);
        const auto m2 = parseMessage(again, code);
        fuzzCheck(m2 && sameMessage(*m, *m2), "a message text read back the same");
        // and through the cipher as the program would receive it
        if (!again.toUtf8().endsWith('\0')) {
            const auto m3 = readDatagram(encodeDatagram(again, key), key, code);
            fuzzCheck(m3 && sameMessage(*m, *m3), "a message text through the cipher read back the same");
        }
    }

    // the cipher gives the data back, less the bytes of 0..8 at its end
    if (!in.isEmpty() && !in.endsWith('\0')) {
        QByteArray expect = in;
        while (!expect.isEmpty() && static_cast<uint8_t>(expect.back()) <= 8)
            expect.chop(1);
        fuzzCheck(DecipherText(EncipherText(in, key), key) == expect, "the cipher gives the data back");
    }
    try {
        (void)DecipherFromHexText(in, key);
    } catch (const PhoneCipherError&) {
    }

    // the URL codec: decoding never crashes; encoding decodes back
    try {
        (void)UrlDecodeText(text);
    } catch (const PhoneCipherError&) {
    }
    const QString encoded = UrlEncodeText(text);
    for (const QChar c : encoded)
        fuzzCheck(c.unicode() > 0x20 && c.unicode() < 0x7F, "URL encoding is printable ASCII");
    fuzzCheck(UrlDecodeText(encoded) == text, "URL encoding decodes back");
    return 0;
}
