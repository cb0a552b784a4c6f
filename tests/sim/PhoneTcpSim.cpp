/*
 * Plays the phone's end of a line-based TCP exchange: a connection's first line is deciphered to
 * learn the job, and that job decides how the connection's later lines are read and answered. The
 * nested server and its sockets work on their own thread, while tests call the outer class from
 * another. The two sides share the script and the records of what arrived, both guarded by m_lock;
 * per-connection state stays on the server's thread and needs no lock. Listening, reading the port
 * and teardown are instead posted to the server's thread and waited for, so calling them from that
 * thread would deadlock.
 */
#include "PhoneTcpSim.h"

#include "PhoneAppSim.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// Plus signs become spaces before the percent sequences are decoded, so an escaped plus survives:
// "a+b%2Bc" gives "a b+c". In the other order both would end up as spaces.
QString PhoneTcpSim::urlDecode(const QByteArray& line)
{
    QByteArray spaced = line;
    spaced.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(spaced));
}

// Data runs from accept() through read(), which cuts lines, to handle(), which picks the reply,
// and answer(), which writes it. handle() records a line before answering it, so once a client has
// its answer the getters already show the line.
class PhoneTcpSim::Server : public QTcpServer {
public:
    explicit Server(PhoneTcpSim* sim) : m_sim(sim)
    {
        connect(this, &QTcpServer::newConnection, this, &Server::accept);
    }

private:
    struct Peer {
        QByteArray buffer;
        int lines = 0;
        bool calendar = false; // job 3: the lines are pieces of a calendar record
        bool calls = false;    // job 9: each "goon" takes the next call record
        // Counts the "goon" lines of the record jobs as well as those of the call log, and keeps
        // rising after the last record has gone out.
        int callsSent = 0;
        int recordsJob = 0;    // jobs 6 and 1: each "goon" takes the next record
        // A copy, so a later setRecords() or setContactBook() doesn't alter a download under way.
        // The call log has no such copy and is read from the script at each "goon".
        QStringList records;   // taken at line 1
        bool upload = false;   // job 7: each line is a contact
    };

