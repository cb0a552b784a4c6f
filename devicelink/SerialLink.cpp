#include "SerialLink.h"

#include "Report.h"

#include <QSerialPort>

#include <cerrno>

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

void TSerialLink::portError(int error)
{
    if (error != QSerialPort::ResourceError || !m_port->isOpen())
        return;
    // A read that found nothing after all (a terminal may say it has bytes, then have
    // none: EAGAIN) is no device gone. The port stopped listening at it; a read of its
    // buffer starts it listening again.
    if (m_port->errorString() == qt_error_string(EAGAIN)) {
        m_port->clearError();
        const QByteArray bytes = m_port->readAll();
        if (!bytes.isEmpty() && m_receiver)
            m_receiver(bytes);
        return;
    }
    // a device that went away: the port is closed, later writes report it
    const QString why = m_port->errorString();
    qCWarning(lcDevice).noquote() << "serial port" << m_port->portName() << "went away:" << why;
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
