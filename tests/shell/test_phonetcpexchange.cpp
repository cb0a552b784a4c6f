// The line exchange with the phone app against a scripted peer on loopback: how
// lines are cut from what arrives, how lines leave, line 1, the end line and the
// failures (time-out, a peer closing mid-line, an endless line).
#include "PhoneAppSim.h"
#include "PhoneCipher.h"
#include "PhoneTcpExchange.h"
#include "PhoneTcpSim.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>

using namespace Qt::StringLiterals;
using qv::phonelink::PhoneTcpExchange;

namespace {

// A peer that accepts one connection and plays its script with blocking calls on a
// thread of its own: writes, pauses, reads of a line, a close.
class ScriptedPeer {
public:
    // How long the peer waits for the program at most: each wait ends when the program
    // acts, so the bound is only there for a program that never does, far above what a
    // loaded machine needs.
    static constexpr int kPeerPatienceMs = 60000;
    struct Step {
        enum Kind { Write, Pause, ReadLine, Close } kind;
        QByteArray bytes{};
        int ms = 0;
    };
    static Step write(QByteArray b) { return {Step::Write, std::move(b)}; }
    static Step pause(int ms) { return {Step::Pause, {}, ms}; }
    static Step readLine() { return {Step::ReadLine}; }
    static Step close() { return {Step::Close}; }

    explicit ScriptedPeer(QList<Step> script) : m_script(std::move(script))
    {
        std::promise<quint16> port;
        auto listening = port.get_future();
        m_thread = std::thread([this, p = std::move(port)]() mutable { run(p); });
        m_port = listening.get();
    }
    ~ScriptedPeer()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    quint16 port() const { return m_port; }
    QList<QByteArray> lines() const
    {
        std::lock_guard g(m_lock);
        return m_lines;
    }
    // waits until the script has run
    QList<QByteArray> finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return lines();
    }

private:
    void run(std::promise<quint16>& port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        if (!server.waitForNewConnection(kPeerPatienceMs))
            return;
        std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
        QByteArray buffer;
        for (const Step& step : m_script) {
            switch (step.kind) {
            case Step::Write:
                s->write(step.bytes);
                while (s->bytesToWrite() > 0 && s->waitForBytesWritten(kPeerPatienceMs)) {
                }
                break;
            case Step::Pause:
                QThread::msleep(static_cast<unsigned long>(step.ms));
                break;
            case Step::ReadLine:
                while (!buffer.contains('\n') && s->state() == QAbstractSocket::ConnectedState) {
                    if (s->waitForReadyRead(kPeerPatienceMs))
                        buffer += s->readAll();
                    else
                        break;
                }
                buffer += s->readAll();
                if (buffer.contains('\n')) {
                    const qsizetype lf = buffer.indexOf('\n');
                    std::lock_guard g(m_lock);
                    m_lines << buffer.left(lf + 1);
                    buffer.remove(0, lf + 1);
                }
                break;
            case Step::Close:
                s->disconnectFromHost();
                if (s->state() != QAbstractSocket::UnconnectedState)
                    s->waitForDisconnected(kPeerPatienceMs);
                break;
            }
        }
        // the program reads what is left, and meets no close of ours, until it closes
        // itself: every test closes its end before it lets the peer go
        if (s->state() != QAbstractSocket::UnconnectedState)
            s->waitForDisconnected(kPeerPatienceMs);
    }

    QList<Step> m_script;
    std::thread m_thread;
    quint16 m_port = 0;
    mutable std::mutex m_lock;
    QList<QByteArray> m_lines;
};

using P = ScriptedPeer;

struct ReadCase {
    const char* name;
    QList<P::Step> script;
    QList<QByteArray> lines; // the lines read, in order
    bool failsAfter;         // the next read fails
    const char* error;       // part of its text
};

class ReadTest : public ::testing::TestWithParam<ReadCase> {};

} // namespace

