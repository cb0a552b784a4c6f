#include "AtPort.h"

#include "AtReply.h"
#include "Clock.h"
#include "Report.h"
#include "ComPortMap.h"
#include "EventWait.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace qv {

TAtPort::ExchangeLock::ExchangeLock(TAtPort& port, Turn turn) : m_port(port), m_turn(turn)
{
    if (port.m_abort)
        return;
    if (turn == Turn::CutIn) {
        // the hang-up writes behind the command in flight, ahead of every queued exchange
        ++port.m_cutIns;
        m_owned = true;
        return;
    }
    if (port.m_exchangeOwner.load() == QThread::currentThreadId())
        return;
    while (port.m_cutIns.load() > 0 || !port.m_exchange.try_lock()) {
        if (port.m_abort)
            return;
        port.pause(5);
    }
    port.m_exchangeOwner = QThread::currentThreadId();
    m_owned = true;
    // one command at a time: what was written before is answered first
    port.waitUntilIdle();
}

TAtPort::ExchangeLock::~ExchangeLock()
{
    if (!m_owned)
        return;
    if (m_turn == Turn::CutIn) {
        --m_port.m_cutIns;
        return;
    }
    {
        // what this exchange wrote and did not wait for to the end is nobody's now
        std::lock_guard l(m_port.m_bufferLock);
        for (InFlight& f : m_port.m_flight)
            f.heeded = false;
        m_port.m_exchangeCommand.clear();
    }
    m_port.m_exchangeOwner = nullptr;
    m_port.m_exchange.unlock();
}

qint64 TAtPort::clockMs() { return Clock::monotonicMs(); }

bool TAtPort::waitUntilIdle()
{
    for (;;) {
        {
            std::lock_guard l(m_bufferLock);
            if (m_flight.empty())
                return true;
            if (!m_heardSinceOpen) {
                // a device that has said nothing since the port opened owes nothing
                m_flight.clear();
                return true;
            }
        }
        if (m_abort || !m_link->isOpen()) {
            std::lock_guard l(m_bufferLock);
            m_flight.clear();
            return false;
        }
        if (checkSilent())
            return false;
        pause(5);
    }
}

bool TAtPort::checkSilent()
{
    bool heard = false;
    {
        std::lock_guard l(m_bufferLock);
        if (m_flight.empty() || clockMs() - m_flight.front().writtenMs <= m_silentLimit.load())
            return false;
        // what it owed never comes: no later line is its answer
        m_flight.clear();
        m_buffer.append(m_heldLine);
        m_received += quint64(m_heldLine.size());
        m_heldLine.clear();
        m_passingLine = false;
        m_passingText.clear();
        heard = m_heardSinceOpen;
    }
    if (!heard)
        return true;
    // a device that answered before and now says nothing is gone: the port is reset and
    // the loss told as for a device pulled out
    qCWarning(lcDevice).noquote() << "the device on" << m_link->device() << "stopped answering";
    const bool wasOpen = m_link->isOpen();
    m_link->close();
    if (wasOpen)
        emit portLost(QStringLiteral("设备没有应答"));
    return true;
}

TAtPort::TAtPort(QObject* parent)
    : QObject(parent), m_link(std::make_unique<TSerialLink>([this](const QByteArray& bytes) { receive(bytes); },
                                                            [this](const QString& why) { emit portLost(why); }))
{
}

TAtPort::~TAtPort()
{
    abort();
    m_link.reset();
}

void TAtPort::setPort(int portNumber, int baud)
{
    m_portNumber = portNumber;
    m_baud = baud;
}

bool TAtPort::openPort(QString* error)
{
    const QString dev = comPortDevice(m_portNumber);
    if (dev.isEmpty()) {
        m_link->close();
        if (error)
            error->clear();
        return false;
    }
    {
        std::lock_guard l(m_bufferLock);
        m_flight.clear();
        m_heardSinceOpen = false;
    }
    return m_link->open(dev, m_baud, error);
}

void TAtPort::closePort()
{
    m_link->close();
    // what a closed port still owed never comes
    std::lock_guard l(m_bufferLock);
    m_buffer.append(m_heldLine);
    m_received += quint64(m_heldLine.size());
    m_heldLine.clear();
    m_passingLine = false;
    m_passingText.clear();
    m_flight.clear();
    m_heardSinceOpen = false;
}

QByteArray TAtPort::buffer(quint64* readUpTo) const
{
    std::lock_guard l(m_bufferLock);
    if (readUpTo)
        *readUpTo = m_received;
    return m_buffer;
}

void TAtPort::clearBuffer()
{
    std::lock_guard l(m_bufferLock);
    m_buffer.clear();
}

namespace {

// How many bytes at the end of a buffer of size bytes arrived after the mark (the
// buffer ends with the last byte received; exchanges only take bytes out of it).
qsizetype arrivedAfter(quint64 readUpTo, quint64 received, qsizetype size)
{
    return readUpTo >= received ? 0 : qsizetype(qMin<quint64>(received - readUpTo, quint64(size)));
}

} // namespace

