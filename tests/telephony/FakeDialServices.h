/*
 * Stands in for the device link so that a window's dialing can be tested without hardware. The
 * object installs itself as the program's link for as long as it lives; the window's calls then
 * land in its overrides, which note the commands in one shared list and answer from the public
 * fields. A test sets the fields before it acts and reads the list afterwards. Serial, WLAN and
 * Bluetooth commands share that list, so it also shows their order across the dial paths.
 */
#pragma once
// The device link as the dialing window sees it, scripted: records every command
// and dial in the order sent, and answers from its fields.
#include "DialServices.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace qvtest {

class FakeDialServices : public qv::devicelink::DialServices {
public:
    FakeDialServices() { qv::devicelink::install(this); }
    ~FakeDialServices() override { qv::devicelink::uninstall(this); }

    // answers
    bool mobileLinked = true;
    bool mobileOk = true;
    bool callIdLinked = false;
    bool fskLinked = false;
    bool callIdOk = true;
    bool candtOk = true;
    unsigned boxType = 0;
    unsigned boxResult = 0;
    bool handOk = false;
    QStringList phones;
    QString appVersion = QStringLiteral("2.6");
    bool wifiOk = true;
    // Copied into the caller's error whether or not the call succeeds, so a test that sets wifiOk
    // to false sets this text as well if the window is to show a reason.
    QString wifiError;
    QString recordPath;
    bool blueConnected = false;
    bool blueOk = true;
    QString blueError;
    QList<qv::devicelink::PairedBlue> pairedBlues;
    QString localBlueName;
    QString localBtAddress;

    // what the window did: "mobile:", "only:", "callid:<ms>:", "box:", "wifi:<phone>:",
    // "endwifi:<phone>", "blue:" followed by the command or number
    QStringList sent;
    // A QPointer: it reads null after the window withdraws itself, and also once the window has
    // been destroyed.
    QPointer<QObject> handle;
    bool fwtSms = false;
    int bringUps = 0;       // DoInitTrd calls
    QStringList datagrams;  // "<ip>|<message>" of SendUdpMsg

    // runs while a mobile command is out, as the device serves events meanwhile
    std::function<void()> whileCommandOut;

    bool getMobileLinked() override { return mobileLinked; }
    bool isOKMobile(const QString& at) override
    {
        sent << QStringLiteral("mobile:") + at;
        // Runs after the command is noted, so the callback finds it as the last entry of sent.
        // mobileOk is read only afterwards, so the callback can still change the answer.
        if (whileCommandOut)
            whileCommandOut();
        return mobileOk;
    }
    void OnlyAtCmd(const QString& at) override { sent << QStringLiteral("only:") + at; }
    bool getCallIdLinked() override { return callIdLinked; }
    bool GetFskLinked() override { return fskLinked; }
    bool isOKCallId(const QString& at, int waitMsec) override
    {
        sent << QStringLiteral("callid:%1:").arg(waitMsec) + at;
        // Commands that begin with CANDT have an answer of their own, so a test can refuse them
        // while the other caller-ID commands succeed, or the reverse.
        return at.startsWith(QStringLiteral("CANDT")) ? candtOk : callIdOk;
    }
    unsigned MyBVCIDGetType() override { return boxType; }
    unsigned MyBVCIDSendCmd(const QString& command) override
    {
        sent << QStringLiteral("box:") + command;
        return boxResult;
    }
    void SetDialupHandle(QObject* window) override { handle = window; }
    QString getRecordPath() override { return recordPath; }
    void setFwtSms(bool on) override { fwtSms = on; }
    bool GetMobileHandOk() override { return handOk; }
    bool DialWifi(const QString& phone, const QString& number, QString& error) override
    {
        sent << QStringLiteral("wifi:") + phone + u':' + number;
        error = wifiError;
        return wifiOk;
    }
    bool EndCallWifi(const QString& phone, QString& error) override
    {
        sent << QStringLiteral("endwifi:") + phone;
        error = wifiError;
        return wifiOk;
    }
    QString GetWifiApp() override { return appVersion; }
    bool GetBlueIsConnected() override { return blueConnected; }
    bool DialBlue(const QString& phone, const QString& number, QString& error) override
    {
        // An empty phone name leaves its place empty: number 13800000001 without a phone is noted
        // as "blue::13800000001".
        sent << QStringLiteral("blue:") + phone + u':' + number;
        error = blueError;
        return blueOk;
    }
    bool EndCallBlue(QString& error) override
    {
        sent << QStringLiteral("endblue");
        error = blueError;
        return blueOk;
    }
    QStringList onlineMobileNames() override { return phones; }
    void DoInitTrd() override { ++bringUps; }
    void SendUdpMsg(const QString& ip, const QString& message) override { datagrams << ip + u'|' + message; }
    QList<qv::devicelink::PairedBlue> GetPairedBlues() override { return pairedBlues; }
    QString GetLocalBlueName() override { return localBlueName; }
    QString GetLocalBTAddress() override { return localBtAddress; }
};

} // namespace qvtest
