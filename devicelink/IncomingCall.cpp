/*
 * Turns the text piled up in a port's reply buffer into one LineEvent, and an incoming number into
 * a plan for the screen pop. The two readers try their rules in a fixed order and return at the
 * first that decides, so moving a rule changes what a mixed buffer means. They keep no state: the
 * caller clears the buffer when told to and passes a reported call state on to the history.
 * planScreenPop decodes, checks and shapes the number, looks up its holders and returns what to
 * do, without opening a window itself.
 */
#include "IncomingCall.h"

#include "CallerNumber.h"

#include "Db.h"
#include "PhoneNumber.h"
#include "SMSFun.h"
#include "Statement.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qv::device {

namespace {

// Gives the first run of digits, or an empty text when there is none. The rules match a whole line
// and leave it to this to strip the letters around the number.
QString firstDigits(const QString& text)
{
    static const QRegularExpression re(u"\\d+"_s);
    return re.match(text).captured();
}

// The buffer is marked for clearing because its number line is used up; left there, it would match
// again when the next bytes come in.
LineEvent popup(const QString& number, std::optional<QString> kind)
{
    LineEvent e;
    e.kind = LineEvent::Popup;
    e.number = number;
    e.callKind = std::move(kind);
    e.clearBuffer = true;
    return e;
}

// +CLCC and +CLIP: a running send stops; a whole number pops up, else the line waits.
LineEvent mobileNumberLine(const QString& number, std::optional<int> stateWhenPopped)
{
    LineEvent e;
    // Without a number clearBuffer stays false, so a line cut in the middle can still be completed
    // by the bytes that follow.
    if (number.isEmpty()) {
        e.kind = LineEvent::StopSendOnly;
        e.callKind = kMobileCall;
    } else {
        e = popup(number, kMobileCall);
        e.state = stateWhenPopped;
    }
    e.stopSending = true;
    return e;
}

// The caller-ID port's rules that act on the line (all but the memo-only ones).
LineEvent callerIdNumberLine(const QString& buffer, bool dropFirstDigit)
{
    const QString upper = buffer.toUpper();
    LineEvent e;
    if (buffer.contains(u"NUM="_s)) {
        static const QRegularExpression re(u"\\r\\nNUM=\\d+\\r\\n"_s);
        const auto m = re.match(buffer);
        e.closeDialWindow = true;
        e.callKind = kDeskCall;
        // The line is not whole yet: the kind stays None and the text is kept, though the dialing
        // window is already asked to close.
        if (!m.hasMatch())
            return e;
        QString number = firstDigits(m.captured());
        // The setting works on NUM= lines only, where "912345678" becomes "12345678"; the ATD, ATF
        // and NMBR rules do not look at it.
        if (dropFirstDigit)
            number.remove(0, 1);
        LineEvent p = popup(number, kDeskCall);
        p.closeDialWindow = true;
        return p;
    }
    if (upper.contains(u"ATD"_s)) {
        // The dot takes one character before the digits: the T in "ATDT12345678", the 1 in
        // "ATD12345678". As firstDigits reads the whole match again, both give 12345678. Without a
        // match the rules below go on.
        static const QRegularExpression re(u"\\bATD.\\d+\\r\\n"_s);
        const auto m = re.match(buffer);
        if (m.hasMatch())
            return popup(firstDigits(m.captured()), std::nullopt);
    }
    if (upper.contains(u"ATF"_s)) {
        static const QRegularExpression re(u"\\bATF.\\d+\\r\\n"_s);
        const auto m = re.match(buffer);
        if (m.hasMatch()) {
            QString digits = firstDigits(m.captured());
            // "ATF=0512103087654321" has 16 digits, of which 87654321 is left. A run of 8 digits
            // or fewer is kept whole.
            if (digits.size() > 8)
                digits.remove(0, 8); // the date and time in front
            return popup(digits, std::nullopt);
        }
    }
    if (upper.contains(u"NMBR"_s)) {
        // The greedy .* can swallow all but the last digit, so the number is taken from the whole
        // match by firstDigits and not from the \d+ part.
        static const QRegularExpression re(u"\\bNMBR.*\\d+\\r\\n"_s);
        const auto m = re.match(buffer);
        if (m.hasMatch())
            return popup(firstDigits(m.captured()), kDeskCall);
        e.callKind = kDeskCall;
        return e;
    }
    // With both texts in the buffer the handset counts as lifted, whichever came first.
    if (buffer.contains(u"ONHOOK\r\n\r\nOK\r\n"_s) && !buffer.contains(u"OFFHOOK\r\n\r\nOK\r\n"_s)) {
        e.kind = LineEvent::OnHook;
        e.clearBuffer = true;
        return e;
    }
    if (buffer.contains(u"OFFHOOK\r\n\r\nOK\r\n"_s)) {
        e.kind = LineEvent::OffHook;
        e.clearBuffer = true;
        return e;
    }
    return e;
}

} // namespace

