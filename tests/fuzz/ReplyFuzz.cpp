// Fuzz target of the reply-line parser: the bytes as a modem's reply buffer, split
// into lines and parsed, and read for the SMS centre. Checks that every info line
// has a name and that the centre is read as the pattern
// \+CSCA:\s*"?\+?(\w+)"?,  reads it (for ASCII buffers).
#include "AtReply.h"
#include "FuzzCheck.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QByteArray rest;
    const QList<QByteArray> lines = qv::at::splitLines(buffer, &rest);
    for (const QByteArray& line : lines) {
        const qv::at::ReplyLine r = qv::at::parseLine(line);
        if (r.kind == qv::at::LineKind::Info)
            fuzzCheck(r.name.size() >= 2 && (r.name[0] == '+' || r.name[0] == '^'), "an info line has a name");
    }
    fuzzCheck(rest.size() <= buffer.size(), "the rest is part of the buffer");
    qv::at::hasOk(buffer);
    qv::at::hasError(buffer);

    const QString candidate = qv::at::centreCandidate(buffer);
    bool ascii = true;
    for (char c : buffer)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        static const QRegularExpression re(QStringLiteral("\\+CSCA:\\s*\"?\\+?(\\w+)\"?,"),
                                           QRegularExpression::CaseInsensitiveOption);
        fuzzCheck(re.match(QString::fromLatin1(buffer)).captured(1) == candidate, "the centre as the pattern reads it");
    }
    qv::at::decodeCentre(candidate);
    qv::at::decodeCentre(QString::fromLatin1(buffer));
    return 0;
}
