#pragma once
// The AT-command driver of the phone modem port: the exchanges that write a
// command and wait for its answer, the reopening of the port with the reading of
// the SMS centre, and the three ways of handing an SMS to the device (PDU mode,
// text mode, the wireless desk phone's terminal mode). Answers are recognised by
// substring in the accumulated reply buffer, as devices answer in pieces and
// with echoes.
#include "AtPort.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace qv {

// The waits of the exchanges, in milliseconds. Tests shorten them.
struct DriverTiming {
    int okWait = 6000;      // isOKMobile
    int okPoll = 20;
    int promptWait = 10000; // "> " after AT+CMGS
    int promptPoll = 80;
    int reportWait = 25000; // +CMGS: after the message
    int reportPoll = 100;
    int centreWait = 16000; // +CSCA: after AT+CSCA?
    int centrePoll = 100;
    int reopenPause = 1000;    // after each close and open of OnlyAtCmd; before AT+CLCC in LinkCom
    int closeSettle = 2000;    // after the close in ComInit
    int beforeCentre = 500;    // before the centre is read; after AT+CSCS="GSM"
    int beforeSend = 200;      // before an SMS
    int beforeMessage = 100;   // between the prompt and a PDU
    int beforeText = 200;      // between the prompt and a text-mode text
    int fwtBeforeSend = 100;   // before and after the desk phone's command
    int callersWait = 10000;   // the answer to AT+CLCC when a call rings
    int callersPoll = 100;
    int callStateEvery = 1000; // AT+CLCC while a dialed call goes on without a connect line
    int escSettle = 300;       // after the ESC that cancels a message the modem waits for
    // A working modem answers every command within this; one silent longer is gone.
    int silentLimit = 60000;
    // Every value multiplied by factor (at least 1 ms).
    DriverTiming scaled(double factor) const { return scaled(factor, factor); }
    // The pauses and polls multiplied by pauses, the time-outs for an answer by waits.
    DriverTiming scaled(double pauses, double waits) const;
};

// The call this computer dialed, as the modem lists it in its answer to AT+CLCC.
enum class DialedCall {
    Unknown, // no answer in time, or the port cannot be written
    Refused, // "ERROR": a modem that does not list its calls (or the dial's own ERROR)
    Calling, // dialing or alerting: nobody answered yet
    Active,  // answered (or held)
    Gone,    // the modem lists no call of ours
};
// The call this computer dialed: the number it dialed and, once the modem listed
// it, its index in the modem's list (0 = not listed yet).
struct DialedCallKey {
    QByteArray number;
    int index = 0;
};
// The dialed (mobile-originated) voice call of a reply to AT+CLCC: each line
// "+CLCC: id,dir,stat,mode,mpty[,number,type]" is one call, read whole; of the
// dialed voice calls (dir 0, mode 0) only the line of the call key names counts: its
// number (when the line has one; "+86..." matches the number dialed without it) and
// its index once known. The index of the line taken goes into key. With an empty
// number any dialed call counts.
DialedCall dialedCallOf(const QByteArray& reply, DialedCallKey* key = nullptr);

// The character set the modem was told with AT+CSCS.
enum class ModemCharset { Unknown, Gsm, Ucs2, Ira };

// What the driver shows: the window implements it (lines of the status memo, the
// status bars, the input box for the SMS centre). Called on the UI thread.
class DriverHost {
public:
    virtual ~DriverHost() = default;
    virtual void appendMemo(const QString& line) = 0;        // M_result
    virtual void setDeviceStatus(const QString& text) = 0;   // panel 0 of SB_result
    virtual QString deviceStatus() const = 0;
    virtual void setMainStatus(const QString& text) = 0;     // panel 0 of the main window's status bar
    virtual void setWaitCursor(bool on) = 0;
    // A warning box captioned "提示".
    virtual void warn(const QString& text) = 0;
    // A plain message (the program's title, no icon).
    virtual void message(const QString& text) = 0;
    // The input box asking for the SMS centre (caption "提示"); the initial text
    // when it is cancelled.
    virtual QString askSmsCentre(const QString& prompt, const QString& initial) = 0;
};

class TMobileDriver : public TAtPort {
    Q_OBJECT
public:
    explicit TMobileDriver(DriverHost* host, QObject* parent = nullptr);

    void setTiming(const DriverTiming& t)
    {
        m_timing = t;
        setSilentLimit(t.silentLimit);
    }
    const DriverTiming& timing() const { return m_timing; }

