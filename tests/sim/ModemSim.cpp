/*
 * Plays the modem's end of a pseudo-terminal from one answering thread. start() opens the pair and
 * launches run(), which hands what it reads to handleBytes(); this splits it into command lines
 * for handleCommand() and message text for finishMessage(), and both answer through reply() and
 * writeRaw(). The test's threads steer the answers by setting behaviour and call state under
 * m_lock, and their unsolicited lines go straight to writeRaw(). Held answers add m_releaseLock,
 * taken before m_lock where both are needed. stop() must have run before another start().
 */
#include "ModemSim.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace qvsim {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;

// Four upper-case hex digits per character: '+' is 0x2B and gives "002B", so "+86" becomes
// "002B00380036".
QByteArray ucs2Hex(const QByteArray& ascii)
{
    QByteArray out;
    for (char c : ascii)
        out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(4, '0').toUpper();
    return out;
}

// The name of a command line: "AT+CMGS=23" -> "AT+CMGS", "AT+CSCA?" -> "AT+CSCA".
QByteArray commandName(const QByteArray& upper)
{
    // The earlier mark ends the name, so "AT+CSCS=?" stops at the '='. A dial has neither and
    // keeps its number: "ATD123;" is its own name.
    qsizetype end = upper.size();
    for (const char c : {'=', '?'}) {
        const qsizetype i = upper.indexOf(c);
        if (i >= 0 && i < end)
            end = i;
    }
    return upper.left(end).trimmed();
}

} // namespace

ModemSimulator::ModemSimulator() = default;

ModemSimulator::~ModemSimulator() { stop(); }

