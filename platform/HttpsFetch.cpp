/*
 * Downloads one HTTPS address at a time and collects its body or feeds it to a sink. start()
 * resets the per-download state and hooks up the reply; onReadyRead() and onFinished() both pass
 * bytes through take(), which counts them. A non-empty m_sinkError marks a download stopped from
 * this side, by the sink or the time limit, and onFinished() turns it into failed(). The helpers
 * supply a size-capped sink, a time limit and the messages shown to the user.
 */
#include "HttpsFetch.h"

#include "Clock.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>

namespace qv::net {

namespace detail {
// The list lives as long as the program and is handed out by reference. start() reads it for each
// request, so an entry added later counts from the next download on.
QList<QSslCertificate>& extraAuthorities()
{
    static QList<QSslCertificate> certs;
    return certs;
}
} // namespace detail

namespace {
constexpr int kTimeoutMs = 60000;

bool isHttps(const QUrl& url) { return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }
} // namespace

// Integer arithmetic in milliseconds: 8 MiB gives 8388608 * 1000 / 8192 = 1024000, plus 60000 to
// connect, so 1084000 ms. A negative size counts as 0 and leaves the 60000.
qint64 downloadTimeLimitMs(qint64 bytes)
{
    constexpr qint64 kFloorBytesPerSecond = 8 * 1024;
    constexpr qint64 kConnectMs = 60000;
    return std::max<qint64>(bytes, 0) * 1000 / kFloorBytesPerSecond + kConnectMs;
}

// The sink keeps the bare pointers, so *into and *refusal must outlive the download.
HttpsFetch::Sink cappedSink(const QString& name, qint64 cap, QByteArray* into, QString* refusal)
{
    return [name, cap, into, refusal](const QByteArray& piece, QString* why) {
        // A body of exactly cap bytes passes. A piece that would go over is refused whole, so
        // *into keeps just the pieces before it.
        if (into->size() + piece.size() > cap) {
            *refusal = name + QStringLiteral(" 超过 ") + QString::number(cap) + QStringLiteral(" 字节，下载已停止");
            *why = *refusal;
            return false;
        }
        into->append(piece);
        return true;
    };
}

QString slowDownloadText(const QString& name, qint64 limitMs)
{
    return name + QStringLiteral(" 下载太慢，超过 ") + QString::number(limitMs / 1000) +
           QStringLiteral(" 秒仍未完成，下载已停止。请检查网络后重试。");
}

QString notHttpsReason(const QUrl& url)
{
    return QStringLiteral("只能通过 HTTPS 下载：") + url.toString();
}

HttpsFetch::HttpsFetch(QObject* parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_watch(new QTimer(this))
{
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
    m_manager->setTransferTimeout(kTimeoutMs);
    // the limit is also looked at while no byte arrives
    m_watch->setInterval(1000);
    connect(m_watch, &QTimer::timeout, this, &HttpsFetch::checkTime);
}

void HttpsFetch::checkTime()
{
    // Runs from the timer and before each piece is read. m_timedOut keeps a second call from
    // aborting again.
    if (!m_reply || m_limit <= 0 || m_timedOut || qv::Clock::monotonicMs() - m_startedMs <= m_limit)
        return;
    m_timedOut = true;
    // Set before abort(), which can deliver finished() at once: onFinished() must already find the
    // reason.
    m_sinkError = QStringLiteral("not finished within ") + QString::number(m_limit / 1000) + QStringLiteral(" s");
    m_reply->abort();
}

HttpsFetch::~HttpsFetch()
{
    if (m_reply) {
        // Disconnected first, so that the abort's finished() does not reach an object being
        // destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void HttpsFetch::start(const QUrl& url)
{
    if (m_reply) {
        // The old reply is forgotten and disconnected before its abort, so the replaced download
        // emits no failed().
        QNetworkReply* old = m_reply;
        m_reply = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    m_body.clear();
    m_sink = nullptr;
    m_sinkError.clear();
    m_received = 0;
    m_status = 0;
    m_timedOut = false;
    m_startedMs = qv::Clock::monotonicMs();
    if (!isHttps(url)) {
        // reported like any failed request, after the caller has returned
        QTimer::singleShot(0, this, [this, url] { emit failed(notHttpsReason(url)); });
        return;
    }
    QNetworkRequest req(url);
    req.setTransferTimeout(kTimeoutMs);
    req.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quorvia-Update/1"));
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // With this policy a redirect waits until redirectAllowed() is emitted, which leaves the
    // decision to the handler below.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!detail::extraAuthorities().isEmpty())
        ssl.addCaCertificates(detail::extraAuthorities());
    req.setSslConfiguration(ssl);
    QNetworkReply* reply = m_manager->get(req);
    m_reply = reply;
    connect(reply, &QNetworkReply::redirected, this, [reply](const QUrl& to) {
        // a redirect is followed only to another HTTPS address
        if (isHttps(to))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, &HttpsFetch::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HttpsFetch::onFinished);
    if (m_limit > 0)
        m_watch->start();
}

void HttpsFetch::startStreaming(const QUrl& url, Sink sink)
{
    // start() clears m_sink, so the sink is set after it. m_reply is null here when the address
    // was refused.
    start(url);
    m_sink = std::move(sink);
    // the reply holds at most this much unread: the network waits for the sink
    if (m_reply)
        m_reply->setReadBufferSize(1 << 20);
}

void HttpsFetch::abort()
{
    if (m_reply)
        m_reply->abort();
}

void HttpsFetch::onReadyRead()
{
    // progress follows the bytes read: QNetworkReply's own progress signal is
    // throttled and may say nothing of the last bytes before a pause
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // Signals of a reply that has since been replaced are ignored.
    if (!reply || reply != m_reply)
        return;
    checkTime();
    if (m_timedOut || !take(reply->readAll()))
        return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    emit progress(m_received, length.isValid() ? length.toLongLong() : -1);
}

bool HttpsFetch::take(const QByteArray& piece)
{
    // Once stopped, further bytes are dropped uncounted and the answer stays false.
    if (piece.isEmpty() || !m_sinkError.isEmpty())
        return m_sinkError.isEmpty();
    m_received += piece.size();
    if (!m_sink) {
        m_body += piece;
        return true;
    }
    QString why;
    if (m_sink(piece, &why))
        return true;
    // A sink that gives no reason still needs a non-empty text here, since that text is what marks
    // the stop.
    m_sinkError = why.isEmpty() ? QStringLiteral("stopped") : why;
    if (m_reply)
        m_reply->abort();
    return false;
}

void HttpsFetch::onFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_reply)
        return;
    // Bytes may still lie unread in the reply when it finishes; they must be counted before the
    // length check below.
    if (reply->isOpen() && !m_timedOut)
        take(reply->readAll());
    // Cleared before any signal goes out, so running() is already false in the slots and they may
    // call start() again. deleteLater() keeps the reply readable for the rest of this method.
    m_reply = nullptr;
    m_watch->stop();
    reply->deleteLater();
    m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Looked at before the reply's own error, which after an abort would tell only of the
    // cancellation.
    if (!m_sinkError.isEmpty()) {
        m_status = 0;
        emit failed(m_sinkError);
        return;
    }
    // an error page that arrived whole is an answer (see status()); anything else
    // that went wrong, a stop included, is a failure
    if (reply->error() != QNetworkReply::NoError && m_status < 400) {
        m_status = 0;
        emit failed(reply->errorString());
        return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Catches a body cut short without a network error: 600 bytes of an announced 1000 fail as
    // "incomplete: 600 of 1000 bytes".
    if (length.isValid() && length.toLongLong() != m_received) {
        emit failed(QStringLiteral("incomplete: ") + QString::number(m_received) + QStringLiteral(" of ") +
                    QString::number(length.toLongLong()) + QStringLiteral(" bytes"));
        return;
    }
    emit finished();
}

} // namespace qv::net
