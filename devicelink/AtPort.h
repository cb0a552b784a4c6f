#pragma once
// A serial port that talks AT commands: the port (on its own thread), the reply
// buffer every received byte goes into, and the means of an exchange: one at a
// time on the port, polling the buffer at fixed intervals until an answer or a
// time-out. Waits on the UI thread serve the message queue between polls, so the
// window stays responsive; waits on a worker thread sleep.
#include "SerialLink.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace qv {

class TAtPort : public QObject {
    Q_OBJECT
public:
    explicit TAtPort(QObject* parent = nullptr);
    ~TAtPort() override;

    // The port of the settings: its number (0 = none) and baud rate.
    void setPort(int portNumber, int baud);
    int portNumber() const { return m_portNumber; }
    int baudRate() const { return m_baud; }
    // Opens the device of the port number (ComPorts.ini); false with the reason
    // (empty when the number has no device).
    bool openPort(QString* error = nullptr);
    void closePort();
    bool isPortOpen() const { return m_link->isOpen(); }
    QString device() const { return m_link->device(); }

    // The reply buffer; with readUpTo, the mark just past its last byte, which tells
    // dropUnsolicited and clearRead what the reader has seen. The port's thread goes
    // on appending while the reader works on what it read.
    QByteArray buffer(quint64* readUpTo = nullptr) const;
    void clearBuffer();
    // Takes what the device said by itself (a call's lines) out of what was read up
    // to the mark: all of it when no exchange of another thread waits on the buffer,
    // else only the whole lines unsolicited names, so that the device's answer stays
    // for that exchange. A line still coming at the end of what was read stays with
    // the line end before it, and so does all that arrived after the mark: the
    // reader has not seen it yet.
    void dropUnsolicited(const std::function<bool(QByteArrayView line)>& unsolicited,
                         quint64 readUpTo = ~quint64(0));
    // Clears what was read up to the mark; what arrived after it stays.
    void clearRead(quint64 readUpTo);
    // Whether an exchange (of any thread) holds the port: what arrives now is
    // likely its answer.
    bool exchangeRunning() const { return m_exchangeOwner.load() != nullptr; }
    // Appends bytes as the port does (the port's thread calls it).
    void receive(const QByteArray& bytes);

    // Ends every wait at once (the exchange fails) and refuses new exchanges; for
    // the end of the program.
    void abort();
    bool aborted() const { return m_abort; }

signals:
    // Bytes arrived on the port and are in the buffer (emitted on the port's thread).
    void bytesArrived();

protected:
    // Holds the port for one exchange. An exchange on another thread is waited
    // for; one started again on the same thread while it waits (from a nested
    // event loop) is refused, as it would clear the buffer under the waiting one.
    class ExchangeLock {
    public:
        explicit ExchangeLock(TAtPort& port);
        ~ExchangeLock();
        explicit operator bool() const { return m_owned; }
        ExchangeLock(const ExchangeLock&) = delete;
        ExchangeLock& operator=(const ExchangeLock&) = delete;

    private:
        TAtPort& m_port;
        bool m_owned = false;
    };

    bool write(const QByteArray& bytes, QString* error = nullptr);
    // Waits ms: serving the message queue on the UI thread, sleeping elsewhere.
    void pause(int ms);
    bool onUiThread() const;

    // Runs f on the buffer under its lock (f may clear it).
    template <typename F>
    auto inspect(F f)
    {
        std::lock_guard l(m_bufferLock);
        return f(m_buffer);
    }
    // Polls every `every` ms until check gives 1 or 0, or more than limit ms have
    // passed (-1). check runs on the buffer under its lock.
    template <typename Check>
    int poll(int limit, int every, Check check)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const int r = inspect(check);
            if (r >= 0)
                return r;
            if (m_abort || t.elapsed() > limit)
                return -1;
            pause(every);
        }
    }
    // Clears the buffer, writes cmd and polls for "OK" (1, buffer cleared) or
    // "ERROR" (0, buffer cleared); -1 after limit ms with the buffer kept, or at
    // once when the port cannot be written.
    int okExchange(const QByteArray& cmd, int limit, int every);

    std::atomic<bool> m_abort{false};

private:
    std::unique_ptr<TSerialLink> m_link;
    int m_portNumber = 0;
    int m_baud = 0;
    mutable std::mutex m_bufferLock;
    QByteArray m_buffer;       // its last byte is the last one received
    quint64 m_received = 0;    // bytes received since the port was made
    std::mutex m_exchange;
    std::atomic<Qt::HANDLE> m_exchangeOwner{nullptr};
};

} // namespace qv
