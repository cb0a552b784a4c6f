// Fuzz target of the PDU unpacker: the bytes as hex text, the way the modem and the
// simulator see a PDU, and as octets turned into hex, so that the structure is
// reached more often. Checks that a decoded message encodes and decodes back to
// the same text and that the 7-bit and UCS2 helpers keep their shapes.
#include "FuzzCheck.h"
#include "SMSFun.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace {

// What the decoder read, encoded again, reads back the same.
void roundTrip(const SMSFun::SubmitPdu& d)
{
    fuzzCheck(d.text.size() <= 160, "a decoded text fits one PDU");
    if (d.concatenated)
        fuzzCheck(d.concatSequence >= 1 && d.concatSequence <= d.concatTotal, "part numbers in range");
    TSM_PARAM p;
    p.TPA = QStringLiteral("+8613800138000");
    p.TP_UD = d.text;
    p.TP_DCS = SMSFun::DcsFor(d.text);
    QString pdu;
    const int length = SMSFun::EncodePdu(p, pdu);
    if (length < 0) {
        const int septets = SMSFun::GsmSeptetCount(d.text);
        fuzzCheck(septets > 160 || (septets < 0 && d.text.size() > 70), "only a text too long is refused");
        return;
    }
    fuzzCheck(length == (pdu.size() - 2) / 2, "the length counts the octets after the centre");
    const auto again = SMSFun::DecodeSubmitPdu(pdu);
    fuzzCheck(again.has_value(), "an encoded PDU decodes");
    fuzzCheck(again->text == d.text, "the text comes back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromLatin1(bytes);
    // as hex text, the way the modem and the simulator see it
    if (const auto d = SMSFun::DecodeSubmitPdu(text))
        roundTrip(*d);
    fuzzCheck(SMSFun::Unpack7Bit(text).size() >= 300, "unpacked text is padded");
    fuzzCheck(SMSFun::Ucs2HexDecode(text).size() <= text.size() / 4 + 1, "one character per group");
    // as octets, so that the structure is reached more often
    if (const auto d = SMSFun::DecodeSubmitPdu(QString::fromLatin1(bytes.toHex().toUpper())))
        roundTrip(*d);
    const QString packed = SMSFun::Pack7Bit(text);
    fuzzCheck(packed.size() % 2 == 0, "whole octets");
    return 0;
}

