/*
 * Answers HTTPS requests on loopback from a table of names and bodies, driven by Qt signals, so
 * nothing is served unless the thread's event loop runs. A new connection's readyRead leads to
 * answer(), which looks the requested name up and sends the whole body, a first part of it, or
 * generated bytes. How far an answer has come is kept in properties on its socket, while m_held
 * points to the sockets of stalled and generated bodies for sendMore(), heldOpen() and the
 * destructor.
 */
#include "HttpsTestServer.h"

#include "HttpsFetch.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qvtest {

namespace {
struct TestCertificate {
    QSslCertificate cert;
    QSslKey key;
};

// One certificate for the whole test program, made on first use.
const TestCertificate& testCertificate()
{
    // A failed run is kept too: later callers get the same empty certificate and openssl is not
    // started again.
    static const TestCertificate made = [] {
        TestCertificate c;
        // The directory is deleted when this lambda returns, so both files have to be read into
        // memory before that.
        QTemporaryDir dir;
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                 dir.filePath(QStringLiteral("cert.pem")), QStringLiteral("-days"), QStringLiteral("2"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            ADD_FAILURE() << "openssl failed: " << p.readAllStandardError().toStdString();
            return c;
        }
        QFile cf(dir.filePath(QStringLiteral("cert.pem")));
        QFile kf(dir.filePath(QStringLiteral("key.pem")));
        if (cf.open(QIODevice::ReadOnly))
            c.cert = QSslCertificate(cf.readAll(), QSsl::Pem);
        if (kf.open(QIODevice::ReadOnly))
            c.key = QSslKey(kf.readAll(), QSsl::Ec, QSsl::Pem);
        return c;
    }();
    return made;
}
} // namespace

HttpsTestServer::HttpsTestServer() : m_server(std::make_unique<QSslServer>())
{
    const TestCertificate& c = testCertificate();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(c.cert);
    conf.setPrivateKey(c.key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // the client shows no certificate
    m_server->setSslConfiguration(conf);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several connections, hence the loop. Each socket is taken over
        // from m_server and lives until this object deletes its children.
        while (auto* s = qobject_cast<QSslSocket*>(m_server->nextPendingConnection())) {
            s->setParent(this);
            connect(s, &QSslSocket::readyRead, this, [this, s] { answer(s); });
        }
    });
    // Port 0 lets the system choose a free port, which base() reads back.
    EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
    qv::net::detail::extraAuthorities() << c.cert;
}

HttpsTestServer::~HttpsTestServer()
{
    // Empties the whole list, whatever else was added to it.
    qv::net::detail::extraAuthorities().clear();
    for (const auto& s : m_held)
        if (s)
            s->abort();
}

bool HttpsTestServer::listening() const { return m_server->isListening(); }

int HttpsTestServer::heldOpen() const
{
    int open = 0;
    // A closed socket is not deleted here, so the pointer alone does not tell; the state does.
    for (const QPointer<QSslSocket>& s : m_held)
        if (s && s->state() != QAbstractSocket::UnconnectedState)
            ++open;
    return open;
}

QString HttpsTestServer::base() const
{
    return QStringLiteral("https://localhost:") + QString::number(m_server->serverPort()) + QStringLiteral("/update1/");
}

void HttpsTestServer::serve(const QString& name, const QByteArray& body) { m_items.insert(name, {body, -1}); }

void HttpsTestServer::stall(const QString& name, const QByteArray& body, qsizetype sent)
{
    m_items.insert(name, {body, sent});
}

void HttpsTestServer::sendMore(qsizetype n)
{
    for (const QPointer<QSslSocket>& s : std::as_const(m_held)) {
        // Generated bodies are in m_held as well, but their sockets have no stalledBody.
        if (!s || !s->property("stalledBody").isValid())
            continue;
        const QByteArray body = s->property("stalledBody").toByteArray();
        const qint64 at = s->property("stalledAt").toLongLong();
        s->write(body.mid(at, n));
        s->flush();
        // With a body of 10 bytes, 8 of them sent, and n of 5, mid() gives the last 2 and the
        // offset stops at 10; later calls then write nothing and the connection stays open.
        s->setProperty("stalledAt", std::min<qint64>(at + n, body.size()));
    }
}

void HttpsTestServer::serveGenerated(const QString& name, qint64 size) { m_items.insert(name, {{}, -1, size}); }

QString HttpsTestServer::authorityFile()
{
    // Static, so that the file stays readable for another program until this one ends.
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("authority.pem"));
    if (!QFile::exists(file)) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(testCertificate().cert.toPem());
    }
    return file;
}

void HttpsTestServer::sendGenerated(QSslSocket* s)
{
    // a little at a time, as the client takes it
    const qint64 left = s->property("left").toLongLong();
    // With more than 1 MiB queued it waits, and the next encryptedBytesWritten calls it again. A
    // body of 600 KiB goes out as 256, 256 and 88 KiB.
    if (left <= 0 || s->encryptedBytesToWrite() + s->bytesToWrite() > (1 << 20))
        return;
    static const QByteArray piece(256 * 1024, 'g');
    const qint64 n = std::min<qint64>(left, piece.size());
    s->write(piece.constData(), n);
    m_generatedSent += n;
    s->setProperty("left", left - n);
    // The socket closes only after its queued bytes are written.
    if (left - n == 0)
        s->disconnectFromHost();
}

void HttpsTestServer::clear()
{
    m_items.clear();
    m_requests.clear();
}

void HttpsTestServer::answer(QSslSocket* s)
{
    // The request may come in several pieces, gathered on the socket until the blank line that
    // ends its head.
    QByteArray head = s->property("head").toByteArray() + s->readAll();
    s->setProperty("head", head);
    if (!head.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray path = requestLine.size() > 1 ? requestLine[1] : QByteArray();
    // The path /update1/a/b.zip gives a/b.zip; the first folder is dropped without being compared.
    const QString name = QString::fromUtf8(path).section(QLatin1Char('/'), 2);
    m_requests << name;
    const auto it = m_items.constFind(name);
    if (it == m_items.cend()) {
        const QByteArray body = "not found";
        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
        return;
    }
    if (it->generated >= 0) {
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                 QByteArray::number(it->generated) + "\r\nConnection: close\r\n\r\n");
        s->setProperty("left", it->generated);
        connect(s, &QSslSocket::encryptedBytesWritten, this, [this, s] { sendGenerated(s); });
        m_held << s;
        sendGenerated(s);
        return;
    }
    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
             QByteArray::number(it->body.size()) + "\r\nConnection: close\r\n\r\n");
    if (it->sent >= 0) {
        s->write(it->body.left(it->sent));
        s->flush();
        s->setProperty("stalledBody", it->body);
        s->setProperty("stalledAt", qint64(it->sent));
        m_held << s;
        return;
    }
    s->write(it->body);
    s->disconnectFromHost();
}

} // namespace qvtest