bool ModemSimulator::start()
{
    char name[128] = {};
    termios raw{};
    // Raw mode keeps the terminal layer from echoing the program's bytes or translating CR and LF.
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    // The slave end stays open here too: with no slave open, Linux fails reads on the master with
    // EIO, so the program could not close and reopen the device.
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
        return false;
    m_path = QString::fromLocal8Bit(name);
    if (!m_link.isEmpty()) {
        // symlink() fails when the name exists, so a link left from before is removed first.
        const QByteArray link = m_link.toLocal8Bit();
        ::unlink(link.constData());
        if (::symlink(name, link.constData()) != 0)
            return false;
    }
    // Non-blocking, so a full terminal buffer makes write() return EAGAIN and writeRaw() can wait
    // in short steps.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    if (pipe(m_wake) != 0)
        return false;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void ModemSimulator::stop()
{
    // The byte in the pipe wakes poll() at once instead of after its timeout. The join comes
    // before the closing, since the thread uses these descriptors; setting them to -1 lets a
    // second stop(), as from the destructor after pull(), pass without effect.
    if (m_thread.joinable()) {
        m_stop = true;
        const char c = 'x';
        [[maybe_unused]] ssize_t w = ::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    for (int* fd : {&m_master, &m_slave, &m_wake[0], &m_wake[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void ModemSimulator::pull()
{
    if (!m_link.isEmpty())
        ::unlink(m_link.toLocal8Bit().constData());
    // m_lock is taken after the join: the answering thread needs it to finish a command, so
    // waiting with it held would deadlock. Call state is cleared below, but records, behaviour and
    // a held answer outlast the pull.
    stop();
    std::lock_guard l(m_lock);
    m_callNumber.clear();
    m_dialed.clear();
    m_dialedActive = false;
    m_refuseInList = false;
    m_codeInList.clear();
    m_waiting.clear();
}

void ModemSimulator::setBehaviour(const ModemBehaviour& b)
{
    std::lock_guard l(m_lock);
    m_b = b;
}

ModemBehaviour ModemSimulator::behaviour() const
{
    std::lock_guard l(m_lock);
    return m_b;
}

QByteArray ModemSimulator::received() const
{
    std::lock_guard l(m_lock);
    return m_received;
}

QList<QByteArray> ModemSimulator::commands() const
{
    std::lock_guard l(m_lock);
    return m_commands;
}

QList<QByteArray> ModemSimulator::answered() const
{
    std::lock_guard l(m_lock);
    return m_answered;
}

QList<QByteArray> ModemSimulator::messages() const
{
    std::lock_guard l(m_lock);
    return m_messages;
}

QByteArray ModemSimulator::charset() const
{
    std::lock_guard l(m_lock);
    return m_charset;
}

QByteArray ModemSimulator::centre() const
{
    std::lock_guard l(m_lock);
    return m_b.centre;
}

void ModemSimulator::clearRecords()
{
    std::lock_guard l(m_lock);
    m_received.clear();
    m_commands.clear();
    m_messages.clear();
    m_answered.clear();
}

void ModemSimulator::setLog(std::function<void(const QByteArray&, const QByteArray&)> log)
{
    std::lock_guard l(m_lock);
    m_log = std::move(log);
}

// Bypasses reply(), so silence, delays and chunking do not touch unsolicited lines.
void ModemSimulator::inject(const QByteArray& bytes) { writeRaw(bytes); }

void ModemSimulator::ring(const QByteArray& number)
{
    // m_callNumber is left alone, so this ring by itself adds nothing to the AT+CLCC list.
    inject("\r\nRING\r\n\r\n+CLIP: \"" + number + "\",129,\"\",,\"\",0\r\n");
}

void ModemSimulator::ringWithoutNumber(const QByteArray& number)
{
    {
        // Stored before RING goes out, because the program may ask AT+CLCC as soon as it reads the
        // RING.
        std::lock_guard l(m_lock);
        m_callNumber = number;
    }
    inject("\r\nRING\r\n\r\nRING\r\n");
}

void ModemSimulator::hangUpCall()
{
    std::lock_guard l(m_lock);
    m_callNumber.clear();
}

void ModemSimulator::answerDialedCall()
{
    std::lock_guard l(m_lock);
    m_dialedActive = !m_dialed.isEmpty();
}

void ModemSimulator::endDialedCall(const QByteArray& code)
{
    {
        // The call leaves the list before the code is written, so an AT+CLCC sent in response to
        // the code no longer shows it.
        std::lock_guard l(m_lock);
        m_dialed.clear();
        m_dialedActive = false;
    }
    if (!code.isEmpty())
        inject("\r\n" + code + "\r\n");
}

void ModemSimulator::refuseDialDuringNextList()
{
    std::lock_guard l(m_lock);
    m_refuseInList = true;
}

void ModemSimulator::endDialedCallDuringNextList(const QByteArray& code)
{
    std::lock_guard l(m_lock);
    m_codeInList = code;
}

void ModemSimulator::setWaitingCall(const QByteArray& number)
{
    std::lock_guard l(m_lock);
    m_waiting = number;
}

QByteArray ModemSimulator::dialedNumber() const
{
    std::lock_guard l(m_lock);
    return m_dialed;
}

void ModemSimulator::holdNextAnswerTo(const QByteArray& commandName)
{
    // Compared with the upper-cased command name, so it has to be given in capitals. A second call
    // before a match replaces the first name.
    std::lock_guard l(m_lock);
    m_holdName = commandName;
}

void ModemSimulator::neverAnswerNext(const QByteArray& commandName)
{
    std::lock_guard l(m_lock);
    m_dropName = commandName;
}

bool ModemSimulator::answerHeld() const
{
    std::lock_guard l(m_lock);
    return m_answerHeld;
}

bool ModemSimulator::answerDropped() const
{
    std::lock_guard l(m_lock);
    return m_answerDropped;
}

void ModemSimulator::releaseHeldAnswer()
{
    // the held answer goes out, and behind it the answers of the commands that came since
    std::lock_guard w(m_releaseLock);
    QByteArray out;
    QList<QByteArray> lines;
    {
        std::lock_guard l(m_lock);
        if (!m_answerHeld)
            return;
        m_answerHeld = false;
        out = std::exchange(m_heldAnswer, {});
        lines = std::exchange(m_heldLines, {});
    }
    // m_releaseLock stays held over the write, so a command arriving meanwhile blocks on it in
    // handleCommand() and answers after these bytes. The lines are listed once the bytes are out.
    // Delay and chunk settings do not apply here.
    writeRaw(out);
    std::lock_guard l(m_lock);
    m_answered << lines;
}

void ModemSimulator::forgetHeldAnswers()
{
    std::lock_guard w(m_releaseLock);
    std::lock_guard l(m_lock);
    m_answerHeld = false;
    m_answerDropped = false;
    m_heldAnswer.clear();
    m_heldLines.clear();
    m_holdName.clear();
    m_dropName.clear();
}

void ModemSimulator::tellIncomingCall(const QByteArray& number)
{
    {
        std::lock_guard l(m_lock);
        m_callNumber = number;
    }
    inject("\r\n+CLCC: 1,1,4,0,0,\"" + number + "\",129\r\n");
}

// This and the desk phone and caller-ID lines below leave the call state alone, so AT+CLCC does
// not list these calls.
void ModemSimulator::deskPhoneCallIn(const QByteArray& number) { inject("\r\n+CALLIN:" + number + "\r\n"); }

void ModemSimulator::deskPhoneConnected() { inject("\r\n^CONN:1,0\r\n"); }

void ModemSimulator::deskPhoneCallEnd() { inject("\r\n^CEND:1,0,104,16\r\n"); }

void ModemSimulator::callerIdNumber(const QByteArray& number)
{
    inject("\r\nRING\r\n\r\nDATE = 1213\r\nTIME = 0930\r\nNMBR = " + number + "\r\n\r\nRING\r\n");
}

void ModemSimulator::callerIdBoxNumber(const QByteArray& number) { inject("\r\nNUM=" + number + "\r\n"); }

void ModemSimulator::handset(bool offHook) { inject(offHook ? "OFFHOOK\r\n\r\nOK\r\n" : "ONHOOK\r\n\r\nOK\r\n"); }

void ModemSimulator::writeRaw(const QByteArray& bytes)
{
    // The lock keeps a block of bytes whole when a test injects a line while the thread answers. A
    // short write goes on from done; with the buffer full, poll() waits up to 50 ms for room
    // before the next try. Another error drops the rest.
    std::lock_guard w(m_writeLock);
    qsizetype done = 0;
    while (done < bytes.size() && m_master >= 0) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 50);
        } else {
            break;
        }
    }
}

void ModemSimulator::reply(const QByteArray& text)
{
    // The sleeps below run on the answering thread, so they also put off the commands that follow,
    // and stop() waits them out.
    const ModemBehaviour b = behaviour();
    if (b.silent || text.isEmpty())
        return;
    if (b.replyDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(b.replyDelayMs));
    if (b.chunkBytes > 0) {
        // With chunkBytes 4, the six bytes of a plain OK answer go out as four and two, with the
        // delay between them and none before the first. Pieces take the write lock separately, so
        // an injected line can fall between them.
        for (qsizetype i = 0; i < text.size(); i += b.chunkBytes) {
            if (i > 0 && b.chunkDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(b.chunkDelayMs));
            writeRaw(text.mid(i, b.chunkBytes));
        }
    } else {
        writeRaw(text);
    }
}

void ModemSimulator::run()
{
    char buf[4096];
    while (!m_stop) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, 200) < 0 && errno != EINTR)
            break;
        // Looked at before the terminal, so a stop wins over input still waiting.
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0)
            handleBytes(QByteArray(buf, n));
    }
}

