/*
 * Plays a phone app that exchanges DES-enciphered datagrams with the program. The send methods
 * build a tagged text, encipher it to hex and end in write(), which records the payload for
 * replay() and sends it to the address from setProgram(). Incoming datagrams go through
 * onReadyRead(), which deciphers and parses them, stores the command and lets handle() answer by
 * the settings. bind() and setProgram() come before any exchange.
 */
#include "PhoneAppSim.h"

#include <nettle/des.h>

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QUdpSocket>

namespace {

des_ctx keyed(const QByteArray& key)
{
    // DES takes eight key bytes: a shorter key is filled up with zeros, a longer one is cut.
    uint8_t k[8] = {};
    for (int i = 0; i < 8 && i < key.size(); ++i)
        k[i] = static_cast<uint8_t>(key.at(i));
    des_ctx ctx{};
    des_set_key(&ctx, k);
    return ctx;
}

} // namespace

QByteArray PhoneAppSim::encipher(const QByteArray& plain, const QByteArray& key)
{
    QByteArray p = plain;
    // Pads with 1 to 8 bytes that hold the pad length: 13 bytes get 3 and make 32 hex digits,
    // while 16 bytes still get a full block of 8.
    const int n = 8 - static_cast<int>(p.size() % 8);
    p.append(n, static_cast<char>(n));
    QByteArray out(p.size(), '\0');
    const des_ctx ctx = keyed(key);
    des_encrypt(&ctx, p.size(), reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(p.data()));
    return out.toHex().toUpper();
}

QByteArray PhoneAppSim::decipher(const QByteArray& hex, const QByteArray& key, bool* ok)
{
    *ok = false;
    // Whole blocks of 16 capital digits pass, so p has a last byte to read below.
    static const QRegularExpression hexOnly(QStringLiteral("^([0-9A-F]{16})+$"));
    if (!hexOnly.match(QString::fromLatin1(hex)).hasMatch())
        return {};
    const QByteArray c = QByteArray::fromHex(hex);
    QByteArray p(c.size(), '\0');
    const des_ctx ctx = keyed(key);
    des_decrypt(&ctx, c.size(), reinterpret_cast<uint8_t*>(p.data()), reinterpret_cast<const uint8_t*>(c.data()));
    const int n = static_cast<uint8_t>(p.back());
    // Empty text can be a valid result, so callers go by ok and not by an empty return.
    if (n < 1 || n > 8)
        return {};
    p.chop(n);
    *ok = true;
    return p;
}

PhoneAppSim::PhoneAppSim(QString name, QString pairingCode, QByteArray key, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_code(std::move(pairingCode)), m_key(std::move(key))
{
    m_socket = new QUdpSocket(this);
    connect(m_socket, &QUdpSocket::readyRead, this, &PhoneAppSim::onReadyRead);
}

PhoneAppSim::~PhoneAppSim() = default;

bool PhoneAppSim::bind(const QHostAddress& address, quint16 port) { return m_socket->bind(address, port); }

quint16 PhoneAppSim::port() const { return m_socket->localPort(); }

void PhoneAppSim::setProgram(const QHostAddress& address, quint16 port)
{
    m_pcAddress = address;
    m_pcPort = port;
}

QString PhoneAppSim::messageText(int ccmd, const QString& argument, const QString& code) const
{
    // This arg() fills the four places in one pass, so a "%1" inside the argument or name stays as
    // it is.
    return QStringLiteral("<CCMD=%1/><RAND=%2/><MSG=%3/><EQUIP=%4/>").arg(QString::number(ccmd), code, argument, m_name);
}

void PhoneAppSim::write(const QByteArray& payload)
{
    // Replays are recorded too; replay() counts from 0.
    m_sent << payload;
    m_socket->writeDatagram(payload, m_pcAddress, m_pcPort);
}

void PhoneAppSim::sendHello() { send(0, m_version); }
void PhoneAppSim::sendOffline() { send(4); }
void PhoneAppSim::send(int ccmd, const QString& argument) { sendWithCode(ccmd, argument, m_code); }

void PhoneAppSim::sendWithCode(int ccmd, const QString& argument, const QString& code)
{
    sendText(messageText(ccmd, argument, code));
}

void PhoneAppSim::sendWithKey(int ccmd, const QString& argument, const QByteArray& key)
{
    // Right pairing code, another key; sendWithCode() does the reverse.
    write(encipher(messageText(ccmd, argument, m_code).toUtf8(), key));
}

void PhoneAppSim::sendText(const QString& text) { write(encipher(text.toUtf8(), m_key)); }

void PhoneAppSim::sendRaw(const QByteArray& payload) { write(payload); }

void PhoneAppSim::replay(int n)
{
    const QByteArray again = m_sent.at(n); // a copy: write() appends to the list
    write(again);
}

QList<int> PhoneAppSim::receivedCodes() const
{
    QList<int> out;
    for (const Command& c : m_received)
        out << c.scmd;
    return out;
}

void PhoneAppSim::onReadyRead()
{
    // The lazy .* ends RAND at the first possible place, while the end anchor lets MSG run on:
    // MSG=a/>b/> captures a/>b.
    static const QRegularExpression form(QStringLiteral("^<SCMD=(\\d+)/><RAND=(.*)/><MSG=(.*)/>$"),
                                         QRegularExpression::DotMatchesEverythingOption |
                                             QRegularExpression::InvertedGreedinessOption);
    // readyRead does not come again while a datagram is left unread, so the loop drains them.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        bool ok = false;
        const QByteArray plain = decipher(d.data(), m_key, &ok);
        const auto m = form.match(QString::fromUtf8(plain));
        if (!ok || !m.hasMatch()) {
            ++m_bad;
            continue;
        }
        Command c{m.captured(1).toInt(), m.captured(2), m.captured(3)};
        m_received << c;
        // Answers before the signal, so a slot finds the reply already sent. A command with
        // another code is stored and signalled too.
        handle(c);
        emit commandReceived(c.scmd);
    }
}

void PhoneAppSim::handle(const Command& c)
{
    if (c.rand != m_code)
        return; // a phone with another code does not answer
    switch (c.scmd) {
    case 0:
        if (m_answerHello)
            send(200, m_version);
        break;
    // Any other setting leaves the dial unanswered.
    case 5:
        if (m_dial == DialAnswer::Accept)
            send(205);
        else if (m_dial == DialAnswer::Refuse)
            send(405, m_refuseReason);
        break;
    case 1:
        // For 1, 6 and 9 the answer is the command plus 300 or 500: 6 gives 306 or 506.
        send(m_handOverAccept ? 301 : 501);
        break;
    case 6:
        send(m_handOverAccept ? 306 : 506);
        break;
    case 9:
        send(m_handOverAccept ? 309 : 509);
        break;
    default:
        break;
    }
}