void TAtPort::clearRead(quint64 readUpTo)
{
    std::lock_guard l(m_bufferLock);
    m_buffer = m_buffer.right(arrivedAfter(readUpTo, m_received, m_buffer.size()));
}

void TAtPort::dropUnsolicited(const std::function<bool(QByteArrayView line)>& unsolicited, quint64 readUpTo)
{
    const Qt::HANDLE owner = m_exchangeOwner.load();
    std::lock_guard l(m_bufferLock);
    const qsizetype after = arrivedAfter(readUpTo, m_received, m_buffer.size());
    const QByteArrayView read = QByteArrayView(m_buffer).first(m_buffer.size() - after);
    const bool all = !owner || owner == QThread::currentThreadId();
    QByteArray kept;
    qsizetype from = 0;
    while (from < read.size()) {
        const qsizetype end = read.indexOf('\n', from);
        if (end < 0) {
            // a line still coming, or a prompt; the rules read a line from the line end before it
            qsizetype start = from;
            if (all && start > 0)
                start = start > 1 && read.at(start - 2) == '\r' ? start - 2 : start - 1;
            kept += read.sliced(start);
            break;
        }
        const QByteArrayView line = read.sliced(from, end + 1 - from);
        if (!all && !unsolicited(line.trimmed()))
            kept += line;
        from = end + 1;
    }
    kept += QByteArrayView(m_buffer).last(after);
    m_buffer = kept;
}

namespace {

QByteArray wordOf(QByteArrayView line) { return line.trimmed().toByteArray().toUpper(); }

// The name a command is in flight under.
QByteArray commandName(const QByteArray& cmd)
{
    QByteArray name = cmd.trimmed().toUpper();
    if (name.startsWith("ATD") || name.startsWith("AT+CALLOUT") || name.startsWith("AT^CRMD"))
        return "ATD";
    for (const char c : {'=', '?', ';'})
        if (const qsizetype at = name.indexOf(c); at >= 0)
            name.truncate(at);
    return name;
}

// The name a message's text is in flight under, after the prompt of AT+CMGS.
constexpr char kMessageText[] = "SMS";

// Whether a line is the final code of the command named: OK, ERROR, +CME ERROR and
// +CMS ERROR end every command; a dial also ends with the call's end codes.
bool isFinalFor(const QByteArray& name, const QByteArray& w)
{
    if (w == "OK" || w == "ERROR" || w.startsWith("+CME ERROR") || w.startsWith("+CMS ERROR"))
        return true;
    return name == "ATD" && (w == "BUSY" || w == "NO CARRIER" || w == "NO ANSWER" || w == "NO DIALTONE");
}

// The prefix of the command's information lines ("+CLCC:" for AT+CLCC); empty for a
// command without one.
QByteArray answerPrefix(const QByteArray& name)
{
    if (name == kMessageText)
        return "+CMGS:";
    if (name.startsWith("AT+") || name.startsWith("AT^"))
        return name.mid(2) + ':';
    return {};
}

// Whether a line belongs to the answer of the command named: its echo or an
// information line of its own prefix.
bool isAnswerLine(const QByteArray& name, const QByteArray& w)
{
    if (w.startsWith("AT"))
        return true;
    const QByteArray prefix = answerPrefix(name);
    return !prefix.isEmpty() && w.startsWith(prefix);
}

// Whether an unfinished line may still become a final code or an answer line.
bool mayBecome(const QByteArray& name, const QByteArray& start)
{
    QList<QByteArray> wholes{"OK", "ERROR", "+CME ERROR", "+CMS ERROR", "AT"};
    if (name == "ATD")
        wholes << "BUSY" << "NO CARRIER" << "NO ANSWER" << "NO DIALTONE";
    if (const QByteArray p = answerPrefix(name); !p.isEmpty())
        wholes << p;
    for (const QByteArray& whole : std::as_const(wholes))
        if (start.startsWith(whole) || whole.startsWith(start))
            return true;
    return false;
}

} // namespace

QByteArray TAtPort::commandInFlight() const
{
    std::lock_guard l(m_bufferLock);
    // an exchange's command stays its own until the exchange has read the answer
    return m_flight.empty() ? m_exchangeCommand : m_flight.front().name;
}

void TAtPort::inFlightFrom(InFlight f)
{
    std::lock_guard l(m_bufferLock);
    f.writtenMs = clockMs();
    if (f.apart)
        m_answer.clear();
    if (f.heeded)
        m_exchangeCommand = f.name;
    m_flight.push_back(std::move(f));
}

void TAtPort::commandWritten(const QByteArray& cmd, bool heeded) { inFlightFrom({commandName(cmd), heeded}); }

bool TAtPort::writeInFlight(InFlight f, const QByteArray& bytes, QString* error)
{
    std::lock_guard w(m_writeLock);
    inFlightFrom(std::move(f));
    if (write(bytes, error))
        return true;
    // not written: nothing of it comes
    std::lock_guard l(m_bufferLock);
    if (!m_flight.empty())
        m_flight.pop_back();
    return false;
}

bool TAtPort::writeCommand(const QByteArray& cmd, QString* error, bool heeded)
{
    return writeInFlight({commandName(cmd), heeded}, cmd, error);
}

