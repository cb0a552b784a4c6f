/*
 * Keeps the one pointer behind current() and the plain DialServices returned while that pointer is
 * null. Calls on that fallback run the base-class defaults: dial commands stay silent, sends
 * without a result do nothing, and the WLAN and Bluetooth dial calls fill in an error text.
 */
#include "DialServices.h"
#include "PhoneTcpExchange.h"

namespace qv::devicelink {

namespace {

const QString kNoDevice = QStringLiteral("没有连接设备。");

DialServices& noDevice()
{
    static DialServices none;
    return none;
}

DialServices* g_installed = nullptr;

} // namespace

bool DialServices::isOKMobile(const QString&) { return false; }
DialServices::DialAnswer DialServices::dialMobile(const QString& atCommand)
{
    // An override of isOKMobile alone also changes this answer, but it can only tell Ok from
    // Silent, not Ended or Refused.
    return isOKMobile(atCommand) ? DialAnswer::Ok : DialAnswer::Silent;
}
void DialServices::OnlyAtCmd(const QString&) {}
bool DialServices::isOKCallId(const QString&, int) { return false; }
// Nonzero, because 0 would tell the caller that the command went out.
unsigned DialServices::MyBVCIDSendCmd(const QString&) { return 1; }
void DialServices::SetDialupHandle(QObject*) {}
void DialServices::setFwtSms(bool) {}
void DialServices::SendUdpMsg(const QString&, const QString&) {}

std::optional<QString> DialServices::onlineMobileAddress(const QString&) { return std::nullopt; }

quint16 DialServices::phoneTcpPort() { return phonelink::kPhonePort; }

bool DialServices::DialWifi(const QString&, const QString&, QString& error)
{
    error = kNoDevice;
    return false;
}

bool DialServices::EndCallWifi(const QString&, QString& error)
{
    error = kNoDevice;
    return false;
}

bool DialServices::DialBlue(const QString&, const QString&, QString& error)
{
    error = kNoDevice;
    return false;
}

bool DialServices::EndCallBlue(QString& error)
{
    error = kNoDevice;
    return false;
}

void install(DialServices* services) { g_installed = services; }

void uninstall(DialServices* services)
{
    // After install(A), install(B), uninstall(A), the pointer still names B.
    if (g_installed == services)
        g_installed = nullptr;
}

DialServices& current() { return g_installed ? *g_installed : noDevice(); }

} // namespace qv::devicelink
