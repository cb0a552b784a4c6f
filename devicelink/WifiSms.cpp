/*
 * Sends messages through phones reached over TCP, as a device driven by a send loop. beginRun
 * connects the phones and fills the member list, nextPhone picks the member for a message,
 * beforeMessage sends a query SMS when one is due, sendWhole sends the message itself, and
 * QuitMobiles ends the run. They share the member list, the current row and the slot array; a
 * member keeps its slot number when other rows are removed, so row and slot must not be mixed up.
 * After beginRun no phone is current, so nextPhone has to come before the first send.
 */
#include "WifiSms.h"

#include "IniFile.h"
#include "PhoneTcpExchange.h"
#include "SmsOutbox.h"

using namespace Qt::StringLiterals;

namespace qv {

namespace {
// An empty name gets a default word; a longer one is cut to 20 characters.
QString cutSender(const QString& name) { return name.isEmpty() ? u"默认"_s : name.left(20); }
} // namespace

bool QuerySmsSetup::active() const
{
    // Refusing a NUM of zero or less also keeps the remainder in pairBefore from dividing by zero.
    if (!used || num <= 0)
        return false;
    for (int i = 0; i < 9; ++i)
        if (!no[i].isEmpty() && !sms[i].isEmpty())
            return true;
    return false;
}

std::optional<int> QuerySmsSetup::pairBefore(int k, int& index) const
{
    // With num = 10 a query is due before messages 11, 21, 31 and so on. Message 1 is excluded by
    // hand, since its remainder is 0 as well.
    if (!active() || k <= 1 || (k - 1) % num != 0)
        return std::nullopt;
    // Looks at all nine pairs once, wrapping at the end. With only pairs 2 and 5 filled and index
    // 1, the calls return 1 (index becomes 3), then 4 (index 6), then 1 again.
    for (int step = 0; step < 9; ++step) {
        const int i = (index - 1 + step) % 9; // 0-based
        if (!no[i].isEmpty() && !sms[i].isEmpty()) {
            // i counts from 0, so i + 2 is the 1-based number of the pair after it; i = 8 gives
            // 10, which wraps to 1.
            index = i + 2 > 9 ? 1 : i + 2;
            return i;
        }
    }
    return std::nullopt;
}

QuerySmsSetup QuerySmsSetup::read(const QString& file)
{
    const IniFile ini(file);
    QuerySmsSetup q;
    q.used = ini.readBool(kQuerySmsSection, u"USESMS"_s, false);
    q.num = ini.readInteger(kQuerySmsSection, u"NUM"_s, 10);
    // The keys are numbered from 1, the arrays from 0.
    for (int i = 0; i < 9; ++i) {
        q.no[i] = ini.readString(kQuerySmsSection, u"NO"_s + QString::number(i + 1));
        q.sms[i] = ini.readString(kQuerySmsSection, u"SMS"_s + QString::number(i + 1));
    }
    return q;
}

// Only stores the values; no connection is made before beginRun. A changed read timeout must be
// set before that too, because an exchange takes it when it is created.
WifiSmsDevice::WifiSmsDevice(QList<Phone> chosen, SendLoopHost& host, QuerySmsSetup query, quint16 port)
    : m_chosen(std::move(chosen)), m_host(host), m_query(std::move(query)), m_port(port),
      m_readTimeout(phonelink::kSmsReadTimeout)
{
}

// Defined here because the header only declares PhoneTcpExchange, and deleting the slots needs the
// complete type.
WifiSmsDevice::~WifiSmsDevice() = default;

bool WifiSmsDevice::ConnectTcpMobile(int slot, const QString& ip, const QString& name)
{
    // 1
    if (slot < 1 || slot > kSlots) {
        m_host.memoLine(name + u" Socket number Error."_s);
        return false;
    }
    // a connection left from before is closed first (connectTo does)
    auto& x = TcpMobile[slot - 1];
    // An exchange left by a failed attempt is used again for the next phone tried on this slot.
    if (!x)
        x = std::make_unique<phonelink::PhoneTcpExchange>(m_readTimeout);
    if (!x->connectTo(ip, m_port)) {
        m_host.memoLine(name + u" "_s + x->error());
        return false;
    }
    // line 1 of job 8 and the phone's reply, shown as it came
    const std::optional<QString> reply = x->startJob(phonelink::jobLine(phonelink::TSCMD_SENDSMS));
    if (!reply) {
        m_host.memoLine(name + u"握手失败："_s + x->error());
        x->close();
        return false;
    }
    // The reply is not compared with anything: any reply at all counts as a successful handshake.
    m_host.memoLine(*reply);
    return true;
}

// failure and code are written only when the result is false, so callers read them only then.
bool WifiSmsDevice::SendOneSms(int slot, const QString& name, QString& failure, QString& code, const QString& number,
                               const QString& text)
{
    Q_UNUSED(name)
    // 1
    if (slot < 1 || slot > kSlots || !TcpMobile[slot - 1]) {
        code = u"001"_s;
        failure = u"手机断开了连接."_s;
        return false;
    }
    phonelink::PhoneTcpExchange& x = *TcpMobile[slot - 1];
    // 2
    std::optional<QString> answer;
    // The answer stays empty when either the writing or the reading fails, and both end as code
    // 404.
    if (x.writeText(phonelink::smsLine(number, text)))
        answer = x.readText();
    if (!answer) {
        code = u"404"_s;
        failure = u"传输失败:"_s + x.error();
        return false;
    }
    // 3
    if (*answer == QStringView(phonelink::kOk))
        return true;
    // The phone did answer, so the connection still works; sendWhole therefore keeps the phone in
    // the run for this code.
    code = u"000"_s;
    failure = *answer;
    return false;
}

void WifiSmsDevice::QuitMobiles()
{
    bool failed = false;
    for (const Member& m : std::as_const(m_members)) {
        auto& x = TcpMobile[m.IDTCPNO - 1];
        if (!x)
            continue;
        // after a failure the others get no end line; their sockets close all the same
        // (quit closes its own)
        if (failed)
            x->close();
        else if (!x->quit(false)) {
            m_host.memoLine(u"707:"_s + x->error());
            failed = true;
        }
    }
    // With no members and no current row, a second call finds nothing to end, and sendWhole
    // refuses until a new run begins.
    m_members.clear();
    m_current = -1;
    // Goes over all slots, because a failed connection attempt can leave an exchange that belongs
    // to no member.
    for (auto& x : TcpMobile)
        x.reset();
}

bool WifiSmsDevice::beginRun()
{
    m_members.clear();
    m_current = -1;
    m_queryIndex = 1;
    // the slot grows only on success: a sixth phone, and every later one, is refused
    int slot = 1;
    // If the second of three phones does not answer, the first gets slot 1 and the third slot 2.
    for (const Phone& p : std::as_const(m_chosen)) {
        if (ConnectTcpMobile(slot, p.ip, p.name)) {
            m_members << Member{slot, p.name};
            ++slot;
        }
    }
    if (m_members.isEmpty()) {
        m_host.memoLine(u"连接手机失败。"_s);
        return false;
    }
    return true;
}

bool WifiSmsDevice::nextPhone()
{
    if (m_members.isEmpty())
        return false;
    // Takes the members in turn: from -1 to row 0, and from the last row back to 0.
    m_current = (m_current + 1) % static_cast<int>(m_members.size());
    return true;
}

bool WifiSmsDevice::beforeMessage(int k)
{
    // Tested before pairBefore, so that no query pair is used up while no phone is chosen.
    if (m_current < 0)
        return false;
    const std::optional<int> pair = m_query.pairBefore(k, m_queryIndex);
    if (!pair)
        return false;
    const int found = *pair;
    const Member& m = m_members.at(m_current);
    // a number no phone should get never goes into a line
    QString refusal;
    const QString number = sms::sendableNumber(m_query.no[found], &refusal);
    // pairBefore has already moved the index, so the next query due starts its search after the
    // refused pair.
    if (number.isEmpty()) {
        m_host.memoLine(u"错误."_s + refusal);
        return false;
    }
    QString failure, code;
    if (SendOneSms(m.IDTCPNO, m.MOBILENAME, failure, code, number, m_query.sms[found]))
        m_host.memoLine(u"插入短信完成("_s + m.MOBILENAME + u"):"_s + number + u":"_s + m_query.sms[found]);
    else
        m_host.memoLine(u"错误."_s + failure + u":"_s + code);
    // True means that a query was tried, not that it was accepted; a failure is only shown in the
    // memo.
    return true;
}

bool WifiSmsDevice::sendWhole(const QString& number, const QString& text, const Handover& handedOver, QString* sender)
{
    if (m_current < 0 || m_current >= m_members.size())
        return false;
    // A copy, so that it stays valid when the row is removed from the list below.
    const Member m = m_members.at(m_current);
    *sender = cutSender(m.MOBILENAME);
    if (text.isEmpty()) {
        // nothing to send is not a sent message
        m_host.memoAdd(u"错误."_s);
        return false;
    }
    // marked as handed over before the line goes: a kill after it leaves the row for the user
    if (!handedOver()) {
        m_host.memoAdd(u"错误."_s);
        return false;
    }
    QString failure, code;
    if (SendOneSms(m.IDTCPNO, m.MOBILENAME, failure, code, number, text)) {
        m_host.memoAdd(u"完成("_s + m.MOBILENAME + u")."_s);
        return true;
    }
    m_host.memoAdd(u"错误."_s + failure + u":"_s + code);
    if (code == u"404"_s) {
        // the phone leaves the run; the next message goes to the phone after it
        m_host.memoLine(u"与手机"_s + m.MOBILENAME + u"通讯出现了问题，已禁止该手机发送。"_s + failure);
        auto& x = TcpMobile[m.IDTCPNO - 1];
        if (x)
            x->close();
        x.reset();
        m_members.removeAt(m_current);
        // Stepping back keeps the turn right: if row 1 of A, B, C is removed, the current row
        // becomes 0 and nextPhone goes to row 1, now C.
        --m_current;
    } else if (code == u"000"_s) {
        m_host.memoLine(u"手机"_s + m.MOBILENAME + u"发送短信失败。"_s);
        m_host.memoLine(u"原因1：手机卡无法发送短信（手工发一条短信可测试手机卡能否正常发送）。"_s);
        m_host.memoLine(u"原因2：安卓手机发送短信一小时不能超过100条，通常手机上会有提示，重启手机即可。"_s);
    }
    return false;
}

} // namespace qv
