// The Bluetooth link to the phone app against a fake stack and phone: the frame
// reader on a byte stream, the peer check, the bring-up, the handshakes, dial and
// hang-up.
#include "BlueLink.h"
#include "Db.h"
#include "DatabaseTest.h"
#include "FakeBlue.h"
#include "PhoneUdpLink.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>

using namespace Qt::StringLiterals;
using qvtest::blue::FakePhone;
using qvtest::blue::FakeStack;

namespace {

using qvtest::pumpEvents;

// Drives a TBlueLink against an in-memory phone and judges it by its log lines, the codes it
// dispatches and the messages the phone receives. A test calls up(), lets the phone connect or
// send, and pumps events so that queued work runs; incoming codes come back through the
// blueMessage signal of the UDP link object. The clock is fixed and moves when the link pauses, so
// time-outs take no real time and can be compared to the millisecond. Later tests cover the text
// encoding and the stored phone address without a link.
class BlueLinkTest : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        phone = std::make_shared<FakePhone>();
        phone->pairPhone();
        // The maker holds its own share of the phone, so the phone lives at least until TearDown
        // replaces the maker.
        qv::blue::setBlueStackMaker([p = phone] { return std::make_unique<FakeStack>(p); });
        udp = std::make_unique<TPhoneUdpLink>();
        link = std::make_unique<TBlueLink>(udp.get());
        QObject::connect(link.get(), &TBlueLink::logLine, [this](const QString& l) { logs << l; });
        QObject::connect(udp.get(), &TPhoneUdpLink::blueMessage,
                         [this](int code, const QString&, const QString&) { codes << code; });
        // The order matters: the clock moves first, so that an answer falling due within this
        // pause is found by deliverDue, and the events then carry it to the link before it looks
        // again.
        link->setPause([this](int ms) {
            qv::Clock::advance(ms);
            phone->deliverDue();
            pumpEvents(2);
        });
    }
    void TearDown() override
    {
        // The link was given a plain pointer to the UDP object, so it has to go first.
        link.reset();
        udp.reset();
        qv::blue::setBlueStackMaker({});
        qv::Clock::reset();
        ProgramFolderTest::TearDown();
    }
    // The bring-up with the phone configured; the stored address is "cleared" by a flag.
    void up(const QString& configured = {})
    {
        // An empty argument stands for the fake phone's own address, the normal case of a
        // configured and paired phone.
        link->InitBluetooth(configured.isEmpty() ? phone->address : configured, [this] {
            ++clears;
            return true;
        });
        pumpEvents();
    }
    // Matches a whole log line, not a part of one.
    bool logged(const QString& line) const { return logs.contains(line); }

    std::shared_ptr<FakePhone> phone;
    std::unique_ptr<TPhoneUdpLink> udp;
    std::unique_ptr<TBlueLink> link;
    QStringList logs;
    QList<int> codes;
    int clears = 0;
};

// ---- the frame reader on the byte stream ----

struct ReadCase {
    const char* name;
    // the reads of the phone's connection
    std::function<QList<QByteArray>(const FakePhone&)> reads;
    // The codes expected from blueMessage, in order of arrival.
    QList<int> dispatched;
    QString logLine; // a line that must be logged, or empty
    bool dropped;
};

// The two messages the rows are built from. Code 912 carries no text here; 914 carries a reason
// that the link puts into its log line.
QString sent(const FakePhone& p) { return p.ccmd(912); }
QString failed(const FakePhone& p) { return p.ccmd(914, u"no credit"_s); }