LineEvent readMobileLine(const QString& buffer, bool dialWindowRegistered, bool errorEndsDial,
                         bool finalCodesEndCall)
{
    const QString upper = buffer.toUpper();
    // Two rings must be in the buffer. After a single one the rules below still get their turn, so
    // a +CLIP line behind the first RING is read at once.
    if (buffer.contains(u"RING\r\n\r\nRING"_s) || buffer.contains(u"+CRING: VOICE\r\n+CRING: VOICE"_s)) {
        LineEvent e;
        e.kind = LineEvent::Ring;
        e.callKind = kMobileCall;
        return e;
    }
    // each "+CLCC:" line is one call: the modem's list of a call dialed here is no
    // incoming call, and an incoming call's number is on its own line
    if (upper.contains(u"+CLCC:"_s)) {
        // The second field must be 1: "+CLCC: 1,1,4,0,0," matches, "+CLCC: 1,0,3,0,0," does not
        // and leaves the buffer to the later rules. No line end is required, so a line still
        // arriving matches too; until the closing quote of its number is there, the answer is
        // StopSendOnly.
        static const QRegularExpression incoming(u"\\+CLCC:\\s*\\d+\\s*,\\s*1\\s*,[^\\r\\n]*"_s,
                                                 QRegularExpression::CaseInsensitiveOption);
        if (const auto line = incoming.match(buffer); line.hasMatch()) {
            static const QRegularExpression number(u"\"(\\+?\\d+)\""_s);
            const auto m = number.match(line.captured());
            return mobileNumberLine(m.hasMatch() ? m.captured(1) : QString(), std::nullopt);
        }
    }
    if (upper.contains(u"+CLIP:"_s)) {
        // an international number comes with its "+" (type 145)
        static const QRegularExpression re(u"\\r\\n\\+CLIP:\\x20\"?(\\+?\\d+)\"?,\\d+.*?\\r\\n"_s);
        // The type and the line end must follow the number, so half a number never pops up. State
        // 1, ringing, is reported only together with a number.
        const auto m = re.match(buffer);
        return mobileNumberLine(m.hasMatch() ? m.captured(1) : QString(), 1);
    }
    if (buffer.contains(u"NUM="_s)) {
        static const QRegularExpression re(u"\\r\\nNUM=\\d+\\r\\n"_s);
        const auto m = re.match(buffer);
        // Unlike the NUM= rule of the caller-ID port, this one keeps the first digit and leaves
        // the dialing window open.
        if (m.hasMatch())
            return popup(firstDigits(m.captured()), kDeskCall);
        LineEvent e;
        e.callKind = kDeskCall;
        return e;
    }
    if (buffer.contains(u"+CALLIN:"_s)) {
        static const QRegularExpression re(u"\\+CALLIN:(\\d+)\\r\\n"_s);
        const auto m = re.match(buffer);
        LineEvent e;
        e.callKind = kDeskCall;
        if (!m.hasMatch())
            return e;
        // Tested only once the number line is whole. No number and no state are reported here, so
        // the call history stays that of the dialed call.
        if (dialWindowRegistered) {
            e.kind = LineEvent::BlockedByDial;
            e.clearBuffer = true;
            return e;
        }
        e = popup(m.captured(1), kDeskCall);
        e.state = 1;
        return e;
    }
    // the final result codes of a dial end the call as CEND does; all but a NO CARRIER after the
    // connection (the other side hung up a talked call) say that it never got through
    static const QRegularExpression finalCode(u"(?:^|\\n)(BUSY|NO CARRIER|NO ANSWER|NO DIALTONE)\\r\\n"_s);
    // A code counts only as a line of its own: it follows the start of the buffer or a line feed,
    // and its line end must have arrived.
    static const QRegularExpression finalOrError(u"(?:^|\\n)(BUSY|NO CARRIER|NO ANSWER|NO DIALTONE|ERROR)\\r\\n"_s);
    const auto code = (errorEndsDial ? finalOrError : finalCode).match(buffer);
    const bool failed = finalCodesEndCall && code.hasMatch();
    const bool ended = buffer.contains(u"+CEND"_s) || buffer.contains(u"^CEND"_s);
    if (ended || failed) {
        LineEvent e;
        e.kind = LineEvent::CallEnd;
        e.notReached = failed;
        e.noCarrier = !ended && code.captured(1) == u"NO CARRIER"_s;
        // the connection and its end read at once
        const qsizetype conn = buffer.indexOf(u"^CONN:"_s);
        // In "^CONN:1\r\nNO CARRIER\r\n" the connection is at 0 and the code at 9, so the call did
        // get through. A BUSY in the same place keeps notReached.
        if (e.noCarrier && conn >= 0 && conn < code.capturedStart(1))
            e.notReached = false;
        qsizetype end = failed ? code.capturedStart(1) : buffer.size();
        for (const QString& mark : {u"+CEND"_s, u"^CEND"_s})
            if (const qsizetype at = buffer.indexOf(mark); at >= 0)
                end = std::min(end, at);
        // Here end is the earliest end mark in the buffer, so a ^CONN behind it does not count as
        // answered first.
        e.connectedFirst = conn >= 0 && conn < end;
        e.clearBuffer = true;
        e.state = 0;
        return e;
    }
    // Reached only when no end was accepted above; a connection and its end read together are one
    // CallEnd.
    if (buffer.contains(u"^CONN:"_s)) {
        LineEvent e;
        e.kind = LineEvent::Connected;
        e.clearBuffer = true;
        e.state = 2;
        return e;
    }
    return {};
}

