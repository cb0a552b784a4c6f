#pragma once
// A serial port that talks AT commands: the port (on its own thread), the reply
// buffer every received byte goes into, and the means of an exchange: one at a
// time on the port, polling the buffer at fixed intervals until an answer or a
// time-out. Waits on the UI thread serve the message queue between polls, so the
// window stays responsive; waits on a worker thread sleep.
#include "SerialLink.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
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
    // Whether a command nobody waits for any more is still in flight (the hang-up, a
    // question whose exchange stopped waiting): its answer is dropped as it comes.
    bool skippingLateAnswer() const;
    // The command in flight, whose final code has not come yet ("AT+CLCC", "ATD" for
    // any dial command, "AT+CMGS", "AT" for the others), else the command whose answer
    // the exchange holding the port is still to read; "" when none: the lines until its
    // final code are its answer, however late they come.
    QByteArray commandInFlight() const;
    // How long a working device may take for any answer, on the program's clock
    // (Clock::monotonicMs). A command in flight longer is taken as the device gone
    // silent: the port is closed and the loss told as for a device pulled out.
    void setSilentLimit(int ms) { m_silentLimit = ms; }
    int silentLimit() const { return m_silentLimit.load(); }
    // The lines of a list of calls the device said by itself, with no command in
    // flight (each "+CLCC: ..." line, upper case), taken out of what is kept for them.
    QList<QByteArray> takeUnsolicitedLists();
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
    // A queued exchange starts once every command written before is over (its final
    // code came), so that an answer is never taken for a later command's; the hang-up
    // goes before every queued exchange. A hang-up (CutIn) does not wait for the command
    // in flight: its command goes out at once behind it, and its answer is nobody's.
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
        Turn m_turn;
        bool m_owned = false;
    };

    bool write(const QByteArray& bytes, QString* error = nullptr);
    // Writes a command whose answer the exchange that holds the port waits for: until
    // its final code comes, the lines that come are read against it (commandInFlight).
    // heeded false: nobody waits for its answer (the hang-up), which is dropped as it
    // comes. A command still in flight when its exchange ends is nobody's from then on.
    bool writeCommand(const QByteArray& cmd, QString* error = nullptr, bool heeded = true);
    // The in-flight record of a command written (for writeCommand, and for tests that
    // feed the port's lines without a device).
    void commandWritten(const QByteArray& cmd, bool heeded);
    // Writes a question whose answer (its echo, its information lines and its final
    // code) is kept apart from what the device says meanwhile, whenever it comes; the
    // exchange reads it with pollAnswer.
    bool writeQuestion(const QByteArray& cmd, QString* error = nullptr);
    // As poll, on the answer of the question in flight.
    template <typename Check>
    int pollAnswer(int limit, int every, Check check)
    {
        const qint64 start = clockMs();
        for (;;) {
            const int r = [&] {
                std::lock_guard l(m_bufferLock);
                return check(m_answer);
            }();
            if (r >= 0)
                return r;
            if (m_abort || !m_link->isOpen() || clockMs() - start > limit || checkSilent())
                return -1;
            pause(every);
        }
    }
    // Writes a message's text after the prompt of AT+CMGS: in flight until the final
    // code of the send.
    bool writeMessageText(const QByteArray& text, QString* error = nullptr);
    // Whether a hang-up waits to write: a queued exchange lets it go first.
    bool cutInWaiting() const { return m_cutIns.load() > 0; }
    // Waits until no command is in flight: true then; false when the device went silent
    // past the silent limit (told as lost) or the port closed.
    bool waitUntilIdle();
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
    // passed on the program's clock, or the port went away, or the device went silent
    // past the silent limit (-1). check runs on the buffer under its lock.
    template <typename Check>
    int poll(int limit, int every, Check check)
    {
        const qint64 start = clockMs();
        for (;;) {
            const int r = inspect(check);
            if (r >= 0)
                return r;
            if (m_abort || !m_link->isOpen() || clockMs() - start > limit || checkSilent())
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
    // One command written whose final code has not come.
    struct InFlight {
        QByteArray name;   // as commandInFlight tells it
        bool heeded = true; // an exchange waits for its answer
        bool apart = false; // its answer goes apart from the device's own lines
        qint64 writtenMs = 0;
    };
    static qint64 clockMs();
    // Records a command as in flight (written now), and writes it: false, and no longer
    // in flight, when it could not be written.
    void inFlightFrom(InFlight f);
    bool writeInFlight(InFlight f, const QByteArray& bytes, QString* error);
    // The line routing of receive (under m_bufferLock): whether a whole line (with its
    // line end) is dropped, and whether an unfinished one is held back until its end. A
    // line passed on in pieces (passed) is read against the command in flight only.
    bool dropLine(QByteArrayView line, bool passed = false);
    bool holdUnfinished(QByteArrayView rest) const;
    // Whether the command in flight longest has waited past the silent limit; the
    // device is then told as lost (once) and the port closed.
    bool checkSilent();

    std::unique_ptr<TSerialLink> m_link;
    int m_portNumber = 0;
    int m_baud = 0;
    mutable std::mutex m_bufferLock;
    QByteArray m_buffer;       // its last byte is the last one received
    quint64 m_received = 0;    // bytes received since the port was made
    // what the device says, line by line (under m_bufferLock)
    std::deque<InFlight> m_flight; // the commands in flight, oldest first
    QByteArray m_exchangeCommand;  // the last command the exchange holding the port waits for
    QByteArray m_answer;       // the answer of a question written with writeQuestion
    QList<QByteArray> m_unsolicitedLists; // list lines said with no command in flight
    QByteArray m_heldLine;     // an unfinished line that may be dropped
    bool m_passingLine = false; // the start of the line coming was passed on
    QByteArray m_passingText;  // what of it was passed on
    bool m_heardSinceOpen = false; // the device said anything since the port opened
    std::atomic<int> m_silentLimit{60000};
    std::mutex m_exchange;
    std::atomic<Qt::HANDLE> m_exchangeOwner{nullptr};
    std::atomic<int> m_cutIns{0};
    std::mutex m_writeLock;
};

} // namespace qv
