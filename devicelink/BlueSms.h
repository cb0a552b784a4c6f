#pragma once
// Sending the outbox through the phone app over Bluetooth: the device of the send
// loop TSMSTrd in its Bluetooth kind (the run TBlueSMSTrd). One phone, no rotation
// and no end line; each message is SCMD 910 through TBlueLink::SendBlueMsg, and the
// phone's answer (CCMD 912 sent, 914 failed) is the link's SMS result, looked at
// after 4 s and then up to 61 times 100 ms apart. The claim, the marks, the record,
// the pauses and the stop request are the loop's.
//
// Runs on the loop's thread; the link carries its sends to the UI thread. Waits go
// through the loop's sleeper, so tests advance the settable clock.
#include "SmsSendLoop.h"
#include "WifiSms.h"

#include <functional>

class TBlueLink;

namespace qv {

class BlueSmsDevice : public SmsDevice {
public:
    using Sleep = std::function<void(int ms)>;
    // code: the link's current code, read on the UI thread at the start.
    BlueSmsDevice(TBlueLink& link, SendLoopHost& host, QuerySmsSetup query, QString code, Sleep sleep);

    // One SMS: true on CCMD 912; else failure ("没有连接手机蓝牙。", "发送传输出错。",
    // "超时", or empty after a 914) and code ("404" when the frame did not go, else empty).
    bool SendOneSms(const QString& text, const QString& number, QString& failure, QString& code);

    // SmsDevice
    bool sendPart(const QString&, const QString&, int, int, int, const Handover&) override { return false; }
    bool sendDeskPhone(const QString&, const QString&, const Handover&) override { return false; }
    bool nextPhone() override;
    bool beforeMessage(int k) override;
    bool sendWhole(const QString& number, const QString& text, const Handover& handedOver, QString* sender) override;

private:
    TBlueLink& m_link;
    SendLoopHost& m_host;
    QuerySmsSetup m_query;
    QString m_code;
    Sleep m_sleep;
    int m_queryIndex = 1;
};

} // namespace qv
