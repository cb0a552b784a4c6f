/*
 * Talks to a phone modem in AT commands: a typical exchange takes the ExchangeLock, writes a
 * command and polls the reply buffer with a small function that returns a result, or -1 to go on
 * waiting. LinkCom runs ComInit, which opens the port, cancels a half-entered message and has
 * CaIsOk read the SMS centre and set the character set. Both are kept for later: sendMessage puts
 * the centre into a PDU, sendText encodes by the character set. Sending returns true only once the
 * device has answered OK. Calls are handled by dialMobile, askDialedCall and OnlyAtCmd.
 */
#include "MobileDriver.h"

#include "AppPaths.h"
#include "AtReply.h"
#include "ListFile.h"
#include "SMSFun.h"

#include <algorithm>

namespace qv {
namespace {

const QString kCentreSample = QStringLiteral("+8613800100500");
// Ctrl-Z ends the message text after the prompt and has the modem send it, so textModeBytes must
// keep this byte out of the text itself.
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;

QString yesNo(bool b) { return b ? QStringLiteral("是") : QStringLiteral("否"); }

} // namespace

// Works on a copy, so the original timing stays as it was. The result is cut to whole milliseconds
// and raised to at least 1: okPoll 20 with factor 0.01 gives 0.2, then 0, then 1. A new field has
// to be added to one of the two lists, or it keeps its unscaled value.
DriverTiming DriverTiming::scaled(double pauses, double waits) const
{
    DriverTiming t = *this;
    for (int* v : {&t.okPoll, &t.promptPoll, &t.reportPoll, &t.centrePoll, &t.reopenPause, &t.closeSettle,
                   &t.beforeCentre, &t.beforeSend, &t.beforeMessage, &t.beforeText, &t.fwtBeforeSend,
                   &t.callersPoll, &t.callStateEvery, &t.escSettle})
        *v = std::max(1, static_cast<int>(*v * pauses));
    // The time-outs have a factor of their own, so pauses can shrink without cutting the time a
    // device gets to answer.
    for (int* v : {&t.okWait, &t.promptWait, &t.reportWait, &t.centreWait, &t.callersWait, &t.silentLimit})
        *v = std::max(1, static_cast<int>(*v * waits));
    return t;
}

// The host is kept as a plain pointer and not owned; it has to stay valid for as long as the
// driver reports to it.
TMobileDriver::TMobileDriver(DriverHost* host, QObject* parent) : TAtPort(parent), m_host(host) {}

void TMobileDriver::setSwitches(bool autoReceive, bool beepError)
{
    m_autoReceive = autoReceive;
    m_beepError = beepError;
}

QString TMobileDriver::smsCentre() const
{
    // The copy is made under the lock, so a CaIsOk storing a new centre on another thread cannot
    // change the string in mid-copy.
    std::lock_guard l(m_centreLock);
    return m_centre;
}

// Called after the modem said OK, so m_charset follows what the modem accepted, not what was
// merely asked for. Commands other than a setting of AT+CSCS leave it alone.
void TMobileDriver::noteCharset(const QByteArray& cmd)
{
    const QByteArray c = cmd.trimmed().toUpper();
    if (!c.startsWith("AT+CSCS=\"") || !c.endsWith('"'))
        return;
    // The prefix up to the opening quote is 9 characters long, and the closing quote is dropped
    // too: AT+CSCS="GSM" has 13 characters, so 3 are taken from position 9, which gives GSM.
    const QByteArray set = c.mid(9, c.size() - 10);
    m_charset = set == "UCS2" ? ModemCharset::Ucs2
              : set == "GSM"  ? ModemCharset::Gsm
              : set == "IRA"  ? ModemCharset::Ira
                              : ModemCharset::Unknown;
}

// The caller must already hold the ExchangeLock; isOKMobile is the variant that takes it. Longer
// exchanges such as CaIsOk use this one to keep several commands together.
bool TMobileDriver::okMobile(const QByteArray& cmd)
{
    const bool ok = okExchange(cmd, m_timing.okWait, m_timing.okPoll) == 1;
    if (ok)
        noteCharset(cmd);
    return ok;
}

bool TMobileDriver::isOKMobile(const QString& atStr)
{
    ExchangeLock lock(*this);
    if (!lock)
        return false;
    return okMobile(atStr.toLatin1());
}

namespace {

// The complete lines of a buffer, upper case and trimmed; empty ones left out.
QList<QByteArray> wholeLines(const QByteArray& b)
{
    QList<QByteArray> out;
    const QList<QByteArray> lines = b.split('\n');
    // The piece behind the last line feed is skipped, as it may still be growing: "OK\r\nNO CAR"
    // yields only OK, and NO CARRIER is seen once its line feed has come.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (const QByteArray w = lines[i].trimmed().toUpper(); !w.isEmpty())
            out << w;
    return out;
}

} // namespace

int TMobileDriver::dialMobile(const QString& atStr)
{
    ExchangeLock lock(*this);
    if (!lock)
        return DialSilent;
    clearBuffer();
    if (!writeCommand(atStr.toLatin1()))
        return DialSilent;
    const int r = poll(m_timing.okWait, m_timing.okPoll, [](QByteArray& b) {
        // the first final code of a dial answers it
        for (const QByteArray& w : wholeLines(b)) {
            // Whole lines are compared, so an echoed command or a longer line that merely contains
            // OK does not decide the dial. Lines that match nothing leave -1 and the next one is
            // tried.
            int result = -1;
            if (w == "OK")
                result = DialOk;
            else if (w == "ERROR" || w.startsWith("+CME ERROR"))
                result = DialRefused;
            else if (w == "BUSY" || w == "NO DIALTONE" || w == "NO CARRIER" || w == "NO ANSWER")
                result = DialEnded;
            if (result >= 0) {
                b.clear();
                return result;
            }
        }
        return -1;
    });
    return r < 0 ? DialSilent : r;
}

QByteArray TMobileDriver::askCallers()
{
    ExchangeLock lock(*this);
    if (!lock)
        return {};
    // An OK left from an earlier command would otherwise pass for the end of this answer.
    clearBuffer();
    if (!writeCommand("AT+CLCC\r"))
        return {};
    QByteArray reply;
    // no answer in time: should it come late, it is read against this question and dropped
    poll(m_timing.callersWait, m_timing.callersPoll, [&reply](QByteArray& b) {
        const QByteArray up = b.toUpper();
        // The list arrives in pieces, so a +CLCC: line alone is not enough; the OK shows that the
        // calls behind it have come as well.
        if (up.contains("+CLCC:") && up.contains("OK")) {
            reply = b;
            b.clear();
            return 1;
        }
        // a whole answer without a call in it: nothing more will come
        if (up.contains("ERROR") || at::hasOk(b))
            return 0;
        return -1;
    });
    return reply;
}

namespace {

QByteArray digitsOf(QByteArrayView text)
{
    QByteArray out;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

// Whether a listed number is the one dialed: the same digits, or one of them with a
// country code in front ("+8613800138000" for "13800138000").
bool sameNumber(QByteArrayView listed, QByteArrayView dialed)
{
    const QByteArray a = digitsOf(listed), b = digitsOf(dialed);
    // Two numbers without digits count as equal; one without digits never matches one that has
    // some.
    if (a.isEmpty() || b.isEmpty())
        return a == b;
    // The longer number must end with the shorter, whichever side carries the country code:
    // 8613800138000 ends with 13800138000.
    return a.size() >= b.size() ? a.endsWith(b) : b.endsWith(a);
}

} // namespace

DialedCall dialedCallOf(const QByteArray& reply, DialedCallKey* key)
{
    for (const QByteArray& raw : reply.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.toUpper().startsWith("+CLCC:"))
            continue;
        // The 6 characters of "+CLCC:" are cut off first. In "+CLCC: 1,0,3,0,0" the fields are
        // index 1, direction 0 (dialed), state 3 (alerting) and mode 0 (voice), so the result is
        // Calling and the key gets index 1.
        const QList<QByteArray> f = line.mid(6).split(',');
        if (f.size() < 5 || f[1].trimmed() != "0" || f[3].trimmed() != "0")
            continue; // an incoming call, or no voice call
        bool indexOk = false;
        const int index = f[0].trimmed().toInt(&indexOk);
        // While the index is still 0, any index passes and the number alone decides; afterwards
        // both have to fit. A line without a number field is not rejected for that.
        if (key) {
            // another call the modem lists: one of an earlier dial, still listed or told late
            if (key->index > 0 && (!indexOk || index != key->index))
                continue;
            if (f.size() > 5 && !key->number.isEmpty() && !sameNumber(f[5].trimmed(), key->number))
                continue;
        }
        const QByteArray stat = f[2].trimmed();
        DialedCall state = DialedCall::Gone;
        if (stat == "0" || stat == "1")
            state = DialedCall::Active;
        else if (stat == "2" || stat == "3")
            state = DialedCall::Calling;
        else
            continue; // held or waiting: not the state of a call this computer dialed
        // Stored only after the line passed all the tests, so a later question cannot be tied to
        // somebody else's call.
        if (key && indexOk)
            key->index = index;
        return state;
    }
    return DialedCall::Gone;
}

DialedCall TMobileDriver::askDialedCall(DialedCallKey* key)
{
    ExchangeLock lock(*this);
    if (!lock)
        return DialedCall::Unknown;
    if (!writeQuestion("AT+CLCC\r"))
        return DialedCall::Unknown;
    // its answer: the echo, the "+CLCC:" lines and its final code, however late
    QByteArray reply;
    // Only a final code standing alone on its line ends the wait, so call lines that come in
    // meanwhile are not mistaken for the answer.
    const int r = pollAnswer(m_timing.silentLimit, m_timing.callersPoll, [&reply](QByteArray& a) {
        for (const QByteArray& line : a.split('\n')) {
            const QByteArray w = line.trimmed().toUpper();
            if (w == "OK" || w == "ERROR" || w.startsWith("+CME ERROR") || w.startsWith("+CMS ERROR")) {
                // Upper case, because the search for ERROR below is case-sensitive. The copy has
                // to be taken before the clear.
                reply = a.toUpper();
                a.clear();
                return 1;
            }
        }
        return -1;
    });
    if (r != 1)
        return DialedCall::Unknown;
    // Tested before the list is read: an error reply has no usable call line and would otherwise
    // come out as Gone, as if the call had ended.
    if (reply.contains("ERROR"))
        return DialedCall::Refused;
    return dialedCallOf(reply, key);
}

void TMobileDriver::OnlyAtCmd(const QString& ACmdStr)
{
    // a hang-up: the question about the call gives way to it
    ExchangeLock lock(*this, Turn::CutIn);
    if (!lock)
        return;
    // Pauses after the close and again after the open, successful or not. It returns false only
    // when the open failed with an error text, so isPortOpen is asked separately afterwards.
    auto reopen = [this]() -> bool {
        closePort();
        pause(m_timing.reopenPause);
        QString err;
        const bool ok = openPort(&err);
        pause(m_timing.reopenPause);
        if (!ok && !err.isEmpty()) {
            m_host->appendMemo(err);
            return false;
        }
        return true;
    };
    if (!isPortOpen()) {
        if (!reopen())
            return;
        if (!isPortOpen()) {
            m_host->appendMemo(QStringLiteral("USB链接已经断开，请检查并重新初始化！！"));
            return;
        }
    }
    const QByteArray cmd = ACmdStr.toLatin1();
    QString err;
    // written behind the command in flight; its own answer is nobody's
    if (!writeCommand(cmd, &err, false)) {
        m_host->appendMemo(err);
        // One second chance: a failed write reopens the port and repeats the same command once,
        // then gives up with the error in the memo.
        if (!reopen())
            return;
        if (!writeCommand(cmd, &err, false)) {
            m_host->appendMemo(err);
            return;
        }
    }
    if (!isPortOpen())
        m_host->appendMemo(QStringLiteral("USB链接已经断开！！"));
}

bool TMobileDriver::LinkCom()
{
    const QString n = QString::number(portNumber());
    if (portNumber() == 0) {
        const QString t = QStringLiteral("手机通讯端口已关闭，请正确设置！");
        m_host->setDeviceStatus(t);
        m_host->setMainStatus(t);
        m_host->warn(t);
        return false;
    }
    // Both ways out below have to switch the wait cursor off again; the failing one does so before
    // the warning box opens.
    m_host->setWaitCursor(true);
    if (ComInit(portNumber())) {
        m_host->setDeviceStatus(QStringLiteral("手机已连接，端口：COM") + n + QStringLiteral("，新来电自动添加新记录：") +
                                yesNo(m_autoReceive) + QStringLiteral("，发送出错响铃：") + yesNo(m_beepError));
        pause(m_timing.reopenPause);
        // AT+CLIP=1 is sent only when AT+CLCC brought no OK. Neither result changes the return
        // value, since the link already counts as made.
        if (!isOKMobile(QStringLiteral("AT+CLCC\r")))
            isOKMobile(QStringLiteral("AT+CLIP=1\r"));
        m_host->setMainStatus(m_host->deviceStatus());
        m_host->setWaitCursor(false);
        return true;
    }
    const QString t = QStringLiteral("手机端口COM") + n + QStringLiteral("连接错误！");
    m_host->setDeviceStatus(t);
    m_host->setMainStatus(t);
    m_host->setWaitCursor(false);
    m_host->warn(QStringLiteral("初始化出错！"));
    return false;
}

// True means that the SMS centre was read, not just that the port opened; after a failed reading
// the port stays open. The port is closed before setPort changes its number.
bool TMobileDriver::ComInit(int portNum)
{
    const QString n = QString::number(portNum);
    closePort();
    pause(m_timing.closeSettle);
    setPort(portNum, baudRate());
    if (!openPort()) {
        m_host->appendMemo(QStringLiteral("手机端口Com") + n + QStringLiteral("初试化出错！"));
        return false;
    }
    // Has to come before the first command, which a modem still waiting for message text would
    // swallow.
    cancelPendingMessage();
    pause(m_timing.beforeCentre);
    bool ok = false;
    // Further tries also serve a centre typed in by hand: CaIsOk returns false after asking for
    // it, and the next try reads it back from the modem. An abort ends the loop early.
    for (int i = 0; i < 3 && !ok && !m_abort; ++i)
        ok = CaIsOk();
    if (ok)
        m_host->appendMemo(QStringLiteral("正在读取串口") + n + QStringLiteral("的sim卡短信中心地址...... +") + smsCentre() +
                           QStringLiteral(" 读取完成！"));
    else
        m_host->appendMemo(QStringLiteral("正在读取串口") + n +
                           QStringLiteral("的sim卡短信中心地址...错误！请检查数据线驱动安装是否正确，通讯端口和速率设置是否正确。"));
    return ok;
}

bool TMobileDriver::CaIsOk()
{
    ExchangeLock lock(*this);
    if (!lock)
        return false;
    okMobile(QByteArrayLiteral("AT+CSCS=\"GSM\"\r"));
    pause(m_timing.beforeCentre);
    // Takes out what the modem said so far and shows it in the memo, so the answer to the centre
    // question starts in an empty buffer.
    const QByteArray before = inspect([](QByteArray& b) {
        const QByteArray copy = b;
        b.clear();
        return copy;
    });
    if (!before.trimmed().isEmpty())
        m_host->appendMemo(QString::fromLatin1(before.trimmed()));

    QString candidate;
    bool answered = false;
    if (writeCommand(QByteArrayLiteral("at+csca?\r")))
        answered = poll(m_timing.centreWait, m_timing.centrePoll, [&candidate](QByteArray& b) {
                       if (at::hasError(b)) {
                           b.clear();
                           return 0;
                       }
                       // The OK is awaited as well, so that the number is not read from a line
                       // that is still incomplete. An error ends the wait with 0, which leaves
                       // answered false.
                       if (at::contains(b, "+CSCA:") && at::hasOk(b)) {
                           candidate = at::centreCandidate(b);
                           b.clear();
                           return 1;
                       }
                       return -1;
                   }) == 1;

    bool ok = false;
    if (answered) {
        const at::Centre c = at::decodeCentre(candidate);
        switch (c.outcome) {
        case at::Centre::Found: {
            std::lock_guard l(m_centreLock);
            m_centre = c.centre;
            ok = true;
            break;
        }
        // The exchange lock stays held while the user types, so other exchanges wait. ok remains
        // false here even when the number was accepted.
        case at::Centre::AskUser:
            askCentreByHand();
            break;
        case at::Centre::Unusable:
            m_host->appendMemo(QStringLiteral("Error SC:") + candidate);
            break;
        }
    }
    // the phone then reports numbers and texts in UCS2 hex
    okMobile(QByteArrayLiteral("at+cscs=\"UCS2\"\r"));
    return ok;
}

void TMobileDriver::settle()
{
    // until nothing more arrives for one settling time, at most a few of them
    QByteArray seen = buffer();
    // With the default of 300 ms the loop lasts 1.5 seconds at most, even if the modem keeps
    // talking; it ends after the first pause in which the buffer did not change.
    for (int i = 0; i < 5; ++i) {
        pause(m_timing.escSettle);
        const QByteArray now = buffer();
        if (now == seen)
            break;
        seen = now;
    }
    clearBuffer();
}

void TMobileDriver::cancelPendingMessage()
{
    ExchangeLock lock(*this);
    if (!lock || !isPortOpen())
        return;
    clearBuffer();
    if (write(QByteArray(1, kEsc)))
        settle();
}

// Needs the exchange lock held by its caller, as it writes through okMobile. The first line of the
// list file is offered as the initial text.
void TMobileDriver::askCentreByHand()
{
    const QString file = programFolder() + QStringLiteral("defaultcsca.ini");
    const QStringList lines = loadListFile(file);
    const QString initial = lines.isEmpty() ? QString() : lines.first();
    const QString entry =
        m_host->askSmsCentre(QStringLiteral("手机无法读取sim卡的短信中心地址，请输入短信中心号码，例如：") + kCentreSample, initial);
    // only digits after "+86": nothing else may reach the command line
    if (entry.size() != 14 || !entry.startsWith(QStringLiteral("+86")) || !SMSFun::IsValidSmsNumber(entry)) {
        m_host->message(QStringLiteral("输入的短信中心号码不正确，正确的格式如：") + kCentreSample);
        return;
    }
    if (!okMobile(QByteArrayLiteral("AT+CSCA=\"") + entry.toLatin1() + QByteArrayLiteral("\",145\r")))
        m_host->message(QStringLiteral("写短信中心地址出错！"));
    // Saved even when the modem refused the number, so it is offered again next time.
    if (!saveListFile(file, {entry}))
        m_host->message(QStringLiteral("error code:006"));
}

// Gives 1 for the prompt, 0 for an error and a negative value when neither came in time; senders
// go on only with 1. The buffer is cleared with either answer.
int TMobileDriver::waitPrompt()
{
    return poll(m_timing.promptWait, m_timing.promptPoll, [](QByteArray& b) {
        if (at::hasError(b)) {
            b.clear();
            return 0;
        }
        if (at::hasPrompt(b)) {
            b.clear();
            return 1;
        }
        return -1;
    });
}

bool TMobileDriver::waitReport()
{
    // The colon matters: the echo of the command reads "cmgs=" and so does not look like a report.
    auto sent = [](QByteArray& b) {
        if (at::contains(b, "CMGS:") && at::hasOk(b)) {
            b.clear();
            return 1;
        }
        return -1;
    };
    const int r = poll(m_timing.reportWait, m_timing.reportPoll, [&sent](QByteArray& b) {
        if (sent(b) == 1)
            return 1;
        if (at::hasError(b)) {
            b.clear();
            return 0;
        }
        return -1;
    });
    if (r >= 0)
        return r == 1;
    // A last look after the time-out catches a report that arrived between the final poll and now.
    return inspect(sent) == 1;
}

bool TMobileDriver::sendMessage(const QString& num, const QString& sMessage, int onlyFlag, int TotalSms, int NowSeq,
                                const Handover& handedOver)
{
    if (num.size() <= 2 || !SMSFun::IsValidSmsNumber(num))
        return false;
    pause(m_timing.beforeSend);
    if (m_textMode)
        return sendText(num, sMessage, handedOver);

    TSM_PARAM p;
    p.SCA = smsCentre();
    p.TPA = num;
    p.TP_UD = sMessage;
    p.TP_DCS = SMSFun::DcsFor(sMessage);
    QString pdu;
    // Encoded before the lock is taken, so a text that cannot be encoded costs the modem nothing.
    // The returned length is the one announced in at+cmgs; a negative one means failure.
    const int length = SMSFun::EncodePdu(p, pdu, onlyFlag, TotalSms, NowSeq);
    if (length < 0)
        return false;

    ExchangeLock lock(*this);
    if (!lock)
        return false;
    clearBuffer();
    if (!writeCommand(QByteArrayLiteral("at+cmgs=") + QByteArray::number(length) + '\r'))
        return false;
    if (waitPrompt() != 1)
        return false;
    // Last chance to stop the message. The modem is at its prompt by now, so ESC must go out or it
    // would take the next command as text. Without a handover function the message simply goes on.
    if (handedOver && !handedOver()) {
        write(QByteArray(1, kEsc));
        settle();
        return false;
    }
    pause(m_timing.beforeMessage);
    clearBuffer();
    // From here on false does not prove that nothing was sent: the report may only have been late.
    if (!writeMessageText(pdu.toLatin1() + kCtrlZ))
        return false;
    return waitReport();
}

QByteArray TMobileDriver::textModeBytes(const QString& text, ModemCharset charset)
{
    // Hex digits cannot end the text early, so line breaks and control characters need no special
    // treatment here.
    if (charset == ModemCharset::Ucs2)
        return SMSFun::Ucs2HexEncode(text).toLatin1();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // CR LF, a single CR and a single LF each become one LF: "a\r\nb" goes out as "a\nb".
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out.append('\n');
            continue;
        }
        if (c == u'\n') {
            out.append('\n');
            continue;
        }
        if (charset == ModemCharset::Gsm) {
            const int v = SMSFun::GsmSeptet(c);
            // the extension table needs an escape; 0x1A is Ctrl-Z
            if (v < 0 || (v & 0x100) || v == kCtrlZ)
                out.append('?');
            else
                out.append(static_cast<char>(v));
        } else {
            // Used for IRA and for an unknown set: only printable ASCII passes. The loop goes by
            // UTF-16 units, so a character outside the basic plane becomes two question marks.
            const char16_t u = c.unicode();
            out.append(u >= 0x20 && u < 0x7F ? static_cast<char>(u) : '?');
        }
    }
    return out;
}

