// The start of a send run through the phone apps over the WLAN: discovery of the
// phones, the choice among several, then the loop in its Wlan kind, which connects
// the chosen phones on its own thread (WifiSms).
#include "SmsState_p.h"

#include "BlueLink.h"
#include "BlueSms.h"
#include "EventWait.h"
#include "OnlineMobiles.h"
#include "Openings.h"
#include "PhoneTcpExchange.h"
#include "PhoneUdpLink.h"
#include "SmsSetupAdv.h"
#include "WifiSms.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

void TFSmsState::StartWifiSms()
{
    // every phone must answer the hello again
    PhoneLink->HandToMobile();
    // 1 s, then up to 3 s more until a phone answered
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int step = static_cast<int>(100 * m_timeScale);
    for (int i = 0; i < 10; ++i)
        qv::waitServingEvents(step);
    for (int i = 0; i < 30 && PhoneLink->testCount() != 1; ++i)
        qv::waitServingEvents(step);
    QApplication::restoreOverrideCursor();
    // the pick list KM_MobileSelectTmp, every phone ticked
    QList<qv::WifiSmsDevice::Phone> online;
    for (const TOnlineMobileTable::Row& r : kMT_OnlineMobile().snapshot())
        online << qv::WifiSmsDevice::Phone{r.MOBILEEQUIP, r.MOBILEIP};
    if (online.isEmpty()) {
        appendMemo(u"没有查找到手机。"_s);
        return;
    }
    // 4, 5
    QList<qv::WifiSmsDevice::Phone> chosen;
    if (online.size() == 1) {
        chosen = online;
    } else {
        qv::OpenSelectMobile open;
        for (const auto& p : std::as_const(online)) {
            open.names << p.name;
            open.selected << true;
        }
        const std::optional<QStringList> names = qv::openWindow(open, this);
        if (!names) {
            appendMemo(u"没有选择发送短信的手机。"_s);
            return;
        }
        // in the order of the list
        for (const auto& p : std::as_const(online))
            if (names->contains(p.name))
                chosen << p;
    }
    // the loop connects them (slots 1 to 5) and says "连接手机失败。" when none answers
    auto device = std::make_unique<qv::WifiSmsDevice>(chosen, *m_loopHost,
                                                      qv::QuerySmsSetup::read(TFSmsSetupAdv::settingsFile()),
                                                      PhoneLink->phonePort());
    device->setReadTimeout(static_cast<int>(qv::phonelink::kSmsReadTimeout * m_waitScale));
    startLoop(qv::TSMSTrd::Kind::Wlan, std::move(device));
}

void TFSmsState::StartBlueSms()
{
    // the loop's waits and the device's looks at the phone's answer go through one sleeper
    qv::BlueSmsDevice::Sleep sleep = m_loopSleeper;
    if (!sleep)
        sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    startLoop(qv::TSMSTrd::Kind::Bluetooth,
              std::make_unique<qv::BlueSmsDevice>(*BlueLink, *m_loopHost,
                                                  qv::QuerySmsSetup::read(TFSmsSetupAdv::settingsFile()),
                                                  PhoneLink->currentCode(), std::move(sleep)));
}
