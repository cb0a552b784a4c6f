/*
 * Sends text messages through one phone connected by Bluetooth. beforeMessage and sendWhole both
 * end in SendOneSms, which enciphers a command, puts it on the link and polls the link for the
 * phone's answer. Outcomes are written to the host's memo as well as returned. Link and host are
 * held by reference, so both must outlive the device.
 */
#include "BlueSms.h"

#include "BlueLink.h"
#include "PhoneUdpMsg.h"
#include "SmsOutbox.h"

using namespace Qt::StringLiterals;

namespace qv {

BlueSmsDevice::BlueSmsDevice(TBlueLink& link, SendLoopHost& host, QuerySmsSetup query, QString code, Sleep sleep)
    : m_link(link), m_host(host), m_query(std::move(query)), m_code(std::move(code)), m_sleep(std::move(sleep))
{
}

bool BlueSmsDevice::SendOneSms(const QString& text, const QString& number, QString& failure, QString& code)
{
    code.clear();
    if (!m_link.GetBlueIsConnected()) {
        failure = u"没有连接手机蓝牙。"_s;
        m_host.memoLine(failure);
        return false;
    }
    const QByteArray cipher =
        m_link.encipher(phonelink::buildCommand(phonelink::BLUE_SEND_SMS, m_code, blue::smsArgument(number, text)));
    // Reset before sending: an answer left from the previous message would otherwise count for
    // this one, and a reset after sending could wipe a quick answer.
    m_link.resetSmsResult();
    if (!m_link.SendBlueMsg(cipher)) {
        failure = u"发送传输出错。"_s;
        code = u"404"_s;
        return false;
    }
    m_sleep(4000);
    // Set ahead of the loop, so running out of polls reports a timeout, after at most 4000 + 61 *
    // 100 = 10100 ms of waiting.
    failure = u"超时"_s;
    for (int i = 0; i < 61; ++i) {
        const int result = m_link.smsResult();
        if (result == phonelink::BLUE_SMS_SENT) {
            failure = u"OK"_s;
            return true;
        }
        if (result == phonelink::BLUE_SMS_FAILED) {
            failure.clear();
            return false;
        }
        m_sleep(100);
    }
    return false;
}

bool BlueSmsDevice::nextPhone()
{
    if (m_link.GetBlueIsConnected())
        return true;
    m_host.memoLine(u"手机蓝牙已经断开。"_s);
    return false;
}

bool BlueSmsDevice::beforeMessage(int k)
{
    const std::optional<int> pair = m_query.pairBefore(k, m_queryIndex);
    if (!pair)
        return false;
    const int i = *pair;
    // a number no phone should get never goes into a message
    QString refusal;
    const QString number = sms::sendableNumber(m_query.no[i], &refusal);
    if (number.isEmpty()) {
        m_host.memoLine(u"错误."_s + refusal);
        return false;
    }
    QString failure, code;
    if (SendOneSms(m_query.sms[i], number, failure, code))
        m_host.memoLine(u"插入短信完成():"_s + number + u":"_s + m_query.sms[i]);
    else
        m_host.memoLine(u"错误."_s + failure + u":"_s + code);
    // True even when the query message failed; that outcome shows only in the memo.
    return true;
}

bool BlueSmsDevice::sendWhole(const QString& number, const QString& text, const Handover& handedOver,
                              QString* sender)
{
    *sender = u"默认"_s;
    if (text.isEmpty()) {
        // nothing to send is not a sent message
        m_host.memoAdd(u"错误."_s);
        return false;
    }
    // marked as handed over before the frame goes: a kill after it leaves the row for the user
    if (!handedOver()) {
        m_host.memoAdd(u"错误."_s);
        return false;
    }
    QString failure, code;
    if (SendOneSms(text, number, failure, code)) {
        m_host.memoAdd(u"完成()."_s);
        return true;
    }
    // The row was already marked as handed over, and a failure here does not take that back.
    m_host.memoAdd(u"错误."_s + failure + u":"_s + code);
    return false;
}

} // namespace qv