// The table is built before a test has made its phone, so each row holds a function that composes
// its reads later from the phone of the running test.
const ReadCase kReadCases[] = {
    {"FrameInThreeReads",
     [](const FakePhone& p) {
         // Cuts at offsets 7 and 37 leave no read with the whole frame, so the reader has to keep
         // what came before.
         const QByteArray f = p.frame(sent(p), p.address, "");
         return QList<QByteArray>{f.left(7), f.mid(7, 30), f.mid(37)};
     },
     {912}, {}, false},
    {"TwoFramesInOneRead",
     [](const FakePhone& p) {
         return QList<QByteArray>{p.frame(sent(p), p.address, "\r\n") + p.frame(failed(p), p.address, "!!!!")};
     },
     {912, 914}, u"短信发送失败：no credit"_s, false},
    {"AFrameAndHalfOfTheNext",
     [](const FakePhone& p) {
         // The half frame must stay pending: it is neither dispatched nor taken for invalid data,
         // and the connection stays open.
         const QByteArray next = p.frame(failed(p), p.address, "");
         return QList<QByteArray>{p.frame(sent(p), p.address, "") + next.left(next.size() / 2)};
     },
     {912}, {}, false},
    {"CrLfAfterAFrame",
     [](const FakePhone& p) {
         return QList<QByteArray>{p.frame(sent(p), p.address, ""), "\r\n", p.frame(failed(p), p.address, "\r\n")};
     },
     {912, 914}, {}, false},
    {"EmptySenderAddress",
     [](const FakePhone& p) { return QList<QByteArray>{p.frame(sent(p), QString(), "\r\n")}; }, {912},
     u"手机请求。"_s, false},
    {"SenderDiffersInLetterCase",
     [](const FakePhone& p) { return QList<QByteArray>{p.frame(sent(p), p.address.toLower(), "\r\n")}; }, {912},
     {}, false},
    {"AnotherSenderAddress",
     [](const FakePhone& p) { return QList<QByteArray>{p.frame(sent(p), u"00:11:22:33:44:55"_s, "\r\n")}; }, {},
     u"来自非设置的手机的数据，请注意有手机设置的连接蓝牙为您的电脑。"_s, true},
    {"Garbage", [](const FakePhone&) { return QList<QByteArray>{"AT+CMGS=1\r\n"}; }, {}, u"无效数据。"_s, true},
    {"CipherThatIsNotHex",
     [](const FakePhone& p) { return QList<QByteArray>{"####" + p.address.toUtf8() + "&&&&XYZ0!!!!"}; }, {},
     u"手机端蓝牙失去了连接。"_s, true},
    {"SixtyFourKiBWithoutAFrame",
     [](const FakePhone& p) {
         // The filler is a valid hex digit, so the length alone has to end the wait. Four blocks
         // of 16 KiB make 64 KiB, and with the header in front the limit is passed even before the
         // fifth.
         QList<QByteArray> reads{"####" + p.address.toUtf8() + "&&&&"};
         for (int i = 0; i < 5; ++i)
             reads << QByteArray(16 * 1024, '7');
         return reads;
     },
     {}, u"无效数据。"_s, true},
};

class FrameReading : public BlueLinkTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(FrameReading, OnTheStream)
{
    const ReadCase& c = GetParam();
    up();
    qvtest::blue::FakeStream* s = phone->connectFrom(phone->address);
    // The flag is copied because the stream itself may be gone once the link has dropped the
    // connection.
    const auto closed = s->closedFlag;
    ASSERT_TRUE(link->hasAcceptedConnection());
    for (const QByteArray& r : c.reads(*phone))
        s->push(r);
    pumpEvents();
    EXPECT_EQ(codes, c.dispatched);
    if (!c.logLine.isEmpty()) {
        EXPECT_TRUE(logged(c.logLine)) << logs.join(u'|').toStdString();
    }
    // A reader that took an unfinished frame for garbage could still dispatch the right codes;
    // this line would give it away.
    if (c.logLine != u"无效数据。"_s) {
        EXPECT_FALSE(logged(u"无效数据。"_s));
    }
    EXPECT_EQ(*closed, c.dropped);
    EXPECT_EQ(link->hasAcceptedConnection(), !c.dropped);
}