void ModemSimulator::handleBytes(const QByteArray& bytes)
{
    bool echo;
    {
        std::lock_guard l(m_lock);
        m_received += bytes;
        echo = m_b.echo && !m_b.silent;
    }
    if (echo)
        writeRaw(bytes);
    // Taken up with the next bytes to arrive and cleared by exchange(), so it works once. From the
    // first of these bytes on, even an AT command is swallowed as message text.
    if (m_stickRequest.exchange(false)) {
        m_inMessage = true;
        m_textModeMessage = false;
        m_body.clear();
    }
    for (const char c : bytes) {
        if (m_inMessage) {
            if (c == kCtrlZ) {
                m_inMessage = false;
                finishMessage(m_body);
                m_body.clear();
            } else if (c == kEsc) {
                m_inMessage = false;
                m_body.clear();
                reply("\r\nOK\r\n");
            } else {
                // A CR stays in the body; in text mode it also brings a fresh prompt.
                m_body += c;
                if (c == '\r' && m_textModeMessage)
                    reply("\r\n> ");
            }
            // Updated after the byte is dealt with, so atPrompt() still holds while
            // finishMessage() replies.
            m_atPrompt = m_inMessage;
            continue;
        }
        if (c == kEsc)
            continue; // nothing to cancel: a modem ignores it
        if (c == '\r' || c == '\n') {
            // CR and LF both end a line, so CRLF yields an empty second line, which is skipped.
            // m_line outlasts the call, so a command split over two reads is joined.
            const QByteArray line = m_line.trimmed();
            m_line.clear();
            if (!line.isEmpty())
                handleCommand(line);
        } else {
            m_line += c;
        }
    }
}

