// What the ports' lines of an incoming call mean, the shape of the number, and whose call it is.
#include "DatabaseTest.h"
#include "Db.h"
#include "AtPort.h"
#include "IncomingCall.h"
#include "MobileDriver.h"

#include "CallerNumber.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <random>

using namespace Qt::StringLiterals;
using namespace qv::device;

namespace {

struct LineCase {
    const char* name;
    QString buffer;
    LineEvent::Kind kind;
    QString number;
    std::optional<QString> callKind;
    std::optional<int> state;
};

void check(const LineCase& c, const LineEvent& e)
{
    EXPECT_EQ(e.kind, c.kind) << c.name;
    EXPECT_EQ(e.number, c.number) << c.name;
    EXPECT_EQ(e.callKind, c.callKind) << c.name;
    EXPECT_EQ(e.state, c.state) << c.name;
    if (e.kind == LineEvent::Popup) {
        EXPECT_TRUE(e.clearBuffer) << c.name;
    }
}

qv::CityTable cities()
{
    return qv::CityTable::fromXml(u"<全国地级市><Area><区号>021</区号><城市>上海</城市></Area>"
                                  u"<Area><区号>0571</区号><城市>杭州</城市></Area></全国地级市>"_s.toUtf8());
}

} // namespace

TEST(MobilePortLines, EachRule)
{
    const LineCase cases[] = {
        {"two rings", u"\r\nRING\r\n\r\nRING\r\n"_s, LineEvent::Ring, {}, kMobileCall, {}},
        {"cring", u"+CRING: VOICE\r\n+CRING: VOICE\r\n"_s, LineEvent::Ring, {}, kMobileCall, {}},
        {"one ring waits", u"\r\nRING\r\n"_s, LineEvent::None, {}, {}, {}},
        {"clcc", u"\r\n+CLCC: 1,1,4,0,0,\"13800138000\",129\r\n"_s, LineEvent::Popup, u"13800138000"_s, kMobileCall, {}},
        {"clcc without number yet", u"\r\n+clcc: 1,1,4"_s, LineEvent::StopSendOnly, {}, kMobileCall, {}},
        {"clip", u"\r\n+CLIP: \"13912345678\",161,\"\",,\"\",0\r\n"_s, LineEvent::Popup, u"13912345678"_s, kMobileCall, 1},
        {"clip half arrived", u"\r\n+CLIP: \"1391234"_s, LineEvent::StopSendOnly, {}, kMobileCall, {}},
        {"clip international", u"\r\n+CLIP: \"+8613912345678\",145,\"\",,\"\",0\r\n"_s, LineEvent::Popup,
         u"+8613912345678"_s, kMobileCall, 1},
        {"clip with the country code", u"\r\n+CLIP: \"8613912345678\",161\r\n"_s, LineEvent::Popup,
         u"8613912345678"_s, kMobileCall, 1},
        {"clcc international", u"\r\n+CLCC: 1,1,4,0,0,\"+8613800138000\",145\r\n"_s, LineEvent::Popup,
         u"+8613800138000"_s, kMobileCall, {}},
        {"clcc: a waiting call after the dialed one pops up with its own number",
         u"\r\n+CLCC: 1,0,0,0,0,\"13800138000\",129\r\n+CLCC: 2,1,5,0,0,\"13700000009\",129\r\n"_s,
         LineEvent::Popup, u"13700000009"_s, kMobileCall, {}},
        {"num", u"\r\nNUM=057188001234\r\n"_s, LineEvent::Popup, u"057188001234"_s, kDeskCall, {}},
        {"callin", u"+CALLIN:02166668888\r\n"_s, LineEvent::Popup, u"02166668888"_s, kDeskCall, 1},
        {"cend", u"\r\n^CEND:1,0,104,16\r\n"_s, LineEvent::CallEnd, {}, {}, 0},
        {"plus cend", u"\r\n+CEND\r\n"_s, LineEvent::CallEnd, {}, {}, 0},
        {"conn", u"\r\n^CONN:1,0\r\n"_s, LineEvent::Connected, {}, {}, 2},
        {"busy after the dial", u"OK\r\n\r\nBUSY\r\n"_s, LineEvent::CallEnd, {}, {}, 0},
        {"no carrier", u"\r\nNO CARRIER\r\n"_s, LineEvent::CallEnd, {}, {}, 0},
        {"no answer", u"\r\nNO ANSWER\r\n"_s, LineEvent::CallEnd, {}, {}, 0},
        {"no dial tone", u"NO DIALTONE\r\n"_s, LineEvent::CallEnd, {}, {}, 0},
        {"a code half arrived", u"\r\nNO CARR"_s, LineEvent::None, {}, {}, {}},
        {"a word inside a line", u"\r\n+CMT: \"BUSY\"\r\n"_s, LineEvent::None, {}, {}, {}},
        {"anything else", u"\r\nOK\r\n"_s, LineEvent::None, {}, {}, {}},
    };
    for (const auto& c : cases)
        check(c, readMobileLine(c.buffer, false));

    // a call on the wireless desk phone while a dialing window follows its own call
    const LineEvent blocked = readMobileLine(u"+CALLIN:02166668888\r\n"_s, true);
    EXPECT_EQ(blocked.kind, LineEvent::BlockedByDial);
    EXPECT_FALSE(blocked.state);
    EXPECT_TRUE(blocked.clearBuffer);
    // +CLIP and +CLCC stop a running send
    EXPECT_TRUE(readMobileLine(u"\r\n+CLIP: \"139"_s, false).stopSending);
}