// The row's name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, FrameReading, ::testing::ValuesIn(kReadCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Many frames of every form, cut into reads at random points (a new connection for
// each of several cuttings): each frame is dispatched once, in order, whatever the cuts.
TEST_F(BlueLinkTest, RandomCutsGiveTheSameFrames)
{
    up();
    // The fixed seed repeats the same frames and cuts on each run, so a failure can be reproduced.
    QRandomGenerator rng(64);
    const QByteArray tails[] = {"\r\n", "!!!!", "\n", "", "!!!!\r\n"};
    QByteArray stream;
    QStringList reasons;
    for (int i = 0; i < 100; ++i) {
        // The length runs from 0 to 39, so an empty reason can occur, and the letter changes from
        // frame to frame, which makes a lost or swapped frame visible.
        const QString reason = QString(static_cast<int>(rng.bounded(40u)), QChar(u'a' + i % 26));
        reasons << u"短信发送失败："_s + reason;
        // Each third frame has no sender address and the tails rotate by five, so 15 frames in a
        // row cover each pairing of the two.
        stream += phone->frame(phone->ccmd(914, reason), i % 3 ? phone->address : QString(), tails[i % 5]);
    }
    for (int cutting = 0; cutting < 20; ++cutting) {
        SCOPED_TRACE(cutting);
        logs.clear();
        codes.clear();
        qvtest::blue::FakeStream* s = phone->connectFrom(phone->address);
        // The first round has a limit of 1 and feeds single bytes; the last has 191, so one read
        // can span the end of a frame and the start of the next.
        const quint32 longest = 1 + cutting * 10;
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype n = qMin<qsizetype>(stream.size() - at, 1 + rng.bounded(longest));
            s->push(stream.mid(at, n));
            at += n;
        }
        pumpEvents();
        EXPECT_EQ(codes.size(), 100);
        EXPECT_FALSE(logs.contains(u"无效数据。"_s));
        // Other lines, such as the one logged for an empty sender, are left out, so this compares
        // the reasons alone, in order and content.
        QStringList failures;
        for (const QString& l : std::as_const(logs))
            if (l.startsWith(u"短信发送失败："_s))
                failures << l;
        EXPECT_EQ(failures, reasons);
        EXPECT_TRUE(link->hasAcceptedConnection());
    }
}

// ---- the peer ----

TEST_F(BlueLinkTest, AnUnpairedPeerIsRefusedEvenWhenItsFramesNameThePhone)
{
    // The peer is judged by the address it connects from. The frame it brings names the right
    // phone and holds a 906, which would otherwise set the connected flag.
    up();
    const auto s =
        phone->connectFrom(u"00:11:22:33:44:55"_s, phone->frame(phone->ccmd(906), phone->address))->closedFlag;
    pumpEvents();
    EXPECT_TRUE(*s);
    EXPECT_FALSE(link->hasAcceptedConnection());
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_FALSE(link->GetBlueIsConnected());
    EXPECT_TRUE(logged(u"来自非设置的手机的数据，请注意有手机设置的连接蓝牙为您的电脑。"_s));
}

TEST_F(BlueLinkTest, ThePhoneWhosePairingWasRemovedIsRefused)
{
    up();
    // The pairing goes away after the bring-up, so the check has to look at the pairings when a
    // peer connects and not at a list read earlier.
    phone->paired.clear();
    const auto s = phone->connectFrom(phone->address)->closedFlag;
    EXPECT_TRUE(*s);
    EXPECT_FALSE(link->hasAcceptedConnection());
}

TEST_F(BlueLinkTest, APairedDeviceThatIsNotTheConfiguredPhoneIsRefused)
{
    // Being paired is not enough: the peer must also be the phone given to the bring-up.
    phone->paired << qv::blue::PairedBlue{u"耳机"_s, u"00:11:22:33:44:55"_s};
    up();
    const auto s = phone->connectFrom(u"00:11:22:33:44:55"_s)->closedFlag;
    EXPECT_TRUE(*s);
    EXPECT_TRUE(logged(u"来自非设置的手机的数据，请注意有手机设置的连接蓝牙为您的电脑。"_s));
}

TEST_F(BlueLinkTest, TheLinkLostClearsTheConnectedFlagAndFreesTheClientSocket)
{
    up();
    phone->send(phone->ccmd(906));
    pumpEvents();
    ASSERT_TRUE(link->GetBlueIsConnected());
    ASSERT_TRUE(link->hasClientSocket()); // the bring-up's 900 went through it
    phone->server->breakLink();
    pumpEvents();
    EXPECT_FALSE(link->GetBlueIsConnected());
    EXPECT_FALSE(link->hasClientSocket());
    EXPECT_FALSE(link->hasAcceptedConnection());
    EXPECT_TRUE(logged(u"手机端蓝牙失去了连接。"_s));
}

// ---- the bring-up ----

