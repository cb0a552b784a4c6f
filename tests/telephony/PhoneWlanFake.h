#pragma once
// The phones on the WLAN as the phone-book and SMS windows ask them: the hello, the
// download request and the answer flags, scripted; the exchange itself goes to a
// PhoneTcpSim on loopback at `port`.
#include "DialServices.h"

#include <QStringList>

namespace qvtest {

class PhoneWlanFake : public qv::devicelink::DialServices {
public:
    enum class Answer { Ready, Refuse, Silent };
    bool handOk = true;
    Answer answer = Answer::Ready;
    QString ip = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    QStringList sent; // "hello", "broad:<command>:<text>"

    PhoneWlanFake() { qv::devicelink::install(this); }
    ~PhoneWlanFake() override { qv::devicelink::uninstall(this); }

    bool GetMobileHandOk() override { return handOk; }
    void HandToMobile() override { sent << QStringLiteral("hello"); }
    void BroadToMobile(int command, const QString& text) override
    {
        sent << QStringLiteral("broad:%1:%2").arg(command).arg(text);
        ready = answer == Answer::Ready;
        refused = answer == Answer::Refuse;
    }
    void setReadPbFalse() override { ready = refused = false; }
    bool getEnreadPb() override { return ready; }
    bool getDisreadPb() override { return refused; }
    void setReadSmsFalse() override { ready = refused = false; }
    bool getEnreadSms() override { return ready; }
    bool getDisreadSms() override { return refused; }
    QString GetLastIp() override { return ip; }
    quint16 phoneTcpPort() override { return port; }

private:
    bool ready = false, refused = false;
};

} // namespace qvtest
