#include "AtPort.h"

#include "AtReply.h"
#include "ComPortMap.h"
#include "EventWait.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <thread>
#include <utility>

namespace qv {

TAtPort::ExchangeLock::ExchangeLock(TAtPort& port, Turn turn) : m_port(port)
{
    if (port.m_abort || port.m_exchangeOwner.load() == QThread::currentThreadId())
        return;
    const bool cutIn = turn == Turn::CutIn;
    if (cutIn) {
        ++port.m_cutIns;
        port.m_cutInOwner = QThread::currentThreadId();
    }
    // a queued exchange lets the hang-ups that wait go first; one started from a nested
    // event loop of the thread whose hang-up waits is refused, as that waits below it
    while ((!cutIn && port.m_cutIns.load() > 0) || !port.m_exchange.try_lock()) {
        if (port.m_abort || (!cutIn && port.m_cutInOwner.load() == QThread::currentThreadId())) {
            if (cutIn && --port.m_cutIns == 0)
                port.m_cutInOwner = nullptr;
            return;
        }
        port.pause(5);
    }
    if (cutIn) {
        if (--port.m_cutIns == 0)
            port.m_cutInOwner = nullptr;
    }
    port.m_exchangeOwner = QThread::currentThreadId();
    m_owned = true;
    {
        // what comes now is the answer to this exchange's command
        std::lock_guard l(port.m_bufferLock);
        port.m_inFlight = "AT";
    }
    // one command at a time: the final code of a command nobody waits for comes first,
    // and a port out of step is put back in step
    if (!cutIn) {
        port.waitForUnheeded();
        port.backInStep();
    }
}

TAtPort::ExchangeLock::~ExchangeLock()
{
    if (m_owned) {
        {
            std::lock_guard l(m_port.m_bufferLock);
            m_port.m_inFlight.clear();
        }
        m_port.m_exchangeOwner = nullptr;
        m_port.m_exchange.unlock();
    }
}

namespace {

// A hang-up's OK comes at once; a device that says nothing to it holds up the next
// command no longer than this.
constexpr int kUnheededWaitMax = 1000;

} // namespace

void TAtPort::backInStep()
{
    if (!m_outOfStep.exchange(false))
        return;
    clearBuffer();
    if (!writeCommand("AT\r"))
        return;
    // what came before its OK was the rest of what the device still owed
    const int r = poll(m_unheededWait.load(), 5, [this](QByteArray& b) {
        for (const QByteArray& line : b.split('\n')) {
            const QByteArray w = line.trimmed().toUpper();
            if (w == "OK" || w == "ERROR") {
                b.clear();
                return 1;
            }
        }
        // a hang-up goes first; the next exchange tries again
        return cutInWaiting() ? 0 : -1;
    });
    if (r == 0)
        m_outOfStep = true;
}

void TAtPort::waitForUnheeded()
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        {
            std::lock_guard l(m_bufferLock);
            if (m_unheeded == 0)
                return;
            if (m_abort || !m_link->isOpen() || t.elapsed() > std::min(m_unheededWait.load(), kUnheededWaitMax)) {
                // it never came: not to be taken for a later answer either way
                m_unheeded = 0;
                return;
            }
        }
        pause(5);
    }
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
    m_strayList = false;
    m_owedLists = 0;
    m_unheeded = 0;
    m_outOfStep = false;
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

bool isFinalWord(const QByteArray& w) { return w == "OK" || w == "ERROR" || w.startsWith("+CME ERROR"); }

bool isListLine(const QByteArray& w) { return w.startsWith("+CLCC:"); }

// Whether an unfinished line may still become a list line or a final code.
bool mayBecome(const QByteArray& start)
{
    for (const QByteArrayView whole : {QByteArrayView("+CLCC:"), QByteArrayView("OK"), QByteArrayView("ERROR"),
                                       QByteArrayView("+CME ERROR")})
        if (QByteArrayView(start).startsWith(whole) || whole.startsWith(start))
            return true;
    return false;
}

} // namespace