bool TMobileDriver::sendText(const QString& num, const QString& text, const Handover& handedOver)
{
    if (num.size() <= 2)
        return false;
    pause(m_timing.beforeSend);
    // Read once, so that the number and the text are encoded alike even if the character set
    // changes during the send.
    const ModemCharset set = m_charset;
    ExchangeLock lock(*this);
    if (!lock)
        return false;
    if (set == ModemCharset::Ucs2) {
        // the data coding that carries the text; its hex is the same either way
        okMobile(QByteArrayLiteral("AT+CSMP=17,167,0,") + (SMSFun::NeedsUcs2(text) ? "8" : "0") + '\r');
    }
    // 145 marks an international number, 129 one of unknown type: +8613800138000 gets 145,
    // 13800138000 gets 129.
    const QByteArray type = num.contains(u'+') ? "145" : "129";
    const QByteArray number = set == ModemCharset::Ucs2 ? SMSFun::Ucs2HexEncode(num).toLatin1() : num.toLatin1();
    // Done after AT+CSMP and before the command, so the prompt that comes during the following
    // pause is kept for waitPrompt.
    clearBuffer();
    if (!writeCommand(QByteArrayLiteral("at+cmgs=\"") + number + "\"," + type + '\r'))
        return false;
    pause(m_timing.beforeMessage);
    if (waitPrompt() != 1)
        return false;
    if (handedOver && !handedOver()) {
        write(QByteArray(1, kEsc));
        settle();
        return false;
    }
    pause(m_timing.beforeText);
    clearBuffer();
    if (!writeMessageText(textModeBytes(text, set) + kCtrlZ))
        return false;
    return waitReport();
}