    void accept()
    {
        while (QTcpSocket* s = nextPendingConnection()) {
            {
                std::lock_guard g(m_sim->m_lock);
                ++m_sim->m_connections;
            }
            m_peers.insert(s, Peer{});
            connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                m_peers.remove(s);
                // Deletion is deferred because the socket itself is emitting this signal, possibly
                // from an abort() inside handle(); read() still looks at the pointer afterwards.
                s->deleteLater();
            });
        }
    }

    // Takes m_lock itself, and std::mutex isn't recursive, so callers must have released it first.
    // The lock is also let go before the writing, which can wait up to 100 ms per byte when split.
    // In that mode "OK" leaves as four writes: O, K, CR and LF.
    void answer(QTcpSocket* s, const QByteArray& text)
    {
        const QByteArray line = text + "\r\n";
        bool split = false;
        {
            std::lock_guard g(m_sim->m_lock);
            split = m_sim->m_split;
        }
        if (!split) {
            s->write(line);
            s->flush();
            return;
        }
        for (char c : line) {
            s->write(&c, 1);
            s->flush();
            s->waitForBytesWritten(100);
            QThread::usleep(300);
        }
    }

    // TCP keeps no line boundaries, so bytes gather in the peer's buffer until a line feed comes.
    // After "ab\r\ncd" the line "ab" is handled and "cd" waits for more; several lines in one
    // chunk are handled in turn.
    void read(QTcpSocket* s)
    {
        if (!m_peers.contains(s))
            return;
        m_peers[s].buffer += s->readAll();
        for (;;) {
            // Checked again on each round because handling the previous line may have aborted the
            // connection, which removes its Peer at once.
            if (!m_peers.contains(s) || s->state() != QAbstractSocket::ConnectedState)
                return;
            Peer& peer = m_peers[s];
            const qsizetype lf = peer.buffer.indexOf('\n');
            if (lf < 0)
                return;
            QByteArray line = peer.buffer.left(lf);
            peer.buffer.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            ++peer.lines;
            handle(s, peer, line);
        }
    }

    // The order of the tests matters: the end line is recognised before the upload and calendar
    // branches, which would otherwise store it as a contact or a piece. A connection with no job
    // flag falls through to the job-8 parsing at the end.
    void handle(QTcpSocket* s, Peer& peer, const QByteArray& line)
    {
        const QString decoded = urlDecode(line);
        if (peer.lines == 1) {
            bool ok = false;
            // The key is read without the lock because it is set only in the constructor.
            const QByteArray job = PhoneAppSim::decipher(decoded.toLatin1(), m_sim->m_key, &ok);
            Answer how;
            QByteArray reply;
            {
                std::lock_guard g(m_sim->m_lock);
                if (ok)
                    m_sim->m_jobs << QString::fromUtf8(job);
                else
                    ++m_sim->m_bad;
                peer.calendar = ok && job == "<TSCMD=3/>";
                peer.calls = ok && job.startsWith("<TSCMD=9/>");
                peer.upload = ok && job.startsWith("<TSCMD=7/>");
                if (ok && job.startsWith("<TSCMD=6/>"))
                    peer.recordsJob = 6;
                else if (ok && job.startsWith("<TSCMD=1/>"))
                    peer.recordsJob = 1;
                how = m_sim->m_handshake;
                reply = peer.calendar && m_sim->m_calendarReply ? *m_sim->m_calendarReply : m_sim->m_handshakeReply;
                if (peer.calls)
                    reply = m_sim->m_callCount ? *m_sim->m_callCount : QByteArray::number(m_sim->m_calls.size());
                if (peer.recordsJob) {
                    // An empty list that was set explicitly still counts as set: job 6 then
                    // answers "0" instead of using the contact book. Job 1 without records also
                    // answers "0".
                    if (m_sim->m_records.contains(peer.recordsJob)) {
                        peer.records = m_sim->m_records.value(peer.recordsJob);
                    } else if (peer.recordsJob == 6) {
                        for (const auto& c : m_sim->m_book)
                            peer.records << PhoneTcpSim::phoneBookRecord(c);
                    }
                    reply = m_sim->m_recordCounts.contains(peer.recordsJob)
                                ? m_sim->m_recordCounts.value(peer.recordsJob)
                                : QByteArray::number(peer.records.size());
                }
            }
            // Ok and Reason both send the reply here; the end line below treats them the same way.
            if (how == Answer::Close)
                s->abort();
            else if (how != Answer::Silent)
                answer(s, reply);
            return;
        }
        if (decoded == QStringLiteral("<quit>quit</quit>")) {
            Answer how;
            QByteArray reply;
            {
                std::lock_guard g(m_sim->m_lock);
                // Kept undecoded, so a test can see how the program encoded its end line.
                m_sim->m_quits << QString::fromLatin1(line);
                how = m_sim->m_quitAnswer;
                reply = m_sim->m_quitReply;
            }
            if (how == Answer::Close)
                s->abort();
            else if (how != Answer::Silent)
                answer(s, reply);
            return;
        }
        if (peer.calls && decoded == QStringLiteral("goon")) {
            QByteArray next = "bye";
            bool close = false;
            {
                std::lock_guard g(m_sim->m_lock);
                ++m_sim->m_goons;
                // Compared before the increment. With a limit of 1, the first "goon" gets record 0
                // and the second finds the count at 1 and closes the connection.
                close = m_sim->m_callsCloseAfter && peer.callsSent == *m_sim->m_callsCloseAfter;
                // Percent-encoding turns a line break inside a record into %0A, so it can't end
                // the reply line early.
                if (peer.callsSent < m_sim->m_calls.size())
                    next = m_sim->m_calls[peer.callsSent].toUtf8().toPercentEncoding();
            }
            // Must come before the abort: abort() emits disconnected synchronously, which removes
            // this Peer and leaves the reference dangling.
            ++peer.callsSent;
            if (close)
                s->abort();
            else
                answer(s, next);
            return;
        }
        if (peer.recordsJob && decoded == QStringLiteral("goon")) {
            QByteArray next = "bye";
            bool close = false;
            {
                std::lock_guard g(m_sim->m_lock);
                ++m_sim->m_goons;
                close = m_sim->m_recordsCloseAfter && peer.callsSent == *m_sim->m_recordsCloseAfter;
            }
            if (peer.callsSent < peer.records.size())
                next = peer.records[peer.callsSent].toUtf8().toPercentEncoding();
            ++peer.callsSent;
            if (close)
                s->abort();
            else
                answer(s, next);
            return;
        }
        if (peer.upload) {
            bool close = false;
            bool stall = false;
            {
                std::lock_guard g(m_sim->m_lock);
                m_sim->m_uploaded << decoded;
                // The position counts uploads over all connections since the last clear(). A line
                // that closes the connection is recorded but not added to the book, while a
                // stalled one is added though it gets no answer. If both are set to the same line,
                // closing wins.
                close = m_sim->m_uploadCloseAt && m_sim->m_uploaded.size() == *m_sim->m_uploadCloseAt;
                stall = m_sim->m_uploadStallAt && m_sim->m_uploaded.size() == *m_sim->m_uploadStallAt;
                if (!close)
                    m_sim->m_book << contactOfUpload(decoded);
            }
            if (close)
                s->abort();
            else if (!stall)
                answer(s, "OK");
            return;
        }
        if (peer.calendar) {
            std::pair<Answer, QString> how;
            {
                std::lock_guard g(m_sim->m_lock);
                m_sim->m_pieces << decoded;
                // Taken after the append, so the first piece is number 1. Pieces and job-8 lines
                // look up the same answer table but are counted separately.
                const int n = static_cast<int>(m_sim->m_pieces.size());
                how = m_sim->m_answers.value(n, m_sim->m_default);
            }
            reply(s, how.first, how.second);
            return;
        }
        static const QString open = QStringLiteral("<phone>");
        static const QString middle = QStringLiteral("</phone><msgbody>");
        static const QString close = QStringLiteral("</msgbody>");
        const qsizetype m = decoded.indexOf(middle);
        // A line that doesn't fit the form is counted as bad and gets no answer.
        if (!decoded.startsWith(open) || m < 0 || !decoded.endsWith(close)) {
            std::lock_guard g(m_sim->m_lock);
            ++m_sim->m_bad;
            return;
        }
        Taken t;
        // For "<phone>555</phone><msgbody>Hi</msgbody>" the middle part starts at 10, so the
        // number is the 3 characters from 7 on; the text starts at 27 and has 39 - 10 - 17 - 10 =
        // 2 characters.
        t.number = decoded.mid(open.size(), m - open.size());
        t.text = decoded.mid(m + middle.size(), decoded.size() - m - middle.size() - close.size());
        QString reason;
        {
            std::lock_guard g(m_sim->m_lock);
            const int n = static_cast<int>(m_sim->m_taken.size()) + 1;
            const auto how = m_sim->m_answers.value(n, m_sim->m_default);
            t.answer = how.first;
            reason = how.second;
            m_sim->m_taken << t;
        }
        reply(s, t.answer, reason);
    }

    void reply(QTcpSocket* s, Answer how, const QString& reason)
    {
        switch (how) {
        case Answer::Ok:
            answer(s, "OK");
            break;
        case Answer::Reason:
            answer(s, reason.toUtf8());
            break;
        case Answer::Silent:
            break;
        case Answer::Close:
            s->abort();
            break;
        }
    }

    // An upload line as the phone app keeps it: its elements' texts, the name joined.
    static QHash<QString, QString> contactOfUpload(const QString& line)
    {
        // The line is a row of sibling elements, and XML needs a single root, hence the added
        // wrapper. Lastname "Li" and firstname "Na" become customname "LiNa"; a missing part
        // counts as empty.
        QHash<QString, QString> c;
        QXmlStreamReader r(QStringLiteral("<c>") + line + QStringLiteral("</c>"));
        r.readNextStartElement();
        while (r.readNextStartElement()) {
            const QString name = r.name().toString();
            c.insert(name, r.readElementText());
        }
        c.insert(QStringLiteral("customname"), c.take(QStringLiteral("lastname")) + c.take(QStringLiteral("firstname")));
        c.insert(QStringLiteral("notes"), c.take(QStringLiteral("note")));
        return c;
    }

    PhoneTcpSim* m_sim;
    QHash<QTcpSocket*, Peer> m_peers;
};

