#pragma once
// The messages between the program and the phone app: one enciphered text a UDP
// datagram (also carried inside Bluetooth frames).
//
//   program -> phone   <SCMD=n/><RAND=code/><MSG=argument/>
//   phone -> program   <CCMD=n/><RAND=code/><MSG=argument/><EQUIP=phone name/>
//
// A received text is searched anywhere for the phone's form with the pairing code
// the user set. The code and every field are compared and cut as plain text (no
// pattern is ever built from them). The argument runs to the last "/><EQUIP=" that
// still has a "/>" behind it, the phone name to the last "/>"; code, argument and
// name are trimmed of blanks and control characters.
#include "PhoneTcpExchange.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv::phonelink {

// Commands of the program to the phone (SCMD).
enum Scmd : int {
    SCMD_HELLO = 0,
    SCMD_SEND_SMS = 1,
    SCMD_OFFLINE = 4,
    SCMD_DIAL = 5,
    SCMD_SEND_PHONEBOOK = 6,
    SCMD_SEND_CALLS = 9,
    SCMD_HANGUP = 50,
    SCMD_HELLO_ANSWER = 200,
};

// Messages of the phone to the program (CCMD).
enum Ccmd : int {
    CCMD_HELLO = 0,
    CCMD_OFFLINE = 4,
    CCMD_HELLO_ANSWER = 200,
    CCMD_DIAL_OK = 205,
    CCMD_INCOMING_CALL = 206,
    CCMD_SMS_READY = 301,
    CCMD_PHONEBOOK_READY = 306,
    CCMD_CALLS_READY = 309,
    CCMD_DIAL_FAILED = 405,
    CCMD_SMS_REFUSED = 501,
    CCMD_PHONEBOOK_REFUSED = 506,
    CCMD_CALLS_REFUSED = 509,
    CCMD_CALL_ENDED = 2050,
    CCMD_PEER_HUNG_UP = 2051,
    CCMD_CALL_ANSWERED = 2060,
    CCMD_DIALING = 2061,
};

struct PhoneUdpMsg {
    int code = -1;
    QString argument;
    QString equip; // the phone name
};

// Why a received datagram or text was not taken.
enum class DropReason {
    NotCipherText,   // not hexadecimal text
    NoMessage,       // deciphers to no message of the phone (a wrong key gives this)
    WrongCode,       // a message of the phone with another pairing code
    NoPairingCode,   // the user set no pairing code: nothing can prove it
    BadField,        // the command number does not fit, or a number is not a phone number
    NotOnline,       // a command from an address that has not said hello
    Count_
};
inline constexpr int kDropReasonCount = static_cast<int>(DropReason::Count_);

// "<SCMD=n/><RAND=code/><MSG=argument/>".
QString buildCommand(int scmd, const QString& code, const QString& argument);

// The phone's message in text, checked against the pairing code. Empty with the
// reason (NoMessage, WrongCode, NoPairingCode or BadField) when there is none.
std::optional<PhoneUdpMsg> parseMessage(const QString& text, const QString& code, DropReason* why = nullptr);

// The datagram payload of a message text: the UTF-8 bytes enciphered to hex.
QByteArray encodeDatagram(const QString& text, const QByteArray& key);

// A received payload: deciphered with the key, read as UTF-8 and parsed. Never
// throws; anything that fails gives empty with the reason.
std::optional<PhoneUdpMsg> readDatagram(const QByteArray& payload, const QByteArray& key, const QString& code,
                                        DropReason* why = nullptr);

} // namespace qv::phonelink