TEST_F(BlueLinkTest, NoAdapter)
{
    phone->adapter = false;
    up();
    EXPECT_TRUE(logged(u"电脑没有蓝牙适配器！"_s));
    EXPECT_FALSE(link->listening());
    EXPECT_TRUE(logged(u"您设置了使用安卓蓝牙，请开启电脑蓝牙，并设置配对设备。"_s));
    // The stored address is cleared even though the missing adapter, not the address, is the
    // cause.
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(phone->messages.isEmpty());
    EXPECT_EQ(udp->currentCode(), u"369"_s);
}

TEST_F(BlueLinkTest, AnAdapterErrorIsLogged)
{
    phone->adapterError = u"org.bluez.Error.NotReady"_s;
    up();
    EXPECT_TRUE(logged(u"出错：org.bluez.Error.NotReady"_s));
    EXPECT_FALSE(link->listening());
}

TEST_F(BlueLinkTest, APhoneNotPairedClearsTheStoredAddress)
{
    phone->paired.clear();
    up();
    // Unlike the case without an adapter, the listener does start; there is just no phone to
    // greet, so no message goes out.
    EXPECT_TRUE(link->listening());
    EXPECT_TRUE(link->phoneAddress().isEmpty());
    EXPECT_TRUE(logged(u"您设置了使用安卓蓝牙，请开启电脑蓝牙，并设置配对设备。"_s));
    EXPECT_TRUE(logged(u"清空设置完成。"_s));
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(phone->messages.isEmpty());
}

TEST_F(BlueLinkTest, AFailedClearIsLogged)
{
    phone->paired.clear();
    // The exception must end inside InitBluetooth and become a log line; if it got out, the test
    // would fail here.
    link->InitBluetooth(phone->address, []() -> bool {
        throw qv::db::DbError(u"database is locked"_s);
        return false;
    });
    EXPECT_TRUE(logged(u"清空设置出错：database is locked"_s));
}

TEST_F(BlueLinkTest, ALowerCaseSharedUsbAdapterAddressWarnsAndTheLinkStarts)
{
    // The warning has to come in spite of the lower-case letters, and it must not stop the
    // bring-up.
    phone->localAddress = u"00:1a:7d:da:71:13"_s;
    up();
    EXPECT_TRUE(logged(u"本机蓝牙地址：00:1a:7d:da:71:13"_s));
    EXPECT_TRUE(logged(u"您使用的USB蓝牙适配器地址不唯一，请用蓝牙地址修改软件修改！"_s));
    EXPECT_TRUE(logged(u"本机蓝牙名称：SHOP-PC"_s));
    EXPECT_TRUE(logged(u"通讯蓝牙：小米手机"_s));
    EXPECT_TRUE(link->listening());
    EXPECT_EQ(phone->scmds(), QList<int>{900});
    EXPECT_EQ(phone->messages.value(0), u"<SCMD=900/><RAND=369/><MSG=SHOP-PC/>"_s);
    // the frame names both addresses
    EXPECT_EQ(phone->frames.value(0).left(46), "####00:1a:7d:da:71:13&&&&A4:50:46:AB:CD:EF####");
    // The 46 characters compared above are three marks of 4 and two addresses of 17. The closing
    // mark tells the phone where the frame ends.
    EXPECT_TRUE(phone->frames.value(0).endsWith("!!!!"));
    EXPECT_EQ(clears, 0);
}

TEST_F(BlueLinkTest, ASecondBringUpReplacesTheListener)
{
    up();
    qvtest::blue::FakeStream* s = phone->connectFrom(phone->address);
    const auto closed = s->closedFlag;
    s->push(phone->frame(phone->ccmd(906), phone->address));
    pumpEvents();
    ASSERT_TRUE(link->GetBlueIsConnected());
    // The second bring-up must close the old stream and clear the connected flag, or the link
    // would report a phone whose connection it has given up.
    up();
    EXPECT_EQ(phone->listens, 2);
    EXPECT_TRUE(link->listening());
    EXPECT_TRUE(*closed);
    EXPECT_FALSE(link->GetBlueIsConnected());
    // the new listener takes the phone again
    phone->connectFrom(phone->address);
    EXPECT_TRUE(link->hasAcceptedConnection());
}

// ---- the handshakes ----

