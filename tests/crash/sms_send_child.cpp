// The sending process of the outbox crash test: settles what a killed run left
// as the program's start does (without asking: the rows in doubt stay marked),
// then sends the queue of a database to the modem on COM7 (ComPorts.ini of
// $QUORVIA_HOME) with no waits between the messages, until the queue is empty or
// it is killed at the step of its work its test chose (ChildSteps.h). The port is
// brought up as the program does, so a modem left at the prompt by the killed process
// is recovered here. In its WLAN kind it sends
// through the three phone apps on 127.0.0.2, 127.0.0.3 and 127.0.0.4 at that port.
// In its Bluetooth kind the link's stack is a TCP stand-in: the listener's connection
// and the client socket are two TCP connections to the phone simulator on 127.0.0.1
// at that port (the first line of each says which: "L" or "C").
//     sms_send_child <database file>
//     sms_send_child <database file> wlan <port>
//     sms_send_child <database file> bluetooth <port>
#include "BlueLink.h"
#include "BlueSms.h"
#include "BlueStream.h"
#include "ChildSteps.h"
#include "Clock.h"
#include "Db.h"
#include "DeviceBringUp.h"
#include "MobileDriver.h"
#include "SmsSendLoop.h"
#include "PhoneUdpLink.h"
#include "WifiSms.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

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

const QString kPhoneAddress = QStringLiteral("A4:50:46:AB:CD:EF");

// One connection of the stand-in stack: a TCP socket.
class TcpStream : public qv::blue::BlueStream {
public:
    explicit TcpStream(QTcpSocket* s) : m_s(s)
    {
        m_s->setParent(this);
        connect(m_s, &QTcpSocket::readyRead, this, &BlueStream::bytesArrived);
        connect(m_s, &QTcpSocket::disconnected, this, [this] { emit failed(QStringLiteral("disconnected")); });
    }
    QString peerAddress() const override { return kPhoneAddress; }
    bool write(const QByteArray& bytes, QString* error) override
    {
        if (m_s->write(bytes) != bytes.size() || !m_s->waitForBytesWritten(5000)) {
            *error = m_s->errorString();
            return false;
        }
        return true;
    }
    QByteArray readAll() override { return m_s->readAll(); }
    void close() override { m_s->abort(); }

private:
    QTcpSocket* m_s;
};

class TcpBlueStack : public qv::blue::BlueStack {
public:
    explicit TcpBlueStack(quint16 port) : m_port(port) {}
    bool adapterPresent(QString*) override { return true; }
    QString localName() override { return QStringLiteral("crash-pc"); }
    QString localAddress() override { return QStringLiteral("5C:F3:70:00:00:01"); }
    QList<qv::blue::PairedBlue> pairedDevices() override { return {{QStringLiteral("phone"), kPhoneAddress}}; }
    QStringList services(const QString&) override { return {qv::blue::kServiceId}; }
    bool listen(const QString&, const QString&, bool, Incoming incoming, QString* error) override
    {
        auto s = open("L\n", error);
        if (!s)
            return false;
        m_listening = true;
        incoming(std::move(s));
        return true;
    }
    void stopListening() override { m_listening = false; }
    bool listening() const override { return m_listening; }
    std::unique_ptr<qv::blue::BlueStream> connectTo(const QString&, const QString&, bool, int,
                                                    QString* error) override
    {
        return open("C\n", error);
    }

private:
    std::unique_ptr<qv::blue::BlueStream> open(const QByteArray& role, QString* error)
    {
        auto* s = new QTcpSocket;
        s->connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (!s->waitForConnected(5000) || s->write(role) != role.size() || !s->waitForBytesWritten(5000)) {
            *error = s->errorString();
            delete s;
            return nullptr;
        }
        return std::make_unique<TcpStream>(s);
    }
    quint16 m_port;
    bool m_listening = false;
};

// Serves events for up to ms (at most a few ms: the simulator answers at once).
void serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(qMin(ms, 5), &loop, &QEventLoop::quit);
    loop.exec();
}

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
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QString dbFile = QString::fromLocal8Bit(argv[1]);
    QuietHost host;
    if (argc >= 4 && QByteArray(argv[2]) == "wlan") {
        if (!settle(dbFile))
            return 5;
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
    if (argc >= 4 && QByteArray(argv[2]) == "bluetooth") {
        if (!settle(dbFile))
            return 5;
        const quint16 port = static_cast<quint16>(QByteArray(argv[3]).toUInt());
        qv::blue::setBlueStackMaker([port] { return std::make_unique<TcpBlueStack>(port); });
        TPhoneUdpLink udp;
        TBlueLink link(&udp);
        link.setDatagramKey(QByteArrayLiteral("k7Qm2xWp9"));
        link.InitBluetooth(kPhoneAddress, [] { return false; });
        for (int i = 0; i < 1000 && !link.GetBlueIsConnected(); ++i)
            serve(5);
        if (!link.GetBlueIsConnected())
            return 6;
        qv::BlueSmsDevice device(link, host, {}, udp.currentCode(), serve);
        qv::DeviceLinkState state;
        qv::TSMSTrd::Settings s;
        s.kind = qv::TSMSTrd::Kind::Bluetooth;
        s.databaseFile = dbFile;
        qv::TSMSTrd loop(s, device, host, state);
        loop.setSleeper(serve);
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
    qv::DriverSmsDevice device(driver);
    qv::DeviceLinkState state;
    qv::TSMSTrd::Settings s;
    s.databaseFile = dbFile;
    qv::TSMSTrd loop(s, device, host, state);
    loop.setSleeper([](int) {});
    loop.runLoop();
    return loop.end() == qv::TSMSTrd::End::QueueEmpty ? 0 : 4;
}
