#pragma once
// SMS-SUBMIT PDUs for the phone modem in PDU mode and the small text helpers the
// device link and the SMS windows share: UCS2 hex both ways, semi-octet numbers,
// 7-bit packing in the GSM default alphabet, the UCS2 test, the field splitter,
// the split of a long text into parts and the decoder of a submit PDU (for the
// modem simulator, the tests and the fuzzers). No state.
//
// The PDU follows 3GPP TS 23.040 (SMS-SUBMIT, concatenation header with an 8-bit
// reference) and TS 23.038 (data coding 0x00 GSM 7-bit, 0x08 UCS2), except that
//  - no service-centre address is sent ("00": the phone uses the centre on the SIM);
//  - the type of address follows the number's first digits (see EncodePdu).
#include "PhoneCipher.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// The parts of one SMS.
struct TSM_PARAM {
    QString SCA;     // SMS-centre number; not written into the PDU
    QString TPA;     // destination number
    QString TP_PID = QStringLiteral("00");
    QString TP_DCS = QStringLiteral("00"); // "00" GSM 7-bit, "08" UCS2
    QString TP_SCTS; // service-centre time stamp; not used for sending
    QString TP_UD;   // the text of the message or part
    QString TP_VP = QStringLiteral("A7"); // relative validity, 24 hours
    int index = 0;   // not used for sending
};

namespace SMSFun {

// Largest texts of one PDU.
constexpr int kSingleSeptets = 160; // 7-bit message in one part
constexpr int kPartSeptets = 153;   // 7-bit part after the 7 septets of the header
constexpr int kSingleUcs2 = 70;     // UCS2 message in one part, in UTF-16 code units
constexpr int kPartUcs2 = 67;       // UCS2 part after the 6-octet header

// Builds the SMS-SUBMIT PDU of param (upper-case hex, starting with "00", the empty
// service-centre address). reference 0 is a message in one part; otherwise the
// part carries the concatenation header "050003" + reference + total + part.
// A text that holds a character outside the GSM alphabet goes as UCS2 whatever
// TP_DCS says. Returns the TPDU length in octets (everything after the leading
// "00", the number for "AT+CMGS="), or -1 with an empty pdu when the number is not
// a phone number (see IsValidSmsNumber), the text is too long for one PDU, or the
// part numbers are out of range.
int EncodePdu(const TSM_PARAM& param, QString& pdu, int reference = 0, int totalParts = 1, int partNumber = 1);

// Four upper-case hex digits per UTF-16 code unit ("中" -> "4E2D").
QString Ucs2HexEncode(QStringView text);
// Every group of four hex digits is one UTF-16 code unit. The number of groups is
// the length divided by 4, rounded half to even; a short last group is read as far
// as it goes, a group that is not hex gives U+FFFD.
QString Ucs2HexDecode(QStringView hex);
// The digits swapped in pairs, "F" appended first when the count is odd
// ("8613800138000" -> "683108108300F0").
QString SemiOctetEncode(QStringView digits);
// The text in the GSM default alphabet (characters of the extension table as
// escape + code), packed 7 bits to the octet, as hex. Characters outside the
// alphabet become "?"; callers test with InGsmAlphabet first.
QString Pack7Bit(QStringView text);
// Packed 7-bit hex back to text: every 7 bits one septet, mapped through the GSM
// alphabet and its extension table. A septet 0 at the very end (fill bits) is NUL.
// The result is padded with NUL characters to 300 characters; callers trim it
// (TrimControls).
QString Unpack7Bit(QStringView hex);
// True when any UTF-16 code unit is above 127.
bool HasNonAscii(QStringView text);
// The field from position (0-based) up to the next delimiter or the end, with
// leading and trailing blanks (characters up to the space) removed; position
// moves past the delimiter.
QString NextField(QStringView text, QChar delimiter, int& position);
// Removes leading and trailing characters up to the space (NUL included).
QString TrimControls(QStringView text);

// The GSM 03.38 default alphabet and its extension table.
// The septet of a character: 0..127, 0x100 | septet for a character of the
// extension table (sent as escape + septet), -1 outside the alphabet.
int GsmSeptet(QChar c);
bool InGsmAlphabet(QStringView text);
// Septets the text takes in the GSM alphabet (extension characters count 2); -1
// when a character is outside it.
int GsmSeptetCount(QStringView text);
// True when the text needs UCS2 (a character outside the GSM alphabet).
bool NeedsUcs2(QStringView text);
// "08" for a text that needs UCS2, else "00".
QString DcsFor(QStringView text);

// A number that may go to the modem: digits, with one "+" in front allowed, at
// most 20 digits. Anything else (blanks, quotes, CR, LF, Ctrl-Z, ESC) is refused,
// so that no number can end an AT command early.
bool IsValidSmsNumber(QStringView number);

// The parts a text goes out in: one part up to 160 septets (GSM alphabet) or 70
// code units (UCS2); otherwise parts of 153 septets or 67 code units. A part never
// ends between an escape and its character nor between the two halves of a
// surrogate pair. An empty text has no parts.
struct SmsSplit {
    bool ucs2 = false;
    QStringList parts;
};
SmsSplit SplitSms(QStringView text);

// A decoded SMS-SUBMIT.
struct SubmitPdu {
    int firstOctet = 0;
    int messageReference = 0;
    QString number;        // with "+" in front for the international type 0x91
    int typeOfAddress = 0;
    int pid = 0;
    int dcs = 0;
    int validityFormat = 0; // 0 none, 1 enhanced, 2 relative, 3 absolute
    int validity = -1;      // the relative value; -1 otherwise
    int userDataLength = 0;
    bool ucs2 = false;
    bool eightBit = false;
    bool concatenated = false;
    int concatReference = 0;
    int concatTotal = 0;
    int concatSequence = 0;
    QString text;
};
// Reads a submit PDU as the modem receives it (hex with its service-centre
// address in front). Nothing when it is not a well-formed SMS-SUBMIT.
std::optional<SubmitPdu> DecodeSubmitPdu(QStringView hex);

} // namespace SMSFun
