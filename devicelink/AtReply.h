#pragma once
// Reading what a modem answers: the reply lines (result codes, the "> " prompt,
// "+NAME: fields" lines and unsolicited lines such as RING), the recognisers the
// waiting exchanges use on the accumulated reply buffer, and the SMS centre of
// an "AT+CSCA?" answer.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace qv::at {

enum class LineKind {
    Empty,
    Ok,       // OK
    Error,    // ERROR
    CmsError, // +CMS ERROR: n (code -1 when not a number)
    CmeError, // +CME ERROR: n
    Prompt,   // "> ", the modem waits for the message
    Ring,     // RING
    Info,     // +NAME: fields, ^NAME: fields
    Text,     // anything else (echo, data, NO CARRIER ...)
};

struct ReplyLine {
    LineKind kind = LineKind::Empty;
    QByteArray name;          // "+CLIP", "^CEND" ... for Info lines, upper case
    QList<QByteArray> fields; // Info fields without their quotes; Text: the line
    int code = -1;            // the error code, or the first field as a number (+CMGS: 12)
};

// One line, without its line end (blanks and CR/LF at both ends are ignored).
ReplyLine parseLine(QByteArrayView line);
// The complete lines of a buffer (ended by CR or LF; empty lines are left out);
// the unfinished rest goes to rest. A "> " prompt counts as a line of its own.
QList<QByteArray> splitLines(QByteArrayView buffer, QByteArray* rest = nullptr);

// The recognisers of the waiting exchanges: substrings, compared in upper case.
bool hasOk(QByteArrayView buffer);
bool hasError(QByteArrayView buffer);
bool hasPrompt(QByteArrayView buffer);
bool contains(QByteArrayView buffer, QByteArrayView upperNeedle);

// The centre candidate of an "AT+CSCA?" answer: the first match of
// \+CSCA:\s*"?\+?(\w+)"?,  in the buffer (ASCII word characters; "+CSCA:" in any
// case); empty when nothing matches.
QString centreCandidate(QByteArrayView buffer);

// What a centre candidate means.
struct Centre {
    enum Outcome {
        Found,    // centre holds the number without "+"
        AskUser,  // the phone holds no centre: ask for it by hand
        Unusable, // not a centre: report "Error SC:" + candidate
    } outcome = Unusable;
    QString centre;
};
// 13 characters: the centre as it is. Empty: ask by hand. UCS2 hex (a multiple of
// 4 hex digits, every group beginning "00"): decoded, "+" removed. Otherwise read
// as packed 7-bit hex, trimmed, "+" removed: 13 characters are the centre.
Centre decodeCentre(const QString& candidate);

} // namespace qv::at
