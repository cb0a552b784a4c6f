#pragma once
// A phone app on loopback for the tests of the datagram link: it answers the
// program's hello, dials or refuses, answers hand-over requests, sends call states
// and incoming calls, and can send what a broken or hostile peer sends (garbage,
// wrong keys, wrong pairing codes, replays).
//
// It enciphers with its own few lines on nettle rather than with the program's
// cipher, so a fault shared by both ends would still show.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QUdpSocket;

class PhoneAppSim : public QObject {
    Q_OBJECT
public:
    struct Command { // a command the program sent
        int scmd = -1;
        QString rand;
        QString msg;
    };
    enum class DialAnswer { Accept, Refuse, Silent };

    PhoneAppSim(QString name, QString pairingCode, QByteArray key, QObject* parent = nullptr);
    ~PhoneAppSim() override;

    // Binds to address:port (port 0: a free one). The program is at pcAddress:pcPort.
    bool bind(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    void setProgram(const QHostAddress& address, quint16 port);

    // behaviour
    void setAppVersion(const QString& v) { m_version = v; }
    void setAnswerHello(bool on) { m_answerHello = on; }
    void setDialAnswer(DialAnswer a, const QString& reason = {}) { m_dial = a; m_refuseReason = reason; }
    void setHandOver(bool accept) { m_handOverAccept = accept; } // 301/306/309 or 501/506/509
    void setName(const QString& name) { m_name = name; }

    // what the phone says on its own
    void sendHello();                                      // CCMD 0
    void sendOffline();                                    // CCMD 4
    void sendIncomingCall(const QString& number) { send(206, number); } // a call rings on the phone
    void send(int ccmd, const QString& argument = {});     // any CCMD, this phone's name and code
    // the same message text with another code or key, or a text of its own
    void sendWithCode(int ccmd, const QString& argument, const QString& code);
    void sendWithKey(int ccmd, const QString& argument, const QByteArray& key);
    void sendText(const QString& text);                    // enciphered with the sim's key
    void sendRaw(const QByteArray& payload);               // exactly these bytes
    // sends the n-th datagram sent before (0 = the first) once more, unchanged
    void replay(int n);
    const QList<QByteArray>& sentDatagrams() const { return m_sent; }

    // the message text of the phone's form
    QString messageText(int ccmd, const QString& argument, const QString& code) const;

    // what the program sent to this phone
    const QList<Command>& received() const { return m_received; }
    int undecipherable() const { return m_bad; }
    QList<int> receivedCodes() const;
    void clearReceived() { m_received.clear(); }

    // the sim's own cipher (PKCS#5-padded DES-ECB, upper-case hex) and its inverse
    static QByteArray encipher(const QByteArray& plain, const QByteArray& key);
    static QByteArray decipher(const QByteArray& hex, const QByteArray& key, bool* ok);

signals:
    void commandReceived(int scmd);

private:
    void onReadyRead();
    void handle(const Command& c);
    void write(const QByteArray& payload);

    QString m_name;
    QString m_code;
    QByteArray m_key;
    QString m_version = QStringLiteral("2.1");
    bool m_answerHello = true;
    DialAnswer m_dial = DialAnswer::Accept;
    QString m_refuseReason;
    bool m_handOverAccept = true;
    QUdpSocket* m_socket = nullptr;
    QHostAddress m_pcAddress{QHostAddress::LocalHost};
    quint16 m_pcPort = 0;
    QList<QByteArray> m_sent;
    QList<Command> m_received;
    int m_bad = 0;
};
