#include "PhoneUdpMsg.h"

#include "PhoneCipher.h"
#include "SMSFun.h"

namespace qv::phonelink {

namespace {

const QLatin1StringView kCcmdOpen("<CCMD=");
const QLatin1StringView kRandOpen("/><RAND=");
const QLatin1StringView kMsgOpen("/><MSG=");
const QLatin1StringView kEquipOpen("/><EQUIP=");
const QLatin1StringView kClose("/>");

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

struct Frame {
    qsizetype digitsFrom = 0, digitsTo = 0; // command number
    qsizetype codeFrom = 0;                 // just after "<RAND="
};

// The command number at a "<CCMD=" and the start of the pairing code behind it;
// empty when the text there does not go on as the phone's message does.
std::optional<Frame> frameAt(const QString& text, qsizetype at)
{
    Frame f;
    f.digitsFrom = at + kCcmdOpen.size();
    qsizetype i = f.digitsFrom;
    while (i < text.size() && isAsciiDigit(text.at(i)))
        ++i;
    if (i == f.digitsFrom || !QStringView(text).sliced(i).startsWith(kRandOpen))
        return std::nullopt;
    f.digitsTo = i;
    f.codeFrom = i + kRandOpen.size();
    return f;
}

// From the start of the argument on: the argument and the phone name, each taking
// as much as it can. Empty when no "/><EQUIP=" has a "/>" behind it.
bool splitTail(const QString& text, qsizetype argFrom, QStringView* arg, QStringView* equip)
{
    const qsizetype lastClose = text.lastIndexOf(kClose);
    if (lastClose - kEquipOpen.size() < argFrom)
        return false;
    // the last "/><EQUIP=" whose end still leaves the last "/>" at or behind it
    const qsizetype e = text.lastIndexOf(kEquipOpen, lastClose - kEquipOpen.size());
    if (e < argFrom)
        return false;
    const qsizetype equipFrom = e + kEquipOpen.size();
    *arg = QStringView(text).sliced(argFrom, e - argFrom);
    *equip = QStringView(text).sliced(equipFrom, lastClose - equipFrom);
    return true;
}

} // namespace

QString buildCommand(int scmd, const QString& code, const QString& argument)
{
    return QStringLiteral("<SCMD=%1/><RAND=%2/><MSG=%3/>").arg(QString::number(scmd), code, argument);
}

std::optional<PhoneUdpMsg> parseMessage(const QString& text, const QString& code, DropReason* why)
{
    const auto fail = [why](DropReason r) {
        if (why)
            *why = r;
        return std::nullopt;
    };
    bool sawOtherCode = false;
    for (qsizetype at = text.indexOf(kCcmdOpen); at >= 0; at = text.indexOf(kCcmdOpen, at + 1)) {
        const auto f = frameAt(text, at);
        if (!f)
            continue;
        QStringView arg, equip;
        const QStringView rest = QStringView(text).sliced(f->codeFrom);
        if (!rest.startsWith(code) || !rest.sliced(code.size()).startsWith(kMsgOpen)) {
            // not ours; remember whether it was a whole message with another code
            const qsizetype m = text.indexOf(kMsgOpen, f->codeFrom);
            if (m >= 0 && splitTail(text, m + kMsgOpen.size(), &arg, &equip))
                sawOtherCode = true;
            continue;
        }
        if (!splitTail(text, f->codeFrom + code.size() + kMsgOpen.size(), &arg, &equip))
            break; // no later "<CCMD=" can have a tail either
        if (code.isEmpty())
            return fail(DropReason::NoPairingCode);
        bool ok = false;
        const int number = QStringView(text).sliced(f->digitsFrom, f->digitsTo - f->digitsFrom).toInt(&ok);
        if (!ok)
            return fail(DropReason::BadField);
        PhoneUdpMsg msg;
        msg.code = number;
        msg.argument = SMSFun::TrimControls(arg);
        msg.equip = SMSFun::TrimControls(equip);
        return msg;
    }
    if (code.isEmpty() && sawOtherCode)
        return fail(DropReason::NoPairingCode);
    return fail(sawOtherCode ? DropReason::WrongCode : DropReason::NoMessage);
}

QByteArray encodeDatagram(const QString& text, const QByteArray& key)
{
    return EncipherToHexText(text.toUtf8(), key);
}

std::optional<PhoneUdpMsg> readDatagram(const QByteArray& payload, const QByteArray& key, const QString& code,
                                        DropReason* why)
{
    QByteArray plain;
    try {
        plain = DecipherFromHexText(payload, key);
    } catch (const PhoneCipherError&) {
        if (why)
            *why = DropReason::NotCipherText;
        return std::nullopt;
    }
    return parseMessage(QString::fromUtf8(plain), code, why);
}

} // namespace qv::phonelink