void ModemSimulator::handleCommand(const QByteArray& line)
{
    const ModemBehaviour b = behaviour();
    // Copied so that it can be called without m_lock; a log function may then use the locked
    // getters without deadlock.
    std::function<void(const QByteArray&, const QByteArray&)> log;
    {
        std::lock_guard l(m_lock);
        m_commands << line;
        log = m_log;
    }
    const QByteArray up = line.toUpper();
    const QByteArray name = commandName(up);
    const QByteArray ok = "\r\nOK\r\n";
    QByteArray out;
    bool heldNow = false, queued = false, never = false;

    // The order of the branches decides which setting wins: silentOn, dialAnswer, errorOn,
    // cmsErrorOn, then the normal answers. AT+CMGS skips the cmsErrorOn branch so that its prompt
    // still comes and the error follows the message text.
    if (!up.startsWith("AT") && up != "CANDT") {
        out = "\r\nERROR\r\n";
    } else if (b.silentOn.contains(name)) {
        out.clear();
    } else if (up.startsWith("ATD") && !b.dialAnswer.isEmpty()) {
        // Covers a dial to any number and stores no call, so AT+CLCC will not list it. errorOn
        // would need the whole dial line as the name.
        out = "\r\n" + b.dialAnswer + "\r\n";
    } else if (b.errorOn.contains(name)) {
        out = "\r\nERROR\r\n";
    } else if (b.cmsErrorOn.contains(name) && name != "AT+CMGS") {
        out = "\r\n+CMS ERROR: " + QByteArray::number(b.cmsErrorOn.value(name)) + "\r\n";
    } else if (up == "AT" || up == "ATE0" || up == "ATE1" || up == "ATZ") {
        out = ok;
    } else if (name == "AT+CGMI" || name == "AT+GMI") {
        out = "\r\n" + b.manufacturer + "\r\n" + ok;
    } else if (name == "AT+CMGF") {
        // The argument starts after eight characters here and for AT+CSCS and AT+CMGS: "AT+CMGF=0"
        // leaves "0".
        const QByteArray v = up.mid(8).trimmed();
        if (v == "0" && !b.pduMode) {
            out = "\r\nERROR\r\n";
        } else {
            m_textMode = v == "1";
            out = ok;
        }
    } else if (up == "AT+CSCS?") {
        out = "\r\n+CSCS: \"" + m_charset + "\"\r\n" + ok;
    } else if (name == "AT+CSCS") {
        const QByteArray set = up.mid(8).replace('"', "").trimmed();
        if (set == "GSM" || set == "UCS2" || set == "IRA") {
            // The lock is for charset(), called from other threads; reads on this thread go
            // without it because nothing else writes m_charset.
            std::lock_guard l(m_lock);
            m_charset = set;
            out = ok;
        } else {
            out = "\r\nERROR\r\n";
        }
    } else if (up == "AT+CSCA?") {
        // centreRaw goes out as given, even under UCS2; the plain number follows the chosen
        // character set.
        QByteArray centre = b.centreRaw;
        if (centre.isEmpty())
            centre = m_charset == "UCS2" ? ucs2Hex(b.centre) : b.centre;
        out = "\r\n+CSCA: \"" + centre + "\",145\r\n" + ok;
    } else if (name == "AT+CSCA") {
        // AT+CSCA="+86...",145
        const qsizetype q1 = line.indexOf('"'), q2 = line.indexOf('"', q1 + 1);
        // For AT+CSCA="+86",145 the quotes are at 8 and 12, and mid(9, 3) takes +86. It replaces
        // the centre in m_b until the next change or setBehaviour().
        if (q1 < 0 || q2 < 0) {
            out = "\r\nERROR\r\n";
        } else {
            std::lock_guard l(m_lock);
            m_b.centre = line.mid(q1 + 1, q2 - q1 - 1);
            out = ok;
        }
    } else if (name == "AT+CSMP" || name == "AT+CLIP" || name == "AT+CNMI" || name == "AT+VCID" || name == "AT#CID" ||
               name == "AT%CCID" || up == "AT#CC1" || up == "AT*ID1") {
        // settings, caller display and the caller-ID modems' enable commands
        out = ok;
    } else if (up == "AT+CLCC") {
        QByteArray call, dialed, waiting, code;
        bool active = false;
        {
            std::lock_guard l(m_lock);
            // Both settings work once, and a refusal wins over a code. The dialed call is cleared
            // before the state is copied, so the list already lacks it; incoming and waiting calls
            // stay.
            code = std::exchange(m_codeInList, {});
            if (std::exchange(m_refuseInList, false))
                code = "ERROR";
            if (!code.isEmpty()) {
                m_dialed.clear();
                m_dialedActive = false;
            }
            call = m_callNumber;
            dialed = m_dialed;
            active = m_dialedActive;
            waiting = m_waiting;
        }
        // the incoming call, when one rings; the call dialed here, alerting or active; a
        // call waiting
        out = "\r\n";
        // Numbers run over the calls present: with one ringing and one dialed and answered, the
        // lines start 1,1,4 and 2,0,0; alone, the dialed call starts 1,0,0.
        int index = 0;
        if (!call.isEmpty())
            out += "+CLCC: " + QByteArray::number(++index) + ",1,4,0,0,\"" + call + "\",129\r\n";
        if (!dialed.isEmpty())
            out += "+CLCC: " + QByteArray::number(++index) + ",0," + (active ? "0" : "3") + ",0,0,\"" + dialed +
                   "\",129\r\n";
        if (!waiting.isEmpty())
            out += "+CLCC: " + QByteArray::number(++index) + ",1,5,0,0,\"" + waiting + "\",129\r\n";
        out = out == "\r\n" ? ok : out + "\r\nOK\r\n";
        if (!code.isEmpty())
            out = "\r\n" + code + "\r\n" + out;
    } else if (up.startsWith("ATD") || up == "ATH" || up == "ATH0" || name == "AT+CALLOUT" || up.startsWith("AT^CRMD") ||
               up == "AT+CALLEND" || up == "CANDT") {
        // dialing and hanging up: the modem, the wireless desk phones and the caller-ID box
        {
            std::lock_guard l(m_lock);
            // A dial without the ';' gets its OK but is not stored as a call.
            if (up.startsWith("ATD") && up.endsWith(";")) {
                // ATDT555; has 8 characters, so mid(3, 4) gives T555, and the T is then removed.
                QByteArray number = line.mid(3, line.size() - 4); // ATD[T|P]<number>;
                if (number.startsWith('T') || number.startsWith('t') || number.startsWith('P') || number.startsWith('p'))
                    number.remove(0, 1);
                m_dialed = number;
                m_dialedActive = b.dialAnsweredAtOnce;
            } else if (up.startsWith("ATH")) {
                m_dialed.clear();
                m_dialedActive = false;
            }
        }
        out = ok;
    } else if (name == "AT+CMGS") {
        const QByteArray args = line.mid(8);
        // The argument's form chooses the path. 13800,4F60 stores 4F60 at once, without a prompt;
        // a quoted number opens a text-mode message, and a bare length such as 23 a PDU one.
        if (!args.startsWith('"') && args.contains(',')) {
            // the wireless desk phone: number and UCS2 text on the command line
            {
                std::lock_guard l(m_lock);
                m_messages << args.mid(args.indexOf(',') + 1);
            }
            out = b.cmsErrorOn.contains(name) ? "\r\n+CMS ERROR: " + QByteArray::number(b.cmsErrorOn.value(name)) + "\r\n"
                                              : "\r\n+CMS: " + QByteArray::number(++m_reference) + "\r\n" + ok;
        } else {
            // Set before the answer goes out, so even if the prompt is held back, the next bytes
            // count as message text.
            m_inMessage = true;
            m_atPrompt = true;
            m_textModeMessage = args.startsWith('"');
            m_body.clear();
            out = "\r\n> ";
        }
    } else {
        out = "\r\nERROR\r\n";
    }
    {
        // a modem answers in order: behind a held answer, the later answers wait too
        std::lock_guard w(m_releaseLock);
        std::lock_guard l(m_lock);
        // A dial's name includes its number, so dials are matched as plain ATD.
        const QByteArray held = up.startsWith("ATD") ? QByteArray("ATD") : name;
        // Checked before the hold: a command named in both is dropped, and the hold waits for the
        // next one.
        if (!m_dropName.isEmpty() && held == m_dropName) {
            // never sent: the command is left unanswered
            m_dropName.clear();
            m_answerDropped = true;
            out.clear();
            never = true;
        } else if (!m_holdName.isEmpty() && held == m_holdName && !m_answerHeld) {
            m_holdName.clear();
            m_heldAnswer = out;
            m_heldLines = {line};
            m_answerHeld = true;
            heldNow = true;
        }
        // Just the answer waits; what the command changed has already taken effect.
        if (m_answerHeld && !heldNow) {
            m_heldAnswer += out;
            m_heldLines << line;
            queued = true;
        }
    }
    if (log)
        log(line, out);
    if (queued || heldNow)
        return;
    // No lock is held here: reply() may sleep, and it takes m_lock itself through behaviour().
    reply(out);
    if (never)
        return;
    std::lock_guard l(m_lock);
    m_answered << line;
}

void ModemSimulator::finishMessage(const QByteArray& body)
{
    const ModemBehaviour b = behaviour();
    {
        std::lock_guard l(m_lock);
        // Kept whatever report follows, so a test can check a message answered with an error or
        // nothing.
        m_messages << body;
    }
    QByteArray out;
    // noReport wins over an error. The counter is shared with the desk phone form, and a failed
    // message uses up no number.
    if (b.noReport)
        out.clear();
    else if (b.cmsErrorOn.contains("AT+CMGS"))
        out = "\r\n+CMS ERROR: " + QByteArray::number(b.cmsErrorOn.value("AT+CMGS")) + "\r\n";
    else
        out = "\r\n+CMGS: " + QByteArray::number(++m_reference) + "\r\n\r\nOK\r\n";
    std::function<void(const QByteArray&, const QByteArray&)> log;
    {
        std::lock_guard l(m_lock);
        log = m_log;
    }
    if (log)
        log(body + "<Ctrl-Z>", out);
    reply(out);
}

} // namespace qvsim
