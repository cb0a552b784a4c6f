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
    // Whether the lines of a question that gave way are still being dropped.
    bool skippingLateAnswer() const;
    // Appends bytes as the port does (the port's thread calls it).
    void receive(const QByteArray& bytes);

    // Ends every wait at once (the exchange fails) and refuses new exchanges; for
    // the end of the program.
    void abort();
    bool aborted() const { return m_abort; }

signals:
    // Bytes arrived on the port and are in the buffer (emitted on the port's thread).
    void bytesArrived();
    // The open port went away (a USB device pulled out), with the system's reason
    // (emitted on the port's thread); the port is closed.
    void portLost(const QString& why);

protected:
    // Holds the port for one exchange. An exchange on another thread is waited
    // for; one started again on the same thread while it waits (from a nested
    // event loop) is refused, as it would clear the buffer under the waiting one.
    // A hang-up cuts in: the exchange that holds the port and gives way
    // (givesWay) ends its wait at once, and the hang-up goes before any other waiting.
    enum class Turn { Queue, CutIn };
    class ExchangeLock {
    public:
        explicit ExchangeLock(TAtPort& port, Turn turn = Turn::Queue);
        ~ExchangeLock();
        explicit operator bool() const { return m_owned; }
        ExchangeLock(const ExchangeLock&) = delete;
        ExchangeLock& operator=(const ExchangeLock&) = delete;

    private:
        TAtPort& m_port;
        bool m_owned = false;
    };

    bool write(const QByteArray& bytes, QString* error = nullptr);
    // Whether an exchange that cuts in waits for the port: a question that gives way
    // ends its wait.
    bool cutInWaiting() const { return m_cutIns.load() > 0; }
    // The answer to a question that gave way may still come: its lines (answerLine)
    // are dropped as they arrive, up to and with its final "OK" or "ERROR"; the next
    // exchange that queues for the port, and a close of the port, stop looking for it.
    void skipLateAnswer(std::function<bool(QByteArrayView line)> answerLine);
    // A command is about to be written whose answer nobody waits for (the hang-up that
    // cut in): while a late answer is being dropped, one more final "OK" or "ERROR" is to
    // come before it ends, whichever of the two the device says first. Told before the
    // write, as the answer may come at once; a write that failed takes it back (false).
    void expectUnheededAnswer(bool expect = true);
    // How many answers of questions that gave way were still to come when the next
    // exchange queued and the drop ended (they may yet come, held by the device); the
    // count goes to the caller, the next question about the calls, which drops as many
    // whole answers before it reads its own.
    int takeStaleAnswers();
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
    // passed, or the port went away (-1). check runs on the buffer under its lock.
    template <typename Check>
    int poll(int limit, int every, Check check)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const int r = inspect(check);
            if (r >= 0)
                return r;
            if (m_abort || !m_link->isOpen() || t.elapsed() > limit)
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
    // Stops dropping a late answer; a line of it still coming goes into the buffer.
    // owedStays: what it still owed is counted as stale answers (a queued exchange),
    // else forgotten (a closed port).
    void endLateAnswer(bool owedStays);

    std::unique_ptr<TSerialLink> m_link;
    int m_portNumber = 0;
    int m_baud = 0;
    mutable std::mutex m_bufferLock;
    QByteArray m_buffer;       // its last byte is the last one received
    quint64 m_received = 0;    // bytes received since the port was made
    // the late answer being dropped (under m_bufferLock): its test, and a line still coming
    std::function<bool(QByteArrayView line)> m_lateAnswer;
    QByteArray m_lateLine;
    int m_lateFinals = 0; // the final codes still to come before the late answer ends
    int m_staleAnswers = 0; // what a drop ended by a queued exchange still owed
    std::mutex m_exchange;
    std::atomic<Qt::HANDLE> m_exchangeOwner{nullptr};
    std::atomic<int> m_cutIns{0};
    std::atomic<Qt::HANDLE> m_cutInOwner{nullptr}; // the thread of a waiting hang-up
};

} // namespace qv