QByteArray TAtPort::commandInFlight() const
{
    std::lock_guard l(m_bufferLock);
    return m_inFlight;
}

bool TAtPort::writeCommand(const QByteArray& cmd, QString* error)
{
    QByteArray name = cmd.trimmed().toUpper();
    if (name.startsWith("ATD") || name.startsWith("AT+CALLOUT") || name.startsWith("AT^CRMD")) {
        name = "ATD";
    } else {
        for (const char c : {'=', '?', ';'})
            if (const qsizetype at = name.indexOf(c); at >= 0)
                name.truncate(at);
    }
    {
        std::lock_guard l(m_bufferLock);
        m_inFlight = name;
    }
    return write(cmd, error);
}

void TAtPort::questionGaveWay()
{
    std::lock_guard l(m_bufferLock);
    // its lines read so far go, and so does the rest of it as it comes
    QByteArray kept;
    bool begun = false;
    for (const QByteArray& line : m_buffer.split('\n')) {
        const QByteArray w = wordOf(line);
        if (isListLine(w) || w == "AT+CLCC") {
            begun = begun || isListLine(w);
            continue;
        }
        kept += line + '\n';
    }
    kept.chop(1);
    m_buffer = kept;
    m_strayList = m_strayList || begun;
    ++m_owedLists;
    m_inFlight.clear();
    m_outOfStep = true;
}

int TAtPort::owedLists() const
{
    std::lock_guard l(m_bufferLock);
    return m_owedLists;
}

void TAtPort::owedListsCame(int n)
{
    std::lock_guard l(m_bufferLock);
    m_owedLists = std::max(0, m_owedLists - n);
}

void TAtPort::expectUnheededAnswer(bool expect)
{
    std::lock_guard l(m_bufferLock);
    if (expect) {
        // nobody waits for this command's answer, though its writer holds the port
        m_inFlight.clear();
        ++m_unheeded;
    }
    else if (m_unheeded > 0)
        --m_unheeded;
}

bool TAtPort::skippingLateAnswer() const
{
    std::lock_guard l(m_bufferLock);
    return m_strayList || m_unheeded > 0;
}

bool TAtPort::dropLine(QByteArrayView line)
{
    const QByteArray w = wordOf(line);
    const bool final = isFinalWord(w);
    if (m_strayList) {
        // a list nobody waits for, up to its final code; a line the device says by
        // itself amid it goes on
        if (final) {
            m_strayList = false;
            if (m_owedLists > 0)
                --m_owedLists;
            return true;
        }
        return w.isEmpty() || isListLine(w);
    }
    // while a question that gave way may still be answered, a list of calls that comes
    // with no question about them out is that answer (a device that tells its calls by
    // itself has its lines read as the call's)
    if (isListLine(w) && m_inFlight != "AT+CLCC" && m_owedLists > 0) {
        m_strayList = true;
        return true;
    }
    if (final && m_inFlight.isEmpty()) {
        // the hang-up's answer, or the empty list of a question that gave way
        if (m_unheeded > 0) {
            --m_unheeded;
            return true;
        }
        if (w == "OK" && m_owedLists > 0) {
            --m_owedLists;
            return true;
        }
    }
    return false;
}

bool TAtPort::holdUnfinished(QByteArrayView rest) const
{
    return m_strayList || ((m_owedLists > 0 || m_unheeded > 0) && mayBecome(wordOf(rest)));
}

void TAtPort::receive(const QByteArray& bytes)
{
    {
        std::lock_guard l(m_bufferLock);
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
                // the rest of a line whose start went on already
                pass(part);
                m_passingLine = end < 0;
            } else if (end < 0) {
                // a line still coming: held while it may yet be one to drop
                if (holdUnfinished(part)) {
                    m_heldLine = part.toByteArray();
                } else {
                    pass(part);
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