bool isMobileCallLine(QByteArrayView text)
{
    const QByteArray line = text.toByteArray().toUpper();
    for (const char* start : {"RING", "+CRING:", "+CLIP:", "+CLCC:", "NUM=", "+CALLIN:", "+CEND", "^CEND", "^CONN:"})
        if (line.startsWith(QByteArrayView(start)))
            return true;
    // These must be the entire line, while the starts above are followed by data. The comparison
    // is exact, so a line end left on the text would make it fail.
    for (const char* code : {"BUSY", "NO CARRIER", "NO ANSWER", "NO DIALTONE"})
        if (line == QByteArrayView(code))
            return true;
    return false;
}

LineEvent readCallerIdLine(const QString& buffer, bool dropFirstDigit)
{
    // "ATLINKOK" and "RING" only tell the memo; the number rules still run, as a
    // caller-ID modem sends its number between two rings
    const LineEvent e = callerIdNumberLine(buffer, dropFirstDigit);
    if (e.kind != LineEvent::None)
        return e;
    const QString upper = buffer.toUpper();
    // The copy keeps callKind and closeDialWindow of a half-read NUM= line. clearBuffer stays
    // false, so a number sent after the ring still finds its beginning in the buffer.
    LineEvent memo = e;
    if (upper.contains(u"ATLINKOK"_s))
        memo.kind = LineEvent::LinkOk;
    else if (upper.contains(u"RING"_s))
        memo.kind = LineEvent::Ringing;
    return memo;
}

QString clccNumber(const QString& reply)
{
    for (const QString& line : reply.split(u'\n')) {
        if (!line.contains(u"+CLCC:"_s))
            continue;
        QStringList fields = line.split(u',');
        // "+CLCC: 1,1,4,0,0,"13800138000",129" splits into seven fields. Any other count gives an
        // empty text at once, without a look at further lines.
        if (fields.size() != 7)
            return {};
        return fields[5].trimmed().remove(u'"');
    }
    return {};
}

// From 0,0,0 a ring gives 0,0,1, the connection 0,1,2 and the end 1,2,0, which is what the two
// questions in the class test for.
void CallStateHistory::add(int state)
{
    m_states[0] = m_states[1];
    m_states[1] = m_states[2];
    m_states[2] = state;
}

QString decodeIncomingNumber(const QString& number)
{
    if (number.size() % 4 != 0)
        return number;
    // "00310033" passes and stands for "13". A plain 013800138000 also has a length divisible by
    // four, but its first group "0138" returns it unchanged.
    for (qsizetype i = 0; i < number.size(); i += 4)
        if (number[i] != u'0' || number[i + 1] != u'0')
            return number;
    return SMSFun::Ucs2HexDecode(number);
}

QString withoutCountryCode(const QString& number)
{
    // The 11 mobile digits are part of the pattern, so a desk number such as 862112345678 keeps
    // its 86.
    static const QRegularExpression re(u"^(?:\\+86|0086|86)(1[3-9]\\d{9})$"_s);
    const auto m = re.match(number);
    return m.hasMatch() ? m.captured(1) : number;
}

