// Fuzz target of the phone app's TCP answers: the bytes are what a phone on
// loopback sends back after a job's first line, read through the program's
// exchange as a job reads them (the reply, then line after line until the phone
// hangs up), each line also as a decoded record and as a call-log record. Every
// line read is the phone's next line, and every whole line it sent is read.
#include "CallDownload.h"
#include "FuzzCheck.h"
#include "PhoneCipher.h"
#include "PhoneTcpExchange.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qv::phonelink;

namespace {

// The phone's listening socket on loopback; its port.
int listener(quint16* port)
{
    static int argc = 1;
    static char name[] = "fuzz_phone_tcp";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static quint16 bound = 0;
    static const int fd = [] {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(s, 4) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return -1;
        bound = ntohs(a.sin_port);
        return s;
    }();
    *port = bound;
    return fd;
}

// The phone: takes the connection, reads the job's line, answers with the bytes and
// hangs up its side; then waits for the program to close.
void answer(int server, const QByteArray& bytes)
{
    const int c = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0)
        return;
    char buf[4096];
    QByteArray got;
    while (!got.contains('\n')) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::send(c, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += n;
    }
    ::shutdown(c, SHUT_WR);
    while (::recv(c, buf, sizeof buf, 0) > 0) {
    }
    ::close(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    quint16 port = 0;
    const int server = listener(&port);
    fuzzCheck(server >= 0, "the phone listens on loopback");

    // the whole lines the phone sends, as the framing cuts them
    QList<QByteArray> sent = bytes.split('\n');
    sent.removeLast(); // after the last LF: no whole line
    for (QByteArray& l : sent)
        if (l.endsWith('\r'))
            l.chop(1);

    std::thread phone(answer, server, bytes);
    qsizetype n = 0;
    {
        PhoneTcpExchange x(5000);
        fuzzCheck(x.connectTo(QStringLiteral("127.0.0.1"), port), "the program reaches the phone");
        const std::optional<QString> reply = x.startJob(jobLine(TSCMD_GETCALLS));
        fuzzCheck(reply.has_value() == !sent.isEmpty(), "a reply when the phone sent a line");
        if (reply) {
            fuzzCheck(*reply == QString::fromUtf8(sent[n]), "the reply is the phone's first line");
            ++n;
        }
        while (reply) {
            const std::optional<QByteArray> line = x.readLine();
            if (!line)
                break;
            fuzzCheck(n < sent.size() && *line == sent[n], "a line read is the phone's next line");
            ++n;
            const QString text = QString::fromUtf8(*line);
            isQuitLine(text);
            try {
                UrlDecodeText(text);
            } catch (const PhoneCipherError& e) {
                fuzzCheck(!e.text().isEmpty(), "a line that does not decode says why");
            }
            QString message;
            if (!qv::calls::parseCallRecord(text, &message))
                fuzzCheck(!message.isEmpty(), "a record that does not read says why");
        }
        fuzzCheck(!x.error().isEmpty() || n == sent.size(), "the exchange ends with an error");
        fuzzCheck(n == sent.size(), "every whole line the phone sent is read");
    }
    phone.join();
    return 0;
}
