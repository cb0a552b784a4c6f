#pragma once
// One download over HTTPS, as the version check and the updater use it: the
// server's certificate checked against the system's authorities, redirects followed
// only to HTTPS, connection and response time-outs of 60000 ms, cookies kept by
// the manager, progress reported, and a stop that aborts the transfer. An address
// that is not https:// is refused as a request error, without a connection.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
#include <QNetworkReply>

namespace qv::net {

class HttpsFetch : public QObject {
    Q_OBJECT
public:
    explicit HttpsFetch(QObject* parent = nullptr);
    ~HttpsFetch() override;

    // Starts the download; an earlier one still running is aborted first.
    void start(const QUrl& url);
    // Receives the body piece by piece as it arrives; false (with its reason) stops
    // the download, and failed() follows with that reason.
    using Sink = std::function<bool(const QByteArray& piece, QString* why)>;
    // Starts a download whose body goes to sink instead of body(): nothing of it is
    // kept, and at most a small buffer of it is held in memory at any time.
    void startStreaming(const QUrl& url, Sink sink);
    // The bytes of the body that arrived so far (kept or streamed).
    qint64 received() const { return m_received; }
    // Aborts a running download; failed() follows with the abort's text.
    void abort();
    // Bounds the whole of each download from now on: one still running msecs after
    // its start on the program's monotonic clock (Clock::monotonicMs, which a clock
    // set back does not stretch) is stopped, and failed() follows with timedOut()
    // true. 0 (the default): only the time-outs without a byte.
    void setTimeLimit(qint64 msecs) { m_limit = msecs; }
    bool timedOut() const { return m_timedOut; }
    bool running() const { return m_reply != nullptr; }
    // What arrived so far (all of it after finished()).
    const QByteArray& body() const { return m_body; }
    // The HTTP status of the finished download (an error page arrives whole too).
    int status() const { return m_status; }
    bool ok() const { return m_status >= 200 && m_status < 300; }

signals:
    void progress(qint64 received, qint64 total); // total -1 when not announced
    // the whole body arrived (as long as the server announced, when it did); see
    // status() for an error page
    void finished();
    void failed(const QString& reason);

private:
    void onReadyRead();
    void onFinished();
    // Keeps or streams a piece; false once the sink stopped the download.
    bool take(const QByteArray& piece);
    // Stops the download once its time limit has passed.
    void checkTime();

    QNetworkAccessManager* m_manager;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    Sink m_sink;
    QString m_sinkError;
    qint64 m_received = 0;
    int m_status = 0;
    qint64 m_limit = 0;
    qint64 m_startedMs = 0; // on the monotonic clock
    bool m_timedOut = false;
    class QTimer* m_watch;
};

// The bound of a download of at most bytes: the time to connect, and the bytes at
// a floor speed of 8 KiB a second.
qint64 downloadTimeLimitMs(qint64 bytes);

// A sink for startStreaming that keeps the body in *into, never more than cap bytes:
// more stops the download with "<name> 超过 <cap> 字节，下载已停止", also kept in
// *refusal (both cleared by the caller before the start).
HttpsFetch::Sink cappedSink(const QString& name, qint64 cap, QByteArray* into, QString* refusal);

// The text of a download stopped after limitMs: "<name> 下载太慢，超过 <s> 秒仍未完成，…".
QString slowDownloadText(const QString& name, qint64 limitMs);

// The text of the refusal of an address that is not https://.
QString notHttpsReason(const QUrl& url);

namespace detail {
// Further authorities trusted besides the system's. Empty in the program; set only
// by the test support that makes its own server's certificate.
QList<QSslCertificate>& extraAuthorities();
} // namespace detail

} // namespace qv::net
