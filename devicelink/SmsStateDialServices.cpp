/*
 * Adapts a TFSmsState window to the DialServices interface, so that dialing code can reach the
 * modem, the Wi-Fi phone link and the Bluetooth link without knowing the window class. Calls are
 * forwarded to the window itself or to its PhoneLink and BlueLink members; the little logic added
 * here reports accepted dial commands back to the window and maps dial results to the interface's
 * own enum. One adapter at a time is held in a file-level owner, and installing or uninstalling
 * keeps that owner and the registered pointer in step.
 */
#include "SmsStateDialServices.h"

#include "BlueLink.h"
#include "OnlineMobiles.h"
#include "PhoneUdpLink.h"
#include "SmsState.h"

#include "DialServices.h"

#include <QCheckBox>

#include <memory>

namespace qv::devicelink {

namespace {

class SmsStateDialServices : public DialServices {
public:
    // Holds the window without owning it, so the window must outlive the adapter. PhoneLink and
    // BlueLink are dereferenced without a null check and must exist before a call that uses them
    // comes in.
    explicit SmsStateDialServices(TFSmsState* w) : m_w(w) {}
    TFSmsState* window() const { return m_w; }

    bool getMobileLinked() override { return m_w->getMobileLinked(); }
    bool isOKMobile(const QString& atCommand) override
    {
        // The window is told of the command only after a positive answer; a failed command leaves
        // no trace through dialAccepted.
        const bool ok = m_w->isOKMobile(atCommand);
        if (ok)
            m_w->dialAccepted(atCommand);
        return ok;
    }
    DialAnswer dialMobile(const QString& atCommand) override
    {
        // Only DialOk counts as accepted and is passed to dialAccepted. A result without its own
        // case is reported as Silent, so a new driver result would also end up there until it gets
        // a case.
        switch (m_w->dialMobile(atCommand)) {
        case qv::TMobileDriver::DialOk:
            m_w->dialAccepted(atCommand);
            return DialAnswer::Ok;
        case qv::TMobileDriver::DialEnded:
            return DialAnswer::Ended;
        case qv::TMobileDriver::DialRefused:
            return DialAnswer::Refused;
        default:
            return DialAnswer::Silent;
        }
    }
    void OnlyAtCmd(const QString& atCommand) override { m_w->OnlyAtCmd(atCommand); }

    bool getCallIdLinked() override { return m_w->getCallIdLinked(); }
    bool GetFskLinked() override { return m_w->GetFskLinked(); }
    bool isOKCallId(const QString& atCommand, int waitMsec) override { return m_w->isOKCallId(atCommand, waitMsec); }
    unsigned MyBVCIDGetType() override { return m_w->MyBVCIDGetType(); }
    unsigned MyBVCIDSendCmd(const QString& command) override { return m_w->MyBVCIDSendCmd(command); }

    void SetDialupHandle(QObject* dialWindow) override { m_w->SetDialupHandle(dialWindow); }
    QString getRecordPath() override { return m_w->getRecordPath(); }
    void setFwtSms(bool on) override { m_w->setFwtSms(on); }
    void DoInitTrd() override { m_w->DoInitTrd(); }

    bool GetMobileHandOk() override { return m_w->GetMobileHandOk(); }
    bool DialWifi(const QString& mobileName, const QString& number, QString& error) override
    {
        return m_w->PhoneLink->DialWifi(mobileName, number, error);
    }
    bool DirectDialWifi(const QString& mobileName, const QString& number) override
    {
        return m_w->DirectDialWifi(mobileName, number);
    }
    bool EndCallWifi(const QString& mobileName, QString& error) override
    {
        return m_w->PhoneLink->EndCallWifi(mobileName, error);
    }
    QString GetWifiApp() override { return m_w->PhoneLink->GetWifiApp(); }
    QStringList onlineMobileNames() override { return m_w->kMT_OnlineMobile().names(); }
    std::optional<QString> onlineMobileAddress(const QString& mobileName) override
    {
        return m_w->kMT_OnlineMobile().ipOf(mobileName);
    }
    quint16 phoneTcpPort() override { return m_w->PhoneLink->phonePort(); }
    void HandToMobile() override { m_w->HandToMobile(); }
    void SendUdpMsg(const QString& ip, const QString& message) override { m_w->PhoneLink->SendUdpMsg(ip, message); }
    void setReadCallsFalse() override { m_w->PhoneLink->setReadCallsFalse(); }
    void BroadToMobile(int command, const QString& text) override { m_w->PhoneLink->BroadToMobile(command, text); }
    bool getEnreadCalls() override { return m_w->PhoneLink->getEnreadCalls(); }
    bool getDisreadCalls() override { return m_w->PhoneLink->getDisreadCalls(); }
    void setReadPbFalse() override { m_w->PhoneLink->setReadPbFalse(); }
    bool getEnreadPb() override { return m_w->PhoneLink->getEnreadPb(); }
    bool getDisreadPb() override { return m_w->PhoneLink->getDisreadPb(); }
    void setReadSmsFalse() override { m_w->PhoneLink->setReadSmsFalse(); }
    bool getEnreadSms() override { return m_w->PhoneLink->getEnreadSms(); }
    bool getDisreadSms() override { return m_w->PhoneLink->getDisreadSms(); }
    QString GetLastIp() override { return m_w->PhoneLink->GetLastIp(); }

    bool GetBlueIsConnected() override { return m_w->BlueLink->GetBlueIsConnected(); }
    bool DialBlue(const QString& mobileName, const QString& number, QString& error) override
    {
        return m_w->BlueLink->DialBlue(mobileName, number, error);
    }
    bool EndCallBlue(QString& error) override
    {
        // The Bluetooth link gives no error text, so the caller's string is emptied; otherwise
        // text from an earlier call could be taken for this one's reason.
        error.clear();
        return m_w->BlueLink->EndCallBlue();
    }
    QList<PairedBlue> GetPairedBlues() override { return m_w->BlueLink->GetPairedBlues(); }
    QString GetLocalBlueName() override { return m_w->BlueLink->GetLocalBlueName(); }
    QString GetLocalBTAddress() override { return m_w->BlueLink->GetLocalBTAddress(); }

private:
    TFSmsState* m_w;
};

// Owns the current adapter; null when none is installed from here.
std::unique_ptr<SmsStateDialServices> g_services;

} // namespace

void installSmsStateDialServices(TFSmsState* window)
{
    auto next = std::make_unique<SmsStateDialServices>(window);
    // The new adapter is registered before the assignment below destroys the old one, so the
    // registration does not point at a deleted object in between.
    install(next.get());
    g_services = std::move(next);
}

void uninstallSmsStateDialServices(TFSmsState* window)
{
    // A window that was already replaced must not remove its successor: if A installs, then B, a
    // late uninstall from A finds B's window here and does nothing.
    if (!g_services || g_services->window() != window)
        return;
    // Unregister first, then destroy, for the same reason as in the install order.
    uninstall(g_services.get());
    g_services.reset();
}

} // namespace qv::devicelink
