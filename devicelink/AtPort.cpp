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
    } else {
        port.endLateAnswer(true);
    }
    port.m_exchangeOwner = QThread::currentThreadId();
    m_owned = true;
}

TAtPort::ExchangeLock::~ExchangeLock()
{
    if (m_owned) {
        m_port.m_exchangeOwner = nullptr;
        m_port.m_exchange.unlock();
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
    endLateAnswer(false);
}

void TAtPort::endLateAnswer(bool owedStays)
{
    std::lock_guard l(m_bufferLock);
    if (!owedStays)
        m_staleAnswers = 0;
    else if (m_lateAnswer)
        m_staleAnswers = m_lateFinals;
    m_lateAnswer = nullptr;
    m_buffer.append(m_lateLine);
    m_received += quint64(m_lateLine.size());
    m_lateLine.clear();
    m_lateFinals = 0;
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

void TAtPort::skipLateAnswer(std::function<bool(QByteArrayView line)> answerLine)
{
    std::lock_guard l(m_bufferLock);
    m_lateAnswer = std::move(answerLine);
    m_lateLine.clear();
    m_lateFinals = 1;
}

void TAtPort::expectUnheededAnswer(bool expect)
{
    std::lock_guard l(m_bufferLock);
    if (!m_lateAnswer)
        return;
    if (expect)
        ++m_lateFinals;
    else if (m_lateFinals > 1)
        --m_lateFinals;
}

int TAtPort::takeStaleAnswers()
{
    std::lock_guard l(m_bufferLock);
    return std::exchange(m_staleAnswers, 0);
}

bool TAtPort::skippingLateAnswer() const
{
    std::lock_guard l(m_bufferLock);
    return m_lateAnswer != nullptr;
}

void TAtPort::receive(const QByteArray& bytes)
{
    {
        std::lock_guard l(m_bufferLock);
        if (!m_lateAnswer) {
            m_buffer.append(bytes);
            m_received += quint64(bytes.size());
        } else {
            // whole lines of the late answer are dropped; the others go on into the buffer
            m_lateLine += bytes;
            qsizetype from = 0;
            while (m_lateAnswer) {
                const qsizetype end = m_lateLine.indexOf('\n', from);
                if (end < 0)
                    break;
                const QByteArrayView line = QByteArrayView(m_lateLine).sliced(from, end + 1 - from);
                const QByteArray word = line.trimmed().toByteArray().toUpper();
                if (word == "OK" || word == "ERROR") {
                    // the answer's end, or that of the command that cut in: the device may
                    // say either first
                    if (--m_lateFinals <= 0)
                        m_lateAnswer = nullptr;
                } else if (word.isEmpty() || !m_lateAnswer(line.trimmed())) {
                    m_buffer.append(line);
                    m_received += quint64(line.size());
                }
                from = end + 1;
            }
            m_lateLine.remove(0, from);
            if (!m_lateAnswer) {
                m_buffer.append(m_lateLine);
                m_received += quint64(m_lateLine.size());
                m_lateLine.clear();
            }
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
    if (!write(cmd))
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
