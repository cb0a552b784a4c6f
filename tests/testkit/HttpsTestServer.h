#pragma once
// A small HTTPS server on loopback for the update tests: a certificate for
// "localhost" made with openssl for this test program, trusted by the program's
// downloads only through the test support (never by ignoring errors), and a table
// of paths and bodies to serve.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QStringList>
#include <memory>

namespace qvtest {

class HttpsTestServer : public QObject {
    Q_OBJECT
public:
    HttpsTestServer();
    ~HttpsTestServer() override;
    bool listening() const;
    // "https://localhost:<port>/update1/"
    QString base() const;
    // Serves body at the path below base(); status 404 for any path not served.
    void serve(const QString& name, const QByteArray& body);
    // Announces the whole body but sends only its first `sent` bytes, then holds the
    // connection open.
    void stall(const QString& name, const QByteArray& body, qsizetype sent);
    // Sends the next n bytes of every stalled body on its held connection: a server
    // that drips its answer.
    void sendMore(qsizetype n);
    // Serves size bytes made as they are sent (never held whole), announced in full.
    void serveGenerated(const QString& name, qint64 size);
    // The bytes of generated bodies written so far.
    qint64 generatedSent() const { return m_generatedSent; }
    // The connections of stalled and generated bodies that the client has not closed:
    // none once it has given a download up (and nothing more can be sent on it).
    int heldOpen() const;
    // A PEM file of the server's certificate, for a program of its own to trust.
    static QString authorityFile();
    void clear();
    // The names asked for, in order.
    const QStringList& requests() const { return m_requests; }

private:
    void answer(class QSslSocket* s);

    std::unique_ptr<QSslServer> m_server;
    struct Item {
        QByteArray body;
        qsizetype sent = -1;
        qint64 generated = -1; // the size of a generated body
    };
    void sendGenerated(class QSslSocket* s);
    qint64 m_generatedSent = 0;
    QHash<QString, Item> m_items;
    QStringList m_requests;
    QList<QPointer<QSslSocket>> m_held;
};

} // namespace qvtest
