// Reading modem answers: lines, recognisers, the SMS centre; the port mapping.
#include "AtReply.h"
#include "ComPortMap.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace qv::at;
using namespace Qt::StringLiterals;

// Runs fixed inputs with hand-written expected results through the functions that read modem
// answers, then through the lookup of serial ports. The reply tests share no state: splitLines
// cuts received bytes into lines, parseLine sorts one line into kind, name, code and fields,
// centreCandidate picks the raw centre word out of a buffer, and decodeCentre turns such a word
// into a number or a reason to ask the user. The port tests run on a program folder, since a
// ComPorts.ini written there changes the mapping.
TEST(AtReply, LineKinds)
{
    // The code is the first field read as a number, else -1: +CMGS gives 12, while the quoted
    // 13800138000 of +CLIP, too large for an int, gives -1. A comma inside quotes does not split a
    // field, an unclosed quote runs to the line's end, and a Text line keeps itself as its one
    // field.
    const struct {
        const char* line;
        LineKind kind;
        const char* name;
        int code;
        std::vector<const char*> fields;
    } cases[] = {
        {"OK", LineKind::Ok, "", -1, {}},
        {"  ok\r\n", LineKind::Ok, "", -1, {}},
        {"ERROR", LineKind::Error, "", -1, {}},
        {"+CMS ERROR: 500", LineKind::CmsError, "", 500, {"500"}},
        {"+CME ERROR: SIM not inserted", LineKind::CmeError, "", -1, {"SIM not inserted"}},
        {"> ", LineKind::Prompt, "", -1, {}},
        {"RING", LineKind::Ring, "", -1, {}},
        {"+CMGS: 12", LineKind::Info, "+CMGS", 12, {"12"}},
        {"+CSCA: \"+8613800100500\",145", LineKind::Info, "+CSCA", -1, {"+8613800100500", "145"}},
        {"+CLIP: \"13800138000\",129,\"\",,\"\",0", LineKind::Info, "+CLIP", -1, {"13800138000", "129", "", "", "", "0"}},
        {"+CLCC: 1,1,4,0,0,\"a,b\",129", LineKind::Info, "+CLCC", 1, {"1", "1", "4", "0", "0", "a,b", "129"}},
        {"^CEND:1,0,104,16", LineKind::Info, "^CEND", 1, {"1", "0", "104", "16"}},
        {"+CSCA: \"unterminated", LineKind::Info, "+CSCA", -1, {"unterminated"}},
        {"AT+CGMI", LineKind::Text, "", -1, {"AT+CGMI"}},
        {"+:", LineKind::Text, "", -1, {"+:"}},
        {"+ :x", LineKind::Text, "", -1, {"+ :x"}}, // a name of blanks is no name
        {"", LineKind::Empty, "", -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ReplyLine r = parseLine(c.line);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.name, QByteArray(c.name));
        EXPECT_EQ(r.code, c.code);
        // The char pointers become QByteArrays so that the comparison is by content and not by
        // address.
        QList<QByteArray> fields;
        for (const char* f : c.fields)
            fields << QByteArray(f);
        EXPECT_EQ(r.fields, fields);
    }
}

TEST(AtReply, SplitLinesKeepsTheUnfinishedRest)
{
    QByteArray rest;
    // Blank lines vanish and the prompt keeps its trailing blank. The last piece, +CM, has no line
    // end yet, so it goes to rest for the caller to complete with the next read.
    const auto lines = splitLines("\r\nRING\r\n\r\n+CLIP: \"138\",129\r\n> \r\nOK\r\n+CM", &rest);
    EXPECT_EQ(lines, (QList<QByteArray>{"RING", "+CLIP: \"138\",129", "> ", "OK"}));
    EXPECT_EQ(rest, QByteArray("+CM"));
    // A prompt counts as a line without a line end, because a modem sends none while it waits for
    // the text. Here rest still holds +CM from the call before; it is neither put in front of the
    // new input nor left standing.
    EXPECT_EQ(splitLines("\r\n> ", &rest), QList<QByteArray>{"> "});
    EXPECT_TRUE(rest.isEmpty());
}

TEST(AtReply, RecognisersWorkOnPiecesAndAnyCase)
{
    // The recognisers look at a raw buffer that may still be growing: an ok without its line end
    // is enough, half of one is not.
    EXPECT_TRUE(hasOk("\r\n+CSCA: \"x\",145\r\n\r\nok"));
    EXPECT_FALSE(hasOk("\r\nO"));
    EXPECT_TRUE(hasError("+CMS ERROR: 500"));
    EXPECT_TRUE(hasPrompt("\r\n> "));
    EXPECT_TRUE(contains("\r\n+cmgs: 5\r\n", "CMGS:"));
    EXPECT_FALSE(contains("", "OK"));
}

