/*
 * Runs a job with the phone as a blocking exchange of text lines over one socket. connectTo opens
 * the connection, startJob sends the enciphered first line, and further reads and writes follow
 * until quit or close. Received bytes pass from the socket into a TcpLineBuffer; readLine hands
 * them out one line at a time and waits in waitForData only when no whole line is there. Failures
 * inside the exchange go through fail, which keeps the text for error().
 */
#include "PhoneTcpExchange.h"

#include "PhoneCipher.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace qv::phonelink {

QString jobLine(int job, const QString& fields) { return u"<TSCMD="_s + QString::number(job) + u"/>"_s + fields; }

QString smsLine(const QString& number, const QString& text)
{
    return u"<phone>"_s + number + u"</phone><msgbody>"_s + text + u"</msgbody>"_s;
}

bool isQuitLine(const QString& line)
{
    if (line == QStringView(kQuitLine))
        return true;
    // A line that cannot be URL-decoded is no end line, so the codec's exception becomes a plain
    // false.
    try {
        return UrlDecodeText(line) == QStringView(kQuitLine);
    } catch (const PhoneCipherError&) {
        return false;
    }
}

// ---- TcpLineBuffer ----

std::optional<QByteArray> TcpLineBuffer::takeLine()
{
    const qsizetype lf = m_bytes.indexOf('\n', m_start);
    if (lf < 0) {
        if (m_start > 0 && m_start == m_bytes.size())
            clear();
        return std::nullopt;
    }
    qsizetype end = lf;
    // The test against m_start keeps a bare LF from looking at a byte of the line before; it
    // yields an empty line, which differs from nullopt.
    if (end > m_start && m_bytes.at(end - 1) == '\r')
        --end;
    QByteArray line = m_bytes.mid(m_start, end - m_start);
    m_start = lf + 1;
    // drop what was taken once it is a good part of the buffer
    if (m_start == m_bytes.size())
        clear();
    else if (m_start > 4096 && m_start * 2 > m_bytes.size()) {
        // With m_start at 5000 and 9000 bytes held, 10000 > 9000 and the 4000 unread bytes move to
        // the front; with 12000 held the move waits, which limits copying.
        m_bytes.remove(0, m_start);
        m_start = 0;
    }
    return line;
}

bool TcpLineBuffer::overLong() const
{
    return pending() > kMaxLineBytes && m_bytes.indexOf('\n', m_start) < 0;
}

void TcpLineBuffer::clear()
{
    m_bytes.clear();
    m_start = 0;
}

// ---- PhoneTcpExchange ----

PhoneTcpExchange::PhoneTcpExchange(int readTimeoutMs) : m_readTimeout(readTimeoutMs) {}

PhoneTcpExchange::~PhoneTcpExchange() { close(); }

bool PhoneTcpExchange::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool PhoneTcpExchange::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void PhoneTcpExchange::close()
{
    // Emptied even without a socket, so that bytes left from one connection are not read as the
    // first reply of the next.
    m_buffer.clear();
    if (!m_socket)
        return;
    m_socket->abort();
    m_socket.reset();
}

bool PhoneTcpExchange::connectTo(const QString& host, quint16 port)
{
    close();
    m_error.clear();
    m_connectTimedOut = false;
    m_socket = std::make_unique<QTcpSocket>();
    // waitForConnected gives up the connection attempt when its own time-out passes,
    // so the wait runs in a local event loop that checks the cancel flag every 50 ms
    QElapsedTimer t;
    t.start();
    QEventLoop wait;
    QTimer tick;
    tick.setInterval(50);
    bool timedOut = false;
    bool cancelled = false;
    QObject::connect(m_socket.get(), &QAbstractSocket::connected, &wait, &QEventLoop::quit);
    QObject::connect(m_socket.get(), &QAbstractSocket::errorOccurred, &wait, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, &wait, [&] {
        cancelled = m_cancel && *m_cancel;
        timedOut = t.elapsed() >= m_connectTimeout;
        if (cancelled || timedOut)
            wait.quit();
    });
    m_socket->connectToHost(host, port);
    // An attempt that has already failed or succeeded sent its signal before the loop runs, and a
    // quit() before exec() has no effect; only a pending attempt is waited for.
    if (m_socket->state() != QAbstractSocket::ConnectedState &&
        m_socket->state() != QAbstractSocket::UnconnectedState) {
        tick.start();
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        tick.stop();
    }
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        return true;
    const QString text = cancelled ? u"cancelled"_s
                         : timedOut && m_socket->state() != QAbstractSocket::UnconnectedState
                             ? u"Socket operation timed out"_s
                             : m_socket->errorString();
    // The text and this flag are taken from the socket before close() destroys it. A time-out
    // counts only if the attempt was still pending, so a refusal keeps its own error.
    m_connectTimedOut = !cancelled && timedOut && m_socket->state() != QAbstractSocket::UnconnectedState;
    close();
    return fail(text);
}

