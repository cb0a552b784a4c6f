// The AT-command driver against the modem simulator on a pseudo-terminal.
#include "MobileDriver.h"
#include "ModemSim.h"
#include "SMSFun.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <thread>

using namespace Qt::StringLiterals;
using qv::DriverTiming;
using qv::TMobileDriver;
using qvsim::ModemBehaviour;

namespace {

class FakeHost : public qv::DriverHost {
public:
    void appendMemo(const QString& line) override { memo << line; }
    void setDeviceStatus(const QString& text) override { status = text; }
    QString deviceStatus() const override { return status; }
    void setMainStatus(const QString& text) override { mainStatus = text; }
    void setWaitCursor(bool on) override { cursorChanges << on; }
    void warn(const QString& text) override { warnings << text; }
    void message(const QString& text) override { messages << text; }
    QString askSmsCentre(const QString& prompt, const QString& initial) override
    {
        prompts << prompt;
        initials << initial;
        return entries.isEmpty() ? initial : entries.takeFirst();
    }

    QStringList memo, warnings, messages, prompts, initials, entries;
    QString status, mainStatus;
    QList<bool> cursorChanges;
};

// The driver on COM7, which ComPorts.ini maps to the simulator.
class DriverTest : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(sim.start());
        // through a link, as the simulator offers itself by hand
        ASSERT_TRUE(QFile::link(sim.devicePath(), path(u"modem"_s)));
        writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + path(u"modem"_s).toLocal8Bit() + "\r\nCOM8=/nonexistent/tty\r\n");
        driver = std::make_unique<TMobileDriver>(&host);
        patient();
        driver->setPort(7, 115200);
        driver->setSwitches(true, false);
    }
    void TearDown() override
    {
        driver.reset();
        sim.stop();
        ProgramFolderTest::TearDown();
    }
    // Short pauses, time-outs far longer than an answer takes on a loaded machine
    // (12 s for "OK"): for exchanges that are answered, which end with the answer.
    void patient() { driver->setTiming(DriverTiming{}.scaled(0.02, 2.0)); }
    // Everything short (60 ms for "OK"): for exchanges that time out.
    void impatient(double f = 0.01) { driver->setTiming(DriverTiming{}.scaled(f)); }
    void behave(const std::function<void(ModemBehaviour&)>& change)
    {
        ModemBehaviour b;
        change(b);
        sim.setBehaviour(b);
    }
    void open()
    {
        QString err;
        ASSERT_TRUE(driver->openPort(&err)) << err.toStdString();
    }
    // Reads the centre so that the modem is told UCS2, as every LinkCom does.
    void readCentre()
    {
        ASSERT_TRUE(driver->CaIsOk());
        sim.clearRecords();
    }

    qvsim::ModemSimulator sim;
    FakeHost host;
    std::unique_ptr<TMobileDriver> driver;
};

} // namespace

TEST_F(DriverTest, IsOkMobileAnswers)
{
    const struct {
        const char* name;
        std::function<void(ModemBehaviour&)> modem;
        bool result;
        bool bufferKept;
        bool waitsFull;
    } cases[] = {
        {"OK", [](ModemBehaviour&) {}, true, false, false},
        {"ERROR", [](ModemBehaviour& b) { b.errorOn << "AT+CGMI"; }, false, false, false},
        {"+CMS ERROR", [](ModemBehaviour& b) { b.cmsErrorOn["AT+CGMI"] = 302; }, false, false, false},
        {"in pieces", [](ModemBehaviour& b) { b.chunkBytes = 1; b.chunkDelayMs = 3; }, true, false, false},
        {"slowly", [](ModemBehaviour& b) { b.replyDelayMs = 100; }, true, false, false},
        // a silent phone: False after the whole wait, the echo left in the buffer
        {"silent", [](ModemBehaviour& b) { b.silentOn << "AT+CGMI"; b.echo = true; }, false, true, true},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        behave(c.modem);
        if (c.waitsFull)
            impatient();
        else
            patient();
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(driver->isOKMobile(u"AT+CGMI\r"_s), c.result);
        const qint64 ms = t.elapsed();
        if (c.bufferKept) {
            // the echo that came within the short wait stays; after it, it is the answer of a
            // command nobody waits for any more, which is dropped
            EXPECT_TRUE(qvtest::pumpUntil(
                [&] {
                    const QByteArray b = driver->buffer();
                    return b == "AT+CGMI\r" || (b.isEmpty() && driver->skippingLateAnswer());
                },
                60000))
                << driver->buffer().toStdString();
        } else {
            EXPECT_EQ(driver->buffer(), QByteArray());
        }
        if (c.waitsFull) {
            EXPECT_GE(ms, driver->timing().okWait);
        } else {
            EXPECT_LT(ms, driver->timing().okWait);
        }
    }
    // the simulator reads on a thread of its own: the last command may still be on its way
    EXPECT_TRUE(qvtest::pumpUntil([&] { return sim.commands().size() == 6; }, 60000)) << sim.commands().size();
}