TEST_F(BlueLinkTest, TheProgramsHandshakeIsAnsweredWith906)
{
    // The hook is set before up() because the bring-up itself sends the 900. It holds a plain
    // pointer, as a shared one stored inside the phone would keep the phone alive for good.
    phone->onMessage = [p = phone.get()](const QString& m) {
        if (m.startsWith(u"<SCMD=900/>"_s))
            p->send(p->ccmd(906));
    };
    up();
    EXPECT_TRUE(link->GetBlueIsConnected());
    EXPECT_EQ(link->phoneName(), u"小米手机"_s);
    EXPECT_TRUE(logged(u"小米手机蓝牙已连接。"_s));
}

TEST_F(BlueLinkTest, ThePhonesFirstRequestIsAnsweredWith900ThenItsAnswerConnects)
{
    up();
    // Set after up(), so the first 900 stays unanswered and the connection can come only from the
    // 900 that answers the phone's 907.
    phone->onMessage = [p = phone.get()](const QString& m) {
        if (m.startsWith(u"<SCMD=900/>"_s))
            p->send(p->ccmd(906));
    };
    phone->send(phone->ccmd(907));
    EXPECT_FALSE(link->GetBlueIsConnected());
    pumpEvents();
    EXPECT_TRUE(logged(u"小米手机蓝牙发出第一次请求，PC端开始应答。"_s));
    EXPECT_EQ(phone->scmds(), (QList<int>{900, 900}));
    EXPECT_TRUE(link->GetBlueIsConnected());
}

TEST_F(BlueLinkTest, ThePhonesHandshakeConnectsOnceTheAnswerWent)
{
    up();
    phone->send(phone->ccmd(900));
    EXPECT_TRUE(logged(u"小米手机蓝牙发出握手请求，PC端开始应答。"_s));
    EXPECT_FALSE(link->GetBlueIsConnected()); // the answer has not gone yet
    pumpEvents();
    // The 900 is the bring-up's own greeting; the 906 is the reply to the phone's handshake.
    EXPECT_EQ(phone->scmds(), (QList<int>{900, 906}));
    EXPECT_TRUE(link->GetBlueIsConnected());
    EXPECT_TRUE(logged(u"手机蓝牙连接OK。"_s));
}

TEST_F(BlueLinkTest, WithoutTheAppsServiceNothingIsSentAndTheHintSaysWhy)
{
    // The phone offers a service, but not the app's, so the link must not even try to connect.
    phone->phoneServices = {u"{0000110A-0000-1000-8000-00805F9B34FB}"_s};
    up();
    EXPECT_EQ(phone->clientConnects, 0);
    EXPECT_TRUE(logged(u"请确定Brelvo软件手机端已运行。"_s));
    phone->phoneServices.clear();
    QString error;
    EXPECT_FALSE(link->DialBlue(QString(), u"13800138000"_s, error));
    EXPECT_TRUE(logged(u"请确定PC蓝牙正常，如果休眠，请重新插拔。"_s));
    // the reversed identifier counts as the app's
    phone->phoneServices = {qv::blue::kServiceIdReversed};
    EXPECT_TRUE(link->EndCallBlue());
}

TEST_F(BlueLinkTest, NoConnectionToThePhoneIsTheFifteenSecondTimeOut)
{
    // Here the service is found and the connection fails, which gives the time-out line in place
    // of the hint to start the app.
    phone->connectFails = true;
    up();
    EXPECT_TRUE(logged(u"超时15s"_s));
    EXPECT_FALSE(link->EndCallBlue());
}

// ---- dial and hang-up ----

struct DialCase {
    const char* name;
    int answer; // 0: silence
    QString reason;
    bool ok;
    QString error;
    // Program time from the call to its return. The clock moves through the link's pauses, which
    // must add up to exactly 400 for an answer and 3000 for silence.
    qint64 elapsedMs;
};

class Dialing : public BlueLinkTest, public ::testing::WithParamInterface<DialCase> {};

