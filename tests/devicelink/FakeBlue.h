#pragma once
// A fake Bluetooth stack with one phone app for the Bluetooth link's tests: the
// adapter, the paired list and the services are set by the test; the program's
// frames to the phone are recorded and deciphered, and the phone answers through its
// connection to the program's listener, at once or when the settable clock reaches
// the answer's time (deliverDue).
#include "BlueFrame.h"
#include "BlueStream.h"
#include "Clock.h"
#include "PhoneUdpMsg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <functional>
#include <memory>

namespace qvtest::blue {

class FakeStream : public qv::blue::BlueStream {
public:
    explicit FakeStream(QString peer) : m_peer(std::move(peer)) {}
    ~FakeStream() override { *closedFlag = true; }
    QString peerAddress() const override { return m_peer; }
    bool write(const QByteArray& bytes, QString* error) override
    {
        if (closed || writeFails) {
            if (error)
                *error = QStringLiteral("connection reset");
            return false;
        }
        if (onWrite)
            onWrite(bytes);
        return true;
    }
    QByteArray readAll() override { return std::exchange(m_inbox, {}); }
    void close() override { closed = *closedFlag = true; }
    // Bytes from the other end.
    void push(const QByteArray& bytes)
    {
        m_inbox += bytes;
        emit bytesArrived();
    }
    void preload(const QByteArray& bytes) { m_inbox += bytes; }
    void breakLink() { emit failed(QStringLiteral("broken")); }

    bool closed = false;
    // closed, or gone: outlives the stream
    std::shared_ptr<bool> closedFlag = std::make_shared<bool>(false);
    bool writeFails = false;
    std::function<void(const QByteArray&)> onWrite;

private:
    QString m_peer;
    QByteArray m_inbox;
};

struct FakePhone {
    // the computer
    bool adapter = true;
    QString adapterError;
    QString localName = QStringLiteral("SHOP-PC");
    QString localAddress = QStringLiteral("5C:F3:70:12:34:56");
    QList<qv::blue::PairedBlue> paired;
    // the phone
    QString address = QStringLiteral("A4:50:46:AB:CD:EF");
    QString name = QStringLiteral("小米手机");
    QStringList phoneServices{qv::blue::kServiceId};
    QByteArray key = QByteArrayLiteral("k7Qm2xWp9");
    QString code = QStringLiteral("369");
    bool connectFails = false;

    // what the program did
    int listens = 0;
    bool listening = false;
    bool secure = false;
    qv::blue::BlueStack::Incoming incoming;
    int clientConnects = 0;
    QList<QByteArray> frames;    // the frames the program wrote to the phone
    QStringList messages;        // their message texts
    QPointer<FakeStream> client; // the program's client socket
    QPointer<FakeStream> server; // the phone's connection to the program's listener

    // The phone's reply to each message the program sends.
    std::function<void(const QString& message)> onMessage;
    struct Due {
        QDateTime at;
        QByteArray bytes;
        bool breakAfter = false; // the phone's connection breaks once they went
    };
    QList<Due> due;

    void pairPhone() { paired << qv::blue::PairedBlue{name, address}; }

    // The phone (or another device) connects to the program's listener, with the
    // bytes it sends at once.
    FakeStream* connectFrom(const QString& peer, const QByteArray& first = {})
    {
        auto s = std::make_unique<FakeStream>(peer);
        s->preload(first);
        FakeStream* raw = s.get();
        if (peer == address)
            server = raw;
        if (incoming)
            incoming(std::move(s));
        return raw;
    }
    // A frame of the phone: "####" + sender + "&&&&" + cipher + tail.
    QByteArray frame(const QString& message, const QString& sender, const QByteArray& tail = "\r\n") const
    {
        return "####" + sender.toUtf8() + "&&&&" + qv::blue::encipherMessage(message, key) + tail;
    }
    QString ccmd(int n, const QString& argument = {}, const QString& equip = {}) const
    {
        return QStringLiteral("<CCMD=%1/><RAND=%2/><MSG=%3/><EQUIP=%4/>")
            .arg(QString::number(n), code, argument, equip.isNull() ? qv::blue::toBase64Lines(name) : equip);
    }
    // Sends a message to the program through the phone's connection (made when none).
    void send(const QString& message)
    {
        if (!server || server->closed)
            connectFrom(address);
        if (server)
            server->push(frame(message, address));
    }
    void sendAfter(int ms, const QString& message)
    {
        due << Due{qv::Clock::now().addMSecs(ms), frame(message, address)};
    }
    // Answers whose time the clock has reached.
    void deliverDue()
    {
        const QDateTime now = qv::Clock::now();
        for (qsizetype i = 0; i < due.size();) {
            if (due[i].at <= now) {
                const Due d = due.takeAt(i);
                if (!server || server->closed)
                    connectFrom(address);
                if (server)
                    server->push(d.bytes);
                if (server && d.breakAfter)
                    server->breakLink();
            } else {
                ++i;
            }
        }
    }
    void received(const QByteArray& bytes)
    {
        frames << bytes;
        const qsizetype from = bytes.lastIndexOf("####") + 4;
        const qsizetype to = bytes.lastIndexOf("!!!!");
        const auto text = qv::blue::decipherMessage(bytes.mid(from, to - from), key);
        messages << text.value_or(QString());
        if (onMessage && text)
            onMessage(*text);
    }
    // The SCMD numbers of the messages the program sent, in order.
    QList<int> scmds() const
    {
        QList<int> out;
        for (const QString& m : messages) {
            const qsizetype a = m.indexOf(QStringLiteral("<SCMD=")) + 6;
            out << m.mid(a, m.indexOf(u'/', a) - a).toInt();
        }
        return out;
    }
};

class FakeStack : public qv::blue::BlueStack {
public:
    explicit FakeStack(std::shared_ptr<FakePhone> p) : m_p(std::move(p)) {}
    bool adapterPresent(QString* error) override
    {
        if (!m_p->adapterError.isEmpty())
            *error = m_p->adapterError;
        return m_p->adapter && m_p->adapterError.isEmpty();
    }
    QString localName() override { return m_p->localName; }
    QString localAddress() override { return m_p->localAddress; }
    QList<qv::blue::PairedBlue> pairedDevices() override { return m_p->paired; }
    QStringList services(const QString& address) override
    {
        return address.compare(m_p->address, Qt::CaseInsensitive) == 0 ? m_p->phoneServices : QStringList{};
    }
    bool listen(const QString&, const QString&, bool secure, Incoming incoming, QString*) override
    {
        ++m_p->listens;
        m_p->listening = true;
        m_p->secure = secure;
        m_p->incoming = std::move(incoming);
        return true;
    }
    void stopListening() override
    {
        m_p->listening = false;
        m_p->incoming = nullptr;
    }
    bool listening() const override { return m_p->listening; }
    std::unique_ptr<qv::blue::BlueStream> connectTo(const QString& address, const QString&, bool, int,
                                                    QString* error) override
    {
        ++m_p->clientConnects;
        if (m_p->connectFails || address.compare(m_p->address, Qt::CaseInsensitive) != 0) {
            *error = QStringLiteral("host is down");
            return nullptr;
        }
        auto s = std::make_unique<FakeStream>(m_p->address);
        std::weak_ptr<FakePhone> w = m_p;
        s->onWrite = [w](const QByteArray& b) {
            if (auto p = w.lock())
                p->received(b);
        };
        m_p->client = s.get();
        return s;
    }

private:
    std::shared_ptr<FakePhone> m_p;
};

} // namespace qvtest::blue
