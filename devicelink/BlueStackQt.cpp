// The program's Bluetooth stack: QtBluetooth for the adapter, the RFCOMM server and
// the client connections; BlueZ over D-Bus for the paired devices and their
// services, which QtBluetooth does not list.
#include "BlueStream.h"

#include <QBluetoothAddress>
#include <QBluetoothLocalDevice>
#include <QBluetoothServer>
#include <QBluetoothServiceInfo>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>

using namespace Qt::StringLiterals;

using BlueZInterfaces = QMap<QString, QVariantMap>;
using BlueZObjects = QMap<QDBusObjectPath, BlueZInterfaces>;
// The aliases are needed here: a macro would split QMap<QString, QVariantMap> at its comma. The
// declarations stand outside the namespaces because they specialise a global Qt template.
Q_DECLARE_METATYPE(BlueZInterfaces)
Q_DECLARE_METATYPE(BlueZObjects)

namespace qv::blue {

namespace {

// A local static is built on first use, so a maker can be installed whatever the order in which
// other statics are set up.
BlueStackMaker& maker()
{
    static BlueStackMaker m;
    return m;
}

// Shared by listen and connectTo, so server and client ask for the same protection for the same
// flag.
QBluetooth::SecurityFlags securityOf(bool secure)
{
    return secure ? QBluetooth::SecurityFlags(QBluetooth::Security::Authentication) |
                        QBluetooth::Security::Encryption
                  : QBluetooth::SecurityFlags(QBluetooth::Security::NoSecurity);
}

// The objects BlueZ manages: "/org/bluez/hciN/dev_..." with their interfaces.
BlueZObjects bluezObjects()
{
    // QtDBus can only unpack the nested maps of the reply once both types are registered; without
    // this the reply would come back invalid. Registering again on later calls does no harm.
    qDBusRegisterMetaType<BlueZInterfaces>();
    qDBusRegisterMetaType<BlueZObjects>();
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.bluez"_s, u"/"_s, u"org.freedesktop.DBus.ObjectManager"_s,
                                                       u"GetManagedObjects"_s);
    // Blocks the calling thread for up to 5 s. A failed call gives an empty map, so to the callers
    // an unreachable BlueZ looks the same as no devices.
    const QDBusReply<BlueZObjects> reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    return reply.isValid() ? reply.value() : BlueZObjects{};
}

class QtBlueStream : public BlueStream {
public:
    // Takes over the socket by becoming its parent, and passes its signals on as the stream's own.
    // An error and a disconnect both come out as failed, so a receiver must cope with getting it
    // more than once for one connection.
    explicit QtBlueStream(QBluetoothSocket* socket) : m_socket(socket)
    {
        m_socket->setParent(this);
        connect(m_socket, &QBluetoothSocket::readyRead, this, &BlueStream::bytesArrived);
        connect(m_socket, &QBluetoothSocket::errorOccurred, this,
                [this](QBluetoothSocket::SocketError) { emit failed(m_socket->errorString()); });
        connect(m_socket, &QBluetoothSocket::disconnected, this, [this] { emit failed(u"disconnected"_s); });
    }
    // The socket is still alive here, as QObject deletes its children only after this body. abort
    // drops the connection without waiting for unsent bytes.
    ~QtBlueStream() override { m_socket->abort(); }
    QString peerAddress() const override { return m_socket->peerAddress().toString(); }
    // A partial write counts as a failure and is not continued. True means the socket took all the
    // bytes, not that the phone has received them.
    bool write(const QByteArray& bytes, QString* error) override
    {
        if (m_socket->state() != QBluetoothSocket::SocketState::ConnectedState ||
            m_socket->write(bytes) != bytes.size()) {
            if (error)
                *error = m_socket->errorString();
            return false;
        }
        return true;
    }
    QByteArray readAll() override { return m_socket->readAll(); }
    void close() override { m_socket->abort(); }

private:
    QBluetoothSocket* m_socket;
};

class QtBlueStack : public BlueStack {
public:
    // Only an invalid default adapter fills in the error text. No adapter, or one that is powered
    // off, gives false and leaves error untouched.
    bool adapterPresent(QString* error) override
    {
        if (QBluetoothLocalDevice::allDevices().isEmpty())
            return false;
        QBluetoothLocalDevice local;
        if (!local.isValid()) {
            if (error)
                *error = u"no valid adapter"_s;
            return false;
        }
        return local.hostMode() != QBluetoothLocalDevice::HostPoweredOff;
    }
    QString localName() override { return QBluetoothLocalDevice().name(); }
    QString localAddress() override { return QBluetoothLocalDevice().address().toString(); }
    QList<PairedBlue> pairedDevices() override
    {
        QList<PairedBlue> out;
        const BlueZObjects objects = bluezObjects();
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            const auto device = it.value().constFind(u"org.bluez.Device1"_s);
            if (device == it.value().cend() || !device->value(u"Paired"_s).toBool())
                continue;
            // Alias stands in when BlueZ has no Name for the device.
            const QString name = device->value(u"Name"_s, device->value(u"Alias"_s)).toString();
            out << PairedBlue{name, device->value(u"Address"_s).toString().toUpper()};
        }
        return out;
    }
    // Works for a device that is not paired too, since only the address is compared, in any case.
    // An identifier such as 00001101-0000-1000-8000-00805f9b34fb comes out in braces and upper
    // case. A device known to two adapters has two objects, and the identifiers of both are added.
    QStringList services(const QString& address) override
    {
        QStringList out;
        const BlueZObjects objects = bluezObjects();
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            const auto device = it.value().constFind(u"org.bluez.Device1"_s);
            if (device == it.value().cend() ||
                device->value(u"Address"_s).toString().compare(address, Qt::CaseInsensitive) != 0)
                continue;
            for (const QString& id : device->value(u"UUIDs"_s).toStringList())
                out << u"{"_s + id.toUpper() + u"}"_s;
        }
        return out;
    }
    // The server has to listen before the service is described, because the record carries the
    // channel the server was given. Each failure drops the server again, so listening() does not
    // report a half-made one.
    bool listen(const QString& serviceId, const QString& serviceName, bool secure, Incoming incoming,
                QString* error) override
    {
        // A second listen replaces the first, with its server and its service record.
        stopListening();
        QBluetoothLocalDevice local;
        m_server = std::make_unique<QBluetoothServer>(QBluetoothServiceInfo::RfcommProtocol);
        m_server->setSecurityFlags(securityOf(secure));
        // The server is also the context object, so the handler and its copy of incoming go away
        // with it.
        QObject::connect(m_server.get(), &QBluetoothServer::newConnection, m_server.get(),
                         [server = m_server.get(), incoming] {
                             // Emptied in a loop, since several connections may be waiting by the
                             // time the signal is handled. Qt leaves deleting these sockets to the
                             // caller, which the stream now does.
                             while (QBluetoothSocket* s = server->nextPendingConnection())
                                 incoming(std::make_unique<QtBlueStream>(s));
                         });
        if (!m_server->listen(local.address())) {
            if (error)
                *error = u"RFCOMM server error "_s + QString::number(static_cast<int>(m_server->error()));
            m_server.reset();
            return false;
        }
        const QBluetoothUuid uuid{QUuid::fromString(serviceId)};
        QBluetoothServiceInfo::Sequence classIds;
        classIds << QVariant::fromValue(uuid);
        m_info.setAttribute(QBluetoothServiceInfo::ServiceClassIds, classIds);
        m_info.setAttribute(QBluetoothServiceInfo::ServiceName, serviceName);
        m_info.setServiceUuid(uuid);
        // Membership of the public browse group is what lets a phone find the service when it
        // browses this computer.
        QBluetoothServiceInfo::Sequence browse;
        browse << QVariant::fromValue(QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::PublicBrowseGroup));
        m_info.setAttribute(QBluetoothServiceInfo::BrowseGroupList, browse);
        // One inner sequence per protocol layer, lowest first: L2CAP, then RFCOMM with its
        // channel. The channel must be an 8-bit value, hence the quint8. protocol is copied into
        // the list, so it can be cleared and used again.
        QBluetoothServiceInfo::Sequence protocols, protocol;
        protocol << QVariant::fromValue(QBluetoothUuid(QBluetoothUuid::ProtocolUuid::L2cap));
        protocols.append(QVariant::fromValue(protocol));
        protocol.clear();
        protocol << QVariant::fromValue(QBluetoothUuid(QBluetoothUuid::ProtocolUuid::Rfcomm))
                 << QVariant::fromValue(quint8(m_server->serverPort()));
        protocols.append(QVariant::fromValue(protocol));
        m_info.setAttribute(QBluetoothServiceInfo::ProtocolDescriptorList, protocols);
        if (!m_info.registerService(local.address())) {
            if (error)
                *error = u"service registration failed"_s;
            m_server.reset();
            return false;
        }
        return true;
    }
    void stopListening() override
    {
        // The record goes first, so that it does not advertise a channel nobody listens on.
        if (m_info.isRegistered())
            m_info.unregisterService();
        m_server.reset();
    }
    bool listening() const override { return m_server && m_server->isListening(); }
    // Waits in a nested event loop, so other events, including user input, are handled before this
    // returns; callers must expect their state to have changed by then.
    std::unique_ptr<BlueStream> connectTo(const QString& address, const QString& serviceId, bool secure,
                                          int timeoutMs, QString* error) override
    {
        auto* socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol);
        socket->setPreferredSecurityFlags(securityOf(secure));
        // Wrapped at once so that each way out deletes the socket. Nobody holds the stream yet, so
        // a failed signal during the wait reaches no receiver.
        auto stream = std::make_unique<QtBlueStream>(socket);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QBluetoothSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QBluetoothSocket::errorOccurred, &loop, &QEventLoop::quit);
        socket->connectToService(QBluetoothAddress(address), QBluetoothUuid{QUuid::fromString(serviceId)});
        timer.start(timeoutMs);
        // An attempt can fail inside connectToService already. The quit from that would come
        // before exec and be lost, and the loop would then sit out the whole timeout.
        if (socket->state() != QBluetoothSocket::SocketState::ConnectedState &&
            socket->error() == QBluetoothSocket::SocketError::NoSocketError)
            loop.exec();
        // The state decides, not the signal that ended the loop, so timeout and error take the
        // same path.
        if (socket->state() != QBluetoothSocket::SocketState::ConnectedState) {
            if (error)
                *error = socket->errorString();
            return nullptr;
        }
        return stream;
    }

private:
    std::unique_ptr<QBluetoothServer> m_server;
    QBluetoothServiceInfo m_info;
};

} // namespace

void setBlueStackMaker(BlueStackMaker m) { maker() = std::move(m); }

// Builds a new stack on each call; the maker is looked up at that moment, so installing one does
// not change stacks already made.
std::unique_ptr<BlueStack> makeBlueStack() { return maker() ? maker()() : makeQtBlueStack(); }

std::unique_ptr<BlueStack> makeQtBlueStack() { return std::make_unique<QtBlueStack>(); }

} // namespace qv::blue
