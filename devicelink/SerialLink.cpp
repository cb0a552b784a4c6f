#include "SerialLink.h"

#include "Report.h"

#include <QSerialPort>

#include <cerrno>
#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace qv {

TSerialLink::TSerialLink(Receiver receiver, LostHandler lost, QObject* parent)
    : QObject(parent), m_receiver(std::move(receiver)), m_lost(std::move(lost))
{
    m_thread.setObjectName(QStringLiteral("serial port"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
    onPortThread([this] {
        m_port = new QSerialPort(m_context);
        connect(m_port, &QSerialPort::readyRead, m_context, [this] {
            const QByteArray bytes = m_port->readAll();
            if (!bytes.isEmpty() && m_receiver)
                m_receiver(bytes);
        });
        connect(m_port, &QSerialPort::errorOccurred, m_context,
                [this](QSerialPort::SerialPortError e) { portError(static_cast<int>(e)); });
    });
}

TSerialLink::~TSerialLink()
{
    close();
    m_thread.quit();
    m_thread.wait();
}

template <typename F> void TSerialLink::onPortThread(F&& f)
{
    if (QThread::currentThread() == &m_thread)
        f();
    else
        QMetaObject::invokeMethod(m_context, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// Whether the terminal hung up: a USB device pulled out, or the far end of a pseudo
// terminal closed. Its reads then return nothing and set no error of their own, so the
// error the port reports is whatever the thread's last failed call left (EAGAIN, EIO,
// or none at all) and tells nothing; the terminal's own state does.
static bool hungUp(QSerialPort* port)
{
#ifdef Q_OS_UNIX
    pollfd p{static_cast<int>(port->handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return port->error() == QSerialPort::ResourceError;
#endif
}

void TSerialLink::portError(int error)
{
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !m_port->isOpen())
        return;
    if (!hungUp(m_port)) {
        // A read that found nothing after all (a terminal may say it has bytes, then have
        // none) is no device gone. The port may have stopped listening at it; a read of
        // its buffer starts it listening again.
        m_port->clearError();
        const QByteArray bytes = m_port->readAll();
        if (!bytes.isEmpty() && m_receiver)
            m_receiver(bytes);
        return;
    }
    // A device that went away: the port is closed, later writes report it. The reason
    // is what a write to a hung-up terminal says, not the error left over from before.
    const QString why = qt_error_string(EIO);
    qCWarning(lcDevice).noquote() << "serial port" << m_port->portName() << "hung up; reported as"
                                  << m_port->errorString();
    m_port->close();
    m_open = false;
    if (m_lost)
        m_lost(why);
}

bool TSerialLink::open(const QString& device, int baud, QString* error)
{
    bool ok = false;
    QString why;
    onPortThread([&] {
        if (m_port->isOpen())
            m_port->close();
        m_open = false;
        if (device.isEmpty()) {
            why = QStringLiteral("no device");
            return;
        }
        m_port->setPortName(device);
        m_port->setBaudRate(baud > 0 ? baud : 9600);
        m_port->setDataBits(QSerialPort::Data8);
        m_port->setParity(QSerialPort::NoParity);
        m_port->setStopBits(QSerialPort::OneStop);
        m_port->setFlowControl(QSerialPort::NoFlowControl);
        ok = m_port->open(QIODevice::ReadWrite);
        if (!ok) {
            why = m_port->errorString();
            qCWarning(lcDevice).noquote() << "serial port" << device << "does not open:" << why;
            m_port->clearError();
            return;
        }
        m_port->clear();
        m_open = true;
    });
    {
        std::lock_guard l(m_deviceLock);
        m_device = ok ? device : QString();
    }
    if (error)
        *error = why;
    return ok;
}

void TSerialLink::close()
{
    onPortThread([&] {
        if (m_port && m_port->isOpen())
            m_port->close();
        m_open = false;
    });
}

QString TSerialLink::device() const
{
    std::lock_guard l(m_deviceLock);
    return m_device;
}

bool TSerialLink::flushAll()
{
    while (m_port->bytesToWrite() > 0)
        if (!m_port->waitForBytesWritten(2000))
            return false;
    return true;
}

bool TSerialLink::write(const QByteArray& bytes, QString* error)
{
    bool ok = false;
    QString why;
    onPortThread([&] {
        if (!m_port->isOpen()) {
            why = QStringLiteral("port closed");
            return;
        }
        if (m_port->write(bytes) != bytes.size() || !flushAll()) {
            why = m_port->errorString();
            qCWarning(lcDevice).noquote() << "serial port" << m_port->portName() << "write failed:" << why;
            return;
        }
        ok = true;
    });
    if (error)
        *error = why;
    return ok;
}

} // namespace qv