bool TAtPort::writeQuestion(const QByteArray& cmd, QString* error)
{
    return writeInFlight({commandName(cmd), true, true}, cmd, error);
}

bool TAtPort::writeMessageText(const QByteArray& text, QString* error)
{
    {
        // the text goes after the prompt: AT+CMGS is over, however its prompt came
        std::lock_guard l(m_bufferLock);
        const auto cmgs = std::find_if(m_flight.rbegin(), m_flight.rend(),
                                       [](const InFlight& f) { return f.name == "AT+CMGS"; });
        if (cmgs != m_flight.rend())
            m_flight.erase(std::next(cmgs).base());
    }
    return writeInFlight({kMessageText, true}, text, error);
}

bool TAtPort::skippingLateAnswer() const
{
    std::lock_guard l(m_bufferLock);
    for (const InFlight& f : m_flight)
        if (!f.heeded)
            return true;
    return false;
}

QList<QByteArray> TAtPort::takeUnsolicitedLists()
{
    std::lock_guard l(m_bufferLock);
    return std::exchange(m_unsolicitedLists, {});
}

bool TAtPort::dropLine(QByteArrayView line, bool passed)
{
    const QByteArray w = wordOf(line);
    if (m_flight.empty()) {
        if (passed)
            return false;
        // the device's own word: a list of calls is read as one by the call rules
        if (w.startsWith("+CLCC:")) {
            m_unsolicitedLists << w;
            return true;
        }
        return false;
    }
    InFlight& f = m_flight.front();
    if (isFinalFor(f.name, w)) {
        const bool heeded = f.heeded, apart = f.apart;
        const bool dial = f.name == "ATD";
        m_flight.pop_front();
        if (heeded && apart) {
            m_answer += line;
            return true;
        }
        // a dial's end or refusal tells the call rules, whoever waits
        return !heeded && !(dial && w != "OK");
    }
    if (f.heeded && f.apart && (w.isEmpty() || isAnswerLine(f.name, w))) {
        m_answer += line;
        return true;
    }
    if (f.heeded)
        return false;
    // the answer nobody waits for goes; the device's own lines amid it stay
    return w.isEmpty() || isAnswerLine(f.name, w);
}

bool TAtPort::holdUnfinished(QByteArrayView rest) const
{
    if (m_flight.empty())
        return QByteArrayView("+CLCC:").startsWith(wordOf(rest)) || wordOf(rest).startsWith("+CLCC:");
    const InFlight& f = m_flight.front();
    return (!f.heeded || f.apart) && mayBecome(f.name, wordOf(rest));
}

void TAtPort::receive(const QByteArray& bytes)
{
    {
        std::lock_guard l(m_bufferLock);
        if (!bytes.isEmpty())
            m_heardSinceOpen = true;
        const QByteArray in = m_heldLine + bytes;
        m_heldLine.clear();
        const auto pass = [this](QByteArrayView part) {
            m_buffer.append(part);
            m_received += quint64(part.size());
        };
        qsizetype from = 0;
        while (from < in.size()) {
            const qsizetype end = in.indexOf('\n', from);
            const QByteArrayView part =
                end < 0 ? QByteArrayView(in).sliced(from) : QByteArrayView(in).sliced(from, end + 1 - from);
            if (m_passingLine) {
                // the rest of a line whose start went on already; whole, it is read
                // against the command in flight as well
                pass(part);
                m_passingText += part;
                m_passingLine = end < 0;
                if (!m_passingLine)
                    dropLine(std::exchange(m_passingText, {}), true);
            } else if (!m_flight.empty() && m_flight.front().name == "AT+CMGS" && wordOf(part) == ">") {
                // the prompt of AT+CMGS ends that command: its text comes next. The
                // prompt has no line end of its own, but the device's next line may come
                // in the same read and end it.
                const bool heeded = m_flight.front().heeded;
                m_flight.pop_front();
                if (heeded)
                    pass(part);
            } else if (end < 0) {
                if (holdUnfinished(part)) {
                    // a line still coming: held while it may yet be one to drop
                    m_heldLine = part.toByteArray();
                } else {
                    pass(part);
                    m_passingText = part.toByteArray();
                    m_passingLine = true;
                }
            } else if (!dropLine(part)) {
                pass(part);
            }
            if (end < 0)
                break;
            from = end + 1;
        }
    }
    emit bytesArrived();
}

void TAtPort::abort() { m_abort = true; }

bool TAtPort::onUiThread() const
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void TAtPort::pause(int ms)
{
    if (m_abort || ms <= 0)
        return;
    if (onUiThread()) {
        waitServingEvents(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

bool TAtPort::write(const QByteArray& bytes, QString* error) { return m_link->write(bytes, error); }

int TAtPort::okExchange(const QByteArray& cmd, int limit, int every)
{
    clearBuffer();
    if (!writeCommand(cmd))
        return -1;
    return poll(limit, every, [](QByteArray& b) {
        if (at::hasOk(b)) {
            b.clear();
            return 1;
        }
        if (at::hasError(b)) {
            b.clear();
            return 0;
        }
        return -1;
    });
}

} // namespace qv