    // The switches LinkCom reports (new-call auto-add, beep on send error).
    void setSwitches(bool autoReceive, bool beepError);
    // Text mode: the modem refused PDU mode.
    void setTextMode(bool on) { m_textMode = on; }
    bool textMode() const { return m_textMode; }
    QString smsCentre() const;
    ModemCharset charset() const { return m_charset; }

    // Writes atStr (callers end it with "\r") and waits for "OK" (True) or
    // "ERROR" (False, at once); after 6 s False with the buffer kept. A port that
    // is closed answers False at once.
    bool isOKMobile(const QString& atStr);
    // How a dial command was answered.
    enum DialResult {
        DialSilent = -1,  // nothing in time, or the port cannot be written
        DialEnded = 0,    // the call ended in place of its OK: "BUSY", "NO DIALTONE", "NO CARRIER", "NO ANSWER"
        DialOk = 1,       // "OK": the call goes on
        DialRefused = 2,  // "ERROR" or "+CME ERROR": nothing was dialed
    };
    // Writes a dial command and waits for its final code, read line by line (the buffer
    // is then cleared); as long as isOKMobile waits.
    int dialMobile(const QString& atStr);
    // Asks the phone for its calls (AT+CLCC) when one rings: the reply once it has
    // "+CLCC:" and "OK" (the buffer is then cleared); empty after "ERROR" or when
    // no reply came in time.
    QByteArray askCallers();
    // Asks the modem for the call this computer dialed (AT+CLCC) while it goes on: its
    // answer is read apart from the call's own lines (NO CARRIER ...), which stay for the
    // call rules, and waited for however late it comes, up to the silent limit (a device
    // silent longer is told as lost: Unknown). Meant for a worker thread: an exchange of
    // the UI thread waits for it; a hang-up (OnlyAtCmd) goes out behind it at once. Only
    // the line of the call key names counts (dialedCallOf); its index goes into key.
    DialedCall askDialedCall(DialedCallKey* key = nullptr);
    // Writes the command without waiting, reopening a closed port first: the
    // hang-up, which goes before the question about the call.
    void OnlyAtCmd(const QString& ACmdStr);
    // Reopens the port, reads the SMS centre and switches caller display on.
    bool LinkCom();
    // (Re)opens port portNum and reads the SMS centre, up to 3 tries.
    bool ComInit(int portNum);
    // Reads the SMS centre; finally tells the phone to use UCS2.
    bool CaIsOk();
    // A modem left at the "> " prompt (its sender died before the Ctrl-Z) takes
    // every later command as message text. ESC cancels that message and is
    // ignored otherwise; the line is then left to settle and what it said dropped.
    // Called whenever the port has been opened, before the first command.
    void cancelPendingMessage();

    // Called once the device has taken the command of a message and is about to
    // get its text (after the "> " prompt; for the desk phone, before its
    // command). False cancels the message (ESC) before the text goes out.
    using Handover = std::function<bool()>;
    // One SMS or part: PDU mode, or text mode when the modem refused PDU mode.
    // onlyFlag is the concatenation reference (0 for a message in one part).
    bool sendMessage(const QString& num, const QString& sMessage, int onlyFlag, int TotalSms, int NowSeq,
                     const Handover& handedOver = {});
    // One SMS through the wireless desk phone: "AT+CMGS=" number "," UCS2 hex.
    bool sendFwtMessage(const QString& num, const QString& text, const Handover& handedOver = {});

    // The bytes a text-mode text goes out as in the modem's character set: UCS2
    // hex after AT+CSCS="UCS2"; otherwise the character set's own codes, line
    // breaks as LF, and "?" for what the set cannot carry or what would end the
    // text early (Ctrl-Z, ESC and the other control characters).
    static QByteArray textModeBytes(const QString& text, ModemCharset charset);

private:
    bool okMobile(const QByteArray& cmd);
    int waitPrompt();
    bool waitReport();
    bool sendText(const QString& num, const QString& text, const Handover& handedOver);
    void settle();
    void askCentreByHand();
    void noteCharset(const QByteArray& cmd);

    DriverHost* m_host;
    DriverTiming m_timing;
    std::atomic<bool> m_autoReceive{false};
    std::atomic<bool> m_beepError{false};
    std::atomic<bool> m_textMode{false};
    std::atomic<ModemCharset> m_charset{ModemCharset::Unknown};
    mutable std::mutex m_centreLock;
    QString m_centre;
};

} // namespace qv