// The server gets no parent, since moveToThread() refuses an object that has one. It is moved
// before the thread starts.
PhoneTcpSim::PhoneTcpSim(QString name, QByteArray tcpKey) : m_name(std::move(name)), m_key(std::move(tcpKey))
{
    m_thread = std::make_unique<QThread>();
    m_server = new Server(this);
    m_server->moveToThread(m_thread.get());
    m_thread->start();
}

// The server is deleted on its own thread, where its sockets live, and the blocking call ensures
// it is gone before the event loop is told to quit. The wait is needed because destroying a
// QThread that still runs is fatal.
PhoneTcpSim::~PhoneTcpSim()
{
    QMetaObject::invokeMethod(
        m_server,
        [this] {
            // the connections are children of the server
            delete m_server;
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

bool PhoneTcpSim::listen(const QHostAddress& address, quint16 port)
{
    // Stored whether or not listening succeeds, so ip() gives the requested address even after a
    // failure.
    m_address = address;
    bool ok = false;
    QMetaObject::invokeMethod(
        m_server, [&] { ok = m_server->listen(address, port); }, Qt::BlockingQueuedConnection);
    return ok;
}

quint16 PhoneTcpSim::port() const
{
    quint16 p = 0;
    QMetaObject::invokeMethod(
        m_server, [&] { p = m_server->serverPort(); }, Qt::BlockingQueuedConnection);
    return p;
}

// A second call for the same n replaces the first. The server looks answers up as lines arrive, so
// a change applies from the next line on.
void PhoneTcpSim::setAnswer(int n, Answer a, const QString& reason)
{
    std::lock_guard g(m_lock);
    m_answers.insert(n, {a, reason});
}

void PhoneTcpSim::setDefaultAnswer(Answer a, const QString& reason)
{
    std::lock_guard g(m_lock);
    m_default = {a, reason};
}

void PhoneTcpSim::setSplitAnswers(bool on)
{
    std::lock_guard g(m_lock);
    m_split = on;
}

void PhoneTcpSim::setHandshakeReply(const QByteArray& reply)
{
    std::lock_guard g(m_lock);
    m_handshakeReply = reply;
}

void PhoneTcpSim::setHandshake(Answer a)
{
    std::lock_guard g(m_lock);
    m_handshake = a;
}

void PhoneTcpSim::setQuitAnswer(Answer a)
{
    std::lock_guard g(m_lock);
    m_quitAnswer = a;
}

void PhoneTcpSim::setQuitReply(const QByteArray& reply)
{
    std::lock_guard g(m_lock);
    m_quitReply = reply;
}

void PhoneTcpSim::setCalendarReply(const QByteArray& reply)
{
    std::lock_guard g(m_lock);
    m_calendarReply = reply;
}

// Leaving out countReply also drops a count set earlier, so the reply goes back to the number of
// records. A set count changes only that reply; the records sent still follow the list.
void PhoneTcpSim::setCalls(const QStringList& records, std::optional<QByteArray> countReply)
{
    std::lock_guard g(m_lock);
    m_calls = records;
    m_callCount = std::move(countReply);
}

void PhoneTcpSim::setCallsCloseAfter(std::optional<int> n)
{
    std::lock_guard g(m_lock);
    m_callsCloseAfter = n;
}

int PhoneTcpSim::goons() const
{
    std::lock_guard g(m_lock);
    return m_goons;
}

void PhoneTcpSim::setRecords(int job, const QStringList& records, std::optional<QByteArray> countReply)
{
    std::lock_guard g(m_lock);
    m_records.insert(job, records);
    if (countReply)
        m_recordCounts.insert(job, *countReply);
    else
        m_recordCounts.remove(job);
}

void PhoneTcpSim::setRecordsCloseAfter(std::optional<int> n)
{
    std::lock_guard g(m_lock);
    m_recordsCloseAfter = n;
}

QStringList PhoneTcpSim::uploaded() const
{
    std::lock_guard g(m_lock);
    return m_uploaded;
}

void PhoneTcpSim::setUploadCloseAt(std::optional<int> n)
{
    std::lock_guard g(m_lock);
    m_uploadCloseAt = n;
}

void PhoneTcpSim::setUploadStallAt(std::optional<int> n)
{
    std::lock_guard g(m_lock);
    m_uploadStallAt = n;
}

QList<QHash<QString, QString>> PhoneTcpSim::contactBook() const
{
    std::lock_guard g(m_lock);
    return m_book;
}

void PhoneTcpSim::setContactBook(const QList<QHash<QString, QString>>& contacts)
{
    std::lock_guard g(m_lock);
    m_book = contacts;
}

// Writes the fields in the table's fixed order and leaves out empty ones and keys not in the
// table. Escaping is the writer's: "A&B" goes out as "A&amp;B".
QString PhoneTcpSim::phoneBookRecord(const QHash<QString, QString>& contact)
{
    static const char* const fields[] = {"birthday", "companyname", "position", "nickname", "customname", "nomaltel",
                                         "hometel",  "worktel",     "mobileno", "customfax", "street",     "city",
                                         "state",    "email",       "web",      "notes"};
    QString out;
    QXmlStreamWriter w(&out);
    for (const char* f : fields) {
        const QString v = contact.value(QLatin1StringView(f));
        if (!v.isEmpty())
            w.writeTextElement(QLatin1StringView(f), v);
    }
    return out;
}

QStringList PhoneTcpSim::pieces() const
{
    std::lock_guard g(m_lock);
    return m_pieces;
}

// With name "start", "<start=900/>" gives "900". The opening "<" and "=" are part of the search,
// so "day" doesn't match inside "allday". A field that is missing or has no "/>" gives a null
// string.
QString PhoneTcpSim::calendarField(const QString& record, const QString& name)
{
    const QString open = QStringLiteral("<") + name + QStringLiteral("=");
    const qsizetype from = record.indexOf(open);
    if (from < 0)
        return {};
    const qsizetype start = from + open.size();
    const qsizetype end = record.indexOf(QStringLiteral("/>"), start);
    return end < 0 ? QString() : record.mid(start, end - start);
}

QString PhoneTcpSim::calendarText(const QString& record, const QString& name)
{
    // Without the abort option, invalid characters would be skipped and a damaged field could
    // still decode to something; with it the result is empty.
    return QString::fromUtf8(QByteArray::fromBase64(calendarField(record, name).toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors));
}

// Returns a copy made under the lock, so the caller can walk it while the server goes on
// recording.
QList<PhoneTcpSim::Taken> PhoneTcpSim::taken() const
{
    std::lock_guard g(m_lock);
    return m_taken;
}

QStringList PhoneTcpSim::jobs() const
{
    std::lock_guard g(m_lock);
    return m_jobs;
}

QStringList PhoneTcpSim::quitLines() const
{
    std::lock_guard g(m_lock);
    return m_quits;
}

int PhoneTcpSim::connections() const
{
    std::lock_guard g(m_lock);
    return m_connections;
}

int PhoneTcpSim::badLines() const
{
    std::lock_guard g(m_lock);
    return m_bad;
}

void PhoneTcpSim::clear()
{
    std::lock_guard g(m_lock);
    m_taken.clear();
    m_jobs.clear();
    m_quits.clear();
    m_pieces.clear();
    m_uploaded.clear();
    m_goons = 0;
    m_connections = 0;
    m_bad = 0;
}