TEST_F(DriverTest, ClosedPortAnswersFalseAtOnce)
{
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(driver->isOKMobile(u"AT\r"_s));
    EXPECT_FALSE(driver->sendMessage(u"13800138000"_s, u"hi"_s, 0, 1, 1));
    EXPECT_LT(t.elapsed(), driver->timing().okWait);
    EXPECT_TRUE(sim.received().isEmpty());
}

TEST_F(DriverTest, ExchangesFromTwoThreadsTakeTurns)
{
    // one command is answered ERROR, the other OK, slowly and in pieces: were the
    // exchanges not to take turns, one would take or clear the other's answer
    behave([](ModemBehaviour& b) {
        b.errorOn << "AT+CGMI";
        b.replyDelayMs = 20;
        b.chunkBytes = 2;
        b.chunkDelayMs = 2;
    });
    open();
    int worker = 0, ui = 0;
    std::thread t([&] {
        for (int i = 0; i < 5; ++i)
            worker += driver->isOKMobile(u"AT+CGMI\r"_s);
    });
    for (int i = 0; i < 5; ++i)
        ui += driver->isOKMobile(u"AT+GMI\r"_s);
    t.join();
    EXPECT_EQ(worker, 0);
    EXPECT_EQ(ui, 5);
    EXPECT_EQ(sim.commands().size(), 10);
}

TEST_F(DriverTest, CentreReplies)
{
    const struct {
        const char* name;
        std::function<void(ModemBehaviour&)> modem;
        bool result;
        const char* centre;
        const char* memo;
    } cases[] = {
        {"quoted with plus", [](ModemBehaviour& b) { b.centre = "+8613800100500"; }, true, "8613800100500", nullptr},
        {"UCS2 hex", [](ModemBehaviour& b) { b.centreRaw = "002B0038003600310033003800300030003100300030003500300030"; },
         true, "8613800100500", nullptr},
        {"packed 7-bit", [](ModemBehaviour& b) { b.centreRaw = "2B9C2D36C3C1603118AC068301"; }, true, "8613800100500",
         nullptr},
        {"unusable", [](ModemBehaviour& b) { b.centreRaw = "12345"; }, false, "", "Error SC:12345"},
        {"ERROR", [](ModemBehaviour& b) { b.errorOn << "AT+CSCA"; }, false, "", nullptr},
        {"in pieces", [](ModemBehaviour& b) { b.chunkBytes = 3; b.chunkDelayMs = 2; }, true, "8613800100500", nullptr},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        behave(c.modem);
        sim.clearRecords();
        host.memo.clear();
        EXPECT_EQ(driver->CaIsOk(), c.result);
        if (c.result) {
            EXPECT_EQ(driver->smsCentre(), QString::fromLatin1(c.centre));
        }
        if (c.memo) {
            EXPECT_TRUE(host.memo.contains(QString::fromLatin1(c.memo))) << host.memo.join(u'|').toStdString();
        }
        // whatever the answer, the phone is finally told UCS2
        EXPECT_EQ(sim.commands(),
                  (QList<QByteArray>{"AT+CSCS=\"GSM\"", "at+csca?", "at+cscs=\"UCS2\""}));
        EXPECT_EQ(driver->charset(), qv::ModemCharset::Ucs2);
    }
}