TEST_P(ReadTest, LinesComeOutExactly)
{
    const ReadCase& c = GetParam();
    ScriptedPeer peer(c.script);
    // what the peer sends, or its close, comes whenever the peer gets to it: the reads
    // wait the job's time-out, all but the one that nothing answers, which waits a short
    // one (no test waits the real one out)
    PhoneTcpExchange x(qv::phonelink::kJobReadTimeout);
    ASSERT_TRUE(x.connectTo(u"127.0.0.1"_s, peer.port())) << x.error().toStdString();
    for (const QByteArray& expected : c.lines) {
        const auto line = x.readLine();
        ASSERT_TRUE(line.has_value()) << x.error().toStdString();
        EXPECT_EQ(*line, expected);
    }
    if (c.failsAfter) {
        if (std::string_view(c.error) == "time")
            x.setReadTimeout(300);
        EXPECT_FALSE(x.readLine().has_value());
        EXPECT_TRUE(x.error().contains(QLatin1StringView(c.error), Qt::CaseInsensitive)) << x.error().toStdString();
    }
    x.close();
    peer.finish();
}

INSTANTIATE_TEST_SUITE_P(
    Framing, ReadTest,
    ::testing::Values(
        ReadCase{"a line in three writes",
                 {P::write("O"), P::pause(30), P::write("K\r"), P::pause(30), P::write("\n")},
                 {"OK"}, false, ""},
        ReadCase{"two lines in one write", {P::write("first\r\nsecond\r\n")}, {"first", "second"}, false, ""},
        ReadCase{"LF without CR", {P::write("bye\nnext\r\n")}, {"bye", "next"}, false, ""},
        ReadCase{"a CR inside a line stays", {P::write("a\rb\r\n")}, {"a\rb"}, false, ""},
        ReadCase{"an empty line", {P::write("\r\n\n")}, {"", ""}, false, ""},
        ReadCase{"read time-out", {}, {}, true, "time"},
        ReadCase{"peer closing mid-line", {P::write("OK\r\nhal"), P::close()}, {"OK"}, true, "closed"},
        ReadCase{"over-long line",
                 {P::write(QByteArray(qv::phonelink::kMaxLineBytes + 10, 'x'))},
                 {}, true, "64 KiB"},
        ReadCase{"a line of exactly the limit", {P::write(QByteArray(qv::phonelink::kMaxLineBytes, 'y') + "\n")},
                 {QByteArray(qv::phonelink::kMaxLineBytes, 'y')}, false, ""}),
    [](const ::testing::TestParamInfo<ReadCase>& i) {
        std::string n = i.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(TcpLineBuffer, SplitAndJoinedReadsGiveTheSameLines)
{
    const QByteArray stream = "one\r\ntwo\nthree\r\n\r\nfour\r\n";
    const QList<QByteArray> expected{"one", "two", "three", "", "four"};
    for (int chunk : {1, 2, 3, 7, 100}) {
        qv::phonelink::TcpLineBuffer b;
        QList<QByteArray> got;
        for (qsizetype i = 0; i < stream.size(); i += chunk) {
            b.feed(stream.mid(i, chunk));
            while (auto l = b.takeLine())
                got << *l;
        }
        EXPECT_EQ(got, expected) << "chunk " << chunk;
        EXPECT_EQ(b.pending(), 0);
    }
}

TEST(PhoneTcpExchange, WritesTheEndLineEncodedOrPlainAndReadsTheAnswer)
{
    for (bool encoded : {true, false}) {
        ScriptedPeer peer({P::readLine(), P::write("bye\r\n")});
        PhoneTcpExchange x(qv::phonelink::kJobReadTimeout); // answered: the wait ends with the answer
        ASSERT_TRUE(x.connectTo(u"127.0.0.1"_s, peer.port()));
        EXPECT_TRUE(x.quit(encoded)) << x.error().toStdString();
        EXPECT_FALSE(x.isConnected());
        const QList<QByteArray> lines = peer.finish();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], encoded ? QByteArray("%3Cquit%3Equit%3C%2Fquit%3E\r\n") : QByteArray("<quit>quit</quit>\r\n"));
        EXPECT_TRUE(qv::phonelink::isQuitLine(QString::fromLatin1(lines[0].chopped(2))));
    }
}

