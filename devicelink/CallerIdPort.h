#pragma once
// The caller-ID modem port: its reply buffer and the two exchanges the device
// link asks of it, a command waiting for "OK" and the "AT" probe.
#include "AtPort.h"

namespace qv {

class TCallerIdPort : public TAtPort {
    Q_OBJECT
public:
    explicit TCallerIdPort(QObject* parent = nullptr);

    // Every wait multiplied by factor (tests).
    void setWaitScale(double factor) { m_scale = factor; }

    // Writes atStr and waits for "OK" (True) or "ERROR" (False), at most waitMsec.
    bool isOKCallId(const QString& atStr, int waitMsec);
    // "AT" on the port: "OK" within 5 s.
    bool TryLinkOK();

private:
    int scaled(int ms) const;
    double m_scale = 1.0;
};

} // namespace qv