TEST_F(DriverTest, CentreEnteredByHandIsWrittenAndReadBack)
{
    behave([](ModemBehaviour& b) { b.centre = ""; });
    host.entries << u"+8613800100500"_s;
    ASSERT_TRUE(driver->ComInit(7));
    // the first try asked, wrote the centre to the phone, and the second read it back
    EXPECT_EQ(host.prompts.size(), 1);
    EXPECT_TRUE(host.prompts.first().contains(u"+8613800100500"_s));
    EXPECT_EQ(host.initials, QStringList{QString()});
    EXPECT_TRUE(sim.commands().contains("AT+CSCA=\"+8613800100500\",145"));
    EXPECT_EQ(sim.centre(), QByteArray("+8613800100500"));
    EXPECT_EQ(driver->smsCentre(), u"8613800100500"_s);
    QFile f(path(u"defaultcsca.ini"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), QByteArray("+8613800100500"));
    EXPECT_EQ(host.memo.last(), u"正在读取串口7的sim卡短信中心地址...... +8613800100500 读取完成！"_s);
}

TEST_F(DriverTest, CentreEntriesThatAreNotNumbersAreRefused)
{
    const char* entries[] = {"13800100500", "+861380010050", "+8613800100500 ", "+86138001005\r0", "+861380\"100500"};
    behave([](ModemBehaviour& b) { b.centre = ""; });
    writeFile(u"defaultcsca.ini"_s, "+8613900000000\r\n");
    open();
    for (const char* e : entries) {
        SCOPED_TRACE(e);
        host.messages.clear();
        host.entries = QStringList{QString::fromLatin1(e)};
        sim.clearRecords();
        EXPECT_FALSE(driver->CaIsOk());
        EXPECT_EQ(host.messages, QStringList{u"输入的短信中心号码不正确，正确的格式如：+8613800100500"_s});
        EXPECT_FALSE(sim.received().contains("AT+CSCA="));
    }
    EXPECT_EQ(host.initials.last(), u"+8613900000000"_s); // the last entry is offered
}

TEST_F(DriverTest, ComInitReportsEveryOutcome)
{
    // the centre read at the first try
    EXPECT_TRUE(driver->ComInit(7));
    EXPECT_EQ(host.memo.last(), u"正在读取串口7的sim卡短信中心地址...... +8613800100500 读取完成！"_s);
    // a phone that never answers: 3 tries, then the error
    impatient(0.005);
    behave([](ModemBehaviour& b) { b.silent = true; });
    EXPECT_FALSE(driver->ComInit(7));
    EXPECT_EQ(host.memo.last(),
              u"正在读取串口7的sim卡短信中心地址...错误！请检查数据线驱动安装是否正确，通讯端口和速率设置是否正确。"_s);
    EXPECT_EQ(sim.commands().count("at+csca?"), 4);
    // a port whose device does not exist
    EXPECT_FALSE(driver->ComInit(8));
    EXPECT_EQ(host.memo.last(), u"手机端口Com8初试化出错！"_s);
    EXPECT_FALSE(driver->isPortOpen());
}

// A modem left at the "> " prompt by a sender that died takes every command as
// message text; the port's bring-up cancels that message first, so nothing goes
// out and the modem answers again.
TEST_F(DriverTest, ModemStuckAtThePromptIsRecoveredWhenThePortOpens)
{
    sim.stickAtPrompt();
    EXPECT_TRUE(driver->ComInit(7));
    EXPECT_FALSE(sim.atPrompt());
    EXPECT_TRUE(sim.messages().isEmpty()) << "the cancelled message went out";
    EXPECT_EQ(driver->smsCentre(), u"8613800100500"_s);
    // and a modem that was not stuck ignores the ESC
    sim.clearRecords();
    EXPECT_TRUE(driver->ComInit(7));
    EXPECT_EQ(sim.commands().first(), "AT+CSCS=\"GSM\"");
    EXPECT_TRUE(sim.messages().isEmpty());
}

