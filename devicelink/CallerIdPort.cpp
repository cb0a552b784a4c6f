/*
 * Runs two AT exchanges, each under the port's exchange lock and false when the lock is not had.
 */
#include "CallerIdPort.h"

#include <algorithm>

namespace qv {

TCallerIdPort::TCallerIdPort(QObject* parent) : TAtPort(parent) {}

// Never below 1 ms: 20 ms at a factor of 0.01 gives 1, not 0.
int TCallerIdPort::scaled(int ms) const { return std::max(1, static_cast<int>(ms * m_scale)); }

bool TCallerIdPort::isOKCallId(const QString& atStr, int waitMsec)
{
    ExchangeLock lock(*this);
    if (!lock)
        return false;
    return okExchange(atStr.toLatin1(), scaled(waitMsec), scaled(20)) == 1;
}

bool TCallerIdPort::TryLinkOK()
{
    ExchangeLock lock(*this);
    if (!lock)
        return false;
    return okExchange(QByteArrayLiteral("AT\r"), scaled(5000), scaled(80)) == 1;
}

} // namespace qv
