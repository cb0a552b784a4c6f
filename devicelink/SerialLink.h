#pragma once
// A serial port on a thread of its own. Received bytes are handed to the receiver
// on that thread as they arrive, so they are collected while the UI thread or a
// worker waits for them; open, close and write may be called from any thread and
// return when done. A port that cannot be opened, or that disappears (a USB modem
// pulled out), is reported through the result and isOpen(), never by a crash; a
// port that disappears while open is also told to the lost handler (on the port's
// thread) with the system's reason.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

class QSerialPort;

namespace qv {

class TSerialLink : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QByteArray&)>;
    using LostHandler = std::function<void(const QString& why)>;
    explicit TSerialLink(Receiver receiver, LostHandler lost = {}, QObject* parent = nullptr);
    ~TSerialLink() override;

    // Opens the device at baud, 8 data bits, no parity, 1 stop bit, no flow
    // control; an open port is closed first. False with the reason on failure.
    bool open(const QString& device, int baud, QString* error = nullptr);
    void close();
    bool isOpen() const { return m_open; }
    QString device() const;
    // Writes all bytes; false with the reason when the port is closed or fails.
    bool write(const QByteArray& bytes, QString* error = nullptr);

private:
    template <typename F> void onPortThread(F&& f);
    void portError(int error);
    bool flushAll(); // on the port's thread

    Receiver m_receiver;
    LostHandler m_lost;
    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread
    QSerialPort* m_port = nullptr; // created and used on m_thread only
    std::atomic<bool> m_open{false};
    mutable std::mutex m_deviceLock;
    QString m_device;
};

} // namespace qv