TEST_F(DriverTest, LinkCom)
{
    // no port set
    driver->setPort(0, 115200);
    EXPECT_FALSE(driver->LinkCom());
    EXPECT_EQ(host.status, u"手机通讯端口已关闭，请正确设置！"_s);
    EXPECT_EQ(host.mainStatus, host.status);
    EXPECT_EQ(host.warnings, QStringList{host.status});

    // a modem without AT+CLCC gets AT+CLIP=1
    host.warnings.clear();
    behave([](ModemBehaviour& b) { b.errorOn << "AT+CLCC"; });
    driver->setPort(7, 115200);
    driver->setSwitches(true, false);
    EXPECT_TRUE(driver->LinkCom());
    const QString ok = u"手机已连接，端口：COM7，新来电自动添加新记录：是，发送出错响铃：否"_s;
    EXPECT_EQ(host.status, ok);
    EXPECT_EQ(host.mainStatus, ok);
    EXPECT_TRUE(host.warnings.isEmpty());
    EXPECT_EQ(sim.commands().mid(3), (QList<QByteArray>{"AT+CLCC", "AT+CLIP=1"}));
    EXPECT_EQ(host.cursorChanges, (QList<bool>{true, false}));

    // a modem with AT+CLCC gets nothing more
    sim.clearRecords();
    behave([](ModemBehaviour&) {});
    EXPECT_TRUE(driver->LinkCom());
    EXPECT_EQ(sim.commands().mid(3), QList<QByteArray>{"AT+CLCC"});

    // the device is gone
    driver->setPort(8, 115200);
    EXPECT_FALSE(driver->LinkCom());
    EXPECT_EQ(host.status, u"手机端口COM8连接错误！"_s);
    EXPECT_EQ(host.mainStatus, host.status);
    EXPECT_EQ(host.warnings, QStringList{u"初始化出错！"_s});
}

TEST_F(DriverTest, PduModeSendsExactlyTheCommandAndThePdu)
{
    open();
    readCentre();
    ASSERT_TRUE(driver->sendMessage(u"13800138000"_s, u"你好"_s, 0, 1, 1));
    const QByteArray pdu = "0011000B813108108300F00008A7044F60597D";
    EXPECT_EQ(sim.received(), "at+cmgs=" + QByteArray::number(pdu.size() / 2 - 1) + "\r" + pdu + "\x1a");
    EXPECT_EQ(driver->buffer(), QByteArray());
}

TEST_F(DriverTest, PduModePartsCarryOneHeader)
{
    open();
    readCentre();
    const QString text = QString(100, QLatin1Char('x')) + u"{}"_s + QString(100, QLatin1Char('y'));
    const SMSFun::SmsSplit split = SMSFun::SplitSms(text);
    ASSERT_EQ(split.parts.size(), 2);
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(driver->sendMessage(u"+8613800138000"_s, split.parts[k], 120, 2, k + 1));
    QString joined;
    ASSERT_EQ(sim.messages().size(), 2);
    for (int k = 0; k < 2; ++k) {
        const auto d = SMSFun::DecodeSubmitPdu(QString::fromLatin1(sim.messages()[k]));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->number, u"+8613800138000"_s);
        EXPECT_EQ(d->concatReference, 120);
        EXPECT_EQ(d->concatTotal, 2);
        EXPECT_EQ(d->concatSequence, k + 1);
        joined += d->text;
    }
    EXPECT_EQ(joined, text);
}

TEST_F(DriverTest, PduModeFailures)
{
    const struct {
        const char* name;
        std::function<void(ModemBehaviour&)> modem;
        const char* number;
    } cases[] = {
        {"ERROR instead of the prompt", [](ModemBehaviour& b) { b.errorOn << "AT+CMGS"; }, "13800138000"},
        {"+CMS ERROR after the message", [](ModemBehaviour& b) { b.cmsErrorOn["AT+CMGS"] = 500; }, "13800138000"},
        {"no prompt", [](ModemBehaviour& b) { b.silentOn << "AT+CMGS"; }, "13800138000"},
        {"no report", [](ModemBehaviour& b) { b.noReport = true; }, "13800138000"},
        {"a number of two characters", [](ModemBehaviour&) {}, "10"},
        {"a number with a line end", [](ModemBehaviour&) {}, "1380013\r\nATD10086;"},
        {"a number with Ctrl-Z", [](ModemBehaviour&) {}, "1380013\x1a"},
    };
    open();
    impatient();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        behave(c.modem);
        sim.clearRecords();
        EXPECT_FALSE(driver->sendMessage(QString::fromLatin1(c.number), u"hi"_s, 0, 1, 1));
        if (!SMSFun::IsValidSmsNumber(QString::fromLatin1(c.number)) || strlen(c.number) <= 2) {
            EXPECT_TRUE(sim.received().isEmpty());
        }
    }
}

