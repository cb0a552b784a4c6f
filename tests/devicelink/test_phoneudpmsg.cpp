// The phone's messages: building the program's commands and reading the phone's
// messages with the pairing code compared as plain text.
#include "PhoneCipher.h"
#include "PhoneUdpMsg.h"
#include "SMSFun.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>

using namespace qv::phonelink;

namespace {

// The code that the tests treat as the paired phone's. The sample texts spell out 4711 themselves,
// so a change here has to be made in them too.
const QString kMsgCode = QStringLiteral("4711");

// The percent-sign case catches a command built with chained QString::arg calls. There a code of
// "%1", once inserted, would itself be taken for a place marker, and the next argument "%2" would
// land in the RAND tag instead of in MSG.
TEST(PhoneUdpMsg, CommandForm)
{
    EXPECT_EQ(buildCommand(5, kMsgCode, QStringLiteral("13800138000")),
              QStringLiteral("<SCMD=5/><RAND=4711/><MSG=13800138000/>"));
    // An empty argument still leaves its MSG tag in place, so the command has three tags in every
    // case.
    EXPECT_EQ(buildCommand(0, kMsgCode, {}), QStringLiteral("<SCMD=0/><RAND=4711/><MSG=/>"));
    // %-signs in the code or argument stay as they are
    EXPECT_EQ(buildCommand(50, QStringLiteral("%1"), QStringLiteral("%2")), QStringLiteral("<SCMD=50/><RAND=%1/><MSG=%2/>"));
}

// One text and what reading it with the given code must yield. A negative ccmd marks a refusal:
// then just the reason is compared, and argument and equip are ignored. Rows that name no reason
// expect NoMessage, the answer for text that lacks the form altogether. For accepted rows the
// reason is not looked at.
struct ParseCase {
    const char* name;
    QString text;
    QString code;
    int ccmd; // -1: none
    QString argument, equip;
    DropReason why = DropReason::NoMessage;
};

TEST(PhoneUdpMsg, ReadsThePhonesForm)
{
    const QString c = kMsgCode;
    // Both free fields reach as far as they can. In "leftmost message wins" reading starts at
    // CCMD=1 and the argument runs up to the last EQUIP tag, so it swallows the whole second
    // message. In "another code first, ours second" the first header fails on RAND=9, the search
    // moves on, and the result is command 2. An empty pairing code refuses even a text whose RAND
    // is empty too, although the two would compare equal. 99999999999 has the right form but
    // exceeds an int, hence BadField and not NoMessage.
    const std::vector<ParseCase> cases = {
        {"plain", QStringLiteral("<CCMD=206/><RAND=4711/><MSG=13800138000/><EQUIP=Mi 9/>"), c, 206,
         QStringLiteral("13800138000"), QStringLiteral("Mi 9")},
        {"anywhere in the text", QStringLiteral("xx<CCMD=0/><RAND=4711/><MSG=2.1/><EQUIP=a/>yy"), c, 0,
         QStringLiteral("2.1"), QStringLiteral("a")},
        {"argument to the last EQUIP", QStringLiteral("<CCMD=405/><RAND=4711/><MSG=busy/><EQUIP=x/><EQUIP=phone/>"), c, 405,
         QStringLiteral("busy/><EQUIP=x"), QStringLiteral("phone")},
        {"name to the last close", QStringLiteral("<CCMD=0/><RAND=4711/><MSG=v/><EQUIP=a/>b/>"), c, 0, QStringLiteral("v"),
         QStringLiteral("a/>b")},
        {"trimmed", QStringLiteral("<CCMD=0/><RAND=4711/><MSG= \t2.1\r\n/><EQUIP=\n phone \x01/>"), c, 0,
         QStringLiteral("2.1"), QStringLiteral("phone")},
        {"line break inside", QStringLiteral("<CCMD=405/><RAND=4711/><MSG=a\nb/><EQUIP=p/>"), c, 405, QStringLiteral("a\nb"),
         QStringLiteral("p")},
        {"empty fields", QStringLiteral("<CCMD=4/><RAND=4711/><MSG=/><EQUIP=/>"), c, 4, {}, {}},
        {"leading zeros", QStringLiteral("<CCMD=0205/><RAND=4711/><MSG=/><EQUIP=p/>"), c, 205, {}, QStringLiteral("p")},
        {"Chinese name", QStringLiteral("<CCMD=0/><RAND=4711/><MSG=3.0/><EQUIP=王老板的手机/>"), c, 0, QStringLiteral("3.0"),
         QStringLiteral("王老板的手机")},
        {"leftmost message wins", QStringLiteral("<CCMD=1/><RAND=4711/><MSG=a/><EQUIP=b/><CCMD=2/><RAND=4711/><MSG=c/><EQUIP=d/>"),
         c, 1, QStringLiteral("a/><EQUIP=b/><CCMD=2/><RAND=4711/><MSG=c"), QStringLiteral("d")},
        {"another code first, ours second",
         QStringLiteral("<CCMD=1/><RAND=9/><MSG=a/><EQUIP=b/><CCMD=2/><RAND=4711/><MSG=c/><EQUIP=d/>"), c, 2,
         QStringLiteral("c"), QStringLiteral("d")},
        {"code with pattern characters", QStringLiteral("<CCMD=0/><RAND=(.*)/><MSG=/><EQUIP=p/>"), QStringLiteral("(.*)"), 0,
         {}, QStringLiteral("p")},
        // refused
        {"other code", QStringLiteral("<CCMD=0/><RAND=4712/><MSG=/><EQUIP=p/>"), c, -1, {}, {}, DropReason::WrongCode},
        {"longer code", QStringLiteral("<CCMD=0/><RAND=47111/><MSG=/><EQUIP=p/>"), c, -1, {}, {}, DropReason::WrongCode},
        {"shorter code", QStringLiteral("<CCMD=0/><RAND=471/><MSG=/><EQUIP=p/>"), c, -1, {}, {}, DropReason::WrongCode},
        {"dot is not a wildcard", QStringLiteral("<CCMD=0/><RAND=4x1/><MSG=/><EQUIP=p/>"), QStringLiteral("4.1"), -1, {}, {},
         DropReason::WrongCode},
        {"pattern code is plain text", QStringLiteral("<CCMD=0/><RAND=1234/><MSG=/><EQUIP=p/>"), QStringLiteral(".*"), -1, {}, {},
         DropReason::WrongCode},
        {"alternation is plain text", QStringLiteral("<CCMD=0/><RAND=x/><MSG=/><EQUIP=p/>"), QStringLiteral("4711|x"), -1, {}, {},
         DropReason::WrongCode},
        {"no code set", QStringLiteral("<CCMD=0/><RAND=/><MSG=/><EQUIP=p/>"), QString(), -1, {}, {}, DropReason::NoPairingCode},
        {"no code set, any sent", QStringLiteral("<CCMD=0/><RAND=4711/><MSG=/><EQUIP=p/>"), QString(), -1, {}, {},
         DropReason::NoPairingCode},
        {"no name", QStringLiteral("<CCMD=0/><RAND=4711/><MSG=x/>"), c, -1, {}, {}},
        {"name not closed", QStringLiteral("<CCMD=0/><RAND=4711/><MSG=x/><EQUIP=p"), c, -1, {}, {}},
        {"EQUIP without =", QStringLiteral("<CCMD=0/><RAND=4711/><MSG=x/><EQUIP/>"), c, -1, {}, {}},
        {"letters for the number", QStringLiteral("<CCMD=x/><RAND=4711/><MSG=/><EQUIP=p/>"), c, -1, {}, {}},
        {"empty number", QStringLiteral("<CCMD=/><RAND=4711/><MSG=/><EQUIP=p/>"), c, -1, {}, {}},
        {"other digits", QStringLiteral("<CCMD=٢/><RAND=4711/><MSG=/><EQUIP=p/>"), c, -1, {}, {}},
        {"signed number", QStringLiteral("<CCMD=-1/><RAND=4711/><MSG=/><EQUIP=p/>"), c, -1, {}, {}},
        {"lower case tag", QStringLiteral("<ccmd=0/><RAND=4711/><MSG=/><EQUIP=p/>"), c, -1, {}, {}},
        {"number too big", QStringLiteral("<CCMD=99999999999/><RAND=4711/><MSG=/><EQUIP=p/>"), c, -1, {}, {}, DropReason::BadField},
        {"empty", QString(), c, -1, {}, {}},
        {"program's own command", QStringLiteral("<SCMD=0/><RAND=4711/><MSG=/>"), c, -1, {}, {}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Count_ is a reason no row expects, so a refusal that forgets to set the reason fails the
        // comparison below.
        DropReason why = DropReason::Count_;
        const auto m = parseMessage(t.text, t.code, &why);
        if (t.ccmd < 0) {
            EXPECT_FALSE(m.has_value());
            EXPECT_EQ(why, t.why);
            continue;
        }
        // ASSERT leaves the test here, because reading the fields of an empty optional is
        // undefined. The rows after a failing one are then not run.
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->code, t.ccmd);
        EXPECT_EQ(m->argument, t.argument);
        EXPECT_EQ(m->equip, t.equip);
    }
}

// The reader cuts exactly as the pattern of the phone's form with the code, taken
// literally, would; compared on many texts made of the form's pieces.
TEST(PhoneUdpMsg, CutsAsTheLiteralPatternWould)
{
    // The greedy groups carry the rule of the last EQUIP and the last close. The dot has to match
    // line breaks as well, since "\n" is among the pieces and may fall inside a field.
    const QRegularExpression pattern(
        QStringLiteral("<CCMD=(\\d+)/><RAND=%1/><MSG=(.*)/><EQUIP=(.*)/>").arg(QRegularExpression::escape(kMsgCode)),
        QRegularExpression::DotMatchesEverythingOption);
    const QStringList pieces = {QStringLiteral("<CCMD="), QStringLiteral("12"),        QStringLiteral("0"),
                                QStringLiteral("/><RAND="), kMsgCode,                     QStringLiteral("4712"),
                                QStringLiteral("/><MSG="), QStringLiteral("/><EQUIP="), QStringLiteral("/>"),
                                QStringLiteral("x"),       QStringLiteral(" "),        QStringLiteral("\n"),
                                QStringLiteral("/"),       QStringLiteral(">"),        QStringLiteral("=")};
    // Single pieces seldom line up into a valid header, so about one pick in four comes from these
    // two longer parts. Without them few texts would match.
    const QStringList whole = {QStringLiteral("<CCMD=2060/><RAND=4711/><MSG="), QStringLiteral("/><EQUIP=")};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator rng(20240611);
    int matched = 0;
    for (int i = 0; i < 4000; ++i) {
        QString text;
        // The upper bound is exclusive: a text has 1 to 13 pieces.
        const int n = rng.bounded(1, 14);
        for (int k = 0; k < n; ++k)
            text += rng.bounded(4) == 0 ? whole.at(rng.bounded(whole.size())) : pieces.at(rng.bounded(pieces.size()));
        const auto m = parseMessage(text, kMsgCode);
        const auto r = pattern.match(text);
        // Both directions count: a message the pattern would not find is as much a failure as one
        // that was missed.
        ASSERT_EQ(m.has_value(), r.hasMatch()) << text.toStdString();
        if (!m)
            continue;
        ++matched;
        EXPECT_EQ(m->code, r.captured(1).toInt()) << text.toStdString();
        // The pattern captures the raw field, while parseMessage returns it trimmed, so the
        // capture is trimmed before comparing. A space or line break piece at the edge of a field
        // would otherwise make them differ.
        EXPECT_EQ(m->argument, SMSFun::TrimControls(r.captured(2))) << text.toStdString();
        EXPECT_EQ(m->equip, SMSFun::TrimControls(r.captured(3))) << text.toStdString();
    }
    EXPECT_GT(matched, 200); // the texts do reach the interesting cases
}

// Checks the way from encrypted payload to message, and which stage a refusal is put down to.
// Payloads that are not hex give NotCipherText. An empty payload, a wrong key or a shortened text
// give NoMessage, so a wrong key has no reason of its own. A wrong pairing code is noticed only
// once the text has been decrypted and read.
TEST(PhoneUdpMsg, DatagramReader)
{
    const QByteArray key("k7Qm2xWp9");
    const QString text = QStringLiteral("<CCMD=2050/><RAND=4711/><MSG=37/><EQUIP=p/>");
    // The "cut short" row keeps 40 hex digits, which is 20 bytes, less than the 43 characters of
    // the text. The "binary" row passes its length because the first byte is zero and would
    // otherwise end the array at once.
    const struct {
        const char* name;
        QByteArray payload;
        bool ok;
        DropReason why;
    } cases[] = {
        {"ours", encodeDatagram(text, key), true, {}},
        {"lower-case hex", encodeDatagram(text, key).toLower(), true, {}},
        {"odd digit at the end", encodeDatagram(text, key) + "7", true, {}},
        {"wrong key", encodeDatagram(text, "t4Hn8cRz6"), false, DropReason::NoMessage},
        {"plain text", text.toUtf8(), false, DropReason::NotCipherText},
        {"not hex", QByteArray("hello phone"), false, DropReason::NotCipherText},
        {"empty", QByteArray(), false, DropReason::NoMessage},
        {"cut short", encodeDatagram(text, key).left(40), false, DropReason::NoMessage},
        {"other code", encodeDatagram(QStringLiteral("<CCMD=2050/><RAND=1/><MSG=37/><EQUIP=p/>"), key), false,
         DropReason::WrongCode},
        {"binary", QByteArray("\x00\xff\x10\x80", 4), false, DropReason::NotCipherText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DropReason why = DropReason::Count_;
        const auto m = readDatagram(c.payload, key, kMsgCode, &why);
        // From here on m holds a value exactly when c.ok is true, which the branch below relies on
        // when it reads the fields.
        ASSERT_EQ(m.has_value(), c.ok);
        if (c.ok) {
            // The accepted rows all encode the same text, so the expected values are written here
            // and not in the table. An accepted row with another text would need its own columns.
            EXPECT_EQ(m->code, 2050);
            EXPECT_EQ(m->argument, QStringLiteral("37"));
        } else {
            EXPECT_EQ(why, c.why);
        }
    }
}

} // namespace
