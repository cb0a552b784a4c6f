// The sending process of the outbox crash test: settles what a killed run left
// as the program's start does (without asking: the rows in doubt stay marked),
// then sends the queue of a database to the modem on COM7 (ComPorts.ini of
// $QUORVIA_HOME) with no waits between the messages, until the queue is empty or
// the test kills it. The port is brought up as the program does, so a modem left
// at the prompt by the killed process is recovered here. In its WLAN kind it sends
// through the three phone apps on 127.0.0.2, 127.0.0.3 and 127.0.0.4 at that port.
//     sms_send_child <database file>
//     sms_send_child <database file> wlan <port>
#include "Clock.h"
#include "Db.h"
#include "DeviceBringUp.h"
#include "MobileDriver.h"
#include "SmsSendLoop.h"
#include "WifiSms.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

class QuietHost : public qv::DriverHost, public qv::SendLoopHost {
public:
    void appendMemo(const QString&) override {}
    void setDeviceStatus(const QString&) override {}
    QString deviceStatus() const override { return {}; }
    void setMainStatus(const QString&) override {}
    void setWaitCursor(bool) override {}
    void warn(const QString&) override {}
    void message(const QString&) override {}
    QString askSmsCentre(const QString&, const QString& initial) override { return initial; }
    void memoLine(const QString&) override {}
    void memoAdd(const QString&) override {}
    void reload() override {}
    void handled(int) override {}
    void beep() override {}
};

bool settle(const QString& dbFile)
{
    const QString name = QStringLiteral("settle");
    bool ok = qv::db::openExisting(name, dbFile, nullptr);
    if (ok) {
        try {
            qv::sms::settleInterrupted(QSqlDatabase::database(name), {}, QStringLiteral("默认"), qv::Clock::today());
        } catch (const qv::db::DbError&) {
            ok = false;
        }
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString dbFile = QString::fromLocal8Bit(argv[1]);
    QuietHost host;
    if (argc >= 4 && QByteArray(argv[2]) == "wlan") {
        if (!settle(dbFile))
            return 5;
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        QList<qv::WifiSmsDevice::Phone> phones;
        for (int i = 1; i <= 3; ++i)
            phones << qv::WifiSmsDevice::Phone{QStringLiteral("phone%1").arg(i), QStringLiteral("127.0.0.%1").arg(i + 1)};
        qv::WifiSmsDevice device(phones, host, {}, static_cast<quint16>(QByteArray(argv[3]).toUInt()));
        qv::DeviceLinkState state;
        qv::TSMSTrd::Settings s;
        s.kind = qv::TSMSTrd::Kind::Wlan;
        s.databaseFile = dbFile;
        qv::TSMSTrd loop(s, device, host, state);
        loop.setSleeper([](int) {});
        loop.runLoop();
        return loop.end() == qv::TSMSTrd::End::QueueEmpty ? 0 : 4;
    }
    qv::TMobileDriver driver(&host);
    driver.setTiming(qv::DriverTiming{}.scaled(0.001, 0.25));
    driver.setPort(7, 115200);
    if (!driver.ComInit(7))
        return 3;
    if (!settle(dbFile))
        return 5;
    // the test kills from here on
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    qv::DriverSmsDevice device(driver);
    qv::DeviceLinkState state;
    qv::TSMSTrd::Settings s;
    s.databaseFile = dbFile;
    qv::TSMSTrd loop(s, device, host, state);
    loop.setSleeper([](int) {});
    loop.runLoop();
    return loop.end() == qv::TSMSTrd::End::QueueEmpty ? 0 : 4;
}