IncomingNumber shapeIncomingNumber(const QString& received, const qv::CityTable& cities)
{
    const QString n = withoutCountryCode(qv::nationalNumber(received));
    static const QRegularExpression mobile(u"^0?1[3-9]\\d{9}$"_s);
    static const QRegularExpression desk(u"^0\\d{10,11}$"_s);
    IncomingNumber r;
    // Must come before the desk test: 013800138000 has 12 digits with a leading 0 and would pass
    // as a desk number too.
    if (mobile.match(n).hasMatch()) {
        r.kind = IncomingNumber::Mobile;
        r.search = n.size() == 12 ? n.mid(1) : n;
        r.mobileNumber = r.search;
        return r;
    }
    if (desk.match(n).hasMatch()) {
        r.kind = IncomingNumber::Desk;
        // The three-digit code is tried first: with 021 in the table, 02112345678 becomes 021 and
        // 12345678. If 057 is not there but 0571 is, 057112345678 becomes 0571 and 12345678. With
        // neither, the area code stays empty and the whole number is searched.
        if (cities.byAreaCode(n.left(3))) {
            r.areaCode = n.left(3);
            r.search = n.mid(3, 8);
        } else if (cities.byAreaCode(n.left(4))) {
            r.areaCode = n.left(4);
            r.search = n.mid(4, 8);
        } else {
            r.search = n;
        }
        r.deskNumber = r.search;
        return r;
    }
    r.search = n;
    r.deskNumber = n;
    return r;
}

QList<int> customersOfNumber(const QSqlDatabase& db, const IncomingNumber& number, int limit)
{
    // Only the search text is looked up, so a desk number whose area code was found is matched
    // without it.
    return qv::numbers::customersHoldingNumber(db, number.search, limit);
}

QString incomingCarrier(const QString& mobile) { return qv::numbers::mobileCarrier(mobile); }

ScreenPopPlan planScreenPop(const QSqlDatabase& db, const QString& receivedNumber, const ScreenPopScene& scene,
                            const ScreenPopSettings& settings, const qv::CityTable& cities)
{
    ScreenPopPlan p;
    // Comes before the decoding, so this plan carries no number, while the plan for a locked
    // screen does.
    if (scene.batchDialerRunning) {
        p.action = ScreenPopPlan::BatchDialerBusy;
        p.memo = u"正在拨号，不能弹屏！"_s;
        return p;
    }
    p.number = decodeIncomingNumber(receivedNumber);
    if (scene.screenLocked) {
        p.action = ScreenPopPlan::ScreenLocked;
        p.memo = u"已锁定界面，不能弹屏！"_s;
        return p;
    }
    // a number from a device or a phone is checked before it reaches SQL, a file name or a dial string
    if (!qv::isPhoneNumber(p.number)) {
        p.action = ScreenPopPlan::NotANumber;
        p.memo = u"处理号码错误"_s;
        return p;
    }
    p.shape = shapeIncomingNumber(p.number, cities);
    // Compared as decoded, not as shaped, so the scene's lists must hold numbers in that same
    // form.
    p.existingList = scene.listNumbers.contains(p.number);
    if (p.existingList || scene.popupNumbers.contains(p.number)) {
        p.action = ScreenPopPlan::ShowExisting;
        p.memo = u"重复的来电号码："_s + p.number;
        return p;
    }
    p.shiftFromOthers = !scene.popupNumbers.isEmpty();
    // Two editors and one list reach the limit of 3. A number that already has a window was
    // answered above and is not held back by it.
    p.windowless = scene.popupNumbers.size() + scene.listNumbers.size() >= kMaxScreenPops;
    p.customers = customersOfNumber(db, p.shape);
    if (p.customers.size() == 1) {
        p.action = ScreenPopPlan::OneCustomer;
        return p;
    }
    if (p.customers.size() > 1) {
        p.action = ScreenPopPlan::SeveralCustomers;
        return p;
    }
    p.action = ScreenPopPlan::NoCustomer;
    if (p.shape.kind == IncomingNumber::Mobile)
        p.carrier = incomingCarrier(p.shape.search);
    if (settings.searchWebForUnknown && !p.windowless) {
        // With the area code 021 found, the text searched is "021-12345678"; a mobile is searched
        // by its 11 digits.
        const QString text = p.shape.kind == IncomingNumber::Desk ? p.shape.areaCode + u'-' + p.shape.search
                                                                  : p.shape.search;
        p.webSearchUrl = qv::numbers::webSearchUrl(text, settings.secondSearchEngine).toString(QUrl::FullyEncoded);
    }
    return p;
}

} // namespace qv::device