TEST_F(DriverTest, TextModeSendsInTheCharacterSetTheModemWasTold)
{
    const struct {
        const char* name;
        bool told;
        const char* number;
        QString text;
        QByteArray expected;
    } cases[] = {
        // after AT+CSCS="UCS2": the coding set, then number and text as UCS2 hex
        {"UCS2, Chinese", true, "13800138000", u"你好"_s,
         "AT+CSMP=17,167,0,8\r"
         "at+cmgs=\"00310033003800300030003100330038003000300030\",129\r"
         "4F60597D\x1a"},
        {"UCS2, plus", true, "+86138", u"ok"_s,
         "AT+CSMP=17,167,0,0\r"
         "at+cmgs=\"002B00380036003100330038\",145\r"
         "006F006B\x1a"},
        {"UCS2, control characters are only hex", true, "138", u"a\x1a\x1b\r\nb"_s,
         "AT+CSMP=17,167,0,8\r"
         "at+cmgs=\"003100330038\",129\r"
         "0061001A001B000D000A0062\x1a"},
        // a modem never told: ASCII, line breaks as LF, nothing that ends the text early
        {"untold, plain", false, "13800138000", u"hi there"_s, "at+cmgs=\"13800138000\",129\rhi there\x1a"},
        {"untold, controls", false, "+8613800138000", u"a\x1a\x1b\r\nb\rc中"_s,
         "at+cmgs=\"+8613800138000\",145\ra??\nb\nc?\x1a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.reset(); // a modem never told a character set
        driver = std::make_unique<TMobileDriver>(&host);
        patient();
        driver->setPort(7, 115200);
        open();
        if (c.told)
            readCentre();
        sim.clearRecords();
        driver->setTextMode(true);
        ASSERT_TRUE(driver->sendMessage(QString::fromLatin1(c.number), c.text, 0, 1, 1));
        EXPECT_EQ(sim.received(), c.expected);
    }
}

TEST_F(DriverTest, TextModeBytesInTheGsmSet)
{
    EXPECT_EQ(TMobileDriver::textModeBytes(u"@$Ξ€[a\r\n"_s, qv::ModemCharset::Gsm), QByteArray("\x00\x02???a\n", 7));
}

TEST_F(DriverTest, DeskPhoneTerminalMode)
{
    open();
    ASSERT_TRUE(driver->sendFwtMessage(u"13800138000"_s, u"你好"_s));
    EXPECT_EQ(sim.received(), QByteArray("AT+CMGS=13800138000,4F60597D\r\n"));
    EXPECT_EQ(driver->buffer(), QByteArray());

    impatient();
    behave([](ModemBehaviour& b) { b.cmsErrorOn["AT+CMGS"] = 500; });
    EXPECT_FALSE(driver->sendFwtMessage(u"13800138000"_s, u"你好"_s));
    sim.clearRecords();
    EXPECT_FALSE(driver->sendFwtMessage(u"12"_s, u"x"_s));
    EXPECT_FALSE(driver->sendFwtMessage(u"138,1"_s, u"x"_s));
    EXPECT_TRUE(sim.received().isEmpty());
}

TEST_F(DriverTest, OnlyAtCmdReopensAClosedPort)
{
    impatient();
    driver->OnlyAtCmd(u"ATH\r"_s);
    EXPECT_TRUE(driver->isPortOpen());
    EXPECT_TRUE(host.memo.isEmpty());
    // the command arrives; no answer is waited for
    ASSERT_TRUE(qvtest::pumpUntil([&] { return sim.received().contains('\r'); }, 60000));
    EXPECT_EQ(sim.received(), QByteArray("ATH\r"));

    driver->closePort();
    driver->setPort(8, 115200);
    driver->OnlyAtCmd(u"ATH\r"_s);
    ASSERT_EQ(host.memo.size(), 1); // the reason the device did not open
    EXPECT_FALSE(host.memo.first().isEmpty());

    driver->setPort(0, 115200);
    driver->OnlyAtCmd(u"ATH\r"_s);
    EXPECT_EQ(host.memo.last(), u"USB链接已经断开，请检查并重新初始化！！"_s);
}
