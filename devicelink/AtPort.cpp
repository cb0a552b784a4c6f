#include "AtPort.h"

#include "AtReply.h"
#include "ComPortMap.h"
#include "EventWait.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <thread>

namespace qv {

TAtPort::ExchangeLock::ExchangeLock(TAtPort& port) : m_port(port)
{
    if (port.m_abort || port.m_exchangeOwner.load() == QThread::currentThreadId())
        return;
    while (!port.m_exchange.try_lock()) {
        if (port.m_abort)
            return;
        port.pause(5);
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
    : QObject(parent), m_link(std::make_unique<TSerialLink>([this](const QByteArray& bytes) { receive(bytes); }))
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

void TAtPort::closePort() { m_link->close(); }

QByteArray TAtPort::buffer() const
{
    std::lock_guard l(m_bufferLock);
    return m_buffer;
}

void TAtPort::clearBuffer()
{
    std::lock_guard l(m_bufferLock);
    m_buffer.clear();
}

void TAtPort::dropUnsolicited(const std::function<bool(QByteArrayView line)>& unsolicited)
{
    const Qt::HANDLE owner = m_exchangeOwner.load();
    std::lock_guard l(m_bufferLock);
    if (!owner || owner == QThread::currentThreadId()) {
        m_buffer.clear();
        return;
    }
    QByteArray kept;
    qsizetype from = 0;
    while (from < m_buffer.size()) {
        const qsizetype end = m_buffer.indexOf('\n', from);
        if (end < 0) {
            kept += QByteArrayView(m_buffer).sliced(from); // a line still coming, or a prompt
            break;
        }
        const QByteArrayView line = QByteArrayView(m_buffer).sliced(from, end + 1 - from);
        if (!unsolicited(line.trimmed()))
            kept += line;
        from = end + 1;
    }
    m_buffer = kept;
}

void TAtPort::receive(const QByteArray& bytes)
{
    {
        std::lock_guard l(m_bufferLock);
        m_buffer.append(bytes);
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
