#pragma once
// The Bluetooth side of the link to the phone app behind one byte-stream interface:
// the local adapter, the paired devices, a device's services, an RFCOMM server that
// reports each connection with its peer address, and client connections. The
// program's implementation (BlueStackQt.cpp) is QtBluetooth, with the paired devices
// read from BlueZ over D-Bus (org.bluez.Device1 objects whose Paired is true), as
// QtBluetooth lists none; tests install a fake phone with setBlueStackMaker.
//
// Every call is made on the thread that made the stack (the UI thread); streams
// report on that thread.
#include "DialServices.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace qv::blue {

// One RFCOMM connection: bytes out, bytes in, its end.
class BlueStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The address of the device at the other end ("AA:BB:CC:DD:EE:FF").
    virtual QString peerAddress() const = 0;
    // Writes every byte; false with the reason when the connection cannot take them.
    virtual bool write(const QByteArray& bytes, QString* error) = 0;
    // The bytes received and not yet read.
    virtual QByteArray readAll() = 0;
    virtual void close() = 0;

signals:
    // Bytes arrived (readAll has them).
    void bytesArrived();
    // The connection broke or a read failed; the stream is then of no further use.
    void failed(const QString& error);
};

using PairedBlue = qv::devicelink::PairedBlue;

class BlueStack {
public:
    virtual ~BlueStack() = default;
    // A local adapter is present and powered; an error of the system gives false
    // with its text.
    virtual bool adapterPresent(QString* error) = 0;
    virtual QString localName() = 0;
    virtual QString localAddress() = 0;
    // The devices paired with this computer.
    virtual QList<PairedBlue> pairedDevices() = 0;
    // The service identifiers a device lists ("{XXXXXXXX-...}", upper case).
    virtual QStringList services(const QString& address) = 0;

    // The RFCOMM server for the service; each connection goes to the handler, which
    // owns it. secure asks the stack for an authenticated, encrypted link.
    using Incoming = std::function<void(std::unique_ptr<BlueStream>)>;
    virtual bool listen(const QString& serviceId, const QString& serviceName, bool secure, Incoming incoming,
                        QString* error) = 0;
    virtual void stopListening() = 0;
    virtual bool listening() const = 0;
    // A client connection to the service on the device, waited for (serving events)
    // up to timeoutMs; nullptr with the reason when none came.
    virtual std::unique_ptr<BlueStream> connectTo(const QString& address, const QString& serviceId, bool secure,
                                                  int timeoutMs, QString* error) = 0;
};

// The stack the link uses: QtBluetooth, or what a test installed (an empty maker
// goes back to QtBluetooth).
using BlueStackMaker = std::function<std::unique_ptr<BlueStack>()>;
void setBlueStackMaker(BlueStackMaker maker);
std::unique_ptr<BlueStack> makeBlueStack();
// The QtBluetooth stack, whatever is installed.
std::unique_ptr<BlueStack> makeQtBlueStack();

} // namespace qv::blue