TEST_P(Dialing, AnswersAndSilence)
{
    const DialCase& c = GetParam();
    up();
    phone->send(phone->ccmd(906));
    // Set after up(), and the answer waits 400 ms on the program clock, so it arrives during one
    // of the pauses in which DialBlue waits.
    phone->onMessage = [p = phone.get(), c](const QString& m) {
        if (m.startsWith(u"<SCMD=5/>"_s) && c.answer)
            p->sendAfter(400, p->ccmd(c.answer, c.reason));
    };
    const QDateTime began = qv::Clock::now();
    QString error;
    EXPECT_EQ(link->DialBlue(u"any"_s, u"13800138000"_s, error), c.ok);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(began.msecsTo(qv::Clock::now()), c.elapsedMs);
    EXPECT_TRUE(phone->messages.contains(u"<SCMD=5/><RAND=369/><MSG=13800138000/>"_s));
    if (c.answer == 405) {
        EXPECT_TRUE(logged(u"Error:"_s + c.reason));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Dialing,
    ::testing::Values(DialCase{"Dialed", 205, {}, true, {}, 400},
                      DialCase{"Refused", 405, u"no signal"_s, false, u"no signal"_s, 400},
                      DialCase{"Silence", 0, {}, false,
                               u"超时，请确定手机蓝牙拨号工具是否在前台显示，拨号权限是否允许，手机是否休眠。"_s, 3000}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(BlueLinkTest, ANumberThatIsNoPhoneNumberIsNeverSent)
{
    up();
    QString error;
    // Put into the message unchanged, this text would close the MSG element and add a second
    // command, the hang-up 50. It has to be refused before anything is sent, so the bring-up's 900
    // stays alone.
    EXPECT_FALSE(link->DialBlue(QString(), u"138/><SCMD=50"_s, error));
    EXPECT_EQ(phone->scmds(), QList<int>{900});
}

TEST_F(BlueLinkTest, HangUpSendsCommand50)
{
    up();
    // The message is checked without pumping events, so it must have gone out by the time the call
    // returns.
    EXPECT_TRUE(link->EndCallBlue());
    EXPECT_EQ(phone->messages.last(), u"<SCMD=50/><RAND=369/><MSG=/>"_s);
}

TEST_F(BlueLinkTest, PairedDevicesAndTheLocalNameNeedAnAdapter)
{
    // These queries work without a bring-up; they need the adapter, not a running link.
    EXPECT_EQ(link->GetPairedBlues().size(), 1);
    EXPECT_EQ(link->GetLocalBlueName(), u"SHOP-PC"_s);
    phone->adapter = false;
    EXPECT_TRUE(link->GetPairedBlues().isEmpty());
}

// ---- codecs ----

TEST(BlueCodec, Base64BreaksLinesAfter76CharactersAndReadsThemBack)
{
    const QString text = u"您好，这是一条超过五十七个字节的短信，用来检查换行是否正确。"_s;
    // Base64 turns 3 bytes into 4 characters, so 57 bytes fill a line of 76 exactly. A shorter
    // text would have no break to test; below, 57 letters give none and 58 give one.
    ASSERT_GT(text.toUtf8().size(), 57);
    const QString b = qv::blue::toBase64Lines(text);
    EXPECT_EQ(b.indexOf(u"\r\n"_s), 76);
    EXPECT_EQ(qv::blue::fromBase64Lines(b), text);
    EXPECT_FALSE(qv::blue::toBase64Lines(QString(57, u'a')).contains(u'\r'));
    EXPECT_TRUE(qv::blue::toBase64Lines(QString(58, u'a')).contains(u"\r\n"_s));
    EXPECT_EQ(qv::blue::smsArgument(u"10086"_s, u"hi"_s), u"ID:\"MTAwODY=\",SMS:\"aGk=\""_s);
}

class BlueStoredPhone : public qvtest::DatabaseTest {};

TEST_F(BlueStoredPhone, IsClearedOnlyWhenOneIsStored)
{
    const QSqlDatabase db = dm->ADOConn();
    qv::db::run(db, u"update S_ComSetup set COMMEMO = ?"_s, {u"A4:50:46:AB:CD:EF"_s});
    // The result tells whether an address was there to clear. The column becomes null, not an
    // empty text, and a second call finds nothing and returns false.
    EXPECT_TRUE(qv::blue::clearStoredPhone(db));
    EXPECT_TRUE(qv::db::scalar(db, u"select COMMEMO from S_ComSetup"_s).isNull());
    EXPECT_FALSE(qv::blue::clearStoredPhone(db));
}

} // namespace