// How a call's end reads: a final result code never got through, but NO CARRIER may end a
// talked call, which the window tells by the connection it saw (or that came in the same read).
TEST(MobilePortLines, CallEnds)
{
    const struct {
        const char* name;
        QString buffer;
        bool notReached, noCarrier;
    } cases[] = {
        {"cend", u"\r\n^CEND:1,0,104,16\r\n"_s, false, false},
        {"busy", u"OK\r\n\r\nBUSY\r\n"_s, true, false},
        {"no answer", u"\r\nNO ANSWER\r\n"_s, true, false},
        {"no carrier", u"\r\nNO CARRIER\r\n"_s, true, true},
        {"the connection and no carrier in one read", u"\r\n^CONN:1,0\r\n\r\nNO CARRIER\r\n"_s, false, true},
        {"no carrier and a cend", u"\r\nNO CARRIER\r\n\r\n^CEND:1,0,104,16\r\n"_s, true, false},
    };
    for (const auto& c : cases) {
        const LineEvent e = readMobileLine(c.buffer, false);
        EXPECT_EQ(e.kind, LineEvent::CallEnd) << c.name;
        EXPECT_EQ(e.notReached, c.notReached) << c.name;
        EXPECT_EQ(e.noCarrier, c.noCarrier) << c.name;
    }
}

// "ERROR" ends a dial only once the dial was answered OK and no exchange waits for its
// own answer; the modem's list of the call dialed here is no incoming call.
TEST(MobilePortLines, ErrorAfterTheDialsOkAndTheListOfTheDialedCall)
{
    const QString error = u"\r\nERROR\r\n"_s;
    const LineEvent refused = readMobileLine(error, true, true);
    EXPECT_EQ(refused.kind, LineEvent::CallEnd);
    EXPECT_TRUE(refused.notReached);
    EXPECT_TRUE(refused.clearBuffer);
    EXPECT_EQ(readMobileLine(error, true, false).kind, LineEvent::None);
    EXPECT_EQ(readMobileLine(u"\r\n+CMS ERROR: 500\r\n"_s, true, true).kind, LineEvent::None);

    EXPECT_EQ(readMobileLine(u"\r\n+CLCC: 1,0,3,0,0,\"13800138000\",129\r\n\r\nOK\r\n"_s, true).kind,
              LineEvent::None);
    const LineEvent incoming = readMobileLine(u"\r\n+CLCC: 1,1,4,0,0,\"13800138000\",129\r\n"_s, false);
    EXPECT_EQ(incoming.kind, LineEvent::Popup);
    EXPECT_EQ(incoming.number, u"13800138000"_s);
}

TEST(MobilePortLines, TheDialedCallInTheModemsListOfCalls)
{
    const struct {
        const char* reply;
        qv::DialedCall state;
    } cases[] = {
        {"\r\nOK\r\n", qv::DialedCall::Gone},
        {"\r\n+CLCC: 1,0,2,0,0,\"138\",129\r\n\r\nOK\r\n", qv::DialedCall::Calling},
        {"\r\n+CLCC: 1,0,3,0,0,\"138\",129\r\n\r\nOK\r\n", qv::DialedCall::Calling},
        {"\r\n+CLCC: 1,0,0,0,0,\"138\",129\r\n\r\nOK\r\n", qv::DialedCall::Active},
        {"\r\n+CLCC: 1,0,1,0,0\r\n\r\nOK\r\n", qv::DialedCall::Active},
        // an incoming call waiting and a data call are not ours
        {"\r\n+CLCC: 1,1,4,0,0,\"139\",129\r\n\r\nOK\r\n", qv::DialedCall::Gone},
        {"\r\n+CLCC: 1,0,0,1,0\r\n\r\nOK\r\n", qv::DialedCall::Gone},
        {"\r\n+CLCC: 1,1,5,0,0,\"139\",129\r\n+CLCC: 2,0,0,0,0,\"138\",129\r\n\r\nOK\r\n",
         qv::DialedCall::Active},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::dialedCallOf(c.reply), c.state) << c.reply;
}

// Only the line of the call dialed counts: its number (with or without the country
// code) and, once listed, its index; a line of another call, one hung up whose answer
// came late among them, is not this call's.
// An answer and the end read at once: the call was answered first, unless the end
// came before it.
TEST(MobilePortLines, AnAnswerReadWithTheEndIsToldFirst)
{
    using qv::device::readMobileLine;
    const struct {
        const char* text;
        bool connectedFirst;
    } cases[] = {
        {"\r\n^CONN:1,0\r\n\r\n^CEND:1,0,0,16\r\n", true},
        {"\r\n^CONN:1,0\r\n\r\nNO CARRIER\r\n", true},
        {"\r\n^CEND:1,0,0,16\r\n", false},
        {"\r\n^CEND:1,0,0,16\r\n\r\n^CONN:1,0\r\n", false},
    };
    for (const auto& c : cases) {
        const qv::device::LineEvent e = readMobileLine(QString::fromLatin1(c.text), true);
        EXPECT_EQ(e.kind, qv::device::LineEvent::CallEnd) << c.text;
        EXPECT_EQ(e.connectedFirst, c.connectedFirst) << c.text;
    }
}