bool PhoneTcpExchange::waitForData()
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (!isConnected())
            return fail(m_socket ? m_socket->errorString() : u"not connected"_s);
        const int left = m_readTimeout - static_cast<int>(t.elapsed());
        // Waiting in slices of at most 100 ms lets the cancel flag be seen between them. A slice
        // that times out is no failure until the read time-out is used up: with 50 ms left, the
        // slice lasts 50 ms and the test at the end of the loop fails the read.
        if (m_socket->waitForReadyRead(qBound(0, left, 100)))
            return true;
        if (m_socket->error() != QAbstractSocket::SocketTimeoutError)
            return fail(m_socket->errorString());
        if (m_cancel && *m_cancel)
            return fail(u"cancelled"_s);
        if (left <= 100)
            return fail(m_socket->errorString());
    }
}

bool PhoneTcpExchange::writeLine(const QByteArray& line)
{
    // Checked before anything is sent: a CR or LF inside would reach the phone as a line end.
    // Bytes from 0x80 up fail one of the two tests whether char is signed or not.
    for (char c : line)
        if (c < 0x20 || c > 0x7e)
            return fail(u"a line to the phone holds a character that is not printable ASCII"_s);
    if (!isConnected())
        return fail(m_socket ? m_socket->errorString() : u"not connected"_s);
    if (m_socket->write(line + "\r\n") < 0)
        return fail(m_socket->errorString());
    QElapsedTimer t;
    t.start();
    while (m_socket->bytesToWrite() > 0) {
        // All passes share one read time-out. The minimum of 1 ms matters because a negative value
        // would make Qt wait without limit.
        if (!m_socket->waitForBytesWritten(qMax(1, m_readTimeout - static_cast<int>(t.elapsed()))))
            return fail(m_socket->errorString());
    }
    return true;
}

std::optional<QByteArray> PhoneTcpExchange::readLine()
{
    for (;;) {
        // Collects what has already arrived before any wait, so lines received before the phone
        // disconnected are still returned.
        if (m_socket)
            m_buffer.feed(m_socket->readAll());
        if (auto line = m_buffer.takeLine())
            return line;
        if (m_buffer.overLong()) {
            fail(u"the phone sent a line longer than "_s + QString::number(kMaxLineBytes / 1024) + u" KiB"_s);
            close();
            return std::nullopt;
        }
        if (!waitForData())
            return std::nullopt;
    }
}

std::optional<QString> PhoneTcpExchange::startJob(const QString& jobText)
{
    QByteArray line;
    try {
        line = UrlEncodeText(QString::fromLatin1(EncipherToHexText(jobText.toUtf8(), tcpCommandKey()))).toLatin1();
    } catch (const PhoneCipherError& e) {
        fail(e.text());
        return std::nullopt;
    }
    if (!writeLine(line))
        return std::nullopt;
    return readText();
}

bool PhoneTcpExchange::writeText(const QString& text) { return writeLine(UrlEncodeText(text).toLatin1()); }

std::optional<QString> PhoneTcpExchange::readText()
{
    const std::optional<QByteArray> line = readLine();
    if (!line)
        return std::nullopt;
    return QString::fromUtf8(*line);
}

std::optional<QString> PhoneTcpExchange::readDecoded()
{
    const std::optional<QString> text = readText();
    if (!text)
        return std::nullopt;
    try {
        return UrlDecodeText(*text);
    } catch (const PhoneCipherError& e) {
        fail(e.text());
        return std::nullopt;
    }
}

bool PhoneTcpExchange::quit(bool encoded)
{
    const QString end = QStringView(kQuitLine).toString();
    // The answer is awaited only if the write succeeded; otherwise the call would block for a
    // reply to a line not sent.
    const bool ok = (encoded ? writeText(end) : writeLine(end.toLatin1())) && readLine().has_value();
    close();
    return ok;
}

} // namespace qv::phonelink