TEST(PhoneTcpExchange, SmsTextReachesThePhoneFormEncoded)
{
    ScriptedPeer peer({P::readLine(), P::write("OK\r\n")});
    PhoneTcpExchange x(qv::phonelink::kJobReadTimeout); // answered: the wait ends with the answer
    ASSERT_TRUE(x.connectTo(u"127.0.0.1"_s, peer.port()));
    const QString text = u"A&B+C\r\nD E 你好"_s;
    ASSERT_TRUE(x.writeText(qv::phonelink::smsLine(u"13800138000"_s, text)));
    EXPECT_EQ(x.readText(), u"OK"_s);
    x.close();
    const QList<QByteArray> lines = peer.finish();
    ASSERT_EQ(lines.size(), 1);
    const QByteArray& line = lines[0];
    EXPECT_TRUE(line.contains("A%26B%2BC%0D%0AD+E+%E4%BD%A0%E5%A5%BD")) << line.toStdString();
    EXPECT_TRUE(line.endsWith("\r\n"));
    // printable ASCII and nothing else before the CR LF
    for (char c : line.chopped(2))
        EXPECT_TRUE(c >= 0x20 && c <= 0x7e);
    EXPECT_EQ(PhoneTcpSim::urlDecode(line.chopped(2)), qv::phonelink::smsLine(u"13800138000"_s, text));
}

TEST(PhoneTcpExchange, LineOneIsTheEncipheredJobAndItsReplyIsUtf8)
{
    ScriptedPeer peer({P::readLine(), P::write("版本 2%20\r\n")});
    PhoneTcpExchange x(qv::phonelink::kJobReadTimeout); // answered: the wait ends with the answer
    ASSERT_TRUE(x.connectTo(u"127.0.0.1"_s, peer.port()));
    const auto reply = x.startJob(qv::phonelink::jobLine(qv::phonelink::TSCMD_SENDSMS));
    ASSERT_TRUE(reply.has_value()) << x.error().toStdString();
    EXPECT_EQ(*reply, u"版本 2%20"_s); // read as UTF-8, not URL-decoded
    x.close();
    const QList<QByteArray> lines = peer.finish();
    ASSERT_EQ(lines.size(), 1);
    bool ok = false;
    // the sim's own DES: the job text under the TCP command key
    const QByteArray job = PhoneAppSim::decipher(lines[0].chopped(2), qv::phonelink::tcpCommandKey(), &ok);
    ASSERT_TRUE(ok) << lines[0].toStdString();
    EXPECT_EQ(job, "<TSCMD=8/>");
}

TEST(PhoneTcpExchange, FailuresAreResultsWithTheirText)
{
    // nobody listening
    quint16 freePort = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        freePort = s.serverPort();
    }
    PhoneTcpExchange x(200);
    EXPECT_FALSE(x.connectTo(u"127.0.0.1"_s, freePort));
    EXPECT_FALSE(x.error().isEmpty());
    // nothing goes out unconnected, nor a line that is not printable ASCII
    EXPECT_FALSE(x.writeText(u"x"_s));
    EXPECT_FALSE(x.readLine().has_value());
    ScriptedPeer peer({P::pause(50)});
    ASSERT_TRUE(x.connectTo(u"127.0.0.1"_s, peer.port()));
    EXPECT_FALSE(x.writeLine("tab\there"));
    EXPECT_FALSE(x.writeLine("中"));
    EXPECT_TRUE(x.error().contains(u"ASCII"_s));
    // a download's record that is no URL encoding
    x.close();
    peer.finish();
    ScriptedPeer bad({P::write("50%zz\r\n")});
    ASSERT_TRUE(x.connectTo(u"127.0.0.1"_s, bad.port()));
    EXPECT_FALSE(x.readDecoded().has_value());
    EXPECT_FALSE(x.error().isEmpty());
    x.close();
    bad.finish();
}

TEST(PhoneTcpExchange, CancelFlagEndsAWaitingRead)
{
    // a peer that says nothing and stays until the program closes: only the cancel
    // (or the read time-out, which says so otherwise) ends the read
    ScriptedPeer peer({});
    std::atomic_bool cancel{false};
    PhoneTcpExchange x(qv::phonelink::kJobReadTimeout);
    x.setCancelFlag(&cancel);
    ASSERT_TRUE(x.connectTo(u"127.0.0.1"_s, peer.port()));
    std::thread canceller([&] {
        QThread::msleep(100);
        cancel = true;
    });
    EXPECT_FALSE(x.readLine().has_value());
    EXPECT_EQ(x.error(), u"cancelled"_s);
    canceller.join();
    x.close();
    peer.finish();
}
