#pragma once
// Sending the outbox through phone apps over the WLAN (job 8 of the TCP exchange):
// the device of the send loop TSMSTrd in its Wlan kind. Up to five phones take
// part in a run, each on a slot 1..5 with its own TCP exchange; the messages go
// through them in turn, a phone that fails in transport ("404") leaves the run,
// and the query SMS of smsadvsetup.ini goes out before every NUM messages.
//
// Everything here runs on the loop's thread: beginRun connects the phones chosen on
// the UI thread, endRun ends every exchange and closes every socket. The memo lines
// go through the loop's SendLoopHost. A phone's answer is only shown in the memo.
#include "SmsSendLoop.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <memory>

namespace qv::phonelink {
class PhoneTcpExchange;
}

namespace qv {

// The query SMS of the advanced settings (TFSmsSetupAdv, smsadvsetup.ini, section
// kQuerySmsSection): read here for the run and for the settings window alike.
inline const QString kQuerySmsSection = QStringLiteral("SMSADVSETUP");
struct QuerySmsSetup {
    bool used = false;               // USESMS
    int num = 10;                    // NUM: a query before messages k > 1 with (k - 1) divisible by it
    std::array<QString, 9> no{};     // NO1..NO9
    std::array<QString, 9> sms{};    // SMS1..SMS9
    // used, NUM above 0 and at least one pair with both values
    bool active() const;
    static QuerySmsSetup read(const QString& file);
    // The pair (0-based) to send before message k of a run, the search starting at
    // the 1-based index, which then moves past the pair taken; nothing when none is due.
    std::optional<int> pairBefore(int k, int& index) const;
};

class WifiSmsDevice : public SmsDevice {
public:
    struct Phone {
        QString name;
        QString ip;
    };
    // A row of KM_SMSMOBILE: a phone of the run.
    struct Member {
        int IDTCPNO = 0;
        QString MOBILENAME;
    };
    static constexpr int kSlots = 5;

    WifiSmsDevice(QList<Phone> chosen, SendLoopHost& host, QuerySmsSetup query, quint16 port);
    ~WifiSmsDevice() override;

    void setReadTimeout(int ms) { m_readTimeout = ms; }

    // Connects a slot's exchange and sends line 1 of job 8.
    bool ConnectTcpMobile(int slot, const QString& ip, const QString& name);
    // One job-8 line and its answer: code "001" (no such slot), "000" (an answer
    // but "OK", failure = the answer) or "404" (transport, failure = "传输失败:" ...).
    bool SendOneSms(int slot, const QString& name, QString& failure, QString& code, const QString& number,
                    const QString& text);
    // The end line to every phone of the run; every socket is closed.
    void QuitMobiles();

    QList<Member> KM_SMSMOBILE() const { return m_members; }

    // SmsDevice
    bool sendPart(const QString&, const QString&, int, int, int, const Handover&) override { return false; }
    bool sendDeskPhone(const QString&, const QString&, const Handover&) override { return false; }
    bool beginRun() override;
    bool nextPhone() override;
    bool beforeMessage(int k) override;
    bool sendWhole(const QString& number, const QString& text, const Handover& handedOver, QString* sender) override;
    void endRun() override { QuitMobiles(); }

private:
    QList<Phone> m_chosen;
    SendLoopHost& m_host;
    QuerySmsSetup m_query;
    quint16 m_port;
    int m_readTimeout;
    std::array<std::unique_ptr<phonelink::PhoneTcpExchange>, kSlots> TcpMobile;
    QList<Member> m_members;
    int m_current = -1;   // the row of the phone chosen for the current message
    int m_queryIndex = 1; // where the search for the next query pair starts
};

} // namespace qv