TEST(AtReply, CentreCandidate)
{
    const struct {
        const char* buffer;
        const char* candidate;
    } cases[] = {
        {"\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n", "8613800100500"},
        {"+CSCA: \"002B0038003600310033\",145", "002B0038003600310033"},
        {"+csca:8613800100500,145", "8613800100500"},
        {"+CSCA: \"\",145\r\nOK", ""},
        {"+CSCA: \"+\",145", ""},
        {"+CSCA: \"1\"\",145", ""},                       // two quotes
        {"+CSCA: \"86-138\",145", ""},                    // not one word
        {"+CSCA: \"\",129 +CSCA: \"8613800100500\",145", "8613800100500"}, // the first that matches
        {"no centre", ""},
    };
    // The pattern states the rule a second time, so each row checks both centreCandidate and the
    // table. After the word at most one quote may stand before the comma, which is why the row
    // with two quotes yields nothing.
    const QRegularExpression re(uR"re(\+CSCA:\s*"?\+?(\w+)"?,)re"_s, QRegularExpression::CaseInsensitiveOption);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffer);
        EXPECT_EQ(centreCandidate(c.buffer), QString::fromLatin1(c.candidate));
        EXPECT_EQ(re.match(QString::fromLatin1(c.buffer)).captured(1), QString::fromLatin1(c.candidate));
    }
}

TEST(AtReply, CentreMeaning)
{
    // Four hex digits make one UCS2 character: 0038 0036 0031 0033 reads 8613. In the 56-digit row
    // the leading 002B is a plus sign, which is dropped and leaves 13 digits.
    const struct {
        const char* candidate;
        Centre::Outcome outcome;
        const char* centre;
    } cases[] = {
        {"8613800100500", Centre::Found, "8613800100500"},                               // 13 as they are
        {"", Centre::AskUser, ""},                                                       // nothing on the SIM
        {"002B0038003600310033003800300030003100300030003500300030", Centre::Found, "8613800100500"}, // UCS2
        {"0038003600310033", Centre::Found, "8613"},                                     // UCS2, any length
        {"38D98C0683C16030180C", Centre::Unusable, ""},                                  // 7-bit, wrong length
        {"B8D98C0683C1603018", Centre::Unusable, ""},
        {"12345", Centre::Unusable, ""},
        {"00G0", Centre::Unusable, ""}, // not hex: not UCS2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate);
        const Centre r = decodeCentre(QString::fromLatin1(c.candidate));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.centre, QString::fromLatin1(c.centre));
    }
}

TEST(AtReply, CentreInPacked7Bit)
{
    // "+8613800100500" packed as GSM 7-bit: 14 septets in 13 octets
    const QString packed = u"2B9C2D36C3C1603118AC068301"_s;
    // The low seven bits of 2B are the plus sign. The low six bits of 9C, shifted up by one over
    // the top bit of 2B, give 38 hex, the digit 8. The plus is dropped here too.
    const Centre r = decodeCentre(packed);
    EXPECT_EQ(r.outcome, Centre::Found);
    EXPECT_EQ(r.centre, u"8613800100500"_s);
}

class ComPortMapTest : public qvtest::ProgramFolderTest {};

TEST_F(ComPortMapTest, PortNumbers)
{
    // Zero means no port. Letter case is ignored, but the number must be 1 to 100 without a
    // leading zero, a sign or a trailing blank.
    const struct {
        const char* setting;
        int n;
    } cases[] = {{"COM3", 3}, {"com3", 3}, {"Com100", 100}, {"COM1", 1}, {"COM0", 0}, {"COM101", 0},
                 {"COM03", 0}, {"关闭", 0}, {"", 0}, {"COM", 0}, {"COM3 ", 0}, {"COM-1", 0}, {"LPT1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(qv::comPortNumber(QString::fromUtf8(c.setting)), c.n);
    }
}

TEST_F(ComPortMapTest, FileOverridesTheDefaults)
{
    EXPECT_EQ(qv::comPortDevice(1), u"/dev/ttyUSB0"_s);
    EXPECT_EQ(qv::comPortDevice(5), u"/dev/ttyACM0"_s);
    EXPECT_EQ(qv::comPortDevice(10), u"/dev/ttyS1"_s);
    EXPECT_EQ(qv::comPortDevice(11), QString());
    EXPECT_EQ(qv::comPortDevice(0), QString());
    // The file appears after the first lookups, so a mapping kept from those would fail below.
    // Section and key match in any letter case, and COM2, which the file does not name, keeps its
    // default.
    writeFile(u"ComPorts.ini"_s, "[ports]\r\ncom1=/dev/pts/9\r\nCOM11=/dev/ttyUSB4\r\n");
    EXPECT_EQ(qv::comPortDevice(1), u"/dev/pts/9"_s);
    EXPECT_EQ(qv::comPortDevice(11), u"/dev/ttyUSB4"_s);
    EXPECT_EQ(qv::comPortDevice(2), u"/dev/ttyUSB1"_s);
}
