#pragma once
// The line exchange with the phone app over TCP: the program connects to the
// phone, names the job in an enciphered first line and then exchanges text lines
// until one side ends. Used by the WLAN SMS run (job 8) and by the downloads and
// uploads of the phone book, the SMS, the call log and the calendar.
//
// Framing: lines are written as printable ASCII followed by CR LF and read up to an
// LF (a CR before it dropped). Line 1 is the job text in UTF-8, enciphered with the
// TCP command key into hexadecimal text and URL-encoded; its reply is read as UTF-8
// and not URL-decoded. Every later line of the program is URL-encoded UTF-8; the
// phone's later lines are URL-decoded by the downloads, single words ("OK", "bye")
// are compared as read. The end line "<quit>quit</quit>" goes encoded or plain.
//
// An exchange belongs to the thread that calls connectTo: every later call comes
// from that thread, which blocks in the reads (up to the read time-out). The socket
// is closed by quit(), close() and the destructor. Failures are results: the call
// returns false or nothing, and error() holds the socket's or the codec's text.
//
//   qv::phonelink::PhoneTcpExchange x(qv::phonelink::kSmsReadTimeout);
//   if (!x.connectTo(ip, qv::phonelink::kPhonePort)) log(name + " " + x.error());
//   else if (auto reply = x.startJob(qv::phonelink::jobLine(8))) ...
#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

class QTcpSocket;

namespace qv::phonelink {

// The phone app's port, the same for its UDP service and its TCP exchange.
inline constexpr quint16 kPhonePort = 30888;

// Read time-outs: the SMS-sending run, every other job.
inline constexpr int kSmsReadTimeout = 60000;
inline constexpr int kJobReadTimeout = 30000;
// How long a connect waits for the phone.
inline constexpr int kConnectTimeout = 10000;
// A line of the phone longer than this without its LF is a transport failure.
inline constexpr qsizetype kMaxLineBytes = 64 * 1024;

// The job codes (TSCMD) of line 1.
enum TcpJob : int {
    TSCMD_GETSMS = 1,
    TSCMD_CALENDAR = 3,
    TSCMD_GETPB = 6,
    TSCMD_PUTPB = 7,
    TSCMD_SENDSMS = 8,
    TSCMD_GETCALLS = 9,
};

// The words of the exchange and the end line.
inline constexpr char16_t kGoOn[] = u"goon";
inline constexpr char16_t kBye[] = u"bye";
inline constexpr char16_t kOk[] = u"OK";
inline constexpr char16_t kQuitLine[] = u"<quit>quit</quit>";

// "<TSCMD=n/>" followed by the job's fields.
QString jobLine(int job, const QString& fields = {});
// A job-8 line: "<phone>" number "</phone><msgbody>" text "</msgbody>", the text as
// queued (the phone app parses it so: no escaping of our own).
QString smsLine(const QString& number, const QString& text);
// True for the end line in either form (URL decoding gives the same text).
bool isQuitLine(const QString& line);

// Bytes from the socket in, whole lines out: up to an LF, a CR before it dropped.
// A line split over several reads, or several lines in one read, come out exactly.
class TcpLineBuffer {
public:
    void feed(const QByteArray& bytes) { m_bytes += bytes; }
    // The next whole line, or nothing yet.
    std::optional<QByteArray> takeLine();
    // More than kMaxLineBytes wait without an LF among them.
    bool overLong() const;
    qsizetype pending() const { return m_bytes.size() - m_start; }
    void clear();

private:
    QByteArray m_bytes;
    qsizetype m_start = 0;
};

class PhoneTcpExchange {
public:
    explicit PhoneTcpExchange(int readTimeoutMs = kJobReadTimeout);
    ~PhoneTcpExchange();
    PhoneTcpExchange(const PhoneTcpExchange&) = delete;
    PhoneTcpExchange& operator=(const PhoneTcpExchange&) = delete;

    void setReadTimeout(int ms) { m_readTimeout = ms; }
    int readTimeout() const { return m_readTimeout; }
    void setConnectTimeout(int ms) { m_connectTimeout = ms; }
    // A flag another thread may raise (the cancel of a progress box): a read or a
    // connect waiting for the phone then fails with "cancelled" within 100 ms.
    void setCancelFlag(const std::atomic_bool* flag) { m_cancel = flag; }

    // Connects to the phone (closing a connection left from before).
    bool connectTo(const QString& host, quint16 port);
    // The last connectTo failed because the phone did not answer within the
    // connect time-out (rather than refusing or being unreachable).
    bool connectTimedOut() const { return m_connectTimedOut; }
    bool isConnected() const;
    // Closes the socket; a line left unread is dropped.
    void close();

    // The framing: one line of printable ASCII (CR LF added), one line read.
    bool writeLine(const QByteArray& line);
    std::optional<QByteArray> readLine();

    // Line 1 of a job and its reply, read as UTF-8.
    std::optional<QString> startJob(const QString& jobText);
    // A later line of the program, URL-encoded UTF-8.
    bool writeText(const QString& text);
    // A line of the phone as UTF-8, not decoded (words, answers).
    std::optional<QString> readText();
    // A record line of the phone, URL-decoded.
    std::optional<QString> readDecoded();
    // The end line (URL-encoded or plain), the phone's answer read and ignored, the
    // socket closed. False when the write or the read failed (the socket is closed
    // all the same).
    bool quit(bool encoded);

    // The text of the last failure.
    const QString& error() const { return m_error; }

private:
    bool fail(const QString& text);
    bool waitForData();

    std::unique_ptr<QTcpSocket> m_socket;
    TcpLineBuffer m_buffer;
    int m_readTimeout;
    int m_connectTimeout = kConnectTimeout;
    const std::atomic_bool* m_cancel = nullptr;
    QString m_error;
    bool m_connectTimedOut = false;
};

} // namespace qv::phonelink