TEST(MobilePortLines, TheDialedCallIsFoundByItsNumberAndIndex)
{
    const struct {
        const char* name;
        const char* reply;
        qv::DialedCallKey key;
        qv::DialedCall state;
        int index;
    } cases[] = {
        {"its number", "\r\n+CLCC: 1,0,3,0,0,\"13912345678\",129\r\n\r\nOK\r\n", {"13912345678", 0},
         qv::DialedCall::Calling, 1},
        {"its number with the country code", "\r\n+CLCC: 1,0,0,0,0,\"+8613912345678\",145\r\n\r\nOK\r\n",
         {"13912345678", 0}, qv::DialedCall::Active, 1},
        {"another number: a call hung up before", "\r\n+CLCC: 1,0,0,0,0,\"13800138000\",129\r\n\r\nOK\r\n",
         {"13912345678", 0}, qv::DialedCall::Gone, 0},
        {"the old call still listed beside it",
         "\r\n+CLCC: 1,0,0,0,0,\"13800138000\",129\r\n+CLCC: 2,0,3,0,0,\"13912345678\",129\r\n\r\nOK\r\n",
         {"13912345678", 0}, qv::DialedCall::Calling, 2},
        {"its number at another index", "\r\n+CLCC: 1,0,0,0,0,\"13912345678\",129\r\n\r\nOK\r\n",
         {"13912345678", 2}, qv::DialedCall::Gone, 2},
        {"a line without a number, at its index", "\r\n+CLCC: 2,0,0,0,0\r\n\r\nOK\r\n", {"13912345678", 2},
         qv::DialedCall::Active, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::DialedCallKey key = c.key;
        EXPECT_EQ(qv::dialedCallOf(c.reply, &key), c.state);
        EXPECT_EQ(key.index, c.index);
    }
}

namespace {

// A port whose exchange another thread holds while the test looks at its buffer.
class PortHeldElsewhere : public qv::TAtPort {
public:
    void hold()
    {
        m_holder = std::thread([this] {
            ExchangeLock lock(*this);
            m_held = true;
            while (!m_release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        while (!m_held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void release()
    {
        m_release = true;
        m_holder.join();
    }
    // an exchange of the calling thread
    void dropInOwnExchange()
    {
        ExchangeLock lock(*this);
        dropUnsolicited(isMobileCallLine);
    }

private:
    std::thread m_holder;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_release{false};
};

} // namespace

// A call's lines come into the buffer a send's exchange on the loop's thread waits
// on: only they are taken out, and the device's prompt and answer stay for it.
TEST(MobilePortLines, ACallsLinesLeaveTheAnswerOfAnExchangeElsewhere)
{
    const struct {
        const char* name;
        QByteArray buffer;
        QByteArray kept;    // while another thread's exchange waits
        QByteArray cleared; // with no exchange, or this thread's own: a line still coming stays
    } cases[] = {
        {"clip before the report", "\r\nRING\r\n\r\n+CLIP: \"13912345678\",129,\"\",,\"\",0\r\n\r\n+CMGS: 12\r\n\r\nOK\r\n",
         "\r\n\r\n\r\n+CMGS: 12\r\n\r\nOK\r\n", ""},
        {"a ring after the prompt", "\r\n> \r\nRING\r\n", "\r\n> \r\n", ""},
        {"the prompt after a ring", "\r\n+CRING: VOICE\r\n\r\n> ", "\r\n\r\n> ", "\r\n> "},
        {"lower case and states", "+clcc: 1,1,4,0,0,\"13800138000\",129\r\n^CONN:1,0\r\n^CEND:1,0\r\nNO CARRIER\r\nERROR\r\n",
         "ERROR\r\n", ""},
        {"desk phone", "+CALLIN:02166668888\r\nNUM=0571\r\n+CEND\r\nBUSY\r\n+CMS ERROR: 500\r\n", "+CMS ERROR: 500\r\n", ""},
        {"a code inside an answer stays", "+CMT: \"BUSY\"\r\nOK\r\n", "+CMT: \"BUSY\"\r\nOK\r\n", ""},
        {"a line still coming stays", "RING\r\n+CLIP: \"139", "+CLIP: \"139", "\r\n+CLIP: \"139"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortHeldElsewhere port;
        port.receive(c.buffer);
        port.hold();
        port.dropUnsolicited(isMobileCallLine);
        EXPECT_EQ(port.buffer(), c.kept);
        port.release();
        // no exchange, or this thread's own: all that was read goes
        port.clearBuffer();
        port.receive(c.buffer);
        port.dropUnsolicited(isMobileCallLine);
        EXPECT_EQ(port.buffer(), c.cleared);
        port.clearBuffer();
        port.receive(c.buffer);
        port.dropInOwnExchange();
        EXPECT_EQ(port.buffer(), c.cleared);
    }
}

namespace {

// A port whose commands are written without a device: the lines fed to it are read
// against them.
class PortWithCommands : public qv::TAtPort {
public:
    using TAtPort::commandWritten;
};

} // namespace

// Each line the device says is read against the command in flight, oldest first, until
// that command's final code: the answer of a command an exchange waits for stays for
// it, however late; the answer of one nobody waits for any more (the hang-up, a question
// whose exchange stopped waiting) is dropped up to its final code, in whole or in pieces,
// and the device's own lines amid it stay; a dial's end codes end a dial only, and stay
// for the call rules; a list of calls with no command in flight is the device's own
// word about its calls, kept apart for the call rules.
TEST(MobilePortLines, EachLineIsReadAgainstTheCommandInFlight)
{
    const QByteArray list = "\r\n+CLCC: 1,0,0,0,0,\"13800138000\",129\r\n+CLCC: 2,1,5,0,0,\"13700000009\",129\r\n"
                            "\r\nOK\r\n";
    const qsizetype amid = list.indexOf("+CLCC: 2");
    struct Written {
        QByteArray cmd;
        bool heeded;
    };
    const struct {
        const char* name;
        QList<Written> written;
        QList<QByteArray> pieces;
        QByteArray kept;
        QByteArray stillInFlight; // or the command whose answer its exchange is still to read
        int unsolicited;
    } cases[] = {
        {"nobody waits, whole", {{"AT+CLCC\r", false}}, {list + "\r\nRING\r\n"}, "\r\nRING\r\n", "", 0},
        {"nobody waits, in pieces", {{"AT+CLCC\r", false}},
         {list.left(9), list.mid(9, 40), list.mid(49) + "\r\nRING\r\n"}, "\r\nRING\r\n", "", 0},
        {"nobody waits, a ring amid it", {{"AT+CLCC\r", false}}, {list.left(amid) + "RING\r\n" + list.mid(amid)},
         "RING\r\n", "", 0},
        {"the hang-up's OK behind it", {{"AT+CLCC\r", false}, {"ATH0\r", false}}, {list, "\r\nOK\r\n"}, "", "", 0},
        {"the hang-up's OK not come yet", {{"AT+CLCC\r", false}, {"ATH0\r", false}}, {list}, "", "ATH0", 0},
        {"an answer waited for, late and whole", {{"AT+CLCC\r", true}}, {list}, list, "AT+CLCC", 0},
        {"an answer waited for, a dial's end amid it", {{"AT+CLCC\r", true}},
         {list.left(amid) + "NO CARRIER\r\n" + list.mid(amid)}, list.left(amid) + "NO CARRIER\r\n" + list.mid(amid),
         "AT+CLCC", 0},
        {"an answer waited for, not complete", {{"AT+CLCC\r", true}}, {list.left(amid)}, list.left(amid), "AT+CLCC",
         0},
        {"BUSY ends a dial", {{"ATDT13800138000;\r", true}}, {"\r\nBUSY\r\n"}, "\r\nBUSY\r\n", "ATD", 0},
        {"a dial nobody waits for: its end stays", {{"ATDT13800138000;\r", false}}, {"\r\nNO CARRIER\r\n"},
         "NO CARRIER\r\n", "", 0},
        {"a dial nobody waits for: its OK goes", {{"ATDT13800138000;\r", false}}, {"\r\nOK\r\n"}, "", "", 0},
        {"the prompt ends AT+CMGS", {{"AT+CMGS=20\r", true}, {"ATH0\r", false}}, {"\r\n> "}, "\r\n> ", "ATH0", 0},
        {"the prompt ends AT+CMGS with a ring in the same read", {{"AT+CMGS=20\r", true}, {"ATH0\r", false}},
         {"\r\n> \r\nRING\r\n"}, "\r\n> \r\nRING\r\n", "ATH0", 0},
        {"nothing in flight: a list is the device's own", {}, {list}, "\r\n\r\nOK\r\n", "", 2},
        {"nothing in flight: an incoming call in pieces", {}, {"\r\n+CL", "CC: 1,1,4,0,0,\"1370", "0003333\",129\r\n"},
         "\r\n", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortWithCommands port;
        for (const Written& w : c.written)
            port.commandWritten(w.cmd, w.heeded);
        for (const QByteArray& piece : c.pieces)
            port.receive(piece);
        EXPECT_EQ(port.buffer(), c.kept);
        EXPECT_EQ(port.commandInFlight(), c.stillInFlight);
        EXPECT_EQ(port.takeUnsolicitedLists().size(), c.unsolicited);
    }
}

// The port's thread goes on receiving while the window's rules read the buffer: a
// clear takes what the rules read and leaves what came after it for their next read
// (the answer and the end of a call and the next ring, sent close together).
TEST(MobilePortLines, WhatCameAfterTheReadStaysForTheNextRead)
{
    const QByteArray ring = "\r\n+CALLIN:02166668888\r\n";
    const QByteArray later = "\r\n^CONN:1,0\r\n\r\n^CEND:1,0,104,16\r\n\r\n+CALLIN:0216";
    const QByteArray answer = "\r\n+CMGS: 12\r\n";
    const struct {
        const char* name;
        bool heldElsewhere;
        bool callerIdClear; // clearRead, as the caller-ID port's rules clear
        QByteArray before;  // in the buffer before the read
        QByteArray after;   // what arrives while the rules read
        QByteArray kept;
    } cases[] = {
        {"no exchange", false, false, ring, later, later},
        {"a send's exchange elsewhere", true, false, answer + ring, later, answer + "\r\n" + later},
        {"a line still coming at the read's end", false, false, ring + "\r\n^CE", "ND:1,0,104,16\r\n",
         "\r\n^CEND:1,0,104,16\r\n"},
        {"the caller-ID port's clear", false, true, ring, later, later},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortHeldElsewhere port;
        port.receive(c.before);
        quint64 readUpTo = 0;
        EXPECT_EQ(port.buffer(&readUpTo), c.before);
        port.receive(c.after);
        if (c.heldElsewhere)
            port.hold();
        if (c.callerIdClear)
            port.clearRead(readUpTo);
        else
            port.dropUnsolicited(isMobileCallLine, readUpTo);
        EXPECT_EQ(port.buffer(), c.kept);
        if (c.heldElsewhere)
            port.release();
        // read again, all of it goes
        port.buffer(&readUpTo);
        port.clearRead(readUpTo);
        EXPECT_EQ(port.buffer(), QByteArray());
    }
}

TEST(CallerIdPortLines, EachRule)
{
    const LineCase cases[] = {
        {"link ok", u"atlinkok\r\n"_s, LineEvent::LinkOk, {}, {}, {}},
        {"ring", u"RING\r\n"_s, LineEvent::Ringing, {}, {}, {}},
        {"num", u"\r\nNUM=02166668888\r\n"_s, LineEvent::Popup, u"02166668888"_s, kDeskCall, {}},
        {"atd", u"ATD:88001234\r\n"_s, LineEvent::Popup, u"88001234"_s, {}, {}},
        {"atf drops date and time", u"ATF:1213094502166668888\r\n"_s, LineEvent::Popup, u"02166668888"_s, {}, {}},
        {"atf short", u"ATF:12345678\r\n"_s, LineEvent::Popup, u"12345678"_s, {}, {}},
        {"nmbr", u"DATE = 1213\r\nNMBR = 057188001234\r\n"_s, LineEvent::Popup, u"057188001234"_s, kDeskCall, {}},
        {"onhook", u"ONHOOK\r\n\r\nOK\r\n"_s, LineEvent::OnHook, {}, {}, {}},
        {"offhook", u"OFFHOOK\r\n\r\nOK\r\n"_s, LineEvent::OffHook, {}, {}, {}},
        {"num half arrived", u"\r\nNUM=0216"_s, LineEvent::None, {}, kDeskCall, {}},
    };
    for (const auto& c : cases)
        check(c, readCallerIdLine(c.buffer, false));

    // the setting that drops the first digit: twelve digits pop up the last eleven
    const LineEvent dropped = readCallerIdLine(u"\r\nNUM=013800138000\r\n"_s, true);
    EXPECT_EQ(dropped.number, u"13800138000"_s);
    EXPECT_TRUE(dropped.closeDialWindow);
}

TEST(CallerIdPortLines, ClccReplyNumber)
{
    EXPECT_EQ(clccNumber(u"\r\n+CLCC: 1,1,4,0,0,\"13800138000\",129\r\n\r\nOK\r\n"_s), u"13800138000"_s);
    EXPECT_EQ(clccNumber(u"\r\n+CLCC: 1,1,4,0,0\r\nOK\r\n"_s), QString());
    EXPECT_EQ(clccNumber(u"\r\nOK\r\n"_s), QString());
}

TEST(CallStates, RingConnectEndDrivesTheRecording)
{
    CallStateHistory h;
    h.add(1);
    h.add(2);
    EXPECT_TRUE(h.connectedAfterRinging());
    h.add(0);
    EXPECT_TRUE(h.endedAfterAnsweredRing());
    h.add(0);
    EXPECT_FALSE(h.endedAfterAnsweredRing());
    CallStateHistory dialOut; // connected without ringing: an outgoing call
    dialOut.add(2);
    EXPECT_FALSE(dialOut.connectedAfterRinging());
}

TEST(IncomingNumbers, Shapes)
{
    struct Case {
        QString n;
        IncomingNumber::Kind kind;
        QString search, area, desk, mobile;
    };
    const Case cases[] = {
        {u"13800138000"_s, IncomingNumber::Mobile, u"13800138000"_s, {}, {}, u"13800138000"_s},
        {u"013800138000"_s, IncomingNumber::Mobile, u"13800138000"_s, {}, {}, u"13800138000"_s},
        {u"+8613800138000"_s, IncomingNumber::Mobile, u"13800138000"_s, {}, {}, u"13800138000"_s},
        {u"8613800138000"_s, IncomingNumber::Mobile, u"13800138000"_s, {}, {}, u"13800138000"_s},
        {u"008613800138000"_s, IncomingNumber::Mobile, u"13800138000"_s, {}, {}, u"13800138000"_s},
        // the country code comes off only before an 11-digit mobile number
        {u"+862166668888"_s, IncomingNumber::Other, u"+862166668888"_s, {}, u"+862166668888"_s, {}},
        {u"+14155550100"_s, IncomingNumber::Other, u"+14155550100"_s, {}, u"+14155550100"_s, {}},
        {u"86123"_s, IncomingNumber::Other, u"86123"_s, {}, u"86123"_s, {}},
        {u"02166668888"_s, IncomingNumber::Desk, u"66668888"_s, u"021"_s, u"66668888"_s, {}},
        {u"057188001234"_s, IncomingNumber::Desk, u"88001234"_s, u"0571"_s, u"88001234"_s, {}},
        {u"09998001234"_s, IncomingNumber::Desk, u"09998001234"_s, {}, u"09998001234"_s, {}},
        {u"110"_s, IncomingNumber::Other, u"110"_s, {}, u"110"_s, {}},
        {u"88001234"_s, IncomingNumber::Other, u"88001234"_s, {}, u"88001234"_s, {}},
    };
    const auto t = cities();
    for (const auto& c : cases) {
        const IncomingNumber r = shapeIncomingNumber(c.n, t);
        EXPECT_EQ(r.kind, c.kind) << c.n.toStdString();
        EXPECT_EQ(r.search, c.search) << c.n.toStdString();
        EXPECT_EQ(r.areaCode, c.area) << c.n.toStdString();
        EXPECT_EQ(r.deskNumber, c.desk) << c.n.toStdString();
        EXPECT_EQ(r.mobileNumber, c.mobile) << c.n.toStdString();
    }
    EXPECT_EQ(decodeIncomingNumber(u"003100330038"_s), u"138"_s);
    EXPECT_EQ(decodeIncomingNumber(u"13800138000"_s), u"13800138000"_s);
}

TEST(IncomingNumbers, FieldHoldsTheNumberOnlyAsAWholeNumber)
{
    struct Case {
        QString field, number;
        bool holds;
    };
    const Case cases[] = {
        {u"13800138000"_s, u"13800138000"_s, true},
        {u"8613800138000"_s, u"13800138000"_s, true},
        {u"013800138000"_s, u"13800138000"_s, true},
        {u"13900139000,13800138000"_s, u"13800138000"_s, true},
        {u"021-66668888"_s, u"66668888"_s, true},
        {u"0571 88001234/021-66668888"_s, u"66668888"_s, true},
        {u"057188001234"_s, u"88001234"_s, true},
        {u"66668888转8001"_s, u"66668888"_s, true},
        {u"13800138000"_s, u"138"_s, false},
        {u"88001100"_s, u"110"_s, false},
        {u"188001234"_s, u"88001234"_s, false},
        {u"880012345"_s, u"88001234"_s, false},
        {u"12345678-88001234"_s, u"88001234"_s, false},
        {u"110"_s, u"110"_s, true},
        {u""_s, u"110"_s, false},
        // numbers written in groups hold their digits
        {u"138-0013-9000"_s, u"13800139000"_s, true},
        {u"+86 138 0013 8003"_s, u"13800138003"_s, true},
        {u"(0571) 8800.1234"_s, u"88001234"_s, true},
        {u"138 0013 9000, 139-0000-0002"_s, u"13900000002"_s, true},
        {u"138-0013-9000"_s, u"1380013900"_s, false},
        {u"138-0013-9000"_s, u"0013"_s, false},
        // groups that split the last four digits
        {u"138 001 390 08"_s, u"13800139008"_s, true},
        {u"62 34 56 81"_s, u"62345681"_s, true},
        {u"(010) 6234 5678"_s, u"62345678"_s, true},
        {u"(010) 6234 5678"_s, u"01062345678"_s, true},
        {u"62 34 56 81"_s, u"3456"_s, false},
        // two whole numbers apart by a blank
        {u"13800138000 13900139000"_s, u"13900139000"_s, true},
        {u"13800138000 13900139000"_s, u"13800138000"_s, true},
        {u"0571 8888 6666"_s, u"6666"_s, false},
        {u"13800138000 110"_s, u"110"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fieldHoldsNumber(c.field, c.number), c.holds)
            << c.field.toStdString() << " / " << c.number.toStdString();
}

// Random phone fields and numbers over the characters that matter: digits, the separators
// of a number and of a list, and other text. The same seed every run.
struct NumberFieldMaker {
    std::mt19937 rng{20261214};
    QString field()
    {
        static const QString pieces[] = {u"0"_s, u"86"_s, u"0086"_s, u"0571"_s, u"021"_s, u"138"_s, u"8800"_s,
                                         u"1234"_s, u"5"_s, u"-"_s, u" "_s, u","_s, u"/"_s, u"转"_s, u"１"_s};
        QString f;
        for (int n = std::uniform_int_distribution<int>(0, 7)(rng); n > 0; --n)
            f += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
        return f;
    }
    // a piece of the field or a short run of digits
    QString number(const QString& f)
    {
        if (!f.isEmpty() && rng() % 2) {
            const auto at = std::uniform_int_distribution<qsizetype>(0, f.size() - 1)(rng);
            return f.mid(at, std::uniform_int_distribution<qsizetype>(1, f.size() - at)(rng));
        }
        QString n;
        for (int k = std::uniform_int_distribution<int>(1, 6)(rng); k > 0; --k)
            n += QChar(u'0' + static_cast<char16_t>(rng() % 10));
        return n;
    }
};

bool allAsciiDigits(const QString& n)
{
    return !n.isEmpty() && std::all_of(n.begin(), n.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

TEST(IncomingNumbers, NumbersHeldByAFieldAreTheOnesItHolds)
{
    NumberFieldMaker make;
    int held = 0;
    for (int i = 0; i < 20000; ++i) {
        const QString f = make.field();
        const QString n = make.number(f);
        if (!allAsciiDigits(n))
            continue;
        const bool holds = fieldHoldsNumber(f, n);
        held += holds;
        ASSERT_EQ(qv::numbers::numbersHeldBy(f).contains(n), holds) << f.toStdString() << " / " << n.toStdString();
    }
    EXPECT_GT(held, 500); // the cases reach both answers
}

class CallerLookup : public qvtest::DatabaseTest {
protected:
    int add(const QString& mobile, const QString& tel)
    {
        auto db = dm->ADOConn();
        qv::db::run(db, u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, ContactTel) values (0, 'x', ?, ?)"_s,
                    {mobile, tel});
        return qv::db::scalar(db, u"select max(CustomId) from S_CustomInfo"_s).toInt();
    }
};

TEST_F(CallerLookup, FindsTheCustomersWhoseNumberItIs)
{
    auto db = dm->ADOConn();
    const int a = add(u"13800138000"_s, u"021-66668888"_s);
    const int b = add(u"13900139000,8613800138000"_s, QString());
    const int c = add(QString(), u"0571-88001234 / 021 66668888"_s);
    add(u"13811000000"_s, u"88001100"_s); // merely contains 110 and 138
    const auto t = cities();
    EXPECT_EQ(customersOfNumber(db, shapeIncomingNumber(u"013800138000"_s, t)), QList<int>({a, b}));
    EXPECT_EQ(customersOfNumber(db, shapeIncomingNumber(u"02166668888"_s, t)), QList<int>({a, c}));
    EXPECT_TRUE(customersOfNumber(db, shapeIncomingNumber(u"110"_s, t)).isEmpty());
    EXPECT_TRUE(customersOfNumber(db, shapeIncomingNumber(u"138"_s, t)).isEmpty());
    // a text that is no phone number never reaches the statement
    EXPECT_TRUE(customersOfNumber(db, shapeIncomingNumber(u"1' or '1'='1"_s, t)).isEmpty());
}

TEST_F(CallerLookup, NumbersWrittenInGroupsAreMatchedByTheirDigits)
{
    auto db = dm->ADOConn();
    const int dashes = add(u"138-0013-9000"_s, QString());
    const int blanks = add(u"+86 138 0013 8003"_s, QString());
    const int desk = add(QString(), u"0571 8800 1234"_s);
    add(u"138-0013-9001"_s, u"0571-8800-1235"_s);
    const int splitLast = add(u"138 001 390 08"_s, QString());
    const int pairs = add(QString(), u"62 34 56 81"_s);
    const int bracketed = add(QString(), u"(010) 6234 5678"_s);
    const int noPlus = add(u"8613800138507"_s, QString());
    const int zeros = add(u"0086 138 0013 8508"_s, QString());
    const int two = add(u"13800138000 139-0013-9009"_s, QString());
    add(u"138 001 390 07"_s, u"62 34 56 80"_s); // the same groups, other digits
    const auto t = cities();
    const struct {
        QString received;
        QList<int> found;
    } cases[] = {
        {u"13800139000"_s, {dashes}},
        {u"+8613800139000"_s, {dashes}},
        {u"138 0013 9000"_s, {dashes}},
        {u"13800138003"_s, {blanks}},
        {u"8613800138003"_s, {blanks}},
        {u"057188001234"_s, {desk}},
        {u"0571-8800-1234"_s, {desk}},
        {u"13800139008"_s, {splitLast}},
        {u"+8613800139008"_s, {splitLast}},
        {u"62345681"_s, {pairs}},
        {u"01062345678"_s, {bracketed}}, // 010 is no area code of this city table: the whole number
        {u"62345678"_s, {bracketed}},
        {u"13800138507"_s, {noPlus}},
        {u"8613800138507"_s, {noPlus}},
        {u"13800138508"_s, {zeros}},
        {u"13900139009"_s, {two}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(customersOfNumber(db, shapeIncomingNumber(c.received, t)), c.found) << c.received.toStdString();
}

TEST_F(CallerLookup, OnePassOverTheCustomersFindsWhatTheIndexFinds)
{
    auto db = dm->ADOConn();
    NumberFieldMaker make;
    QStringList fields;
    for (int i = 0; i < 300; ++i) {
        fields << make.field() << make.field();
        add(fields[fields.size() - 2], fields.last());
    }
    add(u"13800138000"_s, u"13800138000"_s); // one customer holding it twice
    QSet<QString> numbers{u"13800138000"_s, u"1' or '1'='1"_s, u"+8613800138000"_s, u"１３８"_s, u"12"_s};
    while (numbers.size() < 400)
        numbers.insert(make.number(fields[static_cast<qsizetype>(make.rng() % fields.size())]));
    const qv::numbers::NumberHolders holders(db, numbers);
    for (const QString& n : numbers) {
        for (int limit : {1, 50}) {
            ASSERT_EQ(holders.holders(n, limit), qv::numbers::customersHoldingNumber(db, n, limit))
                << n.toStdString() << " limit " << limit;
        }
    }
}

TEST_F(CallerLookup, ScreenPopPlans)
{
    auto db = dm->ADOConn();
    const int a = add(u"13800138000"_s, u"021-66668888"_s);
    const int b = add(u"13900139000"_s, QString());
    add(u"13900139000"_s, QString());
    const auto t = cities();
    using P = ScreenPopPlan;
    struct Case {
        const char* name;
        QString number;
        ScreenPopScene scene;
        P::Action action;
        QList<int> customers;
        QString memo;
    };
    const Case cases[] = {
        {"batch dialer", u"13800138000"_s, {true, false, {}, {}}, P::BatchDialerBusy, {}, u"正在拨号，不能弹屏！"_s},
        {"locked", u"13800138000"_s, {false, true, {}, {}}, P::ScreenLocked, {}, u"已锁定界面，不能弹屏！"_s},
        {"same number again", u"13800138000"_s, {false, false, {u"13800138000"_s}, {}}, P::ShowExisting, {},
         u"重复的来电号码：13800138000"_s},
        {"its list of several holders is up", u"13900139000"_s, {false, false, {}, {u"13900139000"_s}},
         P::ShowExisting, {}, u"重复的来电号码：13900139000"_s},
        {"two editors and a list are up", u"13800138000"_s,
         {false, false, {u"13700000001"_s, u"13700000002"_s}, {u"13900139000"_s}}, P::OneCustomer, {a}, {}},
        {"one customer by mobile with a leading 0", u"013800138000"_s, {}, P::OneCustomer, {a}, {}},
        {"one customer by desk line", u"02166668888"_s, {}, P::OneCustomer, {a}, {}},
        {"ucs2 hex number", u"00310033003800300030003100330038003000300030"_s, {}, P::OneCustomer, {a}, {}},
        {"several", u"13900139000"_s, {}, P::SeveralCustomers, {b, b + 1}, {}},
        {"unknown", u"13700137000"_s, {}, P::NoCustomer, {}, {}},
        {"three digits contained in numbers", u"138"_s, {}, P::NoCustomer, {}, {}},
        {"not a number", u"1380\r\nAT+CMGS"_s, {}, P::NotANumber, {}, u"处理号码错误"_s},
    };
    for (const auto& c : cases) {
        const ScreenPopPlan p = planScreenPop(db, c.number, c.scene, {}, t);
        EXPECT_EQ(p.action, c.action) << c.name;
        EXPECT_EQ(p.customers, c.customers) << c.name;
        EXPECT_EQ(p.memo, c.memo) << c.name;
        // the lists of several holders count toward the bound as the editors do
        EXPECT_EQ(p.windowless, c.scene.popupNumbers.size() + c.scene.listNumbers.size() >= kMaxScreenPops &&
                                    p.action != P::ShowExisting)
            << c.name;
        EXPECT_EQ(p.existingList, !c.scene.listNumbers.isEmpty() && p.action == P::ShowExisting) << c.name;
    }

    ScreenPopSettings web;
    web.searchWebForUnknown = true;
    const ScreenPopPlan desk = planScreenPop(db, u"057188001234"_s, {}, web, t);
    EXPECT_EQ(desk.webSearchUrl, u"https://www.baidu.com/s?wd=0571-88001234&cl=3"_s);
    web.secondSearchEngine = true;
    const ScreenPopPlan mobile = planScreenPop(db, u"13012345678"_s, {false, false, {u"13900139000"_s}, {}}, web, t);
    EXPECT_EQ(mobile.webSearchUrl, u"https://www.google.com/search?q=13012345678"_s);
    EXPECT_EQ(mobile.carrier, u"联通"_s);
    EXPECT_TRUE(mobile.shiftFromOthers);
}

TEST(IncomingNumbers, CarrierOfANewCustomer)
{
    const std::pair<const char*, QString> cases[] = {
        {"13012345678", u"联通"_s}, {"18612345678", u"联通"_s}, {"13512345678", u"移动"_s},
        {"15012345678", u"移动"_s}, {"13312345678", u"电信"_s}, {"18912345678", u"电信"_s},
        {"17012345678", QString()},
    };
    for (const auto& [n, carrier] : cases)
        EXPECT_EQ(incomingCarrier(QString::fromLatin1(n)), carrier) << n;
}
