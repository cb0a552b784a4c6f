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
    // Whether an answer nobody waits for is being dropped as it comes: the rest of a
    // list of calls, or the final code of a hang-up.
    bool skippingLateAnswer() const;
    // The command whose answer an exchange waits for ("AT+CLCC", "ATD" for any dial
    // command, "AT" for the others, "" when none): the lines until its final code are
    // its answer.
    QByteArray commandInFlight() const;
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
    // A queued exchange waits first for the final code of a command nobody waits for
    // (the hang-up), and after a question that gave way or ran out of time puts the
    // port back in step ("AT" answered OK) before its own command.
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
    // Writes a command whose answer the exchange that holds the port waits for: until
    // the exchange ends, the lines that come are read against it (commandInFlight).
    bool writeCommand(const QByteArray& cmd, QString* error = nullptr);
    // Whether an exchange that cuts in waits for the port: a question that gives way
    // ends its wait.
    bool cutInWaiting() const { return m_cutIns.load() > 0; }
    // A question about the calls gave way (or ran out of time) before its final code:
    // its answer may still come. The lines of it already read are taken out of the
    // buffer; the rest of it is dropped as it comes, and so is a list of calls that comes
    // later while no question about the calls is out: it answers nothing asked now.
    void questionGaveWay();
    // How many answers of questions that gave way may still come.
    int owedLists() const;
    // Of the answers that came while a question about the calls was out, all but the
    // last were owed to questions that gave way: they are counted off.
    void owedListsCame(int n);
    // A command written whose answer nobody waits for (the hang-up that cut in): its final
    // code is dropped when it comes while no exchange waits, and the next exchange that
    // queues waits for it first (up to unheededWait ms), so that it is never taken for the
    // answer to that exchange's command. Told before the write; a failed write takes it back.
    void expectUnheededAnswer(bool expect = true);
    void setUnheededWait(int ms) { m_unheededWait = ms; }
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
    // The line routing of receive (under m_bufferLock): whether a whole line (with its
    // line end) is dropped, and whether an unfinished one is held back until its end.
    bool dropLine(QByteArrayView line);
    bool holdUnfinished(QByteArrayView rest) const;
    void waitForUnheeded();
    // After a question that gave way or ran out of time: "AT" and its OK before the
    // next command, so that what the device still owed comes before that command.
    void backInStep();

    std::unique_ptr<TSerialLink> m_link;
    int m_portNumber = 0;
    int m_baud = 0;
    mutable std::mutex m_bufferLock;
    QByteArray m_buffer;       // its last byte is the last one received
    quint64 m_received = 0;    // bytes received since the port was made
    // what the device says, line by line (under m_bufferLock)
    QByteArray m_inFlight;     // the command an exchange waits for
    QByteArray m_heldLine;     // an unfinished line that may be dropped
    bool m_passingLine = false; // the start of the line coming was passed on
    bool m_strayList = false;  // inside a list of calls nobody waits for: dropped up to its final code
    int m_owedLists = 0;       // answers of questions about the calls that gave way
    int m_unheeded = 0;        // final codes of commands nobody waits for
    std::atomic<int> m_unheededWait{1000};
    std::atomic<bool> m_outOfStep{false}; // a question gave way or ran out of time
    std::mutex m_exchange;
    std::atomic<Qt::HANDLE> m_exchangeOwner{nullptr};
    std::atomic<int> m_cutIns{0};
    std::atomic<Qt::HANDLE> m_cutInOwner{nullptr}; // the thread of a waiting hang-up
};

} // namespace qv
