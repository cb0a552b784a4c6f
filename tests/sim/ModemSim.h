#pragma once
// A GSM modem on a pseudo-terminal, for the tests and for trying the program
// without a device. The program opens devicePath() as it opens a serial port;
// the simulator answers the AT commands of the device link, records what it
// received, and can be told to stay silent, answer ERROR or +CMS ERROR, answer
// slowly or in pieces, and ring with a caller's number. It also stands in for
// an FSK caller-ID modem (AT, AT+VCID=1, AT#CID=1 ...).
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace qvsim {

struct ModemBehaviour {
    bool silent = false;              // answers nothing at all
    bool echo = false;                // echoes every byte it receives, as modems do after ATE1
    QByteArray manufacturer = "QUORVIA-SIM";
    QByteArray centre = "+8613800100500"; // the SMS centre on the SIM ("" = none)
    QByteArray centreRaw;             // when set, the text between the quotes of +CSCA: as it is
    bool pduMode = true;              // AT+CMGF=0 accepted
    // Command names ("AT+CGMI", "AT+CMGF", "AT+CLCC" ...) answered "ERROR", and
    // those answered "+CMS ERROR: n" (for AT+CMGS: the report after the message).
    QSet<QByteArray> errorOn;
    QMap<QByteArray, int> cmsErrorOn;
    QSet<QByteArray> silentOn;        // commands answered with nothing
    QByteArray dialAnswer;            // a dial (ATD...) answered with this code in place of OK ("BUSY")
    bool dialAnsweredAtOnce = false;  // the called side answers as the dial is made: listed active
    bool noReport = false;            // nothing after a message
    int replyDelayMs = 0;             // before every answer
    int chunkBytes = 0;               // answers written in pieces of this many bytes ...
    int chunkDelayMs = 0;             // ... this far apart
};

class ModemSimulator {
public:
    ModemSimulator();
    ~ModemSimulator();
    ModemSimulator(const ModemSimulator&) = delete;
    ModemSimulator& operator=(const ModemSimulator&) = delete;

    // Opens the pseudo-terminal pair and starts answering; false with errno set.
    bool start();
    void stop();
    // The device the program opens (/dev/pts/N).
    QString devicePath() const { return m_path; }
    // A fixed name for the device, as a USB modem keeps its /dev name when plugged in
    // again: a symbolic link at path to the current pseudo-terminal, made at start.
    void setLinkPath(const QString& path) { m_link = path; }
    // The modem pulled out: the pseudo-terminal closes (the program's reads fail with
    // "Input/output error") and the link goes; its calls are forgotten.
    void pull();
    // Plugged in again: a new pseudo-terminal behind the link; false with errno set.
    bool plugIn() { return start(); }

    void setBehaviour(const ModemBehaviour& b);
    ModemBehaviour behaviour() const;

    // Everything received, the command lines, and the texts given after a "> "
    // prompt (without their Ctrl-Z).
    QByteArray received() const;
    QList<QByteArray> commands() const;
    // The command lines whose answer went out, in order.
    QList<QByteArray> answered() const;
    QList<QByteArray> messages() const;
    QByteArray charset() const;
    QByteArray centre() const;
    void clearRecords();

    // As if a sender had died after the "> " prompt of AT+CMGS: every byte that
    // comes is message text until a Ctrl-Z (sent) or an ESC (cancelled, "OK").
    void stickAtPrompt() { m_stickRequest = true; }
    // Whether the simulator is waiting for a message's text.
    bool atPrompt() const { return m_atPrompt || m_stickRequest; }

    // Writes unsolicited bytes to the program (RING, +CLIP: ...).
    void inject(const QByteArray& bytes);
    // RING followed by the caller's number.
    void ring(const QByteArray& number);
    // RING twice without a number; until hangUpCall, AT+CLCC reports the call of number.
    void ringWithoutNumber(const QByteArray& number);
    void hangUpCall();

    // The call dialed with ATD...; (after its OK): AT+CLCC lists it as alerting until the
    // called side answers (active); it ends with a hang-up (ATH) or endDialedCall, which
    // says the code ("NO CARRIER") unless it is empty.
    void answerDialedCall();
    void endDialedCall(const QByteArray& code);
    // The dial refused after its OK with an ERROR that comes while the program's next
    // AT+CLCC is out: that question is answered ERROR first, then its own (empty) list.
    void refuseDialDuringNextList();
    // The dialed call ends and the code ("BUSY", "NO CARRIER", "NO ANSWER", "ERROR") comes
    // while the program's next AT+CLCC is out, just before that question's own answer
    // (an empty list).
    void endDialedCallDuringNextList(const QByteArray& code);
    // A call waiting from number (empty: none): AT+CLCC lists it as an incoming call
    // in state 5 after the others.
    void setWaitingCall(const QByteArray& number);
    QByteArray dialedNumber() const;
    // The answer to the next command of that name ("AT+CLCC", "ATD" for any dial) is
    // held back, as a slow modem's: it tells the state as it is when the command comes,
    // but goes out only when released (releaseHeldAnswer). A modem answers in order: the
    // answers of the commands that come meanwhile wait behind it and go out after it.
    void holdNextAnswerTo(const QByteArray& commandName);
    void holdNextListAnswer() { holdNextAnswerTo("AT+CLCC"); }
    bool answerHeld() const;     // a command came and its answer waits
    void releaseHeldAnswer();
    // Forgets a held answer, the answers behind it and the answers to hold or never send
    // (a fresh start).
    void forgetHeldAnswers();
    // The answer to the next command of that name is never sent; the commands after it
    // are answered.
    void neverAnswerNext(const QByteArray& commandName);
    void neverAnswerNextList() { neverAnswerNext("AT+CLCC"); }
    bool answerDropped() const;  // a command came whose answer was never sent
    // The modem tells an incoming call of number by itself, as a list of calls with no
    // question asked ("+CLCC: 1,1,4,0,0,\"number\",129"); AT+CLCC lists it from then on,
    // until hangUpCall.
    void tellIncomingCall(const QByteArray& number);

    // The wireless desk phone: an incoming call "+CALLIN:", the connection "^CONN:"
    // and the end "^CEND:".
    void deskPhoneCallIn(const QByteArray& number);
    void deskPhoneConnected();
    void deskPhoneCallEnd();

    // A caller-ID modem or box: the number ("NMBR = ", or the box's "NUM="), and the
    // handset going off and on hook.
    void callerIdNumber(const QByteArray& number);
    void callerIdBoxNumber(const QByteArray& number);
    void handset(bool offHook);

    // Each command line and answer, for the demonstration program.
    void setLog(std::function<void(const QByteArray& in, const QByteArray& out)> log);

private:
    void run();
    void handleBytes(const QByteArray& bytes);
    void handleCommand(const QByteArray& line);
    void finishMessage(const QByteArray& body);
    void reply(const QByteArray& text);
    void writeRaw(const QByteArray& bytes);

    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
    QString m_path;
    QString m_link;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stickRequest{false};
    std::atomic<bool> m_atPrompt{false};

    mutable std::mutex m_lock;
    ModemBehaviour m_b;
    QByteArray m_received;
    QList<QByteArray> m_commands;
    QList<QByteArray> m_messages;
    std::function<void(const QByteArray&, const QByteArray&)> m_log;

    // answering state (the answering thread only)
    QByteArray m_line;
    bool m_inMessage = false;
    bool m_textModeMessage = false;
    QByteArray m_body;
    QByteArray m_charset = "IRA";
    bool m_textMode = false;
    int m_reference = 0;
    std::mutex m_writeLock;
    QByteArray m_callNumber; // the call AT+CLCC reports (under m_lock)
    QByteArray m_dialed;     // the call dialed here, and whether it was answered (under m_lock)
    bool m_dialedActive = false;
    bool m_refuseInList = false;
    QByteArray m_codeInList;     // said before the next AT+CLCC answer (under m_lock)
    QByteArray m_waiting;        // a waiting call's number (under m_lock)
    QByteArray m_holdName;       // the next answer to this command is held (under m_lock)
    bool m_answerHeld = false;
    QByteArray m_heldAnswer;     // the held answer and the answers queued behind it
    QList<QByteArray> m_heldLines; // their command lines
    QByteArray m_dropName;       // the next answer to this command is never sent (under m_lock)
    bool m_answerDropped = false;
    std::mutex m_releaseLock;    // a release against the answers queued behind it
    QList<QByteArray> m_answered;
};

} // namespace qvsim