// There is no prompt in this exchange, so the handover is asked before anything is written, and a
// refusal needs no ESC.
bool TMobileDriver::sendFwtMessage(const QString& num, const QString& text, const Handover& handedOver)
{
    if (num.size() < 3 || !SMSFun::IsValidSmsNumber(num))
        return false;
    ExchangeLock lock(*this);
    if (!lock)
        return false;
    pause(m_timing.fwtBeforeSend);
    // the command carries the text: it is handed over as it is written
    if (handedOver && !handedOver())
        return false;
    clearBuffer();
    if (!writeCommand(QByteArrayLiteral("AT+CMGS=") + num.toLatin1() + ',' + SMSFun::Ucs2HexEncode(text).toLatin1() + "\r\n"))
        return false;
    pause(m_timing.fwtBeforeSend);
    int r = poll(m_timing.reportWait, m_timing.reportPoll, [](QByteArray& b) {
        if (at::contains(b, "+CMS:") && at::hasOk(b))
            return at::hasError(b) ? 0 : 1;
        if (at::hasError(b))
            return 0;
        return -1;
    });
    // After the time-out an OK alone is accepted too, without the +CMS: line that the polling
    // insisted on.
    if (r < 0)
        r = inspect([](QByteArray& b) { return at::hasOk(b) ? 1 : 0; });
    // The checks above leave the buffer as it is, so the answer is removed here for the next
    // exchange.
    clearBuffer();
    return r == 1;
}

} // namespace qv
